/*
 * Specialises the shared RV family chip through a register map given to the base constructor, a
 * one-time replacement for register 15 and the shaping of the angle by registers 7 and 8. Other
 * register reads go to the base class.
 */
#include "sim/biss/personalities/rv/rv_chip.h"

namespace sim::biss {

namespace {

constexpr std::pair<std::uint8_t, std::uint8_t> kPowerUp[] = {
    {2, 0x80},
};

constexpr RvChipMap kRvMap{
    .zapRegisters = RvChip::kZapRegisters,
    .lowZapRegisters = 13,
    .otpCopyBase = 16,
    .otpLevel = RvChipMap::OtpLevelSelect::Register4Bits3To0,
    .register124Mask = 0x01,
    .powerUpValues = kPowerUp,
    .deviceId = {0x52, 0x56, 0x20, 0x20},
};

// One unit of the zero offset (register 7) is 1/256 revolution: 16 counts of the 12-bit angle.
constexpr std::uint32_t kCountsPerOffsetUnit = 16;

}  // namespace

RvChip::RvChip() : RvFamilyChip(kRvMap) {}

std::uint8_t RvChip::readRegister(Slave& slave, std::uint8_t address) {
    if (address == 15 && register15Override_) {
        const std::uint8_t value = *register15Override_;
        // Cleared before returning, so the following read reaches the base class again.
        register15Override_.reset();
        return value;
    }
    return RvFamilyChip::readRegister(slave, address);
}

std::uint32_t RvChip::shapePosition(const RegisterFile& regs, std::uint32_t angle) const {
    // Unsigned wrap and the mask keep the result in 0..4095: angle 100 with register 7 at 10 gives
    // 100 - 160, thus 4036, and inversion then gives 59.
    std::uint32_t out = (angle - kCountsPerOffsetUnit * regs.read(7)) & 0xFFF;
    if (regs.read(8) & 0x20) {
        out = 4095 - out;
    }
    return out;
}

}  // namespace sim::biss
