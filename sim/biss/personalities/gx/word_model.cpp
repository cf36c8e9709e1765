#include "sim/biss/personalities/gx/word_model.h"

#include <algorithm>

namespace sim::gx {

namespace {

constexpr std::size_t kImageWords = 0x4100 / 2;

std::uint64_t mask(std::uint32_t bits) {
    return bits >= 64 ? ~0ull : (1ull << bits) - 1;
}

}  // namespace

WordModel::WordModel(std::uint16_t id, std::uint16_t revision)
    : words_(kImageWords, 0), id_(id), revision_(revision) {}

bool WordModel::exists(std::uint16_t address) {
    return (address % 2 == 0 && address <= kLastWord) || address == kIdWord || address == kRevisionWord;
}

std::uint16_t WordModel::word(std::uint16_t address) const {
    if (address == kIdWord) {
        return id_;
    }
    if (address == kRevisionWord) {
        return revision_;
    }
    return exists(address) ? words_[address / 2] : 0;
}

void WordModel::setWord(std::uint16_t address, std::uint16_t value) {
    if (address == kIdWord) {
        id_ = value;
    } else if (address == kRevisionWord) {
        revision_ = value;
    } else if (exists(address)) {
        words_[address / 2] = value;
    }
}

void WordModel::writeWord(std::uint16_t address, std::uint16_t value) {
    if (address != kIdWord && address != kRevisionWord && kept_.count(address) == 0) {
        setWord(address, value);
    }
}

void WordModel::keepWord(std::uint16_t address, bool keep) {
    if (keep) {
        kept_.insert(address);
    } else {
        kept_.erase(address);
    }
}

void WordModel::setSsi(bool on) {
    const std::uint16_t old = word(0x0018);
    setWord(0x0018, static_cast<std::uint16_t>(on ? old | 0x0100 : old & ~0x0100));
}

std::uint32_t WordModel::stepsPerRevolution() const {
    const std::uint32_t n = (static_cast<std::uint32_t>(word(0x001E) & 0x3FF) << 16) | word(0x001C);
    return n == 0 ? (1u << 26) : n;
}

std::uint32_t WordModel::singleturnBits() const {
    const std::uint32_t n = stepsPerRevolution();
    std::uint32_t bits = 0;
    while (bits < 26 && (1u << bits) < n) {
        ++bits;
    }
    return bits;
}

void WordModel::setPosition(std::uint32_t singleturn, std::uint32_t multiturn) {
    position_ = (static_cast<std::uint64_t>(multiturn) << 32) | singleturn;
}

// The position is kept as singleturn step (low half) and multiturn count (high half); a step past
// the end of a revolution carries into the multiturn count.
void WordModel::advance() {
    if (speed_ == 0) {
        return;
    }
    const std::int64_t n = stepsPerRevolution();
    const std::int64_t steps = static_cast<std::int64_t>(position_ & 0xFFFFFFFFu) % n + speed_;
    std::int64_t turns = steps / n;
    std::int64_t rest = steps % n;
    if (rest < 0) {
        rest += n;
        --turns;
    }
    const auto multiturn = static_cast<std::uint32_t>(static_cast<std::int64_t>(position_ >> 32) + turns);
    setPosition(static_cast<std::uint32_t>(rest), multiturn);
}

// Counting direction (word 0x0018 bit 6): the chip counts the singleturn step backwards.
std::uint32_t WordModel::singleturn() const {
    const std::uint32_t n = stepsPerRevolution();
    const std::uint32_t step = static_cast<std::uint32_t>(position_ & 0xFFFFFFFFu) % n;
    return (word(0x0018) & 0x0040) != 0 ? (n - step) % n : step;
}

std::uint32_t WordModel::multiturn() const {
    return static_cast<std::uint32_t>(position_ >> 32);
}

std::uint32_t WordModel::angle26() const {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(singleturn()) << 26) /
                                      stepsPerRevolution());
}

std::uint32_t WordModel::angle32() const {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(singleturn()) << 32) /
                                      stepsPerRevolution());
}

// The frame from the lowest bit up. BiSS: the 6-bit field (with the 16-bit CRC), the frame-variant
// bits (1 or 6), nW, nE, the singleturn and the multiturn fields, cut to the data length. SSI:
// singleturn and multiturn only, the data length shortened by 2, 3 or 8 bits by the variant. The
// error and warning bits are sent active low, as BiSS sensors do (our choice).
PositionFrame WordModel::frame() const {
    const std::uint16_t flags = word(0x001A);
    const std::uint32_t variant = (flags >> 2) & 0x3;
    const bool crc16 = (flags & 0x0010) != 0;
    const std::uint32_t dataLength = (word(0x0028) & 0x3F) + 1u;

    PositionFrame frame;
    frame.ssi = ssi();
    std::uint64_t value = 0;
    std::uint32_t shift = 0;
    auto put = [&](std::uint64_t field, std::uint32_t bits) {
        if (shift < 64) {
            value |= (field & mask(bits)) << shift;
        }
        shift += bits;
    };
    if (frame.ssi) {
        frame.length = dataLength - std::min<std::uint32_t>(dataLength - 1, variant == 0   ? 2
                                                                            : variant == 1 ? 3
                                                                                           : 8);
    } else {
        frame.length = dataLength;
        frame.crcPolynomial = crc16 ? 0x190D9 : 0x43;
        if (crc16) {
            put(field6_, 6);
        }
        if (variant == 1) {
            put(variantBits_, 1);
        } else if (variant == 2) {
            put(variantBits_, 6);
        }
        put(warning_ ? 0 : 1, 1);
        put(error_ ? 0 : 1, 1);
    }
    put(singleturn(), singleturnBits());
    put(multiturn(), multiturnBits());
    frame.data = value & mask(frame.length);
    return frame;
}

}  // namespace sim::gx
