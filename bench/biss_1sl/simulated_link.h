// What the BISS_ benchmarks share: the host clock over the simulated adapters, the adapter put
// fresh on the simulated BiSS bus, and its USB traffic reported per iteration.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

#include "sim/control.h"
#include "support/fake_time_source.h"

namespace bench_biss1sl {

/// Host sleeps take no real time and let the same time pass for the simulated chip.
class HostClock : public test_support::FakeTimeSource {
public:
    HostClock() { setTick(std::chrono::microseconds(100)); }
    void sleepFor(std::chrono::microseconds duration) override {
        FakeTimeSource::sleepFor(duration);
        sim_qz3_advance(std::chrono::duration<double>(duration).count());
    }
};

/// A fresh ZI3V (interface 4) or VO5Z (interface 6) adapter.
inline void resetAdapter(std::uint32_t interfaceNumber) {
    if (interfaceNumber == 4) {
        sim_zi3v_reset();
    } else {
        sim_usb_reset();
        sim_qz4_use_for_new_adapters(1);
        sim_usb_add_adapter(0x1209, 0x3101, "Maker", "VO5Z", "B0001");
    }
}

/// Removes the simulated adapters and slaves.
inline void resetSimulators() {
    sim_ftdi_reset();
    sim_usb_reset();
    sim_biss_reset();
}

inline void clearTraffic() {
    sim_ftdi_clear_counters();
    sim_usb_clear_counters();
}

/// The adapter's USB traffic since clearTraffic, per iteration.
inline void reportTraffic(benchmark::State& state, std::uint32_t interfaceNumber) {
    double roundTrips = 0;
    double writes = 0;
    double written = 0;
    double read = 0;
    if (interfaceNumber == 4) {
        sim_ftdi_counters c{};
        sim_ftdi_get_counters(&c);
        roundTrips = static_cast<double>(c.round_trips);
        writes = static_cast<double>(c.writes);
        written = static_cast<double>(c.bytes_written);
        read = static_cast<double>(c.bytes_read);
    } else {
        sim_usb_counters c{};
        sim_usb_get_counters(&c);
        roundTrips = static_cast<double>(c.round_trips);
        writes = static_cast<double>(c.out_transfers);
        written = static_cast<double>(c.out_bytes);
        read = static_cast<double>(c.in_bytes);
    }
    const auto perIteration = benchmark::Counter::kAvgIterations;
    state.counters["round_trips"] = benchmark::Counter(roundTrips, perIteration);
    state.counters["usb_writes"] = benchmark::Counter(writes, perIteration);
    state.counters["bytes_written"] = benchmark::Counter(written, perIteration);
    state.counters["bytes_read"] = benchmark::Counter(read, perIteration);
}

}  // namespace bench_biss1sl
