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

/// A fresh bus with chips at `ids` (each below 3), attached by `attach` (sim_gx29_attach_biss or
/// sim_gx39_attach_biss).
inline void attachLine(int (*attach)(unsigned), const std::vector<unsigned>& ids) {
    sim_biss_reset();
    sim_gx_reset();
    for (const unsigned id : ids) {
        const int n = attach(id);
        ASSERT_GE(n, 0);
        sim_gx_set_word(n, 0x0018, kLineChips[id].multiturnNibbles);
        sim_gx_set_word(n, 0x001A, kLineChips[id].flags);
        sim_gx_set_word(n, 0x0028, kLineChips[id].dataLength);
        sim_gx_set_position(n, static_cast<std::uint32_t>(lineSingleturn(id)),
                            static_cast<std::uint32_t>(lineMultiturn(id)));
        sim_gx_set_flags(n, 0, 0, static_cast<std::uint8_t>(0x20 + id), 0);
    }
}

}  // namespace test_gx
