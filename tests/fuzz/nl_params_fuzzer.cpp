// NL parameter files through NL_LoadParams and NL_SaveParams.
#include "NL_1SL_interface.h"
#include "fuzz/chip_file_target.h"

// The NL exports fit the target's function pointers directly, so no lambda adapts them.
// valuesRefused stays 0, so reloading a file the library saved must return 0.
CHIP_FILE_FUZZ_TARGET(chip_fuzz::ChipFileTarget{.open = NL_Open,
                                                .close = NL_Close,
                                                .registers = NL_REGISTER_IMAGE_SIZE,
                                                .getRegister = NL_GetRegister,
                                                .load = NL_LoadParams,
                                                .save = NL_SaveParams})
