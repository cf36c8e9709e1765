// The version of the BiSS call interface.
#pragma once

#include <cstdint>
#include <string>

namespace biss_1sl {

struct Version {
    static constexpr std::uint32_t MAJOR = 7;
#if defined(BISS_RV_LIBRARY)
    static constexpr std::uint32_t MINOR = 1;
    static constexpr const char* TEXT = "7.1.0.1";
#elif defined(BISS_RV_FAMILY)
    static constexpr std::uint32_t MINOR = 4;
    static constexpr const char* TEXT = "7.4.0.0";
#else
    static constexpr std::uint32_t MINOR = 7;
    static constexpr const char* TEXT = "7.7.0.0";
#endif
    static std::string Get() {
        return TEXT;
    }
};

}  // namespace biss_1sl
