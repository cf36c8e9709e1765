// A chip library's file reader driven through its exports, as a host drives it: the input is
// written to a file and read into the register image of a fresh handle (for a format the library
// also writes, the fresh image as read back from the library's own file of it, so that values the
// chip's rules correct on loading are already corrected). A file that is refused leaves every
// register of the image as it was; a file that is taken, written out again by the library and read
// back, gives the same image (the read back taken, or refused for its values where the target
// allows that).
//
// A chip library adds a target for one of its formats with one definition in a source file:
//
//   CHIP_FILE_FUZZ_TARGET(chip_fuzz::ChipFileTarget{
//       .open = RV8_Open, .close = RV8_Close, .registers = RV8_REGISTER_COUNT,
//       .getRegister = [](int h, std::uint32_t a, std::uint32_t* v) { return RV8_GetRegister(h, a, v); },
//       .load = [](int h, const char* file) { return RV8_LoadParams(h, file); },
//       .save = [](int h, const char* file) { return RV8_SaveParams(h, file); }})
//
// and one line in tests/fuzz/CMakeLists.txt naming the source, the deliverable and a seed folder.
// A register-file format takes `.load = chip_fuzz::registerFileLoad<RV8_LoadRegister,
// RV8_SaveRegister>` and no save step.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_check.h"

namespace chip_fuzz {

struct ChipFileTarget {
    int (*open)(int* handle) = nullptr;
    int (*close)(int handle) = nullptr;
    /// Registers of the image, read with getRegister from address 0 on.
    std::uint32_t registers = 0;
    int (*getRegister)(int handle, std::uint32_t address, std::uint32_t* value) = nullptr;
    /// Reads the file into the handle; 0 when it was taken.
    int (*load)(int handle, const char* fileName) = nullptr;
    /// Writes the handle's image in the same format (null for a format that is only read).
    int (*save)(int handle, const char* fileName) = nullptr;
    /// The load result of a file whose values the image's rules refuse, when a taken file can
    /// leave an image that breaks them (0: it cannot). A file's records need not name every
    /// register, and the registers it leaves keep the handle's values, which a rule may refuse:
    /// a fresh image can break them, and a rule may tie one register to the value of another.
    /// The saved image may then be refused with this result, which leaves the image as it was.
    int valuesRefused = 0;
};

/// One input: aborts when an invariant above is broken.
void runChipFileTarget(const ChipFileTarget& target, const std::uint8_t* data, std::size_t size);

/// The load step of a register-file target, for a library's LoadRegister and SaveRegister
/// exports: reading never touches the image and stays within the caller's count; registers
/// merged into any existing file read back as written.
template <auto LoadRegister, auto SaveRegister>
int registerFileLoad(int handle, const char* fileName) {
    constexpr std::uint32_t kCount = 8;
    std::array<std::uint32_t, kCount + 1> values{};
    values.back() = 0xDEADBEEF;
    std::uint32_t count = kCount;
    const int loaded = LoadRegister(handle, fileName, 0, &count, values.data());
    FUZZ_CHECK(count <= kCount && values.back() == 0xDEADBEEF);

    const std::array<std::uint32_t, kCount> written{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    count = kCount;
    const int merged = SaveRegister(handle, fileName, 4, &count, written.data());
    if (merged == 0) {
        std::array<std::uint32_t, kCount> read{};
        count = kCount;
        FUZZ_CHECK(LoadRegister(handle, fileName, 4, &count, read.data()) == 0);
        FUZZ_CHECK(count == kCount && read == written);
    }
    return loaded | merged;
}

}  // namespace chip_fuzz

#define CHIP_FILE_FUZZ_TARGET(...)                                                      \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
        static const chip_fuzz::ChipFileTarget target = __VA_ARGS__;                    \
        chip_fuzz::runChipFileTarget(target, data, size);                               \
        return 0;                                                                       \
    }
