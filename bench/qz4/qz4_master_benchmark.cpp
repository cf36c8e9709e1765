// The QZ4 master over the RU4Z/VO5Z controller and the simulated adapter, chip and slave: CPU
// time per operation and, from the adapter's counters, USB transfers, bytes and round trips
// per operation.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "adapter/biss/master/qz4/qz4.h"
#include "adapter/biss/master/qz4/ru4z_usb_controller.h"
#include "sim/biss/bus.h"
#include "sim/control_qz4.h"
#include "sim/control_usb.h"

namespace {

using biss::master::Qz4_Vo5z;
using biss::master::controller::Ru4zUsbController;
using namespace biss::master::controller::ru4z_usb_controller;

/// A VO5Z with its QZ4 and one slave carrying a 26-bit channel with CRC.
struct Bench {
    Bench() {
        // The simulated USB side and the bus are reset first, so nothing left by an earlier
        // benchmark carries over.
        sim_usb_reset();
        sim::biss::defaultBus().reset();
        // The position needs 21 bits, so it fits the 26-bit channel set up below.
        sim::biss::defaultBus().attach(0).setPosition(0x123456);
        sim_qz4_use_for_new_adapters(1);
        sim_usb_add_adapter(VENDOR_ID, PRODUCT_ID_VO5Z, "maker", "VO5Z", "B-1");
        controller = std::make_unique<Ru4zUsbController>(VENDOR_ID, PRODUCT_ID_VO5Z, "");
        master = std::make_unique<Qz4_Vo5z>(controller.get());
        master->initCommunication();
        master->addDataChannel().setDataLength(26).setCrcPolynomial(0x43);
        master->initPhysicalDataChannel();
        // Cleared last, so that the transfers of the set-up above stay out of the per-operation
        // averages.
        sim_usb_clear_counters();
    }
    ~Bench() {
        // The master holds a raw pointer to the controller, so it has to go first.
        master.reset();
        controller.reset();
        sim_qz4_use_for_new_adapters(0);
        sim::biss::defaultBus().reset();
    }

    // Declared before the master: if the constructor throws, the destructor body does not run and
    // members are destroyed in reverse order, which still ends the master first.
    std::unique_ptr<Ru4zUsbController> controller;
    std::unique_ptr<Qz4_Vo5z> master;
};

void reportUsb(benchmark::State& state) {
    sim_usb_counters c{};
    sim_usb_get_counters(&c);
    const auto perOperation = [](std::uint64_t value) {
        // The total is divided by the iteration count when reported: 3000 transfers over 1000
        // iterations show as 3.
        return benchmark::Counter(static_cast<double>(value), benchmark::Counter::kAvgIterations);
    };
    state.counters["usb_transfers"] = perOperation(c.out_transfers + c.in_transfers);
    state.counters["round_trips"] = perOperation(c.round_trips);
    state.counters["usb_bytes"] = perOperation(c.out_bytes + c.in_bytes);
}

void readSlaveRegisters(benchmark::State& state) {
    Bench bench;
    // A count above 255 would wrap in this cast, 256 becoming 0; the registered 1 and 64 fit.
    const auto count = static_cast<unsigned char>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench.master->readSlaveRegisters(0, 0x00, count));
    }
    reportUsb(state);
}
BENCHMARK(readSlaveRegisters)->Arg(1)->Arg(64)->ArgName("bytes");

void readSingleCycleDataBurst(benchmark::State& state) {
    Bench bench;
    const auto frames = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench.master->readSingleCycleDataFrames(frames));
    }
    // One operation is the whole burst, so with the argument 1000 the counters are per 1000
    // frames, not per frame.
    reportUsb(state);
}
BENCHMARK(readSingleCycleDataBurst)->Arg(1000)->ArgName("frames");

void readSingleCycleDataFrame(benchmark::State& state) {
    Bench bench;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench.master->readSingleCycleDataFrame());
    }
    // Read while the bench still exists, so its teardown is not counted.
    reportUsb(state);
}
BENCHMARK(readSingleCycleDataFrame);

}  // namespace
