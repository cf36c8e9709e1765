// The version of the BiSS call interface.
#pragma once

#include <cstdint>
#include <string>

namespace biss_1sl {

struct Version {
#ifdef BISS_RV_FAMILY
    static constexpr std::uint32_t MAJOR = 7;
    static constexpr std::uint32_t MINOR = 4;
#else
    static constexpr std::uint32_t MAJOR = 7;
    static constexpr std::uint32_t MINOR = 7;
#endif
    /// "major.minor.0.0".
    static std::string Get() {
        return std::to_string(MAJOR) + "." + std::to_string(MINOR) + ".0.0";
    }
};

}  // namespace biss_1sl
