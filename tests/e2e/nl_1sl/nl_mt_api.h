// The NL library's multiturn exports, loaded at run time as a host loads them.
#pragma once

#include <filesystem>

#include "NL_1SL_interface.h"
#include "support/loaded_library.h"

namespace test_support {

#define NL_MT_API_EXPORTS(X)                                                \
    X(NL_Mt_OffsetAnalysis_Create)                                          \
    X(NL_Mt_OffsetAnalysis_Delete)                                          \
    X(NL_Mt_OffsetAnalysis_AddData) X(NL_Mt_OffsetAnalysis_TotalDistanceSt) \
        X(NL_Mt_OffsetAnalysis_CalcOffset)

struct NlMtApi {
    explicit NlMtApi(const std::filesystem::path& path) : library(path) {
#define NL_MT_BIND(name) name = library.bind<decltype(&::name)>(#name);
        NL_MT_API_EXPORTS(NL_MT_BIND)
#undef NL_MT_BIND
    }
    NlMtApi(const NlMtApi&) = delete;
    NlMtApi& operator=(const NlMtApi&) = delete;

    LoadedLibrary library;
#define NL_MT_MEMBER(name) decltype(&::name) name = nullptr;
    NL_MT_API_EXPORTS(NL_MT_MEMBER)
#undef NL_MT_MEMBER
};

}  // namespace test_support
