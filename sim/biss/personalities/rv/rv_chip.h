// The simulated RV encoder chip: the RV-family chip model (rv_family_chip.h) with the RV's
// register map, its OTP read level, and its position offset and direction.
//
// Register map as the chip shows it on the link, besides what the family shares:
//   0..15     configuration RAM, stored as written; 0..12 have OTP cells.
//             Register 4 bits 3..0 select the OTP read level of 16..31.
//             Register 7 is a zero offset in 1/256 revolution, subtracted from the angle;
//             register 8 bit 5 then reverses the counting direction.
//             Register 14 (the test mode) changes only while the zap supply holds VZAP = VPD,
//             that is while the supply's test-mode lock is off.
//   16..31    OTP copy of registers 0..12 (16..28) and 125..127 (29..31), read-only
//   32..117   plain storage
//   124       configuration (bit 0 only); 125..127 configuration RAM with OTP cells
//
// Where the chip's behaviour is open, the simulated RV chooses:
//   - OTP read level: register 4 bits 3..0 all set is the margin level, where a weak bit reads
//     1 only after all the pulses it needs; any other value is the normal level, where a bit
//     reads 1 after its first pulse.
//   - Register 2 bit 7 has no effect on the signals and is stored as written; the chip powers
//     up with it set, as the host keeps it, so that a fresh chip needs no correction.
//   - Register 15 bits 7..1 have no function and are stored as written; bit 0 fires the
//     programming pulse and reads 0 again. Bit 7 follows the family's test-mode lock.
//   - The sensor word's bit 1 is the error flag and bit 0 the warning flag (each 1 while
//     active); the host reads them swapped into its status.
//   - Register 6, the host's table for SSI words, changes nothing in the chip: it always sends
//     the whole 12-bit position.
//   - Register 1 bit 7, which the host sets while it measures the gain, changes no reading.
//   - The gain law is the family's (ranges 1, 2 and 3 read 0.55, 0.3 and 0.3 of range 0), unless
//     the control scripted the next readings.
//   - A forced status replaces what the next pulse reports; the pulse burns as the supply allows.
//   - A fresh chip has empty OTP cells and device id "RV  ".
#pragma once

#include <cstdint>
#include <optional>

#include "sim/biss/personalities/rv_family/rv_family_chip.h"

namespace sim::biss {

/// Attached with attachRvChip<RvChip> and found with rvChipAt<RvChip> (rv_family_chip.h).
class RvChip : public RvFamilyChip {
public:
    static constexpr std::uint32_t kZapRegisters = 16;

    RvChip();

    std::uint8_t readRegister(Slave& slave, std::uint8_t address) override;

    /// The next read of register 15 gives this value, once.
    void overrideNextRegister15Read(std::uint8_t value) { register15Override_ = value; }

protected:
    std::uint32_t shapePosition(const RegisterFile& registers, std::uint32_t angle) const override;

private:
    std::optional<std::uint8_t> register15Override_;
};

}  // namespace sim::biss
