#include "sim/biss/personalities/rv16/rv16_chip.h"

namespace sim::biss {

namespace {

// One step of HARMCAL moves the fourth-harmonic angle error by 0.03 degrees.
constexpr double kHarmonicStepDegrees = 0.03;

constexpr std::pair<std::uint8_t, std::uint8_t> kPowerUp[] = {
    {4, 0x20},
    {6, 0xFF},  // resolution setting 1023: 4096 counts per revolution
    {7, 0x03},
};

constexpr RvChipMap kRv16Map{
    .zapRegisters = Rv16Chip::kZapRegisters,
    .lowZapRegisters = 14,
    .otpCopyBase = 16,
    .otpLevel = RvChipMap::OtpLevelSelect::Register15Bit7,
    .register124Mask = 0x01,
    .powerUpValues = kPowerUp,
    .deviceId = {0x52, 0x56, 0x31, 0x36},
};

}  // namespace

Rv16Chip::Rv16Chip() : RvFamilyChip(kRv16Map) {}

std::uint8_t Rv16Chip::resetValue(std::uint8_t address) {
    for (const auto& [reg, value] : kPowerUp) {
        if (reg == address) {
            return value;
        }
    }
    return 0;
}

double Rv16Chip::harmonicCorrectionDegrees(const RegisterFile& regs) const {
    const std::uint8_t harmcal = regs.read(10) & 0x1F;
    const int magnitude = harmcal & 0x0F;
    return ((harmcal & 0x10) ? -magnitude : magnitude) * kHarmonicStepDegrees;
}

std::uint32_t Rv16Chip::shapePosition(const RegisterFile& regs, std::uint32_t angle) const {
    // Position offset (registers 9 bits 3..0 and 8) is subtracted, then the direction bit
    // (register 7 bit 5) mirrors the result.
    const std::uint32_t offset = (regs.read(9) & 0x0Fu) << 8 | regs.read(8);
    std::uint32_t out = (angle - offset) & 0xFFF;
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
    return counts << (12 - bits);
}

Rv16Chip& attachRv16(Bus& bus, std::uint8_t id) {
    return attachRvChip<Rv16Chip>(bus, id);
}

Rv16Chip* rv16At(const Bus& bus, std::uint8_t id) {
    return rvChipAt<Rv16Chip>(bus, id);
}

}  // namespace sim::biss
