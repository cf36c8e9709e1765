// Version of the RV8 library: 3.4.0.2.
#pragma once

#include <cstdint>
#include <string>

namespace rv8_1sl {

class Version {
public:
    static constexpr std::uint32_t kParts[4] = {3, 4, 0, 2};

    /// The words of RV8_GetDLLVersion: parts 2, 3 and 4 in bits 0..7, 8..15 and 16..23 (0x20004),
    /// then part 1 (3).
    static constexpr std::uint32_t kLowWord = kParts[1] | kParts[2] << 8 | kParts[3] << 16;
    static constexpr std::uint32_t kHighWord = kParts[0];

    /// The version as text: "3.4.0.2".
    static std::string Get();
};

}  // namespace rv8_1sl
