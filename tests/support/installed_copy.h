// A deliverable installed a second time, into another folder, with the shared libraries that lie
// beside it (on Windows the simulated libusb-1.0.dll, which a library finds only through its
// module folder): for tests of a library that is not where it was built.
#pragma once

#include <filesystem>

namespace test_support {

/// Copies `library` and every file beside it with the same extension into `folder` (created
/// if missing); returns the copy's path.
inline std::filesystem::path installCopy(const std::filesystem::path& library,
                                         const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(library.parent_path())) {
        if (entry.is_regular_file() && entry.path().extension() == library.extension()) {
            fs::copy_file(entry.path(), folder / entry.path().filename(),
                          fs::copy_options::overwrite_existing);
        }
    }
    return folder / library.filename();
}

}  // namespace test_support
