/*
 * By default devices leave MISO high and ignore time; the loop-back device echoes bits.
 */
#include "spi_device.h"

namespace sim::ftdi {

std::uint8_t SpiDevice::exchangeBits(std::uint8_t, unsigned count) {
    return static_cast<std::uint8_t>((1u << count) - 1u);
}

void SpiDevice::clocked(std::uint64_t, double) {}

void SpiDevice::idle(double) {}

std::uint8_t LoopbackDevice::exchangeBits(std::uint8_t mosi, unsigned count) {
    // 0xA0 with a count of 3 gives 0x05.
    return static_cast<std::uint8_t>(mosi >> (8 - count));
}

}  // namespace sim::ftdi
