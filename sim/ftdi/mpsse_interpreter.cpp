/*
 * Runs an MPSSE byte stream against simulated SPI devices. The stream is cut into commands, with
 * an unfinished one kept until the next piece, and each is executed at once: pin commands may
 * raise select edges, while clocking commands exchange data with the devices selected at that
 * moment and then report the bus time to all attached devices. Answers are appended to the
 * caller's vector, and send-immediate marks how many of them are released. Pin state, divisor and
 * loop-back last from command to command, so the order of the stream matters.
 */
#include "mpsse_interpreter.h"

#include <algorithm>
#include <array>

namespace sim::ftdi {

namespace {

// Bits of a data-clocking opcode (bit 7 clear).
constexpr std::uint8_t kBitMode = 0x02;
constexpr std::uint8_t kLsbFirst = 0x08;
constexpr std::uint8_t kWrite = 0x10;
constexpr std::uint8_t kRead = 0x20;
constexpr std::uint8_t kTms = 0x40;

// The bridge answers a command it does not know with 0xFA and the opcode.
constexpr std::uint8_t kBadCommand = 0xFA;

// Built at compile time: each round moves the lowest bit left in `v` to the end of the entry, so
// 0x01 becomes 0x80.
constexpr std::array<std::uint8_t, 256> kReversed = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned v = 0; v < 256; ++v) {
        for (unsigned i = 0; i < 8; ++i) {
            table[v] = static_cast<std::uint8_t>((table[v] << 1) | ((v >> i) & 1u));
        }
    }
    return table;
}();

std::uint8_t reverseBits(std::uint8_t v) {
    return kReversed[v];
}

// An opcode with the TMS bit is not taken as a data command, so it is answered as an unknown one.
bool isDataCommand(std::uint8_t op) {
    return (op & 0x80) == 0 && (op & kTms) == 0 && (op & (kWrite | kRead)) != 0;
}

}  // namespace

// Attached devices, outside input levels and the bus clock totals survive. The selects are updated
// last, because pins turned into inputs can change a device's select level.
void MpsseInterpreter::reset() {
    partial_.clear();
    lowValue_ = lowDirection_ = highValue_ = highDirection_ = 0;
    divisor_ = 0;
    loopback_ = false;
    updateSelects();
}

void MpsseInterpreter::attach(std::shared_ptr<SpiDevice> device, int selectPin, bool activeLow) {
    // Entered as not selected, so that updateSelects reports an edge at once if the pin is already
    // active.
    devices_.push_back({std::move(device), selectPin, activeLow, false});
    updateSelects();
}

std::size_t MpsseInterpreter::commandLength(const std::uint8_t* data, std::size_t available) {
    const std::uint8_t op = data[0];
    switch (op) {
        case 0x80:
        case 0x82:
        case 0x86:
            return 3;
        default:
            break;
    }
    // Unknown opcodes count as one byte too, so the stream goes on at the very next byte.
    if (!isDataCommand(op)) {
        return 1;
    }
    const bool write = (op & kWrite) != 0;
    if ((op & kBitMode) != 0) {
        return write ? 3 : 2;
    }
    if (!write) {
        return 3;
    }
    if (available < 3) {
        return 0;
    }
    // The length field holds the byte count less one, low byte first: 0x03 0x00 means 4 data
    // bytes, 7 bytes with the header.
    const std::size_t n = static_cast<std::size_t>(data[1] | (data[2] << 8)) + 1;
    return 3 + n;
}

void MpsseInterpreter::feed(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& answers,
                            std::size_t& releasedUpTo) {
    std::size_t i = 0;
    // Complete a command cut at the end of the previous piece first.
    while (!partial_.empty() && i < size) {
        // Adding one byte at a time lets the length be asked again once both length bytes are
        // there, and never takes in bytes of the next command.
        partial_.push_back(data[i++]);
        const std::size_t need = commandLength(partial_.data(), partial_.size());
        if (need != 0 && partial_.size() == need) {
            execute(partial_.data(), need, answers, releasedUpTo);
            partial_.clear();
        }
    }
    while (i < size) {
        const std::size_t need = commandLength(data + i, size - i);
        if (need == 0 || size - i < need) {
            partial_.assign(data + i, data + size);
            return;
        }
        execute(data + i, need, answers, releasedUpTo);
        i += need;
    }
}

void MpsseInterpreter::execute(const std::uint8_t* command, std::size_t /*length*/,
                               std::vector<std::uint8_t>& answers, std::size_t& releasedUpTo) {
    const std::uint8_t op = command[0];
    switch (op) {
        case 0x80:
            lowValue_ = command[1];
            lowDirection_ = command[2];
            updateSelects();
            return;
        case 0x82:
            highValue_ = command[1];
            highDirection_ = command[2];
            updateSelects();
            return;
        case 0x81:
            answers.push_back(pins(lowValue_, lowDirection_, lowInput_));
            return;
        case 0x83:
            answers.push_back(pins(highValue_, highDirection_, highInput_));
            return;
        case 0x84:
            loopback_ = true;
            return;
        case 0x85:
            loopback_ = false;
            return;
        case 0x86:
            divisor_ = static_cast<std::uint16_t>(command[1] | (command[2] << 8));
            return;
        case 0x87:
            // Answers appended later stay beyond the mark until another send-immediate. Without
            // one in the piece, the caller's value is left as it was.
            releasedUpTo = answers.size();
            return;
        default:
            break;
    }
    if (isDataCommand(op)) {
        clockData(command, answers);
        return;
    }
    answers.push_back(kBadCommand);
    answers.push_back(op);
}

// All eight bits are alike, so the bit order of the command makes no difference to it.
std::uint8_t MpsseInterpreter::idleMosi() const {
    // A read-only command leaves the data-out line (pin 1) where it is.
    return (lowValue_ & lowDirection_ & 0x02) != 0 ? 0xFF : 0x00;
}

void MpsseInterpreter::clockData(const std::uint8_t* command, std::vector<std::uint8_t>& answers) {
    const std::uint8_t op = command[0];
    const bool write = (op & kWrite) != 0;
    const bool read = (op & kRead) != 0;
    const bool lsbFirst = (op & kLsbFirst) != 0;
    // The selects do not change within a command: the devices selected for all of its bytes.
    std::vector<SpiDevice*>& selected = selectedScratch_;
    selected.clear();
    for (auto& d : devices_) {
        if (d.selected) {
            selected.push_back(d.device.get());
        }
    }
    SpiDevice* const* const selectedDevices = selected.data();
    const std::size_t selectedCount = selected.size();
    // MISO of a bus where no device is selected reads high (pulled up).
    auto drive = [&](std::uint8_t mosi) -> std::uint8_t {
        std::uint8_t miso = 0xFF;
        // Selected devices share the line, and a low from one of them wins: 0xF0 and 0x3C read as
        // 0x30.
        for (std::size_t i = 0; i < selectedCount; ++i) {
            miso &= selectedDevices[i]->exchange(mosi);
        }
        // In loop-back the devices still receive the byte, but the host reads back its own.
        return loopback_ ? mosi : miso;
    };

    if ((op & kBitMode) != 0) {
        const unsigned count = static_cast<unsigned>(command[1] & 0x07) + 1;
        std::uint8_t out = write ? command[2] : idleMosi();
        // Devices take the first bit at bit 7, so a byte sent least significant bit first is
        // turned round, and its answer turned back.
        if (lsbFirst) {
            out = reverseBits(out);
        }
        std::uint8_t in = static_cast<std::uint8_t>((1u << count) - 1u);
        for (std::size_t i = 0; i < selectedCount; ++i) {
            in &= selectedDevices[i]->exchangeBits(out, count);
        }
        // The sent bits are the top ones: 0xA0 with a count of 3 reads back as 0x05.
        if (loopback_) {
            in = static_cast<std::uint8_t>(out >> (8 - count));
        }
        // With a count of 3, an `in` of 0x06 is answered as 0x06, or as 0x60 when the least
        // significant bit comes first.
        if (read) {
            // Bits shift in at bit 0 when the first bit is the most significant one, and at
            // bit 7 the other way round.
            answers.push_back(lsbFirst ? reverseBits(in) : in);
        }
        passTime(count);
        return;
    }

    const std::size_t n = static_cast<std::size_t>(command[1] | (command[2] << 8)) + 1;
    for (std::size_t k = 0; k < n; ++k) {
        std::uint8_t out = write ? command[3 + k] : idleMosi();
        if (lsbFirst) {
            out = reverseBits(out);
        }
        std::uint8_t in = drive(out);
        if (read) {
            answers.push_back(lsbFirst ? reverseBits(in) : in);
        }
    }
    passTime(8 * static_cast<std::uint64_t>(n));
}

void MpsseInterpreter::passTime(std::uint64_t clocks) {
    // A divisor of 5 gives 1 MHz, so 8 clocks last 8 microseconds. The added 1 keeps divisor 0
    // valid, at 6 MHz.
    const double hertz = kBaseClockHz / (static_cast<double>(divisor_) + 1.0);
    busClocks_ += clocks;
    busSeconds_ += static_cast<double>(clocks) / hertz;
    for (auto& d : devices_) {
        d.device->clocked(clocks, hertz);
    }
}

void MpsseInterpreter::updateSelects() {
    for (auto& d : devices_) {
        const int pin = d.selectPin;
        const std::uint8_t value = pin < 8 ? lowValue_ : highValue_;
        const std::uint8_t direction = pin < 8 ? lowDirection_ : highDirection_;
        const std::uint8_t input = pin < 8 ? lowInput_ : highInput_;
        const bool level = ((pins(value, direction, input) >> (pin % 8)) & 1u) != 0;
        // An active-low device is selected when its level is 0, an active-high one when it is 1.
        const bool selected = level != d.activeLow;
        // Devices hear of changes only, so rewriting the same pin value does not restart a
        // message.
        if (selected != d.selected) {
            d.selected = selected;
            d.device->select(selected);
        }
    }
}

}  // namespace sim::ftdi
