// Buffered driver of the FTDI bridge in MPSSE mode for the NL chip's direct SPI path. It reaches
// the D2XX library only through the core's Ftdi binding, collects MPSSE commands in command
// buffers so that one chip access leaves the PC as one USB write, and keeps ten configuration
// words: 0 write-only data command, 1 full-duplex data command, 2/3 low-byte pin values and
// directions (bit 3 is chip select), 4/5 high-byte pin values and directions, 6/7 clock divisor
// low and high byte, 8 read and write time-out in ms, 9 the FTDI driver version (set by open).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class Ftdi;

class FTClass {
public:
    static constexpr std::uint32_t kWords = 10;
    /// Results beside the D2XX statuses.
    static constexpr std::uint32_t kWordOutOfRange = 6;
    static constexpr std::uint32_t kBurstFailed = 18;
    static constexpr std::uint32_t kShortRead = 19;
    static constexpr std::uint32_t kLibraryMissing = 20;

    FTClass();
    virtual ~FTClass();
    FTClass(const FTClass&) = delete;
    FTClass& operator=(const FTClass&) = delete;

    /// Loads the D2XX library anew and opens the bridge by description: the D2XX status (0
    /// success), or 20 when the library does not load (the previous binding is then kept).
    std::uint32_t open(const char* description);
    /// 0 when not open; else the status of closing the device (the open flag stays as it was).
    std::uint32_t close();
    bool isOpen() const { return open_; }

    /// 0, or 6 for an index above 9.
    std::uint32_t setConfigWord(std::uint32_t index, std::uint32_t value);
    /// Writes 0, then the word; 6 for an index above 9.
    std::uint32_t getConfigWord(std::uint32_t index, std::uint32_t* value) const;

    void queue(std::uint8_t byte, std::size_t buffer = 0);
    /// Writes the buffer in one USB write and empties it, also when the write fails: true when
    /// every byte was written.
    bool send(std::size_t buffer = 0);
    /// The D2XX status of reading n bytes; 19 when fewer arrived.
    std::uint32_t read(std::uint8_t* buffer, std::uint32_t n);
    /// Sets chip select (bit 3 of word 2) high or low and queues the pin commands in buffer 0;
    /// with `sendNow` sends them and purges the receive queue. 0, or 18 when that fails.
    std::uint32_t chipSelect(bool high, bool sendNow);
    /// Drops every queued byte and leaves chip select high in the pin words: for a burst cut
    /// short while it was put together.
    void abandonQueued() noexcept;
    /// True when the receive queue was purged.
    bool purgeReceive();
    /// Empties the buffers, resets the bridge into `mode`, sets the time-outs and sends the pin,
    /// clock and loop-back commands: the status of the time-out setting, or 18.
    std::uint32_t mpsseStart(std::uint8_t mode);

    /// Queued bytes of a buffer (for inspection).
    const std::vector<std::uint8_t>& buffer(std::size_t index = 0) const { return buffers_.at(index); }

private:
    void queuePins(std::size_t buffer);

    std::array<std::vector<std::uint8_t>, 3> buffers_;
    bool open_ = false;
    std::array<std::uint32_t, kWords> words_{0, 0, 0, 0, 0, 0, 0, 0, 1000, 0};
    std::unique_ptr<Ftdi> ftdi_;
};
