// Reading a slave's EDS and auto-detecting slaves over the simulated ZI3V and VO5Z adapters (CPU
// time and USB traffic per call, from the simulators' counters), and the BiSS-Configuration
// document written and read back (CPU time).
#include <benchmark/benchmark.h>

#include <numeric>
#include <string>

#include "biss_1sl/biss_interface.h"
#include "biss_1sl/biss_xml_config.h"
#include "sim/control.h"
#include "simulated_link.h"

namespace {

/// A slave whose EDS lies in banks 2 (common part) and 3 (BP part).
void attachEdsSlave(unsigned id) {
    // The bank register has to be known before the loop below, which switches banks through
    // register 0x40. Register 0x41 is set to 2, the same bank that receives the common part, so
    // the two numbers must change together.
    sim_biss_attach_slave(id);
    sim_biss_set_bank_register(id, 0x40);
    sim_biss_set_register(id, 0x41, 2);
    std::uint8_t common[64] = {};
    common[0x01] = 2;     // EDS_LEN
    common[0x14] = 3;     // BANK1
    common[0x15] = 26;    // DLEN1
    common[0x17] = 0x21;  // CPOLY1
    std::uint8_t bp[64] = {};
    bp[0x01] = 1;   // BP_LEN
    bp[0x0C] = 24;  // CO_LEN
    // Byte 63 of each part is the sum of bytes 0 to 62 modulo 256, so it has to be computed after
    // the other fields are set. Here the common part gives 2 + 3 + 26 + 33 = 64 (0x40) and the BP
    // part 1 + 24 = 25 (0x19).
    common[63] = static_cast<std::uint8_t>(std::accumulate(common, common + 63, 0u));
    bp[63] = static_cast<std::uint8_t>(std::accumulate(bp, bp + 63, 0u));
    // Each pair holds a bank number and a pointer to one of the local arrays, since the arrays
    // decay when the pair is made. The bank is written to 0x40 first, so that registers 0 to 63
    // then land in that bank.
    for (auto [bank, part] : {std::pair{2, common}, std::pair{3, bp}}) {
        sim_biss_set_register(id, 0x40, static_cast<std::uint8_t>(bank));
        for (unsigned a = 0; a < 64; ++a) {
            sim_biss_set_register(id, a, part[a]);
        }
    }
    // Leaves bank 0 selected, so that a benchmark does not start with the slave still on the BP
    // part's bank.
    sim_biss_set_register(id, 0x40, 0);
}

/// The first argument of every benchmark is the interface: 4 ZI3V, 6 VO5Z.
struct Connection {
    // Slaves are attached before the handle is opened, and the counters are cleared last, so that
    // the traffic of the set-up is not charged to the iterations. A failed BISS_SetInterface only
    // leaves ok false; the caller must test it before measuring.
    Connection(std::uint32_t interfaceNumber, unsigned slaves) : interfaceNumber(interfaceNumber) {
        sim_biss_reset();
        for (unsigned id = 0; id < slaves; ++id) {
            attachEdsSlave(id);
        }
        bench_biss1sl::resetAdapter(interfaceNumber);
        BISS_Open(&handle);
        ok = BISS_SetInterface(handle, interfaceNumber, "") == 0;
        bench_biss1sl::clearTraffic();
    }
    // Closes the handle while the simulated adapter still exists, and only then removes adapters
    // and slaves.
    ~Connection() {
        BISS_Close(handle);
        bench_biss1sl::resetSimulators();
    }

    void reportTraffic(benchmark::State& state) const {
        bench_biss1sl::reportTraffic(state, interfaceNumber);
    }

    // Declared first, so it exists before the constructor body opens the handle and is destroyed
    // after the destructor body has closed it.
    bench_biss1sl::HostClock clock;
    std::uint32_t interfaceNumber;
    int handle = 0;
    bool ok = false;
};

void BM_ReadEdsParams(benchmark::State& state) {
    Connection connection(static_cast<std::uint32_t>(state.range(0)), 1);
    if (!connection.ok) {
        state.SkipWithError("set-up failed");
        return;
    }
    for (auto _ : state) {
        if (BISS_ReadEdsParams(connection.handle, 0) != 0) {
            state.SkipWithError("EDS read failed");
            break;
        }
    }
    // Has to run while connection is alive, because its destructor resets the simulators that hold
    // the counters.
    connection.reportTraffic(state);
}
BENCHMARK(BM_ReadEdsParams)->Arg(4)->Arg(6);

// Second argument: the number of slaves on the line.
void BM_AutoDetectionFromEds(benchmark::State& state) {
    Connection connection(static_cast<std::uint32_t>(state.range(0)), static_cast<unsigned>(state.range(1)));
    if (!connection.ok) {
        state.SkipWithError("set-up failed");
        return;
    }
    for (auto _ : state) {
        // Starts from zero in each iteration, so a count from the previous detection cannot carry
        // over.
        std::uint32_t found = 0;
        if (BISS_AutoDetection(connection.handle, nullptr, &found, 1) != 0) {
            state.SkipWithError("detection failed");
            break;
        }
        benchmark::DoNotOptimize(found);
    }
    connection.reportTraffic(state);
}
BENCHMARK(BM_AutoDetectionFromEds)->Args({4, 1})->Args({4, 2})->Args({6, 1})->Args({6, 2});

// Needs no adapter: it fills a BissHandle directly with 8 labelled slaves and 8 channels. Each
// channel is 32 bits long with 8 contents of 3 bits, which use 24 of the 32 bits.
void BM_ConfigurationDocument(benchmark::State& state) {
    biss_1sl::BissHandle handle;
    handle.getSlaveInfos().resize(8);
    for (std::uint32_t ch = 0; ch < 8; ++ch) {
        handle.getSlaveInfos()[ch].setLabel("Encoder " + std::to_string(ch));
        handle.SetFrameParam(ch, eBISS_DATACH_LENGTH, 32);
        handle.SetFrameParam(ch, eBISS_CRC_POLYNOMIAL, 0x43);
        // The content count is set before the loop below, which visits the channel's contents to
        // give them length and label.
        handle.SetFrameParam(ch, eBISS_CONTENT_COUNT, 8);
        for (auto& content : handle.getDataChannels()[ch].getContent()) {
            content.setDataLength(3);
            content.setLabel("C");
        }
    }
    for (auto _ : state) {
        // The text is loaded back into the handle it came from, so each later iteration saves what
        // the previous one loaded.
        const std::string text = biss_lib::saveConfigToXmlString(handle);
        biss_lib::loadConfigFromXmlString(text, handle);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_ConfigurationDocument);

}  // namespace
