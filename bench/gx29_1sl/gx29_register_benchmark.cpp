// GX29_ReadRegister through the GX29 library, loaded as a host loads it, with a simulated GX29
// chip: CPU time, HID reports per call over the simulated HID adapter, and USB round trips per
// call over the simulated ZI3V, RU4Z and VO5Z in window and in bank access. Reported, never
// asserted.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "e2e/gx29_1sl/gx29_api.h"
#include "sim/control.h"
#include "sim/control_gx29.h"
#include "sim/control_hid.h"
#include "support/sim_adapters.h"

namespace {

using test_support::Gx29Api;

Gx29Api& api() {
    static Gx29Api* loaded = new Gx29Api(GX29_LIBRARY);
    return *loaded;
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

// Arguments: adapter index (0 ZI3V, 1 RU4Z, 2 VO5Z), bank access, words.
void BM_ReadRegisterBiss(benchmark::State& state) {
    const test_support::SimAdapter& adapter = test_support::kSimAdapters[state.range(0)];
    sim_biss_reset();
    sim_gx_reset();
    adapter.prepare();
    sim_gx29_attach_biss(0);
    int h = 0;
    api().GX29_Open(&h);
    if (api().GX29_SetInterface(h, static_cast<int>(adapter.interfaceNumber) - 1, "") != 0 ||
        api().GX29_SetConfig(h, eGX29_CONFIG_BANK_ACCESS, static_cast<int>(state.range(1))) != 0) {
        state.SkipWithError("no interface");
    } else {
        int count = 1;
        int value = 0;
        api().GX29_ReadRegister(h, 0x4048, &count, &value);  // link set-up and bank selection
        const std::uint64_t before = roundTrips(adapter.interfaceNumber);
        readRun(state, h, static_cast<int>(state.range(2)));
        state.counters["round_trips_per_call"] =
            benchmark::Counter(static_cast<double>(roundTrips(adapter.interfaceNumber) - before),
                               benchmark::Counter::kAvgIterations);
    }
    api().GX29_Close(h);
    sim_gx_reset();
    sim_biss_reset();
}
BENCHMARK(BM_ReadRegisterBiss)
    ->ArgNames({"adapter", "bank", "words"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {1, 16}})
    ->Unit(benchmark::kMicrosecond);

void BM_ReadRegisterHid(benchmark::State& state) {
    sim_hid_reset();
    sim_gx_reset();
    const int adapter = sim_hid_add_adapter(SIM_HID_KIND_A, "0007-00000001");
    sim_gx29_attach_hid(adapter, 0);
    int h = 0;
    api().GX29_Open(&h);
    if (api().GX29_SetInterface(h, eGX29_INTERFACE_HID_MODE1, "") != 0) {
        state.SkipWithError("no interface");
    } else {
        sim_hid_clear_counters();
        readRun(state, h, static_cast<int>(state.range(0)));
        sim_hid_counters c{};
        sim_hid_get_counters(&c);
        state.counters["reports_per_call"] = benchmark::Counter(
            static_cast<double>(c.output_reports + c.input_reports), benchmark::Counter::kAvgIterations);
    }
    api().GX29_Close(h);
    sim_hid_reset();
    sim_gx_reset();
}
BENCHMARK(BM_ReadRegisterHid)->ArgName("words")->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond);

}  // namespace
