// The RV16 library's most used exports, loaded with dlopen as a host loads the library, over the
// simulated ZI3V and RU4Z adapters with a simulated RV16 chip: CPU time and USB traffic per call (from the
// simulated adapter's counters).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "rv16_api.h"
#include "sim/control.h"

namespace {

using test_support::Rv16Api;

Rv16Api& api() {
    static Rv16Api loaded(RV16_LIBRARY);
    return loaded;
}

/// One simulated adapter: how to set it up and how to read its USB counters.
struct Adapter {
    RV16_InterfaceEnum id;
    void (*prepare)();
    void (*clearCounters)();
    /// Round trips, writes, bytes written, bytes read.
    std::array<std::uint64_t, 4> (*counters)();
};

const Adapter kZi3v{
    eRV16_INTERFACE_ZI3V,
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

const Adapter kRu4z{
    eRV16_INTERFACE_RU4Z,
    [] {
        sim_usb_reset();
        sim_qz4_use_for_new_adapters(1);
        const int adapter = sim_usb_add_adapter(0x1209, 0x0003, "Vt-Design", "Lanternix", "QZ4-0042");
        sim_qz4_set_identity(adapter, 0x44, 0x01);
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
    explicit Session(const Adapter& a) : adapter(a) {
        sim_biss_reset();
        adapter.prepare();
        sim_rv16_attach(0);
        ok = api().RV16_Open(&handle) == 0 && api().RV16_SetInterface(handle, adapter.id, "") == 0 &&
             api().RV16_ReadParams(handle) == 0;
        adapter.clearCounters();
    }
    ~Session() {
        api().RV16_Close(handle);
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
void run(benchmark::State& state, const Adapter& adapter, Call call) {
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
    session.report(state);
}

// Argument: number of registers.
void BM_ReadRegister(benchmark::State& state, const Adapter& adapter) {
    std::array<std::uint32_t, 16> values{};
    const auto registers = static_cast<std::uint32_t>(state.range(0));
    run(state, adapter, [&](int h) {
        std::uint32_t count = registers;
        return api().RV16_ReadRegister(h, 0, &count, values.data());
    });
}

void BM_ReadSens(benchmark::State& state, const Adapter& adapter) {
    std::array<std::uint32_t, RV16_MAX_SLAVES> positions{}, errors{}, warnings{};
    std::uint32_t status = 0, ports = 0, gain = 0;
    run(state, adapter, [&](int h) {
        return api().RV16_ReadSens(h, positions.data(), errors.data(), warnings.data(), &status, &ports,
                                   &gain);
    });
}

void BM_ReadParams(benchmark::State& state, const Adapter& adapter) {
    run(state, adapter, [](int h) { return api().RV16_ReadParams(h); });
}

BENCHMARK_CAPTURE(BM_ReadRegister, ZI3V, kZi3v)->Arg(1)->Arg(16);
BENCHMARK_CAPTURE(BM_ReadSens, ZI3V, kZi3v);
BENCHMARK_CAPTURE(BM_ReadParams, ZI3V, kZi3v);
BENCHMARK_CAPTURE(BM_ReadRegister, RU4Z, kRu4z)->Arg(1)->Arg(16);
BENCHMARK_CAPTURE(BM_ReadSens, RU4Z, kRu4z);
BENCHMARK_CAPTURE(BM_ReadParams, RU4Z, kRu4z);

}  // namespace
