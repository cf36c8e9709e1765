// A line of several simulated GX chips on the BiSS bus for the GX libraries' end-to-end tests: the
// chip at slave id k has frame kind k (its own multiturn width, CRC and data length), its own
// position and its own 6-bit field, so that a chip read from another chip's channel shows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/control_biss.h"
#include "sim/control_gx.h"

namespace test_gx {

struct LineChip {
    std::uint16_t multiturnNibbles;  // word 0x0018
    std::uint16_t flags;             // word 0x001A: bit 4 the 16-bit CRC and a 6-bit field
    std::uint16_t dataLength;        // word 0x0028: data bits - 1
};

/// 12 multiturn bits, 6-bit CRC; 12 bits with the 16-bit CRC and its field; 8 bits, 6-bit CRC.
inline constexpr LineChip kLineChips[] = {{3, 0x0000, 39}, {3, 0x0010, 45}, {2, 0x0000, 35}};

inline int lineSingleturn(unsigned id) {
    return static_cast<int>(0x100000 + 0x1111 * id);
}
inline int lineMultiturn(unsigned id) {
    return static_cast<int>(0x10 + id);
}
/// The 6-bit field the chip sends, or -1 when its frame has none (the output stays unwritten).
inline int lineField6(unsigned id) {
    return kLineChips[id].flags != 0 ? static_cast<int>(0x20 + id) : -1;
}

/// Attaches a chip at slave id `id` (below 8) with the frame of kind `kind` (below 3) and the
/// position and 6-bit field of its id, by `attach` (sim_gx29_attach_biss or sim_gx39_attach_biss);
/// the simulator's number of the chip, or -1.
inline int attachChip(int (*attach)(unsigned), unsigned id, unsigned kind) {
    const int n = attach(id);
    if (n < 0) {
        return n;
    }
    sim_gx_set_word(n, 0x0018, kLineChips[kind].multiturnNibbles);
    sim_gx_set_word(n, 0x001A, kLineChips[kind].flags);
    sim_gx_set_word(n, 0x0028, kLineChips[kind].dataLength);
    sim_gx_set_position(n, static_cast<std::uint32_t>(lineSingleturn(id)),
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
