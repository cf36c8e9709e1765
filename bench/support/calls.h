// A benchmark of one call on a handle set up beforehand over a simulated adapter: the call once per
// iteration, then the adapter's traffic per iteration.
#pragma once

#include <benchmark/benchmark.h>

#include "bench/support/usb_traffic.h"
#include "support/sim_adapters.h"

namespace bench_support {

/// Runs `call(handle)` once per iteration and reports the adapter's traffic since its counters
/// were last cleared; a set-up that failed (`ready` false) or a failing call ends the run with an
/// error.
template <class Call>
void runCalls(benchmark::State& state, const test_support::SimAdapter& adapter, bool ready, int handle,
              Call call) {
    if (!ready) {
        state.SkipWithError("set-up failed");
        return;
    }
    for (auto _ : state) {
        if (call(handle) != 0) {
            state.SkipWithError("call failed");
            break;
        }
    }
    reportTraffic(state, adapter);
}

}  // namespace bench_support
