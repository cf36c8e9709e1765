// A line of several simulated GX chips on the BiSS bus for the GX libraries' end-to-end tests: the
// chip at slave id k has frame kind k (its own multiturn width, direction, CRC, resolution and data
// length), its own position and its own 6-bit field, so that a chip read from another chip's
// channel, or decoded with another chip's frame or resolution, shows.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "sim/control_biss.h"
#include "sim/control_gx.h"

namespace test_gx {

struct LineChip {
    std::uint16_t multiturnNibbles;  // word 0x0018 bits 3..0: the multiturn width in nibbles
    bool reverse;                    // word 0x0018 bit 6: the chip counts its singleturn backwards
    std::uint16_t flags;             // word 0x001A: bit 4 the 16-bit CRC and a 6-bit field
    std::uint32_t steps;             // words 0x001C and 0x001E: steps per revolution (0: 2^26)
    std::uint16_t dataLength;        // word 0x0028: data bits - 1

    std::uint16_t modeWord() const {
        return static_cast<std::uint16_t>(multiturnNibbles | (reverse ? 0x40 : 0));
    }
};

/// Three kinds that differ in every setting that shapes a frame (the frame variant, which only
/// GX29 decodes, stays 0):
///   0: 12 multiturn bits, 2^26 steps (26 singleturn bits), the 6-bit CRC, 40 data bits (46 sent);
///   1: 8 multiturn bits counted backwards, 20,000,000 steps (25 bits), the 16-bit CRC and its
///      6-bit field, 41 data bits (57 sent): a data length of 8k + 1 bits, the one that shows a
///      master reading one data register too few;
///   2: 16 multiturn bits, 2,000,000 steps (21 bits), the 6-bit CRC, 43 data bits (49 sent), the
///      top 4 of them above its fields (a multiturn field widened there is sent whole).
/// Every frame stays within the 64 bits each adapter carries. Kind 0 is the chips' power-up set-up,
/// which lines of alike chips keep.
inline constexpr LineChip kLineChips[] = {
    {3, false, 0x0000, 0, 39}, {2, true, 0x0010, 20000000, 40}, {4, false, 0x0000, 2000000, 42}};

inline int lineSingleturn(unsigned id) {
    return static_cast<int>(0x100000 + 0x1111 * id);
}
inline int lineMultiturn(unsigned id) {
    return static_cast<int>(0x10 + id);
}
/// The 6-bit field a chip of frame kind `kind` sends, at slave id `id`, or -1 when its frame has none (the
/// output stays unwritten).
inline int field6Of(unsigned id, unsigned kind) {
    return kLineChips[kind].flags != 0 ? static_cast<int>(0x20 + id) : -1;
}
/// The 6-bit field of the chip at slave id `id` of its id's kind.
inline int lineField6(unsigned id) {
    return field6Of(id, id);
}

/// The chip `n` (of frame kind `kind`) sends `singleturn` and `multiturn`: a chip counting backwards
/// is set to the step that it sends as `singleturn`.
inline void sendPosition(int n, unsigned kind, std::uint32_t singleturn, std::uint32_t multiturn) {
    const LineChip& chip = kLineChips[kind];
    const std::uint64_t steps = chip.steps == 0 ? (1ull << 26) : chip.steps;
    const auto step = chip.reverse ? static_cast<std::uint32_t>((steps - singleturn) % steps) : singleturn;
    sim_gx_set_position(n, step, multiturn);
}

/// What a chip sends of its position: its multiturn count as wide as its field and its data length
/// leave it, its singleturn position, and its 6-bit field (-1 where its frame has none).
struct Sent {
    int multiturn;
    int singleturn;
    int field6;
};

/// What chip `n` at slave id `id` (whose 6-bit field attachChip set) sends, as its words shape its
/// BiSS frame now.
inline Sent sentBy(int n, unsigned id) {
    std::uint16_t mode = 0, flags = 0, low = 0, high = 0, length = 0;
    sim_gx_get_word(n, 0x0018, &mode);
    sim_gx_get_word(n, 0x001A, &flags);
    sim_gx_get_word(n, 0x001C, &low);
    sim_gx_get_word(n, 0x001E, &high);
    sim_gx_get_word(n, 0x0028, &length);
    const std::uint64_t steps = (static_cast<std::uint64_t>(high & 0x3FF) << 16 | low) == 0
                                    ? (1ull << 26)
                                    : (static_cast<std::uint64_t>(high & 0x3FF) << 16 | low);
    unsigned singleturnBits = 0;
    while ((1ull << singleturnBits) < steps) {
        ++singleturnBits;
    }
    const bool crc16 = (flags & 0x0010) != 0;
    const unsigned variant = (flags >> 2) & 0x3;
    const unsigned below = (crc16 ? 6u : 0u) +
                           (variant == 1   ? 1u
                            : variant == 2 ? 6u
                                           : 0u) +
                           2u + singleturnBits;
    const unsigned data = (length & 0x3Fu) + 1u;
    const unsigned room = data > below ? data - below : 0u;
    const unsigned multiturnBits = std::min(4u * (mode & 0xFu), room);
    std::uint32_t singleturn = 0, multiturn = 0;
    sim_gx_get_position(n, &singleturn, &multiturn);
    const std::uint64_t mask = multiturnBits >= 32 ? 0xFFFFFFFFull : (1ull << multiturnBits) - 1;
    return {static_cast<int>(multiturn & mask), static_cast<int>(singleturn),
            crc16 ? static_cast<int>(0x20 + id) : -1};
}

/// Gives chip `n` the frame of kind `kind` (below 3).
inline void setFrame(int n, unsigned kind) {
    const LineChip& chip = kLineChips[kind];
    sim_gx_set_word(n, 0x0018, chip.modeWord());
    sim_gx_set_word(n, 0x001A, chip.flags);
    sim_gx_set_word(n, 0x001C, static_cast<std::uint16_t>(chip.steps & 0xFFFF));
    sim_gx_set_word(n, 0x001E, static_cast<std::uint16_t>(chip.steps >> 16));
    sim_gx_set_word(n, 0x0028, chip.dataLength);
}

/// Attaches a chip at slave id `id` (below 8) with the frame of kind `kind` (below 3) and the
/// position and 6-bit field of its id, by `attach` (sim_gx29_attach_biss or sim_gx39_attach_biss);
/// the simulator's number of the chip, or -1.
inline int attachChip(int (*attach)(unsigned), unsigned id, unsigned kind) {
    const int n = attach(id);
    if (n < 0) {
        return n;
    }
    setFrame(n, kind);
    sendPosition(n, kind, static_cast<std::uint32_t>(lineSingleturn(id)),
                 static_cast<std::uint32_t>(lineMultiturn(id)));
    sim_gx_set_flags(n, 0, 0, static_cast<std::uint8_t>(0x20 + id), 0);
    return n;
}

/// A fresh bus with chips at `ids` (each below 3), each of its id's kind.
inline void attachLine(int (*attach)(unsigned), const std::vector<unsigned>& ids) {
    sim_biss_reset();
    sim_gx_reset();
    for (const unsigned id : ids) {
        ASSERT_GE(attachChip(attach, id, id), 0);
    }
}

/// The value of the dynamic register word that each chip of `attachTwinChips` holds: slave 0's, then
/// slave 1's.
inline constexpr std::uint32_t kTwinWords[2] = {0x11, 0x22};

/// A fresh bus with two chips of the first kind at slave ids 0 and 1, each with its own value of
/// `word`.
inline void attachTwinChips(int (*attach)(unsigned), std::uint16_t word) {
    sim_biss_reset();
    sim_gx_reset();
    for (unsigned id = 0; id < 2; ++id) {
        const int n = attachChip(attach, id, 0);
        ASSERT_GE(n, 0);
        sim_gx_set_word(n, word, static_cast<std::uint16_t>(kTwinWords[id]));
    }
}

/// The host has just addressed slave 1 of the twin chips, whose word the position reads also read:
/// after each of eight position reads (`readPosition`) the image's word (`imageWord`) is slave 0's
/// as before or slave 1's, never one of another address; slave 1's at the end.
template <class ReadPosition, class ImageWord>
void expectTwinWordOfSlaveOne(ReadPosition readPosition, ImageWord imageWord) {
    for (int read = 0; read < 8; ++read) {
        readPosition();
        const auto word = static_cast<std::uint32_t>(imageWord());
        EXPECT_TRUE(word == kTwinWords[0] || word == kTwinWords[1]) << read << ": " << std::hex << word;
    }
    EXPECT_EQ(static_cast<std::uint32_t>(imageWord()), kTwinWords[1]);
}

}  // namespace test_gx
