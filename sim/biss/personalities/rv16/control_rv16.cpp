// The C control surface of the simulated RV16 chips on the process's bus.
#include "sim/control_rv16.h"

#include <exception>

#include "sim/biss/bus.h"
#include "sim/biss/personalities/rv16/rv16_chip.h"

using sim::biss::defaultBus;
using sim::biss::Rv16Chip;
using sim::biss::Slave;

namespace {

template <typename F>
int withChip(unsigned id, F&& f) {
    if (id > 7) {
        return -1;
    }
    Slave* slave = defaultBus().slave(static_cast<std::uint8_t>(id));
    Rv16Chip* chip = sim::biss::rv16At(defaultBus(), static_cast<std::uint8_t>(id));
    if (slave == nullptr || chip == nullptr) {
        return -1;
    }
    try {
        return f(*slave, *chip);
    } catch (const std::exception&) {
        return -1;
    }
}

}  // namespace

extern "C" {

int sim_rv16_attach(unsigned id) {
    if (id > 7) {
        return -1;
    }
    sim::biss::attachRv16(defaultBus(), static_cast<std::uint8_t>(id));
    return 0;
}

int sim_rv16_set_magnet(unsigned id, double counts_per_frame, double angle) {
    return withChip(id, [&](Slave&, Rv16Chip& chip) {
        chip.magnet().countsPerFrame = counts_per_frame;
        chip.magnet().angle = angle;
        return 0;
    });
}

int sim_rv16_set_signal_errors(unsigned id, double sine_offset, double cosine_offset, double gain_mismatch,
                               double fourth_harmonic_degrees) {
    return withChip(id, [&](Slave&, Rv16Chip& chip) {
        chip.magnet().sineOffset = sine_offset;
        chip.magnet().cosineOffset = cosine_offset;
        chip.magnet().gainMismatch = gain_mismatch;
        chip.magnet().fourthHarmonicDegrees = fourth_harmonic_degrees;
        return 0;
    });
}

int sim_rv16_set_field_strength(unsigned id, double strength) {
    return withChip(id, [&](Slave&, Rv16Chip& chip) {
        chip.magnet().fieldStrength = strength;
        return 0;
    });
}

int sim_rv16_residual_error(unsigned id, double* counts) {
    return withChip(id, [&](Slave& slave, Rv16Chip& chip) {
        if (counts == nullptr) {
            return -1;
        }
        *counts = chip.residualError(slave);
        return 0;
    });
}

int sim_rv16_set_sensor_flags(unsigned id, int error, int warning) {
    return withChip(id, [&](Slave&, Rv16Chip& chip) {
        chip.setSensorFlags(error != 0, warning != 0);
        return 0;
    });
}

int sim_rv16_set_ssi_output(unsigned id, int ssi) {
    return withChip(id, [&](Slave& slave, Rv16Chip& chip) {
        chip.setOutputSsi(slave, ssi != 0);
        return 0;
    });
}

int sim_rv16_set_device_id(unsigned id, const uint8_t bytes[4]) {
    return withChip(id, [&](Slave&, Rv16Chip& chip) {
        if (bytes == nullptr) {
            return -1;
        }
        chip.setDeviceId({bytes[0], bytes[1], bytes[2], bytes[3]});
        return 0;
    });
}

int sim_rv16_set_otp(unsigned id, unsigned index, uint8_t value) {
    return withChip(id, [&](Slave&, Rv16Chip& chip) {
        if (index >= Rv16Chip::kZapRegisters) {
            return -1;
        }
        chip.setOtp(index, value);
        return 0;
    });
}

int sim_rv16_get_otp(unsigned id, unsigned index, int high_level, uint8_t* value) {
    return withChip(id, [&](Slave&, Rv16Chip& chip) {
        if (index >= Rv16Chip::kZapRegisters || value == nullptr) {
            return -1;
        }
        *value = chip.otp(index, high_level != 0);
        return 0;
    });
}

int sim_rv16_set_weak_bit(unsigned id, unsigned index, unsigned bit, unsigned pulses) {
    return withChip(id, [&](Slave&, Rv16Chip& chip) {
        if (index >= Rv16Chip::kZapRegisters || bit > 7 || pulses < 1 || pulses > 255) {
            return -1;
        }
        chip.setPulsesNeeded(index, bit, static_cast<std::uint8_t>(pulses));
        return 0;
    });
}

int sim_rv16_set_zap_supply(unsigned id, int voltage_ok, int pulse_lost, int test_mode_locked) {
    return withChip(id, [&](Slave&, Rv16Chip& chip) {
        chip.zap().voltageOk = voltage_ok != 0;
        chip.zap().pulseLost = pulse_lost != 0;
        chip.zap().testModeLocked = test_mode_locked != 0;
        return 0;
    });
}

int sim_rv16_pulse_count(unsigned id, uint32_t* count) {
    return withChip(id, [&](Slave&, Rv16Chip& chip) {
        if (count == nullptr) {
            return -1;
        }
        *count = chip.pulseCount();
        return 0;
    });
}

}  // extern "C"
