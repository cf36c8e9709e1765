// GX29 parameter files through GX29_LoadParams and GX29_SaveParams, on a handle with revision
// 0x9041 in use. A file of another revision is taken with 24.
#include "GX29_1SL_interface.h"
#include "fuzz/chip_file_target.h"

CHIP_FILE_FUZZ_TARGET(chip_fuzz::ChipFileTarget{
    .open =
        [](int* handle) {
            GX29_Open(handle);  // the BiSS connection is not needed for files
            return *handle > 0 ? GX29_UseRevision(*handle, 0x9041) : 1;
        },
    .close = GX29_Close,
    .registers = GX29_REGISTER_WORDS,
    .getRegister =
        [](int h, std::uint32_t word, std::uint32_t* value) {
            int v = 0;
            const int r = GX29_GetRegister(h, 2 * word, &v);
            *value = static_cast<std::uint32_t>(v);
            return r;
        },
    .load =
        [](int h, const char* file) {
            const int r = GX29_LoadParams(h, file, nullptr);
            return r == eGX29_REVISION_MISMATCH ? 0 : r;
        },
    .save = [](int h, const char* file) { return GX29_SaveParams(h, file, nullptr); }})
