/*
 * Builds the ordered list of places to look for a library and passes loading, symbol lookup and
 * release on to the platform layer. The paths from candidatePaths suit openLibrary, whose handle
 * then serves loadFunctionSymbol and closeLibrary.
 */
#include "interface/dynamic_library/dynamic_library.h"

namespace dynamic_library {

const std::vector<std::filesystem::path>& defaultLibraryDirectoryPaths() {
    // The list is built once, even when several threads make the first call together.
    static const std::vector<std::filesystem::path> folders = [] {
        std::vector<std::filesystem::path> list;
        list.emplace_back();
        // The module path is taken whole, in the system's own (wide on Windows) characters.
        list.emplace_back(folderOfModuleFile(platform::currentModulePath().native(),
                                             std::filesystem::path::preferred_separator));
        return list;
    }();
    return folders;
}

std::vector<std::filesystem::path> candidatePaths(const std::vector<std::filesystem::path>& folders,
                                                  const std::vector<std::string>& fileNames) {
    std::vector<std::filesystem::path> paths;
    paths.reserve(folders.size() * fileNames.size());
    for (const auto& folder : folders) {
        for (const auto& name : fileNames) {
            // Two folders and three names give six paths, with all three names of the first folder
            // in front.
            paths.push_back(folder.empty() ? std::filesystem::path(name) : folder / name);
        }
    }
    return paths;
}

Handle openLibrary(const std::filesystem::path& path) noexcept {
    return platform::loadLibrary(path);
}

int closeLibrary(Handle module) noexcept {
    return platform::unloadLibrary(module) ? 1 : 0;
}

void* loadFunctionSymbol(Handle module, const char* name) noexcept {
    return platform::loadSymbol(module, name);
}

}  // namespace dynamic_library
