// The RV16 library loaded at run time as a host loads it, its exports bound by name and typed by
// the public header.
#pragma once

#include <filesystem>

#include "RV16_1SL_interface.h"
#include "support/loaded_library.h"
#include "support/sim_adapters.h"

// Every export of the header, in its order.
#define RV16_EXPORTS(X)               \
    X(RV16_Open)                      \
    X(RV16_Close)                     \
    X(RV16_GetDLLVersion)             \
    X(RV16_GetLastError)              \
    X(RV16_SetInterface)              \
    X(RV16_GetInterface)              \
    X(RV16_GetInterfaceInfo)          \
    X(RV16_Initialize)                \
    X(RV16_SaveMasterConfig)          \
    X(RV16_SetConfig)                 \
    X(RV16_GetConfig)                 \
    X(RV16_WriteRegister)             \
    X(RV16_ReadRegister)              \
    X(RV16_SetRegister)               \
    X(RV16_GetRegister)               \
    X(RV16_SetParam)                  \
    X(RV16_GetParam)                  \
    X(RV16_GetZapParam)               \
    X(RV16_ReadParams)                \
    X(RV16_WriteParams)               \
    X(RV16_GetCorrectedRegisters)     \
    X(RV16_ReadStatusParams)          \
    X(RV16_ReadZapParams)             \
    X(RV16_ReadGainRegister)          \
    X(RV16_WritePorts)                \
    X(RV16_ReadPorts)                 \
    X(RV16_ReadDevId)                 \
    X(RV16_SaveParams)                \
    X(RV16_LoadParams)                \
    X(RV16_SaveRegister)              \
    X(RV16_LoadRegister)              \
    X(RV16_ReadSens)                  \
    X(RV16_AdjustGain)                \
    X(RV16_DetermineOptimalGainRange) \
    X(RV16_PresetPos)                 \
    X(RV16_FullCalibration)           \
    X(RV16_FullAcquisition)           \
    X(RV16_ActivateCalCfg)            \
    X(RV16_Acquire)                   \
    X(RV16_DeactivateCalCfg)          \
    X(RV16_AnalyzeData)               \
    X(RV16_Adjust)                    \
    X(RV16_GetCalCfg)                 \
    X(RV16_SetCalCfg)                 \
    X(RV16_GetCalData)                \
    X(RV16_SetCalData)                \
    X(RV16_GetCalParam)               \
    X(RV16_Zap)                       \
    X(RV16_ZapEx)                     \
    X(RV16_ZapVerify)

namespace test_support {

// Opens the RV16 library from a path and holds its exports as members, so tests call them through
// an object instead of linking against the library. The export list is expanded once inside the
// struct, one member for each name; an export missing from the list cannot be called through it.
// rv16Interface translates a simulated adapter into the value that RV16_SetInterface takes.
struct Rv16Api {
    explicit Rv16Api(const std::filesystem::path& path) : library(path) {}

    // Has to stay ahead of the exports: members are initialised in the order of their declaration,
    // and the library must be open before names are looked up in it.
    LoadedLibrary library;
    RV16_EXPORTS(TEST_EXPORT)
};

/// The RV16 interface of a simulated adapter (sim_adapters.h).
inline RV16_InterfaceEnum rv16Interface(const SimAdapter& adapter) {
    // The adapter table numbers its interfaces three higher than this library's enum, so number 4
    // becomes value 1. The cast checks nothing; an adapter this library does not know would give a
    // value outside the enum's names.
    return static_cast<RV16_InterfaceEnum>(adapter.interfaceNumber - 3);
}

}  // namespace test_support
