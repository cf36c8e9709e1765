// The NL library's BiSS road through its exports, loaded as a host loads it, over the simulated
// ZI3V and RU4Z with a simulated NL chip: CPU time and USB round trips per call. Reported, never
// asserted.
//
// Argument 0 is the adapter (0 ZI3V, 1 RU4Z). The alternating sensor/register case takes a second
// argument, the master: 0 a version 0x84, 1 a version 0x83 with a nonzero revision, whose sensor
// set-up runs the clearing loop over the master's registers.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "bench/support/soak.h"
#include "bench/support/usb_traffic.h"
#include "e2e/nl_1sl/nl_api.h"
#include "sim/control.h"
#include "sim/control_nl.h"
#include "support/loaded_library.h"
#include "support/sim_adapters.h"

namespace {

using Api = test_support::NlApi;

const Api& api() {
    return test_support::loadedOnce<Api>(NL_LIBRARY);
}

/// A handle on one simulated NL chip behind a BiSS adapter, the chip found by the search.
struct Session {
    Session(std::int64_t adapterIndex, std::int64_t master)
        : adapter(test_support::kSimAdapters[adapterIndex]) {
        sim_biss_reset();
        test_support::prepareForLoadedLibrary(adapter);
        if (master == 0) {
            adapter.setIdentity(0x84, 0x00);
        } else {
            adapter.setIdentity(0x83, 0x01);
        }
        sim_nl_attach(0);
        std::uint8_t mask = 0;
        ok = api().NL_Open(&h) == 0 &&
             api().NL_SetInterface(h, static_cast<NL_InterfaceEnum>(adapter.interfaceNumber - 2)) == 0 &&
             api().NL_DetectBissConfiguration(h, &mask) == 0 && mask == 1;
    }
    ~Session() {
        api().NL_Close(h);
        sim_biss_reset();
    }
    const test_support::SimAdapter& adapter;
    int h = 0;
    bool ok = false;
};

template <class Call>
void run(benchmark::State& state, Call call) {
    Session s(state.range(0), state.range(1));
    if (!s.ok) {
        state.SkipWithError("set-up failed");
        return;
    }
    call(s);  // the link set-up of the first call is not the steady state
    s.adapter.clearCounters();
    for (auto _ : state) {
        if (call(s) != 0) {
            state.SkipWithError("call failed");
            break;
        }
    }
    bench_support::reportTraffic(state, s.adapter);
    state.SetLabel(s.adapter.name);
}

void adapters(benchmark::internal::Benchmark* b) {
    b->Args({0, 0})->Args({1, 0});
}

void adaptersAndMasters(benchmark::internal::Benchmark* b) {
    b->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1});
}

void BM_ReadRegister1(benchmark::State& state) {
    run(state, [&](Session& s) {
        std::uint32_t count = 1;
        std::uint32_t value = 0;
        return api().NL_ReadRegister(s.h, 76, &count, &value);
    });
}
BENCHMARK(BM_ReadRegister1)->Apply(adapters);

void BM_ReadRegister16(benchmark::State& state) {
    run(state, [&](Session& s) {
        std::uint32_t count = 16;
        std::array<std::uint32_t, 16> values{};
        return api().NL_ReadRegister(s.h, 104, &count, values.data());
    });
}
BENCHMARK(BM_ReadRegister16)->Apply(adapters);

void BM_SetParamVerified(benchmark::State& state) {
    std::uint32_t value = 0;
    run(state, [&](Session& s) {
        value ^= 0x15;
        return api().NL_SetParam(s.h, 20, value, 0, eNL_WRITE_AND_VERIFY);
    });
}
BENCHMARK(BM_SetParamVerified)->Apply(adapters);

void BM_ReadParams(benchmark::State& state) {
    run(state, [&](Session& s) { return api().NL_ReadParams(s.h); });
}
BENCHMARK(BM_ReadParams)->Apply(adapters);

void BM_WriteParams(benchmark::State& state) {
    run(state, [&](Session& s) { return api().NL_WriteParams(s.h, 0, 0); });
}
BENCHMARK(BM_WriteParams)->Apply(adapters);

void BM_ReadSens(benchmark::State& state) {
    run(state, [&](Session& s) {
        std::array<std::uint32_t, NL_SENSOR_WORDS> record{};
        return api().NL_ReadSens(s.h, record.data());
    });
}
BENCHMARK(BM_ReadSens)->Apply(adapters);

// The EEPROM read with three busy polls of the command register.
void BM_ReadEepromCommand(benchmark::State& state) {
    run(state, [&](Session& s) {
        sim_nl_set_command_busy_reads(0, 3);
        return api().NL_ExecuteCommand(s.h, 0x40);
    });
}
BENCHMARK(BM_ReadEepromCommand)->Apply(adapters);

// Every switch between the two link modes sets the link up again.
void BM_SensorThenRegister(benchmark::State& state) {
    run(state, [&](Session& s) {
        std::array<std::uint32_t, NL_SENSOR_WORDS> record{};
        std::uint32_t count = 1;
        std::uint32_t value = 0;
        const int r = api().NL_ReadSens(s.h, record.data());
        return r != 0 ? r : api().NL_ReadRegister(s.h, 76, &count, &value);
    });
}
BENCHMARK(BM_SensorThenRegister)->Apply(adaptersAndMasters);

// The multiturn field of one sensor read decoded into stage records; the model is made (and the
// chip's parameters read) by the first call, which is not counted.
void BM_MtCurrentRawData(benchmark::State& state) {
    NL_Mt* mt = nullptr;
    std::array<std::uint32_t, 4 * NL_RAW_RECORD_WORDS> records{};
    run(state, [&](Session& s) {
        if (mt == nullptr && api().NL_Mt_FromChip(s.h, &mt) != 0) {
            return -1;
        }
        return api().NL_Mt_CurrentRawData(mt, records.data(), 4);
    });
    api().NL_Mt_Delete(&mt);
}
BENCHMARK(BM_MtCurrentRawData)->Apply(adapters);

// Long runs of the host pattern over every BiSS adapter: a sensor frame, then the first status
// register.
class NlHostSession : public bench_support::HostSession {
public:
    explicit NlHostSession(const test_support::SimAdapter& adapter)
        : session_(&adapter - test_support::kSimAdapters, 0) {}
    bool ok() const { return session_.ok; }
    bool sensorRead() override { return api().NL_ReadSens(session_.h, record_.data()) == 0; }
    bool registerRead() override {
        std::uint32_t count = 1;
        return api().NL_ReadRegister(session_.h, 104, &count, &value_) == 0;
    }

private:
    Session session_;
    std::array<std::uint32_t, NL_SENSOR_WORDS> record_{};
    std::uint32_t value_ = 0;
};

const bool soak =
    bench_support::registerSoak("NL", bench_support::soakSubjects<NlHostSession>(nullptr, [] { sim_nl_clear_log(0); }));

}  // namespace
