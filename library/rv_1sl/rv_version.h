// Version of the RV library: 4.1.1.6.
#pragma once

#include <cstdint>

namespace rv_1sl {

struct Version {
    static constexpr std::uint32_t kMajor = 4;
    static constexpr std::uint32_t kMinor = 1;
    static constexpr std::uint32_t kFix = 1;
    static constexpr std::uint32_t kBuild = 6;
    /// The first word of RV_GetDLLVersion: minor number in bits 0-7, fix in 8-15, build in 16-23.
    static constexpr std::uint32_t kPackedMinor = kMinor | kFix << 8 | kBuild << 16;
};

}  // namespace rv_1sl
