// The RV8 library loaded at run time as a host loads it, its exports bound by name and typed by
// the public header.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "RV8_1SL_interface.h"
#include "support/loaded_library.h"

// Every export of the library, once.
#define RV8_EXPORTS(X)               \
    X(RV8_Open)                      \
    X(RV8_Close)                     \
    X(RV8_GetDLLVersion)             \
    X(RV8_GetLastError)              \
    X(RV8_SetInterface)              \
    X(RV8_GetInterface)              \
    X(RV8_GetInterfaceInfo)          \
    X(RV8_Initialize)                \
    X(RV8_SaveMasterConfig)          \
    X(RV8_SetConfig)                 \
    X(RV8_GetConfig)                 \
    X(RV8_SetParam)                  \
    X(RV8_GetParam)                  \
    X(RV8_GetZapParam)               \
    X(RV8_SetRegister)               \
    X(RV8_GetRegister)               \
    X(RV8_WriteRegister)             \
    X(RV8_ReadRegister)              \
    X(RV8_ReadParams)                \
    X(RV8_WriteParams)               \
    X(RV8_ReadStatusParams)          \
    X(RV8_ReadZapParams)             \
    X(RV8_ReadGainRegister)          \
    X(RV8_ReadDevId)                 \
    X(RV8_GetCorrectedRegisters)     \
    X(RV8_SaveRegister)              \
    X(RV8_LoadRegister)              \
    X(RV8_SaveParams)                \
    X(RV8_LoadParams)                \
    X(RV8_ReadSens)                  \
    X(RV8_PresetPos)                 \
    X(RV8_AdjustGain)                \
    X(RV8_DetermineOptimalGainRange) \
    X(RV8_ActivateCalCfg)            \
    X(RV8_Acquire)                   \
    X(RV8_DeactivateCalCfg)          \
    X(RV8_AnalyzeData)               \
    X(RV8_Adjust)                    \
    X(RV8_FullCalibration)           \
    X(RV8_FullAcquisition)           \
    X(RV8_GetCalData)                \
    X(RV8_SetCalData)                \
    X(RV8_GetCalParam)               \
    X(RV8_GetCalCfg)                 \
    X(RV8_SetCalCfg)                 \
    X(RV8_Zap)                       \
    X(RV8_ZapEx)                     \
    X(RV8_ZapVerify)                 \
    X(RV8_GetNumberOfZapCycles)

namespace test_support {

// RV8_EXPORTS is expanded twice here, once into strings by names() and once through TEST_EXPORT at
// the end of the struct, so a single list feeds both. An export added to the list therefore also
// needs an entry in the coverage table of the end-to-end test, which compares itself with names().
struct Rv8Api {
    explicit Rv8Api(const std::filesystem::path& path) : library(path) {}

    /// The names bound, in the order above.
    static std::vector<std::string> names() {
// The # operator turns each name into a string followed by a comma, giving {"RV8_Open",
// "RV8_Close", ...}. The comma after the last entry is allowed in a braced list. The macro is
// undefined again so that it does not reach files that include this header.
#define RV8_NAME(name) #name,
        return {RV8_EXPORTS(RV8_NAME)};
#undef RV8_NAME
    }

    // Kept ahead of the exports: members are initialised in the order of their declaration and
    // destroyed in reverse, so the library is there before what follows it and outlives it.
    LoadedLibrary library;
    RV8_EXPORTS(TEST_EXPORT)
};

}  // namespace test_support
