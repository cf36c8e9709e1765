// An export of a chip library bound by name, for the tables of this folder that call exports beside
// those of the line adapters: the library loaded as a host loads it, once per program and kept.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "support/loaded_library.h"
#include "support/tree_path.h"

namespace test_lines {

/// The library at `path` (relative to the build tree), loaded on first use and kept.
inline const test_support::LoadedLibrary& loadedLibrary(const char* path) {
    static auto* libraries = new std::map<std::string, std::unique_ptr<test_support::LoadedLibrary>>();
    std::unique_ptr<test_support::LoadedLibrary>& library = (*libraries)[path];
    if (!library) {
        library = std::make_unique<test_support::LoadedLibrary>(test_support::treePath(path));
    }
    return *library;
}

/// The export `name` of the library at `path` as a function of type F.
template <class F>
F boundExport(const char* path, const char* name) {
    return loadedLibrary(path).bind<F>(name);
}

}  // namespace test_lines
