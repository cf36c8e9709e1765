// Bounded copy of a text into a caller's buffer.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace chip_library {

/// Copies `text` into `buffer` of `capacity` bytes, cut to capacity − 1 characters and always
/// terminated. A null buffer or a capacity of 0 receives nothing.
inline void copyText(char* buffer, std::size_t capacity, std::string_view text) {
    if (buffer == nullptr || capacity == 0) {
        return;
    }
    const std::size_t n = text.size() < capacity ? text.size() : capacity - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

}  // namespace chip_library
