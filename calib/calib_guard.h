// Turns a failed allocation inside a calibration operation into a result code.
#pragma once

#include <cstdint>
#include <new>

#include "calib/calib_types.h"

namespace calib {

/// Runs `operation`; an allocation that fails inside it answers CAL_ERR_CONFIG.
template <typename Operation>
std::uint32_t guardAllocation(Operation operation) noexcept {
    try {
        return operation();
    } catch (const std::bad_alloc&) {
        return CAL_ERR_CONFIG;
    }
}

}  // namespace calib
