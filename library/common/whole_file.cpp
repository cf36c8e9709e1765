/*
 * Replaces a file in one step: the contents go to a neighbour named with .tmp~ added, which is
 * renamed over the target only after it was written and closed without error.
 */
#include "library/common/whole_file.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace chip_library {

bool writeFileWhole(const char* fileName, std::string_view contents) {
    if (fileName == nullptr || *fileName == '\0') {
        return false;
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target(fileName);
    if (fs::is_directory(target, ec)) {
        return false;
    }
    fs::path temporary = target;
    temporary += ".tmp~";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            return false;
        }
        out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
        // Closing flushes the buffered rest, so a full disk may show only in the test after it.
        out.close();
        if (!out) {
            fs::remove(temporary, ec);
            return false;
        }
    }
    fs::rename(temporary, target, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

}  // namespace chip_library
