// The MPSSE command interpreter of the simulated bridge: pins, clock divisor, loop-back,
// send-immediate and the byte and bit clocking commands, with the devices on the SPI bus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "spi_device.h"

namespace sim::ftdi {

class MpsseInterpreter {
public:
    /// The MPSSE clock before the divisor: 6 MHz / (divisor + 1).
    static constexpr double kBaseClockHz = 6000000.0;

    struct Attached {
        std::shared_ptr<SpiDevice> device;
        int selectPin;
        bool activeLow;
        bool selected;
    };

    /// Power-up state: all pins inputs, levels 0, divisor 0, loop-back off, no partial command.
    void reset();

    /// Runs a piece of the command stream. A command cut at the end waits for the rest in the
    /// next piece. Answer bytes are appended to `answers`; after each send-immediate
    /// `releasedUpTo` is set to the size of `answers` at that point.
    void feed(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& answers,
              std::size_t& releasedUpTo);

    /// Drops a command cut in half (a purge of the transmit side).
    void dropPartialCommand() { partial_.clear(); }

    void attach(std::shared_ptr<SpiDevice> device, int selectPin, bool activeLow);
    void detachAll() { devices_.clear(); }
    /// Time passing while no command runs; reaches every device, counts as no bus time.
    void idle(double seconds) {
        for (auto& d : devices_) {
            d.device->idle(seconds);
        }
    }

    void setInputs(std::uint8_t low, std::uint8_t high) {
        lowInput_ = low;
        highInput_ = high;
    }

    std::uint8_t lowValue() const { return lowValue_; }
    std::uint8_t lowDirection() const { return lowDirection_; }
    std::uint8_t highValue() const { return highValue_; }
    std::uint8_t highDirection() const { return highDirection_; }
    std::uint16_t divisor() const { return divisor_; }
    bool loopback() const { return loopback_; }
    std::uint64_t busClocks() const { return busClocks_; }
    double busSeconds() const { return busSeconds_; }
    /// The levels on the low pins as the bridge reads them (outputs read back what they drive).
    std::uint8_t lowPins() const { return pins(lowValue_, lowDirection_, lowInput_); }

private:
    /// Length of the command starting at `data` (at least 1 byte available), or 0 when more
    /// bytes are needed to know.
    static std::size_t commandLength(const std::uint8_t* data, std::size_t available);
    void execute(const std::uint8_t* command, std::size_t length, std::vector<std::uint8_t>& answers,
                 std::size_t& releasedUpTo);
    void clockData(const std::uint8_t* command, std::vector<std::uint8_t>& answers);
    void updateSelects();
    void passTime(std::uint64_t clocks);
    std::uint8_t idleMosi() const;
    static std::uint8_t pins(std::uint8_t value, std::uint8_t direction, std::uint8_t input) {
        return static_cast<std::uint8_t>((value & direction) | (input & ~direction));
    }

    std::vector<Attached> devices_;
    // The devices selected during one clocking command (kept for its capacity).
    std::vector<SpiDevice*> selectedScratch_;
    std::vector<std::uint8_t> partial_;
    std::uint8_t lowValue_ = 0;
    std::uint8_t lowDirection_ = 0;
    std::uint8_t highValue_ = 0;
    std::uint8_t highDirection_ = 0;
    // Inputs are pulled high when nothing drives them.
    std::uint8_t lowInput_ = 0xFF;
    std::uint8_t highInput_ = 0xFF;
    std::uint16_t divisor_ = 0;
    bool loopback_ = false;
    std::uint64_t busClocks_ = 0;
    double busSeconds_ = 0.0;
};

}  // namespace sim::ftdi
