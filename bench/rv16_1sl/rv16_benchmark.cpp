// The RV16 library's most used exports, loaded with dlopen as a host loads the library, over the
// simulated ZI3V and RU4Z adapters with a simulated RV16 chip: CPU time and USB traffic per call (from the
// simulated adapter's counters).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "rv16_api.h"
#include "sim_adapters.h"

namespace {

using test_support::Rv16Api;

Rv16Api& api() {
    static Rv16Api loaded(RV16_LIBRARY);
    return loaded;
}

using bench_support::kRu4z;
using bench_support::kZi3v;
using bench_support::SimAdapter;

/// A handle with the adapter selected and the chip's parameters read.
struct Session {
    explicit Session(const SimAdapter& a) : adapter(a) {
        sim_biss_reset();
        adapter.prepare();
        sim_rv16_attach(0);
        ok = api().RV16_Open(&handle) == 0 &&
             api().RV16_SetInterface(handle, static_cast<RV16_InterfaceEnum>(adapter.rv16Id), "") == 0 &&
             api().RV16_ReadParams(handle) == 0;
        adapter.clearCounters();
    }
    ~Session() {
        api().RV16_Close(handle);
        sim_biss_reset();
    }
    const SimAdapter& adapter;
    int handle = 0;
    bool ok = false;
};

template <class Call>
void run(benchmark::State& state, const SimAdapter& adapter, Call call) {
    Session session(adapter);
    if (!session.ok) {
        state.SkipWithError("set-up failed");
        return;
    }
    for (auto _ : state) {
        if (call(session.handle) != 0) {
            state.SkipWithError("call failed");
            break;
        }
    }
    bench_support::reportTraffic(state, adapter);
}

// Argument: number of registers.
void BM_ReadRegister(benchmark::State& state, const SimAdapter& adapter) {
    std::array<std::uint32_t, 16> values{};
    const auto registers = static_cast<std::uint32_t>(state.range(0));
    run(state, adapter, [&](int h) {
        std::uint32_t count = registers;
        return api().RV16_ReadRegister(h, 0, &count, values.data());
    });
}

void BM_ReadSens(benchmark::State& state, const SimAdapter& adapter) {
    std::array<std::uint32_t, RV16_MAX_SLAVES> positions{}, errors{}, warnings{};
    std::uint32_t status = 0, ports = 0, gain = 0;
    run(state, adapter, [&](int h) {
        return api().RV16_ReadSens(h, positions.data(), errors.data(), warnings.data(), &status, &ports,
                                   &gain);
    });
}

void BM_ReadParams(benchmark::State& state, const SimAdapter& adapter) {
    run(state, adapter, [](int h) { return api().RV16_ReadParams(h); });
}

BENCHMARK_CAPTURE(BM_ReadRegister, ZI3V, kZi3v)->Arg(1)->Arg(16);
BENCHMARK_CAPTURE(BM_ReadSens, ZI3V, kZi3v);
BENCHMARK_CAPTURE(BM_ReadParams, ZI3V, kZi3v);
BENCHMARK_CAPTURE(BM_ReadRegister, RU4Z, kRu4z)->Arg(1)->Arg(16);
BENCHMARK_CAPTURE(BM_ReadSens, RU4Z, kRu4z);
BENCHMARK_CAPTURE(BM_ReadParams, RU4Z, kRu4z);

}  // namespace
