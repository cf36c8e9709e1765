// The GX39 chip object's parameters: setting and reading them, all parameter registers at once,
// the register adjustments of the operating selection, the switch from SSI to BiSS, and the
// revision and version.
#include <vector>

#include "library/gx39_1sl/gx39.h"
#include "library/gx_family/gx_chip_words.h"
#include "library/gx_family/gx_param_lists.h"
#include "library/gx_family/gx_param_walk.h"
#include "library/gx_family/gx_result.h"

namespace {

constexpr std::uint32_t kPresetFirstWord = 0x0020;
constexpr std::uint32_t kPresetLastWord = 0x0026;
constexpr std::uint32_t kPresetWords = (kPresetLastWord - kPresetFirstWord) / 2 + 1;
constexpr std::uint32_t kConfigErrorWord = 0x0112;
constexpr std::uint16_t kConfigErrorBits = 0x000C;
constexpr std::uint32_t kSsiWord = 0x0018;
constexpr std::uint32_t kReloadValue = 4;
/// The block word whose correction is not reported but written back to the chip.
constexpr std::uint32_t kWrittenBackIndex = gx::kUnreportedBlockIndex;

}  // namespace

/// One register adjustment: a word that must change when `needs` holds, to `fixed`.
struct GX39Class::WordChange {
    std::uint32_t address;
    bool (*needs)(std::uint16_t);
    std::uint16_t (*fixed)(std::uint16_t);
};

namespace {

using Change = std::uint16_t (*)(std::uint16_t);

constexpr std::uint16_t masked(std::uint16_t w, std::uint16_t keep, std::uint16_t add) {
    return static_cast<std::uint16_t>((w & keep) | add);
}

}  // namespace

// ---- Revision and version -----------------------------------------------------------------------------

int GX39Class::eReadVersion() {
    if (interface_ == kGx39None) {
        return gx::kSelectInterface;
    }
    int kept = gx::kOk;
    if (interface_ == kGx39Hid) {
        if (const int r = eReadWord(gx::kChipIdWord, &chipId_, true, false); r != gx::kOk) {
            return r;
        }
        kept = eReadWord(gx::kRevisionWord, &chipRevision_, true, false);
    } else {
        if (data_.config(kGx39ConfigSlaveCount) == 0) {
            return gx::kBissFailure;
        }
        // A failed set-up gives its own code: a USB failure or an adapter that did not answer.
        if (const int r = ulConfigBiss(gx::kLinkRegisters); r != gx::kOk) {
            return r;
        }
        std::uint32_t bytes[4] = {};
        if (const int r = link_.readBytes(slave(), gx::reg::kIdentity, 4, bytes); r != gx::kOk) {
            return r;
        }
        chipId_ = static_cast<std::uint16_t>((bytes[1] & 0xFFu) << 8 | (bytes[0] & 0xFFu));
        chipRevision_ = static_cast<std::uint16_t>((bytes[3] & 0xFFu) << 8 | (bytes[2] & 0xFFu));
    }
    std::uint32_t inUse = 0;
    if (data_.GetUsedRevision(&inUse) == gx::kOk && inUse != chipRevision_) {
        return gx::kRevisionMismatch;
    }
    return kept;
}

// ---- One parameter --------------------------------------------------------------------------------------

int GX39Class::eSetParam(std::uint32_t param, std::uint32_t high, std::uint32_t low,
                         std::uint32_t writeMode) {
    if (!data_.revisionInUse()) {
        return gx::kNoRevision;
    }
    if (param >= GX39Traits::kParamCount) {
        return gx::kBadParameter;
    }
    if (param == gx39::kParamChipId || param == gx39::kParamRevision) {
        if (high != 0 || low > 0xFFFF) {
            return gx::kBadValue;
        }
        (param == gx39::kParamChipId ? chipId_ : chipRevision_) = static_cast<std::uint16_t>(low);
        return gx::kOk;
    }
    std::uint32_t oldHigh = 0;
    std::uint32_t oldLow = 0;
    data_.GetParamFromImage(param, &oldHigh, &oldLow);
    // A chip the image says sends SSI answers no register read.
    const bool sendsSsi = bissSelected() && ssiParamSet();
    std::uint32_t first = 0;
    std::uint32_t words = 0;
    if (const int r = data_.SetParamInImage(param, high, low, &first, &words); r != gx::kOk) {
        return r;
    }
    const bool preset = param == gx39::kParamPresetOffset || param == gx39::kParamPresetPair;
    const std::span<const WordChange> adjusted =
        param == gx39::kParamOperatingMode ? modeChanges(low == gx39::kMode3) : std::span<const WordChange>{};
    // The bits beside the parameter, and the words the operating selection adjusts, are the chip's
    // own: where the image holds another chip's settings, they are read from the chip first.
    gx::ChipWords<GX39DataClass> chip(data_, writeMode == 0 || imageHoldsWordsOf(slave(), param));
    if (writeMode != 0) {
        if (interface_ == kGx39None) {
            return gx::kNoInterface;
        }
        auto restore = [&](int failure) {
            data_.SetParamInImage(param, oldHigh, oldLow, nullptr, nullptr);
            return failure;
        };
        if (!chip.fromImage()) {
            // A failed read writes nothing, and leaves the image as a failed write leaves it.
            if (const int r = readChipWords(chip, sendsSsi, param, preset ? kPresetFirstWord : first,
                                            preset ? kPresetWords : words, adjusted);
                r != gx::kOk) {
                return restore(r);
            }
        }
        auto verify = [&](std::uint32_t address) {
            std::uint16_t back = 0;
            const int r = eReadWord(address, &back, true, false);
            return r != gx::kOk ? r : back != chip.withParam(address, param) ? gx::kVerifyFailed : gx::kOk;
        };
        if (param == gx39::kParamSsiMode) {
            data_.SetInternalValue(gx::kReconfigurationPending, 1);
            data_.SetInternalValue(gx::kSsiMode, 1);
        }
        if (preset) {
            // The preset offset and its companion travel as one group of four words.
            for (std::uint32_t a = kPresetFirstWord; a <= kPresetLastWord; a += 2) {
                if (const int r = eWriteWord(a, chip.withParam(a, param), gx::kLinkRegisters); r != gx::kOk) {
                    return restore(r);
                }
            }
            interleavedStep_ = 0;
            for (std::uint32_t a = kPresetFirstWord; writeMode == 2 && a <= kPresetLastWord; a += 2) {
                if (const int r = verify(a); r != gx::kOk) {
                    return restore(r);
                }
            }
            return gx::kOk;
        }
        for (std::uint32_t i = 0; i < words; ++i) {
            const std::uint32_t a = first + 2 * i;
            const int written = eWriteWord(a, chip.withParam(a, param), gx::kLinkRegisters);
            const int r = writeMode == 1 ? written : verify(a);
            if (r != gx::kOk) {
                return restore(r);
            }
        }
        if (param == gx39::kParamSsiMode && low == 0) {
            data_.SetInternalValue(gx::kReconfigurationPending, 1);
            data_.SetInternalValue(gx::kSsiMode, 0);
            if (bissSelected()) {
                ulConfigBiss(gx::kLinkRegisters);
            }
        }
    }
    if (param == gx39::kParamOperatingMode) {
        return low == gx39::kMode3 ? eAdjustForMode3(writeMode, chip) : eAdjustForMode(writeMode, chip);
    }
    if (param == gx39::kParamReload && low == kReloadValue) {
        eReadParam(gx39::kParamDataLength);
        eReadParam(gx39::kParamFrameVariant);
    }
    return gx::kOk;
}

int GX39Class::readChipWords(gx::ChipWords<GX39DataClass>& chip, bool sendsSsi, std::uint32_t param,
                             std::uint32_t first, std::uint32_t words, std::span<const WordChange> adjusted) {
    const auto readWord = [&](std::uint32_t address, bool sendHighByte, std::uint16_t* word) -> int {
        if (sendsSsi) {
            return gx::kReadInSsiMode;
        }
        return gx::readInBiss(data_, [&] { return eReadWord(address, word, sendHighByte, false); });
    };
    if (const int r = chip.read(first, words, readWord, param); r != gx::kOk) {
        return r;
    }
    for (const WordChange& c : adjusted) {
        if (const int r = chip.read(c.address, 1, readWord); r != gx::kOk) {
            return r;
        }
    }
    return gx::kOk;
}

int GX39Class::adjust(std::uint32_t writeMode, std::span<const WordChange> changes,
                      const gx::ChipWords<GX39DataClass>& chip) {
    for (const WordChange& c : changes) {
        const std::uint16_t w = data_.word(c.address);
        // The image's word is adjusted as the image holds it, the chip's as the chip holds it.
        const std::uint16_t own = chip.chip(c.address);
        if (c.needs(w)) {
            if (const int r = data_.SetRegisterWord(c.address, c.fixed(w), false); r != gx::kOk) {
                return r;
            }
        }
        if (writeMode == 0 || !c.needs(own)) {
            continue;
        }
        const std::uint16_t fixed = c.fixed(own);
        if (interface_ == kGx39None) {
            return gx::kNoInterface;
        }
        if (const int r = eWriteWord(c.address, fixed, gx::kLinkRegisters); r != gx::kOk) {
            return r;
        }
        if (writeMode == 2) {
            std::uint16_t back = 0;
            if (const int r = eReadWord(c.address, &back, true, false); r != gx::kOk) {
                return r;
            }
            if (back != fixed) {
                return gx::kVerifyFailed;
            }
        }
    }
    return gx::kOk;
}

std::span<const GX39Class::WordChange> GX39Class::modeChanges(bool mode3) {
    static constexpr WordChange kChanges[] = {
        {0x0700, [](std::uint16_t w) { return (w & 0x1C3) != 0xC0; },
         [](std::uint16_t w) { return masked(w, 0x3C, 0xC0); }},
        {0x4006, [](std::uint16_t w) { return (w & 0x377) != 0x61; },
         [](std::uint16_t w) { return masked(w, 0x88, 0x61); }},
    };
    static constexpr WordChange kChanges3[] = {
        {0x0200, [](std::uint16_t w) { return (w & 0x0004) != 0; },
         [](std::uint16_t w) { return masked(w, 0x0B, 0); }},
        {0x0202, [](std::uint16_t w) { return (w & 0x01C0) != 0; },
         [](std::uint16_t w) { return masked(w, 0x1E3F, 0); }},
        {0x0700, [](std::uint16_t w) { return (w & 0x01C0) != 0; },
         [](std::uint16_t w) { return masked(w, 0x3F, 0); }},
        {0x070A, [](std::uint16_t w) { return (w & 0x3FF) != 0x280; },
         [](std::uint16_t w) { return masked(w, 0xFC00, 0x280); }},
        {0x4006, [](std::uint16_t w) { return (w & 0x3FB) != 0xE1; },
         [](std::uint16_t w) { return masked(w, 0x04, 0xE1); }},
    };
    if (mode3) {
        return kChanges3;
    }
    return kChanges;
}

int GX39Class::eAdjustForMode(std::uint32_t writeMode, const gx::ChipWords<GX39DataClass>& chip) {
    return adjust(writeMode, modeChanges(false), chip);
}

int GX39Class::eAdjustForMode3(std::uint32_t writeMode, const gx::ChipWords<GX39DataClass>& chip) {
    return adjust(writeMode, modeChanges(true), chip);
}

// The first failing word's result; every word is tried.
int GX39Class::eReadParam(std::uint32_t param) {
    if (!data_.revisionInUse()) {
        return gx::kNoRevision;
    }
    if (bissSelected() && ssiParamSet()) {
        return gx::kReadInSsiMode;
    }
    std::uint32_t first = 0;
    std::uint32_t words = 0;
    if (const int r = data_.GetParamInfo(param, &first, &words); r != gx::kOk) {
        return r;
    }
    int result = gx::kOk;
    for (std::uint32_t i = 0; i < words; ++i) {
        const std::uint32_t a = first + 2 * i;
        std::uint16_t value = 0;
        int r = eReadWord(a, &value, true, false);
        if (r == gx::kOk) {
            r = storeWord(slave(), a, value);
        }
        if (result == gx::kOk) {
            result = r;
        }
    }
    return result;
}

// ---- All parameter registers --------------------------------------------------------------------------

int GX39Class::eReadParamBlocks() {
    gx::BlockRead read(data_, imageOwner_, slave());
    int result = gx::kOk;
    for (const gx::GxBlock& block : gx::kParamBlocks) {
        std::vector<std::uint16_t> words(block.words);
        if (const int r = eReadWords(block.first, words.data(), block.words); r != gx::kOk) {
            return r;
        }
        for (std::uint32_t i = 0; i < block.words; ++i) {
            const std::uint32_t a = block.first + 2 * i;
            const int r = storeWord(slave(), a, words[i]);
            if (r == gx::kOk) {
                continue;
            }
            if (i != kWrittenBackIndex) {
                result = r;
                continue;
            }
            if (const int w = eWriteWord(a, data_.word(a), gx::kLinkRegisters); w != gx::kOk) {
                return w;
            }
            interleavedStep_ = 0;
        }
    }
    read.commit();
    return result;
}

int GX39Class::eReadParams() {
    if (!data_.revisionInUse()) {
        return gx::kNoRevision;
    }
    if (interface_ == kGx39None) {
        return gx::kSelectInterface;
    }
    if (interface_ == kGx39Hid) {
        // The chips behind the HID adapter are not counted: what is still held for the addressed one
        // goes back before its parameters are read.
        if (const int r = giveBackLineHeld(); r != gx::kOk) {
            return r;
        }
        return eReadParamBlocks();
    }
    if (ssiParamSet()) {
        return gx::kReadInSsiMode;
    }
    if (const int r = vDetectSlaves(); r != gx::kOk) {
        return r;
    }
    if (slaveCount_ == 0) {
        return gx::kBissFailure;
    }
    if (ulConfigBiss(gx::kLinkRegisters) != gx::kOk) {
        return gx::kNoConnection;
    }
    if (paramValue(gx39::kParamAccessCode) == 0) {
        if (eWriteWord(gx::kAccessWord, gx::kAccessCode, gx::kLinkRegisters) == gx::kOk) {
            interleavedStep_ = 0;
        }
        std::uint16_t code = 0;
        if (eReadSingleWord(gx::kAccessWord, &code) != gx::kOk || (code & 0xFFu) != gx::kAccessCode) {
            ulConfigBiss(data_.internal(gx::kSsiMode) != 0 ? gx::kLinkSsi : gx::kLinkRegisters);
            if (link_.writeAccess(slave(), gx::kAccessCode) == gx::kOk) {
                windowTouched();
            }
        }
    }
    const int result = eReadParamBlocks();
    data_.SetInternalValue(gx::kReconfigurationPending, 1);
    return result;
}

int GX39Class::eWriteParams(bool verify) {
    if (!data_.revisionInUse()) {
        return gx::kNoRevision;
    }
    // A chip in SSI mode is switched to BiSS mode for the walk, which sends its mode word with BiSS
    // mode in it; the image keeps the host's mode all along.
    const bool ssi = ssiParamSet();
    const std::uint32_t modeWord = ssiModeWord();
    const std::uint16_t hostModeWord = data_.word(modeWord);
    const std::uint16_t bissModeWord = data_.wordWith(modeWord, gx39::kParamSsiMode, 0);
    const auto sent = [&](std::uint32_t a) { return a == modeWord ? bissModeWord : data_.word(a); };
    std::int32_t switched = 0;
    switchToBiss(&switched);
    const int result = gx::writeParamBlocks(
        verify, [&](std::uint32_t a) { return eWriteWord(a, sent(a), gx::kLinkRegisters); },
        [this](std::uint32_t a, std::int32_t* value) {
            std::uint16_t back = 0;
            const int r = eReadWord(a, &back, true, false);
            *value = back;
            return r;
        },
        sent);
    if (result == gx::kOk || result == gx::kVerifyFailed) {
        // The chip took the image's parameters: the image holds its settings.
        imageOwner_.set(slave());
    }
    if (!ssi) {
        return result;
    }
    // The chip goes back to the host's SSI mode also after a failed walk; a failure of that is
    // reported over the walk's result, and what did not go back is held for this chip.
    const int restored = held_.giveBack(slave(), gx::HeldSetting::kSsiModeWord, hostModeWord);
    return restored != gx::kOk && (result == gx::kOk || result == gx::kVerifyFailed) ? restored : result;
}

int GX39Class::giveBackHeld() {
    return held_.settle(slave());
}

int GX39Class::giveBackAllHeld() {
    return held_.settleAll();
}

int GX39Class::writeHeld(std::uint32_t chip, gx::HeldSetting, std::uint32_t value) {
    // The SSI mode word, the one setting a GX39 procedure holds, goes back as the parameter write
    // of parameter 16 sends it: SSI frames from then on.
    return gx::onSlave(data_, chip, [&] {
        data_.SetInternalValue(gx::kReconfigurationPending, 1);
        data_.SetInternalValue(gx::kSsiMode, 1);
        return eWriteWord(ssiModeWord(), static_cast<std::uint16_t>(value), gx::kLinkRegisters);
    });
}

std::uint32_t GX39Class::ssiModeWord() const {
    std::uint32_t word = 0;
    data_.GetParamInfo(gx39::kParamSsiMode, &word, nullptr);
    return word;
}

int GX39Class::eSwitchToBiss(std::int32_t* switched) {
    const int r = switchToBiss(switched);
    // A chip that answered (in BiSS mode, with or without a configuration error) is in BiSS mode,
    // and so is the image.
    if ((r == gx::kOk || r == gx39::kConfigurationError) && data_.revisionInUse()) {
        data_.SetParamInImage(gx39::kParamSsiMode, 0, 0, nullptr, nullptr);
    }
    return r;
}

int GX39Class::switchToBiss(std::int32_t* switched) {
    *switched = 0;
    data_.SetInternalValue(gx::kReconfigurationPending, 1);
    data_.SetInternalValue(gx::kSsiMode, 0);
    std::uint16_t word = 0;
    int result = eReadSingleWord(gx::kAccessWord, &word);
    if (result != gx::kOk) {
        // The chip answers in SSI only: SSI writes of the access code and of BiSS mode.
        *switched = 1;
        data_.SetInternalValue(gx::kSsiMode, 1);
        eInitialize();
        eWriteWord(gx::kAccessWord, gx::kAccessCode, gx::kLinkSsi);
        eWriteWord(kSsiWord, 0, gx::kLinkSsi);
        data_.SetInternalValue(gx::kSsiMode, 0);
        data_.SetInternalValue(gx::kReconfigurationPending, 1);
        if (bissSelected()) {
            ulConfigBiss(gx::kLinkRegisters);
        }
        if (const int r = eReadSingleWord(kConfigErrorWord, &word); r != gx::kOk) {
            return r;
        }
        result = gx::kOk;
        if ((word & kConfigErrorBits) != 0) {
            *switched = 0;
            result = gx39::kConfigurationError;
        }
    }
    data_.SetConfigValue(kGx39ConfigSlaveCount, 1);
    return result;
}
