// The simulated RV16 encoder chip: a BiSS C slave personality with the chip's register map, its
// one-time-programmable (OTP) memory, the sensor word it sends in every frame and a turning
// magnet whose measured angle carries the offset, gain and harmonic errors that the chip's
// calibration parameters correct.
//
// Register map as the chip shows it on the link:
//   0..15     configuration RAM, stored as written; 0..13 have OTP cells. Register 15: bit 0
//             fires a zap pulse and reads 0 again, bit 7 selects the high OTP read level.
//   16..32    OTP copy of registers 0..13 (16..29) and 125..127 (30..32), read-only
//   117       port register (plain)
//   118       gain, read-only: the amplitude of the sensor signal at the selected gain range
//   119       status, read-only: bit 0 the last zap pulse succeeded, bit 7 zap-voltage fault
//   120..123  device identification, read-only
//   124       configuration (bit 0 only)
//   125..127  configuration RAM with OTP cells
// Every other register is plain storage.
#pragma once

#include <array>
#include <cstdint>

#include "sim/biss/personality.h"

namespace sim::biss {

class Rv16Chip : public Personality {
public:
    static constexpr std::uint32_t kZapRegisters = 17;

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
        /// Fourth-harmonic angle error, in degrees.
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

    Rv16Chip();

    std::uint8_t readRegister(Slave& slave, std::uint8_t address) override;
    void writeRegister(Slave& slave, std::uint8_t address, std::uint8_t value) override;
    void frame(Slave& slave) override;

    Magnet& magnet() { return magnet_; }
    Zap& zap() { return zap_; }

    /// The OTP cell contents of zap register i (0..13: registers 0..13, 14..16: 125..127) as
    /// read at the low or the high read level.
    std::uint8_t otp(std::uint32_t index, bool highLevel) const;
    /// Burns (or clears, for a fresh chip) the cells of zap register i solidly.
    void setOtp(std::uint32_t index, std::uint8_t value);
    /// A bit that needs this many pulses before it reads 1 at the high level (1: a normal bit).
    void setPulsesNeeded(std::uint32_t index, std::uint32_t bit, std::uint8_t pulses);
    std::uint32_t pulseCount() const { return pulses_; }

    void setDeviceId(const std::array<std::uint8_t, 4>& id) { deviceId_ = id; }
    /// The error and warning bits of the sensor word (sent as 1 when active).
    void setSensorFlags(bool error, bool warning) {
        error_ = error;
        warning_ = warning;
    }
    /// The angle the chip measures now, with the errors its parameters leave, in 1/4096 of a
    /// revolution (0 <= angle < 4096), before offset, direction and resolution.
    double measuredAngle(const Slave& slave) const;
    /// Largest deviation of the measured from the true angle over one revolution, in 1/4096 of
    /// a revolution, with the chip's current parameters.
    double residualError(const Slave& slave) const;

    /// Register values of a chip that was just powered.
    static std::uint8_t resetValue(std::uint8_t address);
    /// Switches the output stage at once (register 5 bit 7 follows).
    void setOutputSsi(Slave& slave, bool ssi);
    /// Puts the chip's power-up register values into the slave and its sensor word format.
    void powerUp(Slave& slave);

private:
    void firePulse(Slave& slave);
    double measuredAngleAt(const Slave& slave, double counts) const;
    std::uint32_t outputWord(const Slave& slave) const;

    Magnet magnet_;
    Zap zap_;
    std::array<std::array<std::uint8_t, 8>, kZapRegisters> burns_{};         // pulses each cell received
    std::array<std::array<std::uint8_t, 8>, kZapRegisters> pulsesNeeded_{};  // for a solid 1
    std::uint32_t pulses_ = 0;
    std::uint8_t status_ = 0;
    std::array<std::uint8_t, 4> deviceId_{0x52, 0x56, 0x31, 0x36};
    bool error_ = false;
    bool warning_ = false;
    bool ssi_ = false;
    std::uint32_t outputSwitchFrames_ = 0;
};

/// Attaches a fresh RV16 chip at a slave id (0..7) of the bus, replacing what was there.
Rv16Chip& attachRv16(class Bus& bus, std::uint8_t id);
/// The RV16 chip at a slave id, or null when there is none.
Rv16Chip* rv16At(const class Bus& bus, std::uint8_t id);

}  // namespace sim::biss
