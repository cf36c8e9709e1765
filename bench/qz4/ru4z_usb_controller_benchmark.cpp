// Register reads through the RU4Z/VO5Z controller over the simulated adapter: CPU time per read
// and, from the adapter's counters, USB transfers, bytes and round trips per read. Built for the
// canonical controller and for the RV-family one, which must show the same package traffic, all
// of it in interrupt transfers.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "adapter/biss/master/qz4/ru4z_usb_controller.h"
#include "sim/control_usb.h"

namespace {

using biss::master::controller::Ru4zUsbController;
using namespace biss::master::controller::ru4z_usb_controller;

void reportUsb(benchmark::State& state) {
    sim_usb_counters c{};
    sim_usb_get_counters(&c);
    const auto perRead = [&](std::uint64_t value) {
        return benchmark::Counter(static_cast<double>(value), benchmark::Counter::kAvgIterations);
    };
    state.counters["out_transfers"] = perRead(c.out_transfers);
    state.counters["in_transfers"] = perRead(c.in_transfers);
    state.counters["round_trips"] = perRead(c.round_trips);
    state.counters["usb_bytes"] = perRead(c.out_bytes + c.in_bytes);
    state.counters["interrupt_transfers"] = perRead(c.interrupt_transfers);
    state.counters["bulk_transfers"] = perRead(c.bulk_transfers);
}

void readRegisters(benchmark::State& state) {
    sim_usb_reset();
    sim_usb_add_adapter(VENDOR_ID, PRODUCT_ID_VO5Z, "maker", "VO5Z", "B-1");
    Ru4zUsbController controller(VENDOR_ID, PRODUCT_ID_VO5Z, "");
    std::vector<std::uint8_t> addresses;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        addresses.push_back(static_cast<std::uint8_t>(0x80 + i));
    }
    sim_usb_clear_counters();
    for (auto _ : state) {
        benchmark::DoNotOptimize(controller.readQz4Registers(addresses));
    }
    reportUsb(state);
}
BENCHMARK(readRegisters)->Arg(1)->Arg(64)->ArgName("registers");

void readMultiCycle(benchmark::State& state) {
    sim_usb_reset();
    sim_usb_add_adapter(VENDOR_ID, PRODUCT_ID_VO5Z, "maker", "VO5Z", "B-1");
    Ru4zUsbController controller(VENDOR_ID, PRODUCT_ID_VO5Z, "");
    const std::vector<std::uint8_t> addresses{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xF1};
    sim_usb_clear_counters();
    for (auto _ : state) {
        benchmark::DoNotOptimize(controller.readMultiCycleQz4Registers(
            addresses, static_cast<std::uint32_t>(state.range(0)), 0.0001, 10));
    }
    reportUsb(state);
}
BENCHMARK(readMultiCycle)->Arg(100)->ArgName("cycles");

}  // namespace
