// The RV library loaded at run time as a host loads it, its exports bound by name and typed by
// the public header.
#pragma once

#include <string>

#include "RV_1SL_interface.h"
#include "support/loaded_library.h"

// Every export of the header, in its order.
#define RV_EXPORTS(X)           \
    X(RV_Open)                  \
    X(RV_Close)                 \
    X(RV_SetInterface)          \
    X(RV_GetInterface)          \
    X(RV_Initialize)            \
    X(RV_SetConfig)             \
    X(RV_GetConfig)             \
    X(RV_SetParam)              \
    X(RV_GetParam)              \
    X(RV_WriteRegister)         \
    X(RV_ReadRegister)          \
    X(RV_SaveRegister)          \
    X(RV_LoadRegister)          \
    X(RV_ReadParams)            \
    X(RV_GetCorrectedRegisters) \
    X(RV_WriteParams)           \
    X(RV_ReadStatusParams)      \
    X(RV_ReadZapParams)         \
    X(RV_ReadGainRegister)      \
    X(RV_GetDLLVersion)         \
    X(RV_GetZapParam)           \
    X(RV_FullCalibration)       \
    X(RV_FullAcquisition)       \
    X(RV_ZapVerify)             \
    X(RV_ZapEx)                 \
    X(RV_SetRegister)           \
    X(RV_GetRegister)           \
    X(RV_SaveParams)            \
    X(RV_LoadParams)            \
    X(RV_ReadSens)              \
    X(RV_GetInterfaceInfo)      \
    X(RV_SaveMasterConfig)      \
    X(RV_AdjustGain)            \
    X(RV_ActivateCalCfg)        \
    X(RV_Acquire)               \
    X(RV_DeactivateCalCfg)      \
    X(RV_AnalyzeData)           \
    X(RV_Adjust)                \
    X(RV_GetCalData)            \
    X(RV_GetCalParam)           \
    X(RV_SetCalData)            \
    X(RV_GetCalCfg)             \
    X(RV_SetCalCfg)             \
    X(RV_ReadDevId)             \
    X(RV_PresetPos)             \
    X(RV_SaveLibraryConfig)     \
    X(RV_LoadLibraryConfig)     \
    X(RV_GetLastError)

namespace test_support {

// One object stands for one loaded library, and tests call through its members, as in
// rv.RV_Open(&h). The members come from the RV_EXPORTS list, so a function missing there cannot be
// called through this type.
struct RvApi {
    // Only the library is initialised here; whatever binds the exports has to come from the member
    // declarations that TEST_EXPORT produces.
    explicit RvApi(const std::string& path) : library(path) {}

    // Has to stay ahead of the exports: members are initialised in declaration order and destroyed
    // in reverse, so the library is there before the first export member and outlasts the last.
    LoadedLibrary library;
    // Expands TEST_EXPORT once per name in the list, in list order, beginning with
    // TEST_EXPORT(RV_Open).
    RV_EXPORTS(TEST_EXPORT)
};

}  // namespace test_support
