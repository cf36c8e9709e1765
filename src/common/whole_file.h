// Writing a file whole or not at all.
#pragma once

#include <filesystem>
#include <string_view>

namespace zemo {

enum class FileWriteResult {
    written,
    cannotOpen,   // the name is empty or a folder, or no temporary file can be created beside it
    cannotWrite,  // writing, closing or replacing the file failed
};

/// Writes `contents` to a temporary file beside the target, which then replaces the target.
/// On any failure the target is as it was and no temporary file is left.
FileWriteResult writeFileWhole(const std::filesystem::path& target, std::string_view contents);

}  // namespace zemo
