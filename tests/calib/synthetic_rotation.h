// A simulated calibration run: an encoder turning at constant speed whose reading carries
// known harmonic errors, sampled as wrapped raw positions, with an ideal external reference.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace test_calib {

inline constexpr double kTwoPi = 6.283185307179586;

/// Amplitudes in counts of the error harmonics 1..4 of one period.
struct HarmonicError {
    double sine[4] = {};
    double cosine[4] = {};

    double at(double position, double countsPerPeriod) const {
        const double angle = kTwoPi * position / countsPerPeriod;
        double e = 0.0;
        for (int h = 0; h < 4; ++h) {
            e += sine[h] * std::sin((h + 1) * angle) + cosine[h] * std::cos((h + 1) * angle);
        }
        return e;
    }
};

struct Rotation {
    std::vector<std::int32_t> raw;        ///< measured positions, wrapped into [0, counts)
    std::vector<std::int32_t> reference;  ///< true positions on the reference's scale
};

inline std::int32_t wrap(double position, std::int64_t modulus) {
    const std::int64_t p = std::llround(position);
    return static_cast<std::int32_t>(((p % modulus) + modulus) % modulus);
}

/// A true position where the error is zero, so that a run starting there has its measured and
/// true start positions equal (the analysis anchors its reference curve at the first sample).
inline double errorFreeStart(const HarmonicError& error, double counts) {
    double lo = 0.0;
    const double step = counts / 4096.0;
    while (lo < counts && (error.at(lo, counts) > 0) == (error.at(lo + step, counts) > 0)) {
        lo += step;
    }
    double hi = lo + step;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        ((error.at(mid, counts) > 0) == (error.at(lo, counts) > 0) ? lo : hi) = mid;
    }
    return lo;
}

/// `samples` positions over `periods` periods of `counts` counts, starting where the error is 0.
/// The reference counts `referenceCounts` per cycle of `referencePeriods` periods.
inline Rotation makeRotation(const HarmonicError& error, std::uint32_t counts, std::uint32_t samples,
                             double periods, std::int64_t referenceCounts, double referencePeriods = 1.0) {
    Rotation r;
    const double start = errorFreeStart(error, counts);
    const double speed = periods * counts / samples;
    const double referenceScale = static_cast<double>(referenceCounts) / (counts * referencePeriods);
    for (std::uint32_t i = 0; i < samples; ++i) {
        const double position = start + speed * i;
        r.raw.push_back(wrap(position + error.at(position, counts), counts));
        r.reference.push_back(wrap(position * referenceScale, referenceCounts));
    }
    return r;
}

}  // namespace test_calib
