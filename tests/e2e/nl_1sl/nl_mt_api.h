// The NL library's multiturn exports and the handle exports their tests use, loaded at run time
// as a host loads them.
#pragma once

#include <filesystem>

#include "NL_1SL_interface.h"
#include "support/loaded_library.h"

namespace test_support {

#define NL_MT_API_EXPORTS(X)                                                                                \
    X(NL_Mt_FromChip)                                                                                       \
    X(NL_Mt_EnableRawData)                                                                                  \
    X(NL_Mt_EnableRawDataWithConfig) X(NL_Mt_CurrentRawData) X(NL_Mt_DecodeRawData) X(NL_Mt_DisableRawData) \
        X(NL_Mt_Delete) X(NL_Mt_OffsetAnalysis_Create) X(NL_Mt_OffsetAnalysis_Delete)                       \
            X(NL_Mt_OffsetAnalysis_AddData) X(NL_Mt_OffsetAnalysis_TotalDistanceSt)                         \
                X(NL_Mt_OffsetAnalysis_CalcOffset)

#define NL_MT_HANDLE_EXPORTS(X)                                                                         \
    X(NL_Open)                                                                                          \
    X(NL_Close)                                                                                         \
    X(NL_SetInterface) X(NL_SetConfig) X(NL_GetConfig) X(NL_GetLastError) X(NL_SetParam) X(NL_GetParam) \
        X(NL_ReadParams) X(NL_ReadSens) X(NL_DetectBissConfiguration)

struct NlMtApi {
    explicit NlMtApi(const std::filesystem::path& path) : library(path) {
#define NL_MT_BIND(name) name = library.bind<decltype(&::name)>(#name);
        NL_MT_API_EXPORTS(NL_MT_BIND)
        NL_MT_HANDLE_EXPORTS(NL_MT_BIND)
#undef NL_MT_BIND
    }
    NlMtApi(const NlMtApi&) = delete;
    NlMtApi& operator=(const NlMtApi&) = delete;

    LoadedLibrary library;
#define NL_MT_MEMBER(name) decltype(&::name) name = nullptr;
    NL_MT_API_EXPORTS(NL_MT_MEMBER)
    NL_MT_HANDLE_EXPORTS(NL_MT_MEMBER)
#undef NL_MT_MEMBER
};

}  // namespace test_support
