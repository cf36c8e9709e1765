// The C control surface of the simulated RV chips on the process's bus.
#include "sim/control_rv.h"

#include "sim/biss/personalities/rv/rv_chip.h"
#include "sim/biss/personalities/rv_family/rv_family_control.h"

using sim::biss::RvChip;

SIM_RV_FAMILY_CONTROL(rv, RvChip)
SIM_RV_FAMILY_SIGNAL_ERRORS(rv, RvChip)

extern "C" {

// Passing find<RvChip> ties the shared family helper to this chip type.
int sim_rv_script_gain(unsigned id, const uint8_t* readings, unsigned count) {
    return rv_control::scriptGain(rv_control::find<RvChip>, id, readings, count);
}

int sim_rv_force_status(unsigned id, uint8_t status) {
    return rv_control::forceStatusAfterNextPulse(rv_control::find<RvChip>, id, status);
}

// Replaces the value of the next read of register 15 only; calling again before that read
// overwrites the pending value.
int sim_rv_override_register15(unsigned id, uint8_t value) {
    return rv_control::withChip(rv_control::find<RvChip>, id,
                                [&](sim::biss::Slave&, sim::biss::RvFamilyChip& chip) {
                                    // The callback receives the family base type, but the override
                                    // belongs to RvChip. The cast is unchecked and relies on
                                    // find<RvChip> selecting such a chip.
                                    static_cast<RvChip&>(chip).overrideNextRegister15Read(value);
                                    return 0;
                                });
}

}  // extern "C"
