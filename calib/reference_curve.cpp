#include "calib/reference_curve.h"

#include <utility>

#include "calib/calib_numeric.h"

namespace calib {

namespace {

void track(Extremes& e, std::int64_t value, std::size_t i) {
    if (value > e.max) {
        e.max = value;
        e.iMax = i;
    }
    if (value < e.min) {
        e.min = value;
        e.iMin = i;
    }
}

/// Sums the steps that `step` derives from successive inputs, starting at in[0].
template <typename Step>
std::uint32_t accumulateSteps(const std::int32_t* in, std::size_t n, Samples& out, Extremes* extremes,
                              Step step) {
    Samples result(n);
    Extremes e;
    if (n > 0) {
        result[0] = in[0];
        e.max = e.min = in[0];
    }
    std::int64_t position = n > 0 ? in[0] : 0;
    for (std::size_t i = 1; i < n; ++i) {
        position += step(in[i - 1], in[i]);
        if (!fitsLong(position)) {
            return CAL_ERR_RANGE;
        }
        result[i] = static_cast<std::int32_t>(position);
        track(e, position, i);
    }
    out = std::move(result);
    if (extremes != nullptr) {
        *extremes = e;
    }
    return CAL_OK;
}

/// Calls add/remove for the samples entering and leaving a window centred on each index in turn
/// and emit(i, lo, hi) once the window [lo, hi] of index i is complete. The window grows from
/// [0, 0] by two samples per index up to half-width w, slides, and shrinks again at the end;
/// it is always centred on i. Needs n > 2w.
template <typename Add, typename Remove, typename Emit>
std::uint32_t walkCentredWindows(std::size_t n, std::size_t w, Add add, Remove remove, Emit emit) {
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t lo, hi;
        if (i == 0) {
            add(0);
            lo = hi = 0;
        } else if (i <= w) {
            add(2 * i - 1);
            add(2 * i);
            lo = 0;
            hi = 2 * i;
        } else if (i < n - w) {
            add(i + w);
            remove(i - w - 1);
            lo = i - w;
            hi = i + w;
        } else {
            remove(2 * i - n - 1);
            remove(2 * i - n);
            lo = 2 * i - n + 1;
            hi = n - 1;
        }
        if (const std::uint32_t status = emit(i, lo, hi); status != CAL_OK) {
            return status;
        }
    }
    return CAL_OK;
}

std::uint32_t straightLine(const Samples& cont, Samples& ideal) {
    const std::size_t n = cont.size();
    std::int64_t sum = 0;
    for (const std::int32_t y : cont) {
        sum += y;
    }
    const double yMean = static_cast<double>(sum) / static_cast<double>(n);
    const double xMean = static_cast<double>(n - 1) / 2.0;
    double numerator = 0.0, denominator = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double dx = static_cast<double>(i) - xMean;
        numerator += (cont[i] - yMean) * dx;
        denominator += dx * dx;
    }
    const double slope = numerator / denominator;
    const double intercept = yMean - slope * xMean;
    for (std::size_t i = 0; i < n; ++i) {
        if (const std::uint32_t s = truncateToLong(slope * static_cast<double>(i) + intercept, &ideal[i]);
            s) {
            return s;
        }
    }
    return CAL_OK;
}

std::uint32_t firstOrderTracking(const Samples& cont, std::size_t w, Samples& ideal) {
    const double window = static_cast<double>(w);
    const double a = static_cast<double>(std::int64_t{cont[w - 1]} - cont[0]);
    double e = cont[0] - a;
    for (std::size_t i = 0; i < cont.size(); ++i) {
        e += (cont[i] - e) / window;
        if (const std::uint32_t s = truncateToLong(e + a, &ideal[i]); s) {
            return s;
        }
    }
    return CAL_OK;
}

std::uint32_t secondOrderTracking(const Samples& cont, std::size_t w, Samples& ideal) {
    const double window = static_cast<double>(w);
    double a = static_cast<double>(std::int64_t{cont[w - 1]} - cont[0]);
    double e = cont[0] - a;
    for (std::size_t i = 0; i < cont.size(); ++i) {
        const double d = cont[i] - e - a;
        a += d / window;
        e += a / window;
        if (const std::uint32_t s = truncateToLong(e + a, &ideal[i]); s) {
            return s;
        }
    }
    return CAL_OK;
}

std::uint32_t movingAverage(const Samples& cont, std::size_t w, Samples& ideal) {
    std::int64_t sum = 0;
    return walkCentredWindows(
        cont.size(), w, [&](std::size_t k) { sum += cont[k]; }, [&](std::size_t k) { sum -= cont[k]; },
        [&](std::size_t i, std::size_t lo, std::size_t hi) {
            ideal[i] = static_cast<std::int32_t>(sum / static_cast<std::int64_t>(hi - lo + 1));
            return std::uint32_t{CAL_OK};
        });
}

/// Exact running sums of y, x y and x^2 y over a window of samples (x the sample index,
/// y the position).
class WindowSums {
public:
    explicit WindowSums(const Samples& y) : y_(y) {}

    void add(std::size_t k) { update(k, 1); }
    void remove(std::size_t k) { update(k, -1); }

    /// The least-squares quadratic through the window [centre - h, centre + h], evaluated at its
    /// centre; needs h >= 1.
    ///
    /// This is the quadratic a x^2 + b x + c of the window's means, but computed in coordinates
    /// u = x - centre: the means of x^3 and x^4 over sample indices of 10^5 would cancel away
    /// every significant digit, whereas about the centre the odd moments of u vanish and the
    /// even ones have closed forms, and the y sums about the centre are formed exactly.
    double quadraticAtCentre(std::size_t centre, std::size_t h) const {
        const std::int64_t i = static_cast<std::int64_t>(centre);
        const calib::WideInt sy = sy_;
        const calib::WideInt suuy =
            sxxy_ - calib::WideInt(2 * i) * sxy_ + calib::WideInt::product(i, i) * sy_;
        const double half = static_cast<double>(h);
        const double count = 2.0 * half + 1.0;
        const double su2 = half * (half + 1.0) * count / 3.0;
        const double su4 = su2 * (3.0 * half * half + 3.0 * half - 1.0) / 5.0;
        return (su4 * sy.toDouble() - su2 * suuy.toDouble()) / (count * su4 - su2 * su2);
    }

private:
    void update(std::size_t k, std::int64_t sign) {
        const std::int64_t x = static_cast<std::int64_t>(k);
        const calib::WideInt y = sign * std::int64_t{y_[k]};
        sy_ += y;
        sxy_ += calib::WideInt(x) * y;
        sxxy_ += calib::WideInt::product(x, x) * y;
    }

    const Samples& y_;
    calib::WideInt sy_, sxy_, sxxy_;
};

std::uint32_t movingQuadratic(const Samples& cont, std::size_t w, Samples& ideal) {
    const std::size_t n = cont.size();
    // Without a half-width every window is a single point and the quadratic is undetermined.
    if (w == 0) {
        return CAL_ERR_CONFIG;
    }
    WindowSums sums(cont);
    return walkCentredWindows(
        n, w, [&](std::size_t k) { sums.add(k); }, [&](std::size_t k) { sums.remove(k); },
        [&](std::size_t i, std::size_t lo, std::size_t hi) -> std::uint32_t {
            if (i == 0 || i == n - 1) {
                // The single-point windows at the ends keep the measured position.
                ideal[i] = cont[i];
                return CAL_OK;
            }
            return truncateToLong(sums.quadraticAtCentre(i, (hi - lo) / 2), &ideal[i]);
        });
}

}  // namespace

std::uint32_t unwrapPositions(const std::int32_t* in, std::size_t n, std::uint32_t modulus, Samples& out,
                              Extremes* extremes) {
    const std::int64_t quarter = modulus >> 2;
    return accumulateSteps(in, n, out, extremes,
                           [modulus, quarter](std::int32_t previous, std::int32_t next) {
                               std::int64_t d = std::int64_t{next} - previous;
                               if (d > quarter) {
                                   d -= modulus;
                               }
                               if (d < -quarter) {
                                   d += modulus;
                               }
                               return d;
                           });
}

std::uint32_t unwrapModular(const std::int32_t* in, std::size_t n, std::uint32_t modulus, Samples& out,
                            Extremes* extremes) {
    const std::uint32_t half = modulus / 2;
    return accumulateSteps(in, n, out, extremes, [modulus, half](std::int32_t previous, std::int32_t next) {
        const std::uint32_t step = static_cast<std::uint32_t>(next) - static_cast<std::uint32_t>(previous);
        const std::uint32_t centred = (half + step) % modulus;
        return std::int64_t{centred} - half;
    });
}

std::int64_t directionSign(const Samples& a, const Samples& b) {
    const std::int64_t moveA = std::int64_t{a.back()} - a.front();
    const std::int64_t moveB = std::int64_t{b.back()} - b.front();
    return (moveA < 0 && moveB > 0) || (moveA > 0 && moveB < 0) ? -1 : 1;
}

std::uint32_t centredDeviation(const std::vector<std::int64_t>& differences, Samples& dev,
                               std::int32_t& fitOrigin) {
    const auto count = static_cast<std::int64_t>(differences.size());
    std::int64_t sum = 0;
    for (const std::int64_t d : differences) {
        sum += d;
    }
    const std::int64_t mean = sum / count;
    Samples result(differences.size());
    for (std::size_t i = 0; i < differences.size(); ++i) {
        const std::int64_t value = differences[i] - mean;
        if (!fitsLong(value)) {
            return CAL_ERR_RANGE;
        }
        result[i] = static_cast<std::int32_t>(value);
    }
    dev = std::move(result);
    fitOrigin = static_cast<std::int32_t>(-sum / count / count);
    return CAL_OK;
}

std::uint32_t computeReferenceCurve(std::uint32_t mode, const Samples& cont, std::uint32_t revolutions,
                                    Samples& ideal) {
    const std::size_t n = cont.size();
    if (n < 2 || mode < 1 || mode > 5) {
        return CAL_ERR_CONFIG;
    }
    std::size_t w = revolutions != 0 ? n / revolutions : n / 10;
    Samples result(n);
    std::uint32_t status = CAL_OK;
    switch (mode) {
        case 1:
            status = straightLine(cont, result);
            break;
        case 2:
        case 3:
            // The trackers start from the movement over the first window.
            if (w == 0) {
                return CAL_ERR_CONFIG;
            }
            status = mode == 2 ? firstOrderTracking(cont, w, result) : secondOrderTracking(cont, w, result);
            break;
        default:
            if (n <= 2 * w) {
                w = n / 3;
            }
            status = mode == 4 ? movingAverage(cont, w, result) : movingQuadratic(cont, w, result);
            break;
    }
    if (status == CAL_OK) {
        ideal = std::move(result);
    }
    return status;
}

}  // namespace calib
