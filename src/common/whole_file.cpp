/*
 * Prepares the new contents under a second name, so the target is touched only by the final
 * rename, and reports failed steps as result codes.
 */
#include "common/whole_file.h"

#include <fstream>
#include <system_error>

namespace zemo {

FileWriteResult writeFileWhole(const std::filesystem::path& target, std::string_view contents) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (target.empty() || fs::is_directory(target, ec)) {
        return FileWriteResult::cannotOpen;
    }
    fs::path temporary = target;
    // Appended to the whole name, so both files share a folder and the rename stays on one volume.
    temporary += ".tmp~";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            return FileWriteResult::cannotOpen;
        }
        out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
        // Buffered bytes may be written only on closing, so the stream is tested after it.
        out.close();
        if (!out) {
            fs::remove(temporary, ec);
            return FileWriteResult::cannotWrite;
        }
    }
    fs::rename(temporary, target, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return FileWriteResult::cannotWrite;
    }
    return FileWriteResult::written;
}

}  // namespace zemo
