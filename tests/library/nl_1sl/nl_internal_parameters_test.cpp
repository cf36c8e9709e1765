/*
 * Checks the list that maps an internal parameter number to areas of banked registers. The
 * bit-range parser is tested against literal bit lists, values are assembled from given register
 * contents, and the whole list is compared with a table written out here. That comparison runs its
 * expected ranges through the same parser, so it relies on the parser test. No handle or bus is
 * involved.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "library/nl_1sl/nl_internal_parameters.h"

namespace {

using zemo::chip::ParameterWithBank;

TEST(NLInternalParameters, BitRangesParse) {
    // The number after the colon comes first in the result, so the order of the text matters:
    // "3:0" gives 0, 1, 2, 3 and "0:3" gives the reverse.
    const std::pair<const char*, std::vector<int>> good[] = {
        {"12", {12}}, {"3:0", {0, 1, 2, 3}}, {"0:3", {3, 2, 1, 0}}, {"7:6", {6, 7}}};
    for (const auto& [text, bits] : good) {
        EXPECT_EQ(ParameterWithBank::parseBitRange(text), bits) << text;
    }
    for (const char* bad : {"3:", "a:1", "", ":3", "1:2:3"}) {
        SCOPED_TRACE(bad);
        // Caught by hand rather than with EXPECT_THROW because the code and the message, which
        // quotes the rejected text, are checked too.
        try {
            ParameterWithBank::parseBitRange(bad);
            ADD_FAILURE() << "accepted";
        } catch (const zemo::chip::InvalidBitRange& e) {
            EXPECT_EQ(e.code(), 100);
            EXPECT_EQ(std::string(e.what()), std::string("Invalid bit range: ") + bad + ".");
        }
    }
}

TEST(NLInternalParameters, ValuesAssembleFromTheRegisters) {
    const NL_1SL::InternalParameters list;
    struct Case {
        int number;
        std::vector<std::uint32_t> registers;
        std::uint64_t value;
    };
    // One register value per area, in area order. Parameter 5 takes bit 0 from bit 7 of the first
    // register and bits 8:1 from the second, so {0x80, 0xFF} gives 1 + (0xFF << 1) = 0x1FF, while
    // 0x7F leaves bit 0 clear.
    const Case cases[] = {
        {5, {0x80, 0xFF}, 0x1FF}, {5, {0x7F, 0x00}, 0},        {0, {0xC0, 0x01}, 0x07},
        {17, {0xA5}, 0xA},        {18, {0xA5}, 0x5},           {6, {1, 2, 3, 4, 5, 6}, 0x060504030201},
        {20, {0x1F}, 0xF},        {21, {0x34, 0x112}, 0x1234},  // only the low byte of each register counts
    };
    for (const Case& c : cases) {
        EXPECT_EQ(list.at(c.number).value(c.registers).to_ullong(), c.value) << c.number;
    }
    // An empty register list yields 0, whereas more registers than the parameter has areas, here
    // three for two, is an error.
    EXPECT_EQ(list.at(5).value({}).to_ullong(), 0u);
    EXPECT_THROW(list.at(5).value({1, 2, 3}), std::out_of_range);
}

// The internal parameters, number by number: each area as value bits, bank, register and register
// bits, the first area the least significant; then the value's width.
struct AreaRow {
    const char* valueBits;
    // Needed to tell registers apart: register 32 belongs to parameter 0 in bank 1 and to
    // parameter 6 in bank 2.
    std::uint8_t bank;
    int reg;
    const char* registerBits;
};
struct InternalRow {
    int number;
    std::vector<AreaRow> areas;
    std::size_t width;
};
// The numbers do not follow the register order: 10 is register 67 but 11 is 66, and 24 to 29 run
// down from 125 to 120.
const InternalRow kInternalParameters[] = {
    {0, {{"1:0", 1, 32, "7:6"}, {"9:2", 1, 33, "7:0"}}, 10},
    {1, {{"1:0", 1, 34, "7:6"}, {"9:2", 1, 35, "7:0"}}, 10},
    {2, {{"1:0", 1, 36, "7:6"}, {"9:2", 1, 37, "7:0"}}, 10},
    {3, {{"1:0", 1, 38, "7:6"}, {"9:2", 1, 39, "7:0"}}, 10},
    {4, {{"1:0", 1, 40, "7:6"}, {"9:2", 1, 41, "7:0"}}, 10},
    {5, {{"0", 1, 42, "7"}, {"8:1", 1, 43, "7:0"}}, 9},
    {6,
     {{"7:0", 2, 32, "7:0"},
      {"15:8", 2, 33, "7:0"},
      {"23:16", 2, 34, "7:0"},
      {"31:24", 2, 35, "7:0"},
      {"39:32", 2, 36, "7:0"},
      {"47:40", 2, 37, "7:0"}},
     48},
    {7,
     {{"7:0", 2, 38, "7:0"},
      {"15:8", 2, 39, "7:0"},
      {"23:16", 2, 40, "7:0"},
      {"31:24", 2, 41, "7:0"},
      {"39:32", 2, 42, "7:0"},
      {"47:40", 2, 43, "7:0"}},
     48},
    {8,
     {{"7:0", 2, 44, "7:0"}, {"15:8", 2, 45, "7:0"}, {"23:16", 2, 46, "7:0"}, {"31:24", 2, 47, "7:0"}},
     32},
    {9, {{"7:0", 32, 65, "7:0"}}, 8},
    {10, {{"7:0", 32, 67, "7:0"}}, 8},
    {11, {{"7:0", 32, 66, "7:0"}}, 8},
    {12, {{"7:0", 32, 68, "7:0"}}, 8},
    {13, {{"7:0", 32, 69, "7:0"}}, 8},
    {14, {{"7:0", 32, 70, "7:0"}}, 8},
    {15, {{"7:0", 32, 71, "7:0"}}, 8},
    {16,
     {{"7:0", 32, 72, "7:0"}, {"15:8", 32, 73, "7:0"}, {"23:16", 32, 74, "7:0"}, {"31:24", 32, 75, "7:0"}},
     32},
    {17, {{"3:0", 32, 76, "7:4"}}, 4},
    {18, {{"3:0", 32, 76, "3:0"}}, 4},
    {19, {{"1:0", 32, 77, "3:2"}}, 2},
    {20, {{"3:0", 32, 94, "3:0"}}, 4},
    {21, {{"7:0", 32, 78, "7:0"}, {"15:8", 32, 79, "7:0"}}, 16},
    {22, {{"7:0", 32, 116, "7:0"}, {"15:8", 32, 117, "7:0"}}, 16},
    {23, {{"7:0", 32, 118, "7:0"}}, 8},
    {24, {{"7:0", 32, 125, "7:0"}}, 8},
    {25, {{"7:0", 32, 124, "7:0"}}, 8},
    {26, {{"7:0", 32, 123, "7:0"}}, 8},
    {27, {{"7:0", 32, 122, "7:0"}}, 8},
    {28, {{"7:0", 32, 121, "7:0"}}, 8},
    {29, {{"7:0", 32, 120, "7:0"}}, 8},
    {30, {{"7:0", 32, 127, "7:0"}}, 8},
    {31, {{"7:0", 32, 126, "7:0"}}, 8},
};

TEST(NLInternalParameters, EveryParameterOfTheList) {
    const NL_1SL::InternalParameters list;
    for (const InternalRow& row : kInternalParameters) {
        SCOPED_TRACE(row.number);
        const auto& areas = list.at(row.number).areas();
        // Has to be fatal: the loop below indexes row.areas by the size of the list's areas and
        // would run past the end if that were larger.
        ASSERT_EQ(areas.size(), row.areas.size());
        std::size_t width = 0;
        for (std::size_t i = 0; i < areas.size(); ++i) {
            EXPECT_EQ(areas[i].valueBits, ParameterWithBank::parseBitRange(row.areas[i].valueBits)) << i;
            EXPECT_EQ(areas[i].bank, row.areas[i].bank) << i;
            EXPECT_EQ(areas[i].reg, row.areas[i].reg) << i;
            EXPECT_EQ(areas[i].registerBits, ParameterWithBank::parseBitRange(row.areas[i].registerBits))
                << i;
            width += areas[i].valueBits.size();
        }
        // The areas together must fill the value exactly; for parameter 0 that is 2 + 8 = 10 bits.
        EXPECT_EQ(width, row.width);
    }
    EXPECT_THROW(list.at(32), zemo::chip::InvalidParameter);
}

TEST(NLInternalParameters, TheListHoldsNumbers0To31) {
    const NL_1SL::InternalParameters list;
    EXPECT_EQ(list.at(6).areas().size(), 6u);
    EXPECT_EQ(list.at(6).areas()[0].bank, 2);
    EXPECT_EQ(list.at(6).areas()[0].reg, 32);
    EXPECT_EQ(list.at(31).areas()[0].reg, 126);
    try {
        list.at(32);
        ADD_FAILURE() << "found 32";
    } catch (const zemo::chip::InvalidParameter& e) {
        // Looking up an unknown number has its own code, 102, distinct from the 100 of a malformed
        // bit range.
        EXPECT_EQ(e.code(), 102);
        EXPECT_STREQ(e.what(), "Invalid parameter number: 32.");
    }
    EXPECT_THROW(list.at(-4), zemo::chip::InvalidParameter);
}

}  // namespace
