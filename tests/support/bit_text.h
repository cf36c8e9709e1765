// Bit sequences written as text, "1 000 1000010" (blanks group the bits as in a frame table).
#pragma once

#include <string>
#include <string_view>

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

/// The low `width` bits of a value, most significant first.
inline std::string binary(unsigned value, unsigned width) {
    std::string out;
    for (unsigned i = width; i-- > 0;) {
        out += ((value >> i) & 1u) ? '1' : '0';
    }
    return out;
}

}  // namespace test_support
