// The BiSS identifier and the BiSS profile id of an NL chip, computed from its register image and
// its single-cycle data layout, so that a host can store them in the chip. Nothing here talks to
// the chip.
#pragma once

#include <array>
#include <cstdint>

#include "NL_1SL_interface.h"
#include "library/nl_1sl/nl_frame_config.h"

class NL_DataClass;

namespace nl_1sl {

/// Eight byte values: the device id ('N', 'L', image register 76, parameters 75 and 76, then
/// parameter 78 * 128 + parameter 77 * 64 + parameter 83) and the manufacturer id (image
/// registers 126 and 127).
std::array<std::uint64_t, NL_IDENTIFIER_WORDS> generateBissIdentifier(const NL_DataClass& data);

/// A two-byte profile id, first byte the high byte of the 16-bit id; 0, 0 when the frame layout
/// has no id.
struct ProfileId {
    std::uint8_t first = 0;
    std::uint8_t second = 0;

    bool valid() const { return first != 0 || second != 0; }
};

/// The id of a frame layout described by its field lengths and by the lengths the two data
/// fields are said to carry (a for the multiturn field, b for the single-turn field): type nibble
/// from the table of the standard layouts, a and b in the low bits.
ProfileId generateBissProfileId(std::uint8_t a, std::uint8_t b, const biss::FrameDefinition& frame);

/// The id of a frame layout described by its data length alone: 0x62, data length + 2.
ProfileId generateBissProfileId(const biss::FrameDefinition& frame);

}  // namespace nl_1sl
