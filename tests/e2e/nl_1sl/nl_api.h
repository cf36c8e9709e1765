// The NL library loaded at run time as a host loads it, its exports bound by name and typed by
// the public header.
#pragma once

#include <filesystem>

#include "NL_1SL_interface.h"
#include "support/loaded_library.h"

// Every export of the header, in its order.
#define NL_EXPORTS(X)                          \
    X(NL_Open)                                 \
    X(NL_Close)                                \
    X(NL_GetLibraryVersion)                    \
    X(NL_GetLastError)                         \
    X(NL_SetInterface)                         \
    X(NL_GetInterface)                         \
    X(NL_Initialize)                           \
    X(NL_SetConfig)                            \
    X(NL_GetConfig)                            \
    X(NL_GetInterfaceInfo)                     \
    X(NL_SpiActivateDataChannels)              \
    X(NL_GetParam)                             \
    X(NL_GetRegister)                          \
    X(NL_GetCorrectedRegisters)                \
    X(NL_SwitchToBank)                         \
    X(NL_SetRegister)                          \
    X(NL_WriteRegister)                        \
    X(NL_ReadRegister)                         \
    X(NL_SetParam)                             \
    X(NL_AdjustSyncOffset)                     \
    X(NL_ReadParams)                           \
    X(NL_WriteParams)                          \
    X(NL_SaveParams)                           \
    X(NL_LoadParams)                           \
    X(NL_SaveRegister)                         \
    X(NL_LoadRegister)                         \
    X(NL_SaveRegisterEx)                       \
    X(NL_LoadRegisterEx)                       \
    X(NL_DetectBissConfiguration)              \
    X(NL_ReadSens)                             \
    X(NL_ReadStatusRegisters)                  \
    X(NL_ReadGPIORegister)                     \
    X(NL_ReadTempRegister)                     \
    X(NL_ReadRevisionRegister)                 \
    X(NL_ReadCrcStat)                          \
    X(NL_ReadCmdStat)                          \
    X(NL_ExecuteCommand)                       \
    X(NL_ReadEeprom)                           \
    X(NL_WriteEeprom)                          \
    X(NL_SwitchToBiss)                         \
    X(NL_WriteMultiturnConfigurationToEeprom)  \
    X(NL_ReadMultiturnConfigurationFromEeprom) \
    X(NL_ReadSyncBits)                         \
    X(NL_ReadAbzOffset)                        \
    X(NL_ReadUvwOffset)                        \
    X(NL_ReadMultiturnOffset)                  \
    X(NL_ReadSingleturnOffset)                 \
    X(NL_ReadAnalogAdjustmentParameters)       \
    X(NL_ReadDigitalAdjustmentParameters)      \
    X(NL_ReadEccentricityAdjustmentParameters) \
    X(NL_ReadChecksums)                        \
    X(NL_ReadProfileInformation)               \
    X(NL_ReadBissIdentifier)                   \
    X(NL_GenerateBissIdentifier)               \
    X(NL_GenerateBissProfileId)                \
    X(NL_Mt_FromChip)                          \
    X(NL_Mt_EnableRawData)                     \
    X(NL_Mt_EnableRawDataWithConfig)           \
    X(NL_Mt_CurrentRawData)                    \
    X(NL_Mt_DecodeRawData)                     \
    X(NL_Mt_DisableRawData)                    \
    X(NL_Mt_Delete)                            \
    X(NL_Mt_OffsetAnalysis_Create)             \
    X(NL_Mt_OffsetAnalysis_Delete)             \
    X(NL_Mt_OffsetAnalysis_AddData)            \
    X(NL_Mt_OffsetAnalysis_TotalDistanceSt)    \
    X(NL_Mt_OffsetAnalysis_CalcOffset)

namespace test_support {

// Binds a run-time loaded NL library to callable members, so that tests write api.NL_Open(&h) as
// they would against a linked library. The path given to the constructor goes to the loaded
// library member, and the NL_EXPORTS list is then expanded once with TEST_EXPORT to produce the
// members named after the exports. The list is kept by hand: a function missing from it has no
// member here, and a test that calls it does not compile. A new function in the header therefore
// needs its own X line.
struct NlApi {
    // Explicit, so a path is never turned into a loaded library by an implicit conversion.
    explicit NlApi(const std::filesystem::path& path) : library(path) {}

    // Must stay the first member. C++ initialises members in the order of their declaration,
    // whatever the initialiser list says, so the library is loaded before anything declared after
    // it is set up. Destruction runs the other way round, and the library goes last.
    LoadedLibrary library;
    // One expansion for the whole list, so the names and their order live only in NL_EXPORTS. The
    // macro takes the per-name macro as its argument, which lets other code walk the same list
    // with a different X.
    NL_EXPORTS(TEST_EXPORT)
};

}  // namespace test_support
