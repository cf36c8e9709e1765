// Whose settings a host's register image holds. On a line of several chips an image holds the
// settings of one chip at most: the one whose parameters were last read into it whole, or written
// from it whole. Until then (a fresh image holds the library's defaults), and once the handle moved
// to another adapter's line, it holds none. A chip's settings are what a read of its parameters
// stores whole (the RV family's configuration registers, the GX parameter blocks): a read that
// stores some of them in the image, not all (one parameter, a register, a monitored word), leaves
// an image that held another chip's settings holding none, as a part of it is now that chip's.
// This is kept where a read stores into the image, so that no call that reads can forget it.
// Loading a file into the image, or setting a parameter or a register in the image alone, does not
// change whose settings they are: they stay the host's for that chip. A write of one setting into a
// chip takes the bits beside it from the image only where the image holds that chip's settings,
// and from the chip itself otherwise.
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
    /// A read stored some of the settings of the chip at `slave` in the image, not all of them: an
    /// image that held another chip's settings holds none now; one that held that chip's, or none,
    /// stays so.
    void storedPartOf(std::uint32_t slave) {
        if (slave_ != slave) {
            slave_ = kNone;
        }
    }
    /// Whether the image holds the settings of the chip at `slave`.
    bool is(std::uint32_t slave) const { return slave_ == slave; }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    std::uint32_t slave_ = kNone;
};

}  // namespace chip_library
