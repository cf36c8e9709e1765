// The values the communication parameters that time the link and enable its clock take: the codes
// of the masters' clock and frame-rate tables, the same on the QZ3 and the QZ4.
#pragma once

#include <cstdint>

namespace biss_1sl {

/// A master-clock code (FreqScd): 0 to 15 and 17 to 31 (code 16 selects no master clock).
constexpr bool isMasterClockCode(std::uint32_t code) {
    return code <= 31 && code != 16;
}

/// A frame-rate code (FreqAgs, FreqAgsReg): the masters' 8-bit field, 0 to 255.
constexpr bool isFrameRateCode(std::uint32_t code) {
    return code <= 255;
}

/// The frame-rate codes 125 to 127, at which the QZ4 master makes no frames of its own (a rate of
/// 0): it runs single frames that the host starts, but no burst of frames. The QZ3 takes them as
/// rates of about 7.9 kHz.
constexpr bool isQz4FramelessCode(std::uint32_t code) {
    return code >= 125 && code <= 127;
}

/// A value of the clock-enable flag (Clkeni): 0 or 1.
constexpr bool isClockEnableValue(std::uint32_t value) {
    return value <= 1;
}

}  // namespace biss_1sl
