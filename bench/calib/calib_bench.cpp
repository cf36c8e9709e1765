// Calibration analysis of a full acquisition (100000 samples): the whole analysis by reference
// mode, the harmonic fit alone, and an independent least-squares solver on the same data.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstdint>
#include <vector>

#include "calib/calib_class.h"
#include "calib/synthetic_rotation.h"
#include "calib/trigfit.h"

namespace {

// Sizes the rotation, the stored arrays, the fit and the design matrix alike, so all benchmarks
// here work on the same amount of data.
constexpr std::uint32_t kSamples = 100000;
constexpr std::uint32_t kCounts = 4096;

// Built on the first call and kept for the whole program. The benchmarks reach it through
// configure or fitInput before their timed loops, so generating the samples is not measured.
const test_calib::Rotation& run() {
    static const test_calib::Rotation rotation = [] {
        test_calib::HarmonicError error;
        error.sine[0] = 12.3;
        error.cosine[0] = -7.9;
        error.sine[1] = 5.2;
        error.cosine[3] = -4.8;
        return test_calib::makeRotation(error, kCounts, kSamples, 20.0, kCounts);
    }();
    return rotation;
}

// Prepares channel 0 with everything that stays the same between iterations: settings, enabled
// adjustments and the reference samples. It must come before the raw data is prepared; only the
// mode differs between runs.
void configure(CALIBClass& calib, std::uint32_t mode) {
    const std::pair<CAL_ConfigEnum, std::uint32_t> settings[] = {
        {CAL_CFG_REFERENCE_MODE, mode},       {CAL_CFG_REFERENCE_COUNTS, kCounts},
        {CAL_CFG_COUNTS_PER_PERIOD, kCounts}, {CAL_CFG_SCALE_SECOND_SINE, 1500},
        {CAL_CFG_SCALE_SECOND_COSINE, 50},    {CAL_CFG_SCALE_FOURTH, 60},
        {CAL_CFG_STEP_DEVIATION_LIMIT, 75}};
    for (const auto& [id, value] : settings) {
        calib.eCAL_Set_Cal_Cfg(0, id, value);
    }
    for (Cal_AdjEnum id :
         {CAL_ADJ_FIRST_COSINE, CAL_ADJ_FIRST_SINE, CAL_ADJ_SECOND_SINE, CAL_ADJ_FOURTH_SINE}) {
        calib.eCAL_Set_Adj_Cfg(0, id, true);
    }
    calib.eCAL_Set_Cal_Data(0, CAL_DATA_REFERENCE, kSamples, run().reference.data());
}

/// Store the raw positions, prepare and analyse: what the chip library runs after an acquisition.
void BM_FullAnalysis(benchmark::State& state) {
    CALIBClass calib;
    configure(calib, static_cast<std::uint32_t>(state.range(0)));
    for (auto _ : state) {
        double periods = 0;
        // Storing the raw positions belongs to the measured work and gives every iteration the
        // same input. The analysis below runs only if the preparation returned CAL_OK.
        calib.eCAL_Set_Cal_Data(0, CAL_DATA_RAW, kSamples, run().raw.data());
        if (calib.eCal_PrepareData(0, &periods) != CAL_OK || calib.eCAL_Data_Analysis(0) != CAL_OK) {
            state.SkipWithError("analysis failed");
            break;
        }
    }
    // Makes the library report samples per second beside the time per analysis.
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_FullAnalysis)->ArgName("mode")->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

/// The prepared arrays of one analysis: reference curve (abscissae) and deviation (values).
struct FitInput {
    std::vector<std::int32_t> ideal, dev;
};

// Runs the preparation once, in mode 1, and keeps the two resulting arrays, so both fit benchmarks
// get identical input and neither times the preparation.
const FitInput& fitInput() {
    static const FitInput input = [] {
        CALIBClass calib;
        configure(calib, 1);
        double periods = 0;
        calib.eCAL_Set_Cal_Data(0, CAL_DATA_RAW, kSamples, run().raw.data());
        calib.eCal_PrepareData(0, &periods);
        // The vectors are given their full size first, because the calls below write through bare
        // pointers.
        FitInput in{std::vector<std::int32_t>(kSamples), std::vector<std::int32_t>(kSamples)};
        std::uint32_t count = kSamples;
        calib.eCAL_Get_Cal_Data(0, CAL_DATA_REFERENCE_CURVE, &count, in.ideal.data());
        calib.eCAL_Get_Cal_Data(0, CAL_DATA_DEVIATION, &count, in.dev.data());
        return in;
    }();
    return input;
}

void BM_Trigfit(benchmark::State& state) {
    const FitInput& in = fitInput();
    for (auto _ : state) {
        benchmark::DoNotOptimize(calib::trigfit(kSamples, kCounts, 1, in.ideal.data(), in.dev.data(), 0));
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_Trigfit)->Unit(benchmark::kMillisecond);

/// The same fit by Householder QR of the 100000 x 9 design matrix (building it included).
void BM_EigenQrFit(benchmark::State& state) {
    const FitInput& in = fitInput();
    // Radians per count, 2π / 4096. A reference value of 1024 counts is thus a quarter turn, π/2,
    // for the first harmonic and π for the second.
    const double omega = 6.283185307179586 / kCounts;
    for (auto _ : state) {
        // Nine columns: one constant and a sine and cosine for each of four harmonics. The matrix
        // is allocated inside the loop, so its memory is part of the time.
        Eigen::MatrixXd design(kSamples, 9);
        Eigen::VectorXd values(kSamples);
        for (std::uint32_t q = 0; q < kSamples; ++q) {
            design(q, 0) = 1.0;
            for (int k = 0; k < 4; ++k) {
                const double angle = (k + 1) * omega * in.ideal[q];
                // Harmonic k + 1 takes columns 1 + 2k and 2 + 2k: the first harmonic fills 1 and
                // 2, the fourth 7 and 8.
                design(q, 1 + 2 * k) = std::sin(angle);
                design(q, 2 + 2 * k) = std::cos(angle);
            }
            values(q) = in.dev[q];
        }
        // With far more rows than columns, the QR solve gives the least-squares coefficients, in
        // the order of the columns.
        Eigen::VectorXd c = design.householderQr().solve(values);
        benchmark::DoNotOptimize(c.data());
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_EigenQrFit)->Unit(benchmark::kMillisecond);

}  // namespace
