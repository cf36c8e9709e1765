// The multi-channel vector analysis of the older CALIB_ interface.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "calib/calib_class.h"
#include "calib/synthetic_rotation.h"

namespace {

using test_calib::HarmonicError;
using test_calib::kTwoPi;
using Samples = std::vector<std::int32_t>;

// The count goes in as the room in the buffer and comes back as the number of samples held; 100000
// leaves space for the longest run used here, 65536 samples. A refused read gives an empty vector,
// which a size check tells apart from data.
Samples read(const CALIBClass& calib, CALIB_VectorEnum kind, int channel) {
    Samples values(100000);
    std::uint32_t count = static_cast<std::uint32_t>(values.size());
    if (calib.eGetVectorData(kind, channel, &count, values.data()) != CAL_OK) {
        return {};
    }
    values.resize(count);
    return values;
}

/// Channels 0..channels-1 with 4096 counts per period and `periodsPerCycle`, the given scaling.
void setUp(CALIBClass& calib, std::uint32_t channels, std::uint32_t mode, std::uint32_t periodsPerCycle = 1) {
    calib.eSetCfgValue(CALIB_CFG_REFERENCE_MODE, mode);
    calib.eSetCfgValue(CALIB_CFG_CHANNELS, channels);
    calib.eSetCfgValue(CALIB_CFG_REFERENCE_CHANNEL, 0);
    // The loop stops at 8 because parameters of channel 8 and above are refused. A call with 9
    // channels therefore still sets the channel count to 9 but writes parameters for channels 0 to
    // 7.
    for (int c = 0; c < static_cast<int>(channels) && c < 8; ++c) {
        calib.eSetParam(CALIB_PARAM_COUNTS_PER_PERIOD, c, 4096);
        calib.eSetParam(CALIB_PARAM_PERIODS_PER_CYCLE, c, periodsPerCycle);
        // The expected factors k1, k2 and k3 in the synthetic rotation test are written out from
        // these four scale values, so a change here needs the same change there.
        calib.eSetParam(CALIB_PARAM_SCALE_2, c, 1000000);
        calib.eSetParam(CALIB_PARAM_SCALE_3, c, 1000);
        calib.eSetParam(CALIB_PARAM_SCALE_4, c, 1500);
        calib.eSetParam(CALIB_PARAM_SCALE_5, c, 20);
    }
}

void store(CALIBClass& calib, int channel, const Samples& raw) {
    // ASSERT_EQ needs a function returning void, and on failure it leaves this helper only: the
    // calling test is marked as failed but runs on.
    ASSERT_EQ(
        calib.eSetVectorData(CALIB_VECTOR_RAW, channel, static_cast<std::uint32_t>(raw.size()), raw.data()),
        CAL_OK);
}

// A step between two raw readings is reduced modulo 4096 into the range -2048 to 2047. So 3000
// becomes 3000 - 4096 = -1096, and 8292 loses two full periods and leaves 100. The half period is
// ambiguous and counts as a backward step: 2048 and -2048 both give -2048, while -2049 wraps round
// to 2047.
TEST(CalibVectorAnalysis, UnwrapsByTheCentredRemainderOfEachStep) {
    struct Case {
        std::int32_t step, unwrapped;
    };
    for (const Case& c : {Case{100, 100}, Case{2047, 2047}, Case{2048, -2048}, Case{-2048, -2048},
                          Case{-2049, 2047}, Case{3000, -1096}, Case{-4000, 96}, Case{8292, 100}}) {
        CALIBClass calib;
        setUp(calib, 1, 1);
        store(calib, 0, {20000, 20000 + c.step});
        calib.eDataContinuous();  // the movement is too short; the positions are unwrapped first
        const Samples cont = read(calib, CALIB_VECTOR_CONTINUOUS, 0);
        ASSERT_EQ(cont.size(), 2u) << c.step;
        // Comparing the difference keeps the expectation independent of the value at which the
        // unwrapped positions start.
        EXPECT_EQ(cont[1] - cont[0], c.unwrapped) << c.step;
    }
}

TEST(CalibVectorAnalysis, ChecksTheMovementOfEveryChannel) {
    Samples even, fast;
    for (int i = 0; i < 200; ++i) {
        // 50 counts per sample over 199 steps make 9950 counts, a little more than two periods,
        // which is enough movement to be accepted. 600 counts per sample still lie well inside the
        // half period of 2048, so that data unwraps correctly and is refused for its speed.
        even.push_back((i * 50) % 4096);
        fast.push_back((i * 600) % 4096);
    }
    struct Case {
        const char* what;
        Samples raw;
        std::uint32_t expected;
    };
    // Channel 0 holds sound data in each case, so the error has to come from channel 1. Two sound
    // channels would end in CAL_ERR_DATA_MISSING, as the next test shows, so these codes also
    // prove that the movement is judged before that point. The 70-sample case covers 69 * 50 =
    // 3450 counts, less than one period.
    for (const Case& c :
         {Case{"standing still", Samples(200, 77), CAL_ERR_TOO_SLOW},
          Case{"600 counts per sample", fast, CAL_ERR_TOO_FAST}, Case{"one sample", {5}, CAL_ERR_CONFIG},
          Case{"too short", Samples(even.begin(), even.begin() + 70), CAL_ERR_TOO_SLOW}}) {
        CALIBClass calib;
        setUp(calib, 2, 1);
        store(calib, 0, even);
        store(calib, 1, c.raw);
        EXPECT_EQ(calib.eDataContinuous(), c.expected) << c.what;
    }
    std::uint32_t count = 8;
    Samples revolutions(8);
    CALIBClass calib;
    setUp(calib, 1, 1);
    store(calib, 0, even);
    EXPECT_EQ(calib.eDataContinuous(), CAL_OK);
    ASSERT_EQ(calib.eGetVectorData(CALIB_VECTOR_REVOLUTIONS, 0, &count, revolutions.data()), CAL_OK);
    // 10462 / 4096 is 2.55, of which the whole part 2 is reported.
    EXPECT_EQ(revolutions, Samples({2, 0, 0, 0, 0, 0, 0, 0}));  // (9950 + 512) / 4096
}

TEST(CalibVectorAnalysis, RefusesConfigurationsItCannotWorkWith) {
    Samples even;
    for (int i = 0; i < 200; ++i) {
        even.push_back((i * 50) % 4096);
    }
    {
        CALIBClass calib;
        EXPECT_EQ(calib.eDataContinuous(), CAL_ERR_CONFIG);  // no channels
        EXPECT_EQ(calib.eDataAnalysisAnalog(), CAL_OK);      // nothing to do
    }
    {
        // The reference channel must be one of the channels: checked after all are unwrapped.
        CALIBClass calib;
        setUp(calib, 2, 1);
        // With two channels the valid numbers are 0 and 1, so 2 is the first one out of range. The
        // reads below show how far the call got: channel 1 is already unwrapped, but no reference
        // curve exists yet.
        calib.eSetCfgValue(CALIB_CFG_REFERENCE_CHANNEL, 2);
        store(calib, 0, even);
        store(calib, 1, even);
        EXPECT_EQ(calib.eDataContinuous(), CAL_ERR_CONFIG);
        EXPECT_EQ(read(calib, CALIB_VECTOR_CONTINUOUS, 1).size(), 200u);
        EXPECT_TRUE(read(calib, CALIB_VECTOR_REFERENCE_CURVE, 0).empty());
    }
    {
        // Only the reference channel gets a reference curve; another channel cannot be scaled.
        CALIBClass calib;
        setUp(calib, 2, 1);
        store(calib, 0, even);
        store(calib, 1, even);
        EXPECT_EQ(calib.eDataContinuous(), CAL_ERR_DATA_MISSING);
        // A failing call keeps what it had finished: channel 0 has its full deviation array
        // although channel 1 stopped the run.
        EXPECT_EQ(read(calib, CALIB_VECTOR_DEVIATION, 0).size(), 200u);
    }
    struct Case {
        const char* what;
        std::uint32_t mode, cycle;
        bool withReference;
        std::uint32_t expected;
    };
    // Mode 0 needs two things, the counts per reference cycle and a stored reference array. The
    // second and third case each leave out one of them and get different codes; the fourth
    // supplies both and passes.
    for (const Case& c : {Case{"mode 6", 6, 0, false, CAL_ERR_CONFIG},
                          Case{"mode 0 without reference counts", 0, 0, true, CAL_ERR_CONFIG},
                          Case{"mode 0 without reference", 0, 4096, false, CAL_ERR_DATA_MISSING},
                          Case{"mode 0", 0, 4096, true, CAL_OK}}) {
        CALIBClass calib;
        setUp(calib, 1, c.mode);
        calib.eSetCfgValue(CALIB_CFG_REFERENCE_COUNTS, c.cycle);
        store(calib, 0, even);
        if (c.withReference) {
            calib.eSetVectorData(CALIB_VECTOR_REFERENCE, 0, 200, even.data());
        }
        EXPECT_EQ(calib.eDataContinuous(), c.expected) << c.what;
    }
    {
        // Channel numbers of 8 and above are refused.
        CALIBClass calib;
        setUp(calib, 9, 1);
        EXPECT_EQ(calib.eDataAnalysisAnalog(), CAL_ERR_CONFIG);
        EXPECT_EQ(calib.eSetParam(CALIB_PARAM_SCALE_2, 8, 1), CAL_ERR_CONFIG);
    }
    {
        // Arrays of different lengths are not analysed together.
        CALIBClass calib;
        setUp(calib, 1, 1);
        store(calib, 0, even);
        ASSERT_EQ(calib.eDataContinuous(), CAL_OK);
        // Only the raw samples are replaced. Without another eDataContinuous nothing computed
        // matches the 100 new samples, so the analysis has to refuse them.
        store(calib, 0, Samples(even.begin(), even.begin() + 100));
        EXPECT_EQ(calib.eDataAnalysisAnalog(), CAL_ERR_DATA_MISSING);
        // SCALE_5 is a divisor in the scaled results. Even when it is 0, the missing data is what
        // gets reported.
        calib.eSetParam(CALIB_PARAM_SCALE_5, 0, 0);
        EXPECT_EQ(calib.eDataAnalysisAnalog(), CAL_ERR_DATA_MISSING);
    }
}

TEST(CalibVectorAnalysis, SyntheticRotationGivesTheInjectedErrorAndItsCurves) {
    HarmonicError error;
    const double sine[4] = {12.3, 5.2, -2.4, 6.1}, cosine[4] = {-7.9, 3.1, 1.7, -4.8};
    std::copy(sine, sine + 4, error.sine);
    std::copy(cosine, cosine + 4, error.cosine);
    struct Case {
        std::uint32_t mode, periodsPerCycle;
    };
    for (const Case& c : {Case{1, 1}, Case{0, 1}, Case{1, 2}}) {
        const std::string what = "mode " + std::to_string(c.mode) + " m " + std::to_string(c.periodsPerCycle);
        const std::uint32_t cycle = 4096 * c.periodsPerCycle;
        // 16 periods of 4096 counts over 65536 samples advance the true position by exactly one
        // count per sample. The reference scale is cycle / (4096 * periodsPerCycle) = 1 in all
        // three cases, so reference and raw positions share one unit.
        const test_calib::Rotation run =
            test_calib::makeRotation(error, 4096, 65536, 16.0, cycle, c.periodsPerCycle);
        CALIBClass calib;
        setUp(calib, 1, c.mode, c.periodsPerCycle);
        calib.eSetCfgValue(CALIB_CFG_REFERENCE_COUNTS, cycle);
        store(calib, 0, run.raw);
        calib.eSetVectorData(CALIB_VECTOR_REFERENCE, 0, 65536, run.reference.data());
        // The order matters: eDataContinuous builds the unwrapped positions and reference curve
        // that eDataAnalysisAnalog then works on.
        ASSERT_EQ(calib.eDataContinuous(), CAL_OK) << what;
        ASSERT_EQ(calib.eDataAnalysisAnalog(), CAL_OK) << what;

        // Fit values in counts, rounded as x + 0.5 truncated toward zero; with a multi-period
        // cycle harmonic 3 is outside the basis and entries 5 and 6 hold the second harmonic.
        const Samples fit = read(calib, CALIB_VECTOR_FIT_VALUES, 0);
        ASSERT_EQ(fit.size(), 9u);
        // Adding 0.5 before truncating moves negative values up: -7.9 gives -7 and -2.4 gives -1,
        // one above the nearest integer.
        const auto t = [](double x) { return std::trunc(x + 0.5); };
        const bool single = c.periodsPerCycle == 1;
        // The middle two pairs do not follow the plain sine, cosine order. Entries 3 and 4 hold
        // the negated cosine before the sine, entries 5 and 6 the sine before the negated cosine.
        // In a two-period cycle entries 1 and 2 belong to the cycle's own base wave, which the
        // injected error does not contain, hence the zeros.
        const double expected[9] = {0,
                                    single ? t(sine[0]) : 0,
                                    single ? t(cosine[0]) : 0,
                                    single ? -t(cosine[1]) : -t(cosine[0]),
                                    single ? t(sine[1]) : t(sine[0]),
                                    single ? t(sine[2]) : t(sine[1]),
                                    single ? -t(cosine[2]) : -t(cosine[1]),
                                    t(sine[3]),
                                    t(cosine[3])};
        for (int i = 0; i < 9; ++i) {
            EXPECT_NEAR(fit[i], expected[i], 1.0) << what << " fit value " << i;
        }

        // Both curves against the error components they hold, at the reference position, within
        // the rounding of the results and the truncation of the curve.
        const Samples curve = read(calib, CALIB_VECTOR_ADJUST_CURVE, 0);
        const Samples second = read(calib, CALIB_VECTOR_SECOND_CURVE, 0);
        const Samples ideal = read(calib, CALIB_VECTOR_REFERENCE_CURVE, 0);
        ASSERT_EQ(curve.size(), 65536u);
        ASSERT_EQ(second.size(), 65536u);
        // 101 shares no factor with 4096, so at one count per sample the checked points all fall
        // on different phases of the period.
        for (std::size_t i = 0; i < curve.size(); i += 101) {
            // The angle is taken over one period of 4096 counts even when the cycle spans two,
            // because the injected harmonics are defined per period.
            const double a = kTwoPi * ideal[i] / 4096.0;
            const double first = sine[0] * std::sin(a) + cosine[0] * std::cos(a);
            EXPECT_NEAR(curve[i], first + sine[1] * std::sin(2 * a) + cosine[1] * std::cos(2 * a), 3.0)
                << what << " sample " << i;
            // Unlike the first curve, this one drops the cosine part of harmonic 2 and takes in
            // the sine part of harmonic 4.
            EXPECT_NEAR(second[i], first + sine[1] * std::sin(2 * a) + sine[3] * std::sin(4 * a), 3.0)
                << what << " sample " << i;
        }
        // Scaled results, with the scaling of the cycle: the first and second harmonic of the
        // period sit at entries 1..4 of a single-period cycle and 3..6 of a multi-period one.
        const double base = kTwoPi / cycle;
        // The numbers repeat setUp: 1000 is SCALE_3, 1000000 is SCALE_2, 1001500 is SCALE_2 +
        // SCALE_4, 20 is SCALE_5, and the constant subtracted in k2 is atan(1). For a cycle of
        // 4096 this gives k1 = 1.53, k2 = 2.05 and k3 = 8.79; a cycle of 8192 halves all three.
        const double k1 = base / std::atan(1000.0 / 1000000.0);
        const double k2 = base / (std::atan(1001500.0 / 1000000.0) - 0.7853981633974483);
        const double k3 = 360.0 / cycle / 20.0 * 2000.0;
        const int j = single ? 1 : 3;
        double scaled[9] = {0, 0, 0, 0, 0, 0, 0, t(sine[3] * k3), t(cosine[3] * k3)};
        // Here the first harmonic stands with its negated cosine before its sine, the reverse of
        // the fit values. With a cycle of 4096, -7.9 * 1.534 = -12.12 is rounded to -11 and then
        // negated to 11. The second harmonic uses a different factor for each part, k2 for the
        // sine and k3 for the cosine.
        scaled[j] = -t(cosine[0] * k1);
        scaled[j + 1] = t(sine[0] * k1);
        scaled[j + 2] = t(sine[1] * k2);
        scaled[j + 3] = -t(cosine[1] * k3);
        if (single) {
            // The third harmonic stays in counts without a scale factor, and its cosine keeps its
            // sign, unlike fit value 6.
            scaled[5] = t(sine[2]);
            scaled[6] = t(cosine[2]);
        }
        const Samples results = read(calib, CALIB_VECTOR_RESULTS, 0);
        ASSERT_EQ(results.size(), 9u);
        for (int i = 0; i < 9; ++i) {
            EXPECT_NEAR(results[i], scaled[i], 1.0) << what << " result " << i;
        }
    }
}

}  // namespace
