// One device on the bridge's SPI bus, behind its select pin: single messages, paced messages,
// write-only messages, message arrays with exact pauses, and linked-list transfers.
#pragma once

#include <cstdint>
#include <vector>

#include "common/platform/platform.h"
#include "interface/spi/spi_slave.h"
#include "interface/usb/ftdi/ftdi_mpsse_spi_mode.h"

namespace usb {

class FtdiMPSSESpiModeSlave : public spi::Slave<unsigned char, 8u, true> {
public:
    /// Nothing is sent; the slave starts at the master's current divisor.
    FtdiMPSSESpiModeSlave(FtdiMPSSESpiMode& master, gpio::OutputPin& selectPin);
    virtual ~FtdiMPSSESpiModeSlave() = default;
    FtdiMPSSESpiModeSlave(const FtdiMPSSESpiModeSlave&) = delete;
    FtdiMPSSESpiModeSlave& operator=(const FtdiMPSSESpiModeSlave&) = delete;

    ClockIterator nearestPossibleClockFrequencyValueIterator(double hertz) const override;
    double roundClockFrequency(double hertz) const override;
    /// Records the clock for this slave's transfers; nothing is sent.
    void setClockFrequency(double hertz) override;
    double getClockFrequency() const override;
    /// Modes 0 and 2; the clock line goes to its idle level at once.
    void setSpiMode(spi::Mode mode) override;
    void setSlaveSelectInverted(bool inverted) override;
    bool isSlaveSelectInverse() const override;
    void selectSlave() override;
    void deselectSlave() override;
    bool isSlaveSelected() const override;

    /// One message, optionally framed by the select; returns the bytes clocked in.
    Words transfer(const Words& message, bool select) override;
    /// The messages, each framed by the select, started 1 / frequency seconds apart (no
    /// pauses for a frequency of 0 or less); one reply per message.
    std::vector<Words> transfers(const std::vector<Words>& messages, double frequency) override;
    void writeOnlyTransfers(const std::vector<Words>& messages) override;
    void writeOnlyTransfers(const std::vector<Words>& messages, double frequency) override;
    gpio::OutputPin* getSlaveSelectPin() const override;
    /// The first `count` messages of the list back to back in one stream.
    int transferFirstMessageMultiple(spi::Master_Transfer* list, unsigned count) override;
    /// The whole list in one stream, each message in its own time slot.
    int transfer(spi::Master_Transfer* list) override;

    /// Both lists in one batch with a pause of `pause` seconds between them.
    std::vector<Words> transfersWithPause(const std::vector<Words>& first, double pause,
                                          const std::vector<Words>& second);
    /// A message array in one stream; returns the number of messages completed.
    unsigned transferMessage(spi::Transfer* transfers, unsigned count);

    /// The master's reset, then this slave's clock.
    void resetDevice();
    /// Puts this slave's clock on the bus when the master runs at another divisor.
    void enableSlaveClockDivisor();
    /// 0x05 for mode 0, 0x00 for mode 2; other modes throw.
    unsigned char getSpiModeOpCodePart() const;

    unsigned calculateMinimumBufferSizeForDelayClocksCommandsFromTime(double seconds) const;
    /// Writes the commands that clock the bus for `seconds` with the select released; returns
    /// the bytes written. A buffer smaller than the minimum throws std::overflow_error.
    unsigned generateDelayClocksCommandsFromTime(unsigned char* buffer, unsigned size, double seconds) const;

private:
    bool selectLevel() const { return !slaveSelectInverted_; }
    void queueSelect(bool selected);
    /// Queues a pause of `clocks` bus clocks (bytes, then bits) with the given opcodes.
    void queuePause(std::uint64_t clocks, unsigned char byteOpcode, unsigned char bitOpcode);
    /// Queues select, data command and message, deselect.
    void queueMessage(const Words& message, unsigned char dataCommand, bool answers);
    std::vector<Words> collectReplies(const std::vector<const Words*>& messages);
    unsigned char dataCommand() const;
    /// Clocks of the gap before a paced message; 0 when there is none.
    std::uint64_t pacedGapClocks(std::size_t messageLength, double frequency) const;
    /// Runs one stream through a reader thread and a single write; fills `rx`.
    void runStream(const std::vector<unsigned char>& tx, std::vector<unsigned char>& rx, std::uint32_t timeoutMs);

    FtdiMPSSESpiMode& master_;
    std::uint16_t clockDivisor_;
    bool clockDivisorSet_ = false;
    gpio::OutputPin& slaveSelectPin_;
    bool slaveSelected_ = false;
    bool slaveSelectInverted_ = false;
    spi::Mode spiMode_ = spi::Mode::Mode0;
    platform::Lock transferMutex_;
    std::vector<unsigned char> txBuffer_;
    std::vector<unsigned char> rxBuffer_;
};

/// The reader thread of the linked-list transfers: reads until `size` bytes arrived or three
/// reads came back short, in pieces of at most 256000 bytes.
void transfer_readThreadFunc(Ftdi* ftdi, unsigned char* buffer, unsigned size, unsigned* received,
                             std::uint32_t* status);

}  // namespace usb
