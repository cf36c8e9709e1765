// What every dispatched BISS_ function does: run its work on the handle's connection through
// DllCore's dispatcher and return the status id; and the bounded copies into a caller's buffers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "biss_1sl/biss_interface.h"

namespace biss_1sl::call {

/// Runs the work on the handle's connection and returns the status id.
template <typename Work>
int dispatch(int handle, Work&& work) {
    zemo::BissInterfaceEvent<zemo::BISS_Dll::BISSConnection> event(
        [&work](std::shared_ptr<zemo::BISS_Dll::BISSConnection> connection) { work(*connection); });
    DllCore.userEventDispatcher().TransferEvent(static_cast<std::uint32_t>(handle), event);
    // Ids are 16 bits wide and read as signed.
    return static_cast<std::int16_t>(DllCore.eventStatus().Id());
}

/// Refuses a null pointer that the caller had to pass.
template <typename... Pointers>
void requirePointers(const Pointers*... pointers) {
    const bool missing = ((pointers == nullptr) || ...);
    if (missing) {
        throw zemo::InvalidParameter("Null pointer argument");
    }
}

/// Copies the text into a buffer of `capacity` bytes, cut to capacity - 1 characters, always
/// terminated. A null buffer is skipped; a buffer of capacity 0 is refused.
inline void copyText(char* buffer, std::uint32_t capacity, std::string_view text) {
    if (buffer == nullptr) {
        return;
    }
    if (capacity == 0) {
        throw zemo::InvalidParameter("Text buffer of size 0");
    }
    const std::size_t n = text.size() < capacity ? text.size() : capacity - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

/// Copies at most `count` frames into the caller's arrays: each value as its high and low word,
/// and its timestamp and status word where those arrays are given.
inline void copyFrames(const std::vector<std::uint64_t>& values, const std::vector<std::uint32_t>& stamps,
                       const std::vector<std::uint32_t>& words, std::uint32_t count, std::uint32_t* high,
                       std::uint32_t* low, std::uint32_t* timestamps, std::uint32_t* statusWords) {
    const std::size_t n = std::min<std::size_t>(values.size(), count);
    for (std::size_t i = 0; i < n; ++i) {
        high[i] = static_cast<std::uint32_t>(values[i] >> 32);
        low[i] = static_cast<std::uint32_t>(values[i]);
        if (timestamps != nullptr) {
            timestamps[i] = stamps[i];
        }
        if (statusWords != nullptr) {
            statusWords[i] = words[i];
        }
    }
}

/// An owned copy of a file name; null gives an empty name, which no file has.
inline std::string fileName(const char* name) {
    return name != nullptr ? std::string(name) : std::string();
}

}  // namespace biss_1sl::call
