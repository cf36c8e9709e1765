/*
 * Answers whether a named library loads, turning away null and empty names before the platform
 * call.
 */
#include "library/common/library_probe.h"

#include "common/platform/platform.h"

namespace chip_library {

bool libraryPresent(const char* fileName) {
    if (fileName == nullptr || *fileName == '\0') {
        return false;
    }
    return platform::loadLibrary(fileName) != nullptr;
}

}  // namespace chip_library
