// The NL chip's SPI sensor frames: any layout of parameters 87 to 90 and any bytes from the chip
// give fields within their widths and a CRC within its width, and the CRC check runs on every one.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "library/nl_1sl/nl_spi_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    // Parameters 87, 88 and 90 are 6 bits wide, 89 one bit.
    const SpiFrameDefinition definition(data[1] & 0x3F, data[0] & 0x3F, data[2] & 0x01, data[3] & 0x3F);
    const SpiSensorFrame frame(definition, data + 4, size - 4);
    const std::uint32_t lengths[SpiSensorFrame::kFields] = {
        definition.multiturnLength, definition.singleturnLength, 1, 1, definition.additionalLength};
    for (std::size_t f = 0; f < SpiSensorFrame::kFields; ++f) {
        const std::uint32_t value = frame.ulField(static_cast<SpiSensorFrame::Field>(f));
        FUZZ_CHECK(lengths[f] >= 32 || value >> lengths[f] == 0);
    }
    FUZZ_CHECK(frame.usReceivedCrc() >> definition.crcLength == 0);
    static_cast<void>(frame.bCrcCheck());
    return 0;
}
