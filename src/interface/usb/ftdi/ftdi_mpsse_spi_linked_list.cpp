// The linked-list transfers of the SPI slave: a whole list of messages goes out with one USB
// write while a reader thread collects the answers, so that the bridge's answer buffer never
// fills up during a long stream.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "common/communication_exceptions.h"
#include "interface/usb/ftdi/ftdi_mpsse_spi_mode_slave.h"

namespace usb {

namespace {

// Bounds the walk over a list whose next pointers form a loop; a list reaching this count is
// refused before anything is sent.
constexpr std::size_t kNumberOfTransfersEndlessThreshold = 1000000;
// A data command carries its length minus one in 16 bits, so 65536 bytes (0xFFFF) is the most that
// one command can move.
constexpr std::size_t kMaxCommandBytes = 65536;
constexpr std::size_t kInitialBufferBytes = 4096;
constexpr unsigned kReadPiece = 256000;
constexpr double kSelectSeconds = 0.000003;
constexpr unsigned char kSetClockDivisor = 0x86;
constexpr unsigned char kSendImmediate = 0x87;

// Runs in the sizing passes, before any pin byte changes or any byte is sent. A message of length
// 0 may have null buffers, since it only toggles the select pin.
void checkMessage(const spi::Master_Transfer* node) {
    const spi::Message* message = node->message;
    if (message == nullptr || (message->length > 0 && (message->txData == nullptr || message->rxData == nullptr))) {
        throw std::invalid_argument("SPI transfer list message without buffers");
    }
    if (message->length > kMaxCommandBytes) {
        throw exception::CommunicationFailed("SPI frame to large");
    }
}

// Rounds down to whole milliseconds and adds a margin of 100, so 0.25 s gives 350 ms. Negative
// durations count as 0, and the result is capped at the largest 32-bit value because converting a
// larger double would be undefined.
std::uint32_t timeoutMs(double seconds) {
    const double ms = std::floor(std::max(0.0, seconds) * 1000.0) + 100.0;
    return ms >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(ms);
}

}  // namespace

// Reads until size bytes have arrived or three reads have come back short; full reads use up no
// try. For 600000 bytes it asks for 256000, 256000 and 88000. The counter and status are plain
// variables, so the starting thread may look at them only after joining.
void transfer_readThreadFunc(Ftdi* ftdi, unsigned char* buffer, unsigned size, unsigned* received,
                             std::uint32_t* status) {
    try {
        unsigned tries = 3;
        while (*received < size && tries > 0) {
            const unsigned ask = std::min(kReadPiece, size - *received);
            std::uint32_t got = 0;
            *status = ftdi->read(buffer + *received, ask, &got);
            // Keeps the counter from passing size, which would make the unsigned subtraction above
            // wrap.
            got = std::min(got, ask);
            *received += got;
            if (got < ask) {
                --tries;
            }
        }
    } catch (...) {
        // A read that throws ends the thread; the caller sees the bytes counted so far.
    }
}

// Sends tx while a second thread fills rx, whose size says how many answer bytes are expected. The
// reader starts before the write, so answers are drained while commands are still going out. It
// holds pointers to rx and to locals of this method, so each way out after its start joins it
// first.
void FtdiMPSSESpiModeSlave::runStream(const std::vector<unsigned char>& tx, std::vector<unsigned char>& rx,
                                      std::uint32_t timeout) {
    Ftdi& ftdi = master_.mpsse_.ftdi();
    ftdi.setTimeouts(timeout, timeout);
    unsigned received = 0;
    std::uint32_t readStatus = 0;
    std::thread reader(transfer_readThreadFunc, &ftdi, rx.data(), static_cast<unsigned>(rx.size()), &received,
                       &readStatus);
    Ftdi::Status writeStatus = FT_OK;
    std::uint32_t written = 0;
    try {
        writeStatus = ftdi.write(tx.data(), static_cast<std::uint32_t>(tx.size()), &written);
    } catch (...) {
        // Destroying a thread that is still joinable would terminate the program, so the join
        // comes before the rethrow.
        reader.join();
        throw;
    }
    reader.join();
    // The write is judged first, because commands that never went out also leave the reader short
    // of answers.
    if (writeStatus != FT_OK || written < tx.size()) {
        resetDevice();
        throw exception::CommunicationFailed();
    }
    if (readStatus != FT_OK) {
        resetDevice();
        throw communication_interface::Exception("Ftdi error: " + std::to_string(readStatus));
    }
    // Checked before anything is handed out, so no message receives bytes that never came.
    if (received < rx.size()) {
        resetDevice();
        throw exception::DataLoss();
    }
}

// Walks the list three times: to check and size it, to build the stream, and to hand out the
// answers. All three must agree on which nodes have a pause, or the answer offsets shift. Returns
// 0 for a null list or a first node without a message, and 1 on success; a later node without a
// message throws.
int FtdiMPSSESpiModeSlave::transfer(spi::Master_Transfer* list) {
    if (list == nullptr || list->message == nullptr) {
        return 0;
    }
    // Held to the end of the hand-out, because the stream and its answers sit in member buffers
    // that the next call clears and refills.
    std::lock_guard<platform::Lock> lock(transferMutex_);
    txBuffer_.clear();
    rxBuffer_.clear();
    if (txBuffer_.capacity() == 0) {
        txBuffer_.reserve(kInitialBufferBytes);
    }
    if (rxBuffer_.capacity() == 0) {
        rxBuffer_.reserve(kInitialBufferBytes);
    }
    const unsigned char part = getSpiModeOpCodePart();
    // Shifts bytes out and in together, so each message returns as many bytes as it sends.
    const unsigned char dataCommand = part | 0x30;
    // Only clocks bits in, so a pause of 1 to 8 clocks returns a single byte.
    const unsigned char delayCommand = (part & 0x04) | 0x22;
    const double c = getClockFrequency();

    // Sizing pass: every node, its pause, and the node count.
    struct Pause {
        unsigned short divisor;
        unsigned int clocks;
    };
    std::vector<Pause> pauses;
    std::size_t sendSize = 0;
    std::size_t receiveSize = 0;
    std::size_t nodes = 0;
    for (const spi::Master_Transfer* node = list; node != nullptr; node = node->next) {
        if (++nodes >= kNumberOfTransfersEndlessThreshold) {
            throw exception::CommunicationFailed("Endless SPI transfer not supported");
        }
        checkMessage(node);
        const std::uint32_t length = node->message->length;
        const double slot = node->timeSlot > 0 ? node->timeSlot : 0.0;
        // The time slot includes the data time: a slot of 100 µs with 10 bytes at 1 MHz leaves 20
        // µs, which one clock at divisor 119 (50 kHz) can fill.
        double gap = slot - 8.0 * length / c;
        // Written as a negation so that NaN also becomes 0; a gap of 0 yields 0 clocks and thus no
        // pause.
        if (!(gap > 0)) {
            gap = 0;
        }
        const auto [divisor, clocks] = FtdiMPSSE::optimalDelayClockParameter(gap);
        pauses.push_back({divisor, clocks});
        // Nine bytes are two select commands of 3 each plus the 3-byte data header. An empty
        // message uses only 6, so this is an upper bound.
        sendSize += length + 9;
        receiveSize += length;
        // No pause follows the last node. The 8 bytes are two clock commands of 3 and a delay
        // command of 2.
        if (node->next != nullptr && clocks != 0) {
            sendSize += 8;
            receiveSize += 1;
        }
    }
    // The extra byte holds the closing send-immediate.
    txBuffer_.resize(sendSize + 1);
    rxBuffer_.resize(receiveSize);

    // Building pass, with the estimated duration of the stream.
    auto& ports = master_.mpsse_.ports();
    // The clock restored after a pause: the one this slave's messages run at.
    const std::uint16_t slaveDivisor = clockDivisorSet_ ? clockDivisor_ : master_.clockDivisor_;
    std::size_t pos = 0;
    double t = 0.0;
    std::size_t index = 0;
    for (const spi::Master_Transfer* node = list; node != nullptr; node = node->next, ++index) {
        const spi::Message& message = *node->message;
        const Pause& pause = pauses[index];
        // Also updates the engine's value byte, so the stored levels match the end of the stream
        // once it is built.
        pos += slaveSelectPin_.writeSetCommand(&txBuffer_[pos], 3, selectLevel(), &ports.lowByteValue,
                                               &ports.highByteValue, &ports.lowByteDirection,
                                               &ports.highByteDirection);
        t += kSelectSeconds;
        // Length 0 must send no data command, because 0 - 1 would wrap to 0xFFFF and announce
        // 65536 bytes.
        if (message.length > 0) {
            txBuffer_[pos++] = dataCommand;
            // Length minus one, low byte first: 256 bytes become 0xFF 0x00.
            txBuffer_[pos++] = static_cast<unsigned char>((message.length - 1) & 0xFF);
            txBuffer_[pos++] = static_cast<unsigned char>(((message.length - 1) >> 8) & 0xFF);
            std::memcpy(&txBuffer_[pos], message.txData, message.length);
            pos += message.length;
        }
        t += 8.0 * message.length / c;
        pos += slaveSelectPin_.writeSetCommand(&txBuffer_[pos], 3, !selectLevel(), &ports.lowByteValue,
                                               &ports.highByteValue, &ports.lowByteDirection,
                                               &ports.highByteDirection);
        t += kSelectSeconds;
        if (node->next != nullptr && pause.clocks != 0) {
            // The bus clock drops to the delay divisor, the pause clocks are clocked in (one
            // answer byte) and the slave's clock comes back.
            txBuffer_[pos++] = kSetClockDivisor;
            txBuffer_[pos++] = static_cast<unsigned char>(pause.divisor & 0xFF);
            txBuffer_[pos++] = static_cast<unsigned char>(pause.divisor >> 8);
            txBuffer_[pos++] = delayCommand;
            // The count is also sent minus one, so 1 to 8 clocks become 0 to 7.
            txBuffer_[pos++] = static_cast<unsigned char>(pause.clocks - 1);
            // Without this the next message would run at the pause's clock.
            txBuffer_[pos++] = kSetClockDivisor;
            txBuffer_[pos++] = static_cast<unsigned char>(slaveDivisor & 0xFF);
            txBuffer_[pos++] = static_cast<unsigned char>(slaveDivisor >> 8);
        }
        t += pause.clocks / FtdiMPSSE::clockFrequencyForClockDivisorParameter(pause.divisor);
    }
    slaveSelected_ = false;
    txBuffer_[pos++] = kSendImmediate;
    // Cuts off the unused part of the estimate, since runStream sends the full size of the buffer.
    txBuffer_.resize(pos);
    // The stream sets the clock only around pauses, so the first message needs the slave's clock
    // beforehand.
    enableSlaveClockDivisor();

    runStream(txBuffer_, rxBuffer_, timeoutMs(t));

    // Hand-out; the answer byte of a pause belongs to no message.
    std::size_t at = 0;
    std::size_t handed = 0;
    index = 0;
    for (const spi::Master_Transfer* node = list; node != nullptr; node = node->next, ++index) {
        const spi::Message& message = *node->message;
        if (rxBuffer_.size() - at < message.length) {
            resetDevice();
            throw communication_interface::Exception("Internal rx transfer memory size error");
        }
        if (message.length > 0) {
            std::memcpy(message.rxData, &rxBuffer_[at], message.length);
        }
        at += message.length;
        // Skips the pause byte under the same condition that added it. With lengths 4 and 2 and a
        // pause between them, bytes 0 to 3 go to the first message, 4 is dropped, and 5 and 6 go
        // to the second.
        if (node->next != nullptr && pauses[index].clocks != 0) {
            ++at;
        }
        ++handed;
    }
    if (handed != nodes) {
        resetDevice();
        throw communication_interface::Exception("Internal transfer error");
    }
    return 1;
}

// Sends the first count nodes back to back, each with its own message and select pulse but without
// pauses. It uses local buffers instead of the members that transfer fills. A count of 0 succeeds
// without sending; a list that ends early throws before any pin byte changes.
int FtdiMPSSESpiModeSlave::transferFirstMessageMultiple(spi::Master_Transfer* list, unsigned count) {
    if (list == nullptr || list->message == nullptr) {
        return 0;
    }
    if (count == 0) {
        return 1;
    }
    const unsigned char dataCommand = getSpiModeOpCodePart() | 0x30;
    const double c = getClockFrequency();
    // Sized from every node sent, so a longer later message or a short list cannot overrun.
    std::size_t sendSize = 0;
    std::size_t receiveSize = 0;
    const spi::Master_Transfer* node = list;
    for (unsigned i = 0; i < count; ++i, node = node->next) {
        if (node == nullptr) {
            throw std::invalid_argument("SPI transfer list shorter than count");
        }
        checkMessage(node);
        sendSize += node->message->length + 9;
        receiveSize += node->message->length;
    }
    std::vector<unsigned char> tx(sendSize + 1);
    std::vector<unsigned char> rx(receiveSize);
    auto& ports = master_.mpsse_.ports();
    std::size_t pos = 0;
    node = list;
    for (unsigned i = 0; i < count; ++i, node = node->next) {
        const spi::Message& message = *node->message;
        pos += slaveSelectPin_.writeSetCommand(&tx[pos], 3, selectLevel(), &ports.lowByteValue, &ports.highByteValue,
                                               &ports.lowByteDirection, &ports.highByteDirection);
        if (message.length > 0) {
            tx[pos++] = dataCommand;
            tx[pos++] = static_cast<unsigned char>((message.length - 1) & 0xFF);
            tx[pos++] = static_cast<unsigned char>(((message.length - 1) >> 8) & 0xFF);
            std::memcpy(&tx[pos], message.txData, message.length);
            pos += message.length;
        }
        pos += slaveSelectPin_.writeSetCommand(&tx[pos], 3, !selectLevel(), &ports.lowByteValue,
                                               &ports.highByteValue, &ports.lowByteDirection,
                                               &ports.highByteDirection);
    }
    slaveSelected_ = false;
    tx[pos++] = kSendImmediate;
    tx.resize(pos);
    enableSlaveClockDivisor();
    const double slot = list->timeSlot;
    // The first node's slot only lengthens the time-out here. Ten messages totalling 1000 bytes at
    // 1 MHz with a 1 ms slot give 8 ms + 10 * 1.006 ms = 18.06 ms, hence 118 ms.
    const double seconds = 8.0 * static_cast<double>(receiveSize) / c + count * (slot + 0.000006);
    runStream(tx, rx, timeoutMs(seconds));

    std::size_t at = 0;
    node = list;
    for (unsigned i = 0; i < count; ++i, node = node->next) {
        const spi::Message& message = *node->message;
        // An empty last message would otherwise index one past the end of rx.
        if (message.length > 0) {
            std::memcpy(message.rxData, &rx[at], message.length);
        }
        // No pause bytes lie between the answers, so the offset grows by the message length alone.
        at += message.length;
    }
    return 1;
}

}  // namespace usb
