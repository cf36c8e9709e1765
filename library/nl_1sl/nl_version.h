// Versions of the NL library and of the shared core it is built on.
#pragma once

#include <cstdint>

namespace nl_1sl {

inline constexpr const char* kLibraryVersionText = "4.4.0.0";
inline constexpr const char* kCoreVersionText = "7.7.1.0";
/// The words NL_GetLibraryVersion writes.
inline constexpr std::uint32_t kLibraryVersion[4] = {4, 4, 0, 0};

}  // namespace nl_1sl
