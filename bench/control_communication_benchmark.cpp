// Register access carried in the control bits: CPU time per access, and the adapter transfers
// and BiSS frames it costs, against the simulated slave.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "interface/biss/controlCommunication/control_communication_emulation.h"
#include "support/sim_bus_master.h"

namespace {

// One simulated slave, id 0, and the emulation that talks to it. The member order matters: master
// refers to bus and emulation holds the address of master, so each must be constructed after what
// it uses.
struct Rig {
    sim::biss::Bus bus;
    test_support::SimBusMaster master{bus};
    biss::ControlCommunicationEmulation emulation{&master};
    Rig() { bus.attach(0); }
};

// Divides the rig's running totals by the iterations, so it is called after the timed loop and
// needs a fresh Rig in each benchmark; otherwise earlier accesses would be counted too.
void report(benchmark::State& state, const Rig& rig) {
    const double accesses = static_cast<double>(state.iterations());
    state.counters["transfers/access"] = static_cast<double>(rig.master.calls().size()) / accesses;
    state.counters["frames/access"] = static_cast<double>(rig.bus.frameCount()) / accesses;
}

void BM_ReadSlaveRegisters(benchmark::State& state) {
    Rig rig;
    // Set before the loop, so that it applies from the first read; the runs use 0 or 2.
    rig.bus.slave(0)->faults().busyFrames = static_cast<std::uint32_t>(state.range(1));
    const auto count = static_cast<std::uint8_t>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(rig.emulation.readSlaveRegisters(0, 0, count));
    }
    report(state, rig);
}
BENCHMARK(BM_ReadSlaveRegisters)->Args({1, 0})->Args({1, 2})->Args({16, 0})->Args({64, 0});

void BM_WriteSlaveRegisters(benchmark::State& state) {
    Rig rig;
    // Shares the rig's master, so whichever emulation is chosen below, its transfers and frames
    // show up in the same totals.
    biss::ControlCommunicationEmulation ignoring(&rig.master, true);
    const std::vector<std::uint8_t> data(static_cast<std::size_t>(state.range(0)), 0x5A);
    const bool cdsIgnored = state.range(1) != 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize((cdsIgnored ? ignoring : rig.emulation).writeSlaveRegisters(0, 0, data));
    }
    report(state, rig);
}
BENCHMARK(BM_WriteSlaveRegisters)->Args({1, 0})->Args({64, 0})->Args({1, 1})->Args({64, 1});

void BM_SendCommand(benchmark::State& state) {
    Rig rig;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rig.emulation.sendCommand(static_cast<std::uint8_t>(state.range(0)), 0));
    }
    report(state, rig);
}
BENCHMARK(BM_SendCommand)->Arg(0)->Arg(1);

}  // namespace
