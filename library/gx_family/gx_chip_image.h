// The part a GX chip object begins with: its register image and configuration (the GX data class
// over the chip's traits), the chip of the line whose settings the image holds, and the chip's
// identification words 0xE000 and 0xE002, which live beside the image. The image-side calls of the
// chip object are the same for every GX chip: parameters and registers from the image, the
// revision in use and the parameter file.
//
// Besides what gx::GxDataClass asks of it, `Traits` gives the parameter numbers of the two
// identification words:
//   static constexpr std::uint32_t kParamChipId, kParamChipRevision;
//
// The members are defined in gx_chip_image_impl.h and instantiated once, beside the chip object,
// so that nothing of them (nor of the standard library they use) lands in an exports unit.
#pragma once

#include <cstdint>

#include "library/common/image_owner.h"
#include "library/gx_family/gx_data_class.h"
#include "library/gx_family/gx_files.h"
#include "library/gx_family/gx_result.h"

namespace gx {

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

protected:
    /// `file`: the chip's parameter-file identity, kept for the life of the object.
    explicit ChipImage(const ParamFileIdentity& file) : file_(file) {}
    ~ChipImage() = default;
    ChipImage(const ChipImage&) = delete;
    ChipImage& operator=(const ChipImage&) = delete;

    /// Stores a word read from the chip at `slave`: an image word through the correction rules
    /// (0, 21 or 6), or an identification word (0xE000, 0xE002) beside the image. Every read of
    /// a chip's words into the image stores them here: an image that held another chip's settings
    /// holds no chip's after it (a read of all parameter blocks then records that chip's).
    int storeWord(std::uint32_t slave, std::uint32_t address, std::uint16_t value);

    Data data_;
    /// The chip of the line whose settings the image holds: the one whose parameter blocks were
    /// read into it whole, or written from it whole.
    chip_library::ImageOwner imageOwner_;
    std::uint16_t chipId_ = 0;
    std::uint16_t chipRevision_ = 0;

private:
    int getRegister(std::uint32_t address, std::uint16_t* word) const;

    const ParamFileIdentity& file_;
};

}  // namespace gx
