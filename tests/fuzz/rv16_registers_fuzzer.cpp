// RV16 register files through RV16_LoadRegister and RV16_SaveRegister.
#include "RV16_1SL_interface.h"
#include "fuzz/chip_file_target.h"

// Gives the shared fuzz target RV16's open, close and register read; load and save are joined in
// registerFileLoad, so save stays null.
CHIP_FILE_FUZZ_TARGET(chip_fuzz::ChipFileTarget{
    .open = RV16_Open,
    .close = RV16_Close,
    .registers = RV16_REGISTER_COUNT,
    .getRegister = RV16_GetRegister,
    .load = chip_fuzz::registerFileLoad<RV16_LoadRegister, RV16_SaveRegister>,
    .save = nullptr})
