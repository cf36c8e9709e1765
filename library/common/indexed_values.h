// Reading and writing one entry of a chip object's value tables (configuration values, backups,
// calibration settings) by an identifier a host passed.
#pragma once

#include <cstdint>

namespace chip_library {

/// Writes 0 to a given output, then the entry `id` when it exists. False for an id past the table.
template <class Array, class T>
bool readEntry(const Array& array, std::uint32_t id, T* value) {
    if (value != nullptr) {
        *value = 0;
    }
    if (id >= array.size()) {
        return false;
    }
    if (value != nullptr) {
        *value = static_cast<T>(array[id]);
    }
    return true;
}

/// Stores entry `id`; false (nothing stored) for an id past the table.
template <class Array, class T>
bool writeEntry(Array& array, std::uint32_t id, T value) {
    if (id >= array.size()) {
        return false;
    }
    array[id] = value;
    return true;
}

}  // namespace chip_library
