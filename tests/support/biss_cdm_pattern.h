// Drives the simulated bus with literal CDM patterns and collects the CDS answers.
#pragma once

#include <string>
#include <string_view>

#include "sim/biss/bus.h"
#include "support/bit_text.h"

namespace test_support {

/// Sends one frame per CDM bit of the pattern and returns the CDS bit of each frame.
inline std::string drive(sim::biss::Bus& bus, std::string_view cdmPattern) {
    std::string cds;
    for (char c : bits(cdmPattern)) {
        cds += bus.controlFrame(c == '1', c == '1') ? '1' : '0';
    }
    return cds;
}

inline const std::string kLeadIn(14, '0');

}  // namespace test_support
