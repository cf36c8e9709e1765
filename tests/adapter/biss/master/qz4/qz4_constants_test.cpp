/*
 * Converts physical values to QZ4 register codes and back for the master clock, the frame rate and
 * the register clock divisor, and checks the fixed sets of interfaces and CRC polynomials. Tables
 * of value and expected code drive the rounding; single codes then go the other way. No controller
 * or chip takes part, so the tests do not depend on each other.
 */
#include "adapter/biss/master/qz4/qz4_constants.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using biss::master::Qz4Constants;
using biss::master::Qz4Vo5zConstants;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct Rounding {
    double value;
    unsigned code;
};

TEST(Qz4Constants, MasterClockRoundsToTheNearestClockAndNeverToCode16) {
    // The pairs fit 20 MHz / (2 * (code + 1)) up to code 15, so 9 gives 1 MHz. Values beyond
    // either end take the end code.
    const Rounding cases[] = {{1e6, 9}, {2e6, 4},   {600e3, 15}, {550e3, 17},   {62.5e3, 31},
                              {1e9, 0}, {10.0, 31}, {0.0, 31},   {kInfinity, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(Qz4Constants::masterClockValue.roundParameterByValue(c.value), c.code) << c.value;
    }
    EXPECT_DOUBLE_EQ(Qz4Constants::masterClockValue.calcByParameter(15), 625e3);
    EXPECT_DOUBLE_EQ(Qz4Constants::masterClockValue.calcByParameter(18), 1e6 / 3);
    EXPECT_THROW(Qz4Constants::masterClockValue.calcByParameter(16), std::out_of_range);
    // Each code but 16 has to survive the round trip, so no two of them share a clock.
    for (unsigned code = 0; code < 32; ++code) {
        if (code != 16) {
            const double clock =
                Qz4Constants::masterClockValue.calcByParameter(static_cast<unsigned char>(code));
            EXPECT_EQ(Qz4Constants::masterClockValue.roundParameterByValue(clock), code);
        }
    }
}

TEST(Qz4Constants, FrameRateTakesInfinityZeroAndBothRanges) {
    // Up to 123 the rate is 1 MHz / (code + 1), from 128 it is 32 kHz / (code - 127): 131 gives 8
    // kHz. 5 MHz is finite and takes code 0, not 124.
    const Rounding cases[] = {{kInfinity, 124}, {0.0, 125}, {250.0, 255}, {1e6, 0},
                              {8e3, 131},       {5e6, 0},   {100.0, 125}};
    for (const auto& c : cases) {
        EXPECT_EQ(Qz4Constants::frameRateValue.roundParameterByValue(c.value), c.code) << c.value;
    }
    EXPECT_EQ(Qz4Constants::frameRateValue.calcByParameter(124), kInfinity);
    EXPECT_EQ(Qz4Constants::frameRateValue.calcByParameter(126), 0.0);
    EXPECT_DOUBLE_EQ(Qz4Constants::frameRateValue.calcByParameter(123), 1e6 / 124);
    EXPECT_DOUBLE_EQ(Qz4Constants::frameRateValue.calcByParameter(128), 32000.0);
}

TEST(Qz4Constants, RegisterClockDivisorIsAPowerOfTwo) {
    // The divisor is 2 to the power of code + 1. 3.0 lies halfway between 2 and 4 and goes up.
    const Rounding cases[] = {{10.0, 2}, {2.0, 0}, {256.0, 7}, {1000.0, 7}, {0.0, 0}, {2.8, 0}, {3.0, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(Qz4Constants::bissBRegisterCommunicationClockDivisor.roundParameterByValue(c.value), c.code)
            << c.value;
    }
    EXPECT_DOUBLE_EQ(Qz4Constants::bissBRegisterCommunicationClockDivisor.calcByParameter(2), 8.0);
    EXPECT_THROW(Qz4Constants::bissBRegisterCommunicationClockDivisor.roundParameterByValue(-4.0),
                 std::domain_error);
}

TEST(Qz4Constants, FixedSets) {
    EXPECT_EQ(
        Qz4Constants::SUPPORTED_PHYSICAL_INTERFACES,
        (std::set<biss::PhysicalInterface>{biss::PhysicalInterface::TTL, biss::PhysicalInterface::RS422}));
    EXPECT_TRUE(Qz4Constants::HARDWARE_SUPPORTED_CRC_POLYNOMIALS.empty());
    const auto& vo5z = Qz4Vo5zConstants::HARDWARE_SUPPORTED_CRC_POLYNOMIALS;
    EXPECT_EQ(vo5z.size(), 7u);
    EXPECT_EQ(vo5z.at(0x190D9), 16);
    EXPECT_EQ(vo5z.at(0x43), 6);
    EXPECT_EQ(vo5z.count(0x42), 0u);
}

}  // namespace
