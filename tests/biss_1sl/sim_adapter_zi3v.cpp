// The simulated ZI3V: the FTDI bridge with the QZ3 chip.
#include "sim/control.h"
#include "sim_adapter.h"
#include "zi3v_host_clock.h"

namespace test_biss1sl {

struct SimulatedAdapter::State {
    Zi3vHostClock clock;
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
