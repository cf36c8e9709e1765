// A benchmark's USB traffic per iteration, from the simulated adapter's counters.
#pragma once

#include <benchmark/benchmark.h>

#include "support/sim_adapters.h"

namespace bench_support {

/// Reports traffic per iteration: round trips and requests, USB writes and bytes.
inline void reportTraffic(benchmark::State& state, const test_support::UsbTraffic& t) {
    const auto perIteration = benchmark::Counter::kAvgIterations;
    auto put = [&](const char* name, std::uint64_t value) {
        state.counters[name] = benchmark::Counter(static_cast<double>(value), perIteration);
    };
    put("round_trips", t.roundTrips);
    put("requests", t.requests);
    put("usb_writes", t.writes);
    put("bytes_written", t.bytesWritten);
    put("bytes_read", t.bytesRead);
}

/// The adapter's traffic since its counters were cleared, per iteration.
inline void reportTraffic(benchmark::State& state, const test_support::SimAdapter& adapter) {
    reportTraffic(state, adapter.traffic());
}

}  // namespace bench_support
