// The simulated NL chip: its register space with the bank register, the EEPROM behind banks 0..15
// and 32, the command engine on register 119 and the sensor frames it sends. The BiSS front
// (nl_biss_front.h) and the SPI front (nl_spi_front.h) carry link accesses to it; the control
// surface (sim/control_nl.h) sets it up.
//
// Register map (see sim/control_nl.h for the whole list):
//   0..63    the bank selected by register 64; bank 6 registers 8..11 hold the BiSS frame
//            settings, bank 7 registers 8..11 the SPI frame settings, bank 0 registers 9..13 the
//            multiturn interface, bank 11 registers 0..3 the single-turn offset
//   64       bank register
//   103      command unlock
//   118      command status (the detection answer after 0xE0)
//   119      command register
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "sim/biss/personalities/nl/nl_raw_data.h"
#include "sim/biss/register_file.h"
#include "sim/biss/single_cycle_data.h"

namespace sim::nl {

enum class Front : std::uint8_t { Biss, Spi };

/// One register access from a front.
struct Access {
    std::uint8_t address = 0;  // as on the link
    std::uint8_t bank = 0;     // register 64 at the time
    std::uint8_t value = 0;
    bool write = false;
    Front front = Front::Biss;
};

struct Counters {
    std::uint64_t registerReads = 0;
    std::uint64_t registerWrites = 0;
    std::uint64_t commands = 0;
    std::uint64_t bissFrames = 0;
    std::uint64_t spiSensorReads = 0;
    std::uint64_t spiTransfers = 0;
    std::uint64_t spiStatusPolls = 0;
};

/// The values the chip sends, bit for bit as they appear in the frame.
struct SensorValues {
    std::uint64_t multiturn = 0;
    std::uint64_t singleturn = 0;
    bool error = false;
    bool warning = false;
    std::uint8_t additional = 0;
};

/// One BiSS single-cycle data word as the slave sends it.
struct BissFrame {
    biss::ScdFormat format;
    std::uint64_t position = 0;  // multiturn above single-turn
    bool errorBit = false;       // bit values as sent
    bool warningBit = false;
    std::uint64_t additional = 0;
};

class NlChip {
public:
    static constexpr std::uint8_t kBankRegister = 64;
    static constexpr std::uint8_t kUnlockRegister = 103;
    static constexpr std::uint8_t kCommandStatus = 118;
    static constexpr std::uint8_t kCommandRegister = 119;
    static constexpr std::uint8_t kUnlockValue = 0xA5;
    static constexpr std::uint8_t kMultiturnBank = 32;
    static constexpr std::uint8_t kStoredBanks = 16;  // banks 0..15, and bank 32

    NlChip();

    /// Registers and EEPROM to their power-on contents; knobs, values, log and counters cleared.
    void powerOn();

    // ---- link side: an access of a front; addresses above 127 reach address - 128 ----
    std::uint8_t read(std::uint8_t address, Front front);
    void write(std::uint8_t address, std::uint8_t value, Front front);

    // ---- control side: no log entry, no command ----
    std::uint8_t registerAt(std::uint8_t bank, std::uint8_t address) const;
    void setRegisterAt(std::uint8_t bank, std::uint8_t address, std::uint8_t value);
    static bool storedBank(unsigned bank) { return bank < kStoredBanks || bank == kMultiturnBank; }
    std::uint8_t eeprom(std::uint8_t bank, std::uint8_t address) const;
    void setEeprom(std::uint8_t bank, std::uint8_t address, std::uint8_t value);

    /// The parameters the chip acts on (see sim/control_nl.h); false for any other number or a
    /// value too wide for the field.
    static bool knownParam(unsigned number);
    bool setParam(unsigned number, std::uint64_t value);
    std::uint64_t param(unsigned number) const;

    bool ssi() const { return param(82) == 1; }
    void setSsi(bool ssi) { setParam(82, ssi ? 1 : 0); }

    // ---- command engine knobs ----
    std::uint32_t commandBusyReads = 0;
    bool commandFault = false;
    bool commandNeverCompletes = false;
    std::uint8_t detectAnswer = 1;
    const std::vector<std::uint8_t>& commands() const { return commands_; }

    // ---- sensor ----
    SensorValues sensor;
    bool crcFault = false;
    RawStages raw;
    /// The forced raw-data settings are in place: the multiturn field carries raw stage data.
    bool rawDataMode() const;
    /// The multiturn value the frames carry now.
    std::uint64_t multiturnField() const;
    /// The BiSS word of the present settings (parameters 75..83), or none when the settings
    /// give a frame the chip cannot send (no data bits, or more than 64 before the CRC).
    std::optional<BissFrame> bissFrame() const;
    /// The SPI sensor frame of the present settings (parameters 87..90) in whole bytes, first
    /// sent first, the pad bits after the CRC 0; all zero for a frame of more than 64 bits
    /// before the CRC.
    std::vector<std::uint8_t> spiFrame() const;
    /// Length in bits of the SPI frame.
    std::uint32_t spiFrameBits() const;

    // ---- log ----
    const std::vector<Access>& log() const { return log_; }
    Counters counters;
    void clearLog();

private:
    void runCommand(std::uint8_t code);
    bool execute(std::uint8_t code);
    std::uint8_t readCommandRegister();

    biss::RegisterFile registers_;
    std::array<std::array<std::uint8_t, 64>, kStoredBanks + 1> eeprom_{};  // last entry: bank 32
    std::vector<std::uint8_t> commands_;
    std::vector<Access> log_;
    // A command still running: register 119 reads its code for `busyLeft_` more reads.
    bool running_ = false;
    std::uint32_t busyLeft_ = 0;
    std::uint8_t outcome_ = 0;
};

}  // namespace sim::nl
