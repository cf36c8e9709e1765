// The GX HID adapter module over the simulated hidapi library: CPU time per request, and the
// output and input reports each request costs (from the simulator's counters).
#include <benchmark/benchmark.h>

#include <functional>

#include "library/gx_family/hid/hid_adapter.h"
#include "sim/control_hid.h"

namespace {

// Measures one adapter request at a time: each benchmark below hands a small lambda to this
// runner, which resets the simulator, adds a single adapter of the wanted kind, opens it, sets
// mode 3 and then times the request alone. The lambda receives the open handle and must return 0
// on success. CPU time comes from the benchmark loop, and the report counts from the simulator's
// counters. Every run starts from a fresh reset, so the benchmarks do not depend on their order.
void runRequest(benchmark::State& state, int kind, const std::function<int(int)>& request) {
    sim_hid_reset();
    const int adapter = sim_hid_add_adapter(kind, kind == SIM_HID_KIND_A ? "0007-00000001" : "000J-00000001");
    sim_hid_set_channels(adapter, kind == SIM_HID_KIND_A ? 1 : 2);
    int h = 0;
    const int opened =
        kind == SIM_HID_KIND_A ? HidAdapterA_Open(&h, 1, nullptr) : HidAdapterB_Open(&h, 1, nullptr);
    // The mode is set only when opening returned 0, so the handle is never used after a failed
    // open.
    if (opened != 0 ||
        (kind == SIM_HID_KIND_A ? HidAdapterA_SetMode(h, 3) : HidAdapterB_SetMode(h, 3)) != 0) {
        state.SkipWithError("no simulated adapter");
        return;
    }
    // Opening and setting the mode come before this point, so their reports stay out of the
    // per-request figures.
    sim_hid_clear_counters();
    for (auto _ : state) {
        if (request(h) != 0) {
            state.SkipWithError("request failed");
            // SkipWithError does not end a range-based loop by itself.
            break;
        }
    }
    // Read before the close below, which keeps any traffic of closing out of the figures.
    sim_hid_counters c{};
    sim_hid_get_counters(&c);
    // Plain averages over the run: 2000 output reports in 1000 iterations give 2.0.
    const double n = static_cast<double>(state.iterations());
    state.counters["output_reports_per_request"] = static_cast<double>(c.output_reports) / n;
    state.counters["input_reports_per_request"] = static_cast<double>(c.input_reports) / n;
    kind == SIM_HID_KIND_A ? HidAdapterA_Close(h) : HidAdapterB_Close(h);
}

// Scratch output shared by the reading requests, overwritten on each call and never checked. The
// register reads need all five elements, v to v + 4.
int v[5];

void BM_GetVersionA(benchmark::State& s) {
    runRequest(s, SIM_HID_KIND_A, [](int h) { return HidAdapterA_GetVersion(h, v); });
}
void BM_SetModeA(benchmark::State& s) {
    // The set-up has already selected mode 3, so this times setting the same mode again.
    runRequest(s, SIM_HID_KIND_A, [](int h) { return HidAdapterA_SetMode(h, 3); });
}
void BM_SetValueA(benchmark::State& s) {
    runRequest(s, SIM_HID_KIND_A, [](int h) { return HidAdapterA_SetValue(h, 1000); });
}
void BM_StartA(benchmark::State& s) {
    runRequest(s, SIM_HID_KIND_A, [](int h) { return HidAdapterA_Start(h); });
}
void BM_SlaveCountB(benchmark::State& s) {
    runRequest(s, SIM_HID_KIND_B, [](int h) { return HidAdapterB_ReadSlaveCount(h, v); });
}
void BM_WriteRegisterA(benchmark::State& s) {
    runRequest(s, SIM_HID_KIND_A, [](int h) { return HidAdapterA_WriteRegister(h, 0x0402, 0x1234); });
}
void BM_ReadRegisterA(benchmark::State& s) {
    runRequest(s, SIM_HID_KIND_A,
               [](int h) { return HidAdapterA_ReadRegister(h, 0x0402, v, v + 1, v + 2, v + 3, v + 4); });
}
void BM_ReadRegisterB(benchmark::State& s) {
    runRequest(s, SIM_HID_KIND_B,
               [](int h) { return HidAdapterB_ReadRegister(h, 1, 0x0402, v, v + 1, v + 2, v + 3, v + 4); });
}
void BM_ReadPositionA(benchmark::State& s) {
    runRequest(s, SIM_HID_KIND_A, [](int h) { return HidAdapterA_ReadPosition(h, v, v + 1, v + 2, v + 3); });
}
void BM_ReadCapturedPositionB(benchmark::State& s) {
    runRequest(s, SIM_HID_KIND_B,
               [](int h) { return HidAdapterB_ReadCapturedPosition(h, 1, v, v + 1, v + 2, v + 3); });
}
void BM_ReadNormalizedAngleA(benchmark::State& s) {
    runRequest(s, SIM_HID_KIND_A, [](int h) { return HidAdapterA_ReadNormalizedAngle(h, v, v + 1, v + 2); });
}
void BM_ReadSignedValuesB(benchmark::State& s) {
    runRequest(s, SIM_HID_KIND_B,
               [](int h) { return HidAdapterB_ReadSignedValues(h, 1, v, v + 1, v + 2, v + 3); });
}

// No fixed iteration count: the library chooses it and may call a benchmark several times,
// repeating the untimed set-up.
BENCHMARK(BM_GetVersionA);
BENCHMARK(BM_SetModeA);
BENCHMARK(BM_SetValueA);
BENCHMARK(BM_StartA);
BENCHMARK(BM_SlaveCountB);
BENCHMARK(BM_WriteRegisterA);
BENCHMARK(BM_ReadRegisterA);
BENCHMARK(BM_ReadRegisterB);
BENCHMARK(BM_ReadPositionA);
BENCHMARK(BM_ReadCapturedPositionB);
BENCHMARK(BM_ReadNormalizedAngleA);
BENCHMARK(BM_ReadSignedValuesB);

}  // namespace
