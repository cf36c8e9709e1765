#include "sim/biss/personalities/rv16/rv16_chip.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sim/biss/bus.h"
#include "sim/biss/slave.h"

namespace sim::biss {

namespace {

constexpr double kCounts = 4096.0;
constexpr double kRadiansPerCount = 2.0 * std::numbers::pi / kCounts;

// Correction steps of the calibration parameters. One step of an offset parameter moves a
// signal by 1/1000 of its amplitude; one step of GCC changes the sine amplitude by 0.15 %; one
// step of HARMCAL moves the fourth-harmonic angle error by 0.03 degrees.
constexpr double kOffsetStep = 1.0e-3;
constexpr double kGainStep = 1.5e-3;
constexpr double kHarmonicStepDegrees = 0.03;

// Gain-register reading per gain range (register 0 bits 7..6) relative to range 0; range 3
// behaves as range 2.
constexpr double kRangeFactor[] = {1.0, 0.55, 0.3, 0.3};

// The output stage changes between BiSS and SSI only when the line has been quiet for a while
// after register 5 was changed; modelled as a fixed number of frames.
constexpr std::uint32_t kOutputSwitchFrames = 20;

constexpr ScdFormat kBissFormat{14, false, false, 0x43, 0, true, false, false};
constexpr ScdFormat kSsiFormat{12, false, false, 0, 0, false, true, true};

std::uint8_t zapAddress(std::uint32_t index) {
    return static_cast<std::uint8_t>(index < 14 ? index : index + 111);
}

int signMagnitude(std::uint8_t value, unsigned signBit) {
    const int magnitude = value & ((1u << signBit) - 1);
    return (value >> signBit) & 1u ? -magnitude : magnitude;
}

int twosComplement7(std::uint8_t value) {
    const int v = value & 0x7F;
    return v >= 64 ? v - 128 : v;
}

}  // namespace

Rv16Chip::Rv16Chip() {
    for (auto& reg : pulsesNeeded_) {
        reg.fill(1);
    }
}

std::uint8_t Rv16Chip::resetValue(std::uint8_t address) {
    switch (address) {
        case 4:
            return 0x20;
        case 6:
            return 0xFF;  // resolution setting 1023: 4096 counts per revolution
        case 7:
            return 0x03;
        default:
            return 0;
    }
}

void Rv16Chip::powerUp(Slave& slave) {
    for (unsigned a = 0; a < 128; ++a) {
        slave.registers().write(static_cast<std::uint8_t>(a), resetValue(static_cast<std::uint8_t>(a)));
    }
    status_ = 0;
    ssi_ = false;
    outputSwitchFrames_ = 0;
    slave.setScdFormat(kBissFormat);
    slave.setPosition(outputWord(slave));
}

std::uint8_t Rv16Chip::readRegister(Slave& slave, std::uint8_t address) {
    if (address >= 16 && address <= 32) {
        return otp(address - 16u, (slave.registers().read(15) & 0x80) != 0);
    }
    switch (address) {
        case 118: {
            const double gain = magnet_.fieldStrength * kRangeFactor[slave.registers().read(0) >> 6];
            return static_cast<std::uint8_t>(std::clamp(std::lround(gain), 0L, 255L));
        }
        case 119:
            return status_;
        case 120:
        case 121:
        case 122:
        case 123:
            return deviceId_[address - 120u];
        default:
            return slave.registers().read(address);
    }
}

void Rv16Chip::writeRegister(Slave& slave, std::uint8_t address, std::uint8_t value) {
    if ((address >= 16 && address <= 32) || (address >= 118 && address <= 123)) {
        return;  // read-only
    }
    RegisterFile& regs = slave.registers();
    if (address == 14 && zap_.testModeLocked) {
        return;
    }
    if (address == 15) {
        std::uint8_t stored = value & 0xFE;
        if (zap_.testModeLocked) {
            stored = static_cast<std::uint8_t>((stored & 0x7F) | (regs.read(15) & 0x80));
        }
        regs.write(15, stored);
        if (value & 0x01) {
            firePulse(slave);
        }
        return;
    }
    if (address == 124) {
        value &= 0x01;
    }
    regs.write(address, value);
}

void Rv16Chip::firePulse(Slave& slave) {
    ++pulses_;
    status_ = 0;
    if (zap_.pulseLost) {
        return;
    }
    if (!zap_.voltageOk) {
        status_ = 0x80;
        return;
    }
    for (std::uint32_t i = 0; i < kZapRegisters; ++i) {
        const std::uint8_t ram = slave.registers().read(zapAddress(i));
        for (unsigned bit = 0; bit < 8; ++bit) {
            if ((ram >> bit) & 1u && burns_[i][bit] < 255) {
                ++burns_[i][bit];
            }
        }
    }
    status_ = 0x01;
}

std::uint8_t Rv16Chip::otp(std::uint32_t index, bool highLevel) const {
    if (index >= kZapRegisters) {
        return 0;
    }
    std::uint8_t value = 0;
    for (unsigned bit = 0; bit < 8; ++bit) {
        const std::uint8_t burns = burns_[index][bit];
        // A cell reads 1 at the low level after its first pulse; a weak cell needs more
        // pulses before it also reads 1 at the high level.
        const bool one =
            highLevel ? burns >= std::max<std::uint8_t>(1, pulsesNeeded_[index][bit]) : burns >= 1;
        value |= static_cast<std::uint8_t>(one ? 1u << bit : 0u);
    }
    return value;
}

void Rv16Chip::setOtp(std::uint32_t index, std::uint8_t value) {
    if (index >= kZapRegisters) {
        return;
    }
    for (unsigned bit = 0; bit < 8; ++bit) {
        burns_[index][bit] = (value >> bit) & 1u ? 255 : 0;
    }
}

void Rv16Chip::setPulsesNeeded(std::uint32_t index, std::uint32_t bit, std::uint8_t pulses) {
    if (index < kZapRegisters && bit < 8) {
        pulsesNeeded_[index][bit] = pulses;
    }
}

double Rv16Chip::measuredAngleAt(const Slave& slave, double counts) const {
    const RegisterFile& regs = slave.registers();
    const double phi = counts * kRadiansPerCount;
    // The chip subtracts its correction parameters from the signal errors: offsets (registers
    // 2 and 3, sign-magnitude), GCC (register 1, two's complement) and HARMCAL (register 10
    // bits 4..0, sign-magnitude).
    const double sineOffset = magnet_.sineOffset + signMagnitude(regs.read(2) & 0x7F, 6) * kOffsetStep;
    const double cosineOffset = magnet_.cosineOffset + signMagnitude(regs.read(3) & 0x7F, 6) * kOffsetStep;
    const double gain = magnet_.gainMismatch - twosComplement7(regs.read(1)) * kGainStep;
    const double harmonic =
        (magnet_.fourthHarmonicDegrees - signMagnitude(regs.read(10) & 0x1F, 4) * kHarmonicStepDegrees) *
        std::numbers::pi / 180.0;
    const double s = (1.0 + gain) * std::sin(phi) + sineOffset;
    const double c = std::cos(phi) + cosineOffset;
    double angle = std::atan2(s, c) + harmonic * std::sin(4.0 * phi);
    angle = std::fmod(angle / kRadiansPerCount, kCounts);
    return angle < 0 ? angle + kCounts : angle;
}

double Rv16Chip::measuredAngle(const Slave& slave) const {
    return measuredAngleAt(slave, magnet_.angle);
}

double Rv16Chip::residualError(const Slave& slave) const {
    double worst = 0;
    for (int k = 0; k < 4096; ++k) {
        double d = measuredAngleAt(slave, k) - k;
        if (d > kCounts / 2) {
            d -= kCounts;
        } else if (d < -kCounts / 2) {
            d += kCounts;
        }
        worst = std::max(worst, std::fabs(d));
    }
    return worst;
}

std::uint32_t Rv16Chip::outputWord(const Slave& slave) const {
    const RegisterFile& regs = slave.registers();
    const auto raw = static_cast<std::uint32_t>(measuredAngle(slave)) & 0xFFF;
    // Position offset (registers 9 bits 3..0 and 8) is subtracted, then the direction bit
    // (register 7 bit 5) mirrors the result.
    const std::uint32_t offset = (regs.read(9) & 0x0Fu) << 8 | regs.read(8);
    std::uint32_t out = (raw - offset) & 0xFFF;
    if (regs.read(7) & 0x20) {
        out = 4095 - out;
    }
    // Resolution setting v (registers 7 bits 1..0 and 6): (v + 1) * 4 counts per revolution,
    // sent left-aligned in the 12-bit position.
    const std::uint32_t v = (regs.read(7) & 0x03u) << 8 | regs.read(6);
    const std::uint32_t countsPerTurn = (v + 1) * 4;
    std::uint32_t bits = 0;
    while ((1u << bits) < countsPerTurn) {
        ++bits;
    }
    const std::uint32_t counts = out * countsPerTurn / 4096;
    const std::uint32_t word12 = counts << (12 - bits);
    if (ssi_) {
        return word12;
    }
    return word12 << 2 | (error_ ? 2u : 0u) | (warning_ ? 1u : 0u);
}

void Rv16Chip::frame(Slave& slave) {
    magnet_.angle = std::fmod(magnet_.angle + magnet_.countsPerFrame, kCounts);
    if (magnet_.angle < 0) {
        magnet_.angle += kCounts;
    }
    const bool wantSsi = (slave.registers().read(5) & 0x80) != 0;
    if (wantSsi != ssi_) {
        if (outputSwitchFrames_ == 0) {
            outputSwitchFrames_ = kOutputSwitchFrames;
        } else if (--outputSwitchFrames_ == 0) {
            ssi_ = wantSsi;
            slave.setScdFormat(ssi_ ? kSsiFormat : kBissFormat);
        }
    } else {
        outputSwitchFrames_ = 0;
    }
    slave.setPosition(outputWord(slave));
}

void Rv16Chip::setOutputSsi(Slave& slave, bool ssi) {
    RegisterFile& regs = slave.registers();
    regs.write(5, static_cast<std::uint8_t>((regs.read(5) & 0x7F) | (ssi ? 0x80 : 0)));
    ssi_ = ssi;
    outputSwitchFrames_ = 0;
    slave.setScdFormat(ssi_ ? kSsiFormat : kBissFormat);
    slave.setPosition(outputWord(slave));
}

Rv16Chip& attachRv16(Bus& bus, std::uint8_t id) {
    Slave& slave = bus.attach(id);
    auto chip = std::make_unique<Rv16Chip>();
    Rv16Chip& ref = *chip;
    slave.setPersonality(std::move(chip));
    ref.powerUp(slave);
    return ref;
}

Rv16Chip* rv16At(const Bus& bus, std::uint8_t id) {
    Slave* slave = bus.slave(id);
    return slave ? dynamic_cast<Rv16Chip*>(slave->personality()) : nullptr;
}

}  // namespace sim::biss
