// GX29 register files through GX29_LoadRegister and GX29_SaveRegister (the GX family's byte
// register files; GX39 reads and writes them with the same code).
#include "GX29_1SL_interface.h"
#include "fuzz/chip_file_target.h"

namespace {

int loadRegister(int h, const char* file, std::uint32_t first, std::uint32_t* count, std::uint32_t* values) {
    return GX29_LoadRegister(h, file, first, count, reinterpret_cast<int*>(values));
}

int saveRegister(int h, const char* file, std::uint32_t first, std::uint32_t* count,
                 const std::uint32_t* values) {
    return GX29_SaveRegister(h, file, first, count, reinterpret_cast<const int*>(values));
}

}  // namespace

CHIP_FILE_FUZZ_TARGET(chip_fuzz::ChipFileTarget{
    .open = GX29_Open,
    .close = GX29_Close,
    .registers = GX29_REGISTER_WORDS,
    .getRegister =
        [](int h, std::uint32_t word, std::uint32_t* value) {
            int v = 0;
            const int r = GX29_GetRegister(h, 2 * word, &v);
            *value = static_cast<std::uint32_t>(v);
            return r;
        },
    .load = chip_fuzz::registerFileLoad<loadRegister, saveRegister>,
    .save = nullptr})
