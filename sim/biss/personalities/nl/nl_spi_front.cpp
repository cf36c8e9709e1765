/*
 * Answers an SPI master byte by byte, turning the exchanges into register accesses and sensor
 * frames of the shared chip model. Selecting the device restarts the byte count, the first byte
 * picks the command, and later bytes get their meaning from their position. Requests leave a
 * status and a data byte behind that outlive the selection, so the master can poll for them in a
 * later one.
 */
#include "sim/biss/personalities/nl/nl_spi_front.h"

namespace sim::nl {

namespace {

constexpr std::uint8_t kReadRequest = 0x97;
constexpr std::uint8_t kWriteRequest = 0xD2;
constexpr std::uint8_t kStatus = 0xAD;
constexpr std::uint8_t kBlockRead = 0x81;
constexpr std::uint8_t kBlockWrite = 0xCF;
constexpr std::uint8_t kSensor = 0xA6;
constexpr std::uint8_t kActivate = 0xB0;

}  // namespace

NlSpiFront::NlSpiFront(std::shared_ptr<NlChip> chip) : chip_(std::move(chip)) {}

// Leaves the chip model and the state of a selection in progress as they are.
void NlSpiFront::reset() {
    busyPolls = 0;
    finalStatus = kDataValid;
    stayBusy = false;
    queuedStatus.clear();
    busyLeft_ = 0;
    requestStatus_ = kDataValid;
    data_ = 0;
    activationSeen_ = false;
    activationMask_ = 0;
}

// Only the change from unselected to selected starts a new transfer; a repeated select keeps the
// byte position.
void NlSpiFront::select(bool selected) {
    if (selected && !selected_) {
        ++chip_->counters.spiTransfers;
        index_ = 0;
        command_ = 0;
    }
    selected_ = selected;
}

// The final status is fixed here, so a later change of finalStatus does not touch a pending
// request. Each request, block transfers included, uses up one queued status before finalStatus
// applies.
void NlSpiFront::startRequest(std::uint32_t busyExchanges, std::uint8_t data) {
    busyLeft_ = busyExchanges;
    if (queuedStatus.empty()) {
        requestStatus_ = finalStatus;
    } else {
        requestStatus_ = queuedStatus.front();
        queuedStatus.pop_front();
    }
    data_ = data;
}

// With busyPolls = 2, two polls answer busy and the third gives the final status. While stayBusy
// is set the countdown stands still.
std::uint8_t NlSpiFront::statusByte() {
    ++chip_->counters.spiStatusPolls;
    if (stayBusy) {
        return kBusy;
    }
    if (busyLeft_ > 0) {
        --busyLeft_;
        return kBusy;
    }
    return requestStatus_;
}

std::uint8_t NlSpiFront::exchange(std::uint8_t mosi) {
    const std::uint32_t index = index_++;
    if (index == 0) {
        command_ = mosi;
        if (command_ == kSensor) {
            // The frame is captured once with the command byte, so sensor changes during the
            // transfer cannot mix two positions.
            frame_ = chip_->spiFrame();
            ++chip_->counters.spiSensorReads;
        }
        return 0;
    }
    switch (command_) {
        case kReadRequest:
            if (index == 1) {
                // The register is read at once; busy only delays the status, and the data byte is
                // sent even while busy.
                startRequest(busyPolls, chip_->read(mosi, Front::Spi));
            }
            return 0;
        case kWriteRequest:
            if (index == 1) {
                address_ = mosi;
            } else if (index == 2) {
                chip_->write(address_, mosi, Front::Spi);
                startRequest(busyPolls, mosi);
            }
            return 0;
        case kStatus:
            if (index == 1) {
                return statusByte();
            }
            return index == 2 ? data_ : 0;
        case kBlockRead:
            if (index == 1) {
                address_ = mosi;
                startRequest(0, 0);
                return 0;
            }
            if (index >= 3) {
                // Byte 2 is a filler, so data starts at byte 3. The cast wraps the address after
                // 255.
                const auto value = chip_->read(static_cast<std::uint8_t>(address_ + (index - 3)), Front::Spi);
                data_ = value;
                return value;
            }
            return 0;
        case kBlockWrite:
            if (index == 1) {
                address_ = mosi;
                startRequest(0, 0);
            } else {
                // Data follows the address directly: with address 8, byte 4 goes to register 10.
                chip_->write(static_cast<std::uint8_t>(address_ + (index - 2)), mosi, Front::Spi);
                data_ = mosi;
            }
            return 0;
        case kSensor:
            return index - 1 < frame_.size() ? frame_[index - 1] : 0;
        case kActivate:
            if (index == 1) {
                activationSeen_ = true;
                activationMask_ = mosi;
            }
            return 0;
        default:
            return 0;  // an unknown command: the chip ignores the rest of the selection
    }
}

}  // namespace sim::nl
