// The NL chip's BiSS single-cycle data word: any frame layout of parameters 75 to 83 and any data
// word from the master give a frame description whose lengths add up and five fields within their
// widths.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_check.h"
#include "library/nl_1sl/nl_data_class.h"
#include "library/nl_1sl/nl_frame_config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 12) {
        return 0;
    }
    // Parameters 75, 76 and 83 are 6 bits wide, the others one bit.
    NL_DataClass chip;
    const std::uint32_t numbers[] = {75, 76, 77, 78, 79, 80, 81, 82, 83};
    for (std::size_t i = 0; i < 9; ++i) {
        const std::uint64_t mask = numbers[i] == 75 || numbers[i] == 76 || numbers[i] == 83 ? 0x3F : 0x01;
        chip.vSetParamSilent(numbers[i], data[i] & mask);
    }
    std::uint32_t words[2] = {};
    std::memcpy(words, data + size - 8, sizeof words);
    const BissConfiguration configuration(chip);
    FUZZ_CHECK(configuration.getFrameLength() ==
               configuration.getDataLength() + configuration.getErrorBitLength() +
                   configuration.getWarningBitLength() + configuration.getAdditionalLength() +
                   configuration.getCrcLength());
    FUZZ_CHECK(configuration.getCrcPolynomial() == 0 || configuration.getCrcLength() != 0);
    const BissSensorFrame frame(configuration, words[0], words[1]);
    const std::uint32_t values[] = {frame.getMultiturn(), frame.getSingleturn(), frame.getErrorBit(),
                                    frame.getWarningBit(), frame.getAdditional()};
    const std::uint32_t lengths[] = {configuration.getMultiturnLength(), configuration.getSingleturnLength(),
                                     configuration.getErrorBitLength(), configuration.getWarningBitLength(),
                                     configuration.getAdditionalLength()};
    for (std::size_t f = 0; f < 5; ++f) {
        FUZZ_CHECK(lengths[f] >= 32 || values[f] >> lengths[f] == 0);
    }
    return 0;
}
