// Writing a file whole or not at all.
#pragma once

#include <string_view>

namespace chip_library {

/// Writes `contents` to the file: first to a temporary file beside it, which then replaces the
/// file. False when any step fails; the file is then as it was before and no temporary is left.
bool writeFileWhole(const char* fileName, std::string_view contents);

}  // namespace chip_library
