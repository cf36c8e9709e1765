/*
 * Turns SPI messages into MPSSE commands, queues them in the engine shared with the master and
 * cuts the replies back into messages. Every transfer call first moves the bus to this slave's
 * clock, and once its input has passed the checks it opens an Exchange, queues select changes,
 * data and pauses in bus order, and flushes. Replies are read after the flush, in the order
 * queued. A pause is a run of zero bits clocked out with no reply expected, so its real length
 * depends on the clock. Divisor and mode exist both here and in the master, and the master's copy
 * describes the bus.
 */
#include "interface/usb/ftdi/ftdi_mpsse_spi_mode_slave.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "common/communication_exceptions.h"

namespace usb {

namespace {

// One MPSSE length field counts 1 to 65536 bytes.
constexpr std::size_t kMaxCommandBytes = 65536;
// Limit of transfer() alone; the batch calls and transferMessage() go by kMaxCommandBytes.
constexpr std::size_t kMaxSingleMessage = 65535;
// Time taken per message for the select handling when pacing.
constexpr double kSelectHandlingSeconds = 0.000006;

[[noreturn]] void modeNotSupported() {
    throw exception::CommunicationFailed("SPI mode not supported");
}

/// Writes a clocking command's opcode and length field (1 to 65536 bytes) to `out`; returns
/// where its data bytes go.
unsigned char* writeHead(unsigned char* out, unsigned char opcode, std::size_t count) {
    out[0] = opcode;
    // The field holds count - 1, low byte first: 300 bytes give 2B 01 and 65536 give FF FF. A
    // count of 0 would wrap to FF FF as well, so callers must leave empty messages out.
    out[1] = static_cast<unsigned char>((count - 1) & 0xFF);
    out[2] = static_cast<unsigned char>(((count - 1) >> 8) & 0xFF);
    return out + 3;
}

/// floor(x) as a clock count; 0 when negative, not a number or beyond a signed 32-bit number.
std::uint64_t clockCount(double x) {
    const double clocks = std::floor(x);
    // The negated test also sends NaN to 0. The upper limit catches the infinity that a message
    // frequency of 0 leads to.
    if (!(clocks >= 0.0) || clocks > static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return 0;
    }
    return static_cast<std::uint64_t>(clocks);
}

/// Pause clocks split into commands: whole bytes (each command up to 65536) and 1 to 7 bits.
struct PauseShape {
    std::uint64_t bytes;
    unsigned bits;
    std::size_t commandBytes() const {
        // Rounds up to whole commands, each with a 3-byte head. 20 clocks are 2 bytes and 4 bits,
        // so 2 + 3 + 3 = 8 bytes; 70000 whole bytes need two commands, so 70006.
        const std::uint64_t commands = (bytes + kMaxCommandBytes - 1) / kMaxCommandBytes;
        return static_cast<std::size_t>(bytes + 3 * commands + (bits != 0 ? 3 : 0));
    }
};

PauseShape pauseShape(std::uint64_t clocks) {
    return {clocks / 8, static_cast<unsigned>(clocks % 8)};
}

/// Writes the pause commands; `out` has room for `shape.commandBytes()`.
std::size_t writePause(unsigned char* out, const PauseShape& shape, unsigned char byteOpcode,
                       unsigned char bitOpcode) {
    std::size_t pos = 0;
    for (std::uint64_t left = shape.bytes; left > 0;) {
        const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(left, kMaxCommandBytes));
        out[pos++] = byteOpcode;
        out[pos++] = static_cast<unsigned char>((k - 1) & 0xFF);
        out[pos++] = static_cast<unsigned char>(((k - 1) >> 8) & 0xFF);
        std::memset(out + pos, 0, k);
        pos += k;
        left -= k;
    }
    if (shape.bits != 0) {
        out[pos++] = bitOpcode;
        // Bits are counted from 0 like bytes: 4 bits are written as 3.
        out[pos++] = static_cast<unsigned char>(shape.bits - 1);
        out[pos++] = 0x00;
    }
    return pos;
}

}  // namespace

// The copied divisor is just a starting value. Until setClockFrequency() sets clockDivisorSet_,
// getClockFrequency() goes by the master's divisor instead.
FtdiMPSSESpiModeSlave::FtdiMPSSESpiModeSlave(FtdiMPSSESpiMode& master, gpio::OutputPin& selectPin)
    : master_(master), clockDivisor_(master.clockDivisor_), slaveSelectPin_(selectPin) {}

FtdiMPSSESpiModeSlave::ClockIterator FtdiMPSSESpiModeSlave::nearestPossibleClockFrequencyValueIterator(
    double hertz) const {
    return master_.nearestPossibleClockFrequencyValueIterator(hertz);
}

double FtdiMPSSESpiModeSlave::roundClockFrequency(double hertz) const {
    return master_.roundClockFrequency(hertz);
}

void FtdiMPSSESpiModeSlave::setClockFrequency(double hertz) {
    const auto& map = FtdiMPSSESpiMode::masterClockValue;
    const unsigned short code = map.roundParameterByValue(hertz);
    if (!(std::fabs(hertz - map.calcByParameter(code)) < 1.0)) {
        throw std::invalid_argument("setMasterClock frequency not supported");
    }
    // Nothing is sent here; the bus changes when enableSlaveClockDivisor() runs in the next
    // transfer or reset.
    clockDivisor_ = code;
    clockDivisorSet_ = true;
}

double FtdiMPSSESpiModeSlave::getClockFrequency() const {
    return FtdiMPSSESpiMode::masterClockValue.calcByParameter(clockDivisorSet_ ? clockDivisor_
                                                                               : master_.clockDivisor_);
}

void FtdiMPSSESpiModeSlave::setSpiMode(spi::Mode mode) {
    if (mode == master_.spiMode_) {
        // The bus is in that mode already; the slave's own commands follow it too.
        spiMode_ = mode;
        return;
    }
    // Tested before anything is stored, so a refused mode leaves the slave, the clock pin and the
    // master as they were.
    if (mode != spi::Mode::Mode0 && mode != spi::Mode::Mode2) {
        modeNotSupported();
    }
    spiMode_ = mode;
    master_.clockPin_.configAsOutput(true);
    master_.clockPin_.set(mode == spi::Mode::Mode2);
    master_.spiMode_ = mode;
}

void FtdiMPSSESpiModeSlave::setSlaveSelectInverted(bool inverted) {
    // The pin keeps its present level until the next select or deselect.
    slaveSelectInverted_ = inverted;
}

bool FtdiMPSSESpiModeSlave::isSlaveSelectInverse() const {
    return slaveSelectInverted_;
}

// Sets the pin at once, while queueSelect() places the change in the command stream. A caller can
// hold the slave selected this way across several transfer() calls with `select` false.
void FtdiMPSSESpiModeSlave::selectSlave() {
    slaveSelected_ = true;
    slaveSelectPin_.set(selectLevel());
}

void FtdiMPSSESpiModeSlave::deselectSlave() {
    slaveSelected_ = false;
    slaveSelectPin_.set(!selectLevel());
}

bool FtdiMPSSESpiModeSlave::isSlaveSelected() const {
    return slaveSelected_;
}

gpio::OutputPin* FtdiMPSSESpiModeSlave::getSlaveSelectPin() const {
    return &slaveSelectPin_;
}

// The mode's share of an opcode, to be combined with the direction bits: with the 0x30 of
// dataCommand(), Mode0 gives 0x35 and Mode2 gives 0x30. Other modes throw, which is why callers
// ask for it before they queue anything.
unsigned char FtdiMPSSESpiModeSlave::getSpiModeOpCodePart() const {
    switch (spiMode_) {
        case spi::Mode::Mode0:
            return 0x05;
        case spi::Mode::Mode2:
            return 0x00;
        default:
            modeNotSupported();
    }
}

unsigned char FtdiMPSSESpiModeSlave::dataCommand() const {
    return getSpiModeOpCodePart() | 0x30;
}

void FtdiMPSSESpiModeSlave::resetDevice() {
    master_.resetDevice();
    // The master has just resent the divisor the bus had before, which may belong to another
    // slave.
    enableSlaveClockDivisor();
}

void FtdiMPSSESpiModeSlave::enableSlaveClockDivisor() {
    if (master_.clockDivisor_ == clockDivisor_) {
        return;
    }
    // A slave without a frequency of its own ends up sending nothing. Say it was created at
    // divisor 0 and the bus is now at 5: getClockFrequency() returns the bus clock of 1 MHz, which
    // maps back to code 5, and the master sees no change.
    master_.setClockFrequency(getClockFrequency());
}

void FtdiMPSSESpiModeSlave::queueSelect(bool selected) {
    slaveSelected_ = selected;
    // Buffered so that the edge keeps its place between the data commands around it.
    slaveSelectPin_.set_buffered(selected ? selectLevel() : !selectLevel());
}

void FtdiMPSSESpiModeSlave::queuePause(std::uint64_t clocks, unsigned char byteOpcode,
                                       unsigned char bitOpcode) {
    if (clocks == 0) {
        return;
    }
    const PauseShape shape = pauseShape(clocks);
    writePause(master_.mpsse_.appendToBuffer(shape.commandBytes(), 0, true), shape, byteOpcode, bitOpcode);
}

void FtdiMPSSESpiModeSlave::queueMessage(const Words& message, unsigned char dataCommand, bool answers) {
    // An empty message still produces a select and a deselect, with no clocks between them.
    queueSelect(true);
    // An empty message clocks nothing: a length field cannot count 0 bytes.
    if (!message.empty()) {
        unsigned char* command = master_.mpsse_.appendToBuffer(
            message.size() + 3, answers ? static_cast<unsigned>(message.size()) : 0u, true);
        std::copy(message.begin(), message.end(), writeHead(command, dataCommand, message.size()));
    }
    queueSelect(false);
}

std::uint64_t FtdiMPSSESpiModeSlave::pacedGapClocks(std::size_t messageLength, double frequency) const {
    const double c = getClockFrequency();
    // The gap before a message plus that message's own 8 clocks per byte and the select time make
    // up one period. At a 1 MHz clock, 1000 messages per second and 10 bytes, that is 1000 - 80 -
    // 6 = 914 microseconds, or about 914 clocks. If the message alone takes longer than the
    // period, the result is negative and clockCount() makes it 0, so messages follow each other
    // without a pause.
    const double gap =
        1.0 / frequency - 8.0 * static_cast<double>(messageLength) / c - kSelectHandlingSeconds;
    return clockCount(c * gap);
}

std::vector<FtdiMPSSESpiModeSlave::Words> FtdiMPSSESpiModeSlave::collectReplies(
    const std::vector<const Words*>& messages) {
    std::size_t total = 0;
    for (const Words* message : messages) {
        total += message->size();
    }
    // One read covers all the messages, and the stream has no marks between them, so the pieces
    // are cut by message length alone. Lengths 2, 0 and 3 take bytes 0-1, nothing and bytes 2-4;
    // the empty piece keeps the result's indexes in step with the messages.
    const std::vector<unsigned char> reply = master_.mpsse_.readNextResponse(static_cast<unsigned>(total));
    std::vector<Words> pieces;
    pieces.reserve(messages.size());
    std::size_t pos = 0;
    for (const Words* message : messages) {
        // The subtraction cannot wrap, because earlier rounds moved `pos` only over bytes that
        // were there.
        if (reply.size() - pos < message->size()) {
            throw exception::CommunicationFailed();
        }
        pieces.emplace_back(reply.begin() + static_cast<std::ptrdiff_t>(pos),
                            reply.begin() + static_cast<std::ptrdiff_t>(pos + message->size()));
        pos += message->size();
    }
    return pieces;
}

FtdiMPSSESpiModeSlave::Words FtdiMPSSESpiModeSlave::transfer(const Words& message, bool select) {
    enableSlaveClockDivisor();
    // Returns before the select is touched, so an empty message gives no select pulse here, unlike
    // in the batch calls.
    if (message.empty()) {
        return {};
    }
    if (message.size() > kMaxSingleMessage) {
        throw exception::CommunicationFailed("SPI frame to large");
    }
    // Fetched before the exchange begins, so an unsupported mode throws with nothing queued.
    const unsigned char command = dataCommand();
    const FtdiMPSSE::Exchange exchange(master_.mpsse_);
    if (select) {
        queueSelect(true);
    }
    unsigned char* bytes =
        master_.mpsse_.appendToBuffer(message.size() + 3, static_cast<unsigned>(message.size()), true);
    std::copy(message.begin(), message.end(), writeHead(bytes, command, message.size()));
    if (select) {
        queueSelect(false);
    }
    master_.mpsse_.flushWriteBuffer();
    return master_.mpsse_.readNextResponse(static_cast<unsigned>(message.size()));
}

namespace {
void refuseOversized(const std::vector<std::vector<unsigned char>>& messages) {
    for (const auto& message : messages) {
        if (message.size() > kMaxCommandBytes) {
            throw exception::CommunicationFailed("SPI frame to large");
        }
    }
}
}  // namespace

std::vector<FtdiMPSSESpiModeSlave::Words> FtdiMPSSESpiModeSlave::transfers(const std::vector<Words>& messages,
                                                                           double frequency) {
    enableSlaveClockDivisor();
    refuseOversized(messages);
    const unsigned char command = dataCommand();
    const FtdiMPSSE::Exchange exchange(master_.mpsse_);
    // Points into the caller's messages, which have to stay unchanged until the replies are cut.
    std::vector<const Words*> order;
    order.reserve(messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i) {
        // Pauses lie between messages: none comes before the first or after the last.
        if (i > 0) {
            queuePause(pacedGapClocks(messages[i].size(), frequency), 0x11, 0x13);
        }
        queueMessage(messages[i], command, true);
        order.push_back(&messages[i]);
    }
    Ftdi& ftdi = master_.mpsse_.ftdi();
    ftdi.setTimeouts(0, 100);
    master_.mpsse_.flushWriteBuffer();
    // Set again before collectReplies() reads; the values above are for the flush.
    ftdi.setTimeouts(100, 100);
    return collectReplies(order);
}

void FtdiMPSSESpiModeSlave::writeOnlyTransfers(const std::vector<Words>& messages) {
    // A negative frequency makes each gap negative, so no pauses are queued.
    writeOnlyTransfers(messages, -1.0);
}

void FtdiMPSSESpiModeSlave::writeOnlyTransfers(const std::vector<Words>& messages, double frequency) {
    enableSlaveClockDivisor();
    refuseOversized(messages);
    const bool mode0 = getSpiModeOpCodePart() == 0x05;
    const unsigned char byteOpcode = mode0 ? 0x11 : 0x10;
    const unsigned char bitOpcode = mode0 ? 0x13 : 0x12;
    const FtdiMPSSE::Exchange exchange(master_.mpsse_);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (i > 0) {
            queuePause(pacedGapClocks(messages[i].size(), frequency), byteOpcode, bitOpcode);
        }
        // Queued with no answer bytes expected, so there is nothing to read after the flush.
        queueMessage(messages[i], byteOpcode, false);
    }
    master_.mpsse_.ftdi().setTimeouts(0, 100);
    master_.mpsse_.flushWriteBuffer();
}

std::vector<FtdiMPSSESpiModeSlave::Words> FtdiMPSSESpiModeSlave::transfersWithPause(
    const std::vector<Words>& first, double pause, const std::vector<Words>& second) {
    enableSlaveClockDivisor();
    refuseOversized(first);
    refuseOversized(second);
    const unsigned char command = dataCommand();
    // At 1 MHz a pause of 0.5 s is 500000 clocks, sent as 62500 zero bytes. A negative pause, or
    // one of more than 2147483647 clocks, becomes 0 and queues nothing.
    const std::uint64_t clocks = clockCount(getClockFrequency() * pause);
    const FtdiMPSSE::Exchange exchange(master_.mpsse_);
    std::vector<const Words*> order;
    order.reserve(first.size() + second.size());
    for (const Words& message : first) {
        queueMessage(message, command, true);
        order.push_back(&message);
    }
    // The slave is deselected during the pause, since queueMessage() ends each message with a
    // deselect.
    queuePause(clocks, 0x11, 0x13);
    for (const Words& message : second) {
        queueMessage(message, command, true);
        order.push_back(&message);
    }
    Ftdi& ftdi = master_.mpsse_.ftdi();
    ftdi.setTimeouts(0, 100);
    master_.mpsse_.flushWriteBuffer();
    ftdi.setTimeouts(100, 100);
    return collectReplies(order);
}

unsigned FtdiMPSSESpiModeSlave::calculateMinimumBufferSizeForDelayClocksCommandsFromTime(
    double seconds) const {
    // Also true for NaN, which must not reach the integer conversion below.
    if (!(seconds > 0.0)) {
        return 0;
    }
    const double clocks = std::floor(seconds * getClockFrequency());
    // Capped before the cast, since converting a double too large for the integer type is
    // undefined. Even the capped count needs only 536895490 bytes of commands, which fits the
    // return type.
    const std::uint64_t count = clocks >= 4294967295.0 ? 4294967295u : static_cast<std::uint64_t>(clocks);
    if (count == 0) {
        return 0;
    }
    return static_cast<unsigned>(pauseShape(count).commandBytes());
}

unsigned FtdiMPSSESpiModeSlave::generateDelayClocksCommandsFromTime(unsigned char* buffer, unsigned size,
                                                                    double seconds) const {
    const unsigned minimum = calculateMinimumBufferSizeForDelayClocksCommandsFromTime(seconds);
    // Comes before the buffer check, so a pause shorter than one clock may be passed with a null
    // buffer.
    if (minimum == 0) {
        return 0;
    }
    if (size < minimum || buffer == nullptr) {
        throw std::overflow_error("Buffer size to small");
    }
    const unsigned char part = getSpiModeOpCodePart();
    // Has to match the count in calculateMinimumBufferSizeForDelayClocksCommandsFromTime(),
    // because the buffer was checked against that size and writePause() does no check of its own.
    const double clocks = std::floor(seconds * getClockFrequency());
    const std::uint64_t count = clocks >= 4294967295.0 ? 4294967295u : static_cast<std::uint64_t>(clocks);
    return static_cast<unsigned>(writePause(buffer, pauseShape(count), part | 0x10, part | 0x12));
}

unsigned FtdiMPSSESpiModeSlave::transferMessage(spi::Transfer* transfers, unsigned count) {
    enableSlaveClockDivisor();
    const unsigned char part = getSpiModeOpCodePart();
    if (transfers == nullptr) {
        return 0;
    }
    // Every message is checked before anything is queued, so a refused array leaves nothing
    // behind for the next flush.
    for (unsigned i = 0; i < count; ++i) {
        const spi::Transfer& t = transfers[i];
        // An entry with no data pointer is passed over entirely, in the queueing loop too: its
        // select toggle and its pause are dropped, and it is not counted.
        if (t.txData == nullptr && t.rxData == nullptr) {
            continue;
        }
        if (t.wordLength != 8) {
            throw exception::CommunicationFailed("SPI word length not supported");
        }
        if (t.wordSize != 1 || (t.rxData != nullptr && t.rxWordSize != 1)) {
            throw exception::CommunicationFailed("SPI word size not supported");
        }
        if (t.length > kMaxCommandBytes) {
            throw exception::CommunicationFailed("SPI frame to large");
        }
    }
    FtdiMPSSE& mpsse = master_.mpsse_;
    const FtdiMPSSE::Exchange exchange(mpsse);
    std::uint64_t answerTotal = 0;
    unsigned completed = 0;
    for (unsigned i = 0; i < count; ++i) {
        const spi::Transfer& t = transfers[i];
        if (t.txData == nullptr && t.rxData == nullptr) {
            continue;
        }
        // Without the toggle the select line stays as it is, so several entries can share one
        // selection made by selectSlave().
        if (t.toggleSlaveSelect) {
            queueSelect(true);
        }
        if (t.length > 0) {
            // 0x10 is added when there is data to send and 0x20 when there is data to receive. In
            // Mode0 that gives 0x15 for sending, 0x25 for receiving and 0x35 for both.
            const auto opcode = static_cast<unsigned char>(part | (t.txData != nullptr ? 0x10 : 0) |
                                                           (t.rxData != nullptr ? 0x20 : 0));
            // Only sent data takes room after the 3-byte head; a receive-only entry is the head
            // alone, with its length given as expected answer bytes.
            unsigned char* command = mpsse.appendToBuffer(3 + (t.txData != nullptr ? t.length : 0u),
                                                          t.rxData != nullptr ? t.length : 0u, false);
            unsigned char* data = writeHead(command, opcode, t.length);
            if (t.txData != nullptr) {
                std::memcpy(data, t.txData, t.length);
            }
        }
        if (t.rxData == nullptr) {
            // Entries that only send are counted as they are queued; receiving ones are counted
            // once their bytes have been copied out.
            ++completed;
        } else {
            answerTotal += t.length;
        }
        if (t.toggleSlaveSelect) {
            queueSelect(false);
        }
        if (t.pauseAfter > 0) {
            const unsigned size = calculateMinimumBufferSizeForDelayClocksCommandsFromTime(t.pauseAfter);
            // Zero when the pause is shorter than one clock.
            if (size > 0) {
                // The commands of the same pause fill exactly `size` bytes.
                generateDelayClocksCommandsFromTime(mpsse.appendToBuffer(size, 0, true), size, t.pauseAfter);
            }
        }
    }
    Ftdi& ftdi = mpsse.ftdi();
    ftdi.setTimeouts(0, 100);
    mpsse.flushWriteBufferInOneStream();
    ftdi.setTimeouts(100, 100);
    if (answerTotal == 0) {
        return completed;
    }
    const std::vector<unsigned char> reply = mpsse.readNextResponse(static_cast<unsigned>(answerTotal));
    // Tested before the first copy, so on a short reply no rxData buffer has been written. The
    // reset sets up the pins, clock and mode again before the exception leaves.
    if (reply.size() < answerTotal) {
        resetDevice();
        throw exception::CommunicationFailed();
    }
    std::size_t pos = 0;
    for (unsigned i = 0; i < count; ++i) {
        const spi::Transfer& t = transfers[i];
        if (t.rxData == nullptr) {
            continue;
        }
        // Walks the entries in queueing order, so `pos` meets each one's answer bytes where the
        // bridge returned them.
        std::memcpy(t.rxData, reply.data() + pos, t.length);
        pos += t.length;
        ++completed;
    }
    return completed;
}

}  // namespace usb
