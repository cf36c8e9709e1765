#include "fuzz/chip_file_target.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"

namespace chip_fuzz {

namespace {

/// A folder of this process for the files of the inputs.
const std::string& folder() {
    static const std::string path = [] {
        char pattern[] = "/tmp/chip-file-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        FUZZ_CHECK(made != nullptr);
        return std::string(made);
    }();
    return path;
}

void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, file) == size);
    std::fclose(file);
}

std::vector<std::uint32_t> image(const ChipFileTarget& target, int handle) {
    std::vector<std::uint32_t> values(target.registers);
    for (std::uint32_t address = 0; address < target.registers; ++address) {
        FUZZ_CHECK(target.getRegister(handle, address, &values[address]) == 0);
    }
    return values;
}

}  // namespace

void runChipFileTarget(const ChipFileTarget& target, const std::uint8_t* data, std::size_t size) {
    const std::string input = folder() + "/input";
    const std::string output = folder() + "/output";
    writeFile(input, data, size);
    int handle = 0;
    FUZZ_CHECK(target.open(&handle) == 0);
    if (target.save != nullptr) {
        // The fresh image as the library reads it back from its own file: the chip's rules can
        // correct a value of the fresh image (a fixed bit that reads 0 before any load), and a
        // register the input leaves keeps the handle's value.
        const std::string fresh = folder() + "/fresh";
        FUZZ_CHECK(target.save(handle, fresh.c_str()) == 0);
        const int normalised = target.load(handle, fresh.c_str());
        FUZZ_CHECK(normalised == 0 || (target.valuesRefused != 0 && normalised == target.valuesRefused));
    }
    const auto before = image(target, handle);
    if (target.load(handle, input.c_str()) != 0) {
        FUZZ_CHECK(image(target, handle) == before);
    } else if (target.save != nullptr) {
        const auto loaded = image(target, handle);
        FUZZ_CHECK(target.save(handle, output.c_str()) == 0);
        const int reloaded = target.load(handle, output.c_str());
        FUZZ_CHECK(reloaded == 0 || (target.valuesRefused != 0 && reloaded == target.valuesRefused));
        FUZZ_CHECK(image(target, handle) == loaded);
    }
    FUZZ_CHECK(target.close(handle) == 0);
}

}  // namespace chip_fuzz
