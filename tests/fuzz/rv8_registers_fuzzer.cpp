// RV8 register files through RV8_LoadRegister and RV8_SaveRegister.
#include "RV8_1SL_interface.h"
#include "fuzz/chip_file_target.h"

// Gives the shared fuzz target RV8's open, close and register read; registerFileLoad joins load
// and save, which leaves save null.
CHIP_FILE_FUZZ_TARGET(chip_fuzz::ChipFileTarget{
    .open = RV8_Open,
    .close = RV8_Close,
    .registers = RV8_REGISTER_COUNT,
    .getRegister = RV8_GetRegister,
    .load = chip_fuzz::registerFileLoad<RV8_LoadRegister, RV8_SaveRegister>,
    .save = nullptr})
