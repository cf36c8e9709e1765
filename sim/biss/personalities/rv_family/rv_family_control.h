// The control operations that every RV-family chip offers on the process's bus; each chip's C
// control surface (sim/control_rv16.h, ...) is a set of thin wrappers around them. Every function
// returns 0, or -1 for a bad argument: an id above 7, no chip of the personality at that id, an
// index or value out of range, a null output.
#pragma once

#include <cstdint>
#include <exception>

#include "sim/biss/bus.h"
#include "sim/biss/personalities/rv_family/rv_family_chip.h"

namespace sim::biss::rv_family_control {

/// The chip of one personality behind a slave's personality, or null for another personality.
using Find = RvFamilyChip* (*)(Personality* personality);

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
