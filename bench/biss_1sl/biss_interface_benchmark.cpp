// The BISS_ calls the chip libraries make most, over the simulated ZI3V and VO5Z adapters: CPU time
// and USB traffic per call (from the simulators' counters), that is the master's traffic plus what
// the handle adds before each access (register protocol, frame rate).
#include <benchmark/benchmark.h>

#include "biss_1sl/biss_interface.h"
#include "sim/control.h"
#include "simulated_link.h"

namespace {

/// Arguments of every benchmark: the interface (4 ZI3V, 6 VO5Z) first.
struct Connection {
    explicit Connection(std::uint32_t interfaceNumber) : interfaceNumber(interfaceNumber) {
        sim_biss_reset();
        sim_biss_attach_slave(0);
        bench_biss1sl::resetAdapter(interfaceNumber);
        BISS_Open(&handle);
        ok = BISS_SetInterface(handle, interfaceNumber, "") == 0 &&
             BISS_SetFrameParam(handle, 0, eBISS_DATACH_LENGTH, 32) == 0 &&
             BISS_SetFrameParam(handle, 0, eBISS_CRC_POLYNOMIAL, 0x43) == 0 &&
             BISS_SetFrameParam(handle, 0, eBISS_CRC_INVERTED, 1) == 0 && BISS_WriteMasterParams(handle) == 0;
        bench_biss1sl::clearTraffic();
    }
    ~Connection() {
        BISS_Close(handle);
        bench_biss1sl::resetSimulators();
    }

    void reportTraffic(benchmark::State& state) const {
        bench_biss1sl::reportTraffic(state, interfaceNumber);
    }

    bench_biss1sl::HostClock clock;
    std::uint32_t interfaceNumber;
    int handle = 0;
    bool ok = false;
};

void BM_ReadSCD(benchmark::State& state) {
    Connection connection(static_cast<std::uint32_t>(state.range(0)));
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
    connection.reportTraffic(state);
}
BENCHMARK(BM_ReadSCD)->Arg(4)->Arg(6);

// Further arguments: number of registers; register protocol (0 control bits, 1 the master's
// register engine).
void BM_ReadSlaveRegister(benchmark::State& state) {
    Connection connection(static_cast<std::uint32_t>(state.range(0)));
    if (!connection.ok) {
        state.SkipWithError("set-up failed");
        return;
    }
    const auto count = static_cast<std::uint32_t>(state.range(1));
    const auto protocol = static_cast<std::uint32_t>(state.range(2));
    std::uint32_t values[8];
    for (auto _ : state) {
        std::uint32_t n = count;
        if (BISS_ReadSlaveRegister(connection.handle, protocol, 0, 0x40, &n, values) != 0) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(values[0]);
    }
    connection.reportTraffic(state);
}
BENCHMARK(BM_ReadSlaveRegister)
    ->Args({4, 1, 0})
    ->Args({4, 8, 0})
    ->Args({4, 1, 1})
    ->Args({4, 8, 1})
    ->Args({6, 1, 0})
    ->Args({6, 8, 0});

void BM_WriteSlaveRegister(benchmark::State& state) {
    Connection connection(static_cast<std::uint32_t>(state.range(0)));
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
    connection.reportTraffic(state);
}
BENCHMARK(BM_WriteSlaveRegister)->Arg(4)->Arg(6);

}  // namespace
