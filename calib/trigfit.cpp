#include "calib/trigfit.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "calib/calib_numeric.h"

namespace calib {

namespace {

constexpr double kTinyPivot = 1e-10;
constexpr int kTerms = 9;

/// The multiples of the base angle of the four harmonic pairs.
std::array<double, 4> harmonicMultiples(std::uint32_t m, bool multipleBasis) {
    if (!multipleBasis) {
        return {1.0, 2.0, 3.0, 4.0};
    }
    // 2m and 4m are formed in 32-bit unsigned arithmetic.
    return {1.0, static_cast<double>(m), static_cast<double>(2u * m), static_cast<double>(4u * m)};
}

/// Normal equations of the fit: M c = v with M = sum of phi phi^T and v = sum of y phi.
class NormalEquations {
public:
    NormalEquations(double period, std::uint32_t m, bool multipleBasis)
        : omega_(kTwoPi / period), multiples_(harmonicMultiples(m, multipleBasis)) {}

    void add(double t, double y) {
        std::array<double, kTerms> phi;
        phi[0] = 1.0;
        for (int k = 0; k < 4; ++k) {
            const double angle = multiples_[k] * omega_ * t;
            phi[1 + 2 * k] = std::sin(angle);
            phi[2 + 2 * k] = std::cos(angle);
        }
        // M is symmetric: accumulate the upper triangle only (each element sees the same
        // products in the same order as a full accumulation would).
        for (int i = 0; i < kTerms; ++i) {
            v_[i] += y * phi[i];
            for (int j = i; j < kTerms; ++j) {
                m_[i * kTerms + j] += phi[i] * phi[j];
            }
        }
    }

    TrigFitResult solve() {
        for (int i = 0; i < kTerms; ++i) {
            for (int j = 0; j < i; ++j) {
                m_[i * kTerms + j] = m_[j * kTerms + i];
            }
        }
        std::array<int, kTerms> index{};
        double d = 1.0;
        ludcmp(m_.data(), index.data(), &d, kTerms);
        lubksb(m_.data(), index.data(), v_.data(), kTerms);
        return v_;
    }

private:
    double omega_;
    std::array<double, 4> multiples_;
    std::array<double, kTerms * kTerms> m_{};
    TrigFitResult v_{};
};

}  // namespace

TrigFitResult trigfit(std::uint32_t n, double period, std::uint32_t m, const std::int32_t* x,
                      const std::int32_t* y, std::int32_t origin) {
    NormalEquations equations(period, m, m >= 2);
    for (std::uint32_t q = 0; q < n; ++q) {
        // The difference is formed exactly, then converted.
        const std::int64_t t = std::int64_t{x[q]} - origin;
        equations.add(static_cast<double>(t), static_cast<double>(y[q]));
    }
    return equations.solve();
}

TrigFitResult trigfit_alt(int n, double period, std::uint32_t m, const double* x, const double* y) {
    NormalEquations equations(period, m, true);
    for (int q = 0; q < n; ++q) {
        equations.add(x[q], y[q]);
    }
    return equations.solve();
}

void ludcmp(double* a, int* index, double* d, int n) {
    if (n <= 0) {
        *d = 1.0;
        return;
    }
    const auto at = [a, n](int row, int column) -> double& { return a[row * n + column]; };
    std::vector<double> scale(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        double largest = 0.0;
        for (int j = 0; j < n; ++j) {
            const double magnitude = std::fabs(at(i, j));
            if (magnitude > largest) {
                largest = magnitude;
            }
        }
        // A row of zeros gets an infinite scale; it then never wins the pivot search.
        scale[i] = largest > 0.0 ? 1.0 / largest : std::numeric_limits<double>::infinity();
    }
    *d = 1.0;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            double sum = at(i, j);
            for (int k = 0; k < i; ++k) {
                sum -= at(i, k) * at(k, j);
            }
            at(i, j) = sum;
        }
        double largest = 0.0;
        int pivot = j;  // kept when no candidate compares (all of them NaN)
        for (int i = j; i < n; ++i) {
            double sum = at(i, j);
            for (int k = 0; k < j; ++k) {
                sum -= at(i, k) * at(k, j);
            }
            at(i, j) = sum;
            const double figure = scale[i] * std::fabs(sum);
            if (figure >= largest) {
                largest = figure;
                pivot = i;
            }
        }
        if (pivot != j) {
            for (int k = 0; k < n; ++k) {
                std::swap(at(pivot, k), at(j, k));
            }
            *d = -*d;
            scale[pivot] = scale[j];
        }
        index[j] = pivot;
        if (at(j, j) == 0.0) {
            at(j, j) = kTinyPivot;
        }
        if (j != n - 1) {
            const double reciprocal = 1.0 / at(j, j);
            for (int i = j + 1; i < n; ++i) {
                at(i, j) *= reciprocal;
            }
        }
    }
}

void lubksb(const double* a, const int* index, double* b, int n) {
    const auto at = [a, n](int row, int column) { return a[row * n + column]; };
    int first = -1;  // first row with a nonzero right-hand side
    for (int i = 0; i < n; ++i) {
        const int p = index[i];
        double sum = b[p];
        b[p] = b[i];
        if (first >= 0) {
            for (int j = first; j < i; ++j) {
                sum -= at(i, j) * b[j];
            }
        } else if (sum != 0.0) {  // true for NaN as well
            first = i;
        }
        b[i] = sum;
    }
    for (int i = n - 1; i >= 0; --i) {
        double sum = b[i];
        for (int j = i + 1; j < n; ++j) {
            sum -= at(i, j) * b[j];
        }
        b[i] = std::fabs(at(i, i)) <= kTinyPivot ? 0.0 : sum / at(i, i);
    }
}

}  // namespace calib
