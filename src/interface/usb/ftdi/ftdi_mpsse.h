// The USB bridge of the ZI3V adapter in MPSSE mode: opening, the command queue that is sent in
// portions, the answer bytes handed out in arrival order, and the state of the bridge's pins.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "interface/usb/ftdi/ftdi.h"

namespace usb {

class FtdiMPSSEPin;

class FtdiMPSSE {
public:
    /// Output levels, directions (1 = output) and last read inputs of the two data bytes:
    /// pins 0 to 7 in the low byte, pins 8 to 12 in bits 0 to 4 of the high byte.
    struct PortBytes {
        unsigned char lowByteValue = 0;
        unsigned char lowByteDirection = 0;
        unsigned char lowByteInput = 0;
        unsigned char highByteValue = 0;
        unsigned char highByteDirection = 0;
        unsigned char highByteInput = 0;
    };

    /// One exchange with the bridge: commands queued, sent, and their answers read. When the
    /// exchange is left by an exception (a failed driver call, a time-out, memory running out
    /// while commands are built), nothing of it reaches a later exchange: the queue and the
    /// answers are dropped, the bridge's buffers purged, and the pin bytes are those from before.
    class Exchange {
    public:
        explicit Exchange(FtdiMPSSE& engine) noexcept;
        ~Exchange();
        Exchange(const Exchange&) = delete;
        Exchange& operator=(const Exchange&) = delete;

    private:
        FtdiMPSSE& engine_;
        PortBytes ports_;
        int exceptions_;
    };

    /// The MPSSE clock before the divisor.
    static constexpr double kBaseClockHz = 6000000.0;

    /// Opens the bridge "ZI3V A" and puts it into MPSSE mode; throws when it cannot.
    FtdiMPSSE();
    ~FtdiMPSSE();
    FtdiMPSSE(const FtdiMPSSE&) = delete;
    FtdiMPSSE& operator=(const FtdiMPSSE&) = delete;

    /// Resets the bridge and brings it back into MPSSE mode, with all pin bytes 0.
    void resetDevice();

    /// Queues a command that makes the bridge return `responseLength` bytes; a send-immediate
    /// may follow it.
    void writeToBuffer(const std::vector<unsigned char>& command, unsigned responseLength);
    void writeToBuffer(const unsigned char* data, unsigned length, unsigned responseLength,
                       bool sendImmediate);
    /// Queues a command of `length` bytes, all 0, and returns where they lie so that the caller
    /// writes them in place (up to the next call that queues).
    unsigned char* appendToBuffer(std::size_t length, unsigned responseLength, bool sendImmediate);

    /// Sends the queue in portions that close once they pass 64 bytes, with a send-immediate
    /// after entries that ask for one; reads answers when a portion asked for them.
    void flushWriteBuffer();
    /// Sends the queue in portions of up to 128 bytes with a send-immediate every 384 answer
    /// bytes and at the end; every answer of the stream is read before it returns.
    void flushWriteBufferInOneStream();

    /// The next `count` answer bytes, in arrival order; waits for them (500 polls, 1 ms apart).
    std::vector<unsigned char> readNextResponse(unsigned count);
    /// All answer bytes the bridge has ready and the input buffer holds.
    std::vector<unsigned char> readLastResponse();
    /// Waits for answer bytes and moves all that are waiting into the input buffer.
    void readInBuffer();
    /// Reads `count` bytes (within the read time-out) into the input buffer.
    void readInBuffer(unsigned count);
    /// Empties the bridge's receive queue and the input buffer.
    void purgeReadBuffer();

    /// The D2XX library version, e.g. "3.2.21"; "-" when the library or call is missing.
    static std::string getDriverVersionString();
    /// The driver version of the open device, e.g. "02.12.14".
    std::string getCurrentDriverVersionString() const;
    /// The serial number of the open device.
    std::string getSerialString() const;

    /// 6 MHz / (divisor + 1).
    static double clockFrequencyForClockDivisorParameter(unsigned short divisor);
    /// The divisor whose clock is nearest to the frequency; 0 for 0 or less.
    static unsigned short nearestClockDivisorParameter(double frequency);
    /// A clock divisor and 1 to 8 clock cycles whose duration comes nearest to the delay.
    static std::tuple<unsigned short, unsigned int> optimalDelayClockParameter(double seconds);

    /// The D2XX binding of the open device.
    Ftdi& ftdi() const { return *ftdi_; }
    PortBytes& ports() { return ports_; }
    const PortBytes& ports() const { return ports_; }
    /// Answer bytes received and not yet handed out.
    std::size_t bufferedResponseBytes() const { return inputBuffer_.size(); }

private:
    /// Runs the steps after the open that put the bridge into MPSSE mode (statuses ignored).
    void enterMpsseMode();
    void clearQueue();
    /// Drops everything of an exchange that ended by an exception; never throws.
    void abandonExchange(const PortBytes& before) noexcept;
    /// After a failed flush or a response time-out: nothing sent for so far may reach a later
    /// request, so the receive side is emptied and the pending count forgotten.
    void discardAnswers();
    /// After a failed or short write: the bridge's transmit side is purged too.
    void discardUnsent();
    [[noreturn]] static void throwFtdiError(Ftdi::Status status);
    /// A failed read-side call of the driver: the answers are discarded as after a time-out and
    /// the failure is reported as one of the USB link (usb::exception::CommunicationFailed).
    [[noreturn]] void throwReadFailure(Ftdi::Status status);
    /// Queue polls of one response wait: fewer while the bridge is not answering.
    unsigned responsePolls() const;

    std::unique_ptr<Ftdi> ftdi_;
    PortBytes ports_;
    /// A queued command: where its bytes lie in the queue's bytes, the number of answer bytes it
    /// makes the bridge return, and whether a send-immediate follows it.
    struct QueuedCommand {
        std::size_t begin = 0;
        std::size_t length = 0;
        unsigned responseLength = 0;
        bool sendImmediate = false;
    };
    /// The bytes of a queued command.
    const unsigned char* bytesOf(const QueuedCommand& command) const {
        return queuedBytes_.data() + command.begin;
    }
    std::vector<QueuedCommand> commandQueue_;
    /// The queued commands' bytes one after the other, and the portion of them being sent; both
    /// keep their room from one exchange to the next, as a session queues many small commands.
    std::vector<unsigned char> queuedBytes_;
    std::vector<unsigned char> portion_;
    std::uint32_t pendingResponseBytes_ = 0;
    std::vector<unsigned char> inputBuffer_;
    std::uint32_t readTimeoutMs_ = 100;
    std::uint32_t writeTimeoutMs_ = 100;
    /// The last response wait ran out and nothing has arrived since.
    bool answersLost_ = false;
};

}  // namespace usb
