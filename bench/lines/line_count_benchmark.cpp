// One count of a line's slaves that goes right (RV16's, RV8's, GX29's and GX39's parameter read,
// RV's re-initialisation and parameter read, NL's slave detection), by library, adapter and line
// of 1, 3 or 8 chips: CPU time and the USB traffic per count from the simulated adapters'
// counters. A count pays nothing for the position where its line ends; the count tables pin its
// transfers (tests/e2e/lines/chip_line_count_traffic_test.cpp).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/usb_traffic.h"
#include "counted_libraries.h"
#include "support/line_chip.h"
#include "support/sim_adapters.h"

namespace {

using test_lines::counted::CountedLibrary;
using test_support::LineChip;
using test_support::SimAdapter;

void BM_LineCount(benchmark::State& state, const CountedLibrary* library, std::size_t count,
                  const SimAdapter* adapter, unsigned chips) {
    const LineChip& chip = *library->chip;
    test_support::powerUpLine(chip, *adapter, chips);
    int h = 0;
    if (chip.calls.open(&h) != 0) {
        state.SkipWithError("no handle");
        return;
    }
    const bool learnt = (chip.detectsLine() || chip.calls.tellSlaveCount(h, chips) == 0) &&
                        chip.calls.address(h, 0) == 0 && chip.calls.select(h, *adapter) == 0 &&
                        chip.detect(h) == 0;
    if (!learnt) {
        state.SkipWithError(("the line not learnt: " + chip.calls.lastError(h)).c_str());
        chip.calls.close(h);
        return;
    }
    const auto call = library->counts[count].call;
    adapter->clearCounters();
    for (auto _ : state) {
        if (call(h) != 0 || chip.slaveCount(h) != chips) {
            state.SkipWithError(("the count failed: " + chip.calls.lastError(h)).c_str());
            break;
        }
    }
    bench_support::reportTraffic(state, *adapter);
    chip.calls.close(h);
}

/// Every library's count on every adapter and line it counts (GX39 has no ZI3V, NL searches three
/// positions there).
const bool kRegistered = [] {
    for (const CountedLibrary* library : test_lines::counted::kLibraries) {
        for (std::size_t count = 0; count < library->counts.size(); ++count) {
            for (const SimAdapter& adapter : test_support::kSimAdapters) {
                if (!library->chip->drives(adapter)) {
                    continue;
                }
                for (const unsigned chips : {1u, 3u, 8u}) {
                    if (library == &test_lines::counted::kNl && &adapter == &test_support::kZi3v &&
                        chips > 3) {
                        continue;
                    }
                    const std::string name = std::string(library->chip->name()) + "_" +
                                             library->counts[count].name + "/" + adapter.name + "/" +
                                             std::to_string(chips);
                    benchmark::RegisterBenchmark(name.c_str(), BM_LineCount, library, count, &adapter, chips)
                        ->Unit(benchmark::kMillisecond);
                }
            }
        }
    }
    return true;
}();

}  // namespace
