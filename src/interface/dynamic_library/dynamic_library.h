// Loading vendor libraries at run time: the default folder list, the loader functions
// and the exceptions for a missing library or symbol.
#pragma once

#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "common/platform/platform.h"

namespace dynamic_library {

using Handle = platform::LibraryHandle;

class Exception : public std::exception {
public:
    Exception() = default;
    explicit Exception(std::string message) : message_(std::move(message)) {}
    ~Exception() override = default;
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

class LibraryNotFoundException : public Exception {
public:
    LibraryNotFoundException() = default;

protected:
    explicit LibraryNotFoundException(std::string message) : Exception(std::move(message)) {}
};

class LibraryFileNotFoundException : public LibraryNotFoundException {
public:
    explicit LibraryFileNotFoundException(const std::string& text)
        : LibraryNotFoundException("Unable to open dynamic library file: " + text) {}
};

class UnableToLoadSymbolException : public Exception {
public:
    explicit UnableToLoadSymbolException(const std::string& name)
        : Exception("Unable to load dynamic library symbol: " + name) {}
};

/// The folders to search, in order: the empty path (the system's default search) and the
/// folder of the shared library that holds this code. Filled on the first call.
const std::vector<std::filesystem::path>& defaultLibraryDirectoryPaths();

/// The candidate paths for a set of file names: folders outer, names inner; a bare name for
/// the empty folder.
std::vector<std::filesystem::path> candidatePaths(const std::vector<std::filesystem::path>& folders,
                                                  const std::vector<std::string>& fileNames);

/// Loads a library; null when it does not load. Never throws.
Handle openLibrary(const std::filesystem::path& path) noexcept;

/// Releases a library; nonzero on success.
int closeLibrary(Handle module) noexcept;

/// The address of an exported symbol; null when missing. Never throws, and allocates nothing,
/// so that a release function can still be found when memory has run out.
void* loadFunctionSymbol(Handle module, const char* name) noexcept;

/// The folder part of a module file path: the text before the last separator, or the whole
/// text when it has none.
template <typename CharT>
std::basic_string<CharT> folderOfModuleFile(const std::basic_string<CharT>& file, CharT separator) {
    const auto position = file.rfind(separator);
    return position == std::basic_string<CharT>::npos ? file : file.substr(0, position);
}

}  // namespace dynamic_library
