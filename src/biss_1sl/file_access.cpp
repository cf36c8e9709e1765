/*
 * Moves whole files between disk and memory as raw bytes, turning each failure into a
 * zemo::InvalidFile that carries the file name.
 */
#include "biss_1sl/file_access.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "common/vt_exception.h"
#include "common/whole_file.h"

namespace biss_1sl {

std::string readWholeFile(const std::string& name) {
    std::error_code ec;
    // A directory may open as a stream on some platforms, so it is refused first. The error_code
    // overload reports a failed query as false instead of throwing, which leaves the verdict to
    // the open below.
    if (name.empty() || std::filesystem::is_directory(name, ec)) {
        throw zemo::InvalidFile("Can't open file: " + name);
    }
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        throw zemo::InvalidFile("Can't open file: " + name);
    }
    std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw zemo::InvalidFile("Can't read file: " + name);
    }
    return contents;
}

void writeWholeFile(const std::string& name, std::string_view contents) {
    switch (zemo::writeFileWhole(name, contents)) {
        case zemo::FileWriteResult::written:
            return;
        case zemo::FileWriteResult::cannotOpen:
            throw zemo::InvalidFile("Can't open file: " + name);
        case zemo::FileWriteResult::cannotWrite:
            break;
    }
    throw zemo::InvalidFile("Can't write file: " + name);
}

}  // namespace biss_1sl
