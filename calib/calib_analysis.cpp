// CALIBClass: the single-channel calibration analysis (preparation, harmonic fit, adjust curve).
#include <cmath>
#include <cstdlib>
#include <limits>

#include "calib/calib_class.h"
#include "calib/calib_guard.h"
#include "calib/calib_numeric.h"
#include "calib/reference_curve.h"
#include "calib/trigfit.h"

namespace {

using calib::kQuarterPi;
using calib::kTwoPi;
using calib::roundNegated;
using calib::roundToLong;
using calib::truncateToLong;

constexpr double kLn2 = 0.6931471805599453;
// Upper limit of 268,435,456 on the counts of one reference cycle. Preparation refuses anything
// larger, whether configured or derived.
constexpr std::uint64_t kMaxReferenceCounts = std::uint64_t{1} << 28;

/// Scale factors between fit coefficients (counts) and adjust results.
struct ScaleFactors {
    // k1 serves both first-order terms, k2 the second sine, k3 the second cosine, k4 both third
    // terms and k5 both fourth terms. Analysis multiplies by them and the adjust curve divides by
    // them, so both must use the same configuration.
    double k1, k2, k3, k4, k5;
};

// Needs nonzero counts per period and a configuration that passes scalingComplete. A zero
// second-sine constant, for example, would make the k2 divisor atan(1) less a quarter of pi, which
// is zero.
ScaleFactors scaleFactors(const std::array<std::uint32_t, CAL_CONFIG_COUNT>& c) {
    const double counts = c[CAL_CFG_COUNTS_PER_PERIOD];
    const double harmonic = c[CAL_CFG_SCALE_HARMONIC];
    const double base = kTwoPi / counts;
    ScaleFactors k;
    // With the first constant equal to the harmonic constant the arctangent is a quarter of pi, so
    // k1 is 8 / counts: 0.008 for 1000 counts.
    k.k1 = base / std::atan(c[CAL_CFG_SCALE_FIRST] / harmonic);
    k.k2 = base / (std::atan((harmonic + c[CAL_CFG_SCALE_SECOND_SINE]) / harmonic) - kQuarterPi);
    // Linear scale, unlike k1 and k2: 1000 counts and a constant of 720 give 0.36 / 720 * 2000 =
    // 1.0 result step per count.
    k.k3 = (360.0 / counts / c[CAL_CFG_SCALE_SECOND_COSINE]) * 2000.0;
    k.k4 = (360.0 / counts / c[CAL_CFG_SCALE_THIRD]) * 2000.0;
    k.k5 = (360.0 / counts / c[CAL_CFG_SCALE_FOURTH]) * 2000.0;
    return k;
}

/// The scaling constants 7..12 and the harmonic multiple must all be set.
bool scalingComplete(const std::array<std::uint32_t, CAL_CONFIG_COUNT>& c) {
    // Relies on the scaling ids being consecutive in the enumeration; an id inserted between them
    // becomes mandatory too.
    for (std::uint32_t id = CAL_CFG_SCALE_HARMONIC; id <= CAL_CFG_SCALE_FOURTH; ++id) {
        if (c[id] == 0) {
            return false;
        }
    }
    return c[CAL_CFG_PERIODS_PER_CYCLE] != 0;
}

// Returns false on overflow, when `out` holds only the wrapped product, so the result must be
// tested before `out` is used.
bool multiplyChecked(std::int64_t a, std::int64_t b, std::int64_t* out) {
    return !__builtin_mul_overflow(a, b, out);
}

}  // namespace

std::uint32_t CALIBClass::eCal_PrepareData(std::uint32_t channel, double* periods) {
    Channel* ch = channelAt(channel);
    if (ch == nullptr || periods == nullptr) {
        return CAL_ERR_CONFIG;
    }
    return calib::guardAllocation([&] { return prepare(*ch, periods); });
}

// Turns the raw positions into a continuous curve, checks the movement, then builds the reference
// curve and the deviation from it that analyse() fits. Some outputs are set on the way: after a
// late error the continuous curve, the period count and possibly the revolutions already belong to
// the new data, while the reference curve, deviation and fit origin are still the previous ones.
std::uint32_t CALIBClass::prepare(Channel& ch, double* periods) {
    auto& cfg = ch.config;
    const std::uint32_t counts = cfg[CAL_CFG_COUNTS_PER_PERIOD];
    if (cfg[CAL_CFG_PERIODS_PER_CYCLE] == 0 || counts == 0) {
        return CAL_ERR_CONFIG;
    }
    if (!ch.raw) {
        return CAL_ERR_DATA_MISSING;
    }
    const std::size_t n = ch.sampleCount;
    // The step statistics and the wrap count need at least one pair of neighbouring samples.
    if (n < 2) {
        return CAL_ERR_CONFIG;
    }
    const Samples* raw = ch.complete(ch.raw);
    if (raw == nullptr) {
        return CAL_ERR_DATA_MISSING;
    }

    // The wrap-arounds times the counts per period must stay within 31 bits.
    const std::int64_t quarter = counts >> 2;
    // A step of more than a quarter period between neighbours counts as a wrap-around: with 1000
    // counts, 990 to 5 is one, 100 to 350 is not. The subtraction is done in 64 bits because two
    // 32-bit positions can differ by more than 32 bits hold.
    std::uint64_t jumps = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (std::abs(std::int64_t{(*raw)[i + 1]} - (*raw)[i]) > quarter) {
            ++jumps;
        }
    }
    std::int32_t jumpBits = 1, resolutionBits = 0;
    if (jumps != 0) {
        roundToLong(std::log(static_cast<double>(jumps)) / kLn2, &jumpBits);
    }
    roundToLong(std::log(static_cast<double>(counts)) / kLn2, &resolutionBits);
    // The two rounded base-2 logarithms are added in place of multiplying: 4096 counts are 12
    // bits, so 2^19 wrap-arounds still pass with 31 and 2^20 fail with 32.
    if (jumpBits + resolutionBits > 31) {
        return CAL_ERR_RANGE;
    }

    Samples unwrapped;
    calib::Extremes extremes;
    if (const std::uint32_t s = calib::unwrapPositions(raw->data(), n, counts, unwrapped, &extremes); s) {
        return s;
    }
    ch.continuous = std::move(unwrapped);
    const Samples& cont = *ch.continuous;

    // Step statistics; both sums are divided by the sample count.
    const std::int64_t stepSum = std::int64_t{cont[n - 1]} - cont[0];
    // The square of one 32-bit position difference can already exceed 64 bits, hence the wide sum.
    calib::WideInt squareSum;
    for (std::size_t i = 1; i < n; ++i) {
        const std::int64_t step = std::int64_t{cont[i]} - cont[i - 1];
        squareSum += calib::WideInt::product(step, step);
    }
    const double samples = static_cast<double>(n);
    // There are n - 1 steps but the divisor is n, so even steps do not give zero: five samples 10
    // apart give mean 8, deviation 4 and a ratio of 0.5. The limit is a percentage compared with
    // this ratio; 0 turns the check off.
    const double mean = static_cast<double>(stepSum) / samples;
    const double deviation = std::sqrt(squareSum.toDouble() / samples - mean * mean);
    // Findings are held here rather than returned at once, so that the period count and the
    // revolutions are still stored for a rejected movement.
    std::uint32_t error = CAL_OK;
    if (const std::uint32_t limit = cfg[CAL_CFG_STEP_DEVIATION_LIMIT]; limit != 0) {
        // Without net movement the ratio is infinite as soon as the steps vary.
        const bool irregular = mean != 0.0 ? std::fabs(deviation / mean) > limit / 100.0 : deviation > 0.0;
        if (irregular) {
            error = CAL_ERR_IRREGULAR;
        }
    }

    const std::int64_t span = extremes.max - extremes.min;
    const std::int64_t indexSpan =
        static_cast<std::int64_t>(extremes.iMax) - static_cast<std::int64_t>(extremes.iMin);

    *periods = static_cast<double>(stepSum) / counts;
    // `*periods` keeps the sign and fraction of the net movement, -2.5 for -2500 counts at 1000
    // per period. It is written before the movement checks and so is set even when they fail.
    std::int32_t wholePeriods = 0;
    if (const std::uint32_t s = truncateToLong(*periods, &wholePeriods); s) {
        return s;
    }
    ch.adjustResults[CAL_ADJ_PERIODS] = wholePeriods;

    // Movement checks; each later finding replaces an earlier one.
    if (const std::uint32_t check = cfg[CAL_CFG_REVOLUTION_CHECK]; check != 0) {
        const std::int64_t modulus = counts;
        std::int64_t revolutions = 0;
        // A required single revolution is accepted an eighth short: with 1000 counts a span of 875
        // passes and 874 is too slow. Larger requirements get no such allowance.
        if (check == 1) {
            revolutions = std::abs(span + modulus / 8) / modulus;
            if (revolutions == 0) {
                error = CAL_ERR_TOO_SLOW;
            } else {
                revolutions = std::abs(span) / modulus;
            }
        } else {
            revolutions = std::abs(span) / modulus;
            if (revolutions < check) {
                error = CAL_ERR_TOO_SLOW;
            }
        }
        // This test also protects the division below. The speed is the average between the two
        // extremes, in counts per sample, and may not exceed an eighth of a period: 512 for 4096
        // counts.
        if (indexSpan == 0) {
            error = CAL_ERR_TOO_SLOW;
        } else if (std::abs(span / indexSpan) > static_cast<std::int64_t>(counts >> 3)) {
            error = CAL_ERR_TOO_FAST;
        }
        ch.revolutions = static_cast<std::uint32_t>(revolutions);
    }
    if (error != CAL_OK) {
        return error;
    }

    const std::uint32_t mode = cfg[CAL_CFG_REFERENCE_MODE];
    if (mode > 5) {
        return CAL_ERR_CONFIG;
    }
    std::uint64_t referenceCounts = cfg[CAL_CFG_REFERENCE_COUNTS];
    // Outside mode 0 the reference cycle is derived, and it replaces the configured value because
    // analyse() and adjustCurve() refuse a zero there.
    if (mode != 0) {
        referenceCounts = std::uint64_t{counts} * cfg[CAL_CFG_PERIODS_PER_CYCLE];
        if (referenceCounts <= std::numeric_limits<std::uint32_t>::max()) {
            cfg[CAL_CFG_REFERENCE_COUNTS] = static_cast<std::uint32_t>(referenceCounts);
        }
    }
    if (referenceCounts > kMaxReferenceCounts || referenceCounts < 2) {
        return CAL_ERR_ENUM;
    }

    Samples ideal;
    if (mode == 0) {
        const Samples* reference = ch.complete(ch.reference);
        if (reference == nullptr) {
            return CAL_ERR_DATA_MISSING;
        }
        // The supplied reference wraps at its own counts per cycle, not at the counts per period
        // of the measurement.
        const std::uint32_t s = calib::unwrapPositions(
            reference->data(), n, static_cast<std::uint32_t>(referenceCounts), ideal, nullptr);
        if (s != CAL_OK) {
            return s;
        }
    } else if (const std::uint32_t s = calib::computeReferenceCurve(mode, cont, ch.revolutions, ideal); s) {
        return s;
    }

    // Only a supplied reference has a configurable divisor; computed curves use 1.
    std::int64_t divisor = 1;
    if (mode == 0) {
        divisor = cfg[CAL_CFG_REFERENCE_DIVISOR];
        if (divisor == 0) {
            return CAL_ERR_CONFIG;
        }
    }

    // Rescale the reference curve onto the measured scale, starting at the first measurement.
    // counts < 2^31 (bit check above), so the factor fits 64 bits.
    const std::int64_t factor =
        calib::directionSign(cont, ideal) * std::int64_t{counts} * cfg[CAL_CFG_PERIODS_PER_CYCLE];
    // In mode 0, with 1000 counts, 4 periods, a cycle of 10000, divisor 1 and a positive
    // direction, a reference value of 2500 becomes 2500 * 4000 / 10000 = 1000. In the other modes
    // factor and cycle have the same size, so only the direction changes.
    const std::int64_t cycle = static_cast<std::int64_t>(referenceCounts);
    const auto rescale = [&](std::int32_t value, std::int64_t* out) {
        std::int64_t product = 0;
        if (!multiplyChecked(value, factor, &product)) {
            return false;
        }
        *out = product / cycle / divisor;
        return true;
    };
    std::int64_t first = 0;
    if (!rescale(ideal[0], &first)) {
        return CAL_ERR_RANGE;
    }
    // Makes the first reference value equal the first measured one, so the first difference is
    // zero.
    const std::int64_t offset = cont[0] - first;
    std::vector<std::int64_t> differences(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::int64_t scaled = 0;
        if (!rescale(ideal[i], &scaled) || !calib::fitsLong(offset + scaled)) {
            return CAL_ERR_RANGE;
        }
        // Overwrites the curve in place; each element is rescaled from its old value just before,
        // and the first was already used for the offset.
        ideal[i] = static_cast<std::int32_t>(offset + scaled);
        differences[i] = std::int64_t{cont[i]} - ideal[i];
    }
    Samples dev;
    std::int32_t origin = 0;
    if (const std::uint32_t s = calib::centredDeviation(differences, dev, origin); s != CAL_OK) {
        return s;
    }
    // Stored together once nothing can fail any more, because the fit needs the deviation and the
    // origin of the same run.
    ch.referenceCurve = std::move(ideal);
    ch.deviation = std::move(dev);
    ch.fitOrigin = origin;
    return CAL_OK;
}

// Needs a successful eCal_PrepareData on the channel first, since the fit works on the deviation
// and reference curve stored there.
std::uint32_t CALIBClass::eCAL_Data_Analysis(std::uint32_t channel) {
    Channel* ch = channelAt(channel);
    if (ch == nullptr) {
        return CAL_ERR_CONFIG;
    }
    return calib::guardAllocation([&] { return analyse(*ch); });
}

std::uint32_t CALIBClass::analyse(Channel& ch) {
    const auto& cfg = ch.config;
    const std::uint32_t counts = cfg[CAL_CFG_COUNTS_PER_PERIOD];
    const std::uint32_t multiple = cfg[CAL_CFG_PERIODS_PER_CYCLE];
    if (multiple == 0 || counts == 0 || cfg[CAL_CFG_REFERENCE_COUNTS] == 0) {
        return CAL_ERR_CONFIG;
    }
    const Samples* dev = ch.complete(ch.deviation);
    const Samples* ideal = ch.complete(ch.referenceCurve);
    if (dev == nullptr || ideal == nullptr) {
        return CAL_ERR_DATA_MISSING;
    }
    if (!scalingComplete(cfg)) {
        return CAL_ERR_CONFIG;
    }
    // The adjust curve is evaluated at the raw positions.
    if (ch.complete(ch.raw) == nullptr) {
        return CAL_ERR_DATA_MISSING;
    }

    const ScaleFactors k = scaleFactors(cfg);
    const calib::TrigFitResult c = calib::trigfit(ch.sampleCount, static_cast<double>(multiple) * counts,
                                                  multiple, ideal->data(), dev->data(), ch.fitOrigin);
    struct Pair {
        double sine, cosine;
    };
    // With more than one period per cycle the first and second terms move up one coefficient pair,
    // so the second and third terms then both read c[5] and c[6].
    const bool single = multiple == 1;
    const Pair first = single ? Pair{c[1], c[2]} : Pair{c[3], c[4]};
    const Pair second = single ? Pair{c[3], c[4]} : Pair{c[5], c[6]};
    const Pair third = Pair{c[5], c[6]};

    std::array<std::int32_t, 11> fit{}, adjust{};
    std::uint32_t s = CAL_OK;
    // Keeps the first failing status while the remaining conversions still run; one value out of
    // range rejects the whole set.
    const auto set = [&s](std::uint32_t status) {
        if (s == CAL_OK) {
            s = status;
        }
    };
    set(roundNegated(first.cosine, &fit[0]));
    set(roundNegated(first.cosine * k.k1, &adjust[0]));
    set(roundToLong(first.sine, &fit[1]));
    set(roundToLong(first.sine * k.k1, &adjust[1]));
    set(roundNegated(second.cosine, &fit[2]));
    set(roundNegated(second.cosine * k.k3, &adjust[2]));
    set(roundToLong(second.sine, &fit[3]));
    set(roundToLong(second.sine * k.k2, &adjust[3]));
    set(roundToLong(third.sine, &fit[4]));
    set(roundToLong(third.sine * k.k4, &adjust[4]));
    set(roundToLong(third.cosine, &fit[5]));
    set(roundToLong(third.cosine * k.k4, &adjust[5]));
    set(roundToLong(c[7], &fit[6]));
    set(roundToLong(c[7] * k.k5, &adjust[6]));
    set(roundToLong(c[8], &fit[7]));
    set(roundToLong(c[8] * k.k5, &adjust[7]));
    set(roundToLong(c[0], &fit[8]));
    // The last three results are passed on in counts, without a scale factor.
    adjust[8] = fit[8];
    set(roundNegated(c[1], &fit[9]));
    adjust[9] = fit[9];
    set(roundToLong(c[2], &fit[10]));
    adjust[10] = fit[10];
    if (s != CAL_OK) {
        return s;
    }
    // Must come before adjustCurve(), which reads the stored results. If that call fails, the new
    // results stay beside the previous adjust curve.
    std::copy(fit.begin(), fit.end(), ch.fitValues.begin());
    std::copy(adjust.begin(), adjust.end(), ch.adjustResults.begin());

    Samples curve;
    if (const std::uint32_t status = adjustCurve(ch, ch.sampleCount, curve); status != CAL_OK) {
        return status;
    }
    ch.adjustCurve = std::move(curve);
    return CAL_OK;
}

// Computes the curve afresh from the current results and flags instead of returning the stored
// one. `count` is only read: it may not exceed the sample count, and `curve` must have room for
// that many values. Nothing is written to `curve` on failure.
std::uint32_t CALIBClass::eCAL_Get_Adj_curve(std::uint32_t channel, std::uint32_t* count,
                                             std::int32_t* curve) const {
    const Channel* ch = channelAt(channel);
    if (ch == nullptr || count == nullptr || curve == nullptr || *count > ch->sampleCount) {
        return CAL_ERR_CONFIG;
    }
    return calib::guardAllocation([&] {
        Samples values;
        const std::uint32_t s = adjustCurve(*ch, *count, values);
        if (s == CAL_OK) {
            std::copy(values.begin(), values.end(), curve);
        }
        return s;
    });
}

std::uint32_t CALIBClass::adjustCurve(const Channel& ch, std::uint32_t count, Samples& curve) const {
    const auto& cfg = ch.config;
    // The counts per period give the angle; without them there is no curve.
    if (cfg[CAL_CFG_REFERENCE_COUNTS] == 0 || !scalingComplete(cfg) || cfg[CAL_CFG_COUNTS_PER_PERIOD] == 0) {
        return CAL_ERR_CONFIG;
    }
    const Samples* raw = ch.complete(ch.raw);
    if (raw == nullptr || count > raw->size()) {
        return CAL_ERR_DATA_MISSING;
    }
    const ScaleFactors k = scaleFactors(cfg);
    // With 1000 counts per period a raw position of 250 gives a quarter turn.
    const double omega = kTwoPi / cfg[CAL_CFG_COUNTS_PER_PERIOD];
    const auto& r = ch.adjustResults;
    const auto& flag = ch.adjustFlags;
    Samples values(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const double angle = omega * (*raw)[i];
        double sum = 0.0;
        // Flags switch single terms on or off. Dividing by the scale factor turns a result back
        // into counts, here with the sign reversed: a result of -5 with k1 = 0.5 gives an
        // amplitude of 10 counts. Results are whole numbers, so the curve carries their rounding.
        if (flag[CAL_ADJ_FIRST_COSINE]) {
            sum += (-static_cast<double>(r[CAL_ADJ_FIRST_COSINE]) / k.k1) * std::cos(angle);
        }
        if (flag[CAL_ADJ_FIRST_SINE]) {
            sum += (r[CAL_ADJ_FIRST_SINE] / k.k1) * std::sin(angle);
        }
        if (flag[CAL_ADJ_SECOND_COSINE]) {
            sum += (r[CAL_ADJ_SECOND_COSINE] / k.k3) * std::cos(2.0 * angle);
        }
        if (flag[CAL_ADJ_SECOND_SINE]) {
            sum += (r[CAL_ADJ_SECOND_SINE] / k.k2) * std::sin(2.0 * angle);
        }
        if (flag[CAL_ADJ_FOURTH_SINE]) {
            sum += (r[CAL_ADJ_FOURTH_SINE] / k.k5) * std::sin(4.0 * angle);
        }
        if (flag[CAL_ADJ_FOURTH_COSINE]) {
            sum += (r[CAL_ADJ_FOURTH_COSINE] / k.k5) * std::cos(4.0 * angle);
        }
        // The first value that does not convert ends the calculation, and the caller's `curve`
        // stays as it was because the values are collected locally.
        if (const std::uint32_t s = truncateToLong(sum, &values[i]); s != CAL_OK) {
            return s;
        }
    }
    curve = std::move(values);
    return CAL_OK;
}
