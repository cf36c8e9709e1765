/*
 * Checks the least-squares fit of a constant and four sine and cosine pairs, and the LU routines
 * for linear systems. Random data is fitted by trigfit and trigfit_alt and compared with a QR
 * solution from Eigen, while pure waves show which coefficient belongs to which harmonic. trigfit
 * takes integer abscissae with an origin, trigfit_alt takes doubles already shifted, so equal
 * inputs in both forms must give equal results. The LU tests call ludcmp first and lubksb on its
 * output, and cover tied pivots and singular matrices as well as random systems.
 */
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "calib/trigfit.h"

namespace {

using calib::TrigFitResult;

constexpr double kTwoPi = 6.283185307179586;

/// Harmonic multiples of the four pairs, written out from the basis definition.
std::vector<double> multiples(std::uint32_t m, bool multipleBasis) {
    // trigfit uses the plain harmonics for m = 0 and 1 and switches to the multiple basis from m =
    // 2 on. With m = 4 the multiples are 1, 4, 8 and 16.
    if (!multipleBasis) {
        return {1, 2, 3, 4};
    }
    return {1, double(m), double(2 * m), double(4 * m)};
}

/// The least-squares solution by Householder QR of the design matrix (no normal equations).
Eigen::VectorXd qrFit(const std::vector<double>& t, const std::vector<double>& y, double period,
                      const std::vector<double>& mult) {
    const Eigen::Index n = static_cast<Eigen::Index>(t.size());
    Eigen::MatrixXd design(n, 9);
    Eigen::VectorXd values(n);
    for (Eigen::Index q = 0; q < n; ++q) {
        // The column order is the order of the coefficients in TrigFitResult: the constant, then
        // sine and cosine of pair k at 1 + 2k and 2 + 2k. Changing one without the other would
        // compare unrelated terms.
        design(q, 0) = 1.0;
        for (int k = 0; k < 4; ++k) {
            const double angle = mult[k] * kTwoPi / period * t[q];
            design(q, 1 + 2 * k) = std::sin(angle);
            design(q, 2 + 2 * k) = std::cos(angle);
        }
        values(q) = y[q];
    }
    return design.colPivHouseholderQr().solve(values);
}

void expectAgrees(const TrigFitResult& c, const Eigen::VectorXd& reference, const std::string& what) {
    // The tolerance grows with the largest coefficient, since rounding errors in a small one come
    // from the size of the whole system. The floor of 1.0 keeps it from vanishing when the
    // coefficients are tiny.
    const double scale = std::max(1.0, reference.cwiseAbs().maxCoeff());
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(c[i], reference(i), 1e-9 * scale) << what << " coefficient " << i;
    }
}

TEST(Trigfit, AgreesWithAnIndependentQrSolutionOnRandomData) {
    std::mt19937 random(11);
    struct Case {
        std::uint32_t n, m;
        double period;
        std::int32_t spread;  // abscissae in [-spread, spread]
    };
    for (const Case& c :
         {Case{20, 1, 4096, 4096}, Case{1000, 0, 360, 100000}, Case{5000, 1, 65536, 1 << 20},
          Case{5000, 2, 8192, 1 << 22}, Case{3000, 3, 1000, 50000}, Case{20000, 16, 1 << 20, 1 << 24}}) {
        std::uniform_int_distribution<std::int32_t> xs(-c.spread, c.spread), ys(-1000000, 1000000);
        std::vector<std::int32_t> x(c.n), y(c.n);
        for (std::uint32_t q = 0; q < c.n; ++q) {
            x[q] = xs(random);
            y[q] = ys(random);
        }
        const std::int32_t origin = xs(random);
        std::vector<double> t(c.n), v(c.n);
        for (std::uint32_t q = 0; q < c.n; ++q) {
            // The QR side gets the abscissae with the origin already subtracted, in 64 bits,
            // whereas trigfit receives the raw values and the origin separately.
            t[q] = double(std::int64_t{x[q]} - origin);
            v[q] = y[q];
        }
        const std::string what = "n=" + std::to_string(c.n) + " m=" + std::to_string(c.m);
        expectAgrees(calib::trigfit(c.n, c.period, c.m, x.data(), y.data(), origin),
                     qrFit(t, v, c.period, multiples(c.m, c.m >= 2)), what);
        // trigfit_alt uses the multiple basis for whatever m it gets. Adding 2 keeps its four
        // multiples distinct: m = 0 becomes 2 and gives 1, 2, 4, 8, where 0 itself would give
        // constant columns.
        expectAgrees(calib::trigfit_alt(int(c.n), c.period, c.m + 2, t.data(), v.data()),
                     qrFit(t, v, c.period, multiples(c.m + 2, true)), "alt " + what);
    }
}

TEST(Trigfit, EachBasisFunctionLandsInItsCoefficient) {
    const double period = 1000.0, w = kTwoPi / period;
    struct Case {
        std::uint32_t m;
        double (*f)(double);  // of the base angle w t
        TrigFitResult expected;
    };
    // The same wave moves with the basis. cos(4a) is the fourth pair for m = 1 and lands in entry
    // 8, but for m = 4 it is the second pair and lands in entry 4.
    const Case cases[] = {
        {1, [](double a) { return 5 + 3 * std::sin(a) - 2 * std::cos(3 * a); }, {5, 3, 0, 0, 0, 0, -2, 0, 0}},
        {1, [](double a) { return std::cos(4 * a); }, {0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {4, [](double a) { return std::cos(4 * a); }, {0, 0, 0, 0, 1, 0, 0, 0, 0}},
        {4, [](double a) { return std::sin(8 * a); }, {0, 0, 0, 0, 0, 1, 0, 0, 0}},
        {4, [](double a) { return std::sin(16 * a); }, {0, 0, 0, 0, 0, 0, 0, 1, 0}},
        {4, [](double a) { return 2 - std::cos(a); }, {2, 0, -1, 0, 0, 0, 0, 0, 0}},
    };
    // Integer samples: the values are scaled up and rounded, so the coefficients carry the
    // rounding noise only.
    constexpr double kScale = 1e6;
    for (const Case& c : cases) {
        std::vector<std::int32_t> x, y;
        std::vector<double> t, v;
        for (int q = 0; q < 3000; ++q) {
            // 3000 steps of 7 cover 21 whole periods of 1000, and as 7 shares no factor with 1000,
            // each integer phase is met three times. On such even sampling the basis functions do
            // not leak into one another.
            x.push_back(q * 7 - 9000);
            t.push_back(x.back());
            v.push_back(c.f(w * t.back()));
            y.push_back(static_cast<std::int32_t>(std::lround(kScale * v.back())));
        }
        const TrigFitResult fit = calib::trigfit(3000, period, c.m, x.data(), y.data(), 0);
        const TrigFitResult alt = calib::trigfit_alt(3000, period, c.m, t.data(), v.data());
        for (int i = 0; i < 9; ++i) {
            // Rounding shifts a single sample by up to 5e-7 after scaling back. The fit averages
            // over 3000 samples, so the coefficients can be held to a tighter 1e-7.
            EXPECT_NEAR(fit[i] / kScale, c.expected[i], 1e-7) << "m=" << c.m << " coefficient " << i;
            // For m = 1 the two functions use different bases, so the expected values do not apply
            // to trigfit_alt.
            if (c.m >= 2) {
                EXPECT_NEAR(alt[i], c.expected[i], 1e-9) << "alt m=" << c.m << " coefficient " << i;
            }
        }
    }
}

TEST(Trigfit, OriginOnlyShiftsThePhaseReference) {
    std::vector<std::int32_t> x, shifted, y;
    for (int q = 0; q < 500; ++q) {
        x.push_back(q * 13);
        shifted.push_back(q * 13 - 1000);
        y.push_back((q * 7919) % 2001 - 1000);
    }
    // Both calls work on the same differences x - 1000, so the results must be equal to the last
    // bit, not just close.
    EXPECT_EQ(calib::trigfit(500, 777.0, 1, x.data(), y.data(), 1000),
              calib::trigfit(500, 777.0, 1, shifted.data(), y.data(), 0));
    // The abscissa difference is formed exactly even where 32 bits would overflow.
    const std::vector<std::int32_t> far = {INT32_MAX, INT32_MAX - 100, INT32_MAX - 200};
    // INT32_MAX - INT32_MIN is 4294967295, which a double holds exactly. Three points cannot
    // settle nine coefficients, but that does not matter here: both functions must do the same
    // arithmetic and reach the same result.
    const std::vector<double> exact = {4294967295.0, 4294967195.0, 4294967095.0};
    const std::vector<std::int32_t> v = {1, 2, 3};
    const std::vector<double> vd = {1, 2, 3};
    EXPECT_EQ(calib::trigfit(3, 500.0, 2, far.data(), v.data(), INT32_MIN),
              calib::trigfit_alt(3, 500.0, 2, exact.data(), vd.data()));
}

TEST(Trigfit, UndeterminedCoefficientsComeOutAsZeroNeverHuge) {
    // With no samples the pointers may be null, and the result is nine zeros.
    EXPECT_EQ(calib::trigfit(0, 100.0, 1, nullptr, nullptr, 0), TrigFitResult{});

    // With m = 1 the alternative basis holds the first harmonic twice: singular.
    std::vector<double> t, y;
    for (int q = 0; q < 400; ++q) {
        t.push_back(q);
        y.push_back(3 + 2 * std::sin(kTwoPi * q / 100.0) + std::cos(kTwoPi * 4 * q / 100.0));
    }
    const TrigFitResult c = calib::trigfit_alt(400, 100.0, 1, t.data(), y.data());
    // Finiteness is all that is asked, because the first harmonic can be split between its two
    // equal pairs in any proportion.
    for (double v : c) {
        EXPECT_TRUE(std::isfinite(v)) << testing::PrintToString(c);
    }
}

TEST(LuDecomposition, SolvesLikeADirectSolverAndReportsThePermutationParity) {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> values(-10.0, 10.0);
    for (int trial = 0; trial < 20; ++trial) {
        // The sizes run from 2 to 8 and repeat over the trials.
        const int n = 2 + trial % 7;
        Eigen::MatrixXd m(n, n);
        Eigen::VectorXd b(n);
        for (int i = 0; i < n; ++i) {
            b(i) = values(random);
            for (int j = 0; j < n; ++j) {
                m(i, j) = values(random);
            }
        }
        std::vector<double> a(n * n), x(b.data(), b.data() + n);
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                // The copy is made element by element because an Eigen matrix is stored by columns
                // by default, while ludcmp expects rows.
                a[i * n + j] = m(i, j);  // row-major
            }
        }
        std::vector<int> index(n);
        double d = 0.0;
        calib::ludcmp(a.data(), index.data(), &d, n);
        // ludcmp replaces a with its factors and sets d to 1 or -1 for an even or odd number of
        // row swaps. The determinant is d times the diagonal, so a wrong parity would show up as a
        // wrong sign.
        double determinant = d;
        for (int i = 0; i < n; ++i) {
            determinant *= a[i * n + i];
        }
        EXPECT_NEAR(determinant, m.determinant(), 1e-9 * std::max(1.0, std::fabs(m.determinant())));
        // lubksb needs the factors and the row order from ludcmp, and overwrites the right-hand
        // side in x with the solution.
        calib::lubksb(a.data(), index.data(), x.data(), n);
        const Eigen::VectorXd expected = m.partialPivLu().solve(b);
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(x[i], expected(i), 1e-9 * std::max(1.0, std::fabs(expected(i)))) << n << ":" << i;
        }
    }
}

TEST(LuDecomposition, EqualPivotCandidatesGoToTheLastRow) {
    // Both rows scale to the same pivot figure in column 0.
    std::vector<double> a = {2, 1, 2, 1.5};
    std::vector<int> index(2);
    double d = 0.0;
    calib::ludcmp(a.data(), index.data(), &d, 2);
    // Column 0 scales to 2 / 2 = 1 in both rows, and the tie goes to row 1. That single swap gives
    // index {1, 1} and d = -1. Preferring the first row would solve the system equally well but
    // change both values.
    EXPECT_EQ(index, std::vector<int>({1, 1}));
    EXPECT_EQ(d, -1.0);
    std::vector<double> b = {3, 3.5};  // x = (1, 1)
    calib::lubksb(a.data(), index.data(), b.data(), 2);
    EXPECT_NEAR(b[0], 1.0, 1e-12);
    EXPECT_NEAR(b[1], 1.0, 1e-12);
}

TEST(LuDecomposition, ZeroRowsAndPivotsStayFinite) {
    // Row 1 is all zeros and column 2 is all zeros: x1 stays free, x2 has no equation.
    std::vector<double> a = {2, 1, 0, 0, 0, 0, 1, 3, 0};
    std::vector<int> index(3);
    double d = 0.0;
    calib::ludcmp(a.data(), index.data(), &d, 3);
    std::vector<double> b = {4, 0, 7};
    calib::lubksb(a.data(), index.data(), b.data(), 3);
    for (double v : b) {
        EXPECT_TRUE(std::isfinite(v));
    }
    // Column 2 is zero, so no equation limits this unknown; it is expected as exactly 0 instead of
    // the result of a division by zero. Rows 0 and 2 settle the other two as 1 and 2: 2 * 1 + 2 =
    // 4 and 1 + 3 * 2 = 7.
    EXPECT_EQ(b[2], 0.0);
    EXPECT_NEAR(2 * b[0] + b[1], 4.0, 1e-9);
    EXPECT_NEAR(b[0] + 3 * b[1], 7.0, 1e-9);
    EXPECT_EQ(calib::sqr(-3.0), 9.0);
}

}  // namespace
