#include "biss_1sl/file_access.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "common/vt_exception.h"

namespace biss_1sl {

std::string readWholeFile(const std::string& name) {
    std::error_code ec;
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
    namespace fs = std::filesystem;
    std::error_code ec;
    if (name.empty() || fs::is_directory(name, ec)) {
        throw zemo::InvalidFile("Can't open file: " + name);
    }
    fs::path temporary(name);
    temporary += ".tmp~";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw zemo::InvalidFile("Can't open file: " + name);
    }
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    out.close();
    if (!out) {
        fs::remove(temporary, ec);
        throw zemo::InvalidFile("Can't write file: " + name);
    }
    fs::rename(temporary, name, ec);
    if (ec) {
        fs::remove(temporary, ec);
        throw zemo::InvalidFile("Can't write file: " + name);
    }
}

}  // namespace biss_1sl
