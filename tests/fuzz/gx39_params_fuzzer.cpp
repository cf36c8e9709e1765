// GX39 parameter files through GX39_LoadParams and GX39_SaveParams, on a handle with revision
// 0x1031 in use. A file of another revision is taken with 24. The fresh image breaks the fixed
// pattern of word 0x0000 and others, and the operating mode in word 0x0000 rules words 0x0200,
// 0x0202, 0x0700 and 0x4006: a file whose records leave such words out may be taken and its
// saved image refused with 7.
#include "GX39_1SL_interface.h"
#include "fuzz/chip_file_target.h"

CHIP_FILE_FUZZ_TARGET(chip_fuzz::ChipFileTarget{
    .open =
        [](int* handle) {
            GX39_Open(handle);  // the BiSS connection is not needed for files
            return *handle > 0 ? GX39_UseRevision(*handle, 0x1031) : 1;
        },
    .close = GX39_Close,
    .registers = GX39_REGISTER_WORDS,
    .getRegister = [](int h, std::uint32_t word, std::uint32_t* value) { return GX39_GetRegister(h, 2 * word, value); },
    .load =
        [](int h, const char* file) {
            const int r = GX39_LoadParams(h, file, nullptr);
            return r == eGX39_REVISION_MISMATCH ? 0 : r;
        },
    .save = [](int h, const char* file) { return GX39_SaveParams(h, file, nullptr); },
    .valuesRefused = eGX39_VALUE_OUT_OF_RANGE})
