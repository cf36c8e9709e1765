// External multiturn stages behind the NL chip's multiturn interface, as the chip passes them on
// undecoded in raw-data mode: each stage's data, low, extra and repeat bits composed into one raw
// value in the stages' own layout.
#pragma once

#include <array>
#include <cstdint>

namespace sim::nl {

/// How the stages lay out their bits. K stages of V data bits and S low bits; F extra bits per
/// stage; repeat bits (F of them) when G is nonzero; the data and low bits Gray coded when H is
/// nonzero. With two or more stages and F = 2 the stages are interleaved and carry one extra bit
/// and at most one repeat bit each.
struct RawLayout {
    std::uint32_t stages = 0;    // K, 0..8
    std::uint32_t dataBits = 0;  // V
    std::uint32_t s = 0;
    std::uint32_t f = 0;
    std::uint32_t g = 0;
    std::uint32_t h = 0;

    bool interleaved() const { return stages >= 2 && f == 2; }
    /// Extra and repeat bits per stage.
    std::uint32_t extraBits() const { return interleaved() ? 1 : f; }
    std::uint32_t repeatBits() const { return g == 0 ? 0 : extraBits(); }
    /// Bits of one stage.
    std::uint32_t stageBits() const { return dataBits + s + extraBits() + repeatBits(); }
};

struct RawStage {
    std::uint32_t data = 0;
    std::uint32_t low = 0;
    std::uint8_t extra = 0;
    std::uint8_t repeat = 0;
};

struct RawStages {
    static constexpr std::uint32_t kMaxStages = 8;

    RawLayout layout;
    std::array<RawStage, kMaxStages> stage{};

    /// The raw value: stage k's bits at k * W (repeat bits lowest, then extra bits, then low bits,
    /// data bits highest), or in the interleaved layout all repeat bits first (stage k's at k * g),
    /// then all extra bits (at K * g + k * f), then each stage's data and low bits (at K * (f + g)
    /// + k * (S + V)). Bits beyond 64 are lost.
    std::uint64_t compose() const;
};

}  // namespace sim::nl
