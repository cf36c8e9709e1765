// The RV8 library's exports, loaded as a host loads the library, over the simulated ZI3V and RU4Z
// adapters with a simulated RV8 chip: CPU time and adapter traffic per call (round trips, writes
// and bytes, from the simulated adapter's counters). Reported, never asserted.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "rv8_api.h"
#include "sim/control.h"
#include "sim/control_rv8.h"

namespace {

using test_support::Rv8Api;

Rv8Api& api() {
    static Rv8Api* loaded = new Rv8Api(RV8_LIBRARY);
    return *loaded;
}

/// One simulated adapter: how to set it up with a master of a version, and its counters.
struct Adapter {
    RV8_InterfaceEnum id;
    void (*prepare)(std::uint8_t version, std::uint8_t revision);
    void (*clearCounters)();
    /// Round trips, writes, bytes written, bytes read.
    std::array<std::uint64_t, 4> (*counters)();
};

const Adapter kZi3v{
    eRV8_INTERFACE_ZI3V,
    [](std::uint8_t version, std::uint8_t revision) {
        sim_ftdi_reset();
        sim_zi3v_reset();
        sim_qz3_set_identity(version, revision);
    },
    [] { sim_ftdi_clear_counters(); },
    [] {
        sim_ftdi_counters c{};
        sim_ftdi_get_counters(&c);
        return std::array<std::uint64_t, 4>{c.round_trips, c.writes, c.bytes_written, c.bytes_read};
    },
};

const Adapter kRu4z{
    eRV8_INTERFACE_RU4Z,
    [](std::uint8_t version, std::uint8_t revision) {
        sim_usb_reset();
        sim_qz4_use_for_new_adapters(1);
        const int adapter = sim_usb_add_adapter(0x1209, 0x0003, "Vt-Design", "Lanternix", "QZ4-0008");
        sim_qz4_set_identity(adapter, version, revision);
        sim_usb_set_multi_cycle_limit(adapter, 100000);
    },
    [] { sim_usb_clear_counters(); },
    [] {
        sim_usb_counters c{};
        sim_usb_get_counters(&c);
        return std::array<std::uint64_t, 4>{c.round_trips, c.out_transfers, c.out_bytes, c.in_bytes};
    },
};

/// A handle with the adapter selected and the chip's parameters read.
struct Session {
    Session(const Adapter& a, std::uint8_t version, std::uint8_t revision) : adapter(a) {
        sim_biss_reset();
        adapter.prepare(version, revision);
        sim_rv8_attach(0);
        sim_rv8_set_otp(0, 2, 0x80);
        sim_rv8_set_magnet(0, 3.0, 0.5);
        ok = api().RV8_Open(&handle) == 0 && api().RV8_SetInterface(handle, adapter.id, "") == 0 &&
             api().RV8_ReadParams(handle) == 0;
        adapter.clearCounters();
    }
    ~Session() {
        api().RV8_Close(handle);
        sim_biss_reset();
    }
    void report(benchmark::State& state) const {
        const auto c = adapter.counters();
        const auto perCall = benchmark::Counter::kAvgIterations;
        state.counters["round_trips"] = benchmark::Counter(static_cast<double>(c[0]), perCall);
        state.counters["usb_writes"] = benchmark::Counter(static_cast<double>(c[1]), perCall);
        state.counters["bytes_written"] = benchmark::Counter(static_cast<double>(c[2]), perCall);
        state.counters["bytes_read"] = benchmark::Counter(static_cast<double>(c[3]), perCall);
    }
    const Adapter& adapter;
    int handle = 0;
    bool ok = false;
};

template <class Call>
void run(benchmark::State& state, const Adapter& adapter, Call call, std::uint8_t version = 0x84,
         std::uint8_t revision = 0) {
    Session session(adapter, version, revision);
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
    session.report(state);
}

// Argument: number of registers.
void BM_ReadRegister(benchmark::State& state, const Adapter& adapter) {
    std::array<std::uint32_t, 16> values{};
    const auto registers = static_cast<std::uint32_t>(state.range(0));
    run(state, adapter, [&](int h) {
        std::uint32_t count = registers;
        return api().RV8_ReadRegister(h, 0, &count, values.data());
    });
}

void BM_SetParamVerified(benchmark::State& state, const Adapter& adapter) {
    std::uint32_t value = 0;
    run(state, adapter,
        [&](int h) { return api().RV8_SetParam(h, eRV8_PARAM_26, ++value & 0xFF, eRV8_WRITE_VERIFY); });
}

// Argument: 0 BiSS with the carried register reads, 1 SSI.
void BM_ReadSens(benchmark::State& state, const Adapter& adapter) {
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
void BM_ReadSensThenReadRegister(benchmark::State& state, const Adapter& adapter) {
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

void BM_ReadParams(benchmark::State& state, const Adapter& adapter) {
    run(state, adapter, [](int h) { return api().RV8_ReadParams(h); });
}

void BM_Acquire(benchmark::State& state, const Adapter& adapter) {
    const auto samples = static_cast<std::uint32_t>(state.range(0));
    run(state, adapter, [&](int h) { return api().RV8_Acquire(h, samples); });
}

void BM_ZapNothingToBurn(benchmark::State& state, const Adapter& adapter) {
    std::array<std::uint32_t, RV8_ZAP_RESULTS> results{};
    run(state, adapter, [&](int h) { return api().RV8_Zap(h, results.data()); });
}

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
