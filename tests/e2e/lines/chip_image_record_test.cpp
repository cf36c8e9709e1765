// A write of one parameter into a chip whose settings the image holds, where the parameter lies in
// a register of the chip's readings that no read ever stored (RV16's ports, register 117), through
// the exports of the library loaded as hosts load it, over the RU4Z: the bits beside the parameter
// are the host's, as the image holds them, and nothing is read from the chip first.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "library_line_chips.h"
#include "sim/control.h"
#include "support/line_chip.h"
#include "support/sim_adapters.h"

namespace {

using test_support::LineHandle;

constexpr unsigned kChips = 3;
constexpr unsigned kWritten = 2;

struct Row {
    const char* name;
    /// The parameter, its register and its bits there, and the value written.
    std::uint32_t param;
    std::uint32_t address;
    std::uint32_t mask;
    std::uint32_t value;
    /// What the chip holds in the register, and what the host sets in the image alone, both
    /// beside the parameter.
    std::uint8_t chipHolds;
    std::uint32_t hostSets;
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

const Row kRows[] = {
    // Bit 1 of the ports register, beside the seven other ports.
    {"Rv16Port29", eRV16_PARAM_29, 117, 0x02, 1, 0x58, 0x24},
};

class HostsOwnReading : public ::testing::TestWithParam<Row> {};

// A handle that never read the line writes its image into slave 2 whole (the image holds that
// chip's settings then), and then one parameter into it.
TEST_P(HostsOwnReading, GoesBesideTheParameterWrittenIntoTheChipTheImageHolds) {
    const Row& row = GetParam();
    const test_support::LineChip& chip = test_lines::kRv16;
    const test_support::SimAdapter& adapter = test_support::kRu4z;
    test_support::powerUpLine(chip, adapter, kChips);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(sim_biss_set_register(kWritten, static_cast<std::uint8_t>(row.address), row.chipHolds), 0);
    LineHandle handle(chip);
    ASSERT_TRUE(handle.opened);
    const int h = handle.h;
    const test_support::LibraryCalls& calls = chip.calls;
    ASSERT_EQ(calls.tellSlaveCount(h, kChips), 0);
    ASSERT_EQ(calls.address(h, kWritten), 0);
    ASSERT_EQ(calls.select(h, adapter), 0) << calls.lastError(h);
    ASSERT_EQ(calls.writeParams(h, 0), 0) << calls.lastError(h);
    ASSERT_EQ(calls.setRegister(h, row.address, row.hostSets, test_support::kImageOnly), 0);

    std::uint32_t readsBefore = 0;
    std::uint8_t last = 0;
    ASSERT_EQ(sim_biss_register_reads(kWritten, &readsBefore, &last), 0);
    ASSERT_EQ(calls.setParam(h, row.param, row.value, test_support::kToTheChip), 0) << calls.lastError(h);
    const std::uint32_t lowest = row.mask & (~row.mask + 1u);
    const std::uint32_t wanted = (row.hostSets & ~row.mask) | ((row.value * lowest) & row.mask);
    EXPECT_EQ(chip.holds(kWritten, row.address), wanted) << "the chip's register";
    EXPECT_EQ(calls.image(h, row.address), wanted) << "the image's register";
    std::uint32_t reads = 0;
    ASSERT_EQ(sim_biss_register_reads(kWritten, &reads, &last), 0);
    EXPECT_EQ(reads, readsBefore) << "reads of the chip before the write";
}

INSTANTIATE_TEST_SUITE_P(Lines, HostsOwnReading, ::testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
