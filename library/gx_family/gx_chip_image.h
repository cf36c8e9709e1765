// The part a GX chip object begins with: its register image and configuration (the GX data class
// over the chip's traits), the chip of the line whose settings the image holds, what each chip of
// the line holds of the words that shape its position frame (gx::FrameRecords, apart from the
// image), and the chip's identification words 0xE000 and 0xE002, which live beside the image. The
// image-side calls of the chip object are the same for every GX chip: parameters and registers
// from the image, the revision in use and the parameter file.
//
// Besides what gx::GxDataClass asks of it, `Traits` gives the parameter numbers of the two
// identification words:
//   static constexpr std::uint32_t kParamChipId, kParamChipRevision;
//
// The members are defined in gx_chip_image_impl.h and instantiated once, beside the chip object,
// so that nothing of them (nor of the standard library they use) lands in an exports unit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "library/common/image_owner.h"
#include "library/gx_family/gx_data_class.h"
#include "library/gx_family/gx_files.h"
#include "library/gx_family/gx_frame_records.h"
#include "library/gx_family/gx_result.h"

namespace gx {

/// The runs of image words that hold what a GX chip reads or measures itself, none of its
/// settings: its status and fault words, its ADC words, and its signal-quality, residue, maximum
/// and temperature words (0x4048..0x4068).
inline constexpr std::array<GxBlock, 3> kReadingWords = {{{0x010E, 4}, {0x0508, 3}, {0x4048, 17}}};
inline constexpr std::size_t kReadingWordCount = [] {
    std::size_t words = 0;
    for (const GxBlock& run : kReadingWords) {
        words += run.words;
    }
    return words;
}();
inline constexpr std::size_t kNoReading = kReadingWordCount;
/// The index of the reading word at `address` among kReadingWords, or kNoReading where the word
/// holds a setting: a word of the parameter blocks other than those, which a write of one
/// parameter sends from the image beside the parameter.
constexpr std::size_t readingIndex(std::uint32_t address) {
    std::size_t index = 0;
    for (const GxBlock& run : kReadingWords) {
        if (address >= run.first && address % 2 == 0 && (address - run.first) / 2 < run.words) {
            return index + (address - run.first) / 2;
        }
        index += run.words;
    }
    return kNoReading;
}

template <class Traits>
class ChipImage {
public:
    using Data = GxDataClass<Traits>;

    int eUseRevision(std::uint32_t revision);
    int eValueOfUsedRevision(std::uint32_t* revision) const;
    /// A parameter's value from the image, or an identification word (which needs no revision).
    /// The high word is set to 0 first; it gets the bits above 32 of a wider field.
    int eGetParam(std::uint32_t param, std::uint32_t* high, std::uint32_t* low) const;
    /// An image word, or an identification word.
    template <class Value>
    int eGetRegister(std::uint32_t address, Value* value) const {
        std::uint16_t word = 0;
        const int r = getRegister(address, &word);
        if (r == kOk && value != nullptr) {
            *value = word;
        }
        return r;
    }
    /// The parameter file of the image: 25 without a revision in use.
    int eSaveParams(const char* fileName, const char* comment) const;
    int eLoadParams(const char* fileName, char* annotation);

    Data& data() { return data_; }
    const Data& data() const { return data_; }
    /// What each chip of the line holds of the words that shape its position frame: learnt from
    /// the words read from it and written into it over the BiSS link, whatever the image holds.
    FrameRecords& frameRecords() { return frames_; }
    const FrameRecords& frameRecords() const { return frames_; }

protected:
    /// `file`: the chip's parameter-file identity, kept for the life of the object.
    explicit ChipImage(const ParamFileIdentity& file) : file_(file) {}
    ~ChipImage() = default;
    ChipImage(const ChipImage&) = delete;
    ChipImage& operator=(const ChipImage&) = delete;

    /// Stores a word read from the chip at `slave`: an image word through the correction rules
    /// (0, 21 or 6), or an identification word (0xE000, 0xE002) beside the image. Every read of
    /// a chip's words into the image stores them here: a word of its settings leaves an image that
    /// held another chip's settings holding none (a read of all parameter blocks then records that
    /// chip's); a reading word (`readingIndex`) leaves whose settings the image holds as it was,
    /// and is recorded as that chip's reading.
    int storeWord(std::uint32_t slave, std::uint32_t address, std::uint16_t value);
    /// Whether the words of `param` are the image's own of the chip at `slave`: the image holds
    /// its settings, and each reading word the parameter lies in holds that chip's reading, or
    /// the host's value where no read stored one. A write of the parameter into that chip takes
    /// the bits beside it from the image then, and reads them from the chip otherwise.
    bool imageHoldsWordsOf(std::uint32_t slave, std::uint32_t param) const;

    Data data_;
    /// The chip of the line whose settings the image holds: the one whose parameter blocks were
    /// read into it whole, or written from it whole; and whose reading each reading word holds.
    chip_library::ImageRecord<kReadingWordCount> imageOwner_;
    /// Each chip's frame words, by slave id: what decodes its position.
    FrameRecords frames_;
    std::uint16_t chipId_ = 0;
    std::uint16_t chipRevision_ = 0;

private:
    int getRegister(std::uint32_t address, std::uint16_t* word) const;

    const ParamFileIdentity& file_;
};

}  // namespace gx
