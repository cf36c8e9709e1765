// The count of a line's slaves with a burst of USB transfers lost, in all six chip libraries on
// every BiSS adapter each counts on: two to twelve consecutive writes, or reads of answers (an
// FT_Read of the ZI3V's bridge, an IN transfer of the RU4Z or VO5Z), lost anywhere in the count, a
// sample of starts and lengths over the whole count and densely over its end, where the probe that
// ends the line runs. A line of three chips, the first one addressed, learnt by a count with nothing
// lost. The count gives the line, or a code that leaves the slave count, the addressed slave and
// the register image as before; never 0 with another line. Each burst starts at a transfer the
// count made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "counted_libraries.h"
#include "sim/control.h"
#include "support/compared_state.h"
#include "support/line_chip.h"
#include "support/lost_usb_transfer.h"
#include "support/sim_adapters.h"

namespace {

using test_lines::counted::CountedLibrary;
using test_lines::counted::stateOf;
using test_support::LineChip;
using test_support::LineHandle;
using test_support::SimAdapter;
using test_support::State;
using test_support::UsbDirection;

constexpr unsigned kChips = 3;

struct BurstRow {
    test_lines::counted::CallOnAdapter count;
    UsbDirection lost;
};

std::string rowName(const BurstRow& row) {
    return nameOf(row.count) + test_lines::counted::lossName(row.lost);
}

void PrintTo(const BurstRow& row, std::ostream* out) {
    *out << rowName(row);
}

/// A burst: its first transfer (counted from the count's first) and its length.
struct Burst {
    int first;
    int length;
};

/// The bursts a row loses of a count that makes `made` transfers: lengths 2 to 12 in turn, starting
/// at `spread` points over the whole count and at every `step`-th transfer of the last `tail`, where
/// the probe that finds no slave runs; none in the last `unsure` transfers, which a count need not
/// make again (the ZI3V's status polls).
std::vector<Burst> burstsOf(int made, int spread, int tail, int step, int unsure) {
    constexpr int kShortest = 2, kLengths = 11;
    std::vector<Burst> bursts;
    int k = 0;
    auto add = [&](int first) {
        bursts.push_back({first, kShortest + k % kLengths});
        ++k;
    };
    for (int i = 0; i < spread; ++i) {
        add(static_cast<int>(static_cast<long long>(made - unsure) * i / spread));
    }
    for (int first = std::max(0, made - unsure - tail); first < made - unsure; first += step) {
        add(first);
    }
    return bursts;
}

class LineCountWithABurstOfLostTransfers : public ::testing::TestWithParam<BurstRow> {};

TEST_P(LineCountWithABurstOfLostTransfers, GivesTheLineOrACodeAndNeverAnotherLine) {
    const BurstRow& row = GetParam();
    const CountedLibrary& library = *row.count.library;
    const LineChip& chip = *library.chip;
    const SimAdapter& adapter = *row.count.adapter;
    const auto count = row.count.call->call;
    ASSERT_NO_FATAL_FAILURE(test_support::powerUpLine(chip, adapter, kChips));
    LineHandle handle(chip);
    ASSERT_TRUE(handle.opened);
    const int h = handle.h;
    ASSERT_NO_FATAL_FAILURE(test_lines::counted::learnLine(row.count, h, kChips, 0));

    adapter.clearCounters();
    ASSERT_EQ(count(h), 0) << chip.calls.lastError(h);
    const int made = test_support::transfers(adapter, row.lost);
    ASSERT_GT(made, 0);
    ASSERT_EQ(chip.slaveCount(h), kChips);
    const State counted = stateOf(library, h);

    // A count of hundreds or thousands of transfers (NL's and GX29's over the ZI3V, the GX parameter
    // read) gets fewer bursts spread over it.
    const int spread = made > 2000 ? 4 : made > 500 ? 10 : 16;
    int codes = 0;
    const int unsure = &adapter == &test_support::kZi3v ? test_lines::counted::kZi3vPollSpread : 0;
    for (const Burst& burst : burstsOf(made, spread, 48, made > 2000 ? 16 : 3, unsure)) {
        SCOPED_TRACE(testing::Message() << burst.length << " transfers lost from transfer " << burst.first
                                        << " of the count's " << made);
        adapter.clearCounters();
        test_support::loseTransfers(adapter, row.lost, burst.first, burst.length);
        const int r = count(h);
        test_support::loseTransfer(adapter, row.lost, -1);
        // The burst hit the count: its first transfer was made.
        EXPECT_GT(test_support::attempts(adapter, row.lost), burst.first);
        if (r == 0) {
            EXPECT_EQ(chip.slaveCount(h), kChips) << "0 with another line";
        } else {
            ++codes;
        }
        EXPECT_TRUE(test_support::sameState(stateOf(library, h), counted))
            << "after the count that gave " << r;
        if (r != 0) {
            // The count after the code finds the whole line.
            ASSERT_EQ(count(h), 0) << "the count after it: " << chip.calls.lastError(h);
            EXPECT_TRUE(test_support::sameState(stateOf(library, h), counted)) << "after the count after it";
        }
    }
    // The bursts reached the count's probes: some of them gave a code.
    EXPECT_GT(codes, 0);
}

std::vector<BurstRow> rows() {
    std::vector<BurstRow> rows;
    for (const auto& count : test_lines::counted::callsOnAdapters(&CountedLibrary::counts)) {
        for (const UsbDirection lost : {UsbDirection::kWrite, UsbDirection::kRead}) {
            if (test_lines::counted::losesIn(count, lost)) {
                rows.push_back({count, lost});
            }
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Lines, LineCountWithABurstOfLostTransfers, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<BurstRow>& info) { return rowName(info.param); });

}  // namespace
