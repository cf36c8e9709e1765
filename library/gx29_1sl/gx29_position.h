// The fields of the GX29 chip's BiSS position data, from the lowest bits upward: the 6-bit field
// (16-bit CRC frames), the frame-variant bits, the lower and upper single bits, the singleturn
// and the multiturn field. SSI frames carry only the last two.
#pragma once

#include <cstdint>

namespace gx29 {

struct FrameLayout {
    bool ssi = false;           // parameter 38
    std::uint32_t variant = 0;  // parameter 40
    bool crc16 = false;         // parameter 41
    unsigned singleturnBits = 26;
    unsigned multiturnBits = 0;  // 4 × parameter 34

    /// The bits of the fields below the multiturn field.
    unsigned bitsBelowMultiturn() const {
        if (ssi) {
            return singleturnBits;
        }
        const unsigned variantBits = variant == 1 ? 1 : variant == 2 ? 6 : 0;
        return (crc16 ? 6 : 0) + variantBits + 2 + singleturnBits;
    }
};

/// The host's outputs; a null output, or one the frame does not carry, is not written.
struct PositionOutputs {
    int* multiturn = nullptr;    // p1
    int* singleturn = nullptr;   // p2
    int* upperBit = nullptr;     // p3
    int* lowerBit = nullptr;     // p4
    int* field6 = nullptr;       // p5
    int* variantBit = nullptr;   // p6
    int* variantByte = nullptr;  // p7
};

/// Decodes a channel value; a multiturn field wider than 32 bits gives its low 32 bits.
void decodeBissPosition(std::uint32_t high, std::uint32_t low, const FrameLayout& layout,
                        const PositionOutputs& out);

}  // namespace gx29
