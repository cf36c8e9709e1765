// The RV16 library's most used exports, loaded with dlopen as a host loads the library, over the
// simulated adapters with a simulated RV16 chip: CPU time and USB traffic per call (from the
// simulated adapter's counters); the host pattern of sensor and register reads; the cost of a handle.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "bench/support/calls.h"
#include "bench/support/host_pattern.h"
#include "bench/support/open_cost.h"
#include "bench/support/soak.h"
#include "rv16_api.h"
#include "support/library_calls_rv16.h"
#include "support/loaded_library.h"
#include "support/rv_family_session.h"
#include "support/sim_adapters.h"

namespace {

using test_support::Rv16Api;

Rv16Api& api() {
    return test_support::loadedOnce<Rv16Api>(RV16_LIBRARY);
}

using test_support::kRu4z;
using test_support::kZi3v;
using test_support::SimAdapter;

/// A handle with the adapter selected and the chip's parameters read; over the ZI3V the current
/// QZ3 master.
class Session : public test_support::RvFamilySession {
public:
    explicit Session(const SimAdapter& adapter)
        : RvFamilySession(test_support::kRv16Calls, adapter, [&adapter] {
              if (&adapter == &kZi3v) {
                  adapter.setIdentity(0x84, 0x01);
              }
          }) {}
};

template <class Call>
void run(benchmark::State& state, const SimAdapter& adapter, Call call) {
    Session session(adapter);
    bench_support::runCalls(state, adapter, session.ok, session.handle, call);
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

// Status register 119 and the positions, as a host shows the position and polls the status.
class Rv16HostSession : public bench_support::HostSession {
public:
    explicit Rv16HostSession(const SimAdapter& adapter) : session_(adapter) {}
    bool ok() const { return session_.ok; }
    bool sensorRead() override {
        return api().RV16_ReadSens(session_.handle, positions_.data(), errors_.data(), warnings_.data(),
                                   &status_, &ports_, &gain_) == 0;
    }
    bool registerRead() override {
        std::uint32_t count = 1;
        return api().RV16_ReadRegister(session_.handle, 119, &count, &value_) == 0;
    }

private:
    Session session_;
    std::array<std::uint32_t, RV16_MAX_SLAVES> positions_{}, errors_{}, warnings_{};
    std::uint32_t status_ = 0, ports_ = 0, gain_ = 0, value_ = 0;
};

const bool hostPatterns = bench_support::registerHostPatterns<Rv16HostSession>("RV16");
const bool soak = bench_support::registerSoak("RV16", bench_support::soakSubjects<Rv16HostSession>());

// Handles without an adapter: what RV16_Open and an open handle cost.
const bool openCost = bench_support::registerOpenCost(
    "RV16", [](int* h) { return api().RV16_Open(h); }, [](int h) { return api().RV16_Close(h); });

BENCHMARK_CAPTURE(BM_ReadRegister, ZI3V, kZi3v)->Arg(1)->Arg(16);
BENCHMARK_CAPTURE(BM_ReadSens, ZI3V, kZi3v);
BENCHMARK_CAPTURE(BM_ReadParams, ZI3V, kZi3v);
BENCHMARK_CAPTURE(BM_ReadRegister, RU4Z, kRu4z)->Arg(1)->Arg(16);
BENCHMARK_CAPTURE(BM_ReadSens, RU4Z, kRu4z);
BENCHMARK_CAPTURE(BM_ReadParams, RU4Z, kRu4z);

}  // namespace
