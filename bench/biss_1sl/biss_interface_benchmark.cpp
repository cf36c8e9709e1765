// The BISS_ calls the chip libraries make most, over the simulated ZI3V adapter: CPU time and USB
// traffic per call (from the simulated bridge's counters), that is the master's traffic plus what
// the handle adds before each access (register protocol, frame rate).
#include <benchmark/benchmark.h>

#include <chrono>

#include "biss_1sl/biss_interface.h"
#include "sim/control.h"
#include "support/fake_time_source.h"

namespace {

/// Host sleeps take no real time and let the same time pass for the simulated chip.
class HostClock : public test_support::FakeTimeSource {
public:
    void sleepFor(std::chrono::microseconds duration) override {
        FakeTimeSource::sleepFor(duration);
        sim_qz3_advance(std::chrono::duration<double>(duration).count());
    }
};

struct Connection {
    Connection() {
        sim_biss_reset();
        sim_zi3v_reset();
        sim_biss_attach_slave(0);
        BISS_Open(&handle);
        ok = BISS_SetInterface(handle, 4, "") == 0 &&
             BISS_SetFrameParam(handle, 0, eBISS_DATACH_LENGTH, 32) == 0 &&
             BISS_SetFrameParam(handle, 0, eBISS_CRC_POLYNOMIAL, 0x43) == 0 &&
             BISS_SetFrameParam(handle, 0, eBISS_CRC_INVERTED, 1) == 0 && BISS_WriteMasterParams(handle) == 0;
        sim_ftdi_clear_counters();
    }
    ~Connection() {
        BISS_Close(handle);
        sim_ftdi_reset();
        sim_biss_reset();
    }
    HostClock clock;
    int handle = 0;
    bool ok = false;
};

void reportTraffic(benchmark::State& state) {
    sim_ftdi_counters c{};
    sim_ftdi_get_counters(&c);
    const auto perIteration = benchmark::Counter::kAvgIterations;
    state.counters["round_trips"] = benchmark::Counter(static_cast<double>(c.round_trips), perIteration);
    state.counters["usb_writes"] = benchmark::Counter(static_cast<double>(c.writes), perIteration);
    state.counters["bytes_written"] = benchmark::Counter(static_cast<double>(c.bytes_written), perIteration);
    state.counters["bytes_read"] = benchmark::Counter(static_cast<double>(c.bytes_read), perIteration);
}

void BM_ReadSCD(benchmark::State& state) {
    Connection connection;
    if (!connection.ok) {
        state.SkipWithError("set-up failed");
        return;
    }
    std::uint32_t high[BISS_MAX_DATA_CHANNELS];
    std::uint32_t low[BISS_MAX_DATA_CHANNELS];
    std::uint32_t crcOk = 0;
    for (auto _ : state) {
        if (BISS_ReadSCD(connection.handle, high, low, &crcOk, 0, nullptr) != 0) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(low[0]);
    }
    reportTraffic(state);
}
BENCHMARK(BM_ReadSCD);

// Arguments: number of registers; register protocol (0 control bits, 1 the chip's engine).
void BM_ReadSlaveRegister(benchmark::State& state) {
    Connection connection;
    if (!connection.ok) {
        state.SkipWithError("set-up failed");
        return;
    }
    const auto count = static_cast<std::uint32_t>(state.range(0));
    const auto protocol = static_cast<std::uint32_t>(state.range(1));
    std::uint32_t values[8];
    for (auto _ : state) {
        std::uint32_t n = count;
        if (BISS_ReadSlaveRegister(connection.handle, protocol, 0, 0x40, &n, values) != 0) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(values[0]);
    }
    reportTraffic(state);
}
BENCHMARK(BM_ReadSlaveRegister)->Args({1, 0})->Args({8, 0})->Args({1, 1})->Args({8, 1});

void BM_WriteSlaveRegister(benchmark::State& state) {
    Connection connection;
    if (!connection.ok) {
        state.SkipWithError("set-up failed");
        return;
    }
    const std::uint32_t values[1] = {0x5A};
    for (auto _ : state) {
        std::uint32_t n = 1;
        if (BISS_WriteSlaveRegister(connection.handle, 0, 0, 0x10, &n, values) != 0) {
            state.SkipWithError("write failed");
            break;
        }
    }
    reportTraffic(state);
}
BENCHMARK(BM_WriteSlaveRegister);

}  // namespace
