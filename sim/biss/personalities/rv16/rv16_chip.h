// The simulated RV16 encoder chip: the RV-family chip model (rv_family_chip.h) with the RV16's
// register map and the resolution, offset, direction and fourth-harmonic registers that shape
// and correct its position.
//
// Register map as the chip shows it on the link, besides what the family shares:
//   0..13     configuration RAM with OTP cells; register 15 bit 7 selects the high OTP read level
//   16..32    OTP copy of registers 0..13 (16..29) and 125..127 (30..32), read-only
//   6, 7      resolution setting: register 7 bits 1..0 and register 6; register 7 bit 5 mirrors
//             the counting direction
//   8, 9      position offset: register 9 bits 3..0 and register 8
//   10        bits 4..0: fourth-harmonic correction (HARMCAL, sign-magnitude)
//   124       configuration (bit 0 only)
#pragma once

#include <array>
#include <cstdint>

#include "sim/biss/personalities/rv_family/rv_family_chip.h"

namespace sim::biss {

class Rv16Chip : public RvFamilyChip {
public:
    static constexpr std::uint32_t kZapRegisters = 17;
    /// The status bits that the control may set (bits 6..2).
    static constexpr std::uint8_t kConditionBits = 0x7C;

    Rv16Chip();

    /// Register values of a chip that was just powered.
    static std::uint8_t resetValue(std::uint8_t address);

protected:
    std::uint32_t shapePosition(const RegisterFile& registers, std::uint32_t angle) const override;
    double harmonicCorrectionDegrees(const RegisterFile& registers) const override;
};

/// Attaches a fresh RV16 chip at a slave id (0..7) of the bus, replacing what was there.
Rv16Chip& attachRv16(Bus& bus, std::uint8_t id);
/// The RV16 chip at a slave id, or null when there is none.
Rv16Chip* rv16At(const Bus& bus, std::uint8_t id);

}  // namespace sim::biss
