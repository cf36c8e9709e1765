// The QZ4 master's conversion tables (master clock, frame rate, BiSS-B register clock divisor)
// and its fixed sets. The QZ4 master class takes them over as its static members.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "common/chip/parameter_value_map.h"
#include "interface/biss/biss_types.h"

namespace biss::master {

struct Qz4Constants {
    /// Master clock in Hz; code in FREQS (code 16 is no clock).
    static const chip::ParameterValueToValueMap<unsigned char> masterClockValue;
    /// Frame repetition rate in Hz; code in FREQAGS (124: free running, 125 to 127: 0).
    static const chip::ParameterValueToValueMap<unsigned char> frameRateValue;
    /// Divisor of the BiSS-B register clock; code in FREQR.
    static const chip::ParameterValueToValueMap<unsigned char> bissBRegisterCommunicationClockDivisor;
    static const std::set<biss::PhysicalInterface> SUPPORTED_PHYSICAL_INTERFACES;
    /// CRC polynomial (with its highest term) to CRC length, for polynomials checked in hardware.
    static const std::map<std::uint32_t, std::uint8_t> HARDWARE_SUPPORTED_CRC_POLYNOMIALS;
};

/// The VO5Z's QZ4 also checks the common CRC polynomials in hardware.
struct Qz4Vo5zConstants {
    static const std::map<std::uint32_t, std::uint8_t> HARDWARE_SUPPORTED_CRC_POLYNOMIALS;
};

}  // namespace biss::master
