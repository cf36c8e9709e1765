// A device on the simulated bridge's SPI bus. Chip simulators implement it and are attached
// to the bridge with the pin that selects them (see sim_ftdi.h).
//
// Calls come from inside the bridge while it runs an MPSSE stream, in bus order: select
// edges, the bytes and bits clocked while the device is selected, and the bus time of every
// clocked command (also while it is not selected, e.g. the pauses between messages).
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define SIM_FTDI_CXX_API
#else
#define SIM_FTDI_CXX_API __attribute__((visibility("default")))
#endif

namespace sim::ftdi {

class SIM_FTDI_CXX_API SpiDevice {
public:
    virtual ~SpiDevice() = default;

    /// The select line went to its active level (true) or back to idle (false).
    virtual void select(bool selected) = 0;

    /// One byte clocked while selected, most significant bit first. Returns the byte the
    /// device drives on MISO meanwhile.
    virtual std::uint8_t exchange(std::uint8_t mosi) = 0;

    /// 1 to 8 single bits clocked while selected: the top `count` bits of `mosi`, bit 7 first.
    /// Returns the bits driven on MISO in the low `count` bits, the first one highest.
    /// By default the device drives nothing (the line reads high).
    virtual std::uint8_t exchangeBits(std::uint8_t mosi, unsigned count);

    /// Bus time passed: `clocks` clock periods at `hertz`, reported after each clocked command
    /// whether the device was selected or not. Pin commands take no bus time here.
    virtual void clocked(std::uint64_t clocks, double hertz);

    /// Time passed with the bus standing still: the host away between two transfers. A device
    /// that runs on its own clock (a master chip running BiSS frames) lets it pass too.
    virtual void idle(double seconds);
};

/// Answers every byte with the byte it received.
class SIM_FTDI_CXX_API LoopbackDevice : public SpiDevice {
public:
    void select(bool) override {}
    std::uint8_t exchange(std::uint8_t mosi) override { return mosi; }
    std::uint8_t exchangeBits(std::uint8_t mosi, unsigned count) override;
};

}  // namespace sim::ftdi
