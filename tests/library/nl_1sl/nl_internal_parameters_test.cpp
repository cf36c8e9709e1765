#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/nl_1sl/nl_internal_parameters.h"

namespace {

using zemo::chip::ParameterWithBank;

TEST(NLInternalParameters, BitRangesParse) {
    const std::pair<const char*, std::vector<int>> good[] = {
        {"12", {12}}, {"3:0", {0, 1, 2, 3}}, {"0:3", {3, 2, 1, 0}}, {"7:6", {6, 7}}};
    for (const auto& [text, bits] : good) {
        EXPECT_EQ(ParameterWithBank::parseBitRange(text), bits) << text;
    }
    for (const char* bad : {"3:", "a:1", "", ":3", "1:2:3"}) {
        SCOPED_TRACE(bad);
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
    const Case cases[] = {
        {5, {0x80, 0xFF}, 0x1FF}, {5, {0x7F, 0x00}, 0},        {0, {0xC0, 0x01}, 0x07},
        {17, {0xA5}, 0xA},        {18, {0xA5}, 0x5},           {6, {1, 2, 3, 4, 5, 6}, 0x060504030201},
        {20, {0x1F}, 0xF},        {21, {0x34, 0x112}, 0x1234},  // only the low byte of each register counts
    };
    for (const Case& c : cases) {
        EXPECT_EQ(list.at(c.number).value(c.registers).to_ullong(), c.value) << c.number;
    }
    EXPECT_EQ(list.at(5).value({}).to_ullong(), 0u);
    EXPECT_THROW(list.at(5).value({1, 2, 3}), std::out_of_range);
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
        EXPECT_EQ(e.code(), 102);
        EXPECT_STREQ(e.what(), "Invalid parameter number: 32.");
    }
    EXPECT_THROW(list.at(-4), zemo::chip::InvalidParameter);
}

}  // namespace
