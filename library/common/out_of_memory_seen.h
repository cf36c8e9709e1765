// Whether a BISS_ call made during the current export reported that the PC ran out of memory.
// Chip libraries ignore the results of some calls (restoring a register, a best-effort set-up
// step); their work is then not done all the same, and the export must not report success.
#pragma once

#include <cstdint>

namespace chip_library {

/// The BiSS layer's status for an allocation that failed.
inline constexpr std::uint32_t kStatusOutOfMemory = 27;

/// Set by the BISS_ call binding, cleared and read by the handle table around each export.
inline thread_local bool outOfMemorySeen = false;

/// Passes a BISS_ result through, noting an out-of-memory status.
inline int noteOutOfMemory(int code) {
    if (code == static_cast<int>(kStatusOutOfMemory)) {
        outOfMemorySeen = true;
    }
    return code;
}

}  // namespace chip_library
