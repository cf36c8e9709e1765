// The link settings a host gives a chip library that reach the adapter's BiSS master (its clock
// and frame-rate codes, the clock-enable flag): the values some adapter takes. A library refuses
// the others where the host gives them, with its code for a bad value, and keeps the old value, so
// that a setting is never taken and then not used, nor fails every later read.
#pragma once

#include <cstdint>

#include "biss_1sl/com_param_codes.h"

namespace chip_library::link_codes {

/// A value as the host gave it (a signed calibration setting or an unsigned configuration value)
/// that fits the BiSS layer's 32-bit parameters.
inline bool fits(std::int64_t value) {
    return value >= 0 && value <= 0xFFFFFFFF;
}

/// A master-clock code of the QZ3 and QZ4: 0 to 15 and 17 to 31.
inline bool clockCode(std::int64_t code) {
    return fits(code) && biss_1sl::isMasterClockCode(static_cast<std::uint32_t>(code));
}

/// A frame-rate code of the QZ3 and QZ4: 0 to 255. The codes 124 to 127 differ between them (the
/// QZ4 takes 124 as frames back to back and 125 to 127 as no frames of its own, the QZ3 all four
/// as rates of about 8 kHz); every one of them serves the single frames of the position reads.
inline bool frameRateCode(std::int64_t code) {
    return fits(code) && biss_1sl::isFrameRateCode(static_cast<std::uint32_t>(code));
}

/// A frame-rate code at which a burst of frames can run on the QZ4 adapters (RU4Z, VO5Z): a
/// frame-rate code but 125 to 127, at which the QZ4 makes no frames of its own.
inline bool qz4BurstFrameRateCode(std::int64_t code) {
    return frameRateCode(code) && !biss_1sl::isQz4FramelessCode(static_cast<std::uint32_t>(code));
}

/// A value of the clock-enable flag: 0 or 1.
inline bool clockEnableValue(std::int64_t value) {
    return fits(value) && biss_1sl::isClockEnableValue(static_cast<std::uint32_t>(value));
}

}  // namespace chip_library::link_codes
