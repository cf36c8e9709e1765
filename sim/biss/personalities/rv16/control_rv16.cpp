// The C control surface of the simulated RV16 chips on the process's bus.
#include "sim/control_rv16.h"

#include "sim/biss/personalities/rv16/rv16_chip.h"
#include "sim/biss/personalities/rv_family/rv_family_control.h"

namespace control = sim::biss::rv_family_control;
using sim::biss::Rv16Chip;

namespace {

sim::biss::RvFamilyChip* rv16(sim::biss::Personality* personality) {
    return dynamic_cast<Rv16Chip*>(personality);
}

}  // namespace

extern "C" {

int sim_rv16_attach(unsigned id) {
    return control::attach<Rv16Chip>(id);
}

int sim_rv16_set_magnet(unsigned id, double counts_per_frame, double angle) {
    return control::setMagnet(rv16, id, counts_per_frame, angle);
}

int sim_rv16_set_signal_errors(unsigned id, double sine_offset, double cosine_offset, double gain_mismatch,
                               double fourth_harmonic_degrees) {
    return control::setSignalErrors(rv16, id, sine_offset, cosine_offset, gain_mismatch,
                                    fourth_harmonic_degrees);
}

int sim_rv16_set_field_strength(unsigned id, double strength) {
    return control::setFieldStrength(rv16, id, strength);
}

int sim_rv16_residual_error(unsigned id, double* counts) {
    return control::residualError(rv16, id, counts);
}

int sim_rv16_set_sensor_flags(unsigned id, int error, int warning) {
    return control::setSensorFlags(rv16, id, error, warning);
}

int sim_rv16_set_ssi_output(unsigned id, int ssi) {
    return control::setSsiOutput(rv16, id, ssi);
}

int sim_rv16_set_device_id(unsigned id, const uint8_t bytes[4]) {
    return control::setDeviceId(rv16, id, bytes);
}

int sim_rv16_set_otp(unsigned id, unsigned index, uint8_t value) {
    return control::setOtp(rv16, id, index, value);
}

int sim_rv16_get_otp(unsigned id, unsigned index, int high_level, uint8_t* value) {
    return control::getOtp(rv16, id, index, high_level, value);
}

int sim_rv16_set_weak_bit(unsigned id, unsigned index, unsigned bit, unsigned pulses) {
    return control::setWeakBit(rv16, id, index, bit, pulses);
}

int sim_rv16_set_zap_supply(unsigned id, int voltage_ok, int pulse_lost, int test_mode_locked) {
    return control::setZapSupply(rv16, id, voltage_ok, pulse_lost, test_mode_locked);
}

int sim_rv16_pulse_count(unsigned id, uint32_t* count) {
    return control::pulseCount(rv16, id, count);
}

}  // extern "C"
