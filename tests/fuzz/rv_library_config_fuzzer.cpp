// RV library configuration files through RV_LoadLibraryConfig and RV_SaveLibraryConfig: the
// configuration values stand in for the register image.
#include "RV_1SL_interface.h"
#include "fuzz/chip_file_target.h"

CHIP_FILE_FUZZ_TARGET(chip_fuzz::ChipFileTarget{
    .open = RV_Open,
    .close = RV_Close,
    .registers = eRV_READ_GAIN_ENABLE + 1,
    .getRegister =
        [](int handle, std::uint32_t id, std::uint32_t* value) {
            return RV_GetConfig(handle, static_cast<RV_ConfigDataEnum>(id), value);
        },
    .load = RV_LoadLibraryConfig,
    .save = RV_SaveLibraryConfig})
