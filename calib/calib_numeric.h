// Small numeric helpers of the calibration library: its constants, checked conversions to 32-bit
// sample values and a 128-bit integer accumulator for running sums that outgrow 64 bits.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "calib/calib_types.h"

namespace calib {

inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr double kQuarterPi = 0.7853981633974483;

/// True when v fits a 32-bit sample value.
constexpr bool fitsLong(std::int64_t v) {
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

/// v truncated toward zero into *out: CAL_OK, CAL_ERR_CONFIG for a value that is not finite,
/// CAL_ERR_RANGE for one outside the 32-bit range. *out is written only on success.
inline std::uint32_t truncateToLong(double v, std::int32_t* out) {
    if (!std::isfinite(v)) {
        return CAL_ERR_CONFIG;
    }
    if (!(v > -2147483649.0 && v < 2147483648.0)) {
        return CAL_ERR_RANGE;
    }
    *out = static_cast<std::int32_t>(v);
    return CAL_OK;
}

/// v + 0.5 truncated toward zero (so -2.7 gives -2), checked as truncateToLong.
inline std::uint32_t roundToLong(double v, std::int32_t* out) {
    return truncateToLong(v + 0.5, out);
}

/// -T(v): v rounded as roundToLong, then negated; checked the same way.
inline std::uint32_t roundNegated(double v, std::int32_t* out) {
    std::int32_t rounded = 0;
    if (const std::uint32_t s = roundToLong(v, &rounded); s != CAL_OK) {
        return s;
    }
    if (rounded == std::numeric_limits<std::int32_t>::min()) {
        return CAL_ERR_RANGE;
    }
    *out = -rounded;
    return CAL_OK;
}

/// A signed 128-bit integer in two's complement, with what exact running sums need:
/// construction from 64-bit values, addition, subtraction, multiplication (all modulo 2^128,
/// so intermediate wrap-arounds cancel out of any result that fits) and conversion to double.
/// Written out in 64-bit halves because the 32-bit Windows compilers have no 128-bit type.
class WideInt {
public:
    constexpr WideInt() = default;
    constexpr WideInt(std::int64_t v)  // NOLINT(google-explicit-constructor): a widening conversion
        : low_(static_cast<std::uint64_t>(v)), high_(v < 0 ? ~std::uint64_t{0} : 0) {}

    /// The exact product a * b.
    static WideInt product(std::int64_t a, std::int64_t b) { return WideInt(a) * WideInt(b); }

    WideInt operator-() const {
        WideInt r;
        r.low_ = ~low_ + 1;
        r.high_ = ~high_ + (r.low_ == 0 ? 1 : 0);
        return r;
    }
    WideInt& operator+=(const WideInt& o) {
        const std::uint64_t low = low_ + o.low_;
        high_ += o.high_ + (low < low_ ? 1 : 0);
        low_ = low;
        return *this;
    }
    WideInt& operator-=(const WideInt& o) { return *this += -o; }
    friend WideInt operator+(WideInt a, const WideInt& b) { return a += b; }
    friend WideInt operator-(WideInt a, const WideInt& b) { return a -= b; }
    friend WideInt operator*(const WideInt& a, const WideInt& b) {
        WideInt r = multiplyHalves(a.low_, b.low_);
        r.high_ += a.low_ * b.high_ + a.high_ * b.low_;
        return r;
    }
    friend bool operator==(const WideInt& a, const WideInt& b) = default;

    bool isNegative() const { return (high_ >> 63) != 0; }
    std::uint64_t low() const { return low_; }
    std::uint64_t high() const { return high_; }

    /// The nearest double (within two roundings).
    double toDouble() const {
        // The halves of the magnitude read as unsigned, which also holds for -2^127.
        const WideInt m = isNegative() ? -*this : *this;
        const double value = std::ldexp(static_cast<double>(m.high_), 64) + static_cast<double>(m.low_);
        return isNegative() ? -value : value;
    }

private:
    /// The full 128-bit product of two unsigned 64-bit values.
    static WideInt multiplyHalves(std::uint64_t x, std::uint64_t y) {
        const std::uint64_t x0 = x & 0xFFFFFFFFu, x1 = x >> 32;
        const std::uint64_t y0 = y & 0xFFFFFFFFu, y1 = y >> 32;
        const std::uint64_t p00 = x0 * y0, p01 = x0 * y1, p10 = x1 * y0, p11 = x1 * y1;
        const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
        WideInt r;
        r.low_ = (middle << 32) | (p00 & 0xFFFFFFFFu);
        r.high_ = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
        return r;
    }

    std::uint64_t low_ = 0;
    std::uint64_t high_ = 0;
};

}  // namespace calib
