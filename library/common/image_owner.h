// Whose settings a host's register image holds. On a line of several chips an image holds the
// settings of one chip at most: the one whose parameters were last read into it whole, or written
// from it whole. Until then (a fresh image holds the library's defaults), and once the handle moved
// to another adapter's line, it holds none. Loading a file into the image, or setting a parameter
// or a register in the image alone, does not change whose settings they are: they stay the host's
// for that chip. A write of one setting into a chip takes the bits beside it from the image only
// where the image holds that chip's settings, and from the chip itself otherwise.
#pragma once

#include <cstdint>

namespace chip_library {

class ImageOwner {
public:
    /// The image holds the settings of the chip at slave position `slave`: a read of its
    /// parameters stored every one of them, or the image's parameters were written into it.
    void set(std::uint32_t slave) { slave_ = slave; }
    /// The image holds no chip's settings: the handle moved to another adapter's line.
    void clear() { slave_ = kNone; }
    /// Whether the image holds the settings of the chip at `slave`.
    bool is(std::uint32_t slave) const { return slave_ == slave; }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    std::uint32_t slave_ = kNone;
};

}  // namespace chip_library
