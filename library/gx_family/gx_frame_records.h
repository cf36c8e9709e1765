// What decodes the position of each GX chip of a BiSS line: the chip's words that shape its
// position frame, as the chip holds them. The library learns them from every word it reads from a
// chip over the link and every word it writes into one, never from a value set in the image alone
// or a parameter file loaded; a position read and its master set-up take each chip's frame from
// here, whichever chip's settings the image holds. GX29 and GX39 lay these words out alike.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "library/gx_family/gx_biss_link.h"

namespace gx {

/// The words that shape a GX chip's position frame.
namespace frame_word {
inline constexpr std::uint32_t kMode = 0x0018;        // bits 3..0 multiturn width in nibbles, bit 8 SSI
inline constexpr std::uint32_t kFlags = 0x001A;       // bits 3..2 frame variant, bit 4 the 16-bit CRC
inline constexpr std::uint32_t kStepsLow = 0x001C;    // steps per revolution, the low 16 bits
inline constexpr std::uint32_t kStepsHigh = 0x001E;   // bits 9..0: steps per revolution, the high bits
inline constexpr std::uint32_t kDataLength = 0x0028;  // bits 5..0: data bits − 1
}  // namespace frame_word

/// The fields of a chip's position data, from the lowest bits upward: the 6-bit field (frames with
/// the 16-bit CRC), the frame-variant bits, the lower and upper single bits, the singleturn and the
/// multiturn field. SSI frames carry only the last two.
struct FrameLayout {
    bool ssi = false;
    std::uint32_t variant = 0;  // 0 none, 1 one bit, 2 six bits
    bool crc16 = false;
    unsigned singleturnBits = 26;
    unsigned multiturnBits = 0;
    std::uint32_t dataBits = 0;  // the data length, the 6-bit field included

    /// The bits of the fields below the multiturn field.
    unsigned bitsBelowMultiturn() const {
        if (ssi) {
            return singleturnBits;
        }
        const unsigned variantBits = variant == 1 ? 1 : variant == 2 ? 6 : 0;
        return (crc16 ? 6 : 0) + variantBits + 2 + singleturnBits;
    }
    /// The frame of the chip's data channel: data and CRC in BiSS; in SSI no CRC, and the data
    /// 2, 3 or 8 bits shorter by the variant.
    ChannelFrame channel() const {
        if (ssi) {
            const std::uint32_t shorter = variant == 0 ? 2 : variant == 1 ? 3 : 8;
            return {0, 0, dataBits > shorter ? dataBits - shorter : 0};
        }
        return {crc16 ? kCrc16 : kCrc6, 1, dataBits + (crc16 ? 16u : 6u)};
    }
};

/// One run of words a chip is read for: `count` words from `first`.
struct WordRun {
    std::uint32_t first;
    std::uint32_t count;
};

/// The frame words of the chips of a line, slave ids 0..7, each known or not.
class FrameRecords {
public:
    static constexpr std::size_t kSlaves = 8;
    static constexpr std::array<std::uint32_t, 5> kWords = {frame_word::kMode, frame_word::kFlags,
                                                            frame_word::kStepsLow, frame_word::kStepsHigh,
                                                            frame_word::kDataLength};

    /// A word read from the chip at `slave`, or written into it and answered: what the chip holds.
    void learnt(std::uint32_t slave, std::uint32_t address, std::uint16_t value);
    /// A word written into the chip at `slave` that got no good answer: it may hold the new value
    /// or the old one, so neither is known.
    void unsure(std::uint32_t slave, std::uint32_t address);
    /// The chip at `slave` was switched to BiSS by its command: its mode word has the SSI bit clear.
    void switchedToBiss(std::uint32_t slave);
    /// A count found a chip of the family at `slave` and read its data length and flag words
    /// (learnt already); `before` is the record as it stood before the count. Where the chip gave
    /// them as before, the rest of its record stays known; otherwise it is another chip's, or one
    /// changed behind the library's back, and only what the count read stays.
    void counted(std::uint32_t slave, const FrameRecords& before);
    /// Nothing known of the chip at `slave`.
    void forget(std::uint32_t slave);
    /// Nothing known of any chip: the handle is on another line.
    void clear() { chips_ = {}; }

    std::optional<std::uint16_t> word(std::uint32_t slave, std::uint32_t address) const;

    /// The layout of the position data of the chip at `slave` (`variants`: the chip's frame
    /// variant shapes its frame, GX29), where its data length and flag words are known: the
    /// multiturn width and the SSI bit from its mode word, or, where that is not known, a chip
    /// answering in BiSS whose multiturn field fills the data above the fields below it; the
    /// singleturn width from its resolution, 26 bits where that is not known (only the frame
    /// counts then).
    std::optional<FrameLayout> layout(std::uint32_t slave, bool variants) const;
    /// The runs of words a position read needs of the chip at `slave` and the record lacks: the
    /// data length and flag words, and of the chip addressed (`addressed`) also its resolution.
    /// At most two runs; `runs` gets them, the number is returned.
    std::size_t missing(std::uint32_t slave, bool addressed, std::span<WordRun, 2> runs) const;

private:
    static std::optional<std::size_t> indexOf(std::uint32_t address);

    struct Chip {
        std::array<std::uint16_t, kWords.size()> words{};
        std::array<bool, kWords.size()> known{};
    };
    std::array<Chip, kSlaves> chips_{};
};

/// The frame of each slave's data channel in position frames, by slave id: each chip's as its
/// record gives it; where the record gives none, `imageFrame` for the chip addressed (a set-up
/// made before any position read has learnt its frame, as the selection's) and a plain channel of
/// 64 bits for any other slave (one of another kind, or none counted).
std::array<ChannelFrame, FrameRecords::kSlaves> positionFrames(const FrameRecords& records,
                                                               std::uint32_t addressed,
                                                               const ChannelFrame& imageFrame, bool variants);

}  // namespace gx
