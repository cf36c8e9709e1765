// The single-channel analysis: preparation, reference curves, harmonic fit and adjust curve.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <utility>
#include <vector>

#include "calib/calib_class.h"
#include "calib/synthetic_rotation.h"

namespace {

using test_calib::HarmonicError;
using test_calib::kTwoPi;
using Samples = std::vector<std::int32_t>;
using Settings = std::initializer_list<std::pair<CAL_ConfigEnum, std::uint32_t>>;

// Drives a channel of a CALIBClass through its working order: settings, raw positions and, where
// needed, a reference, then preparation, harmonic analysis and adjust curve. The preparation
// unwraps the positions, checks the movement and lays the reference curve; the analysis turns the
// deviation from that curve into adjust results, and the adjust curve is built from the selected
// ones. The tests read the stored vectors after a step and compare them with tables, a direct
// calculation or the error put into a synthetic rotation. Others leave out or spoil a step and
// expect the matching status.
constexpr std::uint32_t kChannel = 3;

// Settings are applied in the given order, so a later call can override an earlier one. A failed
// ASSERT leaves only this helper; the calling test goes on.
void configure(CALIBClass& calib, Settings settings, std::uint32_t channel = kChannel) {
    for (const auto& [id, value] : settings) {
        ASSERT_EQ(calib.eCAL_Set_Cal_Cfg(channel, id, value), CAL_OK);
    }
}

Samples read(const CALIBClass& calib, CALIB_VectorEnum kind, std::uint32_t channel = kChannel) {
    Samples values(200000);
    // Goes in as the room in the buffer and comes back as the number of values. The longest run in
    // these tests has 100000 samples, so 200000 is enough.
    std::uint32_t count = static_cast<std::uint32_t>(values.size());
    if (calib.eGetVectorData(kind, static_cast<int>(channel), &count, values.data()) != CAL_OK) {
        return {};
    }
    values.resize(count);
    return values;
}

// Stores the raw positions and returns the status of the preparation alone. The local p stands in
// when the caller wants no periods, because a null pointer is refused with CAL_ERR_CONFIG.
std::uint32_t prepare(CALIBClass& calib, const Samples& raw, double* periods = nullptr) {
    double p = 0;
    EXPECT_EQ(
        calib.eCAL_Set_Cal_Data(kChannel, CAL_DATA_RAW, static_cast<std::uint32_t>(raw.size()), raw.data()),
        CAL_OK);
    return calib.eCal_PrepareData(kChannel, periods != nullptr ? periods : &p);
}

// Gives one value less than the input has; an empty or single-valued input gives an empty result.
Samples steps(const Samples& v) {
    Samples s;
    for (std::size_t i = 1; i < v.size(); ++i) {
        s.push_back(v[i] - v[i - 1]);
    }
    return s;
}

// An even rotation that wraps at modulus: with step 100 and modulus 4096, sample 41 is 4100 - 4096
// = 4. A backward run is written as step modulus - 100, which yields 0, 3996, 3896. The product is
// formed in 64 bits so that it cannot overflow before the remainder is taken.
Samples wrapped(std::uint32_t n, std::int32_t step, std::int32_t modulus, std::int32_t start = 0) {
    Samples v;
    for (std::uint32_t i = 0; i < n; ++i) {
        v.push_back(static_cast<std::int32_t>((start + std::int64_t{step} * i) % modulus));
    }
    return v;
}

// --- preparation ---------------------------------------------------------------------------

TEST(CalibPrepare, UnwrapsTheRawPositionsStepByStep) {
    // A step above a quarter period loses a period; then a step below minus a quarter gains one.
    struct Case {
        std::int32_t step, unwrapped;
    };
    // With 4096 counts the quarter is 1024. Step 1025 drops to -3071 and, being below -1024, rises
    // back to 1025. Step 3072 drops to -1024, which is not below the limit and stays. Step -5000
    // gains one period and ends at -904.
    for (const Case& c : {Case{100, 100}, Case{1024, 1024}, Case{1025, 1025}, Case{2000, 2000},
                          Case{3071, 3071}, Case{3072, -1024}, Case{3500, -596}, Case{-1024, -1024},
                          Case{-1025, 3071}, Case{-2000, 2096}, Case{-4000, 96}, Case{-5000, -904}}) {
        CALIBClass calib;
        configure(calib, {{CAL_CFG_COUNTS_PER_PERIOD, 4096}, {CAL_CFG_REVOLUTION_CHECK, 0}});
        // The returned status is left aside here, as only the unwrapped step between the two
        // samples counts.
        prepare(calib, {10000, 10000 + c.step});
        EXPECT_EQ(steps(read(calib, CALIB_VECTOR_CONTINUOUS)), Samples{c.unwrapped}) << c.step;
    }

    // 0, 100, ..., 4000, 0, 100, ...: the step 4000 -> 0 becomes +96.
    CALIBClass calib;
    configure(calib, {{CAL_CFG_COUNTS_PER_PERIOD, 4096}});
    Samples raw;
    for (int i = 0; i < 100; ++i) {
        raw.push_back((i % 41) * 100);
    }
    EXPECT_EQ(prepare(calib, raw), CAL_OK);
    const Samples cont = read(calib, CALIB_VECTOR_CONTINUOUS);
    ASSERT_EQ(cont.size(), 100u);
    for (std::size_t i = 1; i < cont.size(); ++i) {
        EXPECT_EQ(cont[i] - cont[i - 1], i % 41 == 0 ? 96 : 100) << i;
    }
}

TEST(CalibPrepare, ChecksTheMovement) {
    struct Case {
        const char* what;
        Samples raw;
        Settings settings;
        std::uint32_t expected;
        // Whole periods recorded by the preparation, even when it refuses the movement: 99 steps
        // of 600 are 59400 counts or 14.5 periods, recorded as 14 beside CAL_ERR_TOO_FAST.
        std::uint32_t revolutions;
    };
    Samples irregularFast = wrapped(100, 600, 4096);
    // Sample 50 now comes 1000 counts after sample 49, and sample 51 only 200 after sample 50,
    // while the mean step stays the same. The run is thus irregular as well as too fast.
    irregularFast[50] = static_cast<std::int32_t>((irregularFast[49] + 1000) % 4096);
    // Limits for 4096 counts: one period needs a span of 4096 - 512 = 3584, so 3500 fails and 3600
    // passes. The speed limit is 4096 / 8 = 512 counts per sample, which itself still passes. Five
    // samples with steps of 50 give a mean of 200 / 5 = 40, so even steps look uneven; with 64
    // samples the mean is 3150 / 64, about 49.
    const Case cases[] = {
        // Step deviation: the sums are divided by the sample count, not by the number of steps.
        {"5 samples, 4 even steps",
         {0, 50, 100, 150, 200},
         {{CAL_CFG_REVOLUTION_CHECK, 0}},
         CAL_ERR_IRREGULAR,
         0},
        {"64 samples, even steps", wrapped(64, 50, 4096), {{CAL_CFG_REVOLUTION_CHECK, 0}}, CAL_OK, 0},
        {"check switched off",
         {0, 50, 100, 150, 200},
         {{CAL_CFG_REVOLUTION_CHECK, 0}, {CAL_CFG_STEP_DEVIATION_LIMIT, 0}},
         CAL_OK,
         0},
        {"back and forth", {0, 50, 0, 50, 0, 50, 0}, {{CAL_CFG_REVOLUTION_CHECK, 0}}, CAL_ERR_IRREGULAR, 0},
        // Revolutions: one period with 1/8 tolerance, or at least n periods.
        {"span 3500 < 4096 - 512", wrapped(351, 10, 4096), {}, CAL_ERR_TOO_SLOW, 0},
        {"span 3600 within tolerance", wrapped(361, 10, 4096), {}, CAL_OK, 0},
        {"span 9900", wrapped(100, 100, 4096), {}, CAL_OK, 2},
        {"revolution check off", wrapped(351, 10, 4096), {{CAL_CFG_REVOLUTION_CHECK, 0}}, CAL_OK, 0},
        {"1.5 of 2 periods", wrapped(615, 10, 4096), {{CAL_CFG_REVOLUTION_CHECK, 2}}, CAL_ERR_TOO_SLOW, 1},
        {"2.2 of 2 periods", wrapped(902, 10, 4096), {{CAL_CFG_REVOLUTION_CHECK, 2}}, CAL_OK, 2},
        {"standing still", Samples(100, 1234), {}, CAL_ERR_TOO_SLOW, 0},
        // Speed: more than 1/8 period per sample.
        {"600 counts per sample", wrapped(100, 600, 4096), {}, CAL_ERR_TOO_FAST, 14},
        {"too fast beats irregular", irregularFast, {}, CAL_ERR_TOO_FAST, 14},
        {"512 counts per sample", wrapped(100, 512, 4096), {}, CAL_OK, 12},
    };
    for (const Case& c : cases) {
        CALIBClass calib;
        configure(calib, {{CAL_CFG_COUNTS_PER_PERIOD, 4096}});
        // The case's own settings come second, on top of the common period.
        configure(calib, c.settings);
        EXPECT_EQ(prepare(calib, c.raw), c.expected) << c.what;
        // This vector is indexed by channel, not by sample.
        EXPECT_EQ(read(calib, CALIB_VECTOR_REVOLUTIONS)[kChannel], std::int32_t(c.revolutions)) << c.what;
    }
}

TEST(CalibPrepare, ReportsPeriodsAndWholePeriods) {
    CALIBClass calib;
    configure(calib, {{CAL_CFG_COUNTS_PER_PERIOD, 4096}});
    double periods = 0;
    EXPECT_EQ(prepare(calib, wrapped(100, 100, 4096), &periods), CAL_OK);
    // 100 samples have 99 steps, so the run spans 9900 counts or about 2.42 periods, of which 2
    // are whole.
    EXPECT_DOUBLE_EQ(periods, 9900.0 / 4096.0);
    std::int32_t whole = 0;
    EXPECT_EQ(calib.eCAL_Get_Adj_Param(kChannel, CAL_ADJ_PERIODS, &whole), CAL_OK);
    EXPECT_EQ(whole, 2);
    std::uint32_t cycle = 0;
    // The test has not made this setting: the preparation writes the cycle length back into the
    // configuration.
    calib.eCAL_Get_Cal_Cfg(kChannel, CAL_CFG_REFERENCE_COUNTS, &cycle);
    EXPECT_EQ(cycle, 4096u);  // counts per period x periods per cycle in the computed modes

    // Backwards: negative periods, truncated toward zero.
    EXPECT_EQ(prepare(calib, wrapped(100, 4096 - 100, 4096), &periods), CAL_OK);
    EXPECT_DOUBLE_EQ(periods, -9900.0 / 4096.0);
    calib.eCAL_Get_Adj_Param(kChannel, CAL_ADJ_PERIODS, &whole);
    EXPECT_EQ(whole, -2);
}

TEST(CalibPrepare, RefusesSettingsAndDataItCannotWorkWith) {
    const Samples run = wrapped(100, 100, 4096);
    Samples reference = run;
    struct Case {
        const char* what;
        Settings settings;
        Samples raw;
        // Stores a reference of matching length, so that a mode 0 case gets past the check for
        // missing data and is refused for its settings.
        bool withReference;
        std::uint32_t expected;
    };
    // The cycle is 4096 counts times the periods per cycle: 2^12 x 2^17 = 2^29 is too long, and
    // 2^12 x 2^21 = 2^33 would become 0 in 32 bits. The window is a tenth of the samples, so 9
    // samples give 0. Mode 4 accepts that, as the average over a single sample is the sample
    // itself.
    const Case cases[] = {
        {"no counts per period", {{CAL_CFG_COUNTS_PER_PERIOD, 0}}, run, false, CAL_ERR_CONFIG},
        {"no periods per cycle", {{CAL_CFG_PERIODS_PER_CYCLE, 0}}, run, false, CAL_ERR_CONFIG},
        {"one sample", {}, {5}, false, CAL_ERR_CONFIG},
        {"mode 6", {{CAL_CFG_REFERENCE_MODE, 6}}, run, false, CAL_ERR_CONFIG},
        {"mode 6 fails the movement first",
         {{CAL_CFG_REFERENCE_MODE, 6}},
         Samples(100, 7),
         false,
         CAL_ERR_TOO_SLOW},
        {"mode 0 without reference",
         {{CAL_CFG_REFERENCE_MODE, 0}, {CAL_CFG_REFERENCE_COUNTS, 4096}},
         run,
         false,
         CAL_ERR_DATA_MISSING},
        {"mode 0 reference counts 1",
         {{CAL_CFG_REFERENCE_MODE, 0}, {CAL_CFG_REFERENCE_COUNTS, 1}},
         run,
         true,
         CAL_ERR_ENUM},
        {"mode 0 reference counts 2^28 + 1",
         {{CAL_CFG_REFERENCE_MODE, 0}, {CAL_CFG_REFERENCE_COUNTS, (1u << 28) + 1}},
         run,
         true,
         CAL_ERR_ENUM},
        {"mode 0 divisor 0",
         {{CAL_CFG_REFERENCE_MODE, 0}, {CAL_CFG_REFERENCE_COUNTS, 4096}, {CAL_CFG_REFERENCE_DIVISOR, 0}},
         run,
         true,
         CAL_ERR_CONFIG},
        {"cycle of 2^29 counts", {{CAL_CFG_PERIODS_PER_CYCLE, 1u << 17}}, run, false, CAL_ERR_ENUM},
        {"cycle beyond 32 bits", {{CAL_CFG_PERIODS_PER_CYCLE, 1u << 21}}, run, false, CAL_ERR_ENUM},
        // Windows of no samples: 9 samples without recorded revolutions.
        {"mode 2 without a window",
         {{CAL_CFG_REFERENCE_MODE, 2}, {CAL_CFG_REVOLUTION_CHECK, 0}, {CAL_CFG_STEP_DEVIATION_LIMIT, 0}},
         wrapped(9, 50, 4096),
         false,
         CAL_ERR_CONFIG},
        {"mode 3 without a window",
         {{CAL_CFG_REFERENCE_MODE, 3}, {CAL_CFG_REVOLUTION_CHECK, 0}, {CAL_CFG_STEP_DEVIATION_LIMIT, 0}},
         wrapped(9, 50, 4096),
         false,
         CAL_ERR_CONFIG},
        {"mode 5 without a window",
         {{CAL_CFG_REFERENCE_MODE, 5}, {CAL_CFG_REVOLUTION_CHECK, 0}, {CAL_CFG_STEP_DEVIATION_LIMIT, 0}},
         wrapped(9, 50, 4096),
         false,
         CAL_ERR_CONFIG},
        {"mode 4 without a window",
         {{CAL_CFG_REFERENCE_MODE, 4}, {CAL_CFG_REVOLUTION_CHECK, 0}, {CAL_CFG_STEP_DEVIATION_LIMIT, 0}},
         wrapped(9, 50, 4096),
         false,
         CAL_OK},
    };
    for (const Case& c : cases) {
        CALIBClass calib;
        configure(calib, {{CAL_CFG_COUNTS_PER_PERIOD, 4096}});
        configure(calib, c.settings);
        if (c.withReference) {
            calib.eCAL_Set_Cal_Data(kChannel, CAL_DATA_REFERENCE, 100, reference.data());
        }
        EXPECT_EQ(prepare(calib, c.raw), c.expected) << c.what;
    }

    CALIBClass calib;
    configure(calib, {{CAL_CFG_COUNTS_PER_PERIOD, 4096}});
    double periods = 0;
    EXPECT_EQ(calib.eCal_PrepareData(kChannel, &periods), CAL_ERR_DATA_MISSING);
    // No data is stored yet, so getting CAL_ERR_CONFIG instead of CAL_ERR_DATA_MISSING shows that
    // the pointer is checked first.
    EXPECT_EQ(calib.eCal_PrepareData(kChannel, nullptr), CAL_ERR_CONFIG);
    // Raw positions of another length than the sample count that a later store set.
    calib.eCAL_Set_Cal_Data(kChannel, CAL_DATA_RAW, 100, run.data());
    calib.eCAL_Set_Cal_Data(kChannel, CAL_DATA_REFERENCE, 50, reference.data());
    EXPECT_EQ(calib.eCal_PrepareData(kChannel, &periods), CAL_ERR_DATA_MISSING);
}

TEST(CalibPrepare, RefusesPositionsBeyondThe32BitRange) {
    struct Case {
        const char* what;
        std::uint32_t counts;
        Samples raw;
        std::uint32_t expected;
    };
    // Half of a period of 2^30 counts. It lies above the quarter, 2^28, so each step between 0 and
    // half counts as a jump.
    const std::int32_t half = 1 << 29;
    // In the case that passes 2^31 the period is 2^28, and the step of -2^27 lies below minus a
    // quarter, so it gains a period and becomes +2^27. From 2^31 - 1 - 2^26 this leads to 2^31 - 1
    // + 2^26, which a signed 32-bit value cannot hold. The steps of the last case are 2^32 - 1
    // counts wide, too wide even as a signed 32-bit difference.
    const Case cases[] = {
        // Wrap-around bits + resolution bits above 31.
        // (two pass the bit check; the cycle of 2^30 counts is then refused)
        {"2 jumps of 2^30 counts", 1u << 30, {0, half, 0}, CAL_ERR_ENUM},
        {"3 jumps of 2^30 counts", 1u << 30, {0, half, 0, half}, CAL_ERR_RANGE},
        {"2^31 counts", 1u << 31, {0, 1}, CAL_ERR_RANGE},
        // Within the bit budget, but the unwrapped positions leave the 32-bit range.
        {"unwrapped past 2^31",
         1u << 28,
         {INT32_MAX - (1 << 26), INT32_MAX - (1 << 26) - (1 << 27)},
         CAL_ERR_RANGE},
        {"raw steps across the whole 32-bit range", 4096, {INT32_MIN, INT32_MAX, INT32_MIN}, CAL_ERR_RANGE},
    };
    for (const Case& c : cases) {
        CALIBClass calib;
        // Both movement checks are off, because runs of two to four samples would otherwise be
        // judged by their movement before their range.
        configure(calib, {{CAL_CFG_COUNTS_PER_PERIOD, c.counts},
                          {CAL_CFG_REVOLUTION_CHECK, 0},
                          {CAL_CFG_STEP_DEVIATION_LIMIT, 0}});
        EXPECT_EQ(prepare(calib, c.raw), c.expected) << c.what;
    }
}

// --- reference curves ------------------------------------------------------------------------

/// A smooth, uneven movement without wrap-arounds.
Samples unevenMovement(std::uint32_t n, double offset) {
    Samples v;
    for (std::uint32_t i = 0; i < n; ++i) {
        // The line rises 37 counts per sample, and the two waves change that by at most about 1.05
        // and 1.48. The position therefore rises at each step, by less than 40 counts.
        v.push_back(
            static_cast<std::int32_t>(std::lround(offset + 37.0 * i + 500.0 * std::sin(kTwoPi * i / 3000.0) +
                                                  40.0 * std::cos(kTwoPi * i / 170.0))));
    }
    return v;
}

/// Half-width of the centred window of index i: the window never reaches past either end.
std::size_t halfWidth(std::size_t i, std::size_t w, std::size_t n) {
    // The smallest of the three limits wins: with w = 200 and n = 2000, index 3 gets 3, index 1000
    // gets 200 and index 1999 gets 0. The index must be below n, since the subtraction is
    // unsigned.
    return std::min({i, w, n - 1 - i});
}

TEST(CalibReferenceCurve, MovingAverageAndQuadraticFollowTheirWindows) {
    struct Case {
        std::uint32_t n;
        double offset;
        std::size_t middleStep;  // every index near the ends, every middleStep-th one between
    };
    // The first run starts below zero, where truncating and rounding down differ; the second one
    // makes the window sums large.
    for (const Case& c : {Case{2000, -3000.0, 1}, Case{100000, 1.0e6, 4999}}) {
        const Samples cont = unevenMovement(c.n, c.offset);
        const std::size_t w = c.n / 10;  // no revolutions recorded
        for (std::uint32_t mode : {4u, 5u}) {
            CALIBClass calib;
            // A period of 2^20 counts is far longer than four of the steps, so unwrapping changes
            // nothing and cont can stand for the continuous positions.
            configure(calib, {{CAL_CFG_COUNTS_PER_PERIOD, 1u << 20},
                              {CAL_CFG_REVOLUTION_CHECK, 0},
                              {CAL_CFG_STEP_DEVIATION_LIMIT, 0},
                              {CAL_CFG_REFERENCE_MODE, mode}});
            ASSERT_EQ(prepare(calib, cont), CAL_OK) << "mode " << mode << " n " << c.n;
            const Samples ideal = read(calib, CALIB_VECTOR_REFERENCE_CURVE);
            ASSERT_EQ(ideal.size(), cont.size());
            for (std::size_t i = 0; i < c.n; i += (i < 50 || i + 50 >= c.n ? 1 : c.middleStep)) {
                const std::size_t h = halfWidth(i, w, c.n);
                if (mode == 4) {
                    // 64 bits are needed: a full window of the long run holds 20001 values of up
                    // to about 4.7 million. The division below truncates toward zero, and the
                    // curve has to match it exactly.
                    std::int64_t sum = 0;
                    for (std::size_t k = i - h; k <= i + h; ++k) {
                        sum += cont[k];
                    }
                    ASSERT_EQ(ideal[i], sum / static_cast<std::int64_t>(2 * h + 1)) << "mode 4 index " << i;
                } else if (h > 0) {
                    // Least squares in coordinates centred on i: the value at i is the constant term.
                    Eigen::MatrixXd design(2 * h + 1, 3);
                    Eigen::VectorXd y(2 * h + 1);
                    for (std::size_t k = 0; k <= 2 * h; ++k) {
                        const double u = double(k) - double(h);
                        design.row(static_cast<Eigen::Index>(k)) << 1.0, u, u * u;
                        y(static_cast<Eigen::Index>(k)) = cont[i - h + k];
                    }
                    const double expected = design.householderQr().solve(y)(0);
                    // One count of room, since the curve holds whole counts and the fitted value
                    // does not.
                    ASSERT_NEAR(ideal[i], expected, 1.0) << "mode 5 n " << c.n << " index " << i;
                } else {
                    // At the first and last index the window is a single sample, too little for
                    // three coefficients, so the curve takes the position itself.
                    ASSERT_EQ(ideal[i], cont[i]) << "mode 5 end " << i;
                }
            }
        }
    }
}

TEST(CalibReferenceCurve, TrackersFollowTheirRecurrences) {
    // 20 samples, no revolutions recorded: window 2. The reference curve is then moved so that it
    // starts at the first continuous position. Values worked out separately from the recurrences.
    const Samples cont = {0,   10,  25,  30,  50,  55,  70,  90,  95,  110,
                          120, 140, 145, 160, 180, 190, 200, 215, 230, 240};
    struct Case {
        std::uint32_t mode;
        Samples ideal;
    };
    // The two modes part ways: mode 2 stays behind the movement and ends at 232 against 240, while
    // mode 3 runs ahead from index 3 on and ends at 249.
    const Case cases[] = {
        {2, {0, 7, 18, 26, 40, 50, 62, 78, 89, 102, 113, 129, 139, 152, 168, 181, 193, 206, 220, 232}},
        {3, {0, 8, 23, 33, 51, 62, 76, 95, 105, 118, 128, 145, 155, 167, 185, 199, 210, 223, 237, 249}},
    };
    for (const Case& c : cases) {
        CALIBClass calib;
        // The steps vary between 5 and 20 counts and the whole span is 240, far below one period,
        // so both movement checks have to be off.
        configure(calib, {{CAL_CFG_COUNTS_PER_PERIOD, 4096},
                          {CAL_CFG_REVOLUTION_CHECK, 0},
                          {CAL_CFG_STEP_DEVIATION_LIMIT, 0},
                          {CAL_CFG_REFERENCE_MODE, c.mode}});
        ASSERT_EQ(prepare(calib, cont), CAL_OK);
        EXPECT_EQ(read(calib, CALIB_VECTOR_REFERENCE_CURVE), c.ideal) << "mode " << c.mode;
    }
}

TEST(CalibReferenceCurve, StraightLineThroughAnEvenMovementLeavesNoDeviation) {
    CALIBClass calib;
    configure(calib, {{CAL_CFG_COUNTS_PER_PERIOD, 4096}, {CAL_CFG_REFERENCE_MODE, 1}});
    // Selects the terms that can enter the adjust curve. Without them the curve would be zero
    // whatever the analysis found.
    for (std::uint32_t id : {0u, 1u, 2u, 3u, 6u, 7u}) {
        calib.eCAL_Set_Adj_Cfg(kChannel, Cal_AdjEnum(id), true);
    }
    const Samples raw = wrapped(100, 100, 4096);
    ASSERT_EQ(prepare(calib, raw), CAL_OK);
    EXPECT_EQ(read(calib, CALIB_VECTOR_REFERENCE_CURVE), read(calib, CALIB_VECTOR_CONTINUOUS));
    EXPECT_EQ(read(calib, CALIB_VECTOR_DEVIATION), Samples(100, 0));
    ASSERT_EQ(calib.eCAL_Data_Analysis(kChannel), CAL_OK);
    EXPECT_EQ(read(calib, CALIB_VECTOR_FIT_VALUES), Samples(9, 0));
    for (std::uint32_t id : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 11u}) {
        // -1 is not among the expected results, so a value that was not written cannot pass as 0.
        std::int32_t value = -1;
        EXPECT_EQ(calib.eCAL_Get_Adj_Param(kChannel, Cal_AdjEnum(id), &value), CAL_OK);
        EXPECT_EQ(value, id == 11 ? 2 : 0) << id;
    }
    EXPECT_EQ(read(calib, CALIB_VECTOR_ADJUST_CURVE), Samples(100, 0));
}

TEST(CalibReferenceCurve, ExternalReferenceIsRescaledOntoTheMeasuredScale) {
    struct Case {
        const char* what;
        std::int64_t referenceCounts;  // per period of the measurement
        std::uint32_t periodsPerCycle, divisor;
        bool reversed;
    };
    // In the last case two periods per cycle and a divisor of 2 cancel out, so 2000 reference
    // counts again stand for 4096 measured ones.
    for (const Case& c : {Case{"same scale", 4096, 1, 1, false}, Case{"coarser, reversed", 1000, 1, 1, true},
                          Case{"finer, divided", 2000, 2, 2, false}}) {
        const test_calib::Rotation run = test_calib::makeRotation({}, 4096, 3000, 5.0, c.referenceCounts);
        Samples reference = run.reference;
        if (c.reversed) {
            for (std::int32_t& r : reference) {
                // Turns the direction round within 0 to referenceCounts - 1: with 1000 counts, 1
                // becomes 999, and the remainder keeps 0 at 0 instead of 1000. The preparation
                // then has to turn the falling reference back.
                r = static_cast<std::int32_t>((c.referenceCounts - r) % c.referenceCounts);
            }
        }
        CALIBClass calib;
        configure(calib, {{CAL_CFG_COUNTS_PER_PERIOD, 4096},
                          {CAL_CFG_PERIODS_PER_CYCLE, c.periodsPerCycle},
                          {CAL_CFG_REFERENCE_MODE, 0},
                          {CAL_CFG_REFERENCE_COUNTS, static_cast<std::uint32_t>(c.referenceCounts)},
                          {CAL_CFG_REFERENCE_DIVISOR, c.divisor}});
        calib.eCAL_Set_Cal_Data(kChannel, CAL_DATA_REFERENCE, 3000, reference.data());
        ASSERT_EQ(prepare(calib, run.raw), CAL_OK) << c.what;
        const Samples ideal = read(calib, CALIB_VECTOR_REFERENCE_CURVE);
        const Samples cont = read(calib, CALIB_VECTOR_CONTINUOUS);
        EXPECT_EQ(ideal[0], cont[0]) << c.what;
        for (std::size_t i = 0; i < cont.size(); ++i) {
            // With 1000 reference counts per period, one of them is worth about 4.1 measured
            // counts, so an exact match is not possible.
            ASSERT_NEAR(ideal[i], cont[i], 3) << c.what << " " << i;
        }
    }
}

// --- harmonic fit, adjust results and curve -------------------------------------------------

/// The scaling of the chip library's calibration run, with a finer third-harmonic scale.
constexpr std::uint32_t kC7 = 1000000, kC8 = 1000, kC9 = 1500, kC10 = 50, kC11 = 20, kC12 = 60;

// Factors from an amplitude in counts to an adjust result: k1 serves the first harmonic, k2 the
// second sine, k3 the second cosine, k4 results 4 and 5, and k5 the fourth harmonic.
struct Factors {
    double k1, k2, k3, k4, k5;
};

// At 4096 counts, one count is an angle of about 0.001534; divided by atan(1000 / 1000000) this
// gives a k1 of about 1.534. The constant in k2 is atan(1), so its divisor is the small angle
// beyond 45 degrees. k3 is 360 / 4096 / 50 x 2000, about 3.52.
Factors factors(double counts) {
    return {(kTwoPi / counts) / std::atan(double(kC8) / kC7),
            (kTwoPi / counts) / (std::atan(double(kC7 + kC9) / kC7) - 0.7853981633974483),
            360.0 / counts / kC10 * 2000.0, 360.0 / counts / kC11 * 2000.0, 360.0 / counts / kC12 * 2000.0};
}

// Index 0 is the first harmonic, index 3 the fourth. The amplitudes are in counts; they differ in
// size and have mixed signs, so that a swapped term or a wrong sign shows up in the results.
HarmonicError injectedError() {
    HarmonicError e;
    const double sine[4] = {12.3, 5.2, -2.4, 6.1}, cosine[4] = {-7.9, 3.1, 1.7, -4.8};
    std::copy(sine, sine + 4, e.sine);
    std::copy(cosine, cosine + 4, e.cosine);
    return e;
}

void configureRun(CALIBClass& calib, std::uint32_t mode, std::uint32_t periodsPerCycle) {
    // The reference counts equal one full cycle, the same product that the preparation writes
    // itself in the computed modes. With 65536 samples over 16 periods a step is about one count,
    // so whole counts alone make the steps uneven, and the deviation limit has to leave room for
    // that.
    configure(calib, {{CAL_CFG_COUNTS_PER_PERIOD, 4096},
                      {CAL_CFG_PERIODS_PER_CYCLE, periodsPerCycle},
                      {CAL_CFG_REFERENCE_MODE, mode},
                      {CAL_CFG_REFERENCE_COUNTS, 4096 * periodsPerCycle},
                      {CAL_CFG_SCALE_HARMONIC, kC7},
                      {CAL_CFG_SCALE_FIRST, kC8},
                      {CAL_CFG_SCALE_SECOND_SINE, kC9},
                      {CAL_CFG_SCALE_SECOND_COSINE, kC10},
                      {CAL_CFG_SCALE_THIRD, kC11},
                      {CAL_CFG_SCALE_FOURTH, kC12},
                      {CAL_CFG_STEP_DEVIATION_LIMIT, 75}});
}

/// x + 0.5 truncated toward zero, and its negation: the rounding of the adjust results.
double roundHalfUp(double x) {
    // Not symmetric: 18.87 becomes 19, but -12.12 becomes trunc(-11.62) = -11. Where a result is
    // negated, the sign is therefore put in front after the rounding.
    return std::trunc(x + 0.5);
}

TEST(CalibAnalysis, SyntheticRotationGivesTheInjectedAdjustValues) {
    const HarmonicError error = injectedError();
    const Factors k = factors(4096);
    struct Case {
        std::uint32_t mode, periodsPerCycle;
        double periods;
    };
    for (const Case& c : {Case{0, 1, 16}, Case{1, 1, 16}, Case{4, 1, 64}, Case{0, 2, 16}, Case{1, 2, 16}}) {
        // The reference has to repeat after the same number of counts that configureRun sets, or
        // mode 0 would rescale it by the wrong ratio.
        const std::uint32_t cycle = 4096 * c.periodsPerCycle;
        const test_calib::Rotation run =
            test_calib::makeRotation(error, 4096, 65536, c.periods, cycle, c.periodsPerCycle);
        CALIBClass calib;
        configureRun(calib, c.mode, c.periodsPerCycle);
        calib.eCAL_Set_Cal_Data(kChannel, CAL_DATA_REFERENCE, 65536, run.reference.data());
        ASSERT_EQ(prepare(calib, run.raw), CAL_OK);
        ASSERT_EQ(calib.eCAL_Data_Analysis(kChannel), CAL_OK);

        // Harmonic 3 is outside the basis of a multi-period cycle: there, results 4 and 5 hold
        // the second harmonic again.
        const int third = c.periodsPerCycle == 1 ? 2 : 1;
        // In the order of the result ids. For one period per cycle: id 0 is -roundHalfUp(-7.9 x
        // 1.534) = 11, id 1 is roundHalfUp(12.3 x 1.534) = 19, and id 2 is -roundHalfUp(3.1 x
        // 3.52) = -11. With two periods per cycle, id 4 uses the second sine instead: 5.2 x 8.79
        // gives 46.
        const double injected[8] = {
            -roundHalfUp(error.cosine[0] * k.k1),  roundHalfUp(error.sine[0] * k.k1),
            -roundHalfUp(error.cosine[1] * k.k3),  roundHalfUp(error.sine[1] * k.k2),
            roundHalfUp(error.sine[third] * k.k4), roundHalfUp(error.cosine[third] * k.k4),
            roundHalfUp(error.sine[3] * k.k5),     roundHalfUp(error.cosine[3] * k.k5)};
        const std::string what = "mode " + std::to_string(c.mode) + " m " + std::to_string(c.periodsPerCycle);
        for (std::uint32_t id = 0; id < 8; ++id) {
            std::int32_t value = 0;
            ASSERT_EQ(calib.eCAL_Get_Adj_Param(kChannel, Cal_AdjEnum(id), &value), CAL_OK);
            EXPECT_NEAR(value, injected[id], 1.0) << what << " id " << id;
        }
        std::int32_t whole = 0;
        calib.eCAL_Get_Adj_Param(kChannel, CAL_ADJ_PERIODS, &whole);
        EXPECT_EQ(whole, c.periods - 1) << what;  // one sample short of the whole run
        // The fit values are the coefficients in counts.
        const Samples fit = read(calib, CALIB_VECTOR_FIT_VALUES);
        // The same rounding and signs as in the adjust results, but without a factor: -7.9 + 0.5
        // truncates to -7 and is negated to 7, and 12.3 gives 12.
        EXPECT_NEAR(fit[0], -roundHalfUp(error.cosine[0]), 1.0) << what;
        EXPECT_NEAR(fit[1], roundHalfUp(error.sine[0]), 1.0) << what;
        EXPECT_NEAR(fit[6], roundHalfUp(error.sine[3]), 1.0) << what;
    }
}

TEST(CalibAnalysis, AdjustCurveHoldsTheSelectedTerms) {
    const HarmonicError error = injectedError();
    const test_calib::Rotation run = test_calib::makeRotation(error, 4096, 65536, 16.0, 4096);
    CALIBClass calib;
    configureRun(calib, 0, 1);
    calib.eCAL_Set_Cal_Data(kChannel, CAL_DATA_REFERENCE, 65536, run.reference.data());
    ASSERT_EQ(prepare(calib, run.raw), CAL_OK);
    ASSERT_EQ(calib.eCAL_Data_Analysis(kChannel), CAL_OK);
    EXPECT_EQ(read(calib, CALIB_VECTOR_ADJUST_CURVE), Samples(65536, 0));  // no term selected

    // Each term against the error component it corrects, at the raw position, within the rounding
    // of the adjust result (up to one count of it) and the truncation of the curve. The
    // second-harmonic cosine term enters the curve with its adjust result's sign, opposite to
    // the error.
    const Factors k = factors(4096);
    struct Case {
        Cal_AdjEnum flag;
        int harmonic;
        bool sine;
        double sign, factor;
    };
    for (const Case& c :
         {Case{CAL_ADJ_FIRST_COSINE, 1, false, 1, k.k1}, Case{CAL_ADJ_FIRST_SINE, 1, true, 1, k.k1},
          Case{CAL_ADJ_SECOND_COSINE, 2, false, -1, k.k3}, Case{CAL_ADJ_SECOND_SINE, 2, true, 1, k.k2},
          Case{CAL_ADJ_FOURTH_SINE, 4, true, 1, k.k5}, Case{CAL_ADJ_FOURTH_COSINE, 4, false, 1, k.k5}}) {
        for (std::uint32_t id = 0; id < 12; ++id) {
            // Leaves exactly one term switched on. The curve follows the current selection when it
            // is asked for, so the analysis need not run again between the cases.
            calib.eCAL_Set_Adj_Cfg(kChannel, Cal_AdjEnum(id), id == c.flag);
        }
        Samples curve(65536);
        std::uint32_t count = 65536;
        ASSERT_EQ(calib.eCAL_Get_Adj_curve(kChannel, &count, curve.data()), CAL_OK);
        const double amplitude = c.sine ? error.sine[c.harmonic - 1] : error.cosine[c.harmonic - 1];
        // 1 / factor is one count of the adjust result turned back into position counts. For the
        // first harmonic this makes 1 + 0.65 + 0.1 = 1.75 counts.
        const double tolerance = 1.0 + 1.0 / c.factor + 0.1;
        // The stride of 97 shares no divisor with the 4096 samples of a period, so the checked
        // samples spread over the whole period instead of meeting the same angles again.
        for (std::size_t i = 0; i < curve.size(); i += 97) {
            const double angle = c.harmonic * kTwoPi * run.raw[i] / 4096.0;
            const double expected = c.sign * amplitude * (c.sine ? std::sin(angle) : std::cos(angle));
            ASSERT_NEAR(curve[i], expected, tolerance) << "flag " << c.flag << " sample " << i;
        }
    }
    // Results 4 and 5 are never part of the curve.
    for (std::uint32_t id = 0; id < 12; ++id) {
        calib.eCAL_Set_Adj_Cfg(kChannel, Cal_AdjEnum(id), id == 4 || id == 5);
    }
    // Filled with 1, so that zeros can only come from the call. It also asks for fewer values than
    // the 65536 samples there are.
    Samples curve(100, 1);
    std::uint32_t count = 100;
    ASSERT_EQ(calib.eCAL_Get_Adj_curve(kChannel, &count, curve.data()), CAL_OK);
    EXPECT_EQ(curve, Samples(100, 0));
}

TEST(CalibAnalysis, AdjustCurveWritesOnlyWhatWasAskedFor) {
    CALIBClass calib;
    configureRun(calib, 1, 1);
    calib.eCAL_Set_Adj_Cfg(kChannel, CAL_ADJ_FIRST_SINE, true);
    const test_calib::Rotation run = test_calib::makeRotation(injectedError(), 4096, 1000, 4.0, 4096);
    ASSERT_EQ(prepare(calib, run.raw), CAL_OK);
    ASSERT_EQ(calib.eCAL_Data_Analysis(kChannel), CAL_OK);
    const Samples whole = read(calib, CALIB_VECTOR_ADJUST_CURVE);
    ASSERT_EQ(whole.size(), 1000u);

    // A marker for untouched places: 0x5A5A is 23130, far beyond a first-harmonic correction of
    // some 12 counts.
    Samples out(20, 0x5A5A);
    std::uint32_t count = 10;
    EXPECT_EQ(calib.eCAL_Get_Adj_curve(kChannel, &count, out.data()), CAL_OK);
    EXPECT_EQ(Samples(out.begin(), out.begin() + 10), Samples(whole.begin(), whole.begin() + 10));
    EXPECT_EQ(out[10], 0x5A5A);

    // One more than the 1000 samples of the run, the smallest count that has to be refused.
    count = 1001;
    EXPECT_EQ(calib.eCAL_Get_Adj_curve(kChannel, &count, out.data()), CAL_ERR_CONFIG);
    count = 10;
    EXPECT_EQ(calib.eCAL_Get_Adj_curve(kChannel, &count, nullptr), CAL_ERR_CONFIG);
    EXPECT_EQ(calib.eCAL_Get_Adj_curve(kChannel, nullptr, out.data()), CAL_ERR_CONFIG);
    for (CAL_ConfigEnum id : {CAL_CFG_COUNTS_PER_PERIOD, CAL_CFG_REFERENCE_COUNTS, CAL_CFG_SCALE_FOURTH}) {
        // A fresh copy for each setting keeps the prepared and analysed original as it is. A
        // setting that becomes zero after the preparation still has to be noticed by both calls.
        CALIBClass copy = calib;
        copy.eCAL_Set_Cal_Cfg(kChannel, id, 0);
        EXPECT_EQ(copy.eCAL_Get_Adj_curve(kChannel, &count, out.data()), CAL_ERR_CONFIG) << id;
        EXPECT_EQ(copy.eCAL_Data_Analysis(kChannel), CAL_ERR_CONFIG) << id;
    }
    // New raw positions of another count: the curve's positions and the analysis arrays differ.
    out.assign(20, 0x5A5A);
    // Storing 20 reference samples moves the channel's sample count to 20, while the arrays of the
    // earlier preparation still have 1000 entries. Even a request for 10 values is then refused,
    // and the buffer stays as it was.
    calib.eCAL_Set_Cal_Data(kChannel, CAL_DATA_REFERENCE, 20, out.data());
    EXPECT_EQ(calib.eCAL_Get_Adj_curve(kChannel, &count, out.data()), CAL_ERR_DATA_MISSING);
    EXPECT_EQ(calib.eCAL_Data_Analysis(kChannel), CAL_ERR_DATA_MISSING);
    EXPECT_EQ(out[0], 0x5A5A);
}

TEST(CalibAnalysis, NeedsAPreparedChannel) {
    CALIBClass calib;
    configureRun(calib, 1, 1);
    // The settings are complete here, so the status points to the data that has not been stored
    // yet.
    EXPECT_EQ(calib.eCAL_Data_Analysis(kChannel), CAL_ERR_DATA_MISSING);
    const test_calib::Rotation run = test_calib::makeRotation(injectedError(), 4096, 1000, 4.0, 4096);
    ASSERT_EQ(prepare(calib, run.raw), CAL_OK);
    // The neighbouring channel has neither settings nor data, so CAL_ERR_CONFIG shows that the
    // settings are checked before the data.
    EXPECT_EQ(calib.eCAL_Data_Analysis(kChannel + 1), CAL_ERR_CONFIG);  // fresh: counts per period 0
    // The refusal on the neighbouring channel must not disturb the prepared one.
    EXPECT_EQ(calib.eCAL_Data_Analysis(kChannel), CAL_OK);
}

}  // namespace
