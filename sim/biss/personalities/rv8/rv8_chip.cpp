#include "sim/biss/personalities/rv8/rv8_chip.h"

namespace sim::biss {

namespace {

constexpr std::pair<std::uint8_t, std::uint8_t> kPowerUp[] = {
    {2, 0x80},
};

constexpr RvChipMap kRv8Map{
    .zapRegisters = Rv8Chip::kZapRegisters,
    .lowZapRegisters = 13,
    .otpCopyBase = 16,
    .otpLevel = RvChipMap::OtpLevelSelect::Register15Bit7,
    .register124Mask = 0xFF,
    .powerUpValues = kPowerUp,
    .deviceId = {0x52, 0x56, 0x30, 0x38},
};

// One unit of the position offset (register 7) is 1/256 revolution: 16 counts of the 12-bit
// position, added to the angle.
constexpr std::uint32_t kCountsPerOffsetUnit = 16;

}  // namespace

Rv8Chip::Rv8Chip() : RvFamilyChip(kRv8Map) {}

std::uint32_t Rv8Chip::shapePosition(const RegisterFile& regs, std::uint32_t angle) const {
    return (angle + kCountsPerOffsetUnit * regs.read(7)) & 0xFFF;
}

}  // namespace sim::biss
