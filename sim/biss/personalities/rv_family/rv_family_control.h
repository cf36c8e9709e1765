// The control operations that every RV-family chip offers on the process's bus; each chip's C
// control surface (sim/control_rv16.h, ...) is made of them by SIM_RV_FAMILY_CONTROL below. Every
// function returns 0, or -1 for a bad argument: an id above 7, no chip of the personality at that
// id, an index or value out of range, a null output.
#pragma once

#include <cstdint>
#include <exception>

#include "sim/biss/bus.h"
#include "sim/biss/personalities/rv_family/rv_family_chip.h"

namespace sim::biss::rv_family_control {

/// The chip of one personality behind a slave's personality, or null for another personality.
using Find = RvFamilyChip* (*)(Personality* personality);

/// The chip of personality Chip behind a slave's personality; null for another personality.
template <class Chip>
RvFamilyChip* find(Personality* personality) {
    return dynamic_cast<Chip*>(personality);
}

/// Runs f(slave, chip) on the chip of the personality at an id of the process's bus.
template <typename F>
int withChip(Find find, unsigned id, F&& f) {
    if (id > 7) {
        return -1;
    }
    Slave* slave = defaultBus().slave(static_cast<std::uint8_t>(id));
    RvFamilyChip* chip = slave ? find(slave->personality()) : nullptr;
    if (chip == nullptr) {
        return -1;
    }
    try {
        return f(*slave, *chip);
    } catch (const std::exception&) {
        return -1;
    }
}

/// Attaches a freshly powered chip of a personality at an id of the process's bus.
template <class Chip>
int attach(unsigned id) {
    if (id > 7) {
        return -1;
    }
    attachRvChip<Chip>(defaultBus(), static_cast<std::uint8_t>(id));
    return 0;
}

int setMagnet(Find find, unsigned id, double countsPerFrame, double angle);
int setSignalErrors(Find find, unsigned id, double sineOffset, double cosineOffset, double gainMismatch,
                    double fourthHarmonicDegrees);
int setFieldStrength(Find find, unsigned id, double strength);
/// Readings 0..255 each; null with count 0 clears the script.
int scriptGain(Find find, unsigned id, const std::uint8_t* readings, unsigned count);
int residualError(Find find, unsigned id, double* counts);
int setSensorFlags(Find find, unsigned id, int error, int warning);
int setSsiOutput(Find find, unsigned id, int ssi);
int setDeviceId(Find find, unsigned id, const std::uint8_t bytes[4]);
int setOtp(Find find, unsigned id, unsigned index, std::uint8_t value);
int getOtp(Find find, unsigned id, unsigned index, int highLevel, std::uint8_t* value);
/// Pulses 1 to 255.
int setWeakBit(Find find, unsigned id, unsigned index, unsigned bit, unsigned pulses);
int setZapSupply(Find find, unsigned id, int voltageOk, int pulseLost, int testModeLocked);
int pulseCount(Find find, unsigned id, std::uint32_t* count);
/// Only the bits of `allowed` may be set.
int setStatusBits(Find find, unsigned id, std::uint8_t bits, std::uint8_t allowed);
int forceStatusAfterNextPulse(Find find, unsigned id, std::uint8_t status);

}  // namespace sim::biss::rv_family_control

// The C control functions every chip of the family exports, for the chip class `Chip` under the
// names sim_<prefix>_...: attaching a chip, its magnet, field and sensor flags, its output, its
// device id, its OTP cells and zap supply. What only one chip offers (its signal errors, its status
// bits, ...) its control file adds beside them, through the alias rv_control this defines.
#define SIM_RV_FAMILY_CONTROL(prefix, Chip)                                                                \
    namespace rv_control = ::sim::biss::rv_family_control;                                                 \
    extern "C" {                                                                                           \
    int sim_##prefix##_attach(unsigned id) {                                                               \
        return rv_control::attach<Chip>(id);                                                               \
    }                                                                                                      \
    int sim_##prefix##_set_magnet(unsigned id, double counts_per_frame, double angle) {                    \
        return rv_control::setMagnet(rv_control::find<Chip>, id, counts_per_frame, angle);                 \
    }                                                                                                      \
    int sim_##prefix##_set_field_strength(unsigned id, double strength) {                                  \
        return rv_control::setFieldStrength(rv_control::find<Chip>, id, strength);                         \
    }                                                                                                      \
    int sim_##prefix##_residual_error(unsigned id, double* counts) {                                       \
        return rv_control::residualError(rv_control::find<Chip>, id, counts);                              \
    }                                                                                                      \
    int sim_##prefix##_set_sensor_flags(unsigned id, int error, int warning) {                             \
        return rv_control::setSensorFlags(rv_control::find<Chip>, id, error, warning);                     \
    }                                                                                                      \
    int sim_##prefix##_set_ssi_output(unsigned id, int ssi) {                                              \
        return rv_control::setSsiOutput(rv_control::find<Chip>, id, ssi);                                  \
    }                                                                                                      \
    int sim_##prefix##_set_device_id(unsigned id, const uint8_t bytes[4]) {                                \
        return rv_control::setDeviceId(rv_control::find<Chip>, id, bytes);                                 \
    }                                                                                                      \
    int sim_##prefix##_set_otp(unsigned id, unsigned index, uint8_t value) {                               \
        return rv_control::setOtp(rv_control::find<Chip>, id, index, value);                               \
    }                                                                                                      \
    int sim_##prefix##_get_otp(unsigned id, unsigned index, int level, uint8_t* value) {                   \
        return rv_control::getOtp(rv_control::find<Chip>, id, index, level, value);                        \
    }                                                                                                      \
    int sim_##prefix##_set_weak_bit(unsigned id, unsigned index, unsigned bit, unsigned pulses) {          \
        return rv_control::setWeakBit(rv_control::find<Chip>, id, index, bit, pulses);                     \
    }                                                                                                      \
    int sim_##prefix##_set_zap_supply(unsigned id, int voltage_ok, int pulse_lost, int test_mode_locked) { \
        return rv_control::setZapSupply(rv_control::find<Chip>, id, voltage_ok, pulse_lost,                \
                                        test_mode_locked);                                                 \
    }                                                                                                      \
    int sim_##prefix##_pulse_count(unsigned id, uint32_t* count) {                                         \
        return rv_control::pulseCount(rv_control::find<Chip>, id, count);                                  \
    }                                                                                                      \
    }

// The signal errors of a chip of the family without a fourth-harmonic error (RV8, RV), under the
// name sim_<prefix>_set_signal_errors; after SIM_RV_FAMILY_CONTROL.
#define SIM_RV_FAMILY_SIGNAL_ERRORS(prefix, Chip)                                                          \
    extern "C" int sim_##prefix##_set_signal_errors(unsigned id, double sine_offset, double cosine_offset, \
                                                    double gain_mismatch) {                                \
        return rv_control::setSignalErrors(rv_control::find<Chip>, id, sine_offset, cosine_offset,         \
                                           gain_mismatch, 0.0);                                            \
    }
