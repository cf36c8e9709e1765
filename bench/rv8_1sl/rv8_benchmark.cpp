// The RV8 library's exports, loaded as a host loads the library, over the simulated adapters with
// a simulated RV8 chip: CPU time and adapter traffic per call (round trips, writes and bytes, from
// the simulated adapter's counters); the host pattern of sensor and register reads; the cost of a
// handle. Reported, never asserted.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "bench/support/calls.h"
#include "bench/support/host_pattern.h"
#include "bench/support/open_cost.h"
#include "bench/support/soak.h"
#include "rv8_api.h"
#include "sim/control_rv8.h"
#include "support/library_calls_rv8.h"
#include "support/loaded_library.h"
#include "support/rv_family_session.h"
#include "support/sim_adapters.h"

namespace {

using test_support::kRu4z;
using test_support::kZi3v;
using test_support::Rv8Api;
using test_support::SimAdapter;

Rv8Api& api() {
    return test_support::loadedOnce<Rv8Api>(RV8_LIBRARY);
}

/// A handle with the adapter selected and the chip's parameters read, the master of the given
/// version and revision, register 2 of the chip holding bit 7 and its magnet turning.
class Session : public test_support::RvFamilySession {
public:
    Session(const SimAdapter& adapter, std::uint8_t version, std::uint8_t revision)
        : RvFamilySession(test_support::kRv8Calls, adapter, [&] {
              adapter.setIdentity(version, revision);
              sim_rv8_set_otp(0, 2, 0x80);
              sim_rv8_set_magnet(0, 3.0, 0.5);
          }) {}
};

template <class Call>
void run(benchmark::State& state, const SimAdapter& adapter, Call call, std::uint8_t version = 0x84,
         std::uint8_t revision = 0) {
    Session session(adapter, version, revision);
    bench_support::runCalls(state, adapter, session.ok, session.handle, call);
}

// Argument: number of registers.
void BM_ReadRegister(benchmark::State& state, const SimAdapter& adapter) {
    std::array<std::uint32_t, 16> values{};
    const auto registers = static_cast<std::uint32_t>(state.range(0));
    run(state, adapter, [&](int h) {
        std::uint32_t count = registers;
        return api().RV8_ReadRegister(h, 0, &count, values.data());
    });
}

void BM_SetParamVerified(benchmark::State& state, const SimAdapter& adapter) {
    std::uint32_t value = 0;
    run(state, adapter,
        [&](int h) { return api().RV8_SetParam(h, eRV8_PARAM_26, ++value & 0xFF, eRV8_WRITE_VERIFY); });
}

// Argument: 0 BiSS with the carried register reads, 1 SSI.
void BM_ReadSens(benchmark::State& state, const SimAdapter& adapter) {
    const bool ssi = state.range(0) != 0;
    std::uint32_t position = 0;
    std::uint32_t status = 0;
    run(state, adapter, [&](int h) {
        if (ssi) {
            std::uint32_t p12 = 0;
            api().RV8_GetParam(h, eRV8_PARAM_12, &p12);
            if (p12 == 0) {
                api().RV8_SetParam(h, eRV8_PARAM_12, 1, eRV8_WRITE_CHIP);
                sim_rv8_set_ssi_output(0, 1);
            }
        }
        return api().RV8_ReadSens(h, &position, &status);
    });
}

// Every switch between position reads and register access runs the frame set-ups again; on a
// 0x83 master with revision 1 the sensor set-up clears the master's memory banks as well.
// Argument: 0 a 0x84 master, 1 a 0x83 master of revision 1.
void BM_ReadSensThenReadRegister(benchmark::State& state, const SimAdapter& adapter) {
    const bool older = state.range(0) != 0;
    std::uint32_t position = 0;
    std::uint32_t status = 0;
    std::uint32_t value = 0;
    run(
        state, adapter,
        [&](int h) {
            std::uint32_t count = 1;
            const int r = api().RV8_ReadSens(h, &position, &status);
            return r != 0 ? r : api().RV8_ReadRegister(h, 0, &count, &value);
        },
        older ? 0x83 : 0x84, older ? 1 : 0);
}

void BM_ReadParams(benchmark::State& state, const SimAdapter& adapter) {
    run(state, adapter, [](int h) { return api().RV8_ReadParams(h); });
}

void BM_Acquire(benchmark::State& state, const SimAdapter& adapter) {
    const auto samples = static_cast<std::uint32_t>(state.range(0));
    run(state, adapter, [&](int h) { return api().RV8_Acquire(h, samples); });
}

void BM_ZapNothingToBurn(benchmark::State& state, const SimAdapter& adapter) {
    std::array<std::uint32_t, RV8_ZAP_RESULTS> results{};
    run(state, adapter, [&](int h) { return api().RV8_Zap(h, results.data()); });
}

// Status register 119 and the position, as a host shows the position and polls the status.
class Rv8HostSession : public bench_support::HostSession {
public:
    // The current master of each adapter: a QZ3 of version 0x84, a QZ4 (version bit 6 set).
    explicit Rv8HostSession(const SimAdapter& adapter)
        : session_(adapter, &adapter == &kZi3v ? 0x84 : 0x44, &adapter == &kZi3v ? 0 : 1) {}
    bool ok() const { return session_.ok; }
    bool sensorRead() override { return api().RV8_ReadSens(session_.handle, &position_, &status_) == 0; }
    bool registerRead() override {
        std::uint32_t count = 1;
        return api().RV8_ReadRegister(session_.handle, 119, &count, &value_) == 0;
    }

private:
    Session session_;
    std::uint32_t position_ = 0, status_ = 0, value_ = 0;
};

const bool hostPatterns = bench_support::registerHostPatterns<Rv8HostSession>("RV8");
const bool soak = bench_support::registerSoak("RV8", bench_support::soakSubjects<Rv8HostSession>());

// Handles without an adapter: what RV8_Open and an open handle cost.
const bool openCost = bench_support::registerOpenCost(
    "RV8", [](std::int32_t* h) { return api().RV8_Open(h); },
    [](std::int32_t h) { return api().RV8_Close(h); });

BENCHMARK_CAPTURE(BM_ReadRegister, ZI3V, kZi3v)->Arg(1)->Arg(16);
BENCHMARK_CAPTURE(BM_SetParamVerified, ZI3V, kZi3v);
BENCHMARK_CAPTURE(BM_ReadSens, ZI3V, kZi3v)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_ReadSensThenReadRegister, ZI3V, kZi3v)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_ReadParams, ZI3V, kZi3v);
BENCHMARK_CAPTURE(BM_ZapNothingToBurn, ZI3V, kZi3v);
BENCHMARK_CAPTURE(BM_ReadRegister, RU4Z, kRu4z)->Arg(1)->Arg(16);
BENCHMARK_CAPTURE(BM_SetParamVerified, RU4Z, kRu4z);
BENCHMARK_CAPTURE(BM_ReadSens, RU4Z, kRu4z)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_ReadSensThenReadRegister, RU4Z, kRu4z)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_ReadParams, RU4Z, kRu4z);
BENCHMARK_CAPTURE(BM_Acquire, RU4Z, kRu4z)->Arg(1000);
BENCHMARK_CAPTURE(BM_ZapNothingToBurn, RU4Z, kRu4z);

}  // namespace
