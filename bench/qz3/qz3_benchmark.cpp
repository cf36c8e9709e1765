// The QZ3 master over the simulated ZI3V adapter: USB round trips, writes, bytes and CPU time of
// a slave register read (1 and 8 bytes, through control bits and through the chip's own register
// engine) and of one single-cycle read, taken from the simulated bridge's counters.
#include <benchmark/benchmark.h>

#include <memory>

#include "adapter/biss/master/qz3/ftdi_mpsse_qz3_register_communication.h"
#include "adapter/biss/master/qz3/qz3.h"
#include "interface/usb/ftdi/ftdi_mpsse.h"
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

struct Stack {
    explicit Stack(biss::RegisterProtocol registerProtocol) {
        sim_biss_reset();
        sim_zi3v_reset();
        sim_biss_attach_slave(0);
        engine = std::make_unique<usb::FtdiMPSSE>();
        channel = std::make_unique<biss::master::FtdiMpsseQz3RegisterCommunication>(*engine);
        channel->init();
        qz3 = std::make_unique<biss::master::Qz3>(*channel);
        qz3->setBissBRegisterCommunicationClockDivisor(2);
        biss::DataChannel position;
        position.setDataLength(26).setCrcPolynomial(0x43).setCrcPostXor(0x3F);
        qz3->addDataChannel(position);
        qz3->initPhysicalDataChannel();
        qz3->initCommunication();
        qz3->setRegisterProtocol(registerProtocol);
        sim_ftdi_clear_counters();
    }
    ~Stack() {
        qz3.reset();
        channel.reset();
        engine.reset();
        sim_ftdi_reset();
        sim_biss_reset();
    }
    HostClock clock;
    std::unique_ptr<usb::FtdiMPSSE> engine;
    std::unique_ptr<biss::master::FtdiMpsseQz3RegisterCommunication> channel;
    std::unique_ptr<biss::master::Qz3> qz3;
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

// Arguments: number of registers; register protocol (0 control bits, 1 the chip's engine).
void BM_ReadSlaveRegisters(benchmark::State& state) {
    Stack stack(static_cast<biss::RegisterProtocol>(state.range(1)));
    const auto count = static_cast<unsigned char>(state.range(0));
    for (auto _ : state) {
        const auto bytes = stack.qz3->readSlaveRegisters(0, 0x40, count);
        if (bytes.size() != count) {
            state.SkipWithError("short read");
            break;
        }
        benchmark::DoNotOptimize(bytes.data());
    }
    reportTraffic(state);
}
BENCHMARK(BM_ReadSlaveRegisters)->Args({1, 0})->Args({8, 0})->Args({1, 1})->Args({8, 1});

void BM_ReadSingleCycleDataFrame(benchmark::State& state) {
    Stack stack(biss::RegisterProtocol::BISS_C);
    for (auto _ : state) {
        const auto frame = stack.qz3->readSingleCycleDataFrame();
        if (!frame.getDataChannels().at(0).crcOk) {
            state.SkipWithError("CRC fault");
            break;
        }
        benchmark::DoNotOptimize(frame.getDataChannels().data());
    }
    reportTraffic(state);
}
BENCHMARK(BM_ReadSingleCycleDataFrame);

}  // namespace
