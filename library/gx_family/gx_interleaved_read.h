// The dynamic register words of a GX chip read one register transfer at a time between position
// frames, through the word window: state 0 writes the address low byte, state 1 the high byte
// (nothing when the window already holds it), state 2 waits, state 3 reads the word.
#pragma once

#include <cstdint>
#include <functional>

#include "library/gx_family/gx_biss_link.h"

namespace gx {

/// Where the window read stands: the state 0..3, the word being read, the high address byte the
/// window holds from this cycle (0xFFFF: not known) and the slave whose window all three describe.
struct InterleavedWindow {
    int& state;
    std::uint32_t& word;
    std::uint32_t& cachedHighByte;
    std::uint32_t& slave;
};

/// One step on `slave`; on another slave than the window's the cycle starts over. `next` gives the next word
/// of the dynamic set (false for an empty set); a word read completely goes to `store`. A failed transfer
/// sets the state to 0 and is returned.
int stepWindowRead(BissLink& link, std::uint32_t slave, InterleavedWindow window,
                   const std::function<bool(std::uint32_t*)>& next,
                   const std::function<void(std::uint32_t, std::uint16_t)>& store);

}  // namespace gx
