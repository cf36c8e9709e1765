// RV16's position read of a line of chips whose resolutions differ (4096, 2048 and 1024 counts a
// turn), through the exports of the library loaded as hosts load it, over the RU4Z: each chip's
// position is decoded at the resolution its own registers 6 and 7 hold, as the count and the
// parameter read found them or as a write put them there. What changes the image alone (the
// resolution set into the image, register 7 set into the image, a parameter file of another chip
// loaded into the image) or a write that never reached the chip leaves the chip's resolution as it
// was, and so the position read; a resolution another host gave the chip is the one read from it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "library_line_chips.h"
#include "sim/control.h"
#include "support/line_chip.h"
#include "support/line_faults.h"
#include "support/sim_adapters.h"
#include "support/temp_folder.h"

namespace {

using test_support::LineHandle;
using test_support::TempFolder;

constexpr unsigned kChips = 3;
constexpr unsigned kAddressed = 1;  // 2048 counts a turn
constexpr unsigned kRead = 2;       // 1024 counts a turn, whose parameters the image holds

struct Row {
    const char* name;
    /// What the host does on handle `h`, slave 1 addressed: 0 expected where `succeeds`.
    std::function<int(int h, const TempFolder& folder)> step;
    bool succeeds;
    /// Whether the step changes the addressed chip's resolution (behind the handle's back).
    bool changesTheChip = false;
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

const test_support::LibraryCalls& calls() {
    return test_lines::kRv16.calls;
}

const Row kRows[] = {
    {"resolution set into the image",
     [](int h, const TempFolder&) {
         return calls().setParam(h, eRV16_PARAM_17, 1023, test_support::kImageOnly);
     },
     true},
    {"register 7 set into the image",
     [](int h, const TempFolder&) { return calls().setRegister(h, 7, 0x03, test_support::kImageOnly); },
     true},
    {"parameter file of another chip loaded into the image",
     [](int h, const TempFolder& folder) {
         const std::string file = folder.file("slave2.txt");
         if (const int r = calls().saveParams(h, file.c_str()); r != 0) {
             return r;
         }
         return calls().loadParams(h, file.c_str());
     },
     true},
    {"resolution written into a chip gone from the line",
     [](int h, const TempFolder&) {
         test_support::putLineFault(kAddressed, test_support::LineFault::kHeader, 0, SIM_BISS_NEVER);
         const int r = calls().setParam(h, eRV16_PARAM_17, 1023, test_support::kToTheChip);
         test_support::clearLineFaults(kAddressed);
         return r;
     },
     false},
    {"resolution changed by another host, then read from the chip",
     [](int h, const TempFolder&) {
         sim_biss_set_register(kAddressed, 6, 0xFF);
         sim_biss_set_register(kAddressed, 7, 0x23);
         std::uint32_t values[2] = {};
         std::uint32_t count = 2;
         return calls().readRegisters(h, 6, &count, values);
     },
     true, true},
};

class KeptResolution : public ::testing::TestWithParam<Row> {};

TEST_P(KeptResolution, IsWhatTheChipHolds) {
    const test_support::LineChip& chip = test_lines::kRv16;
    const test_support::SimAdapter& adapter = test_support::kRu4z;
    test_support::powerUpLine(chip, adapter, kChips);
    ASSERT_FALSE(HasFatalFailure());
    LineHandle handle(chip);
    ASSERT_TRUE(handle.opened);
    const int h = handle.h;
    ASSERT_EQ(calls().address(h, kRead), 0);
    ASSERT_EQ(calls().select(h, adapter), 0) << calls().lastError(h);
    ASSERT_EQ(chip.detect(h), 0) << calls().lastError(h);
    ASSERT_EQ(chip.slaveCount(h), kChips);
    ASSERT_EQ(calls().address(h, kAddressed), 0);
    const std::uint32_t register6 = chip.holds(kAddressed, 6);
    const std::uint32_t register7 = chip.holds(kAddressed, 7);

    TempFolder folder;
    const int r = GetParam().step(h, folder);
    if (GetParam().succeeds) {
        EXPECT_EQ(r, 0) << calls().lastError(h);
    } else {
        EXPECT_NE(r, 0);
    }
    if (!GetParam().changesTheChip) {
        ASSERT_EQ(chip.holds(kAddressed, 6), register6) << "the chip's resolution changed";
        ASSERT_EQ(chip.holds(kAddressed, 7), register7) << "the chip's resolution changed";
    }

    const test_support::MarkedRead read = chip.markedRead(h, true);
    ASSERT_EQ(read.result, 0) << calls().lastError(h);
    EXPECT_TRUE(test_support::rightPositions(read));
}

INSTANTIATE_TEST_SUITE_P(Lines, KeptResolution, ::testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return std::to_string(info.index); });

}  // namespace
