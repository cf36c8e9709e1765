// The GX29 library's positions and chip procedures through its exports, loaded as a host loads
// it, over the simulated ZI3V, RU4Z, VO5Z and HID adapters with a simulated GX29 chip: CPU time
// and adapter traffic per call (USB round trips, HID reports). Reported, never asserted.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/gx29_1sl/gx29_biss_session.h"
#include "e2e/gx29_1sl/gx29_api.h"
#include "sim/control.h"
#include "sim/control_gx29.h"
#include "sim/control_hid.h"
#include "support/loaded_library.h"
#include "support/sim_adapters.h"

namespace {

test_support::Gx29Api& gx() {
    return test_support::loadedOnce<test_support::Gx29Api>(GX29_LIBRARY);
}

// Declares a function-local static that is bound by name on first use and has the type of the
// header's declaration. It hides the global function of the same name, so calls written as usual
// go through the loaded library.
#define GX29_FN(name) static const auto name = gx().library.bind<decltype(&::name)>(#name)

// Adds the FTDI and the USB counters, so callers need not know which of the two the chosen adapter
// uses.
std::uint64_t roundTrips() {
    sim_ftdi_counters f{};
    sim_ftdi_get_counters(&f);
    sim_usb_counters u{};
    sim_usb_get_counters(&u);
    return f.round_trips + u.round_trips;
}

void clearCounters() {
    sim_ftdi_clear_counters();
    sim_usb_clear_counters();
}

/// A handle on a simulated GX29 chip behind one BiSS adapter (index into kSimAdapters).
struct BissSession : bench_support::Gx29BissSession {
    explicit BissSession(int adapter) : Gx29BissSession(gx(), test_support::kSimAdapters[adapter]) {}
};

// Shared frame of the BiSS benchmarks: argument 0 picks the adapter, call does one operation and
// returns 0 on success. The counters are cleared after the set-up, so only the calls are counted,
// and the first failure ends the run.
template <typename Call>
void runBiss(benchmark::State& state, Call call) {
    BissSession s(static_cast<int>(state.range(0)));
    if (!s.ok) {
        state.SkipWithError("set-up failed");
        return;
    }
    clearCounters();
    for (auto _ : state) {
        if (call(s) != 0) {
            state.SkipWithError("call failed");
            break;
        }
    }
    // Read while the session still exists, as its destructor resets the simulated chips and bus.
    state.counters["round_trips"] =
        benchmark::Counter(static_cast<double>(roundTrips()), benchmark::Counter::kAvgIterations);
    state.SetLabel(test_support::kSimAdapters[state.range(0)].name);
}

void BM_WriteI2c64(benchmark::State& state) {
    GX29_FN(GX29_WriteRegister_I2C);
    std::vector<int> values(64, 0x5A);
    runBiss(state,
            [&](BissSession& s) { return GX29_WriteRegister_I2C(s.h, 0x20, 64, 0x50, values.data()); });
}

void BM_ReadI2c64(benchmark::State& state) {
    GX29_FN(GX29_ReadRegister_I2C);
    std::vector<int> values(64, 0);
    runBiss(state, [&](BissSession& s) {
        // The count is passed by address, so it is set again for each call rather than relying on
        // the value left by the last one.
        unsigned count = 64;
        return GX29_ReadRegister_I2C(s.h, 0x20, &count, 0x50, values.data());
    });
}

// Argument 1: 0 without a dynamic register word, 1 with one.
void BM_ReadBissPosition(benchmark::State& state) {
    GX29_FN(GX29_ReadBissPosition);
    const bool dynamic = state.range(1) != 0;
    runBiss(state, [&](BissSession& s) {
        static int selected = -1;
        if (dynamic && selected != s.h) {
            const int params[] = {33};
            // The signature is written out here instead of being taken from the header as GX29_FN
            // does, so it must be kept in step with the export by hand.
            static const auto select =
                gx().library.bind<int(GX29_CALL*)(int, const int*, unsigned)>("GX29_SelectDynamicRegisters");
            select(s.h, params, 1);
            selected = s.h;
        }
        int p[5] = {};
        return GX29_ReadBissPosition(s.h, &p[0], &p[1], &p[2], &p[3], &p[4]);
    });
}

// Flashing a 4 KB firmware file (the boot loader start waits 1000 ms in the library).
void BM_FlashFirmware4k(benchmark::State& state) {
    GX29_FN(GX29_FlashFirmware);
    const std::string file = "bench_gx29_firmware.hex";
    {
        // Binary mode keeps the \r\n endings as written on every platform. The enclosing block
        // closes the stream, so the file is complete on disk before the library is given its name.
        std::ofstream out(file, std::ios::binary);
        for (unsigned address = 0; address < 4096; address += 16) {
            // An Intel HEX checksum covers the length byte, both address bytes, the record type
            // and the data. The type is 0 here and adds nothing. The loop writes 4096 / 16 = 256
            // such records.
            unsigned sum = 16 + (address >> 8) + (address & 0xFF);
            char line[64];
            std::string data;
            for (unsigned i = 0; i < 16; ++i) {
                std::snprintf(line, sizeof line, "%02X", (address + i) & 0xFF);
                data += line;
                sum += (address + i) & 0xFF;
            }
            std::snprintf(line, sizeof line, ":10%04X00", address);
            out << line << data;
            // The checksum is the two's complement of the sum. For address 0 the sum is 16 + (0 +
            // 1 + ... + 15) = 136 = 0x88, which gives 0x78. The outer mask turns 0x100 into 00
            // when the low byte of the sum is zero.
            std::snprintf(line, sizeof line, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
            out << line;
        }
        // The end-of-file record: no data, address 0, type 01, checksum FF.
        out << ":00000001FF\r\n";
    }
    runBiss(state, [&](BissSession& s) { return GX29_FlashFirmware(s.h, file.c_str()); });
    std::remove(file.c_str());
}

// Has its own set-up because the HID adapter is not one of those runBiss handles, and it counts
// HID reports instead of USB round trips.
void BM_HidReadPosition(benchmark::State& state) {
    GX29_FN(GX29_ReadPosition);
    sim_hid_reset();
    sim_hid_add_adapter(SIM_HID_KIND_A, "0007-00000001");
    int h = 0;
    // The calls stop at the first failure, and the handle is then closed before returning.
    if (gx().GX29_Open(&h) != 0 || gx().GX29_UseRevision(h, 0x9041) != 0 ||
        gx().GX29_SetInterface(h, 1, nullptr) != 0) {
        state.SkipWithError("set-up failed");
        gx().GX29_Close(h);
        return;
    }
    // Drops the reports caused by the set-up, so the average covers only position reads.
    sim_hid_clear_counters();
    for (auto _ : state) {
        int p[4] = {};
        if (GX29_ReadPosition(h, &p[0], &p[1], &p[2], &p[3]) != 0) {
            state.SkipWithError("call failed");
            break;
        }
    }
    sim_hid_counters c{};
    sim_hid_get_counters(&c);
    state.counters["hid_reports"] = benchmark::Counter(
        static_cast<double>(c.output_reports + c.input_reports), benchmark::Counter::kAvgIterations);
    // The handle is closed before the simulated HID adapter is removed.
    gx().GX29_Close(h);
    sim_hid_reset();
}

// Argument 0: the adapter (0 ZI3V, 1 RU4Z, 2 VO5Z).
BENCHMARK(BM_WriteI2c64)->DenseRange(0, 2);
BENCHMARK(BM_ReadI2c64)->DenseRange(0, 2);
// Three adapters, each without and with the dynamic register word, make six runs.
BENCHMARK(BM_ReadBissPosition)->ArgsProduct({{0, 1, 2}, {0, 1}});
// Fixed at one iteration, since the waits of a flash would otherwise be repeated until the library
// had enough timing data.
BENCHMARK(BM_FlashFirmware4k)->DenseRange(1, 2)->Iterations(1);  // RU4Z and VO5Z
BENCHMARK(BM_HidReadPosition);

}  // namespace

BENCHMARK_MAIN();
