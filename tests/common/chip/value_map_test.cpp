/*
 * Exercises the conversion between physical values and register codes. A map is a list of code
 * ranges, each with one function from code to value and one from value to code; frameRates and
 * spiClock build two such maps that several tests share. The tests cover rounding to the nearest
 * code, lookup by code, the precedence of earlier ranges, infinite and NaN input, and clamping to
 * a range or to the 64-bit limits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "common/chip/parameter_value_map.h"

namespace {

using U8Map = chip::ParameterValueToValueMap<unsigned char>;
using U8Range = U8Map::Mapper;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A frame-rate table: 1 MHz / (code + 1), a free-running code, a stopped code, then a slow range.
U8Map frameRates() {
    // Codes 126 and 127 belong to no range. The two functions of a range undo each other: code 3
    // gives 1e6 / 4 = 250e3, and 1e6 / 250e3 - 1 = 3. In the last range code 128 gives 32e3 and
    // code 255 gives 32e3 / 128 = 250.
    return U8Map{
        U8Range(
            0, 123, [](unsigned char c) { return 1e6 / (c + 1); },
            [](double v) { return chip::codeFromDouble(std::round(1e6 / v - 1)); }),
        U8Range(
            124, 124, [](unsigned char) { return inf; }, [](double) { return 124LL; }),
        U8Range(
            125, 125, [](unsigned char) { return 0.0; }, [](double) { return 125LL; }),
        U8Range(
            128, 255, [](unsigned char c) { return 32e3 / (c - 127); },
            [](double v) { return chip::codeFromDouble(std::round(32e3 / v + 127)); }),
    };
}

// The bridge's SPI clock: 6 MHz / (divisor + 1) over 16-bit divisors.
chip::ParameterValueToValueMap<unsigned short> spiClock() {
    using R = chip::ParameterValueToValueMap<unsigned short>::Mapper;
    // A frequency of 0 makes the quotient infinite, which saturates and is clamped to 65535. At
    // 1e12 the formula gives -1, which is clamped to 0.
    return {R(
        0, 65535, [](unsigned short d) { return 6e6 / (d + 1); },
        [](double f) { return chip::codeFromDouble(std::floor(6e6 / f + 0.5) - 1); })};
}

TEST(ValueMap, RoundsToTheNearestCode) {
    const U8Map rates = frameRates();
    const auto clock = spiClock();
    struct Case {
        double value;
        unsigned code;
    };
    // For 5e6 the first range computes -0.8, which rounds to -1 and is clamped to code 0. Both
    // infinities go to code 124, the one code with an infinite value.
    for (const Case c : {Case{inf, 124}, Case{250e3, 3}, Case{1e6, 0}, Case{5e6, 0}, Case{0.0, 125},
                         Case{32e3, 128}, Case{250.0, 255}, Case{-inf, 124}}) {
        EXPECT_EQ(rates.roundParameterByValue(c.value), c.code) << c.value;
    }
    for (const Case c : {Case{1e6, 5}, Case{6e6, 0}, Case{1e12, 0}, Case{0.0, 65535}, Case{-1.0, 0},
                         Case{inf, 0}, Case{91.0, 65535}}) {
        EXPECT_EQ(clock.roundParameterByValue(c.value), c.code) << c.value;
    }
}

TEST(ValueMap, ConvertsCodesWithinRangesOnly) {
    const U8Map rates = frameRates();
    EXPECT_DOUBLE_EQ(rates.calcByParameter(3), 250e3);
    EXPECT_TRUE(std::isinf(rates.calcByParameter(124)));
    EXPECT_DOUBLE_EQ(rates.calcByParameter(255), 250.0);
    // The codes lie between two ranges, inside the lowest and highest code of the map, so checking
    // only those two limits would not catch them.
    for (unsigned char gap : {126, 127}) {
        try {
            static_cast<void>(rates.calcByParameter(gap));
            ADD_FAILURE() << "code in a gap converted";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "Parameter value is out of range");
        }
    }
    EXPECT_EQ(rates.getLowestCode(), 0u);
    EXPECT_EQ(rates.getHighestCode(), 255u);
}

TEST(ValueMap, EarlierRangeWinsTiesAndOverlaps) {
    const U8Map map{
        U8Range(
            10, 20, [](unsigned char c) { return 8.0 + (c - 10); }, [](double) { return 10LL; }),
        U8Range(
            15, 30, [](unsigned char) { return 12.0; }, [](double) { return 15LL; }),
    };
    // The first range could express 10.0 with code 12, but its value-to-code function answers 10
    // whatever the input, so the value it offers is 8.
    EXPECT_EQ(map.roundParameterByValue(10.0), 10);  // 8 and 12 are equally far
    EXPECT_EQ(map.roundParameterByValue(11.0), 15);
    // The first range gives 8 + (15 - 10) = 13 for this code, where the second would give 12.
    EXPECT_DOUBLE_EQ(map.calcByParameter(15), 13.0);  // overlap belongs to the first range
    // An infinite value takes the first range with an infinite value, even the first range.
    const U8Map infiniteFirst{
        U8Range(
            0, 0, [](unsigned char) { return inf; }, [](double) { return 0LL; }),
        U8Range(
            1, 1, [](unsigned char) { return inf; }, [](double) { return 1LL; }),
    };
    EXPECT_EQ(infiniteFirst.roundParameterByValue(inf), 0);
}

TEST(ValueMap, EmptyMapAndNotANumberAreErrors) {
    const U8Map empty{};
    // The lowest code is above the highest, so a loop from one to the other takes no steps on an
    // empty map.
    EXPECT_EQ(empty.getLowestCode(), 0xFFFFFFFFu);
    EXPECT_EQ(empty.getHighestCode(), 0u);
    try {
        static_cast<void>(empty.roundParameterByValue(1.0));
        ADD_FAILURE() << "empty map rounded";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Parameter value map empty");
    }
    // NaN compares false with every number, so no code could be called nearest; it is reported as
    // an error.
    EXPECT_THROW(static_cast<void>(frameRates().roundParameterByValue(nan)), std::domain_error);
    EXPECT_THROW(static_cast<void>(spiClock().roundParameterByValue(nan)), std::domain_error);
}

TEST(ValueMap, MapperClampsItsCodeFunction) {
    const U8Range range(
        10, 20, [](unsigned char c) { return double(c); }, [](double v) { return chip::codeFromDouble(v); });
    EXPECT_EQ(range.nearestParameterValue(-5.0), 10);
    // The code function saturates at the 64-bit minimum first, and the mapper then raises that to
    // 10.
    EXPECT_EQ(range.nearestParameterValue(-1e300), 10);
    // codeFromDouble cuts off the fraction, so 15.9 gives 15; a range that wants rounding has to
    // do it in its own function.
    EXPECT_EQ(range.nearestParameterValue(15.9), 15);
    EXPECT_EQ(range.nearestParameterValue(300.0), 20);
    EXPECT_EQ(range.nearestParameterValue(inf), 20);
    EXPECT_THROW(static_cast<void>(range.nearestParameterValue(nan)), std::domain_error);
    EXPECT_DOUBLE_EQ(range.valueOf(99), 99.0);  // no range check
}

TEST(ValueMap, CodeFromDoubleSaturatesInsteadOfOverflowing) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    struct Case {
        double value;
        std::int64_t code;
    };
    // 9223372036854775808 is 2^63, one more than the largest 64-bit code, so it saturates. Its
    // negative is exactly the minimum. The last row is the largest double below 2^63, 1024 less,
    // and has to convert exactly.
    for (const Case c :
         {Case{3.7, 3}, Case{-3.7, -3}, Case{0.0, 0}, Case{inf, max}, Case{-inf, min}, Case{1e300, max},
          Case{-1e300, min}, Case{9223372036854775808.0, max}, Case{-9223372036854775808.0, min},
          Case{9223372036854774784.0, 9223372036854774784}}) {
        EXPECT_EQ(chip::codeFromDouble(c.value), c.code) << c.value;
    }
    EXPECT_THROW(static_cast<void>(chip::codeFromDouble(nan)), std::domain_error);
}

TEST(ValueMap, IteratorIsAPositionInTheMap) {
    const U8Map rates = frameRates();
    // begin takes a code, so a physical value has to be rounded to one first; 250e3 becomes code
    // 3.
    const auto it = rates.begin(rates.roundParameterByValue(250e3));
    EXPECT_EQ(it.getCode(), 3u);
    EXPECT_FALSE(it.isEnd());
    EXPECT_DOUBLE_EQ(*it, 250e3);
    EXPECT_EQ(it, rates.begin(3));
    EXPECT_NE(it, rates.begin(4));
}

}  // namespace
