// The analog chip that the RV-family encoders (RV16, RV8, RV) share, as a BiSS C slave
// personality. Each chip of the family is a thin personality on it: a small description of
// where it keeps its OTP cells, plus how it turns the measured angle into the position it sends.
//
// What the family has in common on the link:
//   0..15     configuration RAM, stored as written. Register 0 bits 7..6 select the gain range;
//             registers 2 and 3 bits 6..0 correct the sine and cosine offsets (sign-magnitude,
//             bit 6 the sign) and register 1 bits 6..0 the amplitude mismatch (two's complement);
//             register 5 bit 7 switches the output stage to SSI. Register 15: bit 0 fires a zap
//             pulse and reads 0 again; bits 7..1 are stored as written.
//   16..      the OTP copy of the zap registers, read-only, at the read level the chip selects
//   118       gain, read-only: the signal amplitude at the selected gain range
//   119       status, read-only: bit 0 the last zap pulse succeeded, bit 7 zap-voltage fault; both
//             hold until the next pulse
//   120..123  device identification, read-only
//   125..127  configuration RAM with OTP cells
// Every other register is plain storage unless the description says otherwise.
//
// The sensor word is the 12-bit position followed by the error and the warning bit (14 data bits,
// each flag sent as 1 while active) with the CRC 0x43 sent inverted; over SSI it is the 12-bit
// position in Gray code alone.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "sim/biss/bus.h"
#include "sim/biss/personality.h"
#include "sim/biss/slave.h"

namespace sim::biss {

/// Where one chip of the family keeps what differs between the chips.
struct RvChipMap {
    /// Which register selects the stricter of the two OTP read levels.
    enum class OtpLevelSelect {
        Register15Bit7,    // bit 7 set: the high level
        Register4Bits3To0  // all four bits set: the margin level; any other value the normal level
    };

    /// Zap register indexes 0 .. zapRegisters - 1. Indexes below lowZapRegisters are the RAM
    /// registers of the same number, the others registers 125, 126 and 127.
    std::uint32_t zapRegisters = 0;
    std::uint32_t lowZapRegisters = 0;
    /// The OTP copy of zap register i reads at otpCopyBase + i.
    std::uint8_t otpCopyBase = 16;
    OtpLevelSelect otpLevel = OtpLevelSelect::Register15Bit7;
    /// The bits of register 124 that the chip stores.
    std::uint8_t register124Mask = 0xFF;
    /// Registers that do not read 0 after power-up: (address, value).
    std::span<const std::pair<std::uint8_t, std::uint8_t>> powerUpValues;
    std::array<std::uint8_t, 4> deviceId{};
};

class RvFamilyChip : public Personality {
public:
    static constexpr std::uint32_t kMaxZapRegisters = 17;

    /// Errors of the sensor signals before any correction, and the magnet.
    struct Magnet {
        /// Angle advanced per BiSS frame, in 1/4096 of a revolution.
        double countsPerFrame = 0.0;
        /// Angle of the magnet, in 1/4096 of a revolution.
        double angle = 0.0;
        /// Offsets of the sine and cosine signals, relative to their amplitude.
        double sineOffset = 0.0;
        double cosineOffset = 0.0;
        /// Amplitude of the sine signal relative to the cosine signal, minus 1.
        double gainMismatch = 0.0;
        /// Fourth-harmonic angle error, in degrees (only a chip with a harmonic register corrects it).
        double fourthHarmonicDegrees = 0.0;
        /// Field strength: the gain register reads this at gain range 0.
        double fieldStrength = 180.0;
    };

    /// What the zap supply does.
    struct Zap {
        /// The programming voltage is there: a pulse burns and reports success (status bit 0).
        bool voltageOk = true;
        /// The pulse never reaches the cells: it burns nothing and reports neither flag.
        bool pulseLost = false;
        /// The test-mode bits (register 14, register 15 bit 7) cannot be changed.
        bool testModeLocked = false;
    };

    explicit RvFamilyChip(const RvChipMap& map);

    std::uint8_t readRegister(Slave& slave, std::uint8_t address) override;
    void writeRegister(Slave& slave, std::uint8_t address, std::uint8_t value) override;
    void frame(Slave& slave) override;

    const RvChipMap& map() const { return map_; }
    Magnet& magnet() { return magnet_; }
    Zap& zap() { return zap_; }

    /// The RAM register of zap register i.
    std::uint8_t zapAddress(std::uint32_t index) const;
    /// The OTP cell contents of zap register i as read at the normal (low) or the strict (high,
    /// margin) read level; 0 for an index outside the chip's zap registers.
    std::uint8_t otp(std::uint32_t index, bool highLevel) const;
    /// Burns (or clears, for a fresh chip) the cells of zap register i solidly.
    void setOtp(std::uint32_t index, std::uint8_t value);
    /// A bit that needs this many pulses before it reads 1 at the strict level (1: a normal bit).
    void setPulsesNeeded(std::uint32_t index, std::uint32_t bit, std::uint8_t pulses);
    std::uint32_t pulseCount() const { return pulses_; }

    /// Condition bits of the status register besides the pulse result (bits 0 and 7 are ignored).
    void setStatusBits(std::uint8_t bits) { statusBits_ = bits & 0x7E; }
    /// The status register reads this after the next pulse, whatever the pulse did.
    void forceStatusAfterNextPulse(std::uint8_t status) { forcedStatus_ = status; }
    /// The next readings of the gain register, one per read, before the gain law takes over again.
    void scriptGain(std::deque<std::uint8_t> readings) { gainScript_ = std::move(readings); }

    void setDeviceId(const std::array<std::uint8_t, 4>& id) { deviceId_ = id; }
    /// The error and warning bits of the sensor word (sent as 1 when active).
    void setSensorFlags(bool error, bool warning) {
        error_ = error;
        warning_ = warning;
    }
    /// The angle the chip measures now, with the errors its parameters leave, in 1/4096 of a
    /// revolution (0 <= angle < 4096), before the chip shapes it into the position it sends.
    double measuredAngle(const Slave& slave) const;
    /// Largest deviation of the measured from the true angle over one revolution, in 1/4096 of
    /// a revolution, with the chip's current parameters.
    double residualError(const Slave& slave) const;

    /// Switches the output stage at once (register 5 bit 7 follows).
    void setOutputSsi(Slave& slave, bool ssi);
    /// Puts the chip's power-up register values into the slave and its sensor word format.
    void powerUp(Slave& slave);

protected:
    /// The 12-bit position the chip sends for a measured angle of 0..4095 counts.
    virtual std::uint32_t shapePosition(const RegisterFile& registers, std::uint32_t angle) const = 0;
    /// The fourth-harmonic correction the chip's registers apply, in degrees.
    virtual double harmonicCorrectionDegrees(const RegisterFile&) const { return 0.0; }

private:
    bool otpReadsHigh(const RegisterFile& registers) const;
    bool isOtpCopy(std::uint8_t address) const;
    void firePulse(Slave& slave);
    std::uint8_t gainReading(const RegisterFile& registers);
    double measuredAngleAt(const Slave& slave, double counts) const;
    std::uint32_t outputWord(const Slave& slave) const;

    RvChipMap map_;
    Magnet magnet_;
    Zap zap_;
    std::array<std::array<std::uint8_t, 8>, kMaxZapRegisters> burns_{};         // pulses each cell received
    std::array<std::array<std::uint8_t, 8>, kMaxZapRegisters> pulsesNeeded_{};  // for a solid 1
    std::uint32_t pulses_ = 0;
    std::uint8_t status_ = 0;
    std::uint8_t statusBits_ = 0;
    std::optional<std::uint8_t> forcedStatus_;
    std::deque<std::uint8_t> gainScript_;
    std::array<std::uint8_t, 4> deviceId_{};
    bool error_ = false;
    bool warning_ = false;
    bool ssi_ = false;
    std::uint32_t outputSwitchFrames_ = 0;
};

/// Attaches a freshly powered chip of one personality at a slave id (0..7), replacing what was there.
template <class Chip>
Chip& attachRvChip(Bus& bus, std::uint8_t id) {
    Slave& slave = bus.attach(id);
    auto chip = std::make_unique<Chip>();
    Chip& ref = *chip;
    slave.setPersonality(std::move(chip));
    ref.powerUp(slave);
    return ref;
}

/// The chip of one personality at a slave id, or null when there is none.
template <class Chip>
Chip* rvChipAt(const Bus& bus, std::uint8_t id) {
    Slave* slave = bus.slave(id);
    return slave ? dynamic_cast<Chip*>(slave->personality()) : nullptr;
}

}  // namespace sim::biss
