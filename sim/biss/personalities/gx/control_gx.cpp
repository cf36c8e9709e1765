// The C control surface of the simulated GX chips, and the chip numbers.
#include "sim/control_gx.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "sim/biss/bus.h"
#include "sim/biss/personalities/gx/chips.h"
#include "sim/biss/personalities/gx/hid_attach.h"

using sim::biss::defaultBus;
using sim::biss::GxChip;
using sim::gx::WordModel;

namespace {

// A chip number is an index into the list of these entries. The id counts only when onBus is set.
// The entry shares ownership of the model, so onBus() can still compare pointers after another
// chip has taken the slave's place.
struct Entry {
    bool onBus;
    unsigned id;
    std::shared_ptr<WordModel> model;
};

// Entries are only appended or all cleared, so a chip number stays valid until sim_gx_reset.
std::vector<Entry>& chips() {
    static std::vector<Entry> list;
    return list;
}

// The pointer leads into the vector, so it must not be kept across a call to add(), which may move
// the entries.
const Entry* entry(int chip) {
    if (chip < 0 || static_cast<std::size_t>(chip) >= chips().size()) {
        return nullptr;
    }
    return &chips()[static_cast<std::size_t>(chip)];
}

/// The chip's BiSS personality while it is still on the bus, else null.
GxChip* onBus(const Entry& e) {
    // HID chips are stored with id 0, which must not be looked up as bus slave 0.
    if (!e.onBus) {
        return nullptr;
    }
    GxChip* chip = sim::biss::gxAt(defaultBus(), static_cast<std::uint8_t>(e.id));
    // A GX chip at the id is not proof enough, since a later addBissChip may have replaced the
    // first. With two chips over different models added at id 3, the first number gives null here
    // and the second gives the chip.
    return chip != nullptr && chip->sharedModel() == e.model ? chip : nullptr;
}

/// Runs `f` on the chip's word model (either front).
template <typename F>
int withModel(int chip, F&& f) {
    const Entry* e = entry(chip);
    // A HID chip has no bus slot to check, so its entry alone is enough. A bus chip that has been
    // replaced gives -1, although its model is still alive in the entry.
    if (e == nullptr || (e->onBus && onBus(*e) == nullptr)) {
        return -1;
    }
    return f(*e->model);
}

/// Runs `f` on the chip's BiSS personality (BiSS front only).
template <typename F>
int withBissChip(int chip, F&& f) {
    // Unknown numbers, HID chips and replaced bus chips all end as -1, without `f` being run.
    const Entry* e = entry(chip);
    GxChip* found = e == nullptr ? nullptr : onBus(*e);
    return found == nullptr ? -1 : f(*found);
}

/// Runs `f` on a chip with command registers and the I2C bridge (GX29, BiSS front only).
template <typename F>
int withCommandChip(int chip, F&& f) {
    return withBissChip(chip, [&](GxChip& c) { return c.commandRegisters ? f(c) : -1; });
}

// The model must not be null, because withModel dereferences it unchecked; both callers turn a
// null model away first. The new number is the index of the entry just appended.
int add(bool bus, unsigned id, std::shared_ptr<WordModel> model) {
    chips().push_back({bus, id, std::move(model)});
    return static_cast<int>(chips().size() - 1);
}

}  // namespace

namespace sim::gx {

int addBissChip(unsigned id, std::shared_ptr<WordModel> model, GxChip::Features features) {
    // The range is checked on the full unsigned value, before the cast to eight bits could turn
    // 256 into 0.
    if (id > 7 || !model) {
        return -1;
    }
    // The model is copied here and moved only on the next line. Slave and entry must hold the same
    // pointer, or onBus() would never find the chip.
    sim::biss::attachGx(defaultBus(), static_cast<std::uint8_t>(id), model, features);
    return add(true, id, std::move(model));
}

int addHidChip(int adapter, int channel, std::shared_ptr<WordModel> model) {
    // Attaching comes first, so a failed attempt uses up no chip number.
    if (!attachToHidAdapter(adapter, channel, model)) {
        return -1;
    }
    return add(false, 0, std::move(model));
}

}  // namespace sim::gx

extern "C" {

// Forgets the numbers but detaches nothing from the bus or the adapter. The next chip added gets
// number 0 again, so numbers handed out earlier must not be used any more.
void sim_gx_reset(void) {
    chips().clear();
}

int sim_gx_set_word(int chip, uint16_t address, uint16_t value) {
    return withModel(chip, [&](WordModel& m) {
        // The address is checked before the model is touched, so an unknown one gives -1 and
        // changes nothing.
        if (!WordModel::exists(address)) {
            return -1;
        }
        m.setWord(address, value);
        return 0;
    });
}

int sim_gx_get_word(int chip, uint16_t address, uint16_t* value) {
    return withModel(chip, [&](WordModel& m) {
        if (value == nullptr || !WordModel::exists(address)) {
            return -1;
        }
        *value = m.word(address);
        return 0;
    });
}

int sim_gx_keep_word(int chip, uint16_t address, int keep) {
    return withModel(chip, [&](WordModel& m) {
        if (!WordModel::exists(address)) {
            return -1;
        }
        m.keepWord(address, keep != 0);
        return 0;
    });
}

int sim_gx_set_ssi(int chip, int ssi) {
    return withModel(chip, [&](WordModel& m) {
        m.setSsi(ssi != 0);
        return 0;
    });
}

int sim_gx_set_configuration_error(int chip, unsigned bits) {
    return withModel(chip, [&](WordModel& m) {
        // Replaces bits 2 and 3 of word 0x0112 and keeps the others. Only the low two bits of
        // `bits` count: 2 sets 0x0008, and 5 is cut to 1 and sets 0x0004.
        const auto word = static_cast<std::uint16_t>((m.word(0x0112) & ~0x000Cu) | ((bits & 0x3u) << 2));
        m.setWord(0x0112, word);
        return 0;
    });
}

int sim_gx_set_position(int chip, uint32_t singleturn, uint32_t multiturn) {
    return withModel(chip, [&](WordModel& m) {
        m.setPosition(singleturn, multiturn);
        return 0;
    });
}

int sim_gx_get_position(int chip, uint32_t* singleturn, uint32_t* multiturn) {
    return withModel(chip, [&](WordModel& m) {
        if (singleturn == nullptr || multiturn == nullptr) {
            return -1;
        }
        *singleturn = m.singleturn();
        *multiturn = m.multiturn();
        return 0;
    });
}

int sim_gx_set_speed(int chip, int64_t steps_per_frame) {
    return withModel(chip, [&](WordModel& m) {
        m.setSpeed(steps_per_frame);
        return 0;
    });
}

// One call replaces all four settings, so a caller that wants to change one must pass the current
// values of the others.
int sim_gx_set_flags(int chip, int error, int warning, uint8_t field6, uint8_t variant_bits) {
    return withModel(chip, [&](WordModel& m) {
        m.setFlags(error != 0, warning != 0);
        m.setField6(field6);
        m.setVariantBits(variant_bits);
        return 0;
    });
}

int sim_gx_set_signed_values(int chip, int32_t value1, int32_t value2, int32_t value3, uint32_t value4) {
    return withModel(chip, [&](WordModel& m) {
        // The fourth value is stored as signed and turned back to unsigned by
        // HidSensor::signedValues, so 0xFFFFFFFF is held as -1 and comes out unchanged.
        m.signedValues = {value1, value2, value3, static_cast<std::int32_t>(value4)};
        return 0;
    });
}

// Takes effect at once: registers below 0x40 switch between the selected bank and plain storage.
// The bank number is kept while the capability is off.
int sim_gx_set_bank_capable(int chip, int capable) {
    return withCommandChip(chip, [&](GxChip& c) {
        c.bankCapable = capable != 0;
        return 0;
    });
}

// Gives the bank really selected, even while the mismatch fault makes register 0x40 read back the
// earlier one.
int sim_gx_get_bank(int chip, uint8_t* bank) {
    return withCommandChip(chip, [&](GxChip& c) {
        if (bank == nullptr) {
            return -1;
        }
        *bank = c.bank();
        return 0;
    });
}

int sim_gx_set_i2c_address(int chip, uint8_t address) {
    return withCommandChip(chip, [&](GxChip& c) {
        // The chip compares this address with seven bits of bridge register 0x00, so a larger one
        // could never match.
        if (address > 0x7F) {
            return -1;
        }
        c.i2cAddress = address;
        return 0;
    });
}

int sim_gx_set_i2c_byte(int chip, uint8_t offset, uint8_t value) {
    return withCommandChip(chip, [&](GxChip& c) {
        // An eight-bit offset covers exactly the 256 bytes of the device, so no range check is
        // needed. The bridge is bypassed and may be off.
        c.i2c[offset] = value;
        return 0;
    });
}

int sim_gx_get_i2c_byte(int chip, uint8_t offset, uint8_t* value) {
    return withCommandChip(chip, [&](GxChip& c) {
        if (value == nullptr) {
            return -1;
        }
        *value = c.i2c[offset];
        return 0;
    });
}

// The values are copied into the answer when command 0x14 is written, so a change made here does
// not alter an answer already being read.
int sim_gx_set_adc(int chip, uint16_t value1, uint16_t value2, uint16_t value3) {
    return withCommandChip(chip, [&](GxChip& c) {
        c.adc[0] = value1;
        c.adc[1] = value2;
        c.adc[2] = value3;
        return 0;
    });
}

int sim_gx_set_firmware_revision(int chip, uint8_t revision) {
    return withCommandChip(chip, [&](GxChip& c) {
        c.firmwareRevision = revision;
        return 0;
    });
}

int sim_gx_boot_loader_active(int chip, int* active) {
    return withCommandChip(chip, [&](GxChip& c) {
        if (active == nullptr) {
            return -1;
        }
        *active = c.bootLoader() ? 1 : 0;
        return 0;
    });
}

// The length is always the full text size, so a call with capacity 0 and a null buffer can ask for
// the size first.
int sim_gx_firmware_text(int chip, char* buffer, size_t capacity, size_t* length) {
    return withCommandChip(chip, [&](GxChip& c) {
        if (length == nullptr || (buffer == nullptr && capacity > 0)) {
            return -1;
        }
        const std::string& text = c.firmwareText();
        *length = text.size();
        if (capacity > 0) {
            // Copies what fits and adds no terminating zero: a text of 30 characters with capacity
            // 20 gives 20 characters and a length of 30.
            std::memcpy(buffer, text.data(), std::min(capacity, text.size()));
        }
        return 0;
    });
}

int sim_gx_commands(int chip, uint8_t register_address, uint8_t* buffer, size_t capacity, size_t* count) {
    return withCommandChip(chip, [&](GxChip& c) {
        if (count == nullptr || (buffer == nullptr && capacity > 0) ||
            (register_address != 0x75 && register_address != 0x77)) {
            return -1;
        }
        const auto& values = register_address == 0x75 ? c.commands75() : c.commands77();
        *count = values.size();
        // The data pointer of an empty vector may be null, which memcpy must not be given even for
        // zero bytes.
        if (capacity > 0 && !values.empty()) {
            std::memcpy(buffer, values.data(), std::min(capacity, values.size()));
        }
        return 0;
    });
}

// Each call sets both directions: a zero flag removes an earlier refusal. It works on chips
// without command registers too.
int sim_gx_refuse_register(int chip, uint8_t address, int refuse_read, int refuse_write) {
    return withBissChip(chip, [&](GxChip& c) {
        if (address > 0x7F) {
            return -1;
        }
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

// A negative bank turns the fault off. The chip tests the fault at each read of register 0x40, so
// it also affects a bank that is already selected.
int sim_gx_window_mismatch(int chip, int bank) {
    return withCommandChip(chip, [&](GxChip& c) {
        if (bank < 0) {
            c.mismatchBank.reset();
        } else {
            c.mismatchBank = static_cast<std::uint8_t>(bank);
        }
        return 0;
    });
}

// A negative count removes the limit, while 0 refuses the first chunk. The limit is compared with
// the chunks taken since the boot loader was entered.
int sim_gx_stop_boot_loader_after(int chip, int chunks) {
    return withCommandChip(chip, [&](GxChip& c) {
        if (chunks < 0) {
            c.bootChunkLimit.reset();
        } else {
            c.bootChunkLimit = static_cast<std::uint32_t>(chunks);
        }
        return 0;
    });
}

int sim_gx_frame_crc_fault(int chip, int on) {
    return withBissChip(chip, [&](GxChip& c) {
        // The frame format is rebuilt for every frame, so the fault shows from the next frame on.
        c.frameCrcFault = on != 0;
        return 0;
    });
}

}  // extern "C"
