/*
 * Collects MPSSE command bytes in buffers and writes each buffer to the FTDI bridge in one go. The
 * configuration words are only stored when set; mpsseStart and chipSelect turn them into pin,
 * clock and time-out settings, so they must be filled in beforehand. A session runs open,
 * mpsseStart, then queued bytes with send and read.
 */
#include "library/nl_1sl/ft_class.h"

#include "interface/usb/ftdi/ftdi.h"

namespace {

constexpr std::uint32_t kNoDevice = 1;  // FT_INVALID_HANDLE, before the first open
constexpr std::uint32_t kPurgeReceive = 1;
constexpr std::uint8_t kLatencyMs = 16;
constexpr std::uint8_t kSetLowPins = 0x80;
constexpr std::uint8_t kSetHighPins = 0x82;
constexpr std::uint8_t kSetClockDivisor = 0x86;
constexpr std::uint8_t kLoopbackOff = 0x85;
constexpr std::uint32_t kChipSelectBit = 0x08;

}  // namespace

FTClass::FTClass() = default;
FTClass::~FTClass() = default;

std::uint32_t FTClass::open(const char* description) {
    // Built in a local first, so a constructor that throws leaves the current binding in place.
    std::unique_ptr<Ftdi> fresh;
    try {
        fresh = std::make_unique<Ftdi>();
    } catch (...) {
        return kLibraryMissing;
    }
    // From here the previous binding is gone, even if opening the device then fails.
    ftdi_ = std::move(fresh);
    const std::uint32_t status = ftdi_->open(description);
    open_ = status == 0;
    std::uint32_t version = 0;
    ftdi_->getDriverVersion(&version);
    words_[9] = version;
    return status;
}

std::uint32_t FTClass::close() {
    if (!open_ || ftdi_ == nullptr) {
        return 0;
    }
    return ftdi_->close();
}

std::uint32_t FTClass::setConfigWord(std::uint32_t index, std::uint32_t value) {
    if (index >= kWords) {
        return kWordOutOfRange;
    }
    words_[index] = value;
    return 0;
}

std::uint32_t FTClass::getConfigWord(std::uint32_t index, std::uint32_t* value) const {
    *value = 0;
    if (index >= kWords) {
        return kWordOutOfRange;
    }
    *value = words_[index];
    return 0;
}

void FTClass::queue(std::uint8_t byte, std::size_t buffer) {
    // at() throws for a buffer index above 2.
    buffers_.at(buffer).push_back(byte);
}

bool FTClass::send(std::size_t buffer) {
    // The bytes are moved out before anything can fail, so a failed burst is never sent again with
    // the next one.
    const std::vector<std::uint8_t> copy = std::move(buffers_.at(buffer));
    buffers_[buffer].clear();
    if (ftdi_ == nullptr) {
        return false;
    }
    std::uint32_t written = 0;
    const std::uint32_t status = ftdi_->write(copy.data(), static_cast<std::uint32_t>(copy.size()), &written);
    return status == 0 && written == copy.size();
}

void FTClass::abandonQueued() noexcept {
    // Changes the stored word only; the pin itself follows with the next pin commands sent.
    words_[2] |= kChipSelectBit;
    for (auto& b : buffers_) {
        b.clear();
    }
}

std::uint32_t FTClass::read(std::uint8_t* buffer, std::uint32_t n) {
    if (ftdi_ == nullptr) {
        return kNoDevice;
    }
    std::uint32_t received = 0;
    const std::uint32_t status = ftdi_->read(buffer, n, &received);
    // D2XX reports success when a read times out with fewer bytes, so the count has to be compared
    // as well.
    if (status == 0 && received < n) {
        return kShortRead;
    }
    return status;
}

void FTClass::queuePins(std::size_t buffer) {
    // Each command byte is followed by value, then direction: words 2 and 3 of 0x08 and 0x0B give
    // 0x80, 0x08, 0x0B. Only the low eight bits of a word are sent.
    queue(kSetLowPins, buffer);
    queue(static_cast<std::uint8_t>(words_[2]), buffer);
    queue(static_cast<std::uint8_t>(words_[3]), buffer);
    queue(kSetHighPins, buffer);
    queue(static_cast<std::uint8_t>(words_[4]), buffer);
    queue(static_cast<std::uint8_t>(words_[5]), buffer);
}

std::uint32_t FTClass::chipSelect(bool high, bool sendNow) {
    // The other pins keep their state: 0x0B becomes 0x03 for low and 0x0B again for high.
    words_[2] = high ? words_[2] | kChipSelectBit : words_[2] & ~kChipSelectBit;
    queuePins(0);
    // Without sendNow the six bytes wait in buffer 0 and leave ahead of whatever is queued after
    // them.
    if (sendNow && (!send(0) || !purgeReceive())) {
        return kBurstFailed;
    }
    return 0;
}

bool FTClass::purgeReceive() {
    return ftdi_ != nullptr && ftdi_->purge(kPurgeReceive) == 0;
}

std::uint32_t FTClass::mpsseStart(std::uint8_t mode) {
    // Leftover bytes would otherwise go out ahead of the setup commands.
    for (auto& b : buffers_) {
        b.clear();
    }
    if (ftdi_ == nullptr) {
        return kNoDevice;
    }
    ftdi_->setLatencyTimer(kLatencyMs);
    // Mode 0 resets the bridge before the requested mode is set.
    ftdi_->setBitMode(0, 0);
    ftdi_->setBitMode(0, mode);
    const std::uint32_t status = ftdi_->setTimeouts(words_[8], words_[8]);
    queuePins(0);
    queue(kSetClockDivisor);
    queue(static_cast<std::uint8_t>(words_[6]));
    queue(static_cast<std::uint8_t>(words_[7]));
    queue(kLoopbackOff);
    // The purge follows the send, so later reads do not begin with bytes received before or during
    // setup. A failure here takes precedence over the time-out status.
    if (!send(0) || !purgeReceive()) {
        return kBurstFailed;
    }
    return status;
}
