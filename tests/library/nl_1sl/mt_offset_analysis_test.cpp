// The offset analysis's curves, statistics and offset on small sample runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "library/nl_1sl/mt_offset_analysis.h"

namespace {

using namespace mt_offset::analysis;

// Samples are added to whatever the analysis already holds, and the whole curve is returned, so a
// second call on the same object also gives the earlier values.
std::vector<std::int64_t> feed(OffsetAnalysis& analysis, const std::vector<Sample>& samples, CurveKey key) {
    for (const Sample& s : samples) {
        analysis.addData(s);
    }
    return analysis.curve(key).values;
}

TEST(OffsetAnalysisTest, CurvesKeepTheirKeys) {
    OffsetAnalysis analysis(16, 8);
    analysis.addData({.singleTurn = 1000, .multiTurn = 7});
    analysis.addData({.singleTurn = 1010, .multiTurn = 9});
    EXPECT_EQ(analysis.curve(kRawMt).values, (std::vector<std::int64_t>{7, 9}));
    EXPECT_EQ(analysis.curve(kRawSt).values, (std::vector<std::int64_t>{1000, 1010}));
    EXPECT_EQ(analysis.curve(kStepSt).values, (std::vector<std::int64_t>{10}));
    EXPECT_EQ(analysis.curve(kStepMt).values, (std::vector<std::int64_t>{2}));
    // Distances are running sums of the steps and start with a 0 for the first sample, so they are
    // one entry longer than the step curves.
    EXPECT_EQ(analysis.curve(kDistanceMt).values, (std::vector<std::int64_t>{0, 2}));
    EXPECT_EQ(analysis.curve(kDistanceSt).values, (std::vector<std::int64_t>{0, 10}));
}

struct StepCase {
    unsigned bits;
    std::uint32_t from;
    std::uint32_t to;
    std::int64_t step;
};

TEST(OffsetAnalysisTest, SingleTurnStepsWrapIntoHalfThePeriod) {
    // A step is the difference modulo 2^bits, taken into [-half, half). From 65530 to 5 the
    // difference is -65525, and adding 65536 gives 11. Exactly half a period comes out negative in
    // either direction, as the two 32768 cases show.
    const StepCase cases[] = {
        {16, 65530, 5, 11},
        {16, 5, 65530, -11},
        {16, 0, 32768, -32768},
        {16, 32768, 0, -32768},
        {16, 0x12345, 0x10000, -0x2345},
        {31, 0, 0x40000000u, -0x40000000},
        {31, 0x7FFFFFFFu, 0, 1},
        {4, 15, 1, 2},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bits << " bits, " << c.from << " -> " << c.to);
        OffsetAnalysis analysis(c.bits, 0);
        EXPECT_EQ(feed(analysis, {{.singleTurn = c.from}, {.singleTurn = c.to}}, kStepSt),
                  (std::vector<std::int64_t>{c.step}));
        EXPECT_EQ(analysis.totalDistanceSt(), c.step);
    }
}

TEST(OffsetAnalysisTest, FirstSampleGivesNoStepButAZeroDistance) {
    OffsetAnalysis analysis(16, 8);
    analysis.addData({.singleTurn = 123, .multiTurn = 4});
    EXPECT_TRUE(analysis.curve(kStepSt).values.empty());
    EXPECT_TRUE(analysis.curve(kStepMt).values.empty());
    EXPECT_EQ(analysis.curve(kDistanceMt).values, (std::vector<std::int64_t>{0}));
    EXPECT_EQ(analysis.curve(kDistanceSt).values, (std::vector<std::int64_t>{0}));
    EXPECT_EQ(analysis.totalDistanceSt(), 0);
}

TEST(OffsetAnalysisTest, DeviationFollowsAcrossTheWrap) {
    // s 4, m 2, multiturn 0: the raw deviation is the single-turn value taken into [-8, 8):
    // 6, 7, -8, -7, unwrapped to 6, 7, 8, 9.
    OffsetAnalysis analysis(4, 2);
    EXPECT_EQ(feed(analysis, {{6, 0}, {7, 0}, {8, 0}, {9, 0}}, kDeviation),
              (std::vector<std::int64_t>{6, 7, 8, 9}));
    // Back down again the same way.
    EXPECT_EQ(feed(analysis, {{7, 0}, {5, 0}}, kDeviation), (std::vector<std::int64_t>{6, 7, 8, 9, 7, 5}));
    // The multiturn value scaled up by s - m counts against the single-turn value.
    OffsetAnalysis scaled(6, 4);
    // With s - m = 2 the multiturn value 2 counts as 2 * 4 = 8, leaving 9 - 8 = 1.
    EXPECT_EQ(feed(scaled, {{.singleTurn = 9, .multiTurn = 2}}, kDeviation), (std::vector<std::int64_t>{1}));
}

TEST(OffsetAnalysisTest, StatisticsOfACurve) {
    OffsetAnalysis analysis(16, 8);
    feed(analysis, {{5, 0}, {1, 0}, {9, 0}, {2, 0}}, kRawSt);
    const CurveStatistics& st = analysis.curve(kRawSt).statistics;
    EXPECT_EQ(st.minimum, 1);
    EXPECT_EQ(st.maximum, 9);
    EXPECT_EQ(st.sum, 17);
    EXPECT_EQ(st.count, 4);
    EXPECT_EQ(st.last, 2);
    // The sum is 5 + 1 + 9 + 2 = 17, and 17 / 4 = 4.25.
    EXPECT_DOUBLE_EQ(st.mean.value(), 4.25);
}

struct OffsetCase {
    unsigned s;
    unsigned m;
    std::vector<std::uint32_t> singleTurn;  // multiturn value 0 throughout
    std::int32_t offset;
};

TEST(OffsetAnalysisTest, OffsetFromTheDeviationsMidpoint) {
    // The midpoint of the lowest and highest deviation is divided by 2^(s - m), rounding down both
    // times. For 60 and 61 with s = 6, subtracting 64 gives -4 and -3; their midpoint -3.5 becomes
    // -4, and -4 / 4 is -1. In the first case the jump from -3 to 5 is exactly half the period of
    // 16 and is kept as it is, unlike a single-turn step of that size, which would turn negative.
    const OffsetCase cases[] = {
        {4, 2, {13, 5}, 0},      // deviation -3 .. 5: midpoint 1, shifted by 2 gives 0
        {6, 4, {9, 10, 11}, 2},  // 9 .. 11: midpoint 10 is multiturn step 2
        {6, 4, {60, 61}, -1},    // -4 .. -3: midpoint -4 rounds down to step -1
        {8, 8, {200}, -56},      // s = m: the deviation itself, taken into [-128, 128)
        {8, 4, {}, 0},           // no samples
    };
    for (const OffsetCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "s " << c.s << " m " << c.m << " offset " << c.offset);
        // Each case needs a fresh analysis, because the minimum and maximum cover every sample
        // added so far.
        OffsetAnalysis analysis(c.s, c.m);
        for (const std::uint32_t st : c.singleTurn) {
            analysis.addData({.singleTurn = st, .multiTurn = 0});
        }
        EXPECT_EQ(analysis.calcOffset(), c.offset);
    }
}

TEST(OffsetAnalysisTest, BitCountsTheArithmeticHolds) {
    EXPECT_TRUE(OffsetAnalysis::validBitCounts(31, 31));
    EXPECT_TRUE(OffsetAnalysis::validBitCounts(0, 0));
    EXPECT_TRUE(OffsetAnalysis::validBitCounts(20, 8));
    // The single-turn count may be at most 31, and the multiturn count may not exceed it: with 8
    // and 9 the scaling shift s - m would be negative. Equal counts are allowed and give a shift
    // of 0.
    EXPECT_FALSE(OffsetAnalysis::validBitCounts(32, 8));
    EXPECT_FALSE(OffsetAnalysis::validBitCounts(8, 9));
}

}  // namespace
