// RV register files through RV_LoadRegister and RV_SaveRegister.
#include "RV_1SL_interface.h"
#include "fuzz/chip_file_target.h"

CHIP_FILE_FUZZ_TARGET(chip_fuzz::ChipFileTarget{
    .open = RV_Open,
    .close = RV_Close,
    .registers = RV_REGISTER_COUNT,
    .getRegister = RV_GetRegister,
    .load = chip_fuzz::registerFileLoad<RV_LoadRegister, RV_SaveRegister>,
    .save = nullptr})
