// The RV16 library loaded at run time as a host loads it, its exports bound by name and typed by
// the public header.
#pragma once

#include <filesystem>

#include "RV16_1SL_interface.h"
#include "sim/control_rv16.h"
#include "support/analysis_exports.h"
#include "support/loaded_library.h"
#include "support/sim_adapters.h"

namespace test_support {

struct Rv16Api {
    explicit Rv16Api(const std::filesystem::path& path) : library(path) {
#define RV16_BIND(name) name = library.bind<decltype(&::name)>(#name)
        RV16_BIND(RV16_Open);
        RV16_BIND(RV16_Close);
        RV16_BIND(RV16_GetDLLVersion);
        RV16_BIND(RV16_GetLastError);
        RV16_BIND(RV16_SetInterface);
        RV16_BIND(RV16_GetInterface);
        RV16_BIND(RV16_GetInterfaceInfo);
        RV16_BIND(RV16_Initialize);
        RV16_BIND(RV16_SaveMasterConfig);
        RV16_BIND(RV16_SetConfig);
        RV16_BIND(RV16_GetConfig);
        RV16_BIND(RV16_WriteRegister);
        RV16_BIND(RV16_ReadRegister);
        RV16_BIND(RV16_SetRegister);
        RV16_BIND(RV16_GetRegister);
        RV16_BIND(RV16_SetParam);
        RV16_BIND(RV16_GetParam);
        RV16_BIND(RV16_GetZapParam);
        RV16_BIND(RV16_ReadParams);
        RV16_BIND(RV16_WriteParams);
        RV16_BIND(RV16_GetCorrectedRegisters);
        RV16_BIND(RV16_ReadStatusParams);
        RV16_BIND(RV16_ReadZapParams);
        RV16_BIND(RV16_ReadGainRegister);
        RV16_BIND(RV16_WritePorts);
        RV16_BIND(RV16_ReadPorts);
        RV16_BIND(RV16_ReadDevId);
        RV16_BIND(RV16_SaveParams);
        RV16_BIND(RV16_LoadParams);
        RV16_BIND(RV16_SaveRegister);
        RV16_BIND(RV16_LoadRegister);
        RV16_BIND(RV16_ReadSens);
        RV16_BIND(RV16_AdjustGain);
        RV16_BIND(RV16_PresetPos);
        RV16_BIND(RV16_DetermineOptimalGainRange);
        RV16_BIND(RV16_FullCalibration);
        RV16_BIND(RV16_FullAcquisition);
        RV16_BIND(RV16_ActivateCalCfg);
        RV16_BIND(RV16_DeactivateCalCfg);
        RV16_BIND(RV16_Acquire);
        RV16_BIND(RV16_AnalyzeData);
        RV16_BIND(RV16_Adjust);
        RV16_BIND(RV16_SetCalCfg);
        RV16_BIND(RV16_GetCalCfg);
        RV16_BIND(RV16_SetCalData);
        RV16_BIND(RV16_GetCalData);
        RV16_BIND(RV16_GetCalParam);
        RV16_BIND(RV16_Zap);
        RV16_BIND(RV16_ZapEx);
        RV16_BIND(RV16_ZapVerify);
#undef RV16_BIND
    }
    Rv16Api(const Rv16Api&) = delete;
    Rv16Api& operator=(const Rv16Api&) = delete;

    LoadedLibrary library;
    decltype(&::RV16_Open) RV16_Open;
    decltype(&::RV16_Close) RV16_Close;
    decltype(&::RV16_GetDLLVersion) RV16_GetDLLVersion;
    decltype(&::RV16_GetLastError) RV16_GetLastError;
    decltype(&::RV16_SetInterface) RV16_SetInterface;
    decltype(&::RV16_GetInterface) RV16_GetInterface;
    decltype(&::RV16_GetInterfaceInfo) RV16_GetInterfaceInfo;
    decltype(&::RV16_Initialize) RV16_Initialize;
    decltype(&::RV16_SaveMasterConfig) RV16_SaveMasterConfig;
    decltype(&::RV16_SetConfig) RV16_SetConfig;
    decltype(&::RV16_GetConfig) RV16_GetConfig;
    decltype(&::RV16_WriteRegister) RV16_WriteRegister;
    decltype(&::RV16_ReadRegister) RV16_ReadRegister;
    decltype(&::RV16_SetRegister) RV16_SetRegister;
    decltype(&::RV16_GetRegister) RV16_GetRegister;
    decltype(&::RV16_SetParam) RV16_SetParam;
    decltype(&::RV16_GetParam) RV16_GetParam;
    decltype(&::RV16_GetZapParam) RV16_GetZapParam;
    decltype(&::RV16_ReadParams) RV16_ReadParams;
    decltype(&::RV16_WriteParams) RV16_WriteParams;
    decltype(&::RV16_GetCorrectedRegisters) RV16_GetCorrectedRegisters;
    decltype(&::RV16_ReadStatusParams) RV16_ReadStatusParams;
    decltype(&::RV16_ReadZapParams) RV16_ReadZapParams;
    decltype(&::RV16_ReadGainRegister) RV16_ReadGainRegister;
    decltype(&::RV16_WritePorts) RV16_WritePorts;
    decltype(&::RV16_ReadPorts) RV16_ReadPorts;
    decltype(&::RV16_ReadDevId) RV16_ReadDevId;
    decltype(&::RV16_SaveParams) RV16_SaveParams;
    decltype(&::RV16_LoadParams) RV16_LoadParams;
    decltype(&::RV16_SaveRegister) RV16_SaveRegister;
    decltype(&::RV16_LoadRegister) RV16_LoadRegister;
    decltype(&::RV16_ReadSens) RV16_ReadSens;
    decltype(&::RV16_AdjustGain) RV16_AdjustGain;
    decltype(&::RV16_PresetPos) RV16_PresetPos;
    decltype(&::RV16_DetermineOptimalGainRange) RV16_DetermineOptimalGainRange;
    decltype(&::RV16_FullCalibration) RV16_FullCalibration;
    decltype(&::RV16_FullAcquisition) RV16_FullAcquisition;
    decltype(&::RV16_ActivateCalCfg) RV16_ActivateCalCfg;
    decltype(&::RV16_DeactivateCalCfg) RV16_DeactivateCalCfg;
    decltype(&::RV16_Acquire) RV16_Acquire;
    decltype(&::RV16_AnalyzeData) RV16_AnalyzeData;
    decltype(&::RV16_Adjust) RV16_Adjust;
    decltype(&::RV16_SetCalCfg) RV16_SetCalCfg;
    decltype(&::RV16_GetCalCfg) RV16_GetCalCfg;
    decltype(&::RV16_SetCalData) RV16_SetCalData;
    decltype(&::RV16_GetCalData) RV16_GetCalData;
    decltype(&::RV16_GetCalParam) RV16_GetCalParam;
    decltype(&::RV16_Zap) RV16_Zap;
    decltype(&::RV16_ZapEx) RV16_ZapEx;
    decltype(&::RV16_ZapVerify) RV16_ZapVerify;
};

/// The RV16 interface of a simulated adapter (sim_adapters.h).
inline RV16_InterfaceEnum rv16Interface(const SimAdapter& adapter) {
    return static_cast<RV16_InterfaceEnum>(adapter.interfaceNumber - 3);
}

/// The analysis exports of a handle; selector 4 is the speed.
inline AnalysisExports analysisExports(const Rv16Api& rv, int h) {
    return {
        [&rv, h](std::uint32_t a, std::uint32_t n, const std::int32_t* d) {
            return rv.RV16_SetCalData(h, static_cast<RV16_CalDataEnum>(a), n, d);
        },
        [&rv, h](std::uint32_t a, std::uint32_t* n, std::int32_t* d) {
            return rv.RV16_GetCalData(h, static_cast<RV16_CalDataEnum>(a), n, d);
        },
        [&rv, h](std::uint32_t id, std::int32_t v) {
            return rv.RV16_SetCalCfg(h, static_cast<RV16_CalCfgEnum>(id), v);
        },
        [&rv, h] { return rv.RV16_AnalyzeData(h); },
        [&rv, h](std::int32_t* v) { return rv.RV16_GetCalParam(h, 4, v); },
        [&rv, h](std::uint32_t frames) { return rv.RV16_Acquire(h, frames); },
        [&rv, h](std::uint32_t selector, std::int32_t* v) { return rv.RV16_GetCalParam(h, selector, v); }};
}

/// The RV16 library on its stands (support/rv_family_stand.h).
struct Rv16Library {
    using Api = Rv16Api;
    static int attach(unsigned id) { return sim_rv16_attach(id); }
    static constexpr auto open = &Api::RV16_Open;
    static constexpr auto close = &Api::RV16_Close;
    static constexpr auto readParams = &Api::RV16_ReadParams;
    static constexpr auto getLastError = &Api::RV16_GetLastError;
    static int select(const Api& api, int h, const SimAdapter& adapter) {
        return api.RV16_SetInterface(h, rv16Interface(adapter), "");
    }
    static bool paramsRead(int code) { return code == 0; }
};

}  // namespace test_support
