/*
 * Checks the wide integer and the sample conversions on which the calibration arithmetic rests.
 * WideInt products, running sums and conversions to double are compared with the compiler's native
 * 128-bit type, after native() has joined the two 64-bit halves. The conversions from double to 32
 * bits are checked case by case at the edges of the range, together with their error codes and
 * what they do to the output on failure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "calib/calib_numeric.h"

namespace {

using calib::WideInt;

// The host compiler's own 128-bit integers serve as the reference.
__extension__ typedef __int128 Int128;
// The __extension__ keyword keeps the compiler from warning about this non-standard type in
// pedantic builds.
__extension__ typedef unsigned __int128 UInt128;

Int128 native(const WideInt& w) {
    // The shift is done unsigned so that a negative high half causes no trouble. low() has to be
    // unsigned: a sign-extended low half would overwrite the high bits in the OR.
    return static_cast<Int128>((static_cast<UInt128>(w.high()) << 64) | w.low());
}

TEST(WideInt, ProductsAndSumsMatchNative128BitArithmetic) {
    // Besides the ends of the 64-bit range, the list has values at the 32-bit boundary, where
    // carries between half words show up. The largest product, INT64_MIN squared, is 2^126 and
    // still fits.
    const std::int64_t extremes[] = {
        0, 1, -1, INT64_MAX, INT64_MIN, INT64_MIN + 1, 0xFFFFFFFFll, -0x100000000ll};
    for (const std::int64_t a : extremes) {
        for (const std::int64_t b : extremes) {
            EXPECT_EQ(native(WideInt::product(a, b)), static_cast<Int128>(a) * b) << a << " * " << b;
        }
    }
    std::mt19937_64 random(7);
    WideInt sum;
    Int128 expected = 0;
    for (int i = 0; i < 4000; ++i) {
        // Terms below 2^112 keep the native reference sum from overflowing.
        const std::int64_t a = static_cast<std::int64_t>(random()) >> 1;
        // The shift of 14 to 63 bits varies the size of b from 49 bits down to 0 or -1, so
        // products with a small or sign-only high half occur too.
        const std::int64_t b = static_cast<std::int64_t>(random()) >> (14 + random() % 50);
        const WideInt p = WideInt::product(a, b);
        ASSERT_EQ(native(p), static_cast<Int128>(a) * b) << a << " * " << b;
        // Every third product is subtracted, which exercises borrows as well as carries between
        // the halves.
        if (i % 3 == 0) {
            sum -= p;
            expected -= static_cast<Int128>(a) * b;
        } else {
            sum += p;
            expected += static_cast<Int128>(a) * b;
        }
        sum += WideInt(a);
        expected += a;
        ASSERT_EQ(native(sum), expected);
    }
}

TEST(WideInt, ConvertsToTheNearestDouble) {
    std::mt19937_64 random(8);
    for (int i = 0; i < 1000; ++i) {
        const WideInt w =
            WideInt::product(static_cast<std::int64_t>(random()), static_cast<std::int64_t>(random()));
        const double expected = static_cast<double>(native(w));
        // A relative 1e-15 allows a difference of a few units in the last place. The exact checks
        // below use values that a double holds without rounding.
        EXPECT_NEAR(w.toDouble(), expected, std::fabs(expected) * 1e-15);
    }
    EXPECT_EQ(WideInt(-5).toDouble(), -5.0);
    EXPECT_EQ(WideInt().toDouble(), 0.0);
    EXPECT_EQ(WideInt::product(INT64_MIN, INT64_MIN).toDouble(), std::ldexp(1.0, 126));
}

TEST(SampleConversion, TruncatesOrRoundsHalfUpAndRefusesWhatDoesNotFit) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        std::uint32_t truncated;
        std::int32_t truncatedValue;
        std::uint32_t rounded;
        std::int32_t roundedValue;
    };
    // Rounding adds 0.5 and then truncates toward zero, so -2.7 becomes -2.2 and gives -2. The
    // range is judged on the truncated result: 2147483647.9 still truncates to INT32_MAX, but with
    // 0.5 added it no longer fits, while -2147483649.0 fits only after the addition. Infinities
    // and NaN get a code of their own.
    for (const Case& c : {
             Case{-2.7, CAL_OK, -2, CAL_OK, -2},
             Case{2.5, CAL_OK, 2, CAL_OK, 3},
             Case{-0.5, CAL_OK, 0, CAL_OK, 0},
             Case{-2.5, CAL_OK, -2, CAL_OK, -2},
             Case{2147483647.9, CAL_OK, INT32_MAX, CAL_ERR_RANGE, 0},
             Case{-2147483648.9, CAL_OK, INT32_MIN, CAL_OK, INT32_MIN},
             Case{2147483648.0, CAL_ERR_RANGE, 0, CAL_ERR_RANGE, 0},
             Case{-2147483649.0, CAL_ERR_RANGE, 0, CAL_OK, INT32_MIN},
             Case{-2147483649.5, CAL_ERR_RANGE, 0, CAL_ERR_RANGE, 0},
             Case{inf, CAL_ERR_CONFIG, 0, CAL_ERR_CONFIG, 0},
             Case{-inf, CAL_ERR_CONFIG, 0, CAL_ERR_CONFIG, 0},
             Case{std::nan(""), CAL_ERR_CONFIG, 0, CAL_ERR_CONFIG, 0},
         }) {
        // The marker value shows that a refused conversion leaves the output untouched; the 0 in
        // the failing cases is not compared.
        std::int32_t t = 0x5A5A, r = 0x5A5A;
        EXPECT_EQ(calib::truncateToLong(c.value, &t), c.truncated) << c.value;
        EXPECT_EQ(t, c.truncated == CAL_OK ? c.truncatedValue : 0x5A5A) << c.value;
        EXPECT_EQ(calib::roundToLong(c.value, &r), c.rounded) << c.value;
        EXPECT_EQ(r, c.rounded == CAL_OK ? c.roundedValue : 0x5A5A) << c.value;
    }
}

}  // namespace
