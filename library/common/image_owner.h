// Whose settings a host's register image holds. On a line of several chips an image holds the
// settings of one chip at most: the one whose parameters were last read into it whole, or written
// from it whole. Until then (a fresh image holds the library's defaults), and once the handle moved
// to another adapter's line, it holds none. A chip's settings are what a read of its parameters
// stores whole (the RV family's configuration registers, the GX parameter blocks) and a write of
// one parameter sends from the image beside the parameter: a read that stores some of them in the
// image, not all (one parameter, a register, a dynamic word of a parameter), leaves an image that
// held another chip's settings holding none, as a part of it is now that chip's. What a chip reads
// or measures itself (the RV family's ports, gain and status, the GX status, temperature and ADC
// words) is none of its settings: a read of it leaves whose settings the image holds as it was, and
// records whose reading the image holds there (`ImageRecord`). This is kept where a read stores
// into the image, so that no call that reads can forget it. Loading a file into the image, or
// setting a parameter or a register in the image alone, does not change whose settings they are:
// they stay the host's for that chip. A write of one setting into a chip takes the bits beside it
// from the image only where the image holds that chip's settings (and, in a register or word of
// readings, that chip's reading or the host's own value), and from the chip itself otherwise.
#pragma once

#include <array>
#include <cstddef>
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

/// Whose settings an image holds (`ImageOwner`), and of each of its `Readings` registers or words
/// that hold what a chip reads or measures, whose reading: the slave whose value a read last stored
/// there, the host's own where none did (the library's default or the host's value), or a chip of
/// the line the handle left. A chip object keeps one, and its one store of what a read brings in
/// tells it what it stored: a setting or a reading.
template <std::size_t Readings>
class ImageRecord {
public:
    /// The image holds the settings of the chip at `slave` (`ImageOwner::set`).
    void set(std::uint32_t slave) { owner_.set(slave); }
    /// The handle moved to another adapter's line: the image holds no chip's settings, and what a
    /// read stored of the readings is no chip's of this line.
    void clear() {
        owner_.clear();
        for (std::uint32_t& slave : readingOf_) {
            if (slave != kHostsValue) {
                slave = kAnotherLine;
            }
        }
    }
    /// Whether the image holds the settings of the chip at `slave`.
    bool is(std::uint32_t slave) const { return owner_.is(slave); }

    /// A read stored one of the settings of the chip at `slave` (`ImageOwner::storedPartOf`).
    void storedSetting(std::uint32_t slave) { owner_.storedPartOf(slave); }
    /// A read stored the reading `index` of the chip at `slave`; whose settings the image holds
    /// stays as it was.
    void storedReading(std::size_t index, std::uint32_t slave) { readingOf_[index] = slave; }
    /// Whether the image's reading `index` is the chip at `slave`'s own, or the host's value.
    bool readingIsOf(std::size_t index, std::uint32_t slave) const {
        return readingOf_[index] == kHostsValue || readingOf_[index] == slave;
    }

private:
    static constexpr std::uint32_t kHostsValue = 0xFFFFFFFFu;
    static constexpr std::uint32_t kAnotherLine = 0xFFFFFFFEu;

    ImageOwner owner_;
    std::array<std::uint32_t, Readings> readingOf_ = [] {
        std::array<std::uint32_t, Readings> all{};
        all.fill(kHostsValue);
        return all;
    }();
};

}  // namespace chip_library
