// RV16 parameter files through RV16_LoadParams and RV16_SaveParams. A file holding a value the
// chip's rules would correct is refused with 7, and the fresh image holds such values: a file
// whose records leave them out may be taken and its saved image refused with 7.
#include "RV16_1SL_interface.h"
#include "fuzz/chip_file_target.h"

CHIP_FILE_FUZZ_TARGET(chip_fuzz::ChipFileTarget{.open = RV16_Open,
                                                .close = RV16_Close,
                                                .registers = RV16_REGISTER_COUNT,
                                                .getRegister = RV16_GetRegister,
                                                .load = RV16_LoadParams,
                                                .save = RV16_SaveParams,
                                                .valuesRefused = eRV16_INVALID_VALUE})
