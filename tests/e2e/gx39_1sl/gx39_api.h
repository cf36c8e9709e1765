// The GX39 library loaded at run time as a host loads it, its exports bound by name and typed by
// the public header.
#pragma once

#include <filesystem>

#include "GX39_1SL_interface.h"
#include "support/loaded_library.h"

// Lists the library's exports once, as an X-macro, and turns the list into a table of callable
// members. Gx39Api loads the library from the path it is given and then expands the list with
// TEST_EXPORT, so tests call an export as a member of the object. A name added here must also be
// declared in the public header, which gives the member its type.
#define GX39_EXPORTS(X)            \
    X(GX39_Open)                   \
    X(GX39_Close)                  \
    X(GX39_UseRevision)            \
    X(GX39_ValueOfUsedRevision)    \
    X(GX39_SetInterface)           \
    X(GX39_GetInterface)           \
    X(GX39_SetConfig)              \
    X(GX39_GetConfig)              \
    X(GX39_GetInterfaceInfo)       \
    X(GX39_Initialize)             \
    X(GX39_SwitchToBiss)           \
    X(GX39_GetParam)               \
    X(GX39_SetParam)               \
    X(GX39_ReadParam)              \
    X(GX39_ReadParams)             \
    X(GX39_WriteParams)            \
    X(GX39_ReadVersion)            \
    X(GX39_GetCorrectedRegisters)  \
    X(GX39_GetRegister)            \
    X(GX39_SetRegister)            \
    X(GX39_WriteRegister)          \
    X(GX39_ReadRegister)           \
    X(GX39_ReadStatusAndFaults)    \
    X(GX39_SelectDynamicRegisters) \
    X(GX39_ReadDynamicRegisters)   \
    X(GX39_ReadBissPosition)       \
    X(GX39_ReadPosition)           \
    X(GX39_ReadNormalizedAngle)    \
    X(GX39_CalcPresetValue)        \
    X(GX39_CalculateEdsChecksum)   \
    X(GX39_SaveParams)             \
    X(GX39_LoadParams)             \
    X(GX39_SaveRegister)           \
    X(GX39_LoadRegister)           \
    X(GX39_SaveRegisterEx)         \
    X(GX39_LoadRegisterEx)         \
    X(GX39_GetDLLVersion)          \
    X(GX39_GetLastError)

namespace test_support {

struct Gx39Api {
    explicit Gx39Api(const std::filesystem::path& path) : library(path) {}

    // Must stay the first member: C++ initialises members in the order they are declared, whatever
    // the constructor says, so the library is loaded before the export members below are set up.
    // It is also destroyed after them.
    LoadedLibrary library;
    GX39_EXPORTS(TEST_EXPORT)
};

}  // namespace test_support
