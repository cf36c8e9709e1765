#include "interface/usb/ftdi/ftdi_mpsse.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "common/communication_exceptions.h"
#include "common/utilities.h"

namespace usb {

namespace {

const std::string& deviceDescription() {
    static const std::string description = "ZI3V A";
    return description;
}

constexpr unsigned char kSendImmediate = 0x87;
constexpr std::size_t kPortionBytes = 64;
constexpr std::size_t kOneStreamPortionBytes = 128;
constexpr std::uint32_t kDrainAtBytes = 384;
constexpr unsigned kPolls = 500;
// Once a response wait has run out, the bridge is taken as not answering: until it answers
// again, a wait gives it a little more than one latency period (16 ms) instead of the full
// 500 polls, so that an operation on a lost adapter ends after its first time-out.
constexpr unsigned kPollsWhileLost = 20;
constexpr std::uint32_t kStaleBytes = 64;

}  // namespace

FtdiMPSSE::FtdiMPSSE() {
    inputBuffer_.reserve(512);
    ftdi_ = std::make_unique<Ftdi>();
    if (ftdi_->open(deviceDescription().c_str()) != FT_OK &&
        ftdi_->open(deviceDescription().c_str()) != FT_OK) {
        throw exception::OpenFail("ZI3V connection fail");
    }
    // The device information must be readable; its values are not needed here.
    getSerialString();
    ftdi_->purge(FT_PURGE_RX);
    ftdi_->purge(FT_PURGE_TX);
    enterMpsseMode();
}

FtdiMPSSE::~FtdiMPSSE() {
    try {
        ftdi_->close();
    } catch (...) {
        // A library without FT_Close: the binding unloads it all the same.
    }
}

void FtdiMPSSE::enterMpsseMode() {
    ftdi_->setLatencyTimer(16);
    ftdi_->setBitMode(0, FT_BITMODE_RESET);
    ftdi_->setBitMode(0, FT_BITMODE_MPSSE);
    std::uint32_t written = 0;
    ftdi_->write(&kSendImmediate, 1, &written);
    ftdi_->setTimeouts(readTimeoutMs_, writeTimeoutMs_);
    // Whatever arrives within the read time-out is stale.
    unsigned char scratch[kStaleBytes];
    std::uint32_t read = 0;
    ftdi_->read(scratch, kStaleBytes, &read);
    ftdi_->setTimeouts(readTimeoutMs_, writeTimeoutMs_);
}

void FtdiMPSSE::resetDevice() {
    ports_ = PortBytes{};
    clearQueue();
    pendingResponseBytes_ = 0;
    inputBuffer_.clear();
    if (ftdi_->resetDevice() != FT_OK) {
        throw exception::OpenFail("Device reset failed");
    }
    ftdi_->purge(FT_PURGE_RX | FT_PURGE_TX);
    enterMpsseMode();
}

FtdiMPSSE::Exchange::Exchange(FtdiMPSSE& engine) noexcept
    : engine_(engine), ports_(engine.ports_), exceptions_(std::uncaught_exceptions()) {}

FtdiMPSSE::Exchange::~Exchange() {
    if (std::uncaught_exceptions() > exceptions_) {
        engine_.abandonExchange(ports_);
    }
}

void FtdiMPSSE::abandonExchange(const PortBytes& before) noexcept {
    // Commands queued before the failure must not go out with the next exchange, and answers
    // of commands that went out must not be taken for the next exchange's. The pin bytes go
    // back to what the bridge was last sent as a whole exchange.
    ports_ = before;
    clearQueue();
    pendingResponseBytes_ = 0;
    inputBuffer_.clear();
    try {
        ftdi_->purge(FT_PURGE_TX);
        ftdi_->purge(FT_PURGE_RX);
    } catch (...) {
        // A library without FT_Purge: nothing more can be dropped.
    }
}

void FtdiMPSSE::writeToBuffer(const std::vector<unsigned char>& command, unsigned responseLength) {
    writeToBuffer(command.data(), static_cast<unsigned>(command.size()), responseLength, true);
}

void FtdiMPSSE::writeToBuffer(const unsigned char* data, unsigned length, unsigned responseLength,
                              bool sendImmediate) {
    if (length > 0) {
        std::memcpy(appendToBuffer(length, responseLength, sendImmediate), data, length);
    } else {
        appendToBuffer(0, responseLength, sendImmediate);
    }
}

unsigned char* FtdiMPSSE::appendToBuffer(std::size_t length, unsigned responseLength, bool sendImmediate) {
    // The entry first: when there is no room for the bytes, nothing names them.
    const std::size_t begin = queuedBytes_.size();
    commandQueue_.push_back({begin, length, responseLength, sendImmediate});
    try {
        queuedBytes_.resize(begin + length);
    } catch (...) {
        commandQueue_.pop_back();
        throw;
    }
    return queuedBytes_.data() + begin;
}

void FtdiMPSSE::clearQueue() {
    commandQueue_.clear();
    queuedBytes_.clear();
}

void FtdiMPSSE::discardAnswers() {
    clearQueue();
    pendingResponseBytes_ = 0;
    inputBuffer_.clear();
    ftdi_->purge(FT_PURGE_RX);
}

void FtdiMPSSE::discardUnsent() {
    // Part of a command may have reached the bridge; purging its transmit side drops it, so that
    // the bridge does not take the next command's bytes as the rest of it.
    ftdi_->purge(FT_PURGE_TX);
    discardAnswers();
}

void FtdiMPSSE::throwFtdiError(Ftdi::Status status) {
    throw communication_interface::Exception("Ftdi error: " + std::to_string(status));
}

void FtdiMPSSE::throwReadFailure(Ftdi::Status status) {
    // A failed call of the driver is a failure of the USB link, not of the chip's answers; the
    // answers it left behind must not reach a later request.
    discardAnswers();
    throw exception::CommunicationFailed("Ftdi error: " + std::to_string(status));
}

unsigned FtdiMPSSE::responsePolls() const {
    return answersLost_ ? kPollsWhileLost : kPolls;
}

void FtdiMPSSE::flushWriteBuffer() {
    std::vector<unsigned char>& stream = portion_;
    stream.clear();
    const std::size_t entries = commandQueue_.size();
    for (std::size_t i = 0; i < entries; ++i) {
        const QueuedCommand& entry = commandQueue_[i];
        stream.insert(stream.end(), bytesOf(entry), bytesOf(entry) + entry.length);
        bool readNow = false;
        if (entry.responseLength != 0) {
            if (entry.sendImmediate) {
                stream.push_back(kSendImmediate);
                readNow = true;
            } else {
                pendingResponseBytes_ += entry.responseLength;
                readNow = pendingResponseBytes_ >= kDrainAtBytes;
            }
        }
        if (i + 1 < entries && stream.size() <= kPortionBytes) {
            continue;
        }
        std::uint32_t written = 0;
        const Ftdi::Status status =
            ftdi_->write(stream.data(), static_cast<std::uint32_t>(stream.size()), &written);
        if (status != FT_OK || written < stream.size()) {
            discardUnsent();
            throw exception::CommunicationFailed();
        }
        stream.clear();
        if (readNow) {
            readInBuffer();
            pendingResponseBytes_ = 0;
        }
    }
    clearQueue();
}

void FtdiMPSSE::flushWriteBufferInOneStream() {
    std::vector<unsigned char>& portion = portion_;
    portion.clear();
    std::uint32_t runningSum = 0;
    bool readNow = false;
    const std::size_t entries = commandQueue_.size();
    for (std::size_t j = 0; j < entries; ++j) {
        const bool last = j + 1 == entries;
        const QueuedCommand& entry = commandQueue_[j];
        portion.insert(portion.end(), bytesOf(entry), bytesOf(entry) + entry.length);
        pendingResponseBytes_ += entry.responseLength;
        runningSum += entry.responseLength;
        if (runningSum > kDrainAtBytes) {
            runningSum = entry.responseLength;
            portion.push_back(kSendImmediate);
            readNow = true;
        }
        if (!readNow && !last && portion.size() + commandQueue_[j + 1].length <= kOneStreamPortionBytes) {
            continue;
        }
        if (last) {
            portion.push_back(kSendImmediate);
        }
        std::uint32_t written = 0;
        const Ftdi::Status status =
            ftdi_->write(portion.data(), static_cast<std::uint32_t>(portion.size()), &written);
        if (status != FT_OK || written < portion.size()) {
            discardUnsent();
            throw exception::CommunicationFailed();
        }
        portion.clear();
        if (readNow) {
            readInBuffer(pendingResponseBytes_);
            pendingResponseBytes_ = 0;
            readNow = false;
        }
    }
    if (pendingResponseBytes_ != 0) {
        readInBuffer(pendingResponseBytes_);
        pendingResponseBytes_ = 0;
    }
    clearQueue();
}

void FtdiMPSSE::readInBuffer() {
    std::uint32_t waiting = 0;
    const unsigned polls = responsePolls();
    for (unsigned poll = 0; poll < polls; ++poll) {
        if (poll > 0) {
            zemo::system::sleepMs(1);
        }
        if (const Ftdi::Status status = ftdi_->getQueueStatus(&waiting); status != FT_OK) {
            throwReadFailure(status);
        }
        if (waiting > 0) {
            break;
        }
    }
    if (waiting == 0) {
        return;
    }
    answersLost_ = false;
    readInBuffer(waiting);
}

void FtdiMPSSE::readInBuffer(unsigned count) {
    if (count == 0) {
        return;
    }
    const std::size_t before = inputBuffer_.size();
    inputBuffer_.resize(before + count);
    std::uint32_t read = 0;
    const Ftdi::Status status = ftdi_->read(inputBuffer_.data() + before, count, &read);
    inputBuffer_.resize(before + (status == FT_OK ? std::min<std::uint32_t>(read, count) : 0));
    if (status != FT_OK) {
        throwReadFailure(status);
    }
}

std::vector<unsigned char> FtdiMPSSE::readNextResponse(unsigned count) {
    // An empty buffer goes to the bridge even for 0 bytes, so that call collects what waits there.
    // The bytes that come are read behind those in the buffer, and the first `count` of them all
    // are handed out; the rest stays for the next response.
    auto handOut = [this](std::size_t n) {
        std::vector<unsigned char> result(inputBuffer_.begin(),
                                          inputBuffer_.begin() + static_cast<std::ptrdiff_t>(n));
        inputBuffer_.erase(inputBuffer_.begin(), inputBuffer_.begin() + static_cast<std::ptrdiff_t>(n));
        return result;
    };
    if (!inputBuffer_.empty() && inputBuffer_.size() >= count) {
        return handOut(count);
    }
    const std::size_t have = inputBuffer_.size();
    std::uint32_t waiting = 0;
    bool complete = false;
    const unsigned polls = responsePolls();
    for (unsigned poll = 0; poll < polls; ++poll) {
        if (poll > 0) {
            zemo::system::sleepMs(1);
        }
        if (const Ftdi::Status status = ftdi_->getQueueStatus(&waiting); status != FT_OK) {
            throwReadFailure(status);
        }
        if (have + waiting >= count) {
            complete = true;
            break;
        }
    }
    if (!complete) {
        std::uint32_t rx = 0, tx = 0, events = 0;
        ftdi_->getStatus(&rx, &tx, &events);
        unsigned char scratch[kStaleBytes];
        std::uint32_t read = 0;
        ftdi_->read(scratch, kStaleBytes, &read);
        discardAnswers();
        answersLost_ = true;
        // A time-out, as the libusb adapters report an answer that does not come: the bridge took
        // the request but nothing answered it.
        throw exception::Timeout("Ftdi wait for response data timeout");
    }
    answersLost_ = false;
    if (waiting > 0) {
        inputBuffer_.resize(have + waiting);
        std::uint32_t read = 0;
        const Ftdi::Status status = ftdi_->read(inputBuffer_.data() + have, waiting, &read);
        if (status != FT_OK) {
            throwReadFailure(status);
        }
        if (read < waiting) {
            discardAnswers();
            throw exception::CommunicationFailed("Ftdi read fail");
        }
    }
    return handOut(std::min<std::size_t>(count, inputBuffer_.size()));
}

std::vector<unsigned char> FtdiMPSSE::readLastResponse() {
    readInBuffer();
    std::vector<unsigned char> result;
    result.swap(inputBuffer_);
    inputBuffer_.reserve(512);
    return result;
}

void FtdiMPSSE::purgeReadBuffer() {
    ftdi_->purge(FT_PURGE_RX);
    inputBuffer_.clear();
}

std::string FtdiMPSSE::getDriverVersionString() {
    try {
        Ftdi library;
        std::uint32_t v = 0;
        library.getLibraryVersion(&v);
        return std::to_string((v >> 16) & 0xF) + "." + std::to_string((v >> 8) & 0xFF) + "." +
               std::to_string(v & 0xFF);
    } catch (...) {
        return "-";
    }
}

std::string FtdiMPSSE::getCurrentDriverVersionString() const {
    std::uint32_t v = 0;
    ftdi_->getDriverVersion(&v);
    auto field = [](std::uint32_t x) {
        return zemo::to_hex_string<std::uint8_t, 2>(static_cast<std::uint8_t>(x), 2, zemo::HexUpperDigits,
                                                    "");
    };
    return field((v >> 16) & 0xF) + "." + field((v >> 8) & 0xFF) + "." + field(v & 0xFF);
}

std::string FtdiMPSSE::getSerialString() const {
    std::uint32_t type = 0;
    std::uint32_t id = 0;
    char serial[FT_SERIAL_NUMBER_SIZE] = {};
    char description[FT_DESCRIPTION_SIZE] = {};
    if (const Ftdi::Status status = ftdi_->getDeviceInfo(&type, &id, serial, description, nullptr);
        status != FT_OK) {
        throwFtdiError(status);
    }
    // The library fills the field; it need not end in a terminator.
    return std::string(serial, strnlen(serial, sizeof serial));
}

double FtdiMPSSE::clockFrequencyForClockDivisorParameter(unsigned short divisor) {
    return kBaseClockHz / (static_cast<double>(divisor) + 1.0);
}

unsigned short FtdiMPSSE::nearestClockDivisorParameter(double frequency) {
    if (!(frequency > 0.0)) {
        return 0;
    }
    const double divisor = std::round(kBaseClockHz / frequency) - 1.0;
    if (divisor <= 0.0) {
        return 0;
    }
    if (divisor >= 65535.0) {
        return 65535;
    }
    return static_cast<unsigned short>(divisor);
}

std::tuple<unsigned short, unsigned int> FtdiMPSSE::optimalDelayClockParameter(double seconds) {
    if (seconds == 0.0) {
        return {0, 0};
    }
    unsigned short bestDivisor = 0;
    unsigned int bestCount = 0;
    double bestError = 0.0;
    for (unsigned int n = 1; n <= 8; ++n) {
        const unsigned short divisor = nearestClockDivisorParameter(n / seconds);
        const double error = std::fabs(n / clockFrequencyForClockDivisorParameter(divisor) - seconds);
        if (bestCount == 0 || error < bestError) {
            bestDivisor = divisor;
            bestCount = n;
            bestError = error;
        }
    }
    return {bestDivisor, bestCount};
}

}  // namespace usb
