/*
 * Joins two compile-time numbers and a fixed tail into text.
 */
#include "library/rv16_1sl/rv16_version.h"

namespace rv16_1sl {

std::string Version::Get() {
    return std::to_string(kMajor) + "." + std::to_string(kMinor) + ".0.0";
}

}  // namespace rv16_1sl
