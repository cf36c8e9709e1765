// The C control surface of the simulated RV16 chips on the process's bus.
#include "sim/control_rv16.h"

#include "sim/biss/personalities/rv16/rv16_chip.h"
#include "sim/biss/personalities/rv_family/rv_family_control.h"

using sim::biss::Rv16Chip;

SIM_RV_FAMILY_CONTROL(rv16, Rv16Chip)

extern "C" int sim_rv16_set_signal_errors(unsigned id, double sine_offset, double cosine_offset,
                                          double gain_mismatch, double fourth_harmonic_degrees) {
    // HARMCAL reaches 15 steps of 0.03 degrees either way, so a fourth-harmonic error beyond 0.45
    // degrees cannot be cancelled fully.
    return rv_control::setSignalErrors(rv_control::find<Rv16Chip>, id, sine_offset, cosine_offset,
                                       gain_mismatch, fourth_harmonic_degrees);
}

// Bit 1 (0x02) lies outside the mask 0x7C and gives -1, though the chip's own mask 0x7E would keep
// it.
extern "C" int sim_rv16_set_status_bits(unsigned id, uint8_t bits) {
    return rv_control::setStatusBits(rv_control::find<Rv16Chip>, id, bits, Rv16Chip::kConditionBits);
}
