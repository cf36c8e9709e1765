// RV16 register files through RV16_LoadRegister and RV16_SaveRegister: reading never touches
// the image and stays within the caller's count; registers merged into any existing file read
// back as written.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "RV16_1SL_interface.h"
#include "fuzz/chip_file_target.h"
#include "fuzz/fuzz_check.h"

namespace {

constexpr std::uint32_t kCount = 8;

int loadSome(int handle, const char* fileName) {
    std::array<std::uint32_t, kCount + 1> values{};
    values.back() = 0xDEADBEEF;
    std::uint32_t count = kCount;
    const int result = RV16_LoadRegister(handle, fileName, 0, &count, values.data());
    FUZZ_CHECK(count <= kCount && values.back() == 0xDEADBEEF);
    return result;
}

int mergeAndReadBack(int handle, const char* fileName) {
    const std::array<std::uint32_t, kCount> written{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    std::uint32_t count = kCount;
    const int result = RV16_SaveRegister(handle, fileName, 4, &count, written.data());
    if (result == 0) {
        std::array<std::uint32_t, kCount> read{};
        count = kCount;
        FUZZ_CHECK(RV16_LoadRegister(handle, fileName, 4, &count, read.data()) == 0);
        FUZZ_CHECK(count == kCount && read == written);
    }
    return result;
}

}  // namespace

CHIP_FILE_FUZZ_TARGET(chip_fuzz::ChipFileTarget{.open = RV16_Open,
                                                .close = RV16_Close,
                                                .registers = RV16_REGISTER_COUNT,
                                                .getRegister = RV16_GetRegister,
                                                .load =
                                                    [](int handle, const char* fileName) {
                                                        return loadSome(handle, fileName) |
                                                               mergeAndReadBack(handle, fileName);
                                                    },
                                                .save = nullptr})
