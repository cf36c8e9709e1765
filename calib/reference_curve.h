// Building blocks shared by the calibration analyses: removing the wrap-arounds of sampled
// positions and computing the ideal position of every sample (the reference curve).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace calib {

using Samples = std::vector<std::int32_t>;

/// Largest and smallest value of a position series and the first index where each is reached.
struct Extremes {
    std::int64_t max = 0;
    std::int64_t min = 0;
    std::size_t iMax = 0;
    std::size_t iMin = 0;
};

/// Unwraps positions of the given modulus step by step: a step above modulus/4 loses one
/// modulus, then a step below -(modulus/4) gains one. The first value is kept.
/// CAL_OK, or CAL_ERR_RANGE when an unwrapped value leaves the 32-bit range (out untouched).
std::uint32_t unwrapPositions(const std::int32_t* in, std::size_t n, std::uint32_t modulus, Samples& out,
                              Extremes* extremes);

/// Unwraps positions of the given modulus by the centred remainder of each step,
/// ((modulus/2 + step) mod modulus) - modulus/2, taken in 32-bit unsigned arithmetic (exact for
/// a modulus that divides 2^32). Results as unwrapPositions.
std::uint32_t unwrapModular(const std::int32_t* in, std::size_t n, std::uint32_t modulus, Samples& out,
                            Extremes* extremes);

/// -1 when the two series move from their first to their last sample in opposite directions,
/// else +1 (also when one of them ends where it started). Both hold at least one sample.
std::int64_t directionSign(const Samples& a, const Samples& b);

/// The deviations of the measured from the ideal positions with their mean removed: `dev` gets
/// each difference (measured minus ideal) less the mean difference (integer division), and
/// `fitOrigin` the mean of ideal minus measured divided once more by the sample count.
/// CAL_OK, or CAL_ERR_RANGE when a deviation leaves the 32-bit range (outputs untouched).
/// `differences` holds at least one value.
std::uint32_t centredDeviation(const std::vector<std::int64_t>& differences, Samples& dev,
                               std::int32_t& fitOrigin);

/// The ideal position of every continuous position by the computed methods:
/// 1 straight line, 2 first-order tracking, 3 second-order tracking, 4 moving average,
/// 5 moving quadratic fit. The window is n / revolutions (n / 10 without revolutions).
/// Needs at least 2 samples. Returns CAL_OK, CAL_ERR_CONFIG for an unknown mode or a window
/// the method cannot work with, CAL_ERR_RANGE for a value outside the 32-bit range;
/// `ideal` is replaced only on success.
std::uint32_t computeReferenceCurve(std::uint32_t mode, const Samples& cont, std::uint32_t revolutions,
                                    Samples& ideal);

}  // namespace calib
