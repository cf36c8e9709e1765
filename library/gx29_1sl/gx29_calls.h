// Which chips each export of the GX29 library reaches, and so whose held settings go back before it
// runs: one row per export of the public header, read by the handle table (`CallKind`).
#pragma once

#include "library/common/handle_table.h"

namespace gx29_1sl {

using chip_library::CallKind;

// The kind has to follow what the call can reach. An I2C transfer that cannot restore the bank
// register leaves that value held for its chip, and a later call classed too narrowly would run
// with the wrong bank still selected. The BiSS position reads and the preset calculation are line
// calls because one single-cycle read fetches data for the whole line, not just the addressed
// slave. Setting a register or parameter goes by mode, since write mode 0 changes the image only
// and sends nothing. Selecting dynamic registers merely records addresses, so it needs the handle
// alone, while reading them needs the chip.
inline constexpr chip_library::CallRow kGx29Calls[] = {
    {"GX29_Open", CallKind::noHandle},
    {"GX29_Close", CallKind::close},
    {"GX29_UseRevision", CallKind::handleOnly},
    {"GX29_ValueOfUsedRevision", CallKind::handleOnly},
    {"GX29_SetInterface", CallKind::leave},
    {"GX29_GetInterface", CallKind::handleOnly},
    {"GX29_SetConfig", CallKind::handleOnly},
    {"GX29_GetConfig", CallKind::handleOnly},
    {"GX29_GetInterfaceInfo", CallKind::handleOnly},
    {"GX29_GetParam", CallKind::handleOnly},
    {"GX29_GetCorrectedRegisters", CallKind::handleOnly},
    {"GX29_GetRegister", CallKind::handleOnly},
    {"GX29_SetRegister", CallKind::chipByMode},
    {"GX29_WriteRegister", CallKind::chip},
    {"GX29_ReadRegister", CallKind::chip},
    {"GX29_Initialize", CallKind::chip},
    {"GX29_SwitchToBiss", CallKind::chip},
    {"GX29_ReadVersion", CallKind::chip},
    {"GX29_ReadSignalQuality", CallKind::chip},
    {"GX29_ReadStatusAndFaults", CallKind::chip},
    {"GX29_ReadTemperature", CallKind::chip},
    {"GX29_ReadResidueAndMaximumValues", CallKind::chip},
    {"GX29_ReadDynamicRegisters", CallKind::chip},
    {"GX29_SelectDynamicRegisters", CallKind::handleOnly},
    {"GX29_CalculateEdsChecksum", CallKind::chip},
    {"GX29_ReadPosition", CallKind::chip},
    {"GX29_ReadCapturedPosition", CallKind::chip},
    {"GX29_ReadNormalizedAngle", CallKind::chip},
    {"GX29_ReadBissPosition", CallKind::line},
    {"GX29_ReadBissPositionEx", CallKind::line},
    {"GX29_CalcPresetValue", CallKind::line},
    {"GX29_SetParam", CallKind::chipByMode},
    {"GX29_ReadParam", CallKind::chip},
    {"GX29_ReadParams", CallKind::count},
    {"GX29_WriteParams", CallKind::chip},
    {"GX29_WriteRegister_I2C", CallKind::chip},
    {"GX29_WriteRegister_I2C_Ex", CallKind::chip},
    {"GX29_ReadRegister_I2C", CallKind::chipCounted},
    {"GX29_ReadAdcValues", CallKind::chip},
    {"GX29_ReadFirmwareRevision", CallKind::chip},
    {"GX29_FlashFirmware", CallKind::chip},
    {"GX29_SaveParams", CallKind::handleOnly},
    {"GX29_LoadParams", CallKind::handleOnly},
    {"GX29_SaveRegister", CallKind::handleOnly},
    {"GX29_LoadRegister", CallKind::handleOnly},
    {"GX29_LoadRegisterEx", CallKind::handleOnly},
    {"GX29_SaveRegisterEx", CallKind::handleOnly},
    {"GX29_GetDLLVersion", CallKind::noHandle},
    {"GX29_GetLastError", CallKind::handleOnly},
};

}  // namespace gx29_1sl
