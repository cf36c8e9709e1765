// The GX HID adapter's report protocol. Output report: report id 0, marker 0x05, 0x00, the
// sequence byte, a length byte (1 for commands 1 and 2, 16 for the others), then a 60-byte
// command block whose byte 0 is the command id and whose fields are little-endian at fixed
// offsets. Input report: marker 0x05, a byte the host ignores, the request's sequence byte, a
// byte the host ignores, then the 60-byte reply block. Kind B puts a channel word (sensor index
// times 64) at block offsets 1..2 of its register and measurement commands and shifts their later
// fields by two bytes.
#include "hid/adapter.h"

#include <algorithm>
#include <cstring>

#include "hid/word_store.h"

namespace sim::hid {

namespace {

constexpr std::uint8_t kMarker = 0x05;
constexpr std::uint8_t kWrongMarker = 0x06;

constexpr std::uint8_t kVersion = 1;
constexpr std::uint8_t kNoPayload = 2;
constexpr std::uint8_t kSetMode = 10;
constexpr std::uint8_t kSetValue = 11;
constexpr std::uint8_t kStart = 12;
constexpr std::uint8_t kSlaveCount = 14;
constexpr std::uint8_t kPosition = 20;
constexpr std::uint8_t kCapturedPosition = 22;
constexpr std::uint8_t kNormalizedAngle = 23;
constexpr std::uint8_t kSignedValues = 24;
constexpr std::uint8_t kReadWord = 25;
constexpr std::uint8_t kWriteWord = 26;

using Block = std::array<std::uint8_t, kBlockSize>;

std::uint16_t get16(const std::uint8_t* block, std::size_t offset) {
    return static_cast<std::uint16_t>(block[offset] | (block[offset + 1] << 8));
}

std::uint32_t get32(const std::uint8_t* block, std::size_t offset) {
    return static_cast<std::uint32_t>(get16(block, offset)) |
           (static_cast<std::uint32_t>(get16(block, offset + 2)) << 16);
}

void put16(Block& block, std::size_t offset, std::uint16_t value) {
    block[offset] = static_cast<std::uint8_t>(value);
    block[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(Block& block, std::size_t offset, std::uint32_t value) {
    put16(block, offset, static_cast<std::uint16_t>(value));
    put16(block, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

/// The wire form of the signed-values command: value 1 in data bits 0..13, value 2 in status
/// bits 16..29, value 3 in status bits 8..15 and value 4 in status bits 0..5, two's complement
/// cut to the field; the other bits are 0.
Reading packSignedValues(const SignedValues& values) {
    Reading reading;
    reading.data = static_cast<std::uint32_t>(values.value1) & 0x3FFFu;
    reading.status = ((static_cast<std::uint32_t>(values.value2) & 0x3FFFu) << 16) |
                     ((static_cast<std::uint32_t>(values.value3) & 0xFFu) << 8) | (values.value4 & 0x3Fu);
    return reading;
}

}  // namespace

bool Adapter::Fault::take() {
    if (count == 0) {
        return false;
    }
    if (skip > 0) {
        --skip;
        return false;
    }
    if (count > 0) {
        --count;
    }
    return true;
}

Adapter::Adapter(int id, int kind, std::optional<std::string> serial)
    : id(id), kind(kind), serial(std::move(serial)), path("sim-hid-" + std::to_string(id)) {
    channels.push_back(std::make_shared<WordStore>());
}

void Adapter::setChannels(std::size_t count) {
    const std::size_t old = channels.size();
    channels.resize(count);
    for (std::size_t i = old; i < count; ++i) {
        channels[i] = std::make_shared<WordStore>();
    }
}

void Adapter::log(int direction, const std::uint8_t* bytes, std::size_t length) {
    if (entries.size() == kLogCapacity) {
        entries.pop_front();
    }
    entries.push_back({direction, Report(bytes, bytes + length)});
}

// Modes 0..3 and the set value carry no meaning the host relies on; the simulated adapter reads
// them so: mode 0 is idle, modes 1 and 2 measure continuously, mode 3 measures once started
// (command 12, which also captures every sensor's position). An adapter that does not measure
// answers the measurement commands with zero words. The set value (the host sends a rate or a
// clock) is only recorded. Register reads and writes work in every mode.
bool Adapter::measuring() const {
    return mode == 1 || mode == 2 || (mode == 3 && started);
}

std::optional<Block> Adapter::answer(const std::uint8_t* block, std::uint8_t lengthByte) {
    const std::uint8_t command = block[0];
    // The length byte must be the one the command takes, otherwise the adapter ignores the
    // report (our choice: a strict adapter shows a wrong length at once as a missing reply).
    const std::uint8_t expectedLength = (command == kVersion || command == kNoPayload) ? 1 : 16;
    if (lengthByte != expectedLength) {
        return std::nullopt;
    }
    // Replies the host does not decode repeat the request block (our choice); the others start
    // from the command id in byte 0 and zeros.
    Block reply{};
    reply[0] = command;
    Block echo{};
    std::memcpy(echo.data(), block, kBlockSize);

    switch (command) {
        case kVersion:
            put16(reply, 1, version);
            return reply;
        case kNoPayload:
            return echo;
        case kSetMode:
            // A mode above 3 is refused by the adapter: its mode stays (our choice).
            if (block[1] <= 3) {
                mode = block[1];
                started = false;
            }
            return echo;
        case kSetValue:
            value = get32(block, 1);
            return echo;
        case kStart:
            // Outside mode 3 a start does nothing (our choice).
            if (mode == 3) {
                started = true;
                for (const auto& sensor : channels) {
                    if (sensor) {
                        sensor->capture();
                    }
                }
            }
            return echo;
        case kSlaveCount: {
            if (kind != SIM_HID_KIND_B) {
                return std::nullopt;  // kind A has no such command: no reply (our choice)
            }
            std::size_t sensors = 0;
            for (const auto& sensor : channels) {
                sensors += sensor ? 1 : 0;
            }
            // Flag 0 with the sensors times 64, or flag 1 (no slave) with count 0.
            std::pair<std::uint16_t, std::uint16_t> words =
                sensors == 0
                    ? std::pair<std::uint16_t, std::uint16_t>{1, 0}
                    : std::pair<std::uint16_t, std::uint16_t>{0, static_cast<std::uint16_t>(sensors * 64)};
            if (slaveCountReply) {
                words = *slaveCountReply;
            }
            put16(reply, 1, words.first);
            put16(reply, 3, words.second);
            return reply;
        }
        case kPosition:
        case kCapturedPosition:
        case kNormalizedAngle:
        case kSignedValues:
        case kReadWord:
        case kWriteWord:
            break;
        default:
            return std::nullopt;  // unknown command: no reply (our choice)
    }

    // Sensor commands. Kind B: the channel word at 1..2 selects the sensor (its low 6 bits are
    // ignored, our choice) and every later field lies two bytes further on.
    std::size_t shift = 0;
    std::size_t channel = 0;
    if (kind == SIM_HID_KIND_B) {
        const std::uint16_t word = get16(block, 1);
        channel = word >> 6;
        shift = 2;
        put16(reply, 1, word);
    }
    // A channel without a sensor answers zero words (our choice: an empty line reads as zeros).
    Sensor* sensor = channel < channels.size() ? channels[channel].get() : nullptr;
    if (command == kWriteWord) {
        if (sensor != nullptr) {
            sensor->writeWord(get16(block, 5 + shift), get16(block, 3 + shift));
        }
        return echo;
    }
    Reading reading;
    if (sensor != nullptr) {
        if (command == kReadWord) {
            reading = sensor->readWord(get16(block, 1 + shift));
        } else if (measuring()) {
            switch (command) {
                case kPosition:
                    reading = sensor->position();
                    break;
                case kCapturedPosition:
                    reading = sensor->capturedPosition();
                    break;
                case kNormalizedAngle:
                    reading = sensor->normalizedAngle();
                    break;
                default:
                    reading = packSignedValues(sensor->signedValues());
                    break;
            }
        }
    }
    put32(reply, 3 + shift, reading.status);
    put32(reply, 7 + shift, reading.data);
    return reply;
}

std::optional<Report> Adapter::take(const Report& report, sim_hid_counters& counters) {
    // Report id 0, marker 0x05 and byte 2 of 0; anything else is not the adapter's protocol and
    // goes unanswered.
    const std::uint8_t* block = report.data() + 5;
    if (report.size() != kOutputReportSize || report[1] != kMarker || report[2] != 0) {
        ++counters.ignored_reports;
        return std::nullopt;
    }
    ++counters.commands[block[0]];
    const auto replyBlock = answer(block, report[4]);
    if (!replyBlock) {
        ++counters.ignored_reports;
        return std::nullopt;
    }
    Report reply(kInputReportSize, 0);
    reply[0] = kMarker;
    reply[2] = report[3];
    std::copy(replyBlock->begin(), replyBlock->end(), reply.begin() + 4);

    const bool hadPrevious = lastReply_.has_value();
    const Report previous = lastReply_.value_or(Report{});
    lastReply_ = reply;
    if (faults[SIM_HID_FAULT_NO_REPLY].take()) {
        return std::nullopt;
    }
    if (faults[SIM_HID_FAULT_LATE_REPLY].take()) {
        if (hadPrevious) {
            reply = previous;
        } else {
            reply[2] = static_cast<std::uint8_t>(report[3] - 1);
        }
    }
    if (faults[SIM_HID_FAULT_WRONG_MARKER].take()) {
        reply[0] = kWrongMarker;
    }
    if (replyLengthCount != 0) {
        if (replyLengthCount > 0) {
            --replyLengthCount;
        }
        reply.resize(replyLength, 0);
    }
    return reply;
}

}  // namespace sim::hid
