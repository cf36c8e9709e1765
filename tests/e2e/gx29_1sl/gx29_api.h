// The GX29 library loaded at run time as a host loads it, its exports bound by name and typed by
// the public header.
#pragma once

#include <filesystem>

#include "GX29_1SL_interface.h"
#include "support/loaded_library.h"

// Every export of the header, in its order.
#define GX29_EXPORTS(X)                 \
    X(GX29_Open)                        \
    X(GX29_Close)                       \
    X(GX29_UseRevision)                 \
    X(GX29_ValueOfUsedRevision)         \
    X(GX29_SetInterface)                \
    X(GX29_GetInterface)                \
    X(GX29_SetConfig)                   \
    X(GX29_GetConfig)                   \
    X(GX29_GetInterfaceInfo)            \
    X(GX29_GetParam)                    \
    X(GX29_GetCorrectedRegisters)       \
    X(GX29_GetRegister)                 \
    X(GX29_SetRegister)                 \
    X(GX29_WriteRegister)               \
    X(GX29_ReadRegister)                \
    X(GX29_Initialize)                  \
    X(GX29_SwitchToBiss)                \
    X(GX29_ReadVersion)                 \
    X(GX29_ReadSignalQuality)           \
    X(GX29_ReadStatusAndFaults)         \
    X(GX29_ReadTemperature)             \
    X(GX29_ReadResidueAndMaximumValues) \
    X(GX29_ReadDynamicRegisters)        \
    X(GX29_SelectDynamicRegisters)      \
    X(GX29_CalculateEdsChecksum)        \
    X(GX29_ReadPosition)                \
    X(GX29_ReadCapturedPosition)        \
    X(GX29_ReadNormalizedAngle)         \
    X(GX29_ReadBissPosition)            \
    X(GX29_ReadBissPositionEx)          \
    X(GX29_CalcPresetValue)             \
    X(GX29_SetParam)                    \
    X(GX29_ReadParam)                   \
    X(GX29_ReadParams)                  \
    X(GX29_WriteParams)                 \
    X(GX29_WriteRegister_I2C)           \
    X(GX29_WriteRegister_I2C_Ex)        \
    X(GX29_ReadRegister_I2C)            \
    X(GX29_ReadAdcValues)               \
    X(GX29_ReadFirmwareRevision)        \
    X(GX29_FlashFirmware)               \
    X(GX29_SaveParams)                  \
    X(GX29_LoadParams)                  \
    X(GX29_SaveRegister)                \
    X(GX29_LoadRegister)                \
    X(GX29_LoadRegisterEx)              \
    X(GX29_SaveRegisterEx)              \
    X(GX29_GetDLLVersion)               \
    X(GX29_GetLastError)

namespace test_support {

// Holds the loaded library together with one member set for each name in GX29_EXPORTS, so a test
// needs a single object to load the library and call it. An export added to the public header is
// reachable here once its name is added to the list.
struct Gx29Api {
    // Initialises library alone; whatever the members from the list need for their start has to
    // come from TEST_EXPORT. Being explicit, it keeps a plain path from turning into a loaded
    // library unnoticed.
    explicit Gx29Api(const std::filesystem::path& path) : library(path) {}

    // Must stay ahead of the exports: members are initialised in the order of declaration and
    // destroyed in reverse, so the library is there before the members that depend on it and goes
    // after them.
    LoadedLibrary library;
    // The list applies the macro it is given to each name in turn.
    GX29_EXPORTS(TEST_EXPORT)
};

}  // namespace test_support
