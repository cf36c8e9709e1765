// The NL library loaded at run time with its multiturn exports bound as well, and the parameter
// and sensor exports their tests set the chip up with.
#pragma once

#include "e2e/nl_1sl/nl_api.h"

namespace test_support {

#define NL_MT_API_EXPORTS(X)                                                                          \
    X(NL_Mt_FromChip)                                                                                 \
    X(NL_Mt_EnableRawData)                                                                            \
    X(NL_Mt_EnableRawDataWithConfig)                                                                  \
    X(NL_Mt_CurrentRawData) X(NL_Mt_DecodeRawData) X(NL_Mt_DisableRawData) X(NL_Mt_Delete)            \
        X(NL_Mt_OffsetAnalysis_Create) X(NL_Mt_OffsetAnalysis_Delete) X(NL_Mt_OffsetAnalysis_AddData) \
            X(NL_Mt_OffsetAnalysis_TotalDistanceSt) X(NL_Mt_OffsetAnalysis_CalcOffset) X(NL_SetParam) \
                X(NL_ReadParams) X(NL_ReadSens) X(NL_DetectBissConfiguration)

struct NlMtApi : NlApi {
    explicit NlMtApi(const std::filesystem::path& path) : NlApi(path) {}
#define NL_MT_BIND(name) decltype(&::name) name = library.bind<decltype(&::name)>(#name);
    NL_MT_API_EXPORTS(NL_MT_BIND)
#undef NL_MT_BIND
};

}  // namespace test_support
