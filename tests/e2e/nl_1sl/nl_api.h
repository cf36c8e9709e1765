// The NL library loaded at run time as a host loads it, its exports bound by name and typed by
// the public header.
#pragma once

#include <filesystem>

#include "NL_1SL_interface.h"
#include "support/loaded_library.h"

namespace test_support {

#define NL_API_EXPORTS(X)                                                                             \
    X(NL_Open)                                                                                        \
    X(NL_Close)                                                                                       \
    X(NL_GetLibraryVersion) X(NL_GetLastError) X(NL_SetInterface) X(NL_GetInterface) X(NL_Initialize) \
        X(NL_SetConfig) X(NL_GetConfig) X(NL_GetInterfaceInfo) X(NL_GetParam) X(NL_GetRegister)       \
            X(NL_SetRegister) X(NL_GetCorrectedRegisters) X(NL_SaveParams) X(NL_LoadParams)           \
                X(NL_SaveRegister) X(NL_LoadRegister) X(NL_SaveRegisterEx) X(NL_LoadRegisterEx)

struct NlApi {
    explicit NlApi(const std::filesystem::path& path) : library(path) {
#define NL_BIND(name) name = library.bind<decltype(&::name)>(#name);
        NL_API_EXPORTS(NL_BIND)
#undef NL_BIND
    }
    NlApi(const NlApi&) = delete;
    NlApi& operator=(const NlApi&) = delete;

    LoadedLibrary library;
#define NL_MEMBER(name) decltype(&::name) name = nullptr;
    NL_API_EXPORTS(NL_MEMBER)
#undef NL_MEMBER
};

}  // namespace test_support
