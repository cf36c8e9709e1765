/*
 * Computes the identification bytes of a chip from its register image and the profile id from its
 * frame definition. Both profile functions first require the plain frame layout and return 0, 0
 * when nothing fits; one then searches the layout table, the other uses the data length alone.
 */
#include "library/nl_1sl/nl_biss_identifier.h"

#include "library/nl_1sl/nl_data_class.h"

namespace nl_1sl {

namespace {

constexpr std::uint64_t kCrc6Polynomial = 0x43;
constexpr std::uint32_t kMaxDataLength = 55;

/// Only the plain layout has a profile id: both status bits, no additional field, the 6-bit CRC
/// with start value 0.
bool standardFrame(const biss::FrameDefinition& frame) {
    return frame.getErrorBitLength() == 1 && frame.getWarningBitLength() == 1 &&
           frame.getAdditionalLength() == 0 && frame.getCrcPolynomial() == kCrc6Polynomial &&
           frame.getCrcStartValue() == 0;
}

struct Range {
    std::uint32_t low;
    std::uint32_t high;

    bool holds(std::uint32_t v) const { return v >= low && v <= high; }
};

/// One standard layout: multiturn length A, single-turn length B, the lengths a and b that may
/// go with them (b "equal to B" where bEqualsB), and the type nibble.
struct Layout {
    Range multiturn;
    Range singleturn;
    Range a;
    Range b;
    bool bEqualsB;
    std::uint8_t type;
};

// No two rows share a pair of multiturn and single-turn lengths, so at most one row can match and
// their order is free. The types are multiples of 4, leaving the two low bits for a >> 3. Starting
// a at 16 in the 24/12 row keeps its ids apart from the 12/24 row, which has the same type.
constexpr Layout kLayouts[] = {
    {{0, 0}, {12, 12}, {0, 0}, {1, 12}, false, 12},     //
    {{0, 0}, {24, 24}, {0, 0}, {1, 24}, false, 8},      //
    {{0, 0}, {25, 31}, {0, 0}, {0, 0}, true, 8},        //
    {{12, 12}, {0, 0}, {1, 12}, {0, 0}, false, 12},     //
    {{12, 12}, {12, 12}, {1, 12}, {1, 12}, false, 8},   //
    {{12, 12}, {24, 24}, {1, 12}, {1, 24}, false, 4},   //
    {{12, 12}, {25, 31}, {1, 12}, {0, 0}, true, 4},     //
    {{24, 24}, {0, 0}, {1, 24}, {0, 0}, false, 8},      //
    {{24, 24}, {12, 12}, {16, 24}, {1, 12}, false, 4},  //
    {{24, 24}, {24, 24}, {1, 24}, {1, 24}, false, 0},   //
    {{24, 24}, {25, 31}, {1, 24}, {0, 0}, true, 0},     //
};

}  // namespace

std::array<std::uint64_t, NL_IDENTIFIER_WORDS> generateBissIdentifier(const NL_DataClass& data) {
    const auto& image = data.image();
    // Parameters 78 and 77 are one bit wide and 83 is six bits wide, so the combined element is at
    // most 128 + 64 + 63 = 255.
    return {'N',
            'L',
            image[76],
            data.ullParamValue(75),
            data.ullParamValue(76),
            data.ullParamValue(78) * 128 + data.ullParamValue(77) * 64 + data.ullParamValue(83),
            image[126],
            image[127]};
}

ProfileId generateBissProfileId(std::uint8_t a, std::uint8_t b, const biss::FrameDefinition& frame) {
    if (!standardFrame(frame)) {
        return {};
    }
    const std::uint32_t multiturn = frame.getMultiturnLength();
    const std::uint32_t singleturn = frame.getSingleturnLength();
    for (const Layout& layout : kLayouts) {
        const bool bFits = layout.bEqualsB ? b == singleturn : layout.b.holds(b);
        if (layout.multiturn.holds(multiturn) && layout.singleturn.holds(singleturn) && layout.a.holds(a) &&
            bFits) {
            // For lengths 12 and 24 with a = 12 and b = 24, the first byte is 0x20 + 4 + 1 = 0x25
            // and the second is (4 << 5) + 24 = 0x98. Since b never exceeds 31, it cannot carry
            // into the bits of a.
            return {static_cast<std::uint8_t>(0x20 + layout.type + (a >> 3)),
                    static_cast<std::uint8_t>(((a & 7u) << 5) + b)};
        }
    }
    return {};
}

ProfileId generateBissProfileId(const biss::FrameDefinition& frame) {
    const std::uint32_t length = frame.getDataLength();
    if (!standardFrame(frame) || length < 1 || length > kMaxDataLength) {
        return {};
    }
    // A data length of 36 gives 0x62, 38; the accepted lengths 1 to 55 give second bytes 3 to 57.
    return {0x62, static_cast<std::uint8_t>(length + 2)};
}

}  // namespace nl_1sl
