// The RV library's most used exports, loaded at run time as a host loads the library, over the
// simulated adapters with a simulated RV chip: CPU time and USB traffic per call (from the
// simulated adapters' counters); the host pattern of sensor and register reads; the cost of a
// handle.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "bench/support/calls.h"
#include "bench/support/host_pattern.h"
#include "bench/support/open_cost.h"
#include "bench/support/soak.h"
#include "rv_api.h"
#include "support/library_calls_rv.h"
#include "support/loaded_library.h"
#include "support/rv_family_session.h"
#include "support/sim_adapters.h"

namespace {

using test_support::kRu4z;
using test_support::kZi3v;
using test_support::RvApi;
using test_support::SimAdapter;

const RvApi& api() {
    return test_support::loadedOnce<RvApi>(RV_LIBRARY);
}

/// A handle with the adapter selected and the chip's parameters read; over the ZI3V a QZ3 of the
/// given version and revision.
class Session : public test_support::RvFamilySession {
public:
    Session(const SimAdapter& adapter, std::uint8_t version, std::uint8_t revision)
        : RvFamilySession(test_support::kRvCalls, adapter, [&] {
              if (&adapter == &kZi3v) {
                  adapter.setIdentity(version, revision);
              }
          }) {}
};

template <class Prepare, class Call>
void run(benchmark::State& state, const SimAdapter& adapter, Prepare prepare, Call call,
         std::uint8_t version = 0x84, std::uint8_t revision = 0) {
    Session session(adapter, version, revision);
    const bool ready = session.ok && prepare(session.handle) == 0;
    adapter.clearCounters();
    bench_support::runCalls(state, adapter, ready, session.handle, call);
}

int nothing(int) {
    return 0;
}

// Argument: number of registers.
void BM_ReadRegister(benchmark::State& state, const SimAdapter& adapter) {
    std::array<std::uint32_t, 16> values{};
    const auto registers = static_cast<std::uint32_t>(state.range(0));
    run(state, adapter, nothing, [&](int h) {
        std::uint32_t count = registers;
        return api().RV_ReadRegister(h, 0, &count, values.data());
    });
}

// Argument: 1 reads the status and gain registers along with the frames.
void BM_ReadSens(benchmark::State& state, const SimAdapter& adapter) {
    const auto along = static_cast<std::uint32_t>(state.range(0));
    run(
        state, adapter,
        [along](int h) {
            return api().RV_SetConfig(h, eRV_READ_STATUS_ENABLE, along) |
                   api().RV_SetConfig(h, eRV_READ_GAIN_ENABLE, along);
        },
        [](int h) {
            std::uint32_t position = 0;
            std::uint32_t status = 0;
            return api().RV_ReadSens(h, &position, &status);
        });
}

// A sensor read straight after a register access, which repeats the whole sensor set-up.
// Arguments: master version and revision of the QZ3.
void BM_ReadSensAfterRegisterAccess(benchmark::State& state, const SimAdapter& adapter) {
    run(
        state, adapter, nothing,
        [](int h) {
            std::uint32_t value = 0;
            std::uint32_t count = 1;
            std::uint32_t position = 0;
            std::uint32_t status = 0;
            return api().RV_ReadRegister(h, 6, &count, &value) | api().RV_ReadSens(h, &position, &status);
        },
        static_cast<std::uint8_t>(state.range(0)), static_cast<std::uint8_t>(state.range(1)));
}

void BM_ReadParams(benchmark::State& state, const SimAdapter& adapter) {
    run(state, adapter, nothing, [](int h) { return api().RV_ReadParams(h); });
}

void BM_WriteParamsVerified(benchmark::State& state, const SimAdapter& adapter) {
    std::array<std::uint32_t, RV_WRITE_PARAMS_FLAGS> flags{};
    run(state, adapter, nothing, [&](int h) { return api().RV_WriteParams(h, 1, flags.data()); });
}

void BM_Acquire10000(benchmark::State& state, const SimAdapter& adapter) {
    run(state, adapter, nothing, [](int h) { return api().RV_Acquire(h, 10000); });
}

// Status register 119 and the position, as a host shows the position and polls the status.
class RvHostSession : public bench_support::HostSession {
public:
    explicit RvHostSession(const SimAdapter& adapter) : session_(adapter, 0x84, 0) {}
    bool ok() const { return session_.ok; }
    bool sensorRead() override { return api().RV_ReadSens(session_.handle, &position_, &status_) == 0; }
    bool registerRead() override {
        std::uint32_t count = 1;
        return api().RV_ReadRegister(session_.handle, 119, &count, &value_) == 0;
    }

private:
    Session session_;
    std::uint32_t position_ = 0, status_ = 0, value_ = 0;
};

const bool hostPatterns = bench_support::registerHostPatterns<RvHostSession>("RV");
const bool soak = bench_support::registerSoak("RV", bench_support::soakSubjects<RvHostSession>());

// Handles without an adapter: what RV_Open and an open handle cost.
const bool openCost = bench_support::registerOpenCost(
    "RV", [](int* h) { return api().RV_Open(h); }, [](int h) { return api().RV_Close(h); });

BENCHMARK_CAPTURE(BM_ReadRegister, ZI3V, kZi3v)->Arg(1)->Arg(16);
BENCHMARK_CAPTURE(BM_ReadSens, ZI3V, kZi3v)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_ReadSensAfterRegisterAccess, ZI3V, kZi3v)->Args({0x84, 0})->Args({0x83, 1});
BENCHMARK_CAPTURE(BM_ReadParams, ZI3V, kZi3v);
BENCHMARK_CAPTURE(BM_WriteParamsVerified, ZI3V, kZi3v);
BENCHMARK_CAPTURE(BM_ReadRegister, RU4Z, kRu4z)->Arg(1)->Arg(16);
BENCHMARK_CAPTURE(BM_ReadSens, RU4Z, kRu4z)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_ReadParams, RU4Z, kRu4z);
BENCHMARK_CAPTURE(BM_WriteParamsVerified, RU4Z, kRu4z);
BENCHMARK_CAPTURE(BM_Acquire10000, RU4Z, kRu4z);

}  // namespace
