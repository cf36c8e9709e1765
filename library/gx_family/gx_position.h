// Position arithmetic of the GX chips: the fields of a BiSS channel value, taken from its lowest
// bits upward, and the 16-bit preset value computed from the current position.
#pragma once

#include <cstdint>

#include "common/ul64_class.h"
#include "library/gx_family/gx_frame_records.h"

namespace gx {

/// Steps of a full revolution in the normalised scale.
inline constexpr std::uint32_t kFullTurn = 1u << 26;

/// Bits of the singleturn field for `steps` per revolution: ceil(log2(steps)), 26 for 0.
unsigned singleturnBits(std::uint32_t steps);

/// The fields of a channel value, lowest first.
class FieldReader {
public:
    FieldReader(std::uint32_t high, std::uint32_t low) : value_(high, low) {}

    /// The lowest `width` bits without moving past them; a field wider than 32 bits gives its
    /// low 32 bits.
    std::uint32_t peek(unsigned width) const;
    /// Moves past the lowest `width` bits.
    void skip(unsigned width);
    std::uint32_t take(unsigned width) {
        const std::uint32_t bits = peek(width);
        skip(width);
        return bits;
    }

private:
    UL64Class value_;
};

/// The host's outputs of a BiSS position read; a null output, or one the frame does not carry, is
/// not written.
struct PositionOutputs {
    int* multiturn = nullptr;
    int* singleturn = nullptr;
    int* upperBit = nullptr;
    int* lowerBit = nullptr;
    int* field6 = nullptr;
    int* variantBit = nullptr;
    int* variantByte = nullptr;
};

/// Decodes a channel value by the chip's layout; a multiturn field wider than 32 bits gives its low
/// 32 bits.
void decodeBissPosition(std::uint32_t high, std::uint32_t low, const FrameLayout& layout,
                        const PositionOutputs& out);

/// The preset from the normalised angle's 26-bit field: ((2^26 − field) >> 10) AND 0xFFFF.
std::uint32_t presetFromAngle(std::uint32_t field26);

/// The preset from a BiSS singleturn field (unsigned 32-bit arithmetic): the field scaled to 2^26
/// per revolution by 2^26 / steps (not scaled for 0 steps), mirrored when `reverse`, its distance
/// below `offset` modulo 2^26, shifted right by 10 and cut to 16 bits.
std::uint32_t presetFromSingleturn(std::uint32_t singleturn, std::uint32_t steps, bool reverse,
                                   std::uint32_t offset);

}  // namespace gx
