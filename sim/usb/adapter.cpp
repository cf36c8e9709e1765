#include "usb/adapter.h"

#include <algorithm>

namespace sim::usb {

namespace {

// Status/control bits as they sit in the header bytes (bit n: byte 3 - n / 8, bit n mod 8).
constexpr std::uint8_t kByte2TimestampOn = 0x02;
constexpr std::uint8_t kByte3ResetAsynchronous = 0x20;
constexpr std::uint8_t kByte3ResetTimestamp = 0x40;
constexpr std::uint8_t kStatusRegister = 0xF0;

constexpr int kModeRead = 1;
constexpr int kModeWrite = 2;
constexpr int kModeMultiCycle = 9;

}  // namespace

Adapter::Adapter(int id, std::uint16_t vendorId, std::uint16_t productId, std::string manufacturer,
                 std::string product, std::optional<std::string> serial, std::shared_ptr<Qz4Chip> chip)
    : id(id),
      vendorId(vendorId),
      productId(productId),
      manufacturer(std::move(manufacturer)),
      product(std::move(product)),
      serial(std::move(serial)),
      device{this},
      chip(std::move(chip)) {}

int Adapter::takeCallFault(int call) {
    CallFault& fault = callFaults.at(static_cast<std::size_t>(call));
    if (fault.count == 0) {
        return 0;
    }
    if (fault.skip > 0) {
        --fault.skip;
        return 0;
    }
    if (fault.count > 0) {
        --fault.count;
    }
    return fault.code;
}

int Adapter::out(const std::uint8_t* data, int length, int* transferred, sim_usb_counters& counters) {
    *transferred = 0;
    ++counters.out_transfers;
    if (!outSequence.empty()) {
        const int code = outSequence.front();
        outSequence.pop_front();
        if (code != 0) {
            return code;
        }
    } else if (outFault.count != 0) {
        if (outFault.count > 0) {
            --outFault.count;
        }
        return outFault.code;
    }
    if (length < 0 || length > kOutCapacity) {
        ++counters.malformed_packages;
        return LIBUSB_ERROR_IO;
    }
    if (shortOuts > 0) {
        --shortOuts;
        *transferred = length / 2;
        counters.out_bytes += static_cast<std::uint64_t>(*transferred);
        return LIBUSB_SUCCESS;
    }
    *transferred = length;
    counters.out_bytes += static_cast<std::uint64_t>(length);
    requests.emplace_back(data, data + length);
    takePackage(data, static_cast<std::size_t>(length), counters);
    return LIBUSB_SUCCESS;
}

int Adapter::in(std::uint8_t* data, int length, int* transferred, sim_usb_counters& counters) {
    *transferred = 0;
    ++counters.in_transfers;
    if (!inSequence.empty()) {
        const int code = inSequence.front();
        inSequence.pop_front();
        if (code != 0) {
            return code;
        }
    } else if (inFault.count != 0) {
        if (inFault.count > 0) {
            --inFault.count;
        }
        return inFault.code;
    }
    if (flood) {
        // An answer of a write that nobody asked for: register 0x00 and the status register.
        answer(static_cast<std::uint8_t>(kModeWrite << 4), 0x19, {{0x00, 0x00}, {kStatusRegister, 0x00}}, 0);
        stream_.insert(stream_.end(), package_.begin(), package_.end());
    }
    // A delayed answer arrives once its number of IN transfers has passed (after this one).
    struct ReleaseLate {
        Adapter& adapter;
        ~ReleaseLate() {
            if (!adapter.late_.empty() && --adapter.lateCountdown_ <= 0) {
                adapter.stream_.insert(adapter.stream_.end(), adapter.late_.begin(), adapter.late_.end());
                adapter.late_.clear();
            }
        }
    } releaseLate{*this};
    if (length <= 0) {
        return LIBUSB_SUCCESS;
    }
    streamCycles(static_cast<std::size_t>(length));
    std::size_t count = std::min(stream_.size(), static_cast<std::size_t>(length));
    if (fragment > 0) {
        count = std::min(count, static_cast<std::size_t>(fragment));
    }
    if (count == 0) {
        // A simulated transfer never blocks: nothing pending is a time-out at once.
        return LIBUSB_ERROR_TIMEOUT;
    }
    std::copy_n(stream_.begin(), count, data);
    stream_.erase(stream_.begin(), stream_.begin() + static_cast<std::ptrdiff_t>(count));
    *transferred = static_cast<int>(count);
    counters.in_bytes += count;
    // A full transfer with bytes still queued is reported as libusb reports a device that
    // had more to send than the buffer took; the rest stays queued for the next transfer.
    if (count == static_cast<std::size_t>(length) && !stream_.empty()) {
        return LIBUSB_ERROR_OVERFLOW;
    }
    return LIBUSB_SUCCESS;
}

void Adapter::takePackage(const std::uint8_t* data, std::size_t length, sim_usb_counters& counters) {
    // A package is a 4-byte header, byte 0 data bytes and the end mark FF FF FF FF; the
    // adapter ignores anything else.
    if (length < 8 || length != 4u + data[0] + 4u ||
        !std::all_of(data + length - 4, data + length, [](std::uint8_t b) { return b == 0xFF; })) {
        ++counters.malformed_packages;
        return;
    }
    const std::uint8_t byte2 = data[2];
    const std::uint8_t byte3 = data[3];
    if ((byte3 & kByte3ResetTimestamp) != 0) {
        timestamp = 0;
    }
    // Any new package ends a running multi-cycle read.
    cycles_.reset();
    if ((byte3 & kByte3ResetAsynchronous) != 0) {
        // The asynchronous part restarts: queued and delayed answers are gone, nothing answers.
        ++counters.control_packages;
        stream_.clear();
        late_.clear();
        return;
    }
    const std::size_t dataBytes = data[0];
    if (dataBytes % 2 != 0) {
        ++counters.malformed_packages;
        return;
    }
    const int mode = byte2 >> 4;
    // Answers carry the request's settings; the reset bits are never echoed.
    const std::uint8_t answerByte3 =
        static_cast<std::uint8_t>(byte3 & ~(kByte3ResetAsynchronous | kByte3ResetTimestamp));
    Pairs& pairs = pairs_;
    pairs.clear();
    bool namesStatus = false;
    for (std::size_t i = 0; i < dataBytes; i += 2) {
        pairs.emplace_back(data[4 + i], data[5 + i]);
        namesStatus = namesStatus || data[4 + i] == kStatusRegister;
    }
    switch (mode) {
        case kModeRead: {
            ++counters.requests;
            for (auto& [address, value] : pairs) {
                value = chip->readRegister(address);
            }
            if (!namesStatus) {
                pairs.emplace_back(kStatusRegister, chip->readRegister(kStatusRegister));
            }
            answer(byte2, answerByte3, pairs, timestamp);
            deliver(package_);
            break;
        }
        case kModeWrite: {
            ++counters.requests;
            for (const auto& [address, value] : pairs) {
                chip->writeRegister(address, value);
            }
            for (auto& [address, value] : pairs) {
                value = chip->readRegister(address);
            }
            pairs.emplace_back(kStatusRegister, chip->readRegister(kStatusRegister));
            answer(byte2, answerByte3, pairs, timestamp);
            deliver(package_);
            break;
        }
        case kModeMultiCycle: {
            ++counters.requests;
            Stream stream;
            for (const auto& pair : pairs) {
                stream.addresses.push_back(pair.first);
            }
            if (!namesStatus) {
                stream.addresses.push_back(kStatusRegister);
            }
            stream.byte2 = byte2;
            stream.byte3 = answerByte3;
            cycles_ = std::move(stream);
            break;
        }
        default:
            ++counters.malformed_packages;
            break;
    }
}

std::vector<std::uint8_t> Adapter::registersNamed(const std::vector<std::uint8_t>& package) {
    std::vector<std::uint8_t> named;
    if (package.size() < 8 || package.size() != 4u + package[0] + 4u ||
        (package[3] & kByte3ResetAsynchronous) != 0) {
        return named;
    }
    for (std::size_t i = 0; i + 1 < package[0]; i += 2) {
        named.push_back(package[4 + i]);
    }
    return named;
}

void Adapter::answer(std::uint8_t byte2, std::uint8_t byte3, const Pairs& pairs, std::uint32_t stamp) {
    std::vector<std::uint8_t>& package = package_;
    package.clear();
    package.push_back(static_cast<std::uint8_t>(2 * pairs.size() - 1));
    package.push_back(0);
    package.push_back(byte2);
    package.push_back(byte3);
    if ((byte2 & kByte2TimestampOn) != 0) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            package.push_back(static_cast<std::uint8_t>(stamp >> shift));
        }
    }
    for (const auto& [address, value] : pairs) {
        package.push_back(address);
        package.push_back(value);
    }
    package.insert(package.end(), 4, 0xFF);
}

void Adapter::deliver(const std::vector<std::uint8_t>& package) {
    if (dropAnswers > 0) {
        --dropAnswers;
        return;
    }
    if (delayNextAnswer > 0) {
        late_.insert(late_.end(), package.begin(), package.end());
        lateCountdown_ = delayNextAnswer;
        delayNextAnswer = 0;
        return;
    }
    stream_.insert(stream_.end(), package.begin(), package.end());
}

void Adapter::streamCycles(std::size_t wanted) {
    // The adapter runs one BiSS cycle per answer while the host keeps reading, up to its limit;
    // a live stream always has the next answer waiting beyond what a transfer takes.
    while (cycles_ && stream_.size() <= wanted) {
        if (cycles_->sent >= multiCycleLimit) {
            cycles_.reset();
            break;
        }
        chip->runCycle();
        Pairs& pairs = pairs_;
        pairs.clear();
        for (const std::uint8_t address : cycles_->addresses) {
            pairs.emplace_back(address, chip->readRegister(address));
        }
        ++cycles_->sent;
        answer(cycles_->byte2, cycles_->byte3, pairs, timestamp++);
        stream_.insert(stream_.end(), package_.begin(), package_.end());
    }
}

}  // namespace sim::usb
