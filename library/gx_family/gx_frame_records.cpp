/*
 * Keeps, per slave, a partial copy of the five words that shape a chip's position frame, each with
 * its own known flag, and derives frame layouts from it. Updates set or drop single words, and
 * every reader goes through the lookup that yields nothing for an unknown word. A position read
 * can thus ask which runs it lacks, feed the answers back in, and then take the layouts for the
 * whole line.
 */
#include "library/gx_family/gx_frame_records.h"

#include "library/gx_family/gx_position.h"

namespace gx {

namespace {

constexpr std::uint16_t kSsiBit = 0x0100;
constexpr std::uint16_t kNibbles = 0x000F;
constexpr std::uint16_t kCrc16Bit = 0x0010;
constexpr unsigned kVariantShift = 2;
constexpr std::uint16_t kVariantBits = 0x3;
constexpr std::uint16_t kLengthBits = 0x3F;
constexpr std::uint32_t kStepsHighBits = 0x3FF;

}  // namespace

// The position in the word list is also the index into a chip's value and known arrays. Any other
// address gives no index, so callers may pass every word they transfer and the ones that don't
// shape the frame are ignored.
std::optional<std::size_t> FrameRecords::indexOf(std::uint32_t address) {
    for (std::size_t i = 0; i < kWords.size(); ++i) {
        if (kWords[i] == address) {
            return i;
        }
    }
    return std::nullopt;
}

void FrameRecords::learnt(std::uint32_t slave, std::uint32_t address, std::uint16_t value) {
    if (slave >= kSlaves) {
        return;
    }
    if (const auto i = indexOf(address)) {
        chips_[slave].words[*i] = value;
        chips_[slave].known[*i] = true;
    }
}

void FrameRecords::unsure(std::uint32_t slave, std::uint32_t address) {
    if (slave >= kSlaves) {
        return;
    }
    if (const auto i = indexOf(address)) {
        chips_[slave].known[*i] = false;
    }
}

void FrameRecords::switchedToBiss(std::uint32_t slave) {
    // An unknown mode word stays unknown: clearing one bit says nothing about the multiturn
    // nibbles in the same word.
    if (const auto mode = word(slave, frame_word::kMode)) {
        learnt(slave, frame_word::kMode, static_cast<std::uint16_t>(*mode & ~kSsiBit));
    }
}

void FrameRecords::counted(std::uint32_t slave, const FrameRecords& before) {
    if (slave >= kSlaves) {
        return;
    }
    // These compare optionals, so a word unknown both before and now counts as equal, while one
    // unknown before and known now counts as a change.
    const bool asBefore =
        before.word(slave, frame_word::kDataLength) == word(slave, frame_word::kDataLength) &&
        before.word(slave, frame_word::kFlags) == word(slave, frame_word::kFlags);
    if (asBefore) {
        return;
    }
    Chip& chip = chips_[slave];
    for (std::size_t i = 0; i < kWords.size(); ++i) {
        // The data length and flag words are spared because they were learnt before this call and
        // belong to the chip now present.
        if (kWords[i] != frame_word::kDataLength && kWords[i] != frame_word::kFlags) {
            chip.known[i] = false;
        }
    }
}

void FrameRecords::forget(std::uint32_t slave) {
    if (slave < kSlaves) {
        chips_[slave] = {};
    }
}

std::optional<std::uint16_t> FrameRecords::word(std::uint32_t slave, std::uint32_t address) const {
    const auto i = indexOf(address);
    if (slave >= kSlaves || !i || !chips_[slave].known[*i]) {
        return std::nullopt;
    }
    return chips_[slave].words[*i];
}

std::optional<FrameLayout> FrameRecords::layout(std::uint32_t slave, bool variants) const {
    const auto length = word(slave, frame_word::kDataLength);
    const auto flags = word(slave, frame_word::kFlags);
    if (!length || !flags) {
        return std::nullopt;
    }
    FrameLayout layout;
    // The word holds the length minus one, so 0x1F gives 32 bits and the range is 1 to 64.
    layout.dataBits = (*length & kLengthBits) + 1u;
    layout.crc16 = (*flags & kCrc16Bit) != 0;
    layout.variant = variants ? (*flags >> kVariantShift) & kVariantBits : 0;
    const auto low = word(slave, frame_word::kStepsLow);
    const auto high = word(slave, frame_word::kStepsHigh);
    // Both halves are needed, as one alone would give a wrong resolution. High 0x0001 with low
    // 0x0000 makes 65536 steps. Otherwise the layout's default of 26 bits stands.
    if (low && high) {
        layout.singleturnBits = singleturnBits((*high & kStepsHighBits) << 16 | *low);
    }
    if (const auto mode = word(slave, frame_word::kMode)) {
        layout.ssi = (*mode & kSsiBit) != 0;
        // The width counts nibbles: a mode word of 0x0103 means SSI with 12 multiturn bits.
        layout.multiturnBits = 4u * (*mode & kNibbles);
    } else {
        // This uses the CRC, variant and singleturn fields, so they must be set by now. With 48
        // data bits, the 16-bit CRC, no variant and 26 singleturn bits, 6 + 2 + 26 = 34 lie below
        // and 14 remain. Data too short for the lower fields gives 0 instead of wrapping round.
        const unsigned below = layout.bitsBelowMultiturn();
        layout.multiturnBits = layout.dataBits > below ? layout.dataBits - below : 0;
    }
    return layout;
}

std::size_t FrameRecords::missing(std::uint32_t slave, bool addressed, std::span<WordRun, 2> runs) const {
    auto lacks = [&](std::uint32_t address) { return !word(slave, address).has_value(); };
    std::size_t n = 0;
    // The flag word and the resolution lie side by side: one run where both are read.
    const bool flags = lacks(frame_word::kFlags);
    // One missing half makes both count as missing, so the resolution is always read as a pair.
    const bool steps = addressed && (lacks(frame_word::kStepsLow) || lacks(frame_word::kStepsHigh));
    if (flags && steps) {
        // Three words from 0x001A reach 0x001E. Merging them here keeps the total at two runs, the
        // size of the caller's array, because the data length at 0x0028 needs a run of its own.
        runs[n++] = {frame_word::kFlags, 3};
    } else if (flags) {
        runs[n++] = {frame_word::kFlags, 1};
    } else if (steps) {
        runs[n++] = {frame_word::kStepsLow, 2};
    }
    if (lacks(frame_word::kDataLength)) {
        runs[n++] = {frame_word::kDataLength, 1};
    }
    return n;
}

std::array<ChannelFrame, FrameRecords::kSlaves> positionFrames(const FrameRecords& records,
                                                               std::uint32_t addressed,
                                                               const ChannelFrame& imageFrame,
                                                               bool variants) {
    std::array<ChannelFrame, FrameRecords::kSlaves> frames{};
    for (std::uint32_t k = 0; k < FrameRecords::kSlaves; ++k) {
        // A known record wins even for the addressed slave; the image's frame is only its
        // fallback.
        if (const auto layout = records.layout(k, variants)) {
            frames[k] = layout->channel();
        } else if (k == addressed) {
            frames[k] = imageFrame;
        }
    }
    return frames;
}

}  // namespace gx
