// The C control surface of the simulated NL chips: the ones on the process's BiSS bus and the one
// on the simulated bridge's SPI bus.
#include "sim/control_nl.h"

#include <algorithm>
#include <memory>

#include "sim/biss/bus.h"
#include "sim/biss/personalities/nl/nl_biss_front.h"
#include "sim/biss/personalities/nl/nl_spi_front.h"
#include "sim/ftdi/bridge.h"

using sim::nl::NlChip;
using sim::nl::NlSpiFront;

namespace {

constexpr int kSelectPin = 3;

// The process has one SPI chip, null until sim_nl_attach_spi. The reference lets that call replace
// the pointer; raw pointers taken from it must not be kept across a new attach.
std::shared_ptr<NlSpiFront>& spiChip() {
    // Never destroyed: the bridge may still hold the device while the process exits.
    static auto& chip = *new std::shared_ptr<NlSpiFront>();
    return chip;
}

// Turns a chip number into its chip: SIM_NL_SPI means the one behind the bridge, 0..7 a BiSS slave
// id. Null covers an unattached SPI chip, a number out of range, an empty slot and a slave with
// another personality, so callers need a single check.
NlChip* chipOf(unsigned chip) {
    if (chip == SIM_NL_SPI) {
        return spiChip() ? &spiChip()->chip() : nullptr;
    }
    // Must come before the cast, which would turn 256 into id 0.
    if (chip > 7) {
        return nullptr;
    }
    sim::nl::NlBissFront* front = sim::nl::nlAt(sim::biss::defaultBus(), static_cast<std::uint8_t>(chip));
    return front ? &front->chip() : nullptr;
}

// Null both for a BiSS chip number and before the SPI chip is attached, so the SPI-only calls
// reject both cases alike.
NlSpiFront* spiOf(unsigned chip) {
    return chip == SIM_NL_SPI ? spiChip().get() : nullptr;
}

// The limits make the callers' casts to 8 bits lossless.
bool validRegister(unsigned bank, unsigned address) {
    return bank <= 0xFF && address < 128;
}

// Stored addresses end at 63, half the register range, and only banks that storedBank accepts have
// a stored copy.
bool validStored(unsigned bank, unsigned address) {
    return NlChip::storedBank(bank) && address < 64;
}

// Copies as many items as fit but reports how many there are: 5 items with capacity 3 copies 3 and
// sets the count to 5. With capacity 0 the output may be null, since nothing is written to it.
template <typename T>
int copyOut(const std::vector<T>& items, T* out, size_t capacity, size_t* count) {
    if (count == nullptr || (out == nullptr && capacity > 0)) {
        return -1;
    }
    std::copy_n(items.begin(), std::min(capacity, items.size()), out);
    *count = items.size();
    return 0;
}

}  // namespace

extern "C" {

int sim_nl_attach(unsigned id) {
    if (id > 7) {
        return -1;
    }
    // attachNl creates a new chip, runs one frame so that the slave has a layout from the start,
    // then sets the frame counter back to 0.
    sim::nl::attachNl(sim::biss::defaultBus(), static_cast<std::uint8_t>(id));
    return 0;
}

int sim_nl_attach_spi(void) {
    // The bridge lets go of its SPI devices before the new front goes on, so a repeated attach
    // does not leave the previous one beside it. The new front comes with a new chip; nothing set
    // on the earlier chip carries over.
    sim::ftdi::detachSpiDevices();
    spiChip() = std::make_shared<NlSpiFront>(std::make_shared<NlChip>());
    sim::ftdi::attachSpiDevice(spiChip(), kSelectPin, true);
    return 0;
}

int sim_nl_reset_chip(unsigned chip) {
    NlChip* c = chipOf(chip);
    if (c == nullptr) {
        return -1;
    }
    c->powerOn();
    // The SPI front has state of its own, such as its status settings, which powerOn on the chip
    // does not reach.
    if (NlSpiFront* spi = spiOf(chip)) {
        spi->reset();
    }
    return 0;
}

int sim_nl_set_register(unsigned chip, unsigned bank, unsigned address, uint8_t value) {
    NlChip* c = chipOf(chip);
    if (c == nullptr || !validRegister(bank, address)) {
        return -1;
    }
    // The bank is given explicitly here, whereas a register access through the BiSS front passes
    // only an address.
    c->setRegisterAt(static_cast<std::uint8_t>(bank), static_cast<std::uint8_t>(address), value);
    return 0;
}

int sim_nl_get_register(unsigned chip, unsigned bank, unsigned address, uint8_t* value) {
    NlChip* c = chipOf(chip);
    if (c == nullptr || value == nullptr || !validRegister(bank, address)) {
        return -1;
    }
    *value = c->registerAt(static_cast<std::uint8_t>(bank), static_cast<std::uint8_t>(address));
    return 0;
}

int sim_nl_set_eeprom(unsigned chip, unsigned bank, unsigned address, uint8_t value) {
    NlChip* c = chipOf(chip);
    if (c == nullptr || !validStored(bank, address)) {
        return -1;
    }
    c->setEeprom(static_cast<std::uint8_t>(bank), static_cast<std::uint8_t>(address), value);
    return 0;
}

int sim_nl_get_eeprom(unsigned chip, unsigned bank, unsigned address, uint8_t* value) {
    NlChip* c = chipOf(chip);
    if (c == nullptr || value == nullptr || !validStored(bank, address)) {
        return -1;
    }
    *value = c->eeprom(static_cast<std::uint8_t>(bank), static_cast<std::uint8_t>(address));
    return 0;
}

int sim_nl_set_param(unsigned chip, unsigned number, uint64_t value) {
    NlChip* c = chipOf(chip);
    // A parameter that the chip refuses gives the same -1 as a missing chip.
    return c != nullptr && c->setParam(number, value) ? 0 : -1;
}

int sim_nl_get_param(unsigned chip, unsigned number, uint64_t* value) {
    NlChip* c = chipOf(chip);
    // An unknown number is refused here, so the caller never mistakes some default value for a
    // parameter.
    if (c == nullptr || value == nullptr || !NlChip::knownParam(number)) {
        return -1;
    }
    *value = c->param(number);
    return 0;
}

int sim_nl_set_biss_frame(unsigned chip, unsigned singleturn_bits, unsigned multiturn_bits, int additional,
                          int crc16, int ssi_option, int ssi_extras, int ssi, unsigned crc_start) {
    NlChip* c = chipOf(chip);
    // All ranges are checked before the first parameter is set, so a refused call leaves the frame
    // settings as they were.
    if (c == nullptr || singleturn_bits > 63 || multiturn_bits > 63 || crc_start > 63) {
        return -1;
    }
    // Flags are stored as 0 or 1 whatever non-zero value came in. The BiSS front asks for the
    // layout at each frame, so the change shows at the next one; if the chip cannot send the
    // combination, the slave keeps its last layout.
    c->setParam(75, singleturn_bits);
    c->setParam(76, multiturn_bits);
    c->setParam(77, additional != 0 ? 1 : 0);
    c->setParam(78, crc16 != 0 ? 1 : 0);
    c->setParam(80, ssi_option != 0 ? 1 : 0);
    c->setParam(81, ssi_extras != 0 ? 1 : 0);
    c->setParam(82, ssi != 0 ? 1 : 0);
    c->setParam(83, crc_start);
    return 0;
}

int sim_nl_set_spi_frame(unsigned chip, unsigned singleturn_bits, unsigned multiturn_bits,
                         int additional_and_crc16, unsigned crc_start) {
    NlChip* c = chipOf(chip);
    if (c == nullptr || singleturn_bits > 63 || multiturn_bits > 63 || crc_start > 63) {
        return -1;
    }
    c->setParam(87, singleturn_bits);
    c->setParam(88, multiturn_bits);
    // One flag serves two purposes here, unlike in the BiSS frame, where parameters 77 and 78 are
    // set separately.
    c->setParam(89, additional_and_crc16 != 0 ? 1 : 0);
    c->setParam(90, crc_start);
    return 0;
}

int sim_nl_set_ssi(unsigned chip, int ssi) {
    NlChip* c = chipOf(chip);
    if (c == nullptr) {
        return -1;
    }
    // While SSI is on, the BiSS front refuses register reads but still accepts writes, so a host
    // can write its way out of the mode without being able to read it back.
    c->setSsi(ssi != 0);
    return 0;
}

int sim_nl_get_ssi(unsigned chip, int* ssi) {
    NlChip* c = chipOf(chip);
    if (c == nullptr || ssi == nullptr) {
        return -1;
    }
    *ssi = c->ssi() ? 1 : 0;
    return 0;
}

int sim_nl_set_command_busy_reads(unsigned chip, uint32_t reads) {
    NlChip* c = chipOf(chip);
    if (c == nullptr) {
        return -1;
    }
    c->commandBusyReads = reads;
    return 0;
}

int sim_nl_set_command_fault(unsigned chip, int fault) {
    NlChip* c = chipOf(chip);
    if (c == nullptr) {
        return -1;
    }
    c->commandFault = fault != 0;
    return 0;
}

int sim_nl_set_command_never_completes(unsigned chip, int never) {
    NlChip* c = chipOf(chip);
    if (c == nullptr) {
        return -1;
    }
    c->commandNeverCompletes = never != 0;
    return 0;
}

int sim_nl_set_detect_answer(unsigned chip, uint8_t value) {
    NlChip* c = chipOf(chip);
    if (c == nullptr) {
        return -1;
    }
    c->detectAnswer = value;
    return 0;
}

int sim_nl_commands(unsigned chip, uint8_t* codes, size_t capacity, size_t* count) {
    NlChip* c = chipOf(chip);
    // A null count is refused by copyOut; capacity 0 with a null buffer only asks for the number
    // of commands.
    return c == nullptr ? -1 : copyOut(c->commands(), codes, capacity, count);
}

int sim_nl_set_sensor(unsigned chip, uint64_t multiturn, uint64_t singleturn, int error, int warning,
                      uint8_t additional) {
    NlChip* c = chipOf(chip);
    if (c == nullptr) {
        return -1;
    }
    c->sensor.multiturn = multiturn;
    c->sensor.singleturn = singleturn;
    c->sensor.error = error != 0;
    c->sensor.warning = warning != 0;
    // The additional field has 6 bits: 0xFF is stored as 0x3F. The two positions are stored as
    // given, with no check against the field widths set for the frame.
    c->sensor.additional = static_cast<std::uint8_t>(additional & 0x3F);
    return 0;
}

int sim_nl_set_crc_fault(unsigned chip, int on) {
    NlChip* c = chipOf(chip);
    if (c == nullptr) {
        return -1;
    }
    c->crcFault = on != 0;
    return 0;
}

int sim_nl_set_raw_layout(unsigned chip, unsigned stages, unsigned data_bits, unsigned s, unsigned f,
                          unsigned g, unsigned h) {
    NlChip* c = chipOf(chip);
    // stages is a count and may equal the maximum, while the index in sim_nl_set_raw_stage must
    // stay below it. The limit on data_bits matches the 32-bit data word of a stage.
    if (c == nullptr || stages > sim::nl::RawStages::kMaxStages || data_bits > 32 || s > 32 || f > 8) {
        return -1;
    }
    c->raw.layout = {stages, data_bits, s, f, g, h};
    return 0;
}

int sim_nl_set_raw_stage(unsigned chip, unsigned stage, uint32_t data, uint32_t low, uint8_t extra,
                         uint8_t repeat) {
    NlChip* c = chipOf(chip);
    if (c == nullptr || stage >= sim::nl::RawStages::kMaxStages) {
        return -1;
    }
    // Any stage up to the maximum can be filled, even one beyond the count in the current layout,
    // so stages and layout can be set in either order.
    c->raw.stage[stage] = {data, low, extra, repeat};
    return 0;
}

int sim_nl_raw_value(unsigned chip, uint64_t* raw) {
    NlChip* c = chipOf(chip);
    if (c == nullptr || raw == nullptr) {
        return -1;
    }
    *raw = c->raw.compose();
    return 0;
}

int sim_nl_spi_set_status(unsigned chip, uint32_t busy_polls, uint8_t final_status, int stay_busy) {
    NlSpiFront* spi = spiOf(chip);
    if (spi == nullptr) {
        return -1;
    }
    spi->busyPolls = busy_polls;
    spi->finalStatus = final_status;
    spi->stayBusy = stay_busy != 0;
    return 0;
}

int sim_nl_spi_queue_status(unsigned chip, uint8_t final_status) {
    NlSpiFront* spi = spiOf(chip);
    if (spi == nullptr) {
        return -1;
    }
    // Each call adds one status behind those already waiting, while sim_nl_spi_set_status replaces
    // its single final status.
    spi->queuedStatus.push_back(final_status);
    return 0;
}

int sim_nl_spi_activation_mask(unsigned chip, uint8_t* mask, int* seen) {
    NlSpiFront* spi = spiOf(chip);
    if (spi == nullptr || mask == nullptr || seen == nullptr) {
        return -1;
    }
    *mask = spi->activationMask();
    *seen = spi->activationSeen() ? 1 : 0;
    return 0;
}

int sim_nl_access_log(unsigned chip, sim_nl_access* entries, size_t capacity, size_t* count) {
    NlChip* c = chipOf(chip);
    if (c == nullptr) {
        return -1;
    }
    std::vector<sim_nl_access> out;
    // Reserves no more than will be copied, so a huge capacity costs nothing when the log is
    // short.
    out.reserve(std::min(capacity, c->log().size()));
    for (const sim::nl::Access& a : c->log()) {
        // Stops at the capacity, which may be 0; the entries returned are the first ones of the
        // log.
        if (out.size() == capacity) {
            break;
        }
        // The flags become numbers for C: write is 1 and read 0, SPI is 1 and BiSS 0.
        out.push_back({a.address, a.bank, a.value, static_cast<uint8_t>(a.write ? 1 : 0),
                       static_cast<uint8_t>(a.front == sim::nl::Front::Spi ? 1 : 0)});
    }
    // copyOut also catches a null count, so this has to succeed before the count is written below.
    // It sets the count to the entries copied, which is then replaced by the whole log size: 10
    // accesses with capacity 4 give 4 entries and a count of 10.
    if (copyOut(out, entries, capacity, count) != 0) {
        return -1;
    }
    *count = c->log().size();
    return 0;
}

int sim_nl_get_counters(unsigned chip, sim_nl_counters* counters) {
    NlChip* c = chipOf(chip);
    if (c == nullptr || counters == nullptr) {
        return -1;
    }
    // The values below are matched to sim_nl_counters by position, so their order must follow that
    // struct. bissFrames also counts frames whose settings the chip could not send, because the
    // front counts before it asks for the layout.
    const sim::nl::Counters& k = c->counters;
    *counters = {k.registerReads,  k.registerWrites, k.commands,      k.bissFrames,
                 k.spiSensorReads, k.spiTransfers,   k.spiStatusPolls};
    return 0;
}

int sim_nl_clear_log(unsigned chip) {
    NlChip* c = chipOf(chip);
    if (c == nullptr) {
        return -1;
    }
    c->clearLog();
    return 0;
}

}  // extern "C"
