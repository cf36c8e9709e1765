// What the simulated libraries share about their devices, numbered from 0 in the order they were
// added, and about the messages they record.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace sim {

/// The device with that number, or null.
template <typename T>
T* numbered(const std::vector<std::shared_ptr<T>>& devices, int id) {
    if (id < 0 || static_cast<std::size_t>(id) >= devices.size()) {
        return nullptr;
    }
    return devices[static_cast<std::size_t>(id)].get();
}

/// Runs `change` on the device with that number under the lock; unknown numbers are ignored.
template <typename T, typename F>
void withNumbered(std::mutex& mutex, const std::vector<std::shared_ptr<T>>& devices, int id, F&& change) {
    std::lock_guard<std::mutex> lock(mutex);
    if (T* device = numbered(devices, id)) {
        change(*device);
    }
}

/// Copies a recorded message into a caller's buffer (at most `capacity` bytes; none for a null
/// buffer) and returns its full length.
inline std::size_t copyMessage(const std::vector<std::uint8_t>& message, std::uint8_t* buffer,
                               std::size_t capacity) {
    if (buffer != nullptr) {
        std::memcpy(buffer, message.data(), std::min(capacity, message.size()));
    }
    return message.size();
}

}  // namespace sim
