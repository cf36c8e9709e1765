// The BISS_ calls the chip libraries make most, over the simulated ZI3V and VO5Z adapters: CPU time
// and USB traffic per call (from the simulators' counters), that is the master's traffic plus what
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

/// Arguments of every benchmark: the interface (4 ZI3V, 6 VO5Z) first.
struct Connection {
    explicit Connection(std::uint32_t interfaceNumber) : zi3v(interfaceNumber == 4) {
        clock.setTick(std::chrono::microseconds(100));
        sim_biss_reset();
        sim_biss_attach_slave(0);
        if (zi3v) {
            sim_zi3v_reset();
        } else {
            sim_usb_reset();
            sim_qz4_use_for_new_adapters(1);
            sim_usb_add_adapter(0x1209, 0x3101, "Maker", "VO5Z", "B0001");
        }
        BISS_Open(&handle);
        ok = BISS_SetInterface(handle, interfaceNumber, "") == 0 &&
             BISS_SetFrameParam(handle, 0, eBISS_DATACH_LENGTH, 32) == 0 &&
             BISS_SetFrameParam(handle, 0, eBISS_CRC_POLYNOMIAL, 0x43) == 0 &&
             BISS_SetFrameParam(handle, 0, eBISS_CRC_INVERTED, 1) == 0 && BISS_WriteMasterParams(handle) == 0;
        sim_ftdi_clear_counters();
        sim_usb_clear_counters();
    }
    ~Connection() {
        BISS_Close(handle);
        sim_ftdi_reset();
        sim_usb_reset();
        sim_biss_reset();
    }

    void reportTraffic(benchmark::State& state) const {
        double roundTrips = 0;
        double writes = 0;
        double written = 0;
        double read = 0;
        if (zi3v) {
            sim_ftdi_counters c{};
            sim_ftdi_get_counters(&c);
            roundTrips = static_cast<double>(c.round_trips);
            writes = static_cast<double>(c.writes);
            written = static_cast<double>(c.bytes_written);
            read = static_cast<double>(c.bytes_read);
        } else {
            sim_usb_counters c{};
            sim_usb_get_counters(&c);
            roundTrips = static_cast<double>(c.round_trips);
            writes = static_cast<double>(c.out_transfers);
            written = static_cast<double>(c.out_bytes);
            read = static_cast<double>(c.in_bytes);
        }
        const auto perIteration = benchmark::Counter::kAvgIterations;
        state.counters["round_trips"] = benchmark::Counter(roundTrips, perIteration);
        state.counters["usb_writes"] = benchmark::Counter(writes, perIteration);
        state.counters["bytes_written"] = benchmark::Counter(written, perIteration);
        state.counters["bytes_read"] = benchmark::Counter(read, perIteration);
    }

    HostClock clock;
    bool zi3v;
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
