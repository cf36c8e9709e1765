/*
 * Applies control requests to one simulated chip and reads its state back. Each function passes a
 * finder, a slave id and a lambda to withChip; the lambda checks its arguments before it touches
 * the chip and returns 0 when done or -1 when it refuses, so a refused request changes nothing.
 * Settings such as the magnet's rest in the chip until a frame, register read or zap pulse uses
 * them, while the output switch rebuilds the sensor word at once.
 */
#include "sim/biss/personalities/rv_family/rv_family_control.h"

namespace sim::biss::rv_family_control {

// The next frame adds the step before it measures: angle 4090 with step 10 gives 4100, which wraps
// to 4.
int setMagnet(Find find, unsigned id, double countsPerFrame, double angle) {
    return withChip(find, id, [&](Slave&, RvFamilyChip& chip) {
        chip.magnet().countsPerFrame = countsPerFrame;
        chip.magnet().angle = angle;
        return 0;
    });
}

int setSignalErrors(Find find, unsigned id, double sineOffset, double cosineOffset, double gainMismatch,
                    double fourthHarmonicDegrees) {
    return withChip(find, id, [&](Slave&, RvFamilyChip& chip) {
        chip.magnet().sineOffset = sineOffset;
        chip.magnet().cosineOffset = cosineOffset;
        chip.magnet().gainMismatch = gainMismatch;
        chip.magnet().fourthHarmonicDegrees = fourthHarmonicDegrees;
        return 0;
    });
}

// Strength 300 reads 255 at gain range 0, where the reading is clamped, and 165 at range 1 (factor
// 0.55).
int setFieldStrength(Find find, unsigned id, double strength) {
    return withChip(find, id, [&](Slave&, RvFamilyChip& chip) {
        chip.magnet().fieldStrength = strength;
        return 0;
    });
}

int scriptGain(Find find, unsigned id, const std::uint8_t* readings, unsigned count) {
    return withChip(find, id, [&](Slave&, RvFamilyChip& chip) {
        if (readings == nullptr && count != 0) {
            return -1;
        }
        // A count of 0 drops the readings still queued, so the gain law applies again; the pointer
        // may then be null.
        chip.scriptGain(count == 0 ? std::deque<std::uint8_t>{}
                                   : std::deque<std::uint8_t>(readings, readings + count));
        return 0;
    });
}

int residualError(Find find, unsigned id, double* counts) {
    return withChip(find, id, [&](Slave& slave, RvFamilyChip& chip) {
        if (counts == nullptr) {
            return -1;
        }
        *counts = chip.residualError(slave);
        return 0;
    });
}

int setSensorFlags(Find find, unsigned id, int error, int warning) {
    return withChip(find, id, [&](Slave&, RvFamilyChip& chip) {
        chip.setSensorFlags(error != 0, warning != 0);
        return 0;
    });
}

int setSsiOutput(Find find, unsigned id, int ssi) {
    return withChip(find, id, [&](Slave& slave, RvFamilyChip& chip) {
        // Sets register 5 bit 7 as well; otherwise frame() would see a mismatch and switch back
        // after its waiting time.
        chip.setOutputSsi(slave, ssi != 0);
        return 0;
    });
}

int setDeviceId(Find find, unsigned id, const std::uint8_t bytes[4]) {
    return withChip(find, id, [&](Slave&, RvFamilyChip& chip) {
        if (bytes == nullptr) {
            return -1;
        }
        chip.setDeviceId({bytes[0], bytes[1], bytes[2], bytes[3]});
        return 0;
    });
}

int setOtp(Find find, unsigned id, unsigned index, std::uint8_t value) {
    return withChip(find, id, [&](Slave&, RvFamilyChip& chip) {
        // The chip ignores a bad index silently, so it is refused here where the caller can see
        // it.
        if (index >= chip.map().zapRegisters) {
            return -1;
        }
        chip.setOtp(index, value);
        return 0;
    });
}

int getOtp(Find find, unsigned id, unsigned index, int highLevel, std::uint8_t* value) {
    return withChip(find, id, [&](Slave&, RvFamilyChip& chip) {
        if (index >= chip.map().zapRegisters || value == nullptr) {
            return -1;
        }
        *value = chip.otp(index, highLevel != 0);
        return 0;
    });
}

int setWeakBit(Find find, unsigned id, unsigned index, unsigned bit, unsigned pulses) {
    return withChip(find, id, [&](Slave&, RvFamilyChip& chip) {
        // With pulses 3, the bit reads 1 at the normal level after one pulse but at the strict
        // level only after three. Burn counts stop at 255, and 256 would be cast to 0.
        if (index >= chip.map().zapRegisters || bit > 7 || pulses < 1 || pulses > 255) {
            return -1;
        }
        chip.setPulsesNeeded(index, bit, static_cast<std::uint8_t>(pulses));
        return 0;
    });
}

int setZapSupply(Find find, unsigned id, int voltageOk, int pulseLost, int testModeLocked) {
    return withChip(find, id, [&](Slave&, RvFamilyChip& chip) {
        chip.zap().voltageOk = voltageOk != 0;
        // A lost pulse takes precedence over the voltage: it reports 0 even when voltageOk is
        // false, not the fault 0x80.
        chip.zap().pulseLost = pulseLost != 0;
        chip.zap().testModeLocked = testModeLocked != 0;
        return 0;
    });
}

int pulseCount(Find find, unsigned id, std::uint32_t* count) {
    return withChip(find, id, [&](Slave&, RvFamilyChip& chip) {
        if (count == nullptr) {
            return -1;
        }
        *count = chip.pulseCount();
        return 0;
    });
}

int setStatusBits(Find find, unsigned id, std::uint8_t bits, std::uint8_t allowed) {
    return withChip(find, id, [&](Slave&, RvFamilyChip& chip) {
        if ((bits & ~allowed) != 0) {
            return -1;
        }
        chip.setStatusBits(bits);
        return 0;
    });
}

int forceStatusAfterNextPulse(Find find, unsigned id, std::uint8_t status) {
    return withChip(find, id, [&](Slave&, RvFamilyChip& chip) {
        // Holds for one pulse; a second call before it replaces the value, and condition bits are
        // still ORed in.
        chip.forceStatusAfterNextPulse(status);
        return 0;
    });
}

}  // namespace sim::biss::rv_family_control
