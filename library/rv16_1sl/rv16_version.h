// Version of the RV16 library.
#pragma once

#include <cstdint>
#include <string>

namespace rv16_1sl {

class Version {
public:
    static constexpr std::uint32_t kMajor = 4;
    static constexpr std::uint32_t kMinor = 5;

    /// The version as text: "4.5.0.0".
    static std::string Get();
};

}  // namespace rv16_1sl
