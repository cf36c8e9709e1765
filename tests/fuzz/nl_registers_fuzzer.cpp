// NL register files through NL_LoadRegister and NL_LoadRegisterEx: reading never touches the
// image and stays within the caller's count; registers written read back as written.
#include <array>
#include <cstddef>
#include <cstdint>

#include "NL_1SL_interface.h"
#include "fuzz/chip_file_target.h"
#include "fuzz/fuzz_check.h"

namespace {

// Registers requested per load. The arrays in loadSome hold one element more, index 24, as a guard
// that a write past the count would overwrite.
constexpr std::uint32_t kCount = 24;

// Runs both load exports on the same file. The guard in values is set once and must survive both
// calls. The result is nonzero if either load refuses the file.
int loadSome(int handle, const char* fileName) {
    std::array<std::uint32_t, kCount + 1> values{};
    std::array<std::uint32_t, kCount + 1> present{};
    values.back() = 0xDEADBEEF;
    present.back() = 0xDEADBEEF;
    std::uint32_t count = kCount;
    const int plain = NL_LoadRegister(handle, fileName, 3, &count, values.data());
    FUZZ_CHECK(count <= kCount && values.back() == 0xDEADBEEF);
    const int extended = NL_LoadRegisterEx(handle, fileName, kCount, values.data(), present.data());
    FUZZ_CHECK(values.back() == 0xDEADBEEF && present.back() == 0xDEADBEEF);
    for (std::uint32_t i = 0; i < kCount && extended == 0; ++i) {
        // Checked only when the extended load returned 0: present holds 0 or 1, and values fit in
        // a byte.
        FUZZ_CHECK(present[i] <= 1 && values[i] <= 0xFF);
    }
    return plain | extended;
}

// Merges five values into registers 14 to 18 of the input file, whatever it contains, once through
// each save export, and reads them back after each. A failure aborts, so the return value is
// always 0.
int writeAndReadBack(int handle, const char* fileName) {
    const std::array<std::int32_t, 5> written{0x12, 0x34, 0x56, 0x78, 0x9A};
    for (const int extended : {0, 1}) {
        const int r = extended != 0 ? NL_SaveRegisterEx(handle, fileName, 14, 5, written.data())
                                    : NL_SaveRegister(handle, fileName, 14, 5, written.data());
        FUZZ_CHECK(r == 0);
        std::array<std::uint32_t, 5> read{};
        std::uint32_t count = 5;
        FUZZ_CHECK(NL_LoadRegister(handle, fileName, 14, &count, read.data()) == 0);
        for (std::size_t i = 0; i < read.size(); ++i) {
            FUZZ_CHECK(read[i] == static_cast<std::uint32_t>(written[i]));
        }
    }
    return 0;
}

}  // namespace

CHIP_FILE_FUZZ_TARGET(chip_fuzz::ChipFileTarget{.open = NL_Open,
                                                .close = NL_Close,
                                                .registers = NL_REGISTER_IMAGE_SIZE,
                                                .getRegister = NL_GetRegister,
                                                .load =
                                                    [](int handle, const char* fileName) {
                                                        // The bitwise or runs both steps even if one returns
                                                        // nonzero. As writeAndReadBack returns 0, the result
                                                        // is that of loadSome.
                                                        return loadSome(handle, fileName) |
                                                               writeAndReadBack(handle, fileName);
                                                    },
                                                .save = nullptr})
