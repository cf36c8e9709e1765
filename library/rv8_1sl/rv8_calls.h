// Which chips each export of the RV8 library reaches, and so whose held settings go back before it
// runs: one row per export of the public header, read by the handle table (`CallKind`).
#pragma once

#include "library/common/handle_table.h"

namespace rv8_1sl {

using chip_library::CallKind;

inline constexpr chip_library::CallRow kRv8Calls[] = {
    {"RV8_Open", CallKind::noHandle},
    {"RV8_Close", CallKind::close},
    {"RV8_GetDLLVersion", CallKind::noHandle},
    {"RV8_GetLastError", CallKind::handleOnly},
    {"RV8_SetInterface", CallKind::leave},
    {"RV8_GetInterface", CallKind::handleOnly},
    {"RV8_GetInterfaceInfo", CallKind::handleOnly},
    {"RV8_Initialize", CallKind::handleOnly},
    {"RV8_SaveMasterConfig", CallKind::handleOnly},
    {"RV8_SetConfig", CallKind::handleOnly},
    {"RV8_GetConfig", CallKind::handleOnly},
    {"RV8_SetParam", CallKind::chipByMode},
    {"RV8_GetParam", CallKind::handleOnly},
    {"RV8_GetZapParam", CallKind::handleOnly},
    {"RV8_SetRegister", CallKind::chipByMode},
    {"RV8_GetRegister", CallKind::handleOnly},
    {"RV8_WriteRegister", CallKind::chipCounted},
    {"RV8_ReadRegister", CallKind::chipCounted},
    {"RV8_ReadParams", CallKind::count},
    {"RV8_WriteParams", CallKind::chip},
    {"RV8_ReadStatusParams", CallKind::chip},
    {"RV8_ReadZapParams", CallKind::chip},
    {"RV8_ReadGainRegister", CallKind::chip},
    {"RV8_ReadDevId", CallKind::chip},
    {"RV8_GetCorrectedRegisters", CallKind::handleOnly},
    {"RV8_SaveRegister", CallKind::handleOnly},
    {"RV8_LoadRegister", CallKind::handleOnly},
    {"RV8_SaveParams", CallKind::handleOnly},
    {"RV8_LoadParams", CallKind::handleOnly},
    {"RV8_ReadSens", CallKind::chip},
    {"RV8_PresetPos", CallKind::chip},
    {"RV8_AdjustGain", CallKind::chip},
    {"RV8_DetermineOptimalGainRange", CallKind::chip},
    {"RV8_ActivateCalCfg", CallKind::count},
    {"RV8_Acquire", CallKind::chip},
    {"RV8_DeactivateCalCfg", CallKind::line},  // gives every active chip its settings back
    {"RV8_AnalyzeData", CallKind::handleOnly},
    {"RV8_Adjust", CallKind::chipByMode},
    {"RV8_FullCalibration", CallKind::count},  // its activation counts the line
    {"RV8_FullAcquisition", CallKind::count},  // its activation counts the line
    {"RV8_GetCalData", CallKind::handleOnly},
    {"RV8_SetCalData", CallKind::handleOnly},
    {"RV8_GetCalParam", CallKind::handleOnly},
    {"RV8_GetCalCfg", CallKind::handleOnly},
    {"RV8_SetCalCfg", CallKind::handleOnly},
    {"RV8_Zap", CallKind::chip},
    {"RV8_ZapEx", CallKind::chip},
    {"RV8_ZapVerify", CallKind::chip},
    {"RV8_GetNumberOfZapCycles", CallKind::handleOnly},
};

}  // namespace rv8_1sl
