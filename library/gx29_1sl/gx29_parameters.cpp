// GX29 parameters between the register image and the chip: single parameters with optional
// verification and the read of single parameters.
#include <iterator>

#include "library/gx29_1sl/gx29.h"
#include "library/gx_family/gx_chip_words.h"
#include "library/gx_family/gx_result.h"

namespace {

// Parameter values are held in the register image and carried between it and the chip. eSetParam
// changes the image first; with a non-zero mode it then merges the parameter's bits into whole
// 16-bit words and sends those. Mode 1 stops at a failed write, mode 2 reads the words back and
// compares. The preset words take their own path through writePresetWords, which receives the
// merged words and the callback that undoes the image change. eReadParam goes the other way and
// hands each word it reads to storeWord.
constexpr std::uint32_t kParamChipId = GX29Traits::kParamChipId;
constexpr std::uint32_t kParamChipRevision = GX29Traits::kParamChipRevision;
constexpr std::uint32_t kParamSsi = 38;
constexpr std::uint32_t kParamPresetLow = 44;
constexpr std::uint32_t kParamPresetHigh = 45;
constexpr std::uint32_t kParamReadBack = 229;
constexpr std::uint32_t kReadBackTrigger = 4;
constexpr std::uint32_t kReadBackParams[] = {46, 41};

// The preset words 0x0020..0x0026 travel together; with bank access through bank 3 after command
// 0x20 to register 0x75, at registers 0x08..0x0F.
constexpr std::uint32_t kPresetWords[] = {0x0020, 0x0022, 0x0024, 0x0026};
constexpr int kPresetBank = 3;
constexpr std::uint32_t kCommandRegister = 0x75;
constexpr std::uint32_t kPresetCommand = 0x20;
// Bank 3 starts at word 0x0018, so word 0x0020 lies at 0x0020 - 0x0018 = 0x08, and four words fill
// eight byte registers.
constexpr std::uint32_t kPresetRegister = 0x08;

}  // namespace

bool GX29Class::paramSet(std::uint32_t param) const {
    return paramValue(param) != 0;
}

int GX29Class::eSetParam(std::uint32_t param, std::uint32_t high, std::uint32_t low, std::uint32_t mode) {
    if (!data_.revisionInUse()) {
        return gx::kNoRevision;
    }
    if (param >= GX29Traits::kParamCount) {
        return gx::kBadParameter;
    }
    // These two are kept in members, not in the image, so mode has no effect on them. The value
    // must fit 16 bits: low 0xFFFF passes, low 0x10000 or a non-zero high gives kBadValue.
    if (param == kParamChipId || param == kParamChipRevision) {
        if (high != 0 || low > 0xFFFF) {
            return gx::kBadValue;
        }
        (param == kParamChipId ? chipId_ : chipRevision_) = static_cast<std::uint16_t>(low);
        return gx::kOk;
    }
    std::uint32_t oldHigh = 0;
    std::uint32_t oldLow = 0;
    std::uint32_t first = 0;
    std::uint32_t words = 0;
    if (const int r = data_.GetParamFromImage(param, &oldHigh, &oldLow); r != gx::kOk) {
        return r;
    }
    // A chip the image says sends SSI answers no register read.
    const bool sendsSsi = bissSelected() && paramSet(kParamSsi);
    // sendsSsi is taken before this call, so it describes the chip as it was and not as the new
    // value will make it. The call also yields the first word and the word count for the transfer.
    if (const int r = data_.SetParamInImage(param, high, low, &first, &words); r != gx::kOk) {
        return r;
    }
    // Puts the old value back and passes the code through, so a failing step can undo and return
    // in one expression.
    auto restore = [&](int code) {
        data_.SetParamInImage(param, oldHigh, oldLow, nullptr, nullptr);
        return code;
    };
    if (mode != 0) {
        if (interface_ == kGx29None) {
            return gx::kNoInterface;
        }
        const bool preset = param == kParamPresetLow || param == kParamPresetHigh;
        // The bits beside the parameter are the chip's own: where the image holds another chip's
        // settings, the words are read from the chip first, and a failed read writes nothing (the
        // image as a failed write of them leaves it).
        gx::ChipWords<GX29DataClass> chip(data_, imageHoldsWordsOf(bissSlave(), param));
        if (!chip.fromImage()) {
            const auto readWord = [&](std::uint32_t address, bool sendHighByte, std::uint16_t* word) -> int {
                if (sendsSsi) {
                    return gx::kReadInSsiMode;
                }
                std::int32_t value = 0;
                const int r = gx::readInBiss(data_, [&] { return eReadWord(address, &value, sendHighByte); });
                *word = static_cast<std::uint16_t>(value);
                return r;
            };
            // Either preset parameter needs all four words here, because writePresetWords sends
            // all four whichever one was set.
            const std::uint32_t firstRead = preset ? kPresetWords[0] : first;
            const auto count = preset ? static_cast<std::uint32_t>(std::size(kPresetWords)) : words;
            const int r = chip.read(firstRead, count, readWord, param);
            if (r != gx::kOk) {
                return preset ? r : restore(r);
            }
        }
        // Must come before the first write: over BiSS, eWriteWord looks at kSsiMode and sets up
        // the link with kLinkSsi instead of the mode passed to it. This applies to switching SSI
        // off as well as on.
        if (param == kParamSsi) {
            data_.SetInternalValue(gx::kReconfigurationPending, 1);
            data_.SetInternalValue(gx::kSsiMode, 1);
        }
        if (preset) {
            return writePresetWords(mode, restore, chip, param);
        }
        for (std::uint32_t i = 0; i < words; ++i) {
            const std::uint32_t address = first + 2 * i;
            const std::uint16_t sent = chip.withParam(address, param);
            const int written = eWriteWord(address, sent, gx::kLinkRegisters);
            // Mode 2 leaves the verdict to the read-back, which compares all 16 bits sent,
            // including those beside the parameter.
            if (mode == 1 && written != gx::kOk) {
                return restore(written);
            }
            if (mode == 2) {
                std::int32_t back = 0;
                if (const int r = eReadWord(address, &back, true); r != gx::kOk) {
                    return restore(r);
                }
                if (static_cast<std::uint16_t>(back) != sent) {
                    return restore(gx::kVerifyFailed);
                }
            }
        }
        // The link leaves SSI only once the words are out; kSsiMode is cleared before the link is
        // set up for register access.
        if (param == kParamSsi && low == 0) {
            data_.SetInternalValue(gx::kReconfigurationPending, 1);
            data_.SetInternalValue(gx::kSsiMode, 0);
            ulConfigBiss(gx::kLinkRegisters);
        }
    }
    if (param == kParamReadBack && low == kReadBackTrigger) {
        // Both statuses are dropped, so a failed read here does not change the result of the set.
        for (const std::uint32_t p : kReadBackParams) {
            eReadParam(p);
        }
    }
    return gx::kOk;
}

// The four preset words, the parameter's bits in them as the image holds them (`chip`); every
// transfer's status is checked.
int GX29Class::writePresetWords(std::uint32_t mode, const std::function<int(int)>& restore,
                                const gx::ChipWords<GX29DataClass>& chip, std::uint32_t param) {
    if (bankAccess_ && bissSelected()) {
        // Forced, so the bank register is written even when the remembered bank is already 3.
        int r = selectBank(kPresetBank, true);
        if (r == gx::kOk) {
            r = link_.writeByte(bissSlave(), kCommandRegister, kPresetCommand);
        }
        std::uint32_t reg = kPresetRegister;
        for (const std::uint32_t address : kPresetWords) {
            const std::uint16_t word = chip.withParam(address, param);
            // Low byte first: word 0x1234 puts 0x34 in register 0x08 and 0x12 in 0x09. After a
            // failure the loops run on without writing, and the first error is kept.
            for (const std::uint32_t byte : {word & 0xFFu, static_cast<std::uint32_t>(word >> 8)}) {
                if (r == gx::kOk) {
                    r = link_.writeByte(bissSlave(), reg, byte);
                }
                ++reg;
            }
        }
        if (r != gx::kOk) {
            return r;
        }
    } else {
        for (const std::uint32_t address : kPresetWords) {
            if (const int r = eWriteWord(address, chip.withParam(address, param), gx::kLinkRegisters);
                r != gx::kOk) {
                return r;
            }
        }
        interleavedState_ = 0;
    }
    if (mode == 2) {
        // Reached only when every write reported success. A failed write returns with the new
        // value still in the image, whereas a failed check puts the old one back.
        for (const std::uint32_t address : kPresetWords) {
            std::int32_t back = 0;
            if (const int r = eReadWord(address, &back, true); r != gx::kOk) {
                return restore(r);
            }
            if (static_cast<std::uint16_t>(back) != chip.withParam(address, param)) {
                return restore(gx::kVerifyFailed);
            }
        }
    }
    return gx::kOk;
}

int GX29Class::eReadParam(std::uint32_t param) {
    if (!data_.revisionInUse()) {
        return gx::kNoRevision;
    }
    if (bissSelected() && paramSet(kParamSsi)) {
        return gx::kReadInSsiMode;
    }
    std::uint32_t first = 0;
    std::uint32_t words = 0;
    if (const int r = data_.GetParamInfo(param, &first, &words); r != gx::kOk) {
        return r;
    }
    int failure = gx::kOk;
    int result = gx::kOk;
    // A failed read does not end the run: the later words are still read and stored, and the first
    // read error is returned. If word one of three fails and the others succeed, the caller gets
    // word one's error.
    for (std::uint32_t i = 0; i < words; ++i) {
        const std::uint32_t address = first + 2 * i;
        std::int32_t value = 0;
        result = eReadWord(address, &value, true);
        if (result == gx::kOk) {
            result = storeWord(bissSlave(), address, static_cast<std::uint16_t>(value));
        } else if (failure == gx::kOk) {
            failure = result;
        }
    }
    return failure != gx::kOk ? failure : result;
}
