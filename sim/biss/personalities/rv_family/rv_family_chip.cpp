#include "sim/biss/personalities/rv_family/rv_family_chip.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace sim::biss {

namespace {

constexpr double kCounts = 4096.0;
constexpr double kRadiansPerCount = 2.0 * std::numbers::pi / kCounts;

// Correction steps of the calibration parameters. One step of an offset parameter moves a
// signal by 1/1000 of its amplitude; one step of GCC changes the sine amplitude by 0.15 %.
// Both are added with the sign that makes the calibration's corrections, added to the
// parameters, cancel the errors.
constexpr double kOffsetStep = 1.0e-3;
constexpr double kGainStep = 1.5e-3;

// Gain-register reading per gain range (register 0 bits 7..6) relative to range 0; range 3
// behaves as range 2. A field that reads above 153 at range 0 thus reads lower at the range
// the gain adjustment then picks, and a weak field (below 8) or a field far beyond the
// register's end leaves the adjustment outside its window.
constexpr double kRangeFactor[] = {1.0, 0.55, 0.3, 0.3};

// The output stage changes between BiSS and SSI only when the line has been quiet for a while
// after register 5 was changed; modelled as a fixed number of frames.
constexpr std::uint32_t kOutputSwitchFrames = 20;

constexpr ScdFormat kBissFormat{14, false, false, 0x43, 0, true, false, false};
constexpr ScdFormat kSsiFormat{12, false, false, 0, 0, false, true, true};

constexpr std::uint8_t kTestModeRegister = 14;
constexpr std::uint8_t kZapRegister = 15;
constexpr std::uint8_t kGainRegister = 118;
constexpr std::uint8_t kStatusRegister = 119;
constexpr std::uint8_t kDeviceIdRegister = 120;

int signMagnitude(std::uint8_t value, unsigned signBit) {
    const int magnitude = value & ((1u << signBit) - 1);
    return (value >> signBit) & 1u ? -magnitude : magnitude;
}

int twosComplement7(std::uint8_t value) {
    const int v = value & 0x7F;
    return v >= 64 ? v - 128 : v;
}

}  // namespace

RvFamilyChip::RvFamilyChip(const RvChipMap& map) : map_(map), deviceId_(map.deviceId) {
    if (map.zapRegisters > kMaxZapRegisters || map.lowZapRegisters > map.zapRegisters ||
        map.zapRegisters - map.lowZapRegisters > 3) {
        throw std::invalid_argument("zap registers beyond the chip's OTP cells");
    }
    for (auto& reg : pulsesNeeded_) {
        reg.fill(1);
    }
}

std::uint8_t RvFamilyChip::zapAddress(std::uint32_t index) const {
    return static_cast<std::uint8_t>(index < map_.lowZapRegisters ? index
                                                                  : 125 + (index - map_.lowZapRegisters));
}

bool RvFamilyChip::isOtpCopy(std::uint8_t address) const {
    return address >= map_.otpCopyBase && address < map_.otpCopyBase + map_.zapRegisters;
}

bool RvFamilyChip::otpReadsHigh(const RegisterFile& registers) const {
    switch (map_.otpLevel) {
        case RvChipMap::OtpLevelSelect::Register15Bit7:
            return (registers.read(kZapRegister) & 0x80) != 0;
        case RvChipMap::OtpLevelSelect::Register4Bits3To0:
            return (registers.read(4) & 0x0F) == 0x0F;
    }
    return false;
}

void RvFamilyChip::powerUp(Slave& slave) {
    RegisterFile& regs = slave.registers();
    for (unsigned a = 0; a < RegisterFile::kRegisterCount; ++a) {
        regs.write(static_cast<std::uint8_t>(a), 0);
    }
    for (const auto& [address, value] : map_.powerUpValues) {
        regs.write(address, value);
    }
    status_ = 0;
    ssi_ = false;
    outputSwitchFrames_ = 0;
    slave.setScdFormat(kBissFormat);
    slave.setPosition(outputWord(slave));
}

std::uint8_t RvFamilyChip::gainReading(const RegisterFile& registers) {
    if (!gainScript_.empty()) {
        const std::uint8_t next = gainScript_.front();
        gainScript_.pop_front();
        return next;
    }
    const double gain = magnet_.fieldStrength * kRangeFactor[registers.read(0) >> 6];
    return static_cast<std::uint8_t>(std::clamp(std::lround(gain), 0L, 255L));
}

std::uint8_t RvFamilyChip::readRegister(Slave& slave, std::uint8_t address) {
    if (isOtpCopy(address)) {
        return otp(address - std::uint32_t{map_.otpCopyBase}, otpReadsHigh(slave.registers()));
    }
    switch (address) {
        case kGainRegister:
            return gainReading(slave.registers());
        case kStatusRegister:
            return static_cast<std::uint8_t>(status_ | statusBits_);
        case kDeviceIdRegister:
        case kDeviceIdRegister + 1:
        case kDeviceIdRegister + 2:
        case kDeviceIdRegister + 3:
            return deviceId_[address - kDeviceIdRegister];
        default:
            return slave.registers().read(address);
    }
}

void RvFamilyChip::writeRegister(Slave& slave, std::uint8_t address, std::uint8_t value) {
    if (isOtpCopy(address) || (address >= kGainRegister && address <= kDeviceIdRegister + 3)) {
        return;  // read-only
    }
    RegisterFile& regs = slave.registers();
    if (address == kTestModeRegister && zap_.testModeLocked) {
        return;
    }
    if (address == kZapRegister) {
        std::uint8_t stored = value & 0xFE;
        if (zap_.testModeLocked) {
            stored = static_cast<std::uint8_t>((stored & 0x7F) | (regs.read(kZapRegister) & 0x80));
        }
        regs.write(kZapRegister, stored);
        if (value & 0x01) {
            firePulse(slave);
        }
        return;
    }
    if (address == 124) {
        value &= map_.register124Mask;
    }
    regs.write(address, value);
}

void RvFamilyChip::firePulse(Slave& slave) {
    ++pulses_;
    status_ = 0;
    if (zap_.pulseLost) {
        // nothing reaches the cells, and the chip reports neither flag
    } else if (!zap_.voltageOk) {
        status_ = 0x80;
    } else {
        for (std::uint32_t i = 0; i < map_.zapRegisters; ++i) {
            const std::uint8_t ram = slave.registers().read(zapAddress(i));
            for (unsigned bit = 0; bit < 8; ++bit) {
                if ((ram >> bit) & 1u && burns_[i][bit] < 255) {
                    ++burns_[i][bit];
                }
            }
        }
        status_ = 0x01;
    }
    // A forced status replaces only what the chip reports; the pulse burnt as the supply allowed.
    if (forcedStatus_) {
        status_ = *forcedStatus_;
        forcedStatus_.reset();
    }
}

std::uint8_t RvFamilyChip::otp(std::uint32_t index, bool highLevel) const {
    if (index >= map_.zapRegisters) {
        return 0;
    }
    std::uint8_t value = 0;
    for (unsigned bit = 0; bit < 8; ++bit) {
        const std::uint8_t burns = burns_[index][bit];
        // A cell reads 1 at the normal level after its first pulse; a weak cell needs more
        // pulses before it also reads 1 at the strict level.
        const bool one =
            highLevel ? burns >= std::max<std::uint8_t>(1, pulsesNeeded_[index][bit]) : burns >= 1;
        value |= static_cast<std::uint8_t>(one ? 1u << bit : 0u);
    }
    return value;
}

void RvFamilyChip::setOtp(std::uint32_t index, std::uint8_t value) {
    if (index >= map_.zapRegisters) {
        return;
    }
    for (unsigned bit = 0; bit < 8; ++bit) {
        burns_[index][bit] = (value >> bit) & 1u ? 255 : 0;
    }
}

void RvFamilyChip::setPulsesNeeded(std::uint32_t index, std::uint32_t bit, std::uint8_t pulses) {
    if (index < map_.zapRegisters && bit < 8) {
        pulsesNeeded_[index][bit] = pulses;
    }
}

double RvFamilyChip::measuredAngleAt(const Slave& slave, double counts) const {
    const RegisterFile& regs = slave.registers();
    const double phi = counts * kRadiansPerCount;
    // The chip subtracts its correction parameters from the signal errors: offsets (registers
    // 2 and 3, sign-magnitude) and GCC (register 1, two's complement), and whatever harmonic
    // correction the chip has.
    const double sineOffset = magnet_.sineOffset + signMagnitude(regs.read(2) & 0x7F, 6) * kOffsetStep;
    const double cosineOffset = magnet_.cosineOffset + signMagnitude(regs.read(3) & 0x7F, 6) * kOffsetStep;
    const double gain = magnet_.gainMismatch - twosComplement7(regs.read(1)) * kGainStep;
    const double harmonic =
        (magnet_.fourthHarmonicDegrees - harmonicCorrectionDegrees(regs)) * std::numbers::pi / 180.0;
    const double s = (1.0 + gain) * std::sin(phi) + sineOffset;
    const double c = std::cos(phi) + cosineOffset;
    double angle = std::atan2(s, c) + harmonic * std::sin(4.0 * phi);
    angle = std::fmod(angle / kRadiansPerCount, kCounts);
    return angle < 0 ? angle + kCounts : angle;
}

double RvFamilyChip::measuredAngle(const Slave& slave) const {
    return measuredAngleAt(slave, magnet_.angle);
}

double RvFamilyChip::residualError(const Slave& slave) const {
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

std::uint32_t RvFamilyChip::outputWord(const Slave& slave) const {
    const auto angle = static_cast<std::uint32_t>(measuredAngle(slave)) & 0xFFF;
    const std::uint32_t word12 = shapePosition(slave.registers(), angle) & 0xFFF;
    if (ssi_) {
        return word12;
    }
    return word12 << 2 | (error_ ? 2u : 0u) | (warning_ ? 1u : 0u);
}

void RvFamilyChip::frame(Slave& slave) {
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

void RvFamilyChip::setOutputSsi(Slave& slave, bool ssi) {
    RegisterFile& regs = slave.registers();
    regs.write(5, static_cast<std::uint8_t>((regs.read(5) & 0x7F) | (ssi ? 0x80 : 0)));
    ssi_ = ssi;
    outputSwitchFrames_ = 0;
    slave.setScdFormat(ssi_ ? kSsiFormat : kBissFormat);
    slave.setPosition(outputWord(slave));
}

}  // namespace sim::biss
