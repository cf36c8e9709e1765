// The C control surface of the simulated RV8 chips on the process's bus.
#include "sim/control_rv8.h"

#include "sim/biss/personalities/rv8/rv8_chip.h"
#include "sim/biss/personalities/rv_family/rv_family_control.h"

namespace control = sim::biss::rv_family_control;
using sim::biss::Rv8Chip;

namespace {

sim::biss::RvFamilyChip* rv8(sim::biss::Personality* personality) {
    return dynamic_cast<Rv8Chip*>(personality);
}

}  // namespace

extern "C" {

int sim_rv8_attach(unsigned id) {
    return control::attach<Rv8Chip>(id);
}

int sim_rv8_set_magnet(unsigned id, double counts_per_frame, double angle) {
    return control::setMagnet(rv8, id, counts_per_frame, angle);
}

int sim_rv8_set_signal_errors(unsigned id, double sine_offset, double cosine_offset, double gain_mismatch) {
    return control::setSignalErrors(rv8, id, sine_offset, cosine_offset, gain_mismatch, 0.0);
}

int sim_rv8_set_field_strength(unsigned id, double strength) {
    return control::setFieldStrength(rv8, id, strength);
}

int sim_rv8_residual_error(unsigned id, double* counts) {
    return control::residualError(rv8, id, counts);
}

int sim_rv8_set_sensor_flags(unsigned id, int error, int warning) {
    return control::setSensorFlags(rv8, id, error, warning);
}

int sim_rv8_set_ssi_output(unsigned id, int ssi) {
    return control::setSsiOutput(rv8, id, ssi);
}

int sim_rv8_set_device_id(unsigned id, const uint8_t bytes[4]) {
    return control::setDeviceId(rv8, id, bytes);
}

int sim_rv8_set_otp(unsigned id, unsigned index, uint8_t value) {
    return control::setOtp(rv8, id, index, value);
}

int sim_rv8_get_otp(unsigned id, unsigned index, int high_level, uint8_t* value) {
    return control::getOtp(rv8, id, index, high_level, value);
}

int sim_rv8_set_weak_bit(unsigned id, unsigned index, unsigned bit, unsigned pulses) {
    return control::setWeakBit(rv8, id, index, bit, pulses);
}

int sim_rv8_set_zap_supply(unsigned id, int voltage_ok, int pulse_lost, int test_mode_locked) {
    return control::setZapSupply(rv8, id, voltage_ok, pulse_lost, test_mode_locked);
}

int sim_rv8_pulse_count(unsigned id, uint32_t* count) {
    return control::pulseCount(rv8, id, count);
}

int sim_rv8_set_status_bits(unsigned id, uint8_t bits) {
    return control::setStatusBits(rv8, id, bits, Rv8Chip::kConditionBits);
}

}  // extern "C"
