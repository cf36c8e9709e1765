// A calibration run for the analysis exports of the RV-family libraries, and what the
// calibration library itself makes of it: the ideal position of every sample by each reference
// method, so that a test sees which method an analysis asked for.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "calib/calib_class.h"
#include "calib/synthetic_rotation.h"
#include "support/analysis_exports.h"

namespace test_support {

/// Raw positions of 4096 counts per revolution over a little more than two revolutions with
/// first- and second-harmonic errors (of the opposite signs when `mirrored`), and the positions
/// of an external reference of `referenceCounts` per revolution.
inline test_calib::Rotation analysisRun(bool mirrored = false, std::int64_t referenceCounts = 8192) {
    const double sign = mirrored ? -1 : 1;
    test_calib::HarmonicError error;
    error.sine[0] = 9 * sign;
    error.cosine[0] = -6 * sign;
    error.sine[1] = 4 * sign;
    return test_calib::makeRotation(error, 4096, 2000, 2.3, referenceCounts);
}

/// Raw positions of 4096 counts per revolution moving in steps of `first` and `second` counts by
/// turns; by default 1 and 15: a step deviation of 7/8 of the mean step.
inline std::vector<std::int32_t> irregularRun(std::uint32_t samples = 2000, std::int32_t first = 1,
                                              std::int32_t second = 15) {
    std::vector<std::int32_t> raw;
    std::int32_t p = 0;
    for (std::uint32_t i = 0; i < samples; ++i) {
        raw.push_back(p % 4096);
        p += i % 2 == 0 ? first : second;
    }
    return raw;
}

/// The step deviation of a run as the calibration library's preparation takes it: the standard
/// deviation of the steps over their mean, both sums over the steps divided by the sample count.
inline double stepDeviation(const std::vector<std::int32_t>& raw) {
    double sum = 0;
    double squares = 0;
    for (std::size_t i = 1; i < raw.size(); ++i) {
        const double step = (raw[i] - raw[i - 1] + 4096) % 4096;
        sum += step;
        squares += step * step;
    }
    const double n = static_cast<double>(raw.size());
    const double mean = sum / n;
    return std::sqrt(squares / n - mean * mean) / mean;
}

/// The ideal position of every sample of `run` as the calibration library computes it with
/// reference method `method` (0: the external reference of `referenceCounts` per cycle of
/// `periods` periods).
inline std::vector<std::int32_t> referenceCurve(const test_calib::Rotation& run, std::uint32_t method,
                                                std::uint32_t referenceCounts = 4096,
                                                std::uint32_t periods = 1) {
    CALIBClass calib;
    calib.eCAL_Set_Cal_Cfg(0, CAL_CFG_REFERENCE_MODE, method);
    calib.eCAL_Set_Cal_Cfg(0, CAL_CFG_COUNTS_PER_PERIOD, 4096);
    calib.eCAL_Set_Cal_Cfg(0, CAL_CFG_REFERENCE_COUNTS, referenceCounts);
    calib.eCAL_Set_Cal_Cfg(0, CAL_CFG_PERIODS_PER_CYCLE, periods);
    calib.eCAL_Set_Cal_Cfg(0, CAL_CFG_REVOLUTION_CHECK, 1);
    calib.eCAL_Set_Cal_Cfg(0, CAL_CFG_STEP_DEVIATION_LIMIT, 0);
    const auto n = static_cast<std::uint32_t>(run.raw.size());
    calib.eCAL_Set_Cal_Data(0, CAL_DATA_RAW, n, run.raw.data());
    calib.eCAL_Set_Cal_Data(0, CAL_DATA_REFERENCE, n, run.reference.data());
    double periodsCovered = 0;
    std::vector<std::int32_t> curve(n);
    std::uint32_t count = n;
    if (calib.eCal_PrepareData(0, &periodsCovered) != 0 ||
        calib.eCAL_Get_Cal_Data(0, CAL_DATA_REFERENCE_CURVE, &count, curve.data()) != 0) {
        curve.clear();
    }
    return curve;
}

/// Each analysis kind gives the reference curve of the calibration library's method for it:
/// kinds 0 to 4 the computed methods 1 to 5, kind 5 the external reference, on the scale of
/// calibration setting 3.
inline void expectAnalysisKindsAreTheReferenceMethods(const AnalysisExports& lib) {
    const auto run = analysisRun();
    const auto n = static_cast<std::uint32_t>(run.raw.size());
    ASSERT_EQ(lib.setCalData(0, n, run.raw.data()), 0);
    ASSERT_EQ(lib.setCalData(5, n, run.reference.data()), 0);
    ASSERT_EQ(lib.setCalCfg(3, 8192), 0);
    struct Row {
        std::int32_t kind;
        std::uint32_t method;
    };
    std::set<std::vector<std::int32_t>> distinct;
    for (const Row row : {Row{0, 1}, Row{1, 2}, Row{2, 3}, Row{3, 4}, Row{4, 5}, Row{5, 0}}) {
        SCOPED_TRACE(row.kind);
        const auto expected = referenceCurve(run, row.method, row.method == 0 ? 8192 : 4096);
        ASSERT_FALSE(expected.empty());
        distinct.insert(expected);
        ASSERT_EQ(lib.setCalCfg(2, row.kind), 0);
        ASSERT_EQ(lib.analyzeData(), 0);
        std::vector<std::int32_t> curve(n);
        std::uint32_t count = n;
        ASSERT_EQ(lib.getCalData(2, &count, curve.data()), 0);
        EXPECT_EQ(curve, expected);
    }
    EXPECT_EQ(distinct.size(), 6u);  // the run tells every method apart
}

/// With the step check on (any value but 0) an irregular run gives `refusal`; off, it passes. On, the
/// limit is 75 percent of the mean step: runs just below and just above it (steps of 13 and 87
/// counts by turns, 74 percent; of 12 and 88, 76 percent).
inline void expectTheStepCheckRefusesIrregularMovement(const AnalysisExports& lib, int refusal) {
    const auto regular = analysisRun().raw;
    const auto irregular = irregularRun();
    const auto below = irregularRun(2001, 13, 87);
    const auto above = irregularRun(2001, 12, 88);
    EXPECT_GT(stepDeviation(below), 0.74);
    EXPECT_LT(stepDeviation(below), 0.75);
    EXPECT_GT(stepDeviation(above), 0.75);
    EXPECT_LT(stepDeviation(above), 0.77);
    struct Row {
        const char* name;
        std::int32_t stepCheck;
        const std::vector<std::int32_t>* raw;
        int result;
    };
    for (const Row row : {Row{"regular", 1, &regular, 0}, Row{"irregular", 1, &irregular, refusal},
                          Row{"irregular", 0, &irregular, 0}, Row{"irregular", 7, &irregular, refusal},
                          Row{"74 percent", 1, &below, 0}, Row{"76 percent", 1, &above, refusal},
                          Row{"76 percent", 0, &above, 0}}) {
        SCOPED_TRACE(std::string(row.name) + ", step check " + std::to_string(row.stepCheck));
        ASSERT_EQ(lib.setCalCfg(5, row.stepCheck), 0);
        ASSERT_EQ(lib.setCalData(0, static_cast<std::uint32_t>(row.raw->size()), row.raw->data()), 0);
        EXPECT_EQ(lib.analyzeData(), row.result);
    }
}

/// Each data array of a library after an analysis of kind 0 (the straight line) holds what its
/// number names: 0 the raw positions and 5 the reference positions stored, 1 the continuous
/// positions (the raw ones without their wrap-arounds), 2 the reference curve of that method,
/// 3 the deviation (continuous positions less the reference curve, its mean removed) and 4 the
/// adjust curve, none of the others.
inline void expectEveryDataArrayHoldsItsKind(const AnalysisExports& lib) {
    const auto run = analysisRun();
    const auto n = static_cast<std::uint32_t>(run.raw.size());
    ASSERT_EQ(lib.setCalData(0, n, run.raw.data()), 0);
    ASSERT_EQ(lib.setCalData(5, n, run.reference.data()), 0);
    ASSERT_EQ(lib.setCalCfg(2, 0), 0);
    ASSERT_EQ(lib.analyzeData(), 0);
    std::vector<std::vector<std::int32_t>> arrays;
    for (std::uint32_t array = 0; array < 6; ++array) {
        std::vector<std::int32_t> values(n);
        std::uint32_t count = n;
        EXPECT_EQ(lib.getCalData(array, &count, values.data()), 0) << "array " << array;
        arrays.push_back(values);
    }
    const auto& continuous = arrays[1];
    const auto& curve = arrays[2];
    const auto& deviation = arrays[3];
    EXPECT_EQ(arrays[0], run.raw);
    EXPECT_EQ(arrays[5], run.reference);
    EXPECT_EQ(curve, referenceCurve(run, 1));
    bool unwrapped = true;
    for (std::uint32_t i = 0; i < n; ++i) {
        unwrapped = unwrapped && (continuous[i] - run.raw[i]) % 4096 == 0 &&
                    (i == 0 || std::abs(continuous[i] - continuous[i - 1]) < 1024);
    }
    EXPECT_TRUE(unwrapped) << "array 1 is not the continuous positions";
    EXPECT_NE(continuous, run.raw);  // the run wraps around
    bool centred = true;
    std::int64_t sum = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        centred =
            centred && continuous[i] - curve[i] - deviation[i] == continuous[0] - curve[0] - deviation[0];
        sum += deviation[i];
    }
    EXPECT_TRUE(centred) << "array 3 is not the deviation";
    EXPECT_LT(std::llabs(sum), static_cast<std::int64_t>(n)) << "array 3 keeps its mean";
    for (std::uint32_t other = 0; other < 6; ++other) {
        if (other != 4) {
            EXPECT_NE(arrays[4], arrays[other]) << "the adjust curve is array " << other;
        }
    }
}

/// A setting of the calibration library (`CAL_ConfigEnum`) and the value an analysis gives it.
struct CalSetting {
    std::uint32_t id;
    std::uint32_t value;
};

/// The adjust results `read` (`Cal_AdjEnum`) of the calibration library's own analysis of `run`
/// with `settings` and the adjust flags `flags`; empty when the analysis failed.
inline std::vector<std::int32_t> adjustResults(const test_calib::Rotation& run,
                                               const std::vector<CalSetting>& settings,
                                               const std::vector<Cal_AdjEnum>& flags,
                                               const std::vector<Cal_AdjEnum>& read) {
    CALIBClass calib;
    for (const CalSetting& s : settings) {
        calib.eCAL_Set_Cal_Cfg(0, static_cast<CAL_ConfigEnum>(s.id), s.value);
    }
    for (const Cal_AdjEnum flag : flags) {
        calib.eCAL_Set_Adj_Cfg(0, flag, true);
    }
    const auto n = static_cast<std::uint32_t>(run.raw.size());
    calib.eCAL_Set_Cal_Data(0, CAL_DATA_RAW, n, run.raw.data());
    double periods = 0;
    if (calib.eCal_PrepareData(0, &periods) != 0 || calib.eCAL_Data_Analysis(0) != 0) {
        return {};
    }
    std::vector<std::int32_t> results;
    for (const Cal_AdjEnum id : read) {
        std::int32_t value = 0;
        calib.eCAL_Get_Adj_Param(0, id, &value);
        results.push_back(value);
    }
    return results;
}

/// The adjust results a library gives by its result selectors 0, 1, ... after an analysis of kind 0
/// are those the calibration library gives for the run with the settings and adjust flags of the
/// library's own description (`settings` with the reference mode of kind 0, `flags`), selector i
/// reading result `read[i]`. The run has an error in every harmonic, and every scaling setting
/// among the settings moves a result: a setting of another value, or a result read by another
/// selector, shows.
inline void expectTheResultsOfTheAnalysisSettings(const AnalysisExports& lib,
                                                  const std::vector<CalSetting>& settings,
                                                  const std::vector<Cal_AdjEnum>& flags,
                                                  const std::vector<Cal_AdjEnum>& read) {
    test_calib::HarmonicError error;
    const double sine[4] = {9, 5, 3, 4};
    const double cosine[4] = {-6, -4, 2, -3};
    std::copy(std::begin(sine), std::end(sine), error.sine);
    std::copy(std::begin(cosine), std::end(cosine), error.cosine);
    const auto run = test_calib::makeRotation(error, 4096, 2000, 2.3, 4096);
    const std::vector<std::int32_t> expected = adjustResults(run, settings, flags, read);
    ASSERT_EQ(expected.size(), read.size());
    std::set<std::vector<std::int32_t>> distinct{expected};
    for (std::size_t k = 0; k < settings.size(); ++k) {
        if (settings[k].id >= CAL_CFG_SCALE_HARMONIC && settings[k].id <= CAL_CFG_SCALE_FOURTH &&
            settings[k].id != CAL_CFG_SCALE_SECOND_COSINE) {
            std::vector<CalSetting> moved = settings;
            moved[k].value += moved[k].value / 10 + 1;
            distinct.insert(adjustResults(run, moved, flags, read));
        }
    }
    EXPECT_EQ(distinct.size(), 1 + std::count_if(settings.begin(), settings.end(),
                                                 [](const CalSetting& s) {
                                                     return s.id >= CAL_CFG_SCALE_HARMONIC &&
                                                            s.id <= CAL_CFG_SCALE_FOURTH &&
                                                            s.id != CAL_CFG_SCALE_SECOND_COSINE;
                                                 }))
        << "a scaling setting that moves no result";
    const auto n = static_cast<std::uint32_t>(run.raw.size());
    ASSERT_EQ(lib.setCalData(0, n, run.raw.data()), 0);
    ASSERT_EQ(lib.setCalCfg(2, 0), 0);
    ASSERT_EQ(lib.analyzeData(), 0);
    for (std::uint32_t selector = 0; selector < read.size(); ++selector) {
        std::int32_t value = 0;
        EXPECT_EQ(lib.getResult(selector, &value), 0);
        EXPECT_EQ(value, expected[selector]) << "selector " << selector << ", result " << read[selector];
    }
}

/// The analysis settings of RV8 and RV, whose calibration settings have the same defaults, and
/// their result indexes 0..2 reading results 0, 1 and 3.
inline void expectTheResultsOfTheRv8AndRvAnalysisSettings(const AnalysisExports& lib) {
    expectTheResultsOfTheAnalysisSettings(lib,
                                          {{13, 75},
                                           {4, 4096},
                                           {1, 4096},
                                           {5, 1},
                                           {6, 1},
                                           {7, 1000000},
                                           {9, 1500},
                                           {8, 1000},
                                           {10, 50},
                                           {0, 1}},
                                          {CAL_ADJ_FIRST_COSINE, CAL_ADJ_FIRST_SINE, CAL_ADJ_SECOND_SINE},
                                          {CAL_ADJ_FIRST_COSINE, CAL_ADJ_FIRST_SINE, CAL_ADJ_SECOND_SINE});
}

/// Raw positions of 4096 counts per revolution that turn evenly through `revolutions` (backwards
/// when negative), in at least 2000 steps of at most 400 counts.
inline std::vector<std::int32_t> turningRun(double revolutions) {
    const std::int64_t total = std::llround(revolutions * 4096);
    const std::int64_t steps = std::max<std::int64_t>(2000, std::llabs(total) / 400 + 1);
    std::vector<std::int32_t> raw;
    for (std::int64_t i = 0; i <= steps; ++i) {
        raw.push_back(static_cast<std::int32_t>((total * i / steps % 4096 + 4096) % 4096));
    }
    return raw;
}

/// What a read of the rotation speed gave: its result and the value it left in the output.
struct SpeedRead {
    int result;
    std::int32_t value;
    bool operator==(const SpeedRead&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const SpeedRead& s) {
        return out << "result " << s.result << " speed " << s.value;
    }
};

/// The speed read after an analysis of `turningRun(revolutions)` at frame code `frameCode`, the
/// output holding 12345 before the read; the library gives `codeTaken` for the code (7 for one it
/// refuses, which leaves the code before in force).
inline SpeedRead analysedSpeed(const AnalysisExports& lib, std::int32_t frameCode, double revolutions,
                               int codeTaken = 0) {
    const auto raw = turningRun(revolutions);
    EXPECT_EQ(lib.setCalData(0, static_cast<std::uint32_t>(raw.size()), raw.data()), 0);
    EXPECT_EQ(lib.setCalCfg(1, frameCode), codeTaken);
    EXPECT_EQ(lib.analyzeData(), 0);
    SpeedRead read{0, 12345};
    read.result = lib.getSpeed(&read.value);
    return read;
}

/// The rotation speed at each frame code, in revolutions per minute truncated toward zero: the
/// revolutions of the analysed run in the frames of the last acquisition, a frame lasting c + 1 µs
/// for a code c up to 123 and ((c & 0x7F) + 1) × 31.25 µs from 128 on; the free-running codes 124 to
/// 127 have no fixed period, taken as so long that any run gives 0. A code no master takes (above 255,
/// or negative, which would be no positive frame period) is refused where it is given, and the speed
/// is that of the code before; a library whose calibration runs only on the QZ4 adapters
/// (`framelessCodesRefused`) refuses 125 to 127 as well, at which that master makes no frames of its
/// own. A speed beyond 32 bits has no value: 7 with the output untouched. Before any acquisition the
/// library gives `beforeAcquisition` for a run of two revolutions at code 99 (100 µs). 35 revolutions
/// in 1000 frames of 21 µs are 100000 revolutions per minute, which the library reads as
/// `thirtyFiveIn21ms`: its order of the operations rounds to just below 100000 or to 100000.
inline void expectTheSpeedOfEveryFrameCode(const AnalysisExports& lib, std::int32_t beforeAcquisition,
                                           std::int32_t thirtyFiveIn21ms, bool framelessCodesRefused) {
    EXPECT_EQ(analysedSpeed(lib, 99, 2), (SpeedRead{0, beforeAcquisition}));
    constexpr SpeedRead kRefused{7, 12345};
    struct Row {
        std::uint32_t frames;
        std::int32_t code;
        double revolutions;
        SpeedRead speed;
    };
    const Row rows[] = {
        {64, 0, 2, {0, 1875000}},     // 2 in 64 µs
        {64, 99, 2, {0, 18750}},      // 2 in 6.4 ms
        {64, 99, 2.5, {0, 23437}},    // 23437.5
        {64, 99, -2.5, {0, -23437}},  // toward zero
        {64, 123, 2, {0, 15120}},     // 2 in 7.936 ms: 15120.97
        {64, 124, 2, {0, 0}},         // free-running
        {64, 127, 2, {0, 0}},
        {64, 128, 2, {0, 60000}},  // 2 in 2 ms
        {64, 129, 2, {0, 30000}},  // 2 in 4 ms
        {64, 255, 2, {0, 468}},    // 2 in 256 ms: 468.75
        // Refused: the speed at code 255.
        {64, 256, 2, {0, 468}},
        {64, INT32_MAX, 2, {0, 468}},
        {64, -1, 2, {0, 468}},  // a frame period of 0
        {64, -2, 2, {0, 468}},  // negative frame periods
        {64, -5, 2, {0, 468}},
        {64, -124, 2, {0, 468}},
        {64, INT32_MIN, 2, {0, 468}},
        {64, 0, 2290, {0, 2146875000}},  // 2290 × 937500
        {64, 0, 2291, kRefused},         // 2147812500: beyond 32 bits
        {64, 0, -2290, {0, -2146875000}},
        {64, 0, -2291, kRefused},
        {1000, 99, 2, {0, 1200}},         // 2 in 100 ms
        {1000, 0, 2291, {0, 137460000}},  // 2291 in 1 ms
        {1000, 20, 35, {0, thirtyFiveIn21ms}},
    };
    std::uint32_t acquired = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.frames) + " frames of code " + std::to_string(row.code) + ", " +
                     std::to_string(row.revolutions) + " revolutions");
        if (row.frames != acquired) {
            ASSERT_EQ(lib.acquire(row.frames), 0);
            acquired = row.frames;
        }
        const bool refused =
            row.code < 0 || row.code > 255 || (framelessCodesRefused && row.code >= 125 && row.code <= 127);
        EXPECT_EQ(analysedSpeed(lib, row.code, row.revolutions, refused ? 7 : 0), row.speed);
    }
}

/// A run that the analysis refuses in its preparation after one it took, both in the 1000 frames of
/// an acquisition at code 99 (100 ms): the run it took, two revolutions, is 1200 revolutions per
/// minute; the refused one, half a revolution, is too slow (`tooSlow`) and would be 300. The speed
/// read after it is `afterTheRefusedRun`: 300 from a library that computes the speed of every
/// prepared run, 1200 from one that keeps the speed of the last run it took.
inline void expectTheSpeedAfterARefusedRun(const AnalysisExports& lib, int tooSlow,
                                           std::int32_t afterTheRefusedRun) {
    ASSERT_EQ(lib.acquire(1000), 0);
    EXPECT_EQ(analysedSpeed(lib, 99, 2), (SpeedRead{0, 1200}));
    const auto refused = turningRun(0.5);
    ASSERT_EQ(lib.setCalData(0, static_cast<std::uint32_t>(refused.size()), refused.data()), 0);
    EXPECT_EQ(lib.analyzeData(), tooSlow);
    SpeedRead read{0, 12345};
    read.result = lib.getSpeed(&read.value);
    EXPECT_EQ(read, (SpeedRead{0, afterTheRefusedRun}));
}

}  // namespace test_support
