/*
 * Packs the raw bits of up to eight external stages into one 64-bit value. Each stage's fields are
 * cut to their layout widths, its data and low bits are Gray coded as one number when the layout
 * asks for it, and the pieces are ORed into place, stage by stage or grouped by kind when
 * interleaved.
 */
#include "sim/biss/personalities/nl/nl_raw_data.h"

#include <algorithm>

#include "sim/biss/single_cycle_data.h"

namespace sim::nl {

namespace {

std::uint64_t mask(std::uint32_t bits) {
    return bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
}

// C++ leaves a 64-bit shift by 64 or more undefined, so a piece that starts beyond the top becomes
// 0.
std::uint64_t shiftedUp(std::uint64_t value, std::uint64_t by) {
    return by >= 64 ? 0 : value << by;
}

}  // namespace

std::uint64_t RawStages::compose() const {
    const std::uint32_t count = std::min(layout.stages, kMaxStages);
    const std::uint32_t f = layout.extraBits();
    const std::uint32_t g = layout.repeatBits();
    const std::uint32_t lowAndData = layout.s + layout.dataBits;
    std::uint64_t raw = 0;
    for (std::uint32_t k = 0; k < count; ++k) {
        const RawStage& st = stage[k];
        std::uint64_t upper =
            shiftedUp(st.data & mask(layout.dataBits), layout.s) | (st.low & mask(layout.s));
        if (layout.h != 0) {
            // The stage counts in Gray code over its low and data bits together.
            upper = biss::toGray(upper);
        }
        const std::uint64_t extra = st.extra & mask(f);
        const std::uint64_t repeat = st.repeat & mask(g);
        if (layout.interleaved()) {
            // With 3 stages, f = g = 1 and lowAndData = 4, stage 1 puts its repeat bit at 1, its
            // extra bit at 3 + 1 = 4 and its upper bits from 6 + 4 = 10.
            raw |= shiftedUp(repeat, std::uint64_t{k} * g);
            raw |= shiftedUp(extra, std::uint64_t{count} * g + std::uint64_t{k} * f);
            raw |= shiftedUp(upper, std::uint64_t{count} * (f + g) + std::uint64_t{k} * lowAndData);
        } else {
            const std::uint64_t word = shiftedUp(upper, f + g) | shiftedUp(extra, g) | repeat;
            raw |= shiftedUp(word, std::uint64_t{k} * layout.stageBits());
        }
    }
    return raw;
}

}  // namespace sim::nl
