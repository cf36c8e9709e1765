// The C control surface of the simulated RV8 chips on the process's bus.
#include "sim/control_rv8.h"

#include "sim/biss/personalities/rv8/rv8_chip.h"
#include "sim/biss/personalities/rv_family/rv_family_control.h"

using sim::biss::Rv8Chip;

SIM_RV_FAMILY_CONTROL(rv8, Rv8Chip)
SIM_RV_FAMILY_SIGNAL_ERRORS(rv8, Rv8Chip)

extern "C" {

int sim_rv8_set_status_bits(unsigned id, uint8_t bits) {
    return rv_control::setStatusBits(rv_control::find<Rv8Chip>, id, bits, Rv8Chip::kConditionBits);
}

}  // extern "C"
