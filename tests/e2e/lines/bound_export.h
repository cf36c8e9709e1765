// An export of a chip library bound by name, for the tables of this folder that call exports beside
// those of the line adapters: the library loaded as a host loads it (once per binding, and kept).
#pragma once

#include "support/loaded_library.h"
#include "support/tree_path.h"

namespace test_lines {

/// The export `name` of the library at `path` (relative to the build tree) as a function of type F.
template <class F>
F boundExport(const char* path, const char* name) {
    const auto* library = new test_support::LoadedLibrary(test_support::treePath(path));
    return library->bind<F>(name);
}

}  // namespace test_lines
