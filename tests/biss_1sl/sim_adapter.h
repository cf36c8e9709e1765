// The simulated adapters that an end-to-end test program drives: the ZI3V in one program, the
// RU4Z and the VO5Z in another, so that one test source runs over each of them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace test_biss1sl {

/// The interface numbers of the adapters that this program simulates.
std::vector<std::uint32_t> simulatedInterfaces();

/// A fresh simulated adapter of an interface number on the simulated BiSS bus (whose slaves the
/// test sets up), with a host clock under which waits end without real waiting. Removed again
/// when destroyed.
class SimulatedAdapter {
public:
    explicit SimulatedAdapter(std::uint32_t interfaceNumber);
    ~SimulatedAdapter();
    SimulatedAdapter(const SimulatedAdapter&) = delete;
    SimulatedAdapter& operator=(const SimulatedAdapter&) = delete;

    static std::string name(std::uint32_t interfaceNumber);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace test_biss1sl
