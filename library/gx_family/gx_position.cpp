/*
 * Takes a 64-bit channel value apart from its lowest bits upward, and turns a current position
 * into a 16-bit preset. Decoding runs one FieldReader through the layout: a take removes the bits
 * it returns, so a field's place depends on the widths consumed before it. The presets work on a
 * scale of 2^26 per turn and keep bits 10 to 25 of a distance.
 */
#include "library/gx_family/gx_position.h"

namespace gx {

namespace {

constexpr unsigned kExtractLimit = 32;
constexpr unsigned kValueBits = 64;
constexpr unsigned kPresetShift = 10;
constexpr std::uint32_t kPresetMask = 0xFFFF;

}  // namespace

unsigned singleturnBits(std::uint32_t steps) {
    if (steps == 0) {
        return 26;
    }
    unsigned bits = 0;
    // For 1000 steps, 512 is still too small and 1024 is enough, giving 10; 1 step gives 0.
    while (bits < 32 && (std::uint64_t{1} << bits) < steps) {
        ++bits;
    }
    return bits;
}

std::uint32_t FieldReader::peek(unsigned width) const {
    if (width == 0) {
        return 0;
    }
    const unsigned n = width > kExtractLimit ? kExtractLimit : width;
    return value_.ulExtractData(static_cast<unsigned char>(n - 1), static_cast<unsigned char>(n));
}

void FieldReader::skip(unsigned width) {
    if (width >= kValueBits) {
        value_.vSetValue(0, 0);
    } else if (width != 0) {
        value_ >>= static_cast<int>(width);
    }
}

namespace {

void put(int* out, std::uint32_t value) {
    if (out != nullptr) {
        *out = static_cast<int>(value);
    }
}

}  // namespace

void decodeBissPosition(std::uint32_t high, std::uint32_t low, const FrameLayout& layout,
                        const PositionOutputs& out) {
    FieldReader v(high, low);
    if (!layout.ssi) {
        if (layout.crc16) {
            put(out.field6, v.take(6));
        }
        if (layout.variant == 2) {
            // Peeked, not taken: the skips below consume only 6 of these 8 bits, so its top two
            // bits are read again as lowerBit and upperBit.
            put(out.variantByte, v.peek(8));
            v.skip(3);
            put(out.variantBit, v.peek(1));
            v.skip(3);
        } else if (layout.variant == 1) {
            put(out.variantBit, v.take(1));
        }
        put(out.lowerBit, v.take(1));
        put(out.upperBit, v.take(1));
    }
    put(out.singleturn, v.take(layout.singleturnBits));
    put(out.multiturn, v.take(layout.multiturnBits));
}

std::uint32_t presetFromAngle(std::uint32_t field26) {
    // A field of 2^24, a quarter turn, gives 0xC000; a field of 0 gives 0x10000, which the mask
    // turns into 0.
    return ((kFullTurn - field26) >> kPresetShift) & kPresetMask;
}

std::uint32_t presetFromSingleturn(std::uint32_t singleturn, std::uint32_t steps, bool reverse,
                                   std::uint32_t offset) {
    std::uint32_t s = singleturn;
    if (steps != 0) {
        s *= kFullTurn / steps;
    }
    if (reverse) {
        s = kFullTurn - s;
    }
    // An offset equal to s takes the second branch and gives a full turn, which the mask cuts to
    // 0.
    const std::uint32_t d = offset > s ? offset - s : offset + kFullTurn - s;
    return (d >> kPresetShift) & kPresetMask;
}

}  // namespace gx
