// The RV library loaded at run time as a host loads it, its exports bound by name and typed by
// the public header.
#pragma once

#include <string>

#include "RV_1SL_interface.h"
#include "sim/control_rv.h"
#include "support/analysis_exports.h"
#include "support/loaded_library.h"
#include "support/sim_adapters.h"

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

struct RvApi {
    explicit RvApi(const std::string& path) : library(path) {}

    LoadedLibrary library;
    RV_EXPORTS(TEST_EXPORT)
};

/// The analysis exports of a handle; result 3 is the speed.
inline AnalysisExports analysisExports(const RvApi& rv, int h) {
    return {[&rv, h](std::uint32_t a, std::uint32_t n, const std::int32_t* d) {
                return rv.RV_SetCalData(h, static_cast<RV_CalDataEnum>(a), n, d);
            },
            [&rv, h](std::uint32_t a, std::uint32_t* n, std::int32_t* d) {
                return rv.RV_GetCalData(h, static_cast<RV_CalDataEnum>(a), n, d);
            },
            [&rv, h](std::uint32_t id, std::int32_t v) {
                return rv.RV_SetCalCfg(h, static_cast<RV_CalCfgEnum>(id), v);
            },
            [&rv, h] { return rv.RV_AnalyzeData(h); },
            [&rv, h](std::int32_t* v) { return rv.RV_GetCalParam(h, 3, v); },
            [&rv, h](std::uint32_t frames) { return rv.RV_Acquire(h, frames); },
            [&rv, h](std::uint32_t selector, std::int32_t* v) { return rv.RV_GetCalParam(h, selector, v); }};
}

/// The RV library on its stands (support/rv_family_stand.h).
struct RvLibrary {
    using Api = RvApi;
    static int attach(unsigned id) { return sim_rv_attach(id); }
    static constexpr auto open = &Api::RV_Open;
    static constexpr auto close = &Api::RV_Close;
    static constexpr auto readParams = &Api::RV_ReadParams;
    static constexpr auto getLastError = &Api::RV_GetLastError;
    static int select(const Api& api, int h, const SimAdapter& adapter) {
        return api.RV_SetInterface(h, static_cast<RV_InterfaceEnum>(adapter.interfaceNumber), "");
    }
    /// Over the ZI3V a QZ3 of version 0x84, which has no memory banks to clear at every set-up.
    static void prepareAdapter(const SimAdapter& adapter) {
        if (adapter.interfaceNumber == eRV_INTERFACE_ZI3V) {
            adapter.setIdentity(0x84, 0x00);
        }
    }
    /// A parameter read may also end with the notice that corrected registers were found.
    static bool paramsRead(int code) { return code == 0 || code == eRV_CORRECTED_REGISTERS; }
};

}  // namespace test_support
