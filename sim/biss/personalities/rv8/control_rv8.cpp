// The C control surface of the simulated RV8 chips on the process's bus.
#include "sim/control_rv8.h"

#include "sim/biss/personalities/rv8/rv8_chip.h"
#include "sim/biss/personalities/rv_family/rv_family_control.h"

using sim::biss::Rv8Chip;

SIM_RV_FAMILY_CONTROL(rv8, Rv8Chip)

extern "C" {

int sim_rv8_set_signal_errors(unsigned id, double sine_offset, double cosine_offset, double gain_mismatch) {
    return rv_control::setSignalErrors(rv_control::find<Rv8Chip>, id, sine_offset, cosine_offset,
                                       gain_mismatch, 0.0);
}

int sim_rv8_set_status_bits(unsigned id, uint8_t bits) {
    return rv_control::setStatusBits(rv_control::find<Rv8Chip>, id, bits, Rv8Chip::kConditionBits);
}

}  // extern "C"
