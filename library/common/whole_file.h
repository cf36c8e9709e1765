// Writing a file named by a host whole or not at all.
#pragma once

#include <string_view>

#include "common/whole_file.h"

namespace chip_library {

/// Writes `contents` to the file named by the caller's C string. False for a null or empty name
/// or when any step fails; the file is then as it was before and no temporary is left.
inline bool writeFileWhole(const char* fileName, std::string_view contents) {
    return fileName != nullptr && *fileName != '\0' &&
           zemo::writeFileWhole(fileName, contents) == zemo::FileWriteResult::written;
}

}  // namespace chip_library
