// RV16_ReadRegister over the ZI3V's bridge at USB level, through the D2XX library over libftdi1
// instead of the simulated D2XX library (bench_rv16_1sl has that line): what libftdi's polling
// adds, in wall time and in USB transfers per call (from the simulated libusb's counters).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "rv16_api.h"
#include "sim/control.h"
#include "support/loaded_library.h"

namespace {

test_support::Rv16Api& api() {
    return test_support::loadedOnce<test_support::Rv16Api>(RV16_LIBRARY);
}

// Argument: number of registers.
void BM_ReadRegisterOverLibftdi(benchmark::State& state) {
    sim_biss_reset();
    sim_ftdi_reset();
    sim_zi3v_reset();
    sim_qz3_set_identity(0x84, 0x01);
    sim_usb_reset();
    sim_usb_add_ftdi_bridge();
    sim_rv16_attach(0);
    int h = 0;
    if (api().RV16_Open(&h) != 0 || api().RV16_SetInterface(h, eRV16_INTERFACE_ZI3V, "") != 0 ||
        api().RV16_ReadParams(h) != 0) {
        state.SkipWithError("set-up failed");
        return;
    }
    sim_usb_clear_counters();
    std::array<std::uint32_t, 16> values{};
    for (auto _ : state) {
        auto count = static_cast<std::uint32_t>(state.range(0));
        if (api().RV16_ReadRegister(h, 0, &count, values.data()) != 0) {
            state.SkipWithError("call failed");
            break;
        }
    }
    sim_usb_counters c{};
    sim_usb_get_counters(&c);
    const auto perCall = [](std::uint64_t n) {
        return benchmark::Counter(static_cast<double>(n), benchmark::Counter::kAvgIterations);
    };
    state.counters["round_trips"] = perCall(c.round_trips);
    state.counters["usb_writes"] = perCall(c.out_transfers);
    state.counters["usb_reads"] = perCall(c.in_transfers);
    state.counters["bytes_written"] = perCall(c.out_bytes);
    state.counters["bytes_read"] = perCall(c.in_bytes);
    api().RV16_Close(h);
    sim_biss_reset();
}

BENCHMARK(BM_ReadRegisterOverLibftdi)
    ->Name("BM_ReadRegister/ZI3V_over_libftdi")
    ->Arg(1)
    ->Arg(16)
    ->UseRealTime();

}  // namespace
