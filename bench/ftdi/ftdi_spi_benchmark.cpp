// SPI over the simulated bridge: CPU time and USB traffic of a 16-byte transfer and of ten
// transfers queued and flushed together.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "interface/usb/ftdi/ftdi_mpsse.h"
#include "interface/usb/ftdi/ftdi_mpsse_pin.h"
#include "interface/usb/ftdi/ftdi_mpsse_spi_mode.h"
#include "interface/usb/ftdi/ftdi_mpsse_spi_mode_slave.h"
#include "sim/control.h"

namespace {

// The simulator is reset and the loopback attached before the engine is created. The counters are
// cleared last, so opening the engine and configuring the pin do not count as transfer traffic.
struct Bus {
    Bus() {
        sim_ftdi_reset();
        sim_ftdi_set_strict_send_immediate(1);
        sim_ftdi_attach_loopback(3, 1);
        engine = std::make_unique<usb::FtdiMPSSE>();
        master = std::make_unique<usb::FtdiMPSSESpiMode>(*engine);
        select = std::make_unique<usb::FtdiMPSSEPin>(*engine, 3);
        // The select pin is driven high before it is handed to the master, so the line already has
        // a defined level when the slave is added.
        select->configAsOutput(true);
        select->set(true);
        slave = master->addSlave(*select);
        slave->setSlaveSelectInverted(true);
        sim_ftdi_clear_counters();
    }
    // The order is spelled out because the default one differs: members are destroyed in reverse
    // declaration order, which would remove select before the master that was given it. The
    // simulator must also be reset only after the engine is gone, and members would outlive this
    // body.
    ~Bus() {
        master.reset();
        select.reset();
        engine.reset();
        sim_ftdi_reset();
    }
    std::unique_ptr<usb::FtdiMPSSE> engine;
    std::unique_ptr<usb::FtdiMPSSESpiMode> master;
    std::unique_ptr<usb::FtdiMPSSEPin> select;
    // Obtained from the master and not deleted here; not to be used once master has been reset.
    usb::FtdiMPSSESpiModeSlave* slave = nullptr;
};

// Averages the counters over the iterations. It must be called before the Bus goes out of scope,
// as its destructor resets the simulator.
void reportTraffic(benchmark::State& state) {
    sim_ftdi_counters c{};
    sim_ftdi_get_counters(&c);
    const auto perIteration = benchmark::Counter::kAvgIterations;
    state.counters["round_trips"] = benchmark::Counter(static_cast<double>(c.round_trips), perIteration);
    state.counters["usb_writes"] = benchmark::Counter(static_cast<double>(c.writes), perIteration);
    state.counters["usb_reads"] = benchmark::Counter(static_cast<double>(c.reads), perIteration);
    state.counters["bytes_written"] = benchmark::Counter(static_cast<double>(c.bytes_written), perIteration);
}

void BM_Transfer16Bytes(benchmark::State& state) {
    Bus bus;
    const std::vector<unsigned char> message(16, 0x5A);
    for (auto _ : state) {
        benchmark::DoNotOptimize(bus.slave->transfer(message, true));
    }
    reportTraffic(state);
}
BENCHMARK(BM_Transfer16Bytes);

void BM_TenTransfersFlushedTogether(benchmark::State& state) {
    Bus bus;
    // Ten messages of 16 bytes, so one iteration moves 160 bytes and its counters are to be read
    // against ten single transfers.
    const std::vector<std::vector<unsigned char>> messages(10, std::vector<unsigned char>(16, 0xA5));
    for (auto _ : state) {
        benchmark::DoNotOptimize(bus.slave->transfers(messages, -1));
    }
    reportTraffic(state);
}
BENCHMARK(BM_TenTransfersFlushedTogether);

void BM_TenMessagesInOneStream(benchmark::State& state) {
    Bus bus;
    std::vector<unsigned char> tx(16, 0x3C);
    // Each transfer has its own receive buffer while all ten send the same tx. The transfers keep
    // raw pointers into these vectors, so none of them may be resized before the loop ends.
    std::vector<std::vector<unsigned char>> rx(10, std::vector<unsigned char>(16));
    std::vector<spi::Transfer> transfers(10);
    for (std::size_t i = 0; i < transfers.size(); ++i) {
        transfers[i].txData = tx.data();
        transfers[i].rxData = rx[i].data();
        transfers[i].length = 16;
        transfers[i].toggleSlaveSelect = true;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(bus.slave->transferMessage(transfers.data(), 10));
    }
    reportTraffic(state);
}
BENCHMARK(BM_TenMessagesInOneStream);

}  // namespace
