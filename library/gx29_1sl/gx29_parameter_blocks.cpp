// GX29 parameter blocks between the register image and the chip: the read of all blocks with the
// write-back of corrected words, and the write of all blocks.
#include "library/gx29_1sl/gx29.h"
#include "library/gx_family/gx_param_walk.h"
#include "library/gx_family/gx_result.h"

namespace {

constexpr std::uint32_t kParamSsi = 38;
constexpr std::uint32_t kParamAccessMode = 47;
constexpr std::uint32_t kParamAccessCode = 59;
constexpr std::uint32_t kAccessModeWindow = 0;
constexpr std::uint32_t kAccessModeBank = 2;

}  // namespace

int GX29Class::eReadParamBlocks() {
    const bool ssi = data_.internal(gx::kSsiMode) != 0;
    gx::BlockRead read(data_, imageOwner_, bissSlave());
    return gx::readParamBlocks(
        [this](std::uint32_t address) { return runReachable(address, 1, false); },
        [this](std::uint32_t first, std::int32_t* values, std::uint32_t count) {
            return eReadRegister(first, values, count);
        },
        [this](std::uint32_t address, std::uint16_t value) { return storeWord(bissSlave(), address, value); },
        [this, ssi](std::uint32_t address) {
            const int r = eWriteWord(address, data_.word(address), ssi ? gx::kLinkSsi : gx::kLinkRegisters);
            interleavedState_ = 0;
            return r;
        },
        [&] { read.commit(); });
}

int GX29Class::eReadParams() {
    if (!data_.revisionInUse()) {
        return gx::kNoRevision;
    }
    if (interface_ == kGx29None) {
        return gx::kSelectInterface;
    }
    if (bissSelected()) {
        if (paramSet(kParamSsi)) {
            return gx::kReadInSsiMode;
        }
        if (const int r = vDetectSlaves(); r != gx::kOk) {
            return r;
        }
        if (data_.config(kGx29ConfigSlaveCount) == 0) {
            return gx::kBissFailure;
        }
        if (ulConfigBiss(gx::kLinkRegisters) != gx::kOk) {
            return gx::kNoConnection;
        }
        if (!paramSet(kParamAccessCode)) {
            if (eWriteWord(gx::kAccessWord, gx::kAccessCode, gx::kLinkRegisters) == gx::kOk) {
                interleavedState_ = 0;
            }
            std::int32_t code = 0;
            eReadSingleWord(gx::kAccessWord, &code);
            if ((static_cast<std::uint32_t>(code) & 0xFFu) != gx::kAccessCode &&
                eWriteWord(gx::kAccessWord, gx::kAccessCode, gx::kLinkRegisters) == gx::kOk) {
                interleavedState_ = 0;
            }
        }
    } else if (const int r = giveBackLineHeld(); r != gx::kOk) {
        // The chips behind the HID adapter are not counted: what is still held for the addressed one
        // goes back before its parameters are read.
        return r;
    }
    const int result = eReadParamBlocks();
    if (bissSelected()) {
        data_.SetInternalValue(gx::kReconfigurationPending, 1);
    }
    return result;
}

int GX29Class::eWriteParams(bool verify) {
    if (!data_.revisionInUse()) {
        return gx::kNoRevision;
    }
    const std::uint32_t accessMode = bankAccess_ ? kAccessModeBank : kAccessModeWindow;
    if (paramValue(kParamAccessMode) != accessMode) {
        data_.SetParamInImage(kParamAccessMode, 0, accessMode, nullptr, nullptr);
    }
    // A chip in SSI mode is switched to BiSS mode for the walk, which sends its mode word with BiSS
    // mode in it; the image keeps the host's mode all along.
    const bool ssi = paramSet(kParamSsi);
    const std::uint32_t modeWord = ssiModeWord();
    const std::uint16_t hostModeWord = data_.word(modeWord);
    const std::uint16_t bissModeWord = data_.wordWith(modeWord, kParamSsi, 0);
    const auto sent = [&](std::uint32_t address) {
        return address == modeWord ? bissModeWord : data_.word(address);
    };
    std::int32_t switched = 0;
    switchToBiss(&switched);
    const int result = gx::writeParamBlocks(
        verify, [&](std::uint32_t address) { return eWriteWord(address, sent(address), gx::kLinkRegisters); },
        [this](std::uint32_t address, std::int32_t* value) { return eReadWord(address, value, true); }, sent);
    if (result == gx::kOk || result == gx::kVerifyFailed) {
        // The chip took the image's parameters: the image holds its settings.
        imageOwner_.set(bissSlave());
    }
    if (!ssi) {
        return result;
    }
    // The chip goes back to the host's SSI mode also after a failed walk; a failure of that is
    // reported over the walk's result.
    const int restored = held_.giveBack(bissSlave(), gx::HeldSetting::kSsiModeWord, hostModeWord);
    return restored != gx::kOk && (result == gx::kOk || result == gx::kVerifyFailed) ? restored : result;
}
