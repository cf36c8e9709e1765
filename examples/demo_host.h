// What the demo hosts of the chip libraries share. Each is a program
//
//   <chip>_demo LIBRARY [ADAPTER...]
//
// that loads its chip library at run time, as a host program does, and over each adapter named
// (by default the ones it shows) opens a handle, selects the adapter, reads the chip and closes
// the handle again.
//
// The adapters and chips are the simulated ones: a demo links the simulators only to put them on
// the desk (tests/support/sim_adapters.h, as the end-to-end tests do); the library itself finds the
// simulated adapter drivers by their usual file names, exactly as it finds the real ones.
#pragma once

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "support/sim_adapters.h"

namespace demo {

/// A call that failed, with the library's text for it; the demo of that adapter ends there.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// A chip library loaded at run time; it stays loaded until the program ends, as hosts keep their
/// chip library. A host's binding derives from it and names its exports with DEMO_EXPORT.
class Library {
public:
    explicit Library(const char* path) : library_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        if (library_ == nullptr) {
            throw Failure(std::string("cannot load ") + path + ": " + dlerror());
        }
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

protected:
    template <class F>
    F bind(const char* name) const {
        void* symbol = dlsym(library_, name);
        if (symbol == nullptr) {
            throw Failure(std::string("the library has no ") + name);
        }
        return reinterpret_cast<F>(symbol);
    }

private:
    void* library_;
};

/// The export `name` of the loaded library, typed by its declaration in the public header, as the
/// member `member` of a Library.
#define DEMO_EXPORT_AS(member, name) const decltype(&::name) member = bind<decltype(&::name)>(#name);
#define DEMO_EXPORT(name) DEMO_EXPORT_AS(name, name)
/// In the binding of an RV-family or GX-family library: its name and the exports their headers
/// declare alike under the chip's prefix, by their common names.
#define DEMO_CHIP_LIBRARY(chip)                               \
    using Library::Library;                                   \
    static constexpr const char* kName = #chip;               \
    DEMO_EXPORT_AS(GetDLLVersion, chip##_GetDLLVersion)       \
    DEMO_EXPORT_AS(Open, chip##_Open)                         \
    DEMO_EXPORT_AS(Close, chip##_Close)                       \
    DEMO_EXPORT_AS(GetLastError, chip##_GetLastError)         \
    DEMO_EXPORT_AS(SetInterface, chip##_SetInterface)         \
    DEMO_EXPORT_AS(GetInterfaceInfo, chip##_GetInterfaceInfo) \
    DEMO_EXPORT_AS(GetConfig, chip##_GetConfig)               \
    DEMO_EXPORT_AS(ReadParams, chip##_ReadParams)             \
    DEMO_EXPORT_AS(GetParam, chip##_GetParam)

/// The last error of a handle through a GetLastError export: its code, its text into `text`.
template <class Result, class Handle, class Code, class Type>
int lastErrorOf(Result (*getLastError)(Handle, Code*, Type*, char*), int h, std::string& text) {
    Code code{};
    Type type{};
    char buffer[256] = {};  // the largest text size of the six libraries (GX29, GX39)
    getLastError(h, &code, &type, buffer);
    text = buffer;
    return static_cast<int>(code);
}

/// A handle open on a library, closed at the end. check() turns a failed call into a Failure with
/// the library's last-error text for the handle.
class Handle {
public:
    template <class Open, class Close, class GetLastError>
    Handle(Open open, Close close, GetLastError getLastError)
        : close_([close](int h) { close(h); }), lastError_([getLastError](int h) {
              std::string text;
              const int code = lastErrorOf(getLastError, h, text);
              return std::to_string(code) + " " + text;
          }) {
        const int result = open(&handle_);
        if (result != 0) {
            const std::string text = lastError_(handle_);
            close_(handle_);
            throw Failure("opening a handle failed: " + text);
        }
    }
    ~Handle() { close_(handle_); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    operator int() const { return handle_; }

    void check(int result, const char* call) const {
        if (result != 0) {
            throw Failure(std::string(call) + " failed: " + lastError_(handle_));
        }
    }

private:
    std::int32_t handle_ = 0;
    std::function<void(int)> close_;
    std::function<std::string(int)> lastError_;
};

/// Runs a call of the library on `handle`: a failure ends the adapter's demo with the library's text.
#define DEMO_CHECK(handle, call) (handle).check((call), #call)

/// A simulated adapter as one library selects it: its name, the library's number for it, and
/// what puts it on the desk before the host selects it.
struct Adapter {
    const char* name;
    int number;
    void (*prepare)();
};

/// The BiSS adapters, each with a master every chip library takes, by the library's numbers for
/// them; a library without one of them gives -1 for it.
inline std::vector<Adapter> bissAdapters(int zi3v, int ru4z, int vo5z) {
    std::vector<Adapter> adapters;
    for (const Adapter& a :
         {Adapter{"ZI3V", zi3v, [] { test_support::prepareForLoadedLibrary(test_support::kZi3v); }},
          Adapter{"RU4Z", ru4z, [] { test_support::prepareForLoadedLibrary(test_support::kRu4z); }},
          Adapter{"VO5Z", vo5z, [] { test_support::prepareForLoadedLibrary(test_support::kVo5z); }}}) {
        if (a.number >= 0) {
            adapters.push_back(a);
        }
    }
    return adapters;
}

/// The type an export writes through its argument `N`.
template <std::size_t N, class R, class... A>
std::remove_pointer_t<std::tuple_element_t<N, std::tuple<A...>>> outputOf(R (*)(A...));

/// "<name> library 4.5.0.0" for a DEMO_CHIP_LIBRARY binding: GetDLLVersion gives the minor, fix
/// and build numbers packed in the first word, the major number in the second.
template <class Api>
std::string libraryHeading(const Api& api) {
    decltype(outputOf<0>(api.GetDLLVersion)) version[2] = {};
    api.GetDLLVersion(version);
    const auto packed = static_cast<std::uint32_t>(version[0]);
    return std::string(Api::kName) + " library " + std::to_string(version[1]) + "." +
           std::to_string(packed & 0xFF) + "." + std::to_string((packed >> 8) & 0xFF) + "." +
           std::to_string((packed >> 16) & 0xFF);
}

/// Prints `label:` and the values, each formatted by `format`.
template <class T>
void printValues(const char* label, const char* format, const T* values, std::size_t count) {
    std::printf("  %s:", label);
    for (std::size_t i = 0; i < count; ++i) {
        std::printf(format, static_cast<unsigned>(values[i]));
    }
    std::printf("\n");
}

/// Prints `label:` and what `read` gives (one text a read) `count` times.
inline void printReadings(const char* label, int count, const std::function<std::string(int)>& read) {
    std::string line;
    for (int i = 0; i < count; ++i) {
        line += ' ';
        line += read(i);
    }
    std::printf("  %s:%s\n", label, line.c_str());
}

/// The program: loads the library `Api` binds from the path on the command line, prints its
/// `heading`, and runs `show` over each of the `adapters` named there, or else over the ones named
/// `shown`. Nonzero when a call failed.
template <class Api>
int run(int argc, char** argv, const std::vector<Adapter>& adapters, std::vector<const char*> shown,
        const std::function<std::string(const Api&)>& heading,
        const std::function<void(const Api&, const Adapter&)>& show) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s LIBRARY [ADAPTER...]\n", argv[0]);
        return 2;
    }
    if (argc > 2) {
        shown.assign(argv + 2, argv + argc);
    }
    std::vector<Adapter> chosen;
    for (const char* name : shown) {
        const auto known = std::find_if(adapters.begin(), adapters.end(),
                                        [name](const Adapter& a) { return std::strcmp(name, a.name) == 0; });
        if (known == adapters.end()) {
            std::fprintf(stderr, "unknown adapter %s\n", name);
            return 2;
        }
        chosen.push_back(*known);
    }
    try {
        const Api api(argv[1]);
        std::printf("== %s, loaded from %s\n", heading(api).c_str(), argv[1]);
        bool ok = true;
        for (const Adapter& adapter : chosen) {
            std::printf("%s:\n", adapter.name);
            sim_biss_reset();
            adapter.prepare();
            try {
                show(api, adapter);
            } catch (const Failure& failure) {
                std::printf("  %s\n", failure.what());
                ok = false;
            }
        }
        return ok ? 0 : 1;
    } catch (const Failure& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
}

}  // namespace demo
