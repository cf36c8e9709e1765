// Drives the simulated bus with literal CDM patterns and collects the CDS answers.
#pragma once

#include <string>
#include <string_view>

#include "sim/biss/bus.h"

namespace test_support {

/// Drops blanks, so that patterns can be grouped as in a frame table.
inline std::string bits(std::string_view pattern) {
    std::string out;
    for (char c : pattern) {
        if (c == '0' || c == '1') {
            out += c;
        }
    }
    return out;
}

/// Sends one frame per CDM bit of the pattern and returns the CDS bit of each frame.
inline std::string drive(sim::biss::Bus& bus, std::string_view cdmPattern) {
    std::string cds;
    for (char c : bits(cdmPattern)) {
        cds += bus.controlFrame(c == '1', c == '1') ? '1' : '0';
    }
    return cds;
}

/// The low `width` bits of a value, most significant first.
inline std::string binary(unsigned value, unsigned width) {
    std::string out;
    for (unsigned i = width; i-- > 0;) {
        out += ((value >> i) & 1u) ? '1' : '0';
    }
    return out;
}

inline const std::string kLeadIn(14, '0');

}  // namespace test_support
