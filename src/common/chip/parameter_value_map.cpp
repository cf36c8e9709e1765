#include "common/chip/parameter_value_map.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace chip {

std::int64_t codeFromDouble(double code) {
    if (std::isnan(code)) {
        throw std::domain_error("Parameter value is not a number");
    }
    // 2^63 is exactly representable; every double below it and above -2^63 converts safely.
    constexpr double limit = 9223372036854775808.0;
    if (code >= limit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (code <= -limit) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(code);
}

}  // namespace chip
