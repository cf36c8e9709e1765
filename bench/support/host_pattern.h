// A host pattern every chip library with a sensor read is measured with: show the position and
// poll a status register, that is a sensor read and a register read, repeated. Each call alone
// (its steady state, the set-up already in place) is measured beside the alternating pair, so
// that the price of switching between the two frame set-ups shows in the pair's traffic.
//
// A library adds its rows with registerHostPatterns, giving a function that opens a session over
// a simulated adapter.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/support/usb_traffic.h"
#include "support/sim_adapters.h"

namespace bench_support {

using test_support::SimAdapter;

/// One handle of a chip library over a prepared adapter, its chip attached and set up.
class HostSession {
public:
    virtual ~HostSession() = default;
    /// One sensor read of the library; false when it fails.
    virtual bool sensorRead() = 0;
    /// One register read of a status register; false when it fails.
    virtual bool registerRead() = 0;
};

/// Opens a session over `adapter` (which it prepares itself); null when the set-up fails.
using OpenSession = std::unique_ptr<HostSession> (*)(const SimAdapter& adapter);

enum class HostPattern { SensorRead, RegisterRead, Alternating };

/// One iteration: one call, or the pair of the alternating pattern. Traffic is counted from the
/// second iteration's state on: one untimed round runs first.
inline void runHostPattern(benchmark::State& state, const SimAdapter& adapter, OpenSession open,
                           HostPattern pattern) {
    const std::unique_ptr<HostSession> session = open(adapter);
    if (!session) {
        state.SkipWithError("set-up failed");
        return;
    }
    auto round = [&] {
        switch (pattern) {
            case HostPattern::SensorRead:
                return session->sensorRead();
            case HostPattern::RegisterRead:
                return session->registerRead();
            case HostPattern::Alternating:
                return session->sensorRead() && session->registerRead();
        }
        return false;
    };
    if (!round()) {
        state.SkipWithError("call failed");
        return;
    }
    adapter.clearCounters();
    for (auto _ : state) {
        if (!round()) {
            state.SkipWithError("call failed");
            break;
        }
    }
    reportTraffic(state, adapter.traffic());
}

/// Registers <library>_HostPattern/<adapter>/sensor_read, /register_read and /alternating for
/// every simulated adapter the library drives (all of them when `drives` is null). Returns true,
/// for use in a namespace-scope initialiser.
inline bool registerHostPatterns(const char* library, OpenSession open,
                                 bool (*drives)(const SimAdapter&) = nullptr) {
    const struct {
        const char* name;
        HostPattern pattern;
    } patterns[] = {
        {"sensor_read", HostPattern::SensorRead},
        {"register_read", HostPattern::RegisterRead},
        {"alternating", HostPattern::Alternating},
    };
    for (const SimAdapter& each : test_support::kSimAdapters) {
        const SimAdapter* adapter = &each;
        if (drives && !drives(each)) {
            continue;
        }
        for (const auto& p : patterns) {
            const std::string name = std::string(library) + "_HostPattern/" + adapter->name + "/" + p.name;
            const HostPattern pattern = p.pattern;
            benchmark::RegisterBenchmark(name.c_str(), [adapter, open, pattern](benchmark::State& state) {
                runHostPattern(state, *adapter, open, pattern);
            });
        }
    }
    return true;
}

/// Opens a `Session` (a HostSession constructed from the adapter, with an ok() of its set-up).
template <class Session>
std::unique_ptr<HostSession> openHostSession(const SimAdapter& adapter) {
    auto session = std::make_unique<Session>(adapter);
    return session->ok() ? std::move(session) : nullptr;
}

/// registerHostPatterns for sessions of type `Session`.
template <class Session>
bool registerHostPatterns(const char* library, bool (*drives)(const SimAdapter&) = nullptr) {
    return registerHostPatterns(library, openHostSession<Session>, drives);
}

}  // namespace bench_support
