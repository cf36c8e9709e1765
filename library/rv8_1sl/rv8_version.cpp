/*
 * Builds the version text by joining the four parts of kParts with dots.
 */
#include "library/rv8_1sl/rv8_version.h"

namespace rv8_1sl {

std::string Version::Get() {
    return std::to_string(kParts[0]) + "." + std::to_string(kParts[1]) + "." + std::to_string(kParts[2]) +
           "." + std::to_string(kParts[3]);
}

}  // namespace rv8_1sl
