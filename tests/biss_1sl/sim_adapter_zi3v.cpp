// The simulated ZI3V: the FTDI bridge with the QZ3 chip.
#include <chrono>

#include "sim/control.h"
#include "sim_adapter.h"
#include "support/fake_time_source.h"

namespace test_biss1sl {

namespace {

/// Each sleep of the host lets the same time pass for the chip.
class HostClock : public test_support::FakeTimeSource {
public:
    void sleepFor(std::chrono::microseconds duration) override {
        FakeTimeSource::sleepFor(duration);
        sim_qz3_advance(std::chrono::duration<double>(duration).count());
    }
};

}  // namespace

struct SimulatedAdapter::State {
    HostClock clock;
};

std::vector<std::uint32_t> simulatedInterfaces() {
    return {4};
}

SimulatedAdapter::SimulatedAdapter(std::uint32_t /*interfaceNumber*/) : state_(std::make_unique<State>()) {
    sim_zi3v_reset();
}

SimulatedAdapter::~SimulatedAdapter() {
    sim_ftdi_reset();
}

std::string SimulatedAdapter::name(std::uint32_t /*interfaceNumber*/) {
    return "ZI3V";
}

}  // namespace test_biss1sl
