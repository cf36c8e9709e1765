// The GX39 library's exports, loaded as a host loads the library, with a simulated GX39 chip
// behind the simulated HID adapter, RU4Z and VO5Z: CPU time and adapter traffic per call (HID
// reports, USB round trips, from the simulators' counters), and the host pattern of a position
// read and a register read, alternating, over the RU4Z and VO5Z. Reported, never asserted.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "bench/support/host_pattern.h"
#include "bench/support/soak.h"
#include "e2e/gx39_1sl/gx39_api.h"
#include "sim/control.h"
#include "sim/control_gx39.h"
#include "sim/control_hid.h"
#include "support/loaded_library.h"
#include "support/sim_adapters.h"

namespace {

using test_support::Gx39Api;

Gx39Api& api() {
    return test_support::loadedOnce<Gx39Api>(GX39_LIBRARY);
}

/// One simulated adapter with a GX39 chip: how to put it on the desk, and its traffic counters.
struct Adapter {
    unsigned interfaceNumber;
    void (*prepare)();
    void (*clearCounters)();
    /// Exchanges (HID round trips or USB round trips), reports or transfers out, bytes out, bytes in.
    std::array<std::uint64_t, 4> (*counters)();
};

const Adapter kHid{
    1,
    [] {
        sim_hid_reset();
        sim_gx39_attach_hid(sim_hid_add_adapter(SIM_HID_KIND_A, "0007-00000001"), 0);
    },
    [] { sim_hid_clear_counters(); },
    [] {
        sim_hid_counters c{};
        sim_hid_get_counters(&c);
        return std::array<std::uint64_t, 4>{c.round_trips, c.output_reports, c.output_bytes, c.input_bytes};
    },
};

std::array<std::uint64_t, 4> usbCounters() {
    sim_usb_counters c{};
    sim_usb_get_counters(&c);
    return {c.round_trips, c.out_transfers, c.out_bytes, c.in_bytes};
}

const Adapter kRu4z{
    2,
    [] {
        test_support::sim_adapters::prepareRu4z();
        sim_gx39_attach_biss(0);
    },
    [] { sim_usb_clear_counters(); },
    usbCounters,
};

const Adapter kVo5z{
    3,
    [] {
        test_support::sim_adapters::prepareVo5z();
        sim_gx39_attach_biss(0);
    },
    [] { sim_usb_clear_counters(); },
    usbCounters,
};

/// A handle with the adapter selected, revision 0x1031 in use and the parameters read.
struct Session {
    explicit Session(const Adapter& a) : adapter(a) {
        sim_biss_reset();
        sim_gx_reset();
        adapter.prepare();
        ok = api().GX39_Open(&handle) >= 0 &&
             api().GX39_SetInterface(handle, adapter.interfaceNumber, "") == 0 &&
             api().GX39_UseRevision(handle, 0x1031) == 0 && api().GX39_ReadParams(handle) == 0;
        adapter.clearCounters();
    }
    ~Session() {
        api().GX39_Close(handle);
        sim_gx_reset();
        sim_biss_reset();
    }
    void report(benchmark::State& state) const {
        const auto c = adapter.counters();
        const auto perCall = benchmark::Counter::kAvgIterations;
        state.counters["exchanges"] = benchmark::Counter(static_cast<double>(c[0]), perCall);
        state.counters["writes"] = benchmark::Counter(static_cast<double>(c[1]), perCall);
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

// Argument: number of words.
void BM_ReadRegister(benchmark::State& state, const Adapter& adapter) {
    std::array<int, 16> values{};
    const auto words = static_cast<unsigned>(state.range(0));
    run(state, adapter, [&](int h) { return api().GX39_ReadRegister(h, 0x4002, &words, values.data()); });
}

void BM_ReadParams(benchmark::State& state, const Adapter& adapter) {
    run(state, adapter, [](int h) { return api().GX39_ReadParams(h); });
}

void BM_WriteParamsVerified(benchmark::State& state, const Adapter& adapter) {
    run(state, adapter, [](int h) { return api().GX39_WriteParams(h, 1, 0); });
}

void BM_ReadPosition(benchmark::State& state, const Adapter& adapter) {
    int position = 0, f12 = 0, f14 = 0, f6 = 0;
    run(state, adapter, [&](int h) { return api().GX39_ReadPosition(h, &position, &f12, &f14, &f6); });
}

// Argument: 0 no dynamic word, 1 one dynamic word read beside the positions.
void BM_ReadBissPosition(benchmark::State& state, const Adapter& adapter) {
    const unsigned param = 12;
    const bool dynamic = state.range(0) != 0;
    int o[5] = {};
    bool selected = false;
    run(state, adapter, [&](int h) {
        if (dynamic && !selected) {
            selected = true;
            api().GX39_SelectDynamicRegisters(h, &param, 1);
        }
        return api().GX39_ReadBissPosition(h, &o[0], &o[1], &o[2], &o[3], &o[4]);
    });
}

/// The host pattern: positions (of the set-up frame over a BiSS adapter), a status word between
/// them.
class Gx39HostSession : public bench_support::HostSession {
public:
    explicit Gx39HostSession(const test_support::SimAdapter& adapter)
        : Gx39HostSession(&adapter == &test_support::kVo5z ? kVo5z : kRu4z) {}
    explicit Gx39HostSession(const Adapter& adapter) : session_(adapter) {}
    bool ok() const { return session_.ok; }
    bool sensorRead() override {
        int o[5] = {};
        if (&session_.adapter == &kHid) {
            return api().GX39_ReadPosition(session_.handle, &o[0], &o[1], &o[2], &o[3]) == 0;
        }
        return api().GX39_ReadBissPosition(session_.handle, &o[0], &o[1], &o[2], &o[3], &o[4]) == 0;
    }
    bool registerRead() override {
        const unsigned words = 1;
        return api().GX39_ReadRegister(session_.handle, 0x4002, &words, &value_) == 0;
    }

private:
    Session session_;
    int value_ = 0;
};

/// The library drives the QZ4 adapters only.
bool drivesAdapter(const test_support::SimAdapter& adapter) {
    return &adapter == &test_support::kRu4z || &adapter == &test_support::kVo5z;
}

const bool hostPatterns = bench_support::registerHostPatterns<Gx39HostSession>("GX39", drivesAdapter);

// Long runs over every adapter.
const bool soak = [] {
    std::vector<bench_support::SoakSubject> subjects = bench_support::soakSubjects<Gx39HostSession>(drivesAdapter);
    // kHid's adapter is the first after the simulator's reset.
    subjects.insert(subjects.begin(),
                    bench_support::soakSubject<Gx39HostSession>("HID", [] { sim_hid_clear_log(0); }, std::cref(kHid)));
    return bench_support::registerSoak("GX39", subjects);
}();

BENCHMARK_CAPTURE(BM_ReadRegister, HID, kHid)->Arg(1)->Arg(16);
BENCHMARK_CAPTURE(BM_ReadParams, HID, kHid);
BENCHMARK_CAPTURE(BM_WriteParamsVerified, HID, kHid);
BENCHMARK_CAPTURE(BM_ReadPosition, HID, kHid);
BENCHMARK_CAPTURE(BM_ReadRegister, RU4Z, kRu4z)->Arg(1)->Arg(16);
BENCHMARK_CAPTURE(BM_ReadParams, RU4Z, kRu4z);
BENCHMARK_CAPTURE(BM_WriteParamsVerified, RU4Z, kRu4z);
BENCHMARK_CAPTURE(BM_ReadBissPosition, RU4Z, kRu4z)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_ReadRegister, VO5Z, kVo5z)->Arg(1)->Arg(16);
BENCHMARK_CAPTURE(BM_ReadParams, VO5Z, kVo5z);
BENCHMARK_CAPTURE(BM_WriteParamsVerified, VO5Z, kVo5z);
BENCHMARK_CAPTURE(BM_ReadBissPosition, VO5Z, kVo5z)->Arg(0)->Arg(1);

}  // namespace
