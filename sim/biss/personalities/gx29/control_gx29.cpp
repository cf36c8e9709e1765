// The C control surface of the simulated GX29 chips.
#include "sim/control_gx29.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "sim/biss/bus.h"
#include "sim/biss/personalities/gx/hid_attach.h"
#include "sim/biss/personalities/gx29/gx29_chip.h"

using sim::biss::defaultBus;
using sim::biss::Gx29Chip;
using sim::gx::WordModel;

namespace {

// One attached chip. The shared model lets the control surface change the same words the chip
// answers from. The id only matters when onBus is set; HID entries store 0.
struct Entry {
    bool onBus;
    unsigned id;
    std::shared_ptr<WordModel> model;
};

// The index in this list is the chip number handed to callers. Entries are only appended, or all
// dropped by sim_gx29_reset, so a number stays valid until then.
std::vector<Entry>& chips() {
    static std::vector<Entry> list;
    return list;
}

// Null for a negative number or one past the end. The pointer goes into the vector, so it must not
// be kept across an attach or a reset, which can move or destroy the entries.
const Entry* entry(int chip) {
    if (chip < 0 || static_cast<std::size_t>(chip) >= chips().size()) {
        return nullptr;
    }
    return &chips()[static_cast<std::size_t>(chip)];
}

/// The chip's BiSS personality while it is still on the bus, else null.
Gx29Chip* onBus(const Entry& e) {
    if (!e.onBus) {
        return nullptr;
    }
    // The id alone does not prove it is the same chip: the slot may have been given to another one
    // since. Comparing the model pointers makes the older number stale instead of letting it act
    // on the newer chip.
    Gx29Chip* chip = sim::biss::gx29At(defaultBus(), static_cast<std::uint8_t>(e.id));
    return chip != nullptr && chip->sharedModel() == e.model ? chip : nullptr;
}

/// Runs `f` on the chip's word model (either front).
template <typename F>
int withModel(int chip, F&& f) {
    const Entry* e = entry(chip);
    // A HID entry has no slot to check, so its model is used directly. A BiSS entry whose chip has
    // left the bus fails, although the entry still keeps its model alive.
    if (e == nullptr || (e->onBus && onBus(*e) == nullptr)) {
        return -1;
    }
    return f(*e->model);
}

/// Runs `f` on the chip's BiSS personality (BiSS front only).
template <typename F>
int withBissChip(int chip, F&& f) {
    const Entry* e = entry(chip);
    // onBus is null for HID entries as well, so the bank, I2C, ADC and boot loader calls give -1
    // on a HID chip.
    Gx29Chip* found = e == nullptr ? nullptr : onBus(*e);
    return found == nullptr ? -1 : f(*found);
}

int add(bool bus, unsigned id, std::shared_ptr<WordModel> model) {
    chips().push_back({bus, id, std::move(model)});
    return static_cast<int>(chips().size() - 1);
}

}  // namespace

extern "C" {

// Numbering starts again at 0, so numbers handed out before the reset must not be used afterwards.
void sim_gx29_reset(void) {
    chips().clear();
}

int sim_gx29_attach_biss(unsigned id) {
    // Tested before the narrowing below: 256 would otherwise become id 0.
    if (id > 7) {
        return -1;
    }
    Gx29Chip& chip = sim::biss::attachGx29(defaultBus(), static_cast<std::uint8_t>(id));
    return add(true, id, chip.sharedModel());
}

int sim_gx29_attach_hid(int adapter, int channel) {
    auto model = Gx29Chip::powerUpModel();
    // The entry is added only after the adapter has taken the model, so a failed attach uses up no
    // chip number.
    if (!sim::gx::attachToHidAdapter(adapter, channel, model)) {
        return -1;
    }
    return add(false, 0, std::move(model));
}

int sim_gx29_set_word(int chip, uint16_t address, uint16_t value) {
    return withModel(chip, [&](WordModel& m) {
        // setWord silently ignores an unknown address, so the check is what turns it into an
        // error. Unlike writeWord, setWord also changes the identification words and kept words.
        if (!WordModel::exists(address)) {
            return -1;
        }
        m.setWord(address, value);
        return 0;
    });
}

int sim_gx29_get_word(int chip, uint16_t address, uint16_t* value) {
    return withModel(chip, [&](WordModel& m) {
        if (value == nullptr || !WordModel::exists(address)) {
            return -1;
        }
        *value = m.word(address);
        return 0;
    });
}

int sim_gx29_set_ssi(int chip, int ssi) {
    return withModel(chip, [&](WordModel& m) {
        m.setSsi(ssi != 0);
        return 0;
    });
}

int sim_gx29_set_configuration_error(int chip, unsigned bits) {
    return withModel(chip, [&](WordModel& m) {
        // Replaces bits 2..3 and leaves the rest of the word: with 0x0005 stored and bits = 2,
        // 0x0005 becomes 0x0001 and then 0x0009.
        const auto word = static_cast<std::uint16_t>((m.word(0x0112) & ~0x000Cu) | ((bits & 0x3u) << 2));
        m.setWord(0x0112, word);
        return 0;
    });
}

int sim_gx29_set_position(int chip, uint32_t singleturn, uint32_t multiturn) {
    return withModel(chip, [&](WordModel& m) {
        // The step is stored as given and reduced modulo N when read. With N = 1000, a step of
        // 1500 reads back as 500 and the multiturn count does not rise.
        m.setPosition(singleturn, multiturn);
        return 0;
    });
}

// Reads what the chip reports, so counting direction applies: with N = 1000 and word 0x0018 bit 6
// set, a stored step of 300 comes back as 700.
int sim_gx29_get_position(int chip, uint32_t* singleturn, uint32_t* multiturn) {
    return withModel(chip, [&](WordModel& m) {
        if (singleturn == nullptr || multiturn == nullptr) {
            return -1;
        }
        *singleturn = m.singleturn();
        *multiturn = m.multiturn();
        return 0;
    });
}

// The speed takes effect at each advance of the model; 0 holds the position. With N = 1000, turn
// 5, step 10 and speed -20, the next position is turn 4, step 990.
int sim_gx29_set_speed(int chip, int64_t steps_per_frame) {
    return withModel(chip, [&](WordModel& m) {
        m.setSpeed(steps_per_frame);
        return 0;
    });
}

int sim_gx29_set_flags(int chip, int error, int warning, uint8_t field6, uint8_t variant_bits) {
    return withModel(chip, [&](WordModel& m) {
        m.setFlags(error != 0, warning != 0);
        // Both setters keep the low 6 bits, so 0xFF is stored as 0x3F. Whether they appear in a
        // BiSS frame depends on word 0x001A; an SSI frame carries neither these nor the error and
        // warning bits.
        m.setField6(field6);
        m.setVariantBits(variant_bits);
        return 0;
    });
}

int sim_gx29_set_signed_values(int chip, int32_t value1, int32_t value2, int32_t value3, uint32_t value4) {
    return withModel(chip, [&](WordModel& m) {
        // The fourth value keeps its 32 bits in a signed slot: 0xFFFFFFFF is held as -1.
        m.signedValues = {value1, value2, value3, static_cast<std::int32_t>(value4)};
        return 0;
    });
}

int sim_gx29_set_bank_capable(int chip, int capable) {
    return withBissChip(chip, [&](Gx29Chip& c) {
        c.bankCapable = capable != 0;
        return 0;
    });
}

int sim_gx29_get_bank(int chip, uint8_t* bank) {
    return withBissChip(chip, [&](Gx29Chip& c) {
        if (bank == nullptr) {
            return -1;
        }
        *bank = c.bank();
        return 0;
    });
}

int sim_gx29_set_i2c_address(int chip, uint8_t address) {
    return withBissChip(chip, [&](Gx29Chip& c) {
        // I2C addresses have 7 bits; a larger one is refused and the old address stays.
        if (address > 0x7F) {
            return -1;
        }
        c.i2cAddress = address;
        return 0;
    });
}

int sim_gx29_set_i2c_byte(int chip, uint8_t offset, uint8_t value) {
    return withBissChip(chip, [&](Gx29Chip& c) {
        c.i2c[offset] = value;
        return 0;
    });
}

int sim_gx29_get_i2c_byte(int chip, uint8_t offset, uint8_t* value) {
    return withBissChip(chip, [&](Gx29Chip& c) {
        if (value == nullptr) {
            return -1;
        }
        *value = c.i2c[offset];
        return 0;
    });
}

int sim_gx29_set_adc(int chip, uint16_t value1, uint16_t value2, uint16_t value3) {
    return withBissChip(chip, [&](Gx29Chip& c) {
        c.adc[0] = value1;
        c.adc[1] = value2;
        c.adc[2] = value3;
        return 0;
    });
}

int sim_gx29_set_firmware_revision(int chip, uint8_t revision) {
    return withBissChip(chip, [&](Gx29Chip& c) {
        c.firmwareRevision = revision;
        return 0;
    });
}

int sim_gx29_boot_loader_active(int chip, int* active) {
    return withBissChip(chip, [&](Gx29Chip& c) {
        if (active == nullptr) {
            return -1;
        }
        *active = c.bootLoader() ? 1 : 0;
        return 0;
    });
}

int sim_gx29_firmware_text(int chip, char* buffer, size_t capacity, size_t* length) {
    return withBissChip(chip, [&](Gx29Chip& c) {
        // A null buffer is allowed with capacity 0, which lets a caller ask for the length first.
        if (length == nullptr || (buffer == nullptr && capacity > 0)) {
            return -1;
        }
        const std::string& text = c.firmwareText();
        *length = text.size();
        // The copy is cut to the capacity and gets no terminating zero, while the length is always
        // the full one: 10 characters into 4 bytes copies 4 and reports 10.
        if (capacity > 0) {
            std::memcpy(buffer, text.data(), std::min(capacity, text.size()));
        }
        return 0;
    });
}

int sim_gx29_commands(int chip, uint8_t register_address, uint8_t* buffer, size_t capacity, size_t* count) {
    return withBissChip(chip, [&](Gx29Chip& c) {
        if (count == nullptr || (buffer == nullptr && capacity > 0) ||
            (register_address != 0x75 && register_address != 0x77)) {
            return -1;
        }
        const auto& values = register_address == 0x75 ? c.commands75() : c.commands77();
        *count = values.size();
        // The count above is the full number even when the copy is cut, so a count above the
        // capacity tells the caller that values are missing. memcpy counts bytes, which relies on
        // one-byte values.
        if (capacity > 0) {
            std::memcpy(buffer, values.data(), std::min(capacity, values.size()));
        }
        return 0;
    });
}

int sim_gx29_refuse_register(int chip, uint8_t address, int refuse_read, int refuse_write) {
    return withBissChip(chip, [&](Gx29Chip& c) {
        if (address > 0x7F) {
            return -1;
        }
        // Each call sets both directions anew: passing 0 for one lifts an earlier refusal of it.
        if (refuse_read != 0) {
            c.refusedReads.insert(address);
        } else {
            c.refusedReads.erase(address);
        }
        if (refuse_write != 0) {
            c.refusedWrites.insert(address);
        } else {
            c.refusedWrites.erase(address);
        }
        return 0;
    });
}

int sim_gx29_window_mismatch(int chip, int bank) {
    return withBissChip(chip, [&](Gx29Chip& c) {
        // A negative bank switches the mismatch off; 0 is a bank like the others, so it cannot
        // serve as the off value.
        if (bank < 0) {
            c.mismatchBank.reset();
        } else {
            c.mismatchBank = static_cast<std::uint8_t>(bank);
        }
        return 0;
    });
}

int sim_gx29_stop_boot_loader_after(int chip, int chunks) {
    return withBissChip(chip, [&](Gx29Chip& c) {
        // Negative removes the limit, whereas 0 is stored as a limit of its own.
        if (chunks < 0) {
            c.bootChunkLimit.reset();
        } else {
            c.bootChunkLimit = static_cast<std::uint32_t>(chunks);
        }
        return 0;
    });
}

}  // extern "C"
