// The simulated NL chip as a device on the simulated FTDI bridge's SPI bus (a direct SPI cable).
//
// One chip access is one selection. The first byte is the command:
//   0x97 a             read request of register a
//   0xD2 a v           write request: v into register a
//   0xAD 0x00 0x00     status and data: the chip answers the status byte in the second byte and
//                      the data byte in the third
//   0x81 a 0 ... 0     block read: register a + k comes in byte 3 + k
//   0xCF a v0 v1 ...   block write: v_k into register a + k
//   0xA6 0 ... 0       sensor frame: its bytes come in bytes 1 to n
//   0xB0 m             data-channel activation with mask m
// Status byte: bit 0 data valid, bit 1 busy, bits 2, 3 and 7 errors. After a read or write request
// the chip answers busy for the configured number of status exchanges, then the final status byte;
// after a block transfer the final status comes at once.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "sim/biss/personalities/nl/nl_chip.h"
#include "sim/ftdi/spi_device.h"

namespace sim::nl {

class NlSpiFront : public ftdi::SpiDevice {
public:
    static constexpr std::uint8_t kDataValid = 0x01;
    static constexpr std::uint8_t kBusy = 0x02;

    explicit NlSpiFront(std::shared_ptr<NlChip> chip);

    void select(bool selected) override;
    std::uint8_t exchange(std::uint8_t mosi) override;

    NlChip& chip() { return *chip_; }

    // ---- knobs ----
    std::uint32_t busyPolls = 0;
    std::uint8_t finalStatus = kDataValid;
    bool stayBusy = false;
    std::deque<std::uint8_t> queuedStatus;

    bool activationSeen() const { return activationSeen_; }
    std::uint8_t activationMask() const { return activationMask_; }

    /// Knobs back to their defaults, no request pending, no activation seen.
    void reset();

private:
    /// A request that the following status exchanges report on.
    void startRequest(std::uint32_t busyExchanges, std::uint8_t data);
    std::uint8_t statusByte();

    std::shared_ptr<NlChip> chip_;
    bool selected_ = false;
    std::uint32_t index_ = 0;  // byte of the selection
    std::uint8_t command_ = 0;
    std::uint8_t address_ = 0;
    std::vector<std::uint8_t> frame_;

    std::uint32_t busyLeft_ = 0;
    std::uint8_t requestStatus_ = kDataValid;
    std::uint8_t data_ = 0;

    bool activationSeen_ = false;
    std::uint8_t activationMask_ = 0;
};

}  // namespace sim::nl
