// The members of gx::ChipImage (gx_chip_image.h), for the one unit of each chip that
// instantiates it.
#pragma once

#include "library/gx_family/gx_chip_image.h"

namespace gx {

template <class Traits>
int ChipImage<Traits>::eUseRevision(std::uint32_t revision) {
    return data_.UseRevision(revision);
}

template <class Traits>
int ChipImage<Traits>::eValueOfUsedRevision(std::uint32_t* revision) const {
    return data_.GetUsedRevision(revision);
}

template <class Traits>
int ChipImage<Traits>::eGetParam(std::uint32_t param, std::uint32_t* high, std::uint32_t* low) const {
    // Checked before the revision, so a number out of range gives kBadParameter even when no
    // revision is in use.
    if (param >= Traits::kParamCount) {
        return kBadParameter;
    }
    if (high != nullptr) {
        *high = 0;
    }
    // The identification words are members beside the image, so they can be answered before a
    // revision has built the parameter table.
    if (param == Traits::kParamChipId || param == Traits::kParamChipRevision) {
        if (low != nullptr) {
            *low = param == Traits::kParamChipId ? chipId_ : chipRevision_;
        }
        return kOk;
    }
    if (!data_.revisionInUse()) {
        return kNoRevision;
    }
    std::uint32_t h = 0;
    std::uint32_t l = 0;
    const int r = data_.GetParamFromImage(param, &h, &l);
    if (r == kOk) {
        // A successful read means the parameter is defined, so definition() is not null here.
        if (high != nullptr && data_.definition(param)->width > 32) {
            *high = h;
        }
        if (low != nullptr) {
            *low = l;
        }
    }
    return r;
}

template <class Traits>
int ChipImage<Traits>::getRegister(std::uint32_t address, std::uint16_t* word) const {
    // Both addresses lie beyond kImageEnd (0x4100), where the image would answer kBadAddress.
    if (address == kChipIdWord || address == kRevisionWord) {
        *word = address == kChipIdWord ? chipId_ : chipRevision_;
        return kOk;
    }
    return data_.GetRegisterWord(address, word);
}

template <class Traits>
int ChipImage<Traits>::storeWord(std::uint32_t slave, std::uint32_t address, std::uint16_t value) {
    if (address == kChipIdWord || address == kRevisionWord) {
        (address == kChipIdWord ? chipId_ : chipRevision_) = value;
        return kOk;
    }
    const int r = data_.SetRegisterWord(address, value, false);
    // Only a bad address leaves the image unchanged; a kCorrected result has still stored a word,
    // so its origin must be recorded below.
    if (r == kBadAddress) {
        return r;
    }
    // Word 0x050A is the second word of the second run, after four words of the first, so its
    // reading index is 5.
    if (const std::size_t reading = readingIndex(address); reading != kNoReading) {
        imageOwner_.storedReading(reading, slave);
    } else {
        imageOwner_.storedSetting(slave);
    }
    return r;
}

template <class Traits>
bool ChipImage<Traits>::imageHoldsWordsOf(std::uint32_t slave, std::uint32_t param) const {
    // The settings must belong to this chip before the origin of single reading words matters.
    if (!imageOwner_.is(slave)) {
        return false;
    }
    std::uint32_t first = 0;
    std::uint32_t words = 0;
    // The lowest address comes back even for a bit field, which is defined from its top word down:
    // 40 bits defined at 0x0010 give first 0x000C and three words. An undefined parameter leaves
    // the count 0, so the loop is skipped and the result is true.
    data_.GetParamInfo(param, &first, &words);
    for (std::uint32_t i = 0; i < words; ++i) {
        const std::size_t reading = readingIndex(first + 2 * i);
        if (reading != kNoReading && !imageOwner_.readingIsOf(reading, slave)) {
            return false;
        }
    }
    return true;
}

template <class Traits>
int ChipImage<Traits>::eSaveParams(const char* fileName, const char* comment) const {
    // The revision is checked first, so without one SaveParams is not called and kNoRevision is
    // returned.
    return data_.revisionInUse() ? SaveParams(data_, file_, fileName, comment) : kNoRevision;
}

template <class Traits>
int ChipImage<Traits>::eLoadParams(const char* fileName, char* annotation) {
    return data_.revisionInUse() ? LoadParams(data_, file_, fileName, annotation) : kNoRevision;
}

}  // namespace gx
