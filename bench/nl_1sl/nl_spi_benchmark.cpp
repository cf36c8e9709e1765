// The NL library over the direct SPI interface, loaded with dlopen as a host loads it, with the
// simulated NL chip on the simulated FTDI bridge's SPI bus: CPU time and USB traffic per call.
// A register access costs one write for its request and one write and one read per status poll;
// block transfers one write and one read for the whole block.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "bench/support/soak.h"
#include "bench/support/usb_traffic.h"
#include "nl_api.h"
#include "sim/control_nl.h"
#include "support/loaded_library.h"
#include "support/sim_adapters.h"

namespace {

struct Api : test_support::NlApi {
    using NlApi::NlApi;
#define NL_SPI_BENCH_EXPORTS(X)                                                                 \
    X(NL_ReadRegister)                                                                          \
    X(NL_SetRegister) X(NL_ReadParams) X(NL_ReadSens) X(NL_Mt_FromChip) X(NL_Mt_CurrentRawData) \
        X(NL_Mt_Delete)
#define NL_BIND(name) decltype(&::name) name = library.bind<decltype(&::name)>(#name);
    NL_SPI_BENCH_EXPORTS(NL_BIND)
#undef NL_BIND
};

Api& api() {
    return test_support::loadedOnce<Api>(NL_LIBRARY);
}

/// A handle on the SPI interface with the chip's parameters read.
struct Session {
    Session() {
        sim_ftdi_reset();
        sim_nl_attach_spi();
        ok = api().NL_Open(&handle) == 0 && api().NL_SetInterface(handle, eNL_INTERFACE_SPI) == 0 &&
             api().NL_ReadParams(handle) == 0;
        sim_ftdi_clear_counters();
    }
    ~Session() {
        api().NL_Close(handle);
        sim_zi3v_reset();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    int handle = 0;
    bool ok = false;
};

template <class Call>
void run(benchmark::State& state, Call call) {
    Session session;
    if (!session.ok) {
        state.SkipWithError("set-up failed");
        return;
    }
    if (call(session.handle) != 0) {  // anything the first call sets up is not the steady state
        state.SkipWithError("call failed");
        return;
    }
    sim_ftdi_clear_counters();
    for (auto _ : state) {
        if (call(session.handle) != 0) {
            state.SkipWithError("call failed");
            break;
        }
    }
    bench_support::reportTraffic(state, test_support::sim_adapters::trafficZi3v());
}

// Argument: number of registers.
void BM_SpiReadRegister(benchmark::State& state) {
    std::array<std::uint32_t, 16> values{};
    const auto registers = static_cast<std::uint32_t>(state.range(0));
    run(state, [&](int h) {
        std::uint32_t count = registers;
        return api().NL_ReadRegister(h, 0, &count, values.data());
    });
}
BENCHMARK(BM_SpiReadRegister)->Arg(1)->Arg(16);

void BM_SpiSetRegisterVerified(benchmark::State& state) {
    run(state, [](int h) { return api().NL_SetRegister(h, 200, 0x5A, eNL_WRITE_AND_VERIFY); });
}
BENCHMARK(BM_SpiSetRegisterVerified);

void BM_SpiReadParams(benchmark::State& state) {
    run(state, [](int h) { return api().NL_ReadParams(h); });
}
BENCHMARK(BM_SpiReadParams);

void BM_SpiReadSens(benchmark::State& state) {
    std::array<std::uint32_t, NL_SENSOR_WORDS> record{};
    run(state, [&](int h) { return api().NL_ReadSens(h, record.data()); });
}
BENCHMARK(BM_SpiReadSens);

// The multiturn field of one sensor read decoded into stage records; the model is made (and the
// chip's parameters read) by the first call.
void BM_SpiMtCurrentRawData(benchmark::State& state) {
    NL_Mt* mt = nullptr;
    std::array<std::uint32_t, 4 * NL_RAW_RECORD_WORDS> records{};
    run(state, [&](int h) {
        if (mt == nullptr && api().NL_Mt_FromChip(h, &mt) != 0) {
            return -1;
        }
        return api().NL_Mt_CurrentRawData(mt, records.data(), 4);
    });
    api().NL_Mt_Delete(&mt);
}
BENCHMARK(BM_SpiMtCurrentRawData);

// Long runs of the host pattern over the SPI cable: a sensor frame, then the first status
// register.
class NlSpiHostSession : public bench_support::HostSession {
public:
    bool ok() const { return session_.ok; }
    bool sensorRead() override { return api().NL_ReadSens(session_.handle, record_.data()) == 0; }
    bool registerRead() override {
        std::uint32_t count = 1;
        return api().NL_ReadRegister(session_.handle, 104, &count, &value_) == 0;
    }

private:
    Session session_;
    std::array<std::uint32_t, NL_SENSOR_WORDS> record_{};
    std::uint32_t value_ = 0;
};

const bool soak = bench_support::registerSoak(
    "NL", {bench_support::soakSubject<NlSpiHostSession>("SPI", [] {
        sim_ftdi_clear_counters();
        sim_nl_clear_log(SIM_NL_SPI);
    })});

}  // namespace
