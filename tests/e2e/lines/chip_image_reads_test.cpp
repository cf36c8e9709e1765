// The reads of many registers of a chip into the image, in all six chip libraries on every BiSS
// adapter each drives: RV16's, RV8's, GX29's and GX39's parameter read, each with the count of the
// line it starts with, RV's parameter read with its re-initialisation, NL's parameter read and its
// read of the banks' checksums.
//
// A line of three chips learnt, the second one addressed; the host then changes its image (in the
// image only), and the adapter stops taking transfers from one of the read's on, at points spread
// over the whole read (count, parameter blocks and the write-back of corrected values) and at its
// last transfer. The read gives a code and leaves the slave count, the addressed slave and the
// host's image whole: no register read before the adapter went reaches the image. With the adapter
// back, the read goes through again and reads the chip's values into the image.
#include <gtest/gtest.h>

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

using test_lines::counted::CountedLibrary;
using test_lines::counted::stateOf;
using test_support::LineChip;
using test_support::LineHandle;
using test_support::sameState;
using test_support::SimAdapter;
using test_support::State;
using test_support::UsbDirection;

constexpr unsigned kChips = 3;
constexpr unsigned kHostsSlave = 1;

struct ReadRow {
    test_lines::counted::CallOnAdapter read;
    UsbDirection lost;
};

std::string rowName(const ReadRow& row) {
    return nameOf(row.read) + test_lines::counted::lossName(row.lost);
}

void PrintTo(const ReadRow& row, std::ostream* out) {
    *out << rowName(row);
}

/// The transfers from which on the adapter is gone, of a read that makes `made` of them: spread
/// over the whole read (fewer in a read of thousands, the GX parameter read), and its last one; over
/// the ZI3V, whose reads differ by a few transfers from run to run, one of its last few.
std::vector<int> goneFrom(const SimAdapter& adapter, int made) {
    const int points = made > 2000 ? 4 : 8;
    std::vector<int> from;
    for (int i = 0; i < points; ++i) {
        from.push_back(made * i / points);
    }
    from.push_back(made - 1 - (&adapter == &test_support::kZi3v ? test_lines::counted::kZi3vPollSpread : 0));
    return from;
}

class ImageReadWithTheAdapterGone : public ::testing::TestWithParam<ReadRow> {};

TEST_P(ImageReadWithTheAdapterGone, GivesACodeAndLeavesTheHostsImageWhole) {
    const ReadRow& row = GetParam();
    const CountedLibrary& library = *row.read.library;
    const LineChip& chip = *library.chip;
    const SimAdapter& adapter = *row.read.adapter;
    const auto read = row.read.call->call;
    ASSERT_NO_FATAL_FAILURE(test_support::powerUpLine(chip, adapter, kChips));
    LineHandle handle(chip);
    ASSERT_TRUE(handle.opened);
    const int h = handle.h;
    ASSERT_NO_FATAL_FAILURE(test_lines::counted::learnLine(row.read, h, kChips, kHostsSlave));
    ASSERT_EQ(chip.slaveCount(h), kChips);

    // The read with nothing lost: its transfers, and the image it leaves.
    adapter.clearCounters();
    ASSERT_EQ(read(h), 0) << chip.calls.lastError(h);
    const int made = test_support::transfers(adapter, row.lost);
    ASSERT_GT(made, 0);
    const State readImage = stateOf(library, h);

    for (const int gone : goneFrom(adapter, made)) {
        SCOPED_TRACE(testing::Message()
                     << "the adapter gone from transfer " << gone << " of the read's " << made);
        library.changeImage(h);
        const State hosts = stateOf(library, h);
        ASSERT_FALSE(sameState(hosts, readImage)) << "the host's image is the chip's";
        adapter.clearCounters();
        test_support::loseTransfersFrom(adapter, row.lost, gone);
        const int r = read(h);
        test_support::loseTransfer(adapter, row.lost, -1);
        EXPECT_GT(test_support::attempts(adapter, row.lost), gone) << "the read ended before it";
        EXPECT_NE(r, 0) << "a read with the adapter gone";
        EXPECT_TRUE(sameState(stateOf(library, h), hosts)) << "after the read that gave " << r;
        EXPECT_EQ(read(h), 0) << "the read with the adapter back: " << chip.calls.lastError(h);
        EXPECT_FALSE(sameState(stateOf(library, h), hosts)) << "the read with the adapter back read nothing";
        if (HasFailure()) {
            break;  // one point is enough to show a fault
        }
    }
}

std::vector<ReadRow> rows() {
    std::vector<ReadRow> rows;
    for (const auto& read : test_lines::counted::callsOnAdapters(&CountedLibrary::reads)) {
        for (const UsbDirection lost : {UsbDirection::kWrite, UsbDirection::kRead}) {
            if (test_lines::counted::losesIn(read, lost)) {
                rows.push_back({read, lost});
            }
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Lines, ImageReadWithTheAdapterGone, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<ReadRow>& info) { return rowName(info.param); });

}  // namespace
