// Which chips each export of the GX39 library reaches, and so whose held settings go back before it
// runs: one row per export of the public header, read by the handle table (`CallKind`).
#pragma once

#include "library/common/handle_table.h"

namespace gx39_1sl {

using chip_library::CallKind;

// The kinds line up with the give-back methods of GX39Class: a chip row concerns the addressed
// chip (giveBackHeld), a line row the whole counted line (giveBackLineHeld), and count, leave and
// close rows every chip with something held (giveBackAllHeld). GX39_SetParam and GX39_SetRegister
// are chipByMode because their class methods take a writeMode, so the row alone cannot tell
// whether the chip is reached. A new export needs a row whose kind covers the furthest chip it can
// reach; handleOnly suits calls that stay within the handle's own state, such as GX39_GetParam.
inline constexpr chip_library::CallRow kGx39Calls[] = {
    {"GX39_Open", CallKind::noHandle},
    {"GX39_Close", CallKind::close},
    {"GX39_UseRevision", CallKind::handleOnly},
    {"GX39_ValueOfUsedRevision", CallKind::handleOnly},
    {"GX39_SetInterface", CallKind::leave},
    {"GX39_GetInterface", CallKind::handleOnly},
    {"GX39_SetConfig", CallKind::handleOnly},
    {"GX39_GetConfig", CallKind::handleOnly},
    {"GX39_GetInterfaceInfo", CallKind::handleOnly},
    {"GX39_Initialize", CallKind::chip},
    {"GX39_SwitchToBiss", CallKind::chip},
    {"GX39_SetParam", CallKind::chipByMode},
    {"GX39_ReadParam", CallKind::chip},
    {"GX39_ReadParams", CallKind::count},
    {"GX39_WriteParams", CallKind::chip},
    {"GX39_ReadVersion", CallKind::chip},
    {"GX39_GetParam", CallKind::handleOnly},
    {"GX39_GetCorrectedRegisters", CallKind::handleOnly},
    {"GX39_GetRegister", CallKind::handleOnly},
    {"GX39_SetRegister", CallKind::chipByMode},
    {"GX39_WriteRegister", CallKind::chip},
    {"GX39_ReadRegister", CallKind::chip},
    {"GX39_ReadStatusAndFaults", CallKind::chip},
    {"GX39_SelectDynamicRegisters", CallKind::handleOnly},
    {"GX39_ReadDynamicRegisters", CallKind::chip},
    {"GX39_ReadBissPosition", CallKind::line},
    {"GX39_ReadPosition", CallKind::chip},
    {"GX39_ReadNormalizedAngle", CallKind::chip},
    {"GX39_CalcPresetValue", CallKind::line},
    {"GX39_CalculateEdsChecksum", CallKind::chip},
    {"GX39_SaveParams", CallKind::handleOnly},
    {"GX39_LoadParams", CallKind::handleOnly},
    {"GX39_SaveRegister", CallKind::handleOnly},
    {"GX39_LoadRegister", CallKind::handleOnly},
    {"GX39_SaveRegisterEx", CallKind::handleOnly},
    {"GX39_LoadRegisterEx", CallKind::handleOnly},
    {"GX39_GetDLLVersion", CallKind::noHandle},
    {"GX39_GetLastError", CallKind::handleOnly},
};

}  // namespace gx39_1sl
