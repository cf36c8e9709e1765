// The host's clock over the simulated ZI3V adapter.
#pragma once

#include <chrono>

#include "sim/control.h"
#include "support/fake_time_source.h"

namespace test_biss1sl {

/// No real waiting: each sleep of the host lets the same time pass for the simulated QZ3 chip.
class Zi3vHostClock : public test_support::FakeTimeSource {
public:
    void sleepFor(std::chrono::microseconds duration) override {
        FakeTimeSource::sleepFor(duration);
        sim_qz3_advance(std::chrono::duration<double>(duration).count());
    }
};

}  // namespace test_biss1sl
