// Files of the build and source trees (the deliverables, the simulators, the test data) as the
// test programs name them: relative to the program's own folder, as CMake's biss_tree_paths
// writes them. So no compiled test holds the folder the tree was checked out in, and the compiler
// cache serves a fresh clone in another folder; the tree works wherever it lies.
#pragma once

#include <filesystem>
#include <string>

#include "common/platform/platform.h"

namespace test_support {

/// The folder of the running program.
inline std::filesystem::path programFolder() {
#ifdef _WIN32
    // The test programs link the portable layer statically: its module is the program.
    return platform::currentModulePath().parent_path();
#else
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
#endif
}

/// `path`, named relative to the program's folder, as a path that opens from any working folder.
inline std::string treePath(const char* path) {
    static const std::filesystem::path folder = programFolder();
    return (folder / path).lexically_normal().string();
}

}  // namespace test_support
