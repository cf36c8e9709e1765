// Which chips each export of the RV library reaches, and so whose held settings go back before it
// runs: one row per export of the public header, read by the handle table (`CallKind`).
#pragma once

#include "library/common/handle_table.h"

namespace rv_1sl {

using chip_library::CallKind;

inline constexpr chip_library::CallRow kRvCalls[] = {
    {"RV_Open", CallKind::noHandle},
    {"RV_Close", CallKind::close},
    {"RV_SetInterface", CallKind::leave},
    {"RV_GetInterface", CallKind::handleOnly},
    {"RV_Initialize", CallKind::count},
    {"RV_SetConfig", CallKind::handleOnly},
    {"RV_GetConfig", CallKind::handleOnly},
    {"RV_SetParam", CallKind::chipByMode},
    {"RV_GetParam", CallKind::handleOnly},
    {"RV_WriteRegister", CallKind::chipCounted},
    {"RV_ReadRegister", CallKind::chipCounted},
    {"RV_SaveRegister", CallKind::handleOnly},
    {"RV_LoadRegister", CallKind::handleOnly},
    {"RV_ReadParams", CallKind::count},
    {"RV_GetCorrectedRegisters", CallKind::handleOnly},
    {"RV_WriteParams", CallKind::chip},
    {"RV_ReadStatusParams", CallKind::chip},
    {"RV_ReadZapParams", CallKind::count},
    {"RV_ReadGainRegister", CallKind::chip},
    {"RV_GetDLLVersion", CallKind::noHandle},
    {"RV_GetZapParam", CallKind::handleOnly},
    {"RV_FullCalibration", CallKind::count},  // its activation counts the line
    {"RV_FullAcquisition", CallKind::count},  // its activation counts the line
    {"RV_ZapVerify", CallKind::chip},
    {"RV_ZapEx", CallKind::chip},
    {"RV_SetRegister", CallKind::chipByMode},
    {"RV_GetRegister", CallKind::handleOnly},
    {"RV_SaveParams", CallKind::handleOnly},
    {"RV_LoadParams", CallKind::handleOnly},
    {"RV_ReadSens", CallKind::chip},
    {"RV_GetInterfaceInfo", CallKind::handleOnly},
    {"RV_SaveMasterConfig", CallKind::handleOnly},
    {"RV_AdjustGain", CallKind::chip},
    {"RV_ActivateCalCfg", CallKind::count},
    {"RV_Acquire", CallKind::chip},
    {"RV_DeactivateCalCfg", CallKind::line},  // gives every active chip its settings back
    {"RV_AnalyzeData", CallKind::handleOnly},
    {"RV_Adjust", CallKind::chipByMode},
    {"RV_GetCalData", CallKind::handleOnly},
    {"RV_GetCalParam", CallKind::handleOnly},
    {"RV_SetCalData", CallKind::handleOnly},
    {"RV_GetCalCfg", CallKind::handleOnly},
    {"RV_SetCalCfg", CallKind::handleOnly},
    {"RV_ReadDevId", CallKind::chip},
    {"RV_PresetPos", CallKind::chip},
    {"RV_SaveLibraryConfig", CallKind::handleOnly},
    {"RV_LoadLibraryConfig", CallKind::handleOnly},
    {"RV_GetLastError", CallKind::handleOnly},
};

}  // namespace rv_1sl
