// The C control surface of the simulated RV chips on the process's bus.
#include "sim/control_rv.h"

#include "sim/biss/personalities/rv/rv_chip.h"
#include "sim/biss/personalities/rv_family/rv_family_control.h"

namespace control = sim::biss::rv_family_control;
using sim::biss::RvChip;

namespace {

sim::biss::RvFamilyChip* rv(sim::biss::Personality* personality) {
    return dynamic_cast<RvChip*>(personality);
}

}  // namespace

extern "C" {

int sim_rv_attach(unsigned id) {
    return control::attach<RvChip>(id);
}

int sim_rv_set_magnet(unsigned id, double counts_per_frame, double angle) {
    return control::setMagnet(rv, id, counts_per_frame, angle);
}

int sim_rv_set_signal_errors(unsigned id, double sine_offset, double cosine_offset, double gain_mismatch) {
    return control::setSignalErrors(rv, id, sine_offset, cosine_offset, gain_mismatch, 0.0);
}

int sim_rv_set_field_strength(unsigned id, double strength) {
    return control::setFieldStrength(rv, id, strength);
}

int sim_rv_script_gain(unsigned id, const uint8_t* readings, unsigned count) {
    return control::scriptGain(rv, id, readings, count);
}

int sim_rv_residual_error(unsigned id, double* counts) {
    return control::residualError(rv, id, counts);
}

int sim_rv_set_sensor_flags(unsigned id, int error, int warning) {
    return control::setSensorFlags(rv, id, error, warning);
}

int sim_rv_set_ssi_output(unsigned id, int ssi) {
    return control::setSsiOutput(rv, id, ssi);
}

int sim_rv_set_device_id(unsigned id, const uint8_t bytes[4]) {
    return control::setDeviceId(rv, id, bytes);
}

int sim_rv_set_otp(unsigned id, unsigned index, uint8_t value) {
    return control::setOtp(rv, id, index, value);
}

int sim_rv_get_otp(unsigned id, unsigned index, int margin_level, uint8_t* value) {
    return control::getOtp(rv, id, index, margin_level, value);
}

int sim_rv_set_weak_bit(unsigned id, unsigned index, unsigned bit, unsigned pulses) {
    return control::setWeakBit(rv, id, index, bit, pulses);
}

int sim_rv_set_zap_supply(unsigned id, int voltage_ok, int pulse_lost, int test_mode_locked) {
    return control::setZapSupply(rv, id, voltage_ok, pulse_lost, test_mode_locked);
}

int sim_rv_force_status(unsigned id, uint8_t status) {
    return control::forceStatusAfterNextPulse(rv, id, status);
}

int sim_rv_override_register15(unsigned id, uint8_t value) {
    return control::withChip(rv, id, [&](sim::biss::Slave&, sim::biss::RvFamilyChip& chip) {
        static_cast<RvChip&>(chip).overrideNextRegister15Read(value);
        return 0;
    });
}

int sim_rv_pulse_count(unsigned id, uint32_t* count) {
    return control::pulseCount(rv, id, count);
}

}  // extern "C"
