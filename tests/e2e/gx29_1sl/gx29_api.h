// The GX29 library loaded at run time as a host loads it, its exports bound by name and typed by
// the public header.
#pragma once

#include <filesystem>

#include "GX29_1SL_interface.h"
#include "support/loaded_library.h"

namespace test_support {

struct Gx29Api {
    explicit Gx29Api(const std::filesystem::path& path) : library(path) {
#define GX29_BIND(name) name = library.bind<decltype(&::name)>(#name)
        GX29_BIND(GX29_Open);
        GX29_BIND(GX29_Close);
        GX29_BIND(GX29_UseRevision);
        GX29_BIND(GX29_ValueOfUsedRevision);
        GX29_BIND(GX29_SetInterface);
        GX29_BIND(GX29_GetInterface);
        GX29_BIND(GX29_SetConfig);
        GX29_BIND(GX29_GetConfig);
        GX29_BIND(GX29_GetInterfaceInfo);
        GX29_BIND(GX29_GetParam);
        GX29_BIND(GX29_GetCorrectedRegisters);
        GX29_BIND(GX29_GetRegister);
        GX29_BIND(GX29_SaveParams);
        GX29_BIND(GX29_LoadParams);
        GX29_BIND(GX29_SaveRegister);
        GX29_BIND(GX29_LoadRegister);
        GX29_BIND(GX29_LoadRegisterEx);
        GX29_BIND(GX29_SaveRegisterEx);
        GX29_BIND(GX29_SetRegister);
        GX29_BIND(GX29_WriteRegister);
        GX29_BIND(GX29_ReadRegister);
        GX29_BIND(GX29_Initialize);
        GX29_BIND(GX29_SwitchToBiss);
        GX29_BIND(GX29_ReadVersion);
        GX29_BIND(GX29_ReadSignalQuality);
        GX29_BIND(GX29_ReadStatusAndFaults);
        GX29_BIND(GX29_ReadTemperature);
        GX29_BIND(GX29_ReadResidueAndMaximumValues);
        GX29_BIND(GX29_ReadDynamicRegisters);
        GX29_BIND(GX29_SelectDynamicRegisters);
        GX29_BIND(GX29_CalculateEdsChecksum);
        GX29_BIND(GX29_GetDLLVersion);
        GX29_BIND(GX29_GetLastError);
#undef GX29_BIND
    }
    Gx29Api(const Gx29Api&) = delete;
    Gx29Api& operator=(const Gx29Api&) = delete;

    LoadedLibrary library;
    decltype(&::GX29_Open) GX29_Open;
    decltype(&::GX29_Close) GX29_Close;
    decltype(&::GX29_UseRevision) GX29_UseRevision;
    decltype(&::GX29_ValueOfUsedRevision) GX29_ValueOfUsedRevision;
    decltype(&::GX29_SetInterface) GX29_SetInterface;
    decltype(&::GX29_GetInterface) GX29_GetInterface;
    decltype(&::GX29_SetConfig) GX29_SetConfig;
    decltype(&::GX29_GetConfig) GX29_GetConfig;
    decltype(&::GX29_GetInterfaceInfo) GX29_GetInterfaceInfo;
    decltype(&::GX29_GetParam) GX29_GetParam;
    decltype(&::GX29_GetCorrectedRegisters) GX29_GetCorrectedRegisters;
    decltype(&::GX29_GetRegister) GX29_GetRegister;
    decltype(&::GX29_SaveParams) GX29_SaveParams;
    decltype(&::GX29_LoadParams) GX29_LoadParams;
    decltype(&::GX29_SaveRegister) GX29_SaveRegister;
    decltype(&::GX29_LoadRegister) GX29_LoadRegister;
    decltype(&::GX29_LoadRegisterEx) GX29_LoadRegisterEx;
    decltype(&::GX29_SaveRegisterEx) GX29_SaveRegisterEx;
    decltype(&::GX29_SetRegister) GX29_SetRegister;
    decltype(&::GX29_WriteRegister) GX29_WriteRegister;
    decltype(&::GX29_ReadRegister) GX29_ReadRegister;
    decltype(&::GX29_Initialize) GX29_Initialize;
    decltype(&::GX29_SwitchToBiss) GX29_SwitchToBiss;
    decltype(&::GX29_ReadVersion) GX29_ReadVersion;
    decltype(&::GX29_ReadSignalQuality) GX29_ReadSignalQuality;
    decltype(&::GX29_ReadStatusAndFaults) GX29_ReadStatusAndFaults;
    decltype(&::GX29_ReadTemperature) GX29_ReadTemperature;
    decltype(&::GX29_ReadResidueAndMaximumValues) GX29_ReadResidueAndMaximumValues;
    decltype(&::GX29_ReadDynamicRegisters) GX29_ReadDynamicRegisters;
    decltype(&::GX29_SelectDynamicRegisters) GX29_SelectDynamicRegisters;
    decltype(&::GX29_CalculateEdsChecksum) GX29_CalculateEdsChecksum;
    decltype(&::GX29_GetDLLVersion) GX29_GetDLLVersion;
    decltype(&::GX29_GetLastError) GX29_GetLastError;
};

}  // namespace test_support
