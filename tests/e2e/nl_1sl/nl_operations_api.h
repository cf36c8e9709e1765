// The NL library's chip-operation exports (sensor, detection, commands, value groups, identity),
// bound by name from the library a NlApi has loaded and typed by the public header.
#pragma once

#include "NL_1SL_interface.h"
#include "support/loaded_library.h"

namespace test_support {

// Binds a list of exports to typed function pointers. The list is expanded twice, once to declare
// a member for each name and once to bind it in the constructor, so a new export needs one entry
// here and a declaration in the public header, which supplies its type.
#define NL_OPERATIONS_EXPORTS(X)                                                                       \
    X(NL_DetectBissConfiguration)                                                                      \
    X(NL_ReadSens)                                                                                     \
    X(NL_ReadStatusRegisters) X(NL_ReadGPIORegister) X(NL_ReadTempRegister) X(NL_ReadRevisionRegister) \
        X(NL_ReadCrcStat) X(NL_ReadCmdStat) X(NL_ExecuteCommand) X(NL_ReadEeprom) X(NL_WriteEeprom)    \
            X(NL_SwitchToBiss) X(NL_WriteMultiturnConfigurationToEeprom)                               \
                X(NL_ReadMultiturnConfigurationFromEeprom) X(NL_ReadSyncBits) X(NL_ReadAbzOffset)      \
                    X(NL_ReadUvwOffset) X(NL_ReadMultiturnOffset) X(NL_ReadSingleturnOffset)           \
                        X(NL_ReadAnalogAdjustmentParameters) X(NL_ReadDigitalAdjustmentParameters)     \
                            X(NL_ReadEccentricityAdjustmentParameters) X(NL_ReadChecksums)             \
                                X(NL_ReadProfileInformation) X(NL_ReadBissIdentifier)                  \
                                    X(NL_GenerateBissIdentifier) X(NL_GenerateBissProfileId)

struct NlOperationsApi {
    // The object keeps only the function pointers and no hold on the library, so the library must
    // stay loaded while they are in use.
    explicit NlOperationsApi(const LoadedLibrary& library) {
#define NL_BIND(name) name = library.bind<decltype(&::name)>(#name);
        NL_OPERATIONS_EXPORTS(NL_BIND)
#undef NL_BIND
    }

// The leading :: picks the header's function, not the member of the same name being declared.
#define NL_MEMBER(name) decltype(&::name) name = nullptr;
    NL_OPERATIONS_EXPORTS(NL_MEMBER)
#undef NL_MEMBER
};

}  // namespace test_support
