// A calibration run for the analysis exports of the RV-family libraries, and what the
// calibration library itself makes of it: the ideal position of every sample by each reference
// method, so that a test sees which method an analysis asked for.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "calib/calib_class.h"
#include "calib/synthetic_rotation.h"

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

/// The same run moving in steps of 1 and 15 counts by turns: a step deviation of 7/8 of the mean
/// step.
inline std::vector<std::int32_t> irregularRun(std::uint32_t samples = 2000) {
    std::vector<std::int32_t> raw;
    std::int32_t p = 0;
    for (std::uint32_t i = 0; i < samples; ++i) {
        raw.push_back(p % 4096);
        p += i % 2 == 0 ? 1 : 15;
    }
    return raw;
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

/// The analysis exports of an RV-family library on one handle. The libraries number the data
/// arrays (0 raw positions, 2 reference curve, 5 reference positions), the calibration settings
/// (1 frame code, 2 analysis kind, 3 reference counts of kind 5, 5 step check) and the results
/// (3 rotation speed) alike.
struct AnalysisExports {
    std::function<int(std::uint32_t array, std::uint32_t count, const std::int32_t* data)> setCalData;
    std::function<int(std::uint32_t array, std::uint32_t* count, std::int32_t* data)> getCalData;
    std::function<int(std::uint32_t id, std::int32_t value)> setCalCfg;
    std::function<int()> analyzeData;
    std::function<int(std::uint32_t result, std::int32_t* value)> getCalParam;
};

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

/// With the step check on (any value but 0) an irregular run gives `refusal`; off, it passes.
inline void expectTheStepCheckRefusesIrregularMovement(const AnalysisExports& lib, int refusal) {
    const auto regular = analysisRun().raw;
    const auto irregular = irregularRun();
    struct Row {
        std::int32_t stepCheck;
        const std::vector<std::int32_t>* raw;
        int result;
    };
    for (const Row row : {Row{1, &regular, 0}, Row{1, &irregular, refusal}, Row{0, &irregular, 0},
                          Row{7, &irregular, refusal}}) {
        SCOPED_TRACE(std::to_string(row.stepCheck) + (row.raw == &regular ? " regular" : " irregular"));
        ASSERT_EQ(lib.setCalCfg(5, row.stepCheck), 0);
        ASSERT_EQ(lib.setCalData(0, static_cast<std::uint32_t>(row.raw->size()), row.raw->data()), 0);
        EXPECT_EQ(lib.analyzeData(), row.result);
    }
}

/// The rotation speed of an analysis of `analysisRun()` at each frame code: the periods the run
/// covers in `acquisitionLength` frames of the code's period, in revolutions per minute, truncated
/// toward zero. A code that gives no positive frame period has no speed: 7, the output untouched.
inline void expectTheSpeedOfEveryFrameCode(const AnalysisExports& lib, std::uint32_t acquisitionLength) {
    const auto raw = analysisRun().raw;
    const auto n = static_cast<std::uint32_t>(raw.size());
    CALIBClass calib;
    calib.eCAL_Set_Cal_Cfg(0, CAL_CFG_COUNTS_PER_PERIOD, 4096);
    calib.eCAL_Set_Cal_Cfg(0, CAL_CFG_REFERENCE_COUNTS, 4096);
    calib.eCAL_Set_Cal_Cfg(0, CAL_CFG_PERIODS_PER_CYCLE, 1);
    calib.eCAL_Set_Cal_Data(0, CAL_DATA_RAW, n, raw.data());
    double periods = 0;
    ASSERT_EQ(calib.eCal_PrepareData(0, &periods), 0u);
    ASSERT_GT(periods, 1.0);

    ASSERT_EQ(lib.setCalData(0, n, raw.data()), 0);
    constexpr double kNoPeriod = 0;
    struct Row {
        std::int32_t code;
        double periodUs;  // kNoPeriod: refused
    };
    const Row rows[] = {
        {0, 1},
        {99, 100},
        {123, 124},
        {124, 1e10},
        {127, 1e10},
        {128, 31.25},
        {255, 4000},
        {256, 31.25},
        {INT32_MAX, 4000},
        {-1, kNoPeriod},
        {-2, kNoPeriod},
        {-5, kNoPeriod},
        {-124, kNoPeriod},
        {INT32_MIN, kNoPeriod},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        ASSERT_EQ(lib.setCalCfg(1, row.code), 0);
        ASSERT_EQ(lib.analyzeData(), 0);
        std::int32_t speed = 12345;
        if (row.periodUs == kNoPeriod) {
            EXPECT_EQ(lib.getCalParam(3, &speed), 7);
            EXPECT_EQ(speed, 12345);
            continue;
        }
        ASSERT_EQ(lib.getCalParam(3, &speed), 0);
        EXPECT_EQ(speed, static_cast<std::int32_t>(periods * 60 / (row.periodUs * acquisitionLength / 1e6)));
    }
}

}  // namespace test_support
