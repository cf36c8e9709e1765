// Harmonic least-squares fit: a constant and four sine/cosine pairs fitted to sampled data by
// solving the 9x9 normal equations with an LU decomposition (Crout's method with implicit
// partial pivoting).
#pragma once

#include <array>
#include <cstdint>

namespace calib {

/// Coefficients c0..c8 of the basis 1, sin a1, cos a1, sin a2, cos a2, sin a3, cos a3, sin a4, cos a4.
using TrigFitResult = std::array<double, 9>;

/// Fits y[q] over t = x[q] - origin, q = 0..n-1, with w = 2*pi / period and the angles
/// a1..a4 = w t, 2 w t, 3 w t, 4 w t for m <= 1 and w t, m w t, 2m w t, 4m w t for m >= 2.
/// n = 0 gives all zeros; a coefficient the data cannot determine comes out as 0.
TrigFitResult trigfit(std::uint32_t n, double period, std::uint32_t m, const std::int32_t* x,
                      const std::int32_t* y, std::int32_t origin);

/// The same fit on floating-point samples over t = x[q], always with the basis for m >= 2.
TrigFitResult trigfit_alt(int n, double period, std::uint32_t m, const double* x, const double* y);

/// Replaces the row-major n x n matrix a by the LU decomposition of a row permutation of it
/// (unit lower triangle below the diagonal). index[j] receives the row swapped with row j,
/// *d +1 or -1 for an even or odd number of swaps. An exactly zero pivot is replaced by 1e-10.
void ludcmp(double* a, int* index, double* d, int n);

/// Solves a x = b with the output of ludcmp, writing x over b. A solution component whose
/// diagonal element is at most 1e-10 in magnitude is set to 0.
void lubksb(const double* a, const int* index, double* b, int n);

constexpr double sqr(double x) {
    return x * x;
}

}  // namespace calib
