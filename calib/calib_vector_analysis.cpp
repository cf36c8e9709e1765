// CALIBClass: the multi-channel vector analysis. All channels named by the vector configuration
// are unwrapped, the reference channel yields the reference curve, each channel is rescaled
// onto the reference scale, fitted, and gets two correction curves.
#include <algorithm>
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

}  // namespace

// Runs in three passes, because eReference needs the reference channel unwrapped and eDataScale
// needs the cycle count and curve that eReference settles. The first status other than CAL_OK ends
// the run, and channels handled before it keep their new data. eDataAnalysisAnalog later works on
// the deviations, curves and origins left here.
std::uint32_t CALIBClass::eDataContinuous() {
    return calib::guardAllocation([this]() -> std::uint32_t {
        const std::uint32_t channels = vectorConfig_[CALIB_CFG_CHANNELS];
        if (channels == 0) {
            return CAL_ERR_CONFIG;
        }
        // A channel number of 8 or more is refused, which ends the run there.
        const int last = static_cast<int>(std::min<std::uint32_t>(channels, iDIM_MAX + 1));
        for (int c = 0; c < last; ++c) {
            if (const std::uint32_t r = eDataContinuous(c); r != CAL_OK) {
                return r;
            }
        }
        if (const std::uint32_t r = eReference(); r != CAL_OK) {
            return r;
        }
        for (int c = 0; c < last; ++c) {
            if (const std::uint32_t r = eDataScale(c); r != CAL_OK) {
                return r;
            }
        }
        return CAL_OK;
    });
}

// Unwraps one channel's raw samples, then judges from the extremes whether the movement was long
// and slow enough to analyse. The speed errors are returned after the curve and revolution count
// have been stored, while the earlier errors leave both as they were.
std::uint32_t CALIBClass::eDataContinuous(int channel) {
    Channel* ch = channelAt(channel);
    if (ch == nullptr) {
        return CAL_ERR_CONFIG;
    }
    const std::uint32_t counts = ch->vectorParams[CALIB_PARAM_COUNTS_PER_PERIOD];
    if (ch->vectorParams[CALIB_PARAM_PERIODS_PER_CYCLE] == 0 || counts == 0) {
        return CAL_ERR_CONFIG;
    }
    if (!ch->raw) {
        return CAL_ERR_DATA_MISSING;
    }
    const std::size_t n = ch->sampleCount;
    if (n < 2) {
        return CAL_ERR_CONFIG;
    }
    const Samples* raw = ch->complete(ch->raw);
    if (raw == nullptr) {
        return CAL_ERR_DATA_MISSING;
    }
    Samples cont;
    calib::Extremes extremes;
    if (const std::uint32_t s = calib::unwrapModular(raw->data(), n, counts, cont, &extremes); s != CAL_OK) {
        return s;
    }
    ch->continuous = std::move(cont);

    const std::int64_t modulus = counts;
    const std::int64_t span = extremes.max - extremes.min;
    const std::int64_t indexSpan =
        static_cast<std::int64_t>(extremes.iMax) - static_cast<std::int64_t>(extremes.iMin);
    // An eighth of a period is added so that a movement just short of a full period still counts.
    // With 4096 counts the margin is 512: a span of 3584 gives 4096 / 4096 = 1, while 3583 gives 0
    // and is too slow.
    const std::int64_t revolutions = std::abs(span + modulus / 8) / modulus;
    ch->revolutions = static_cast<std::uint32_t>(revolutions);
    std::uint32_t error = revolutions == 0 ? CAL_ERR_TOO_SLOW : CAL_OK;
    // Both extremes share an index only when every position is equal, so this test also keeps the
    // next branch from dividing by zero.
    if (indexSpan == 0) {
        // The quotient is the average step per sample between the extremes, negative when the
        // minimum comes last, hence the absolute value. With 4096 counts the limit is 512 counts
        // per sample. This verdict replaces too slow: a span of 600 reached within one sample has
        // 0 revolutions but reports too fast.
        error = CAL_ERR_TOO_SLOW;
    } else if (std::abs(span / indexSpan) > modulus / 8) {
        error = CAL_ERR_TOO_FAST;
    }
    return error;
}

// Builds the reference curve of the configured channel. Mode 0 unwraps that channel's separate
// reference samples, and modes 1 to 5 compute a curve from its own continuous positions. It must
// run before eDataScale overwrites those positions.
std::uint32_t CALIBClass::eReference() {
    const std::uint32_t r = vectorConfig_[CALIB_CFG_REFERENCE_CHANNEL];
    // The reference has to be one of the configured channels, and this check also keeps the direct
    // index into channels_ in range.
    if (vectorConfig_[CALIB_CFG_CHANNELS] <= r || r >= static_cast<std::uint32_t>(iDIM_MAX)) {
        return CAL_ERR_CONFIG;
    }
    const std::uint32_t mode = vectorConfig_[CALIB_CFG_REFERENCE_MODE];
    if (mode > 5) {
        return CAL_ERR_CONFIG;
    }
    Channel& ch = channels_[r];
    const Samples* cont = ch.complete(ch.continuous);
    if (cont == nullptr) {
        return CAL_ERR_DATA_MISSING;
    }
    std::uint64_t cycle = vectorConfig_[CALIB_CFG_REFERENCE_COUNTS];
    if (mode != 0) {
        // The product is formed in 64 bits so that an overflow is detected instead of wrapping.
        // For example, 32 periods of 4096 counts give a cycle of 131072.
        cycle = std::uint64_t{ch.vectorParams[CALIB_PARAM_PERIODS_PER_CYCLE]} *
                ch.vectorParams[CALIB_PARAM_COUNTS_PER_PERIOD];
        if (cycle > std::numeric_limits<std::uint32_t>::max()) {
            return CAL_ERR_RANGE;
        }
        // The derived count replaces the configured one, because eDataScale and
        // eDataAnalysisAnalog read the cycle length from here. It stays changed even if the curve
        // computation below fails.
        vectorConfig_[CALIB_CFG_REFERENCE_COUNTS] = static_cast<std::uint32_t>(cycle);
    }
    if (cycle == 0) {
        return CAL_ERR_CONFIG;
    }
    Samples ideal;
    if (mode == 0) {
        const Samples* reference = ch.complete(ch.reference);
        if (reference == nullptr) {
            return CAL_ERR_DATA_MISSING;
        }
        const std::uint32_t s = calib::unwrapModular(reference->data(), reference->size(),
                                                     static_cast<std::uint32_t>(cycle), ideal, nullptr);
        if (s != CAL_OK) {
            return s;
        }
    } else if (const std::uint32_t s = calib::computeReferenceCurve(mode, *cont, ch.revolutions, ideal); s) {
        return s;
    }
    ch.referenceCurve = std::move(ideal);
    return CAL_OK;
}

// Replaces the channel's continuous positions by rescaled ones and stores their deviation from the
// reference curve. A second call would scale them again, so eDataContinuous for the channel has to
// restore them from the raw samples first.
std::uint32_t CALIBClass::eDataScale(int channel) {
    Channel* ch = channelAt(channel);
    if (ch == nullptr) {
        return CAL_ERR_CONFIG;
    }
    const Samples* cont = ch->complete(ch->continuous);
    if (cont == nullptr) {
        return CAL_ERR_DATA_MISSING;
    }
    const std::int64_t counts = ch->vectorParams[CALIB_PARAM_COUNTS_PER_PERIOD];
    const std::int64_t multiple = ch->vectorParams[CALIB_PARAM_PERIODS_PER_CYCLE];
    const std::int64_t cycle = vectorConfig_[CALIB_CFG_REFERENCE_COUNTS];
    if (multiple == 0 || counts == 0 || cycle == 0) {
        return CAL_ERR_CONFIG;
    }
    // Only the reference channel is given a reference curve by eReference.
    const Samples* ideal = ch->complete(ch->referenceCurve);
    if (ideal == nullptr) {
        return CAL_ERR_DATA_MISSING;
    }
    const std::size_t n = cont->size();
    if (n < 2) {
        return CAL_ERR_CONFIG;
    }
    // The sign turns a channel that runs against its reference curve, so that the differences
    // below do not grow with the travel.
    const std::int64_t factor = calib::directionSign(*cont, *ideal) * cycle;  // |cont * factor| < 2^63

    // The continuous positions are rescaled onto the reference scale.
    Samples scaled(n);
    std::vector<std::int64_t> differences(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Multiplying before dividing keeps the precision. With 4096 counts, 32 periods and a
        // cycle of 360000, position 65536 becomes 65536 * 360000 / 4096 / 32 = 180000, half a
        // cycle. If eReference derived the cycle from this channel, the magnitude stays unchanged.
        const std::int64_t value = (*cont)[i] * factor / counts / multiple;
        if (!calib::fitsLong(value)) {
            return CAL_ERR_RANGE;
        }
        scaled[i] = static_cast<std::int32_t>(value);
        differences[i] = value - (*ideal)[i];
    }
    Samples dev;
    std::int32_t origin = 0;
    // Differences of 5, 7 and 9 have mean 7 and give deviations -2, 0 and 2, with origin -21 / 3 /
    // 3 = -2.
    if (const std::uint32_t s = calib::centredDeviation(differences, dev, origin); s != CAL_OK) {
        return s;
    }
    // The channel is changed only once every value has passed its range check, so a failure leaves
    // the old positions, deviation and origin together.
    ch->continuous = std::move(scaled);
    ch->deviation = std::move(dev);
    ch->fitOrigin = origin;
    return CAL_OK;
}

// Only the two speed errors stop the loop; after other errors the next channel is still analysed.
// With no channels configured the result is CAL_OK, whereas eDataContinuous refuses that.
std::uint32_t CALIBClass::eDataAnalysisAnalog() {
    return calib::guardAllocation([this]() -> std::uint32_t {
        const std::uint32_t channels = vectorConfig_[CALIB_CFG_CHANNELS];
        std::uint32_t r = CAL_OK;
        for (int c = 0; c < static_cast<int>(std::min<std::uint32_t>(channels, iDIM_MAX)); ++c) {
            r = eDataAnalysisAnalog(c);
            if (r == CAL_ERR_TOO_SLOW || r == CAL_ERR_TOO_FAST) {
                return r;
            }
        }
        // Channel numbers of 8 or more are refused one by one; the last answer is the result.
        return channels > static_cast<std::uint32_t>(iDIM_MAX) ? std::uint32_t{CAL_ERR_CONFIG} : r;
    });
}

// Fits harmonics to the deviation over the reference curve, converts the coefficients to scaled
// integers and rebuilds two curves from those integers. It needs the output of eReference and
// eDataScale for this channel.
std::uint32_t CALIBClass::eDataAnalysisAnalog(int channel) {
    Channel* ch = channelAt(channel);
    if (ch == nullptr) {
        return CAL_ERR_CONFIG;
    }
    const auto& p = ch->vectorParams;
    const std::uint32_t cycleCounts = vectorConfig_[CALIB_CFG_REFERENCE_COUNTS];
    if (p[CALIB_PARAM_PERIODS_PER_CYCLE] == 0 || p[CALIB_PARAM_COUNTS_PER_PERIOD] == 0 || cycleCounts == 0) {
        return CAL_ERR_CONFIG;
    }
    const Samples* dev = ch->complete(ch->deviation);
    const Samples* ideal = ch->complete(ch->referenceCurve);
    if (dev == nullptr || ideal == nullptr) {
        return CAL_ERR_DATA_MISSING;
    }
    // Each of these values ends up in a divisor below. A zero SCALE_3 or SCALE_4 would make its
    // arctangent term vanish, and SCALE_2 and SCALE_5 divide directly.
    if (p[CALIB_PARAM_SCALE_2] == 0 || p[CALIB_PARAM_SCALE_3] == 0 || p[CALIB_PARAM_SCALE_4] == 0 ||
        p[CALIB_PARAM_SCALE_5] == 0) {
        return CAL_ERR_CONFIG;
    }
    const double cycle = cycleCounts;
    const double p2 = p[CALIB_PARAM_SCALE_2];
    const double k1 = (kTwoPi / cycle) / std::atan(p[CALIB_PARAM_SCALE_3] / p2);
    const double k2 = (kTwoPi / cycle) / (std::atan((p2 + p[CALIB_PARAM_SCALE_4]) / p2) - kQuarterPi);
    // With a cycle of 3600 and SCALE_5 of 100 this is 0.1 / 100 * 2000 = 2.
    const double k3 = (360.0 / cycle / p[CALIB_PARAM_SCALE_5]) * 2000.0;
    const double k4 = k3;

    const std::uint32_t multiple = p[CALIB_PARAM_PERIODS_PER_CYCLE];
    const calib::TrigFitResult c =
        calib::trigfit(ch->sampleCount, cycle, multiple, ideal->data(), dev->data(), ch->fitOrigin);

    std::array<std::int32_t, 9> fit{}, results{};
    std::uint32_t s = CAL_OK;
    // Keeps the first failure; later conversions still run but cannot hide it.
    const auto set = [&s](std::uint32_t status) {
        if (s == CAL_OK) {
            s = status;
        }
    };
    set(roundToLong(c[0], &fit[0]));
    set(roundToLong(c[1], &fit[1]));
    set(roundToLong(c[2], &fit[2]));
    set(roundNegated(c[4], &fit[3]));
    set(roundToLong(c[3], &fit[4]));
    set(roundToLong(c[5], &fit[5]));
    set(roundNegated(c[6], &fit[6]));
    set(roundToLong(c[7], &fit[7]));
    set(roundToLong(c[8], &fit[8]));

    set(roundToLong(c[0], &results[0]));
    // For one period per cycle, trigfit's first pair is already the channel's own period.
    // Otherwise that pair is the once-per-cycle term and the channel's period is the second pair,
    // so the four results used for the curves start at index 3 instead of 1.
    const int j = multiple == 1 ? 1 : 3;
    if (j == 1) {
        set(roundNegated(c[2] * k1, &results[1]));
        set(roundToLong(c[1] * k1, &results[2]));
        set(roundToLong(c[3] * k2, &results[3]));
        set(roundNegated(c[4] * k3, &results[4]));
        set(roundToLong(c[5], &results[5]));
        set(roundToLong(c[6], &results[6]));
    } else {
        set(roundToLong(c[1], &results[1]));
        set(roundToLong(c[2], &results[2]));
        set(roundNegated(c[4] * k1, &results[3]));
        set(roundToLong(c[3] * k1, &results[4]));
        set(roundToLong(c[5] * k2, &results[5]));
        set(roundNegated(c[6] * k3, &results[6]));
    }
    set(roundToLong(c[7] * k4, &results[7]));
    set(roundToLong(c[8] * k4, &results[8]));
    if (s != CAL_OK) {
        return s;
    }

    const double omega = multiple * kTwoPi / cycle;
    // The curves are rebuilt from the rounded results, so they match the stored integers and not
    // the exact fit. With k1 = 0.25 a coefficient of 9 becomes 2.25, is stored as 2 and returns as
    // 8.
    const double b1 = results[j] / k1, b2 = results[j + 1] / k1, b3 = results[j + 2] / k2;
    const double b4 = results[j + 3] / k3, b7 = results[7] / k4;
    const std::size_t n = ideal->size();
    Samples curve(n), second(n);
    // The cosine results were stored negated, so subtracting b1 and b4 restores their fitted sign.
    // The second curve leaves out the cosine of the double angle and adds the sine of the fourfold
    // angle.
    for (std::size_t i = 0; i < n; ++i) {
        const double x = (*ideal)[i];
        const double base = omega * x;
        const double s1 = std::sin(base), c1 = std::cos(base);
        const double s2 = std::sin(2.0 * base), c2 = std::cos(2.0 * base);
        set(truncateToLong(b3 * s2 + b2 * s1 - b1 * c1 - b4 * c2, &curve[i]));
        set(truncateToLong(b7 * std::sin(4.0 * base) + b3 * s2 + b2 * s1 - b1 * c1, &second[i]));
        if (s != CAL_OK) {
            return s;
        }
    }
    // Nothing is stored until both curves are complete, so a failed analysis keeps the previous
    // values and curves.
    std::copy(fit.begin(), fit.end(), ch->fitValues.begin());
    std::copy(results.begin(), results.end(), ch->vectorResults.begin());
    ch->adjustCurve = std::move(curve);
    ch->secondCurve = std::move(second);
    return CAL_OK;
}
