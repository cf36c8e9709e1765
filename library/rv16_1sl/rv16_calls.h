// Which chips each export of the RV16 library reaches, and so whose held settings go back before it
// runs: one row per export of the public header, read by the handle table (`CallKind`).
#pragma once

#include "library/common/handle_table.h"

namespace rv16_1sl {

using chip_library::CallKind;

inline constexpr chip_library::CallRow kRv16Calls[] = {
    {"RV16_Open", CallKind::noHandle},
    {"RV16_Close", CallKind::close},
    {"RV16_GetDLLVersion", CallKind::noHandle},
    {"RV16_GetLastError", CallKind::handleOnly},
    {"RV16_SetInterface", CallKind::leave},
    {"RV16_GetInterface", CallKind::handleOnly},
    {"RV16_GetInterfaceInfo", CallKind::handleOnly},
    {"RV16_Initialize", CallKind::handleOnly},
    {"RV16_SaveMasterConfig", CallKind::handleOnly},
    {"RV16_SetConfig", CallKind::handleOnly},
    {"RV16_GetConfig", CallKind::handleOnly},
    {"RV16_WriteRegister", CallKind::chipCounted},
    {"RV16_ReadRegister", CallKind::chipCounted},
    {"RV16_SetRegister", CallKind::chipByMode},
    {"RV16_GetRegister", CallKind::handleOnly},
    {"RV16_SetParam", CallKind::chipByMode},
    {"RV16_GetParam", CallKind::handleOnly},
    {"RV16_GetZapParam", CallKind::handleOnly},
    {"RV16_ReadParams", CallKind::count},
    {"RV16_WriteParams", CallKind::chip},
    {"RV16_GetCorrectedRegisters", CallKind::handleOnly},
    {"RV16_ReadStatusParams", CallKind::chip},
    {"RV16_ReadZapParams", CallKind::chip},
    {"RV16_ReadGainRegister", CallKind::chip},
    {"RV16_WritePorts", CallKind::chip},
    {"RV16_ReadPorts", CallKind::chip},
    {"RV16_ReadDevId", CallKind::chip},
    {"RV16_SaveParams", CallKind::handleOnly},
    {"RV16_LoadParams", CallKind::handleOnly},
    {"RV16_SaveRegister", CallKind::handleOnly},
    {"RV16_LoadRegister", CallKind::handleOnly},
    {"RV16_ReadSens", CallKind::line},
    {"RV16_AdjustGain", CallKind::chip},
    {"RV16_DetermineOptimalGainRange", CallKind::chip},
    {"RV16_PresetPos", CallKind::chip},
    {"RV16_FullCalibration", CallKind::line},  // ends with the deactivation
    {"RV16_FullAcquisition", CallKind::line},  // ends with the deactivation
    {"RV16_ActivateCalCfg", CallKind::chip},
    {"RV16_Acquire", CallKind::chip},
    {"RV16_DeactivateCalCfg", CallKind::line},  // gives every active chip its settings back
    {"RV16_AnalyzeData", CallKind::handleOnly},
    {"RV16_Adjust", CallKind::chipByMode},
    {"RV16_GetCalCfg", CallKind::handleOnly},
    {"RV16_SetCalCfg", CallKind::handleOnly},
    {"RV16_GetCalData", CallKind::handleOnly},
    {"RV16_SetCalData", CallKind::handleOnly},
    {"RV16_GetCalParam", CallKind::handleOnly},
    {"RV16_Zap", CallKind::chip},
    {"RV16_ZapEx", CallKind::chip},
    {"RV16_ZapVerify", CallKind::chip},
};

}  // namespace rv16_1sl
