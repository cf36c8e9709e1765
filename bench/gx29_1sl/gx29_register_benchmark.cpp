// GX29_ReadRegister, GX29_ReadParams and GX29_WriteParams (verified) through the GX29 library,
// loaded as a host loads it, with a simulated GX29 chip: CPU time, HID reports per call over the
// simulated HID adapter, and USB round trips per call in window and in bank access over the
// simulated ZI3V, RU4Z and VO5Z. Beside them the host pattern of a position read and a register
// read, alternating, over the three BiSS adapters. Reported, never asserted.
//
// The library really sleeps between its transfers, and the simulated ZI3V lets that time pass for
// its master as a real one runs on; the ZI3V's poll counts therefore vary a little from run to run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/gx29_1sl/gx29_biss_session.h"
#include "bench/support/host_pattern.h"
#include "bench/support/soak.h"
#include "e2e/gx29_1sl/gx29_api.h"
#include "sim/control.h"
#include "sim/control_gx29.h"
#include "sim/control_hid.h"
#include "support/loaded_library.h"
#include "support/sim_adapters.h"

namespace {

using test_support::Gx29Api;

Gx29Api& api() {
    return test_support::loadedOnce<Gx29Api>(GX29_LIBRARY);
}

/// Round trips to the adapter of the BiSS interface so far.
std::uint64_t roundTrips(std::uint32_t bissInterface) {
    if (bissInterface == 4) {
        sim_ftdi_counters c{};
        sim_ftdi_get_counters(&c);
        return c.round_trips;
    }
    sim_usb_counters c{};
    sim_usb_get_counters(&c);
    return c.round_trips;
}

void readRun(benchmark::State& state, int handle, int count) {
    std::vector<int> values(static_cast<std::size_t>(count));
    for (auto _ : state) {
        if (api().GX29_ReadRegister(handle, 0x4048, &count, values.data()) != 0) {
            state.SkipWithError("GX29_ReadRegister failed");
            break;
        }
    }
}

/// Runs `measure(handle, begin)` on a handle over the BiSS adapter of argument 0 (index into
/// kSimAdapters) in the bank access of argument 1, and reports the round trips from its call of
/// `begin` on per iteration. `measure` returns false when its own set-up failed.
template <class Measure>
void onBiss(benchmark::State& state, Measure measure) {
    const test_support::SimAdapter& adapter = test_support::kSimAdapters[state.range(0)];
    sim_biss_reset();
    sim_gx_reset();
    test_support::prepareForLoadedLibrary(adapter);
    sim_gx29_attach_biss(0);
    int h = 0;
    api().GX29_Open(&h);
    if (api().GX29_SetInterface(h, static_cast<int>(adapter.interfaceNumber) - 1, "") != 0 ||
        api().GX29_SetConfig(h, eGX29_CONFIG_BANK_ACCESS, static_cast<int>(state.range(1))) != 0) {
        state.SkipWithError("no interface");
    } else {
        std::uint64_t before = 0;
        if (measure(h, [&] { before = roundTrips(adapter.interfaceNumber); })) {
            state.counters["round_trips_per_call"] =
                benchmark::Counter(static_cast<double>(roundTrips(adapter.interfaceNumber) - before),
                                   benchmark::Counter::kAvgIterations);
        }
    }
    api().GX29_Close(h);
    sim_gx_reset();
    sim_biss_reset();
}

/// As onBiss over the simulated HID adapter in mode 1, reporting HID reports per iteration.
template <class Measure>
void onHid(benchmark::State& state, Measure measure) {
    sim_hid_reset();
    sim_gx_reset();
    const int adapter = sim_hid_add_adapter(SIM_HID_KIND_A, "0007-00000001");
    sim_gx29_attach_hid(adapter, 0);
    int h = 0;
    api().GX29_Open(&h);
    if (api().GX29_SetInterface(h, eGX29_INTERFACE_HID_MODE1, "") != 0) {
        state.SkipWithError("no interface");
    } else if (measure(h, [] { sim_hid_clear_counters(); })) {
        sim_hid_counters c{};
        sim_hid_get_counters(&c);
        state.counters["reports_per_call"] = benchmark::Counter(
            static_cast<double>(c.output_reports + c.input_reports), benchmark::Counter::kAvgIterations);
    }
    api().GX29_Close(h);
    sim_hid_reset();
    sim_gx_reset();
}

// Arguments: adapter index (0 ZI3V, 1 RU4Z, 2 VO5Z), bank access, words.
void BM_ReadRegisterBiss(benchmark::State& state) {
    onBiss(state, [&](int h, auto begin) {
        int count = 1;
        int value = 0;
        api().GX29_ReadRegister(h, 0x4048, &count, &value);  // link set-up and bank selection
        begin();
        readRun(state, h, static_cast<int>(state.range(2)));
        return true;
    });
}
BENCHMARK(BM_ReadRegisterBiss)
    ->ArgNames({"adapter", "bank", "words"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {1, 16}})
    ->Unit(benchmark::kMicrosecond);

void BM_ReadRegisterHid(benchmark::State& state) {
    onHid(state, [&](int h, auto begin) {
        begin();
        readRun(state, h, static_cast<int>(state.range(0)));
        return true;
    });
}
BENCHMARK(BM_ReadRegisterHid)->ArgName("words")->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond);

/// The parameter calls measured: the whole parameter set read, or written and read back.
int readParams(int h) {
    static const auto call = api().library.bind<decltype(&::GX29_ReadParams)>("GX29_ReadParams");
    return call(h);
}
int writeParamsVerified(int h) {
    static const auto call = api().library.bind<decltype(&::GX29_WriteParams)>("GX29_WriteParams");
    return call(h, 1, 0);
}

/// Runs `call` on a handle with revision 0x9041 in use and its parameters read once; `begin`
/// runs between that set-up and the measured calls. False when the set-up failed.
template <class Begin>
bool paramRun(benchmark::State& state, int h, int (*call)(int), Begin begin) {
    if (api().GX29_UseRevision(h, 0x9041) != 0 || readParams(h) != 0) {
        state.SkipWithError("set-up failed");
        return false;
    }
    begin();
    for (auto _ : state) {
        if (call(h) != 0) {
            state.SkipWithError("call failed");
            break;
        }
    }
    return true;
}

// Arguments: adapter index (0 ZI3V, 1 RU4Z, 2 VO5Z), bank access.
template <int (*Call)(int)>
void BM_ParamsBiss(benchmark::State& state) {
    onBiss(state, [&](int h, auto begin) { return paramRun(state, h, Call, begin); });
}

template <int (*Call)(int)>
void BM_ParamsHid(benchmark::State& state) {
    onHid(state, [&](int h, auto begin) { return paramRun(state, h, Call, begin); });
}

BENCHMARK(BM_ParamsBiss<readParams>)
    ->Name("GX29_ReadParams/biss")
    ->ArgNames({"adapter", "bank"})
    ->ArgsProduct({{1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParamsBiss<writeParamsVerified>)
    ->Name("GX29_WriteParams/verify/biss")
    ->ArgNames({"adapter", "bank"})
    ->ArgsProduct({{1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
// Over the ZI3V every register byte is carried bit by bit in BiSS frames, with the waits the
// library sleeps: one call takes seconds.
BENCHMARK(BM_ParamsBiss<readParams>)
    ->Name("GX29_ReadParams/biss")
    ->ArgNames({"adapter", "bank"})
    ->ArgsProduct({{0}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParamsBiss<writeParamsVerified>)
    ->Name("GX29_WriteParams/verify/biss")
    ->ArgNames({"adapter", "bank"})
    ->ArgsProduct({{0}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParamsHid<readParams>)->Name("GX29_ReadParams/hid")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParamsHid<writeParamsVerified>)
    ->Name("GX29_WriteParams/verify/hid")
    ->Unit(benchmark::kMillisecond);

/// A handle on a simulated GX29 chip behind a BiSS adapter, set up for position frames
/// (gx29_biss_session.h), polling a status word between positions. Each switch between
/// the two frame set-ups writes the master's parameters again, and each switch back to position
/// frames runs the master set-up of the link: nine master registers, and on a QZ3Z the clearing
/// of the register banks of every slave channel whose control register takes the value (all
/// eight on the simulated one), each register written and read back twice - about 616 master
/// register accesses, each a round trip on the ZI3V.
class Gx29HostSession : public bench_support::HostSession {
public:
    explicit Gx29HostSession(const test_support::SimAdapter& adapter) : session_(api(), adapter) {}
    bool ok() const { return session_.ok; }
    bool sensorRead() override {
        static const auto read =
            api().library.bind<decltype(&::GX29_ReadBissPosition)>("GX29_ReadBissPosition");
        int p[5] = {};
        return read(session_.h, &p[0], &p[1], &p[2], &p[3], &p[4]) == 0;
    }
    bool registerRead() override {
        int count = 1;
        return api().GX29_ReadRegister(session_.h, 0x4048, &count, &value_) == 0;
    }

private:
    bench_support::Gx29BissSession session_;
    int value_ = 0;
};

const bool hostPatterns = bench_support::registerHostPatterns<Gx29HostSession>("GX29");

/// The host pattern over the HID adapter in mode 1, where the position is the adapter's.
class Gx29HidHostSession : public bench_support::HostSession {
public:
    Gx29HidHostSession() {
        sim_hid_reset();
        sim_gx_reset();
        sim_gx29_attach_hid(sim_hid_add_adapter(SIM_HID_KIND_A, "0007-00000001"), 0);
        ok_ = api().GX29_Open(&handle_) == 0 &&
              api().GX29_SetInterface(handle_, eGX29_INTERFACE_HID_MODE1, "") == 0 &&
              api().GX29_UseRevision(handle_, 0x9041) == 0;
    }
    ~Gx29HidHostSession() override {
        api().GX29_Close(handle_);
        sim_hid_reset();
        sim_gx_reset();
    }
    bool ok() const { return ok_; }
    bool sensorRead() override {
        static const auto read = api().library.bind<decltype(&::GX29_ReadPosition)>("GX29_ReadPosition");
        int p[4] = {};
        return read(handle_, &p[0], &p[1], &p[2], &p[3]) == 0;
    }
    bool registerRead() override {
        int count = 1;
        return api().GX29_ReadRegister(handle_, 0x4048, &count, &value_) == 0;
    }

private:
    int handle_ = 0;
    int value_ = 0;
    bool ok_ = false;
};

// Long runs over every adapter.
const bool soak = [] {
    std::vector<bench_support::SoakSubject> subjects = bench_support::soakSubjects<Gx29HostSession>();
    // The session's HID adapter is the first after the simulator's reset.
    subjects.insert(subjects.begin(),
                    bench_support::soakSubject<Gx29HidHostSession>("HID", [] { sim_hid_clear_log(0); }));
    return bench_support::registerSoak("GX29", subjects);
}();

}  // namespace
