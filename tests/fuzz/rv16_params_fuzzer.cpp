// RV16 parameter files through RV16_LoadParams and RV16_SaveParams.
#include "RV16_1SL_interface.h"
#include "fuzz/chip_file_target.h"

CHIP_FILE_FUZZ_TARGET(chip_fuzz::ChipFileTarget{.open = RV16_Open,
                                                .close = RV16_Close,
                                                .registers = RV16_REGISTER_COUNT,
                                                .getRegister = RV16_GetRegister,
                                                .load = RV16_LoadParams,
                                                .save = RV16_SaveParams})
