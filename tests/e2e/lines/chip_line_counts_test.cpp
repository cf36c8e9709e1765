// The count of a line's slaves, in all six chip libraries on every BiSS adapter each counts on:
// RV16's and RV8's parameter read, RV's re-initialisation and parameter read (the calibration
// activation counts by the parameter read), GX29's and GX39's parameter read, NL's slave detection.
//
// A line of three chips, the first one addressed, learnt by a count with nothing lost; then the
// count again with one of its transfers lost: each USB write in turn, and each read of an answer
// (an FT_Read of the ZI3V's bridge, an IN transfer of the RU4Z or VO5Z), sampled where a count
// makes many. The count gives a code, or 0 with the line right; either way the slave count, the
// addressed slave and the register image are as before, never a shorter line. A position read of
// the last chip on the line then gives its position (or a code), and after a code a count again
// finds the whole line. The same on a line whose last chip was taken away after it was learnt: the
// count ends where the chip is missing, also with a transfer of the probe that finds it missing
// lost.
//
// The adapter gone from one of the count's transfers on (every write, or every read of an answer,
// from it on), after the host changed its image, the second chip addressed: the count gives a code
// and leaves the slave count, the addressed slave and the host's image as they were.
//
// And a position read of a slave beyond the line the library knows gives a code with no output
// written, and a register read of it reaches the chip position and, with no chip there, a code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "counted_libraries.h"
#include "sim/control.h"
#include "support/compared_state.h"
#include "support/line_chip.h"
#include "support/loaded_library.h"
#include "support/lost_usb_transfer.h"
#include "support/sim_adapters.h"

namespace {

using test_support::LineChip;
using test_support::LineHandle;
using test_support::MarkedRead;
using test_support::SimAdapter;

/// The line: three chips, the first one addressed.
constexpr unsigned kChips = 3;
constexpr unsigned kAddressed = 0;

using test_lines::counted::CountedLibrary;
using test_lines::counted::kLibraries;
using test_lines::counted::stateOf;
using test_support::sameState;
using test_support::State;

// ---- The table -----------------------------------------------------------------------------------

using test_support::UsbDirection;

using test_lines::counted::CallOnAdapter;

struct CountRow {
    CallOnAdapter count;
    UsbDirection lost;
    /// The last chip taken away after the line was learnt: the count ends before it.
    bool lastMissing;
};

std::string rowName(const CountRow& row) {
    return nameOf(row.count) + (row.lost == UsbDirection::kWrite ? "_LostWrite" : "_LostAnswer") +
           (row.lastMissing ? "_LastChipMissing" : "");
}

void PrintTo(const CountRow& row, std::ostream* out) {
    *out << rowName(row);
}

/// The register reads that reached the chip at `slave` so far.
std::uint32_t registerReads(unsigned slave) {
    std::uint32_t reads = 0;
    std::uint8_t last = 0;
    sim_biss_register_reads(slave, &reads, &last);
    return reads;
}

/// The transfers of `direction` of a count (`count`) that makes `made` of them, up to the last
/// chip's reads: those before the first whose loss, with every one after it, keeps no read of the
/// last chip (at `last`, which the count reads `readsOfTheLast` times) from it.
template <class Count>
int transfersReachingTheLast(const SimAdapter& adapter, UsbDirection direction, Count count, unsigned last,
                             std::uint32_t readsOfTheLast, int made) {
    auto countDone = [&](int lostFrom) {
        const std::uint32_t before = registerReads(last);
        test_support::loseTransfersFrom(adapter, direction, lostFrom);
        count();
        test_support::loseTransfer(adapter, direction, -1);
        return registerReads(last) - before == readsOfTheLast;
    };
    int low = 0, high = 16;
    while (high < made && !countDone(high)) {
        low = high;
        high *= 2;
    }
    high = std::min(high, made);
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (countDone(mid)) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    return high;
}

/// How many of the count's transfers a row loses: fewer where the export that counts sends many
/// writes (the GX parameter read sends thousands), each lost transfer costing two calls of it; on
/// a line whose last chip is missing no more than its last probe makes.
int lossesFor(int writesOfTheCall, bool lastMissing) {
    constexpr int kBudget = 8000, kLeast = 4, kMost = 16, kLastProbe = 8;
    return std::clamp(kBudget / std::max(writesOfTheCall, 1), kLeast, lastMissing ? kLastProbe : kMost);
}

/// The transfers a row loses, one at a time, of the `span` transfers of a count: every one where
/// there are no more than `losses`, else the first and the last quarter of them and the rest
/// spread between; on a line whose last chip is missing the last `losses`, which carry the probe
/// that finds it missing.
std::vector<int> toLose(int span, int losses, bool lastMissing) {
    std::vector<int> lost;
    if (span <= losses) {
        for (int i = 0; i < span; ++i) {
            lost.push_back(i);
        }
        return lost;
    }
    if (lastMissing) {
        for (int i = span - losses; i < span; ++i) {
            lost.push_back(i);
        }
        return lost;
    }
    const int ends = losses / 4;
    const int between = losses - 2 * ends;
    for (int i = 0; i < ends; ++i) {
        lost.push_back(i);
    }
    for (int k = 0; k < between; ++k) {
        lost.push_back(ends + (span - 2 * ends) * k / between);
    }
    for (int i = span - ends; i < span; ++i) {
        lost.push_back(i);
    }
    lost.erase(std::unique(lost.begin(), lost.end()), lost.end());
    return lost;
}

class LineCountWithALostTransfer : public ::testing::TestWithParam<CountRow> {};

TEST_P(LineCountWithALostTransfer, GivesACodeOrTheLineAndNeverAShorterOne) {
    const CountRow& row = GetParam();
    const CountedLibrary& library = *row.count.library;
    const LineChip& chip = *library.chip;
    const SimAdapter& adapter = *row.count.adapter;
    const auto count = row.count.call->call;
    ASSERT_NO_FATAL_FAILURE(test_support::powerUpLine(chip, adapter, kChips));
    LineHandle handle(chip);
    ASSERT_TRUE(handle.opened);
    const int h = handle.h;

    // The host's line: the slave count told (or counted), the first chip addressed.
    ASSERT_NO_FATAL_FAILURE(test_lines::counted::learnLine(row.count, h, kChips, kAddressed));
    ASSERT_EQ(chip.slaveCount(h), kChips);
    const unsigned chips = row.lastMissing ? kChips - 1 : kChips;
    if (row.lastMissing) {
        ASSERT_EQ(sim_biss_set_absent(kChips - 1, 1), 0);
    }
    // The last chip on the line answers the count alone (the parameters read are the addressed
    // chip's): the count ends with its last register read.
    const unsigned last = chips - 1;

    // The count with nothing lost, and what it leaves.
    adapter.clearCounters();
    const std::uint32_t readsBefore = registerReads(last);
    ASSERT_EQ(count(h), 0) << chip.calls.lastError(h);
    const int made = test_support::transfers(adapter, row.lost);
    const int writes = test_support::transfers(adapter, UsbDirection::kWrite);
    const std::uint32_t readsOfTheLast = registerReads(last) - readsBefore;
    ASSERT_GT(made, 0);
    ASSERT_GT(readsOfTheLast, 0u);
    ASSERT_EQ(chip.slaveCount(h), chips);
    const State counted = stateOf(library, h);

    const int span = transfersReachingTheLast(
        adapter, row.lost, [&] { count(h); }, last, readsOfTheLast, made);
    ASSERT_EQ(count(h), 0) << chip.calls.lastError(h);
    ASSERT_TRUE(sameState(stateOf(library, h), counted));

    for (const int lost : toLose(span, lossesFor(writes, row.lastMissing), row.lastMissing)) {
        SCOPED_TRACE(testing::Message() << "transfer " << lost << " of the count's " << span << " lost");
        test_support::loseTransfer(adapter, row.lost, lost);
        const int r = count(h);
        test_support::loseTransfer(adapter, row.lost, -1);
        if (r == 0) {
            EXPECT_EQ(chip.slaveCount(h), chips) << "0 with another line";
        }
        EXPECT_TRUE(sameState(stateOf(library, h), counted)) << "after the count that gave " << r;

        // The last chip's position, or a code.
        ASSERT_EQ(chip.calls.address(h, last), 0);
        const MarkedRead read = chip.checkedRead(h, true);
        if (read.result == 0) {
            EXPECT_TRUE(test_support::rightPositions(read)) << "the read after a count that gave " << r;
        }
        ASSERT_EQ(chip.calls.address(h, kAddressed), 0);
        if (r != 0) {
            // The count after the code finds the whole line.
            EXPECT_EQ(count(h), 0) << "the count after it: " << chip.calls.lastError(h);
            EXPECT_EQ(chip.slaveCount(h), chips) << "the count after it";
            EXPECT_TRUE(sameState(stateOf(library, h), counted)) << "after the count after it";
        }
    }
}

std::vector<CountRow> rows() {
    std::vector<CountRow> rows;
    for (const CallOnAdapter& count : test_lines::counted::callsOnAdapters(&CountedLibrary::counts)) {
        // A count that loses writes only (GX29's parameter read over the ZI3V) does so on the whole
        // line only.
        const bool everyRow = test_lines::counted::losesIn(count, UsbDirection::kRead);
        for (const UsbDirection lost : {UsbDirection::kWrite, UsbDirection::kRead}) {
            for (const bool lastMissing : {false, true}) {
                if (test_lines::counted::losesIn(count, lost) && (everyRow || !lastMissing)) {
                    rows.push_back({count, lost, lastMissing});
                }
            }
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Lines, LineCountWithALostTransfer, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<CountRow>& info) { return rowName(info.param); });

// ---- The adapter gone in the middle of a count ---------------------------------------------------

struct GoneRow {
    CallOnAdapter count;
    UsbDirection lost;
};

std::string goneRowName(const GoneRow& row) {
    return nameOf(row.count) + test_lines::counted::lossName(row.lost);
}

void PrintTo(const GoneRow& row, std::ostream* out) {
    *out << goneRowName(row);
}

class LineCountWithTheAdapterGone : public ::testing::TestWithParam<GoneRow> {};

// A line of three chips learnt, the second one addressed; the host then changes its image (in the
// image only), and the adapter stops taking transfers from one of the count's on, at points spread
// over the count. The count gives a code and leaves the slave count, the addressed slave and the
// image as the host left them: no slave counted so far, no register read before the adapter went
// and no image of a slave read then stays. With the adapter back, the count finds the whole line.
TEST_P(LineCountWithTheAdapterGone, GivesACodeAndLeavesTheLineAndTheHostsImage) {
    const GoneRow& row = GetParam();
    const CountedLibrary& library = *row.count.library;
    const LineChip& chip = *library.chip;
    const SimAdapter& adapter = *row.count.adapter;
    const auto count = row.count.call->call;
    constexpr unsigned kHostsSlave = 1;
    ASSERT_NO_FATAL_FAILURE(test_support::powerUpLine(chip, adapter, kChips));
    LineHandle handle(chip);
    ASSERT_TRUE(handle.opened);
    const int h = handle.h;
    ASSERT_NO_FATAL_FAILURE(test_lines::counted::learnLine(row.count, h, kChips, kHostsSlave));
    adapter.clearCounters();
    const unsigned last = kChips - 1;
    const std::uint32_t readsBefore = registerReads(last);
    ASSERT_EQ(count(h), 0) << chip.calls.lastError(h);
    const int made = test_support::transfers(adapter, row.lost);
    const std::uint32_t readsOfTheLast = registerReads(last) - readsBefore;
    ASSERT_GT(made, 0);
    ASSERT_EQ(chip.slaveCount(h), kChips);
    // The count's transfers up to the last chip's reads: the parameters read after it are not the
    // count's.
    const int span = transfersReachingTheLast(
        adapter, row.lost, [&] { count(h); }, last, readsOfTheLast, made);
    ASSERT_EQ(count(h), 0) << chip.calls.lastError(h);
    const State counted = stateOf(library, h);
    library.changeImage(h);
    ASSERT_FALSE(sameState(stateOf(library, h), counted)) << "the host's image is the count's";

    // Fewer points in a count of thousands of transfers (the GX parameter read).
    const int points = made > 2000 ? 3 : 6;
    for (int i = 0; i < points; ++i) {
        const int gone = span * i / points;
        SCOPED_TRACE(testing::Message() << "the adapter gone from transfer " << gone << " of the count's "
                                        << span << " up to the last chip's reads");
        library.changeImage(h);
        const State hosts = stateOf(library, h);
        adapter.clearCounters();
        test_support::loseTransfersFrom(adapter, row.lost, gone);
        const int r = count(h);
        test_support::loseTransfer(adapter, row.lost, -1);
        EXPECT_GT(test_support::attempts(adapter, row.lost), gone) << "the count ended before it";
        EXPECT_NE(r, 0) << "a count with the adapter gone";
        EXPECT_TRUE(sameState(stateOf(library, h), hosts)) << "after the count that gave " << r;
        EXPECT_EQ(count(h), 0) << "the count with the adapter back: " << chip.calls.lastError(h);
        EXPECT_EQ(chip.slaveCount(h), kChips) << "the count with the adapter back";
    }
}

std::vector<GoneRow> goneRows() {
    std::vector<GoneRow> rows;
    for (const CallOnAdapter& count : test_lines::counted::callsOnAdapters(&CountedLibrary::counts)) {
        for (const UsbDirection lost : {UsbDirection::kWrite, UsbDirection::kRead}) {
            if (test_lines::counted::losesIn(count, lost)) {
                rows.push_back({count, lost});
            }
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Lines, LineCountWithTheAdapterGone, ::testing::ValuesIn(goneRows()),
                         [](const ::testing::TestParamInfo<GoneRow>& info) {
                             return goneRowName(info.param);
                         });

// ---- A slave beyond the line ---------------------------------------------------------------------

class SlaveBeyondTheLine : public ::testing::TestWithParam<const CountedLibrary*> {};

// A line of three chips, counted; the host then addresses slave 3, where no chip is.
TEST_P(SlaveBeyondTheLine, PositionReadGivesACodeAndRegisterReadReachesNoChip) {
    const LineChip& chip = *GetParam()->chip;
    const SimAdapter& adapter = test_support::kRu4z;
    constexpr unsigned kLine = kChips;
    ASSERT_NO_FATAL_FAILURE(test_support::powerUpLine(chip, adapter, kLine));
    LineHandle handle(chip);
    ASSERT_TRUE(handle.opened);
    const int h = handle.h;
    if (!chip.detectsLine()) {
        ASSERT_EQ(chip.calls.tellSlaveCount(h, kLine), 0);
    }
    ASSERT_EQ(chip.calls.address(h, 0), 0);
    ASSERT_EQ(chip.calls.select(h, adapter), 0) << chip.calls.lastError(h);
    ASSERT_EQ(GetParam()->counts.front().call(h), 0) << chip.calls.lastError(h);
    ASSERT_EQ(chip.slaveCount(h), kLine);

    // No output written (checkedRead).
    ASSERT_EQ(chip.calls.address(h, kLine), 0);
    const MarkedRead read = chip.checkedRead(h, true);
    EXPECT_NE(read.result, 0) << "a position of slave " << kLine << " on a line of " << kLine;
    std::uint32_t value = 0xA5A5A5A5u;
    EXPECT_NE(chip.calls.readRegister(h, chip.idRegister(), &value), 0) << "a register of slave " << kLine;
}

INSTANTIATE_TEST_SUITE_P(Libraries, SlaveBeyondTheLine, ::testing::ValuesIn(kLibraries),
                         [](const ::testing::TestParamInfo<const CountedLibrary*>& info) {
                             return std::string(info.param->chip->name());
                         });

}  // namespace
