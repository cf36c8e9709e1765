#include "library/nl_1sl/nl_spi.h"

#include <cstdio>

namespace {

constexpr std::uint8_t kWriteOnlyCommand = 0x11;  // bytes out, MSB first, falling edge
constexpr std::uint8_t kDuplexCommand = 0x31;     // bytes out on the falling, in on the rising edge
constexpr std::uint8_t kPinValues = 0x58;         // chip select (bit 3) high
constexpr std::uint8_t kPinDirections = 0xFB;     // all outputs but the data input (bit 2)
constexpr std::uint8_t kMpsseMode = 2;
constexpr std::uint8_t kSetClockDivisor = 0x86;
constexpr std::uint32_t kMinimumTimeoutMs = 8000;

}  // namespace

std::uint32_t NLSpi::portTimeoutMs(std::uint32_t divisor) {
    // k = trunc(32 × p + 32.5) with p = 2(d + 1)/12 µs, in integers; m = 15k; T = m × 1.2 = 18k.
    const std::uint64_t k = (std::uint64_t{64} * (std::uint64_t{divisor} + 1) + 390) / 12;
    const std::uint64_t t = 18 * k;
    return t < kMinimumTimeoutMs ? kMinimumTimeoutMs : static_cast<std::uint32_t>(t);
}

NL_ErrorEnum NLSpi::ePortSetup(bool open, std::uint32_t divisor) {
    if (!open) {
        if (close() != 0) {
            return eNL_SPI_COMM_FAILED;
        }
        portOpen_ = false;
        return eNL_OK;
    }
    const std::uint32_t timeout = portTimeoutMs(divisor);
    const auto low = static_cast<std::uint8_t>(divisor & 0xFF);
    const auto high = static_cast<std::uint8_t>((divisor >> 8) & 0xFF);
    if (!portOpen_) {
        if (FTClass::open(kDescription) != 0) {
            return eNL_INTERFACE_NOT_FOUND;
        }
        setConfigWord(2, kPinValues);
        setConfigWord(3, kPinDirections);
        setConfigWord(0, kWriteOnlyCommand);
        setConfigWord(1, kDuplexCommand);
        setConfigWord(7, high);
        setConfigWord(6, low);
        setConfigWord(8, timeout);
        if (mpsseStart(kMpsseMode) != 0) {
            return eNL_USB_ERROR;
        }
        portOpen_ = true;
        return eNL_OK;
    }
    // The restart still clocks with the previous divisor until the clock command follows.
    setConfigWord(8, timeout);
    if (mpsseStart(kMpsseMode) != 0) {
        return eNL_USB_ERROR;
    }
    queue(kSetClockDivisor);
    queue(low);
    queue(high);
    if (!send() || !purgeReceive()) {
        return eNL_SPI_COMM_FAILED;
    }
    return eNL_OK;
}

void NLSpi::vDriverVersionText(char* text, std::size_t capacity) const {
    std::uint32_t v = 0;
    getConfigWord(9, &v);
    std::snprintf(text, capacity, "%x.%x.%x", (v >> 16) & 0xFu, (v >> 8) & 0xFFu, v & 0xFFu);
}
