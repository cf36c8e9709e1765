// The USB transfers of a count of a line's slaves that goes right, in all six chip libraries, on
// every BiSS adapter and line of 1, 3 and 8 chips on which the library counts. A count that goes
// right pays nothing for the position where its line ends: each row pins the count's USB writes
// and reads of answers (FT_Write and FT_Read of the ZI3V's bridge, OUT and IN transfers of the
// RU4Z and VO5Z) on the simulated adapters, and finds the whole line.
//
// The RU4Z and VO5Z answer every request at once: their figures are exact. The ZI3V's figures
// vary from run to run by the status polls of its QZ3: the library polls a master register until
// the master has finished a frame, and how many polls that takes depends on the host time that
// passes between them (the bridge lets it pass for the master), so a row allows the ZI3V its spread
// above the pinned figure.
//
// Lines that do not exist: GX39 has no ZI3V, and NL searches positions 0 to 2 on the ZI3V, so it
// counts no line of 8 there.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "counted_libraries.h"
#include "sim/control.h"
#include "support/line_chip.h"
#include "support/lost_usb_transfer.h"
#include "support/sim_adapters.h"

namespace {

using test_lines::counted::CountedLibrary;
using test_support::LineChip;
using test_support::LineHandle;
using test_support::SimAdapter;
using test_support::UsbDirection;

/// The transfers of one count: USB writes and reads of answers.
struct CountTraffic {
    int writes;
    int reads;
};

struct TrafficRow {
    test_lines::counted::CallOnAdapter count;
    unsigned chips;
    /// The count's transfers as pinned.
    CountTraffic pinned;
};

std::string rowName(const TrafficRow& row) {
    return nameOf(row.count) + "_Line" + std::to_string(row.chips);
}

void PrintTo(const TrafficRow& row, std::ostream* out) {
    *out << rowName(row);
}

class LineCountTraffic : public ::testing::TestWithParam<TrafficRow> {};

TEST_P(LineCountTraffic, CountThatGoesRightSendsThePinnedTransfers) {
    const TrafficRow& row = GetParam();
    const LineChip& chip = *row.count.library->chip;
    const SimAdapter& adapter = *row.count.adapter;
    const auto count = row.count.call->call;
    ASSERT_NO_FATAL_FAILURE(test_support::powerUpLine(chip, adapter, row.chips));
    LineHandle handle(chip);
    ASSERT_TRUE(handle.opened);
    const int h = handle.h;
    ASSERT_NO_FATAL_FAILURE(test_lines::counted::learnLine(row.count, h, row.chips, 0));

    adapter.clearCounters();
    ASSERT_EQ(count(h), 0) << chip.calls.lastError(h);
    const CountTraffic made{test_support::transfers(adapter, UsbDirection::kWrite),
                            test_support::transfers(adapter, UsbDirection::kRead)};
    EXPECT_EQ(chip.slaveCount(h), row.chips);
    if (&adapter == &test_support::kZi3v) {
        EXPECT_LE(made.writes, row.pinned.writes + test_lines::counted::kZi3vPollSpread);
        EXPECT_LE(made.reads, row.pinned.reads + test_lines::counted::kZi3vPollSpread);
    } else {
        EXPECT_EQ(made.writes, row.pinned.writes);
        EXPECT_EQ(made.reads, row.pinned.reads);
    }
}

/// The pinned figures, by row name: of each library's lines of chips set up differently
/// (library_line_chips.h).
struct Pinned {
    const char* row;
    CountTraffic traffic;
};
const Pinned kPinned[] = {
    {"RV16_ReadParams_ZI3V_Line1", {587, 97}},
    {"RV16_ReadParams_ZI3V_Line3", {788, 126}},
    {"RV16_ReadParams_ZI3V_Line8", {1256, 196}},
    {"RV16_ReadParams_RU4Z_Line1", {106, 106}},
    {"RV16_ReadParams_RU4Z_Line3", {142, 142}},
    {"RV16_ReadParams_RU4Z_Line8", {224, 224}},
    {"RV16_ReadParams_VO5Z_Line1", {106, 106}},
    {"RV16_ReadParams_VO5Z_Line3", {142, 142}},
    {"RV16_ReadParams_VO5Z_Line8", {224, 224}},
    {"RV8_ReadParams_ZI3V_Line1", {433, 74}},
    {"RV8_ReadParams_ZI3V_Line3", {531, 86}},
    {"RV8_ReadParams_ZI3V_Line8", {742, 114}},
    {"RV8_ReadParams_RU4Z_Line1", {35, 35}},
    {"RV8_ReadParams_RU4Z_Line3", {53, 53}},
    {"RV8_ReadParams_RU4Z_Line8", {90, 90}},
    {"RV8_ReadParams_VO5Z_Line1", {35, 35}},
    {"RV8_ReadParams_VO5Z_Line3", {53, 53}},
    {"RV8_ReadParams_VO5Z_Line8", {90, 90}},
    {"RV_Initialize_ZI3V_Line1", {76, 15}},
    {"RV_Initialize_ZI3V_Line3", {151, 30}},
    {"RV_Initialize_ZI3V_Line8", {741, 72}},
    {"RV_Initialize_RU4Z_Line1", {61, 61}},
    {"RV_Initialize_RU4Z_Line3", {79, 79}},
    {"RV_Initialize_RU4Z_Line8", {116, 116}},
    {"RV_Initialize_VO5Z_Line1", {61, 61}},
    {"RV_Initialize_VO5Z_Line3", {79, 79}},
    {"RV_Initialize_VO5Z_Line8", {116, 116}},
    {"RV_ReadParams_ZI3V_Line1", {346, 81}},
    {"RV_ReadParams_ZI3V_Line3", {418, 93}},
    {"RV_ReadParams_ZI3V_Line8", {1474, 137}},
    {"RV_ReadParams_RU4Z_Line1", {79, 79}},
    {"RV_ReadParams_RU4Z_Line3", {97, 97}},
    {"RV_ReadParams_RU4Z_Line8", {134, 134}},
    {"RV_ReadParams_VO5Z_Line1", {79, 79}},
    {"RV_ReadParams_VO5Z_Line3", {97, 97}},
    {"RV_ReadParams_VO5Z_Line8", {134, 134}},
    {"GX29_ReadParams_ZI3V_Line1", {25779, 2489}},
    // The handle's first count reads slave 0's identity byte before it sets the master up for
    // register access: the master holds no data channel then, its frames outlast their pause, and
    // the QZ3 driver learns the line's frame time by doubling it, for the handle's life. On this
    // line (frames of 46, 62 and 42 bits) it stops at 260 clocks, above the 200 bits of the
    // register-access set-up (three plain 64-bit channels); on three alike chips at 90, below. Each
    // frame of this count then pauses 120 and 125 filler bytes instead of 97 and 102, which takes
    // a frame's command past the 128 bytes the driver puts in one USB write: each of the 14469
    // frames of its register bursts goes in two writes (25 and 131 bytes) where three frames went
    // in four, about 10100 writes more than the 26486 on alike chips; the answers read as before.
    {"GX29_ReadParams_ZI3V_Line3", {36602, 2548}},
    {"GX29_ReadParams_ZI3V_Line8", {39429, 2760}},
    {"GX29_ReadParams_RU4Z_Line1", {3690, 3690}},
    {"GX29_ReadParams_RU4Z_Line3", {3710, 3710}},
    {"GX29_ReadParams_RU4Z_Line8", {4012, 4012}},
    {"GX29_ReadParams_VO5Z_Line1", {3690, 3690}},
    {"GX29_ReadParams_VO5Z_Line3", {3710, 3710}},
    {"GX29_ReadParams_VO5Z_Line8", {4012, 4012}},
    {"GX39_ReadParams_RU4Z_Line1", {3690, 3690}},
    {"GX39_ReadParams_RU4Z_Line3", {3710, 3710}},
    {"GX39_ReadParams_RU4Z_Line8", {4012, 4012}},
    {"GX39_ReadParams_VO5Z_Line1", {3690, 3690}},
    {"GX39_ReadParams_VO5Z_Line3", {3710, 3710}},
    {"GX39_ReadParams_VO5Z_Line8", {4012, 4012}},
    {"NL_DetectBissConfiguration_ZI3V_Line1", {484, 53}},
    {"NL_DetectBissConfiguration_ZI3V_Line3", {1162, 129}},
    {"NL_DetectBissConfiguration_RU4Z_Line1", {170, 170}},
    {"NL_DetectBissConfiguration_RU4Z_Line3", {246, 246}},
    {"NL_DetectBissConfiguration_RU4Z_Line8", {436, 436}},
    {"NL_DetectBissConfiguration_VO5Z_Line1", {170, 170}},
    {"NL_DetectBissConfiguration_VO5Z_Line3", {246, 246}},
    {"NL_DetectBissConfiguration_VO5Z_Line8", {436, 436}},
};

CountTraffic pinnedFor(const std::string& name) {
    for (const Pinned& p : kPinned) {
        if (name == p.row) {
            return p.traffic;
        }
    }
    return {-1, -1};
}

std::vector<TrafficRow> rows() {
    std::vector<TrafficRow> rows;
    for (const auto& count : test_lines::counted::callsOnAdapters(&CountedLibrary::counts)) {
        for (const unsigned chips : {1u, 3u, 8u}) {
            if (!test_lines::counted::countsLineOf(count, chips)) {
                continue;
            }
            TrafficRow row{count, chips, {}};
            row.pinned = pinnedFor(rowName(row));
            rows.push_back(row);
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Lines, LineCountTraffic, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<TrafficRow>& info) {
                             return rowName(info.param);
                         });

}  // namespace
