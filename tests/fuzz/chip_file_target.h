// A chip library's file reader driven through its exports, as a host drives it: the input is
// written to a file and read into the register image of a fresh handle. A file that is refused
// leaves every register of the image as it was; a file that is taken, written out again by the
// library and read back, gives the same image.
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
#pragma once

#include <cstddef>
#include <cstdint>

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
};

/// One input: aborts when an invariant above is broken.
void runChipFileTarget(const ChipFileTarget& target, const std::uint8_t* data, std::size_t size);

}  // namespace chip_fuzz

#define CHIP_FILE_FUZZ_TARGET(...)                                                      \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
        static const chip_fuzz::ChipFileTarget target = __VA_ARGS__;                    \
        chip_fuzz::runChipFileTarget(target, data, size);                               \
        return 0;                                                                       \
    }
