// The addressed GX chip's own words beside what a write of one parameter changes in them. The
// chip object's image holds the settings of one chip of the line at most (ChipImage's owner):
// where it holds the addressed chip's, the image's words are that chip's and nothing is read;
// where it does not, the words a write of one parameter reaches are read from the chip first, so
// that no bit of another chip's settings (or of the image's defaults) lands beside the parameter.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "library/gx_family/gx_data_class.h"
#include "library/gx_family/gx_result.h"

namespace gx {

/// Words of the addressed chip, read from it where the image does not hold its settings. `Data`
/// is the chip's data class (word(), paramBits()).
template <class Data>
class ChipWords {
public:
    /// The most words one write reads: a parameter's (at most four) and the words the operating
    /// selection of a GX39 adjusts beside it (at most five).
    static constexpr std::size_t kMostWords = 4 + 5;

    /// `fromImage`: the image holds the addressed chip's settings (or nothing goes to the chip).
    ChipWords(const Data& data, bool fromImage) : data_(data), fromImage_(fromImage) {}
    ChipWords(const ChipWords&) = delete;
    ChipWords& operator=(const ChipWords&) = delete;

    /// Whether the chip's words are the image's.
    bool fromImage() const { return fromImage_; }

    /// Reads `count` consecutive words from `first` on from the chip, where the image does not
    /// hold them, with `readWord(address, sendHighByte, std::uint16_t* word)` (→ code): 0, or the
    /// first failure. A word parameter `whole` fills (none by default) has no bit of the chip's
    /// beside it, and is not read.
    template <class ReadWord>
    int read(std::uint32_t first, std::uint32_t count, ReadWord&& readWord, std::uint32_t whole = kNone) {
        std::uint32_t last = kNone;
        for (std::uint32_t i = 0; i < count && !fromImage_; ++i) {
            const std::uint32_t address = first + 2 * i;
            if (whole != kNone && data_.paramBits(whole, address) == 0xFFFFu) {
                continue;
            }
            // The window's address high byte is sent for the first word read and where it changes.
            const bool highChanged = last == kNone || (address >> 8) != (last >> 8);
            last = address;
            if (count_ == kMostWords) {
                return kBadParameter;
            }
            std::uint16_t word = 0;
            if (const int r = readWord(address, highChanged, &word); r != kOk) {
                return r;
            }
            addresses_[count_] = address;
            words_[count_] = word;
            ++count_;
        }
        return kOk;
    }

    /// The chip's word at `address`: as read from it, else the image's.
    std::uint16_t chip(std::uint32_t address) const {
        for (std::size_t k = 0; k < count_ && !fromImage_; ++k) {
            if (addresses_[k] == address) {
                return words_[k];
            }
        }
        return data_.word(address);
    }

    /// What a write of `param` sends to the word at `address`: the chip's word with the
    /// parameter's bits as the image holds them.
    std::uint16_t withParam(std::uint32_t address, std::uint32_t param) const {
        const std::uint16_t image = data_.word(address);
        if (fromImage_) {
            return image;
        }
        const std::uint16_t bits = data_.paramBits(param, address);
        return static_cast<std::uint16_t>((chip(address) & ~bits) | (image & bits));
    }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    const Data& data_;
    bool fromImage_;
    std::array<std::uint32_t, kMostWords> addresses_{};
    std::array<std::uint16_t, kMostWords> words_{};
    std::size_t count_ = 0;
};

/// Runs `read()` (→ code), a read of the addressed chip's words where the image says that chip
/// sends BiSS, with the link set up for BiSS register frames, whatever the handle's link was last
/// set up for (SSI frames after another chip was put into SSI mode would give no word of a chip
/// sending BiSS); the link's mode is the handle's again afterwards.
template <class Data, class Read>
int readInBiss(Data& data, Read&& read) {
    const std::int32_t ssi = data.internal(kSsiMode);
    data.SetInternalValue(kSsiMode, 0);
    const int r = read();
    data.SetInternalValue(kSsiMode, ssi);
    return r;
}

}  // namespace gx
