// A deliverable loaded at run time as a host loads it: by path through the portable layer
// (dlopen, or LoadLibraryW on Windows), its exports bound by name and typed by the caller. It
// stays loaded for the rest of the process, as hosts keep their chip library: the RV-family
// deliverables keep their libusb binding until the process ends by design, and unloading them
// would leave it behind as a leak.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "common/platform/platform.h"
#include "support/tree_path.h"

namespace test_support {

/// What the program does with each library a LoadedLibrary loads, before anything of it is called:
/// the end-to-end test programs let its long waits pass at once (passed_waits.h, which sets it);
/// null in every other program.
using LibraryLoaded = void (*)(platform::LibraryHandle library);
inline constinit LibraryLoaded onLibraryLoaded = nullptr;

class LoadedLibrary {
public:
    explicit LoadedLibrary(const std::filesystem::path& path) : library_(platform::loadLibrary(path)) {
        if (library_ == nullptr) {
            throw std::runtime_error("cannot load the library " + path.string());
        }
        if (onLibraryLoaded != nullptr) {
            onLibraryLoaded(library_);
        }
    }
    ~LoadedLibrary() = default;
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    /// The export of that name as a function pointer of type F; throws when it is missing.
    template <class F>
    F bind(const char* name) const {
        void* symbol = platform::loadSymbol(library_, name);
        if (symbol == nullptr) {
            throw std::runtime_error(std::string("missing export ") + name);
        }
        return reinterpret_cast<F>(symbol);
    }

    platform::LibraryHandle handle() const { return library_; }

private:
    platform::LibraryHandle library_;
};

/// The deliverable at `path` (named as `treePath` takes it) as `Api` loads it: the library itself
/// (`LoadedLibrary`) or an export table over it. Loaded on first use and kept for the rest of the
/// process, as a host keeps its chip library; one for each path and type.
template <class Api = LoadedLibrary>
Api& loadedOnce(const char* path) {
    static auto* loaded = new std::map<std::string, std::unique_ptr<Api>>();
    std::unique_ptr<Api>& api = (*loaded)[path];
    if (!api) {
        api = std::make_unique<Api>(treePath(path));
    }
    return *api;
}

/// The export `name` of the deliverable at `path` as a function of type F.
template <class F>
F boundExport(const char* path, const char* name) {
    return loadedOnce(path).template bind<F>(name);
}

/// The export `name` of the deliverable at `path`, typed by the public header that declares it.
#define BOUND_EXPORT(path, name) ::test_support::boundExport<decltype(&::name)>(path, #name)

/// One member of a library's export table: the export `name`, typed by the public header that
/// declares it and bound by name from the table's `library` (a LoadedLibrary declared before it).
/// A table lists every export of its library once and declares them all with `LIST(TEST_EXPORT)`.
#define TEST_EXPORT(name) decltype(&::name) name = library.bind<decltype(&::name)>(#name);

}  // namespace test_support
