// The simulated adapters the chip-library benchmarks run over: how to put each on the desk with
// a master the libraries accept, and how to read its USB traffic.
#pragma once

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "sim/control.h"

namespace bench_support {

struct SimAdapter {
    /// Interface number of the chip libraries (their RV16 or RV enumeration value).
    std::uint32_t rv16Id;
    std::uint32_t rvId;
    void (*prepare)();
    void (*clearCounters)();
    /// Round trips, writes, bytes written, bytes read.
    std::array<std::uint64_t, 4> (*counters)();
};

inline const SimAdapter kZi3v{
    1,
    4,
    [] {
        sim_ftdi_reset();
        sim_zi3v_reset();
        sim_qz3_set_identity(0x84, 0x01);
    },
    [] { sim_ftdi_clear_counters(); },
    [] {
        sim_ftdi_counters c{};
        sim_ftdi_get_counters(&c);
        return std::array<std::uint64_t, 4>{c.round_trips, c.writes, c.bytes_written, c.bytes_read};
    },
};

inline const SimAdapter kRu4z{
    2,
    5,
    [] {
        sim_usb_reset();
        sim_qz4_use_for_new_adapters(1);
        const int adapter = sim_usb_add_adapter(0x1209, 0x0003, "Vt-Design", "Lanternix", "QZ4-0042");
        sim_qz4_set_identity(adapter, 0x44, 0x01);
        sim_usb_set_multi_cycle_limit(adapter, 100000);
    },
    [] { sim_usb_clear_counters(); },
    [] {
        sim_usb_counters c{};
        sim_usb_get_counters(&c);
        return std::array<std::uint64_t, 4>{c.round_trips, c.out_transfers, c.out_bytes, c.in_bytes};
    },
};

/// The adapter's traffic since its counters were cleared, per iteration of the benchmark.
inline void reportTraffic(benchmark::State& state, const SimAdapter& adapter) {
    const auto c = adapter.counters();
    const auto perCall = benchmark::Counter::kAvgIterations;
    state.counters["round_trips"] = benchmark::Counter(static_cast<double>(c[0]), perCall);
    state.counters["usb_writes"] = benchmark::Counter(static_cast<double>(c[1]), perCall);
    state.counters["bytes_written"] = benchmark::Counter(static_cast<double>(c[2]), perCall);
    state.counters["bytes_read"] = benchmark::Counter(static_cast<double>(c[3]), perCall);
}

}  // namespace bench_support
