// Enumeration arguments of the exports: a host passes a 32-bit value that need not be one of the
// enumeration's values, and an enumeration object must not be read with such a value.
#pragma once

#include <cstdint>
#include <cstring>

namespace chip_library {

/// The 32-bit value a host passed for an enumeration, read without assuming it is one of the
/// enumeration's values.
template <class Enum>
std::uint32_t raw(const Enum& value) {
    static_assert(sizeof(Enum) == sizeof(std::uint32_t), "enumerations are passed as 32-bit values");
    std::uint32_t n = 0;
    std::memcpy(&n, &value, sizeof n);
    return n;
}

/// An enumeration value above its last one, as the exports check it.
template <class Enum>
bool above(const Enum& value, std::uint32_t last) {
    return raw(value) > last;
}

}  // namespace chip_library
