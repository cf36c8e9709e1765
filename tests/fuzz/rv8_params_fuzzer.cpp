// RV8 parameter files through RV8_LoadParams and RV8_SaveParams.
#include "RV8_1SL_interface.h"
#include "fuzz/chip_file_target.h"

// Gives the shared fuzz target RV8's parameter load and save as two separate calls, beside open,
// close and register read; no valuesRefused code is set, so that member keeps its default.
CHIP_FILE_FUZZ_TARGET(chip_fuzz::ChipFileTarget{.open = RV8_Open,
                                                .close = RV8_Close,
                                                .registers = RV8_REGISTER_COUNT,
                                                .getRegister = RV8_GetRegister,
                                                .load = RV8_LoadParams,
                                                .save = RV8_SaveParams})
