// The seam between the simulated RU4Z/VO5Z adapter and the QZ4 master chip behind it. The
// adapter turns packages into register reads and writes and, for a multi-cycle read, one
// BiSS cycle per answer; a chip model decides what the registers do.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#if defined(_WIN32)
#define SIM_USB_API
#else
#define SIM_USB_API __attribute__((visibility("default")))
#endif

namespace sim::usb {

class SIM_USB_API Qz4Chip {
public:
    virtual ~Qz4Chip() = default;
    virtual std::uint8_t readRegister(std::uint8_t address) = 0;
    virtual void writeRegister(std::uint8_t address, std::uint8_t value) = 0;
    /// One BiSS cycle of a multi-cycle read, run before the cycle's registers are read.
    virtual void runCycle() {}
};

/// A plain register file: reads return what was written, all registers start at 0, and a
/// cycle changes nothing.
class SIM_USB_API Qz4RegisterFile : public Qz4Chip {
public:
    std::uint8_t readRegister(std::uint8_t address) override { return registers_[address]; }
    void writeRegister(std::uint8_t address, std::uint8_t value) override { registers_[address] = value; }

private:
    std::array<std::uint8_t, 256> registers_{};
};

/// Makes the chip of each adapter as it is added (the register file when none is set).
using Qz4Factory = std::function<std::shared_ptr<Qz4Chip>(int adapter)>;
SIM_USB_API void setQz4Factory(Qz4Factory factory);

/// Replaces the chip behind an adapter; false for an unknown adapter.
SIM_USB_API bool attachQz4(int adapter, std::shared_ptr<Qz4Chip> chip);
/// The chip behind an adapter, or null.
SIM_USB_API std::shared_ptr<Qz4Chip> qz4(int adapter);

}  // namespace sim::usb
