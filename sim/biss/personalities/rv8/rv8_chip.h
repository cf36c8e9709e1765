// The simulated RV8 encoder chip: the RV-family chip model (rv_family_chip.h) with the RV8's
// register map and its position offset.
//
// Register map as the chip shows it on the link, besides what the family shares:
//   0..15     configuration RAM, stored as written; 0..12 have OTP cells. Register 7 is the
//             position offset in 1/256 revolution, added to the angle; register 15 bit 7
//             selects the high OTP read level.
//   16..31    OTP copy of registers 0..12 (16..28) and 125..127 (29..31), read-only
//   32..117   plain storage
//   119       status: bits 6..3 are conditions that the control sets
//   124..127  configuration RAM, stored as written; 125..127 have OTP cells
//
// Where the chip's behaviour is open, the simulated RV8 chooses:
//   - Register 2 bit 7 has no effect on the signals and is stored as written; the chip powers
//     up with it set, as the host keeps it, so that a fresh chip needs no correction. Only the
//     host's image enforces the bit; a planted value without it reads back as planted.
//   - Register 15 bits 6..1 have no function and are stored as written (so a value that the host
//     has to correct can reach the chip); bit 0 fires the pulse and reads 0 again.
//   - Register 4 bits 3..0 are plain configuration bits: the OTP read level follows register 15
//     bit 7 alone, although the host also clears them for the low level.
//   - Register 1 bit 7, which the host sets while it measures the gain, changes no reading.
//   - Register 6 bits 3..0, the low position bits the host clears in SSI reads, change nothing
//     in the chip: it always sends the whole 12-bit position.
//   - Status bits 6..3 are independent of the zap pulses: they read as the control set them.
//   - The gain law is the family's: the ranges 1, 2 and 3 read 0.55, 0.3 and 0.3 of range 0.
//   - A fresh chip has empty OTP cells and device id "RV08".
#pragma once

#include <cstdint>

#include "sim/biss/personalities/rv_family/rv_family_chip.h"

namespace sim::biss {

/// Attached with attachRvChip<Rv8Chip> and found with rvChipAt<Rv8Chip> (rv_family_chip.h).
class Rv8Chip : public RvFamilyChip {
public:
    static constexpr std::uint32_t kZapRegisters = 16;
    /// The status bits that the control may set (bits 6..3).
    static constexpr std::uint8_t kConditionBits = 0x78;

    Rv8Chip();

protected:
    std::uint32_t shapePosition(const RegisterFile& registers, std::uint32_t angle) const override;
};

}  // namespace sim::biss
