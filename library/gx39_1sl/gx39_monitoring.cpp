// The GX39 chip object while the chip runs: status and fault words, dynamic registers, positions
// through the HID adapter or as BiSS single-cycle data (with a dynamic register read piecewise
// beside them), the preset value and the EDS checksum.
#include <array>

#include "library/gx39_1sl/gx39.h"
#include "library/gx_family/gx_interleaved_read.h"
#include "library/gx_family/gx_position.h"
#include "library/gx_family/gx_result.h"

namespace {

// Four words at even addresses from here: 0x010E, 0x0110, 0x0112 and 0x0114. The third is the word
// in which the switch to BiSS looks for the configuration error.
constexpr std::uint32_t kStatusFirstWord = 0x010E;
constexpr std::uint32_t kStatusWords = 4;
// Size of the arrays that ReadSCD fills, and so the longest line a position read accepts.
constexpr std::uint32_t kScdChannels = 8;
constexpr std::uint32_t kScdMode = 0;

// Sets the outputs to 0 and passes over null pointers, so callers need no test of their own.
void clear(std::initializer_list<std::int32_t*> outputs) {
    for (std::int32_t* o : outputs) {
        if (o != nullptr) {
            *o = 0;
        }
    }
}

}  // namespace

int GX39Class::eReadStatusAndFaults() {
    if (!data_.revisionInUse()) {
        return gx::kNoRevision;
    }
    if (interface_ == kGx39None) {
        return gx::kSelectInterface;
    }
    // The test goes by the image's SSI parameter, not by asking the chip, which would not answer a
    // register read in that mode.
    if (bissSelected() && ssiParamSet()) {
        return gx::kReadInSsiMode;
    }
    std::array<std::uint16_t, kStatusWords> words{};
    // All four words are fetched before the first is stored, so a failed transfer returns before
    // any of them goes into the image.
    if (const int r = eReadWords(kStatusFirstWord, words.data(), kStatusWords); r != gx::kOk) {
        return r;
    }
    // Restarts the piecewise dynamic register read, whose steps must not continue across another
    // register access.
    interleavedStep_ = 0;
    int result = gx::kOk;
    for (std::uint32_t i = 0; i < kStatusWords; ++i) {
        result = storeWord(slave(), kStatusFirstWord + 2 * i, words[i]);
    }
    return result;
}

int GX39Class::eSelectDynamicRegisters(const std::uint32_t* params, std::uint32_t count) {
    // The old selection goes first, even if the new one turns out bad. After a refused parameter
    // the ones before it stay selected; a count of 0 simply empties the selection.
    data_.ClearDynamicRegisters();
    if (params == nullptr && count != 0) {
        return gx::kBadParameter;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        if (data_.AddDynamicParam(params[i]) != gx::kOk) {
            return gx::kBadParameter;
        }
    }
    return gx::kOk;
}

int GX39Class::eReadDynamicRegisters() {
    if (!data_.revisionInUse()) {
        return gx::kNoRevision;
    }
    if (bissSelected() && ssiParamSet()) {
        return gx::kReadInSsiMode;
    }
    std::uint32_t first = 0;
    // An empty selection is no error: there is nothing to read.
    if (!data_.NextDynamicRegister(&first)) {
        return gx::kOk;
    }
    int kept = gx::kOk;
    std::uint32_t address = first;
    // NextDynamicRegister goes round the selection, so the loop ends when the first address comes
    // up again. With two registers A and B it reads A, then B, and stops on the second A. The same
    // cursor serves interleavedStep, so the round may begin at any selected register.
    do {
        if (address % 2 != 0) {
            return gx::kBadAddress;
        }
        std::uint16_t value = 0;
        if (const int r = eReadSingleWord(address, &value); r != gx::kOk) {
            return r;
        }
        kept = storeWord(slave(), address, value);
        data_.NextDynamicRegister(&address);
    } while (address != first);
    return kept;
}

int GX39Class::eReadPosition(std::int32_t* position, std::int32_t* field12, std::int32_t* field14,
                             std::int32_t* field6) {
    if (!data_.revisionInUse()) {
        return gx::kNoRevision;
    }
    if (interface_ == kGx39None) {
        return gx::kSelectInterface;
    }
    if (interface_ != kGx39Hid) {
        return gx::kNoInterface;
    }
    clear({position, field12, field14, field6});
    // The slave number is checked first, and the or keeps a number outside the configured count
    // from reaching the adapter.
    if (slave() >= data_.config(kGx39ConfigSlaveCount) ||
        hid_.readPosition(slave(), position, field12, field14, field6) != 0) {
        // A failed read may have filled some outputs already; they are cleared again so that no
        // partial position is left.
        clear({position, field12, field14, field6});
        return gx::kAdapterFailure;
    }
    return gx::kOk;
}

int GX39Class::eReadNormalizedAngle(std::int32_t* angle, std::int32_t* field26, std::int32_t* field6) {
    if (!data_.revisionInUse()) {
        return gx::kNoRevision;
    }
    if (interface_ == kGx39None) {
        return gx::kSelectInterface;
    }
    if (interface_ != kGx39Hid) {
        return gx::kNoInterface;
    }
    clear({angle, field26, field6});
    // Same order as in eReadPosition: bound first, then the adapter, and zeros in all outputs on
    // failure.
    if (slave() >= data_.config(kGx39ConfigSlaveCount) ||
        hid_.readNormalizedAngle(slave(), angle, field26, field6) != 0) {
        clear({angle, field26, field6});
        return gx::kAdapterFailure;
    }
    return gx::kOk;
}

int GX39Class::eReadBissPosition(std::int32_t* multiturn, std::int32_t* singleturn, std::int32_t* upperFlag,
                                 std::int32_t* lowerFlag, std::int32_t* extra) {
    if (!data_.revisionInUse()) {
        return gx::kNoRevision;
    }
    if (interface_ == kGx39None) {
        return gx::kSelectInterface;
    }
    if (!bissSelected()) {
        return gx::kNoInterface;
    }
    const std::uint32_t n = slaveCount_;
    const std::uint32_t s = slave();
    // Guards the subtraction and array accesses that follow: n chips give n channels, of which at
    // most kScdChannels have room.
    if (n == 0 || s >= n || n > kScdChannels) {
        return gx::kBissFailure;
    }
    // The frames of the line's chips as they hold them: what the records lack is read first.
    if (const int r = gx::learnPositionFrames(*this); r != gx::kOk) {
        return r;
    }
    // The layout tells which bits of the frame are which field; without one for this slave the raw
    // data cannot be split.
    const auto layout = frames_.layout(s, false);
    if (!layout) {
        return gx::kBissFailure;
    }
    // A set-up that failed leaves the master's frames unknown: nothing decoded from them counts.
    if (const int r = ulConfigBiss(gx::kLinkPositions); r != gx::kOk) {
        return r;
    }
    std::array<std::uint32_t, kScdChannels> high{};
    std::array<std::uint32_t, kScdChannels> low{};
    std::array<std::uint32_t, kScdChannels> crcOk{};
    std::uint32_t done = 0;
    // One read brings the data of the whole line. On failure link_ forgets its state, so that the
    // next access does not build on a set-up that may no longer hold.
    if (const int status =
            biss_->ReadSCD(bissHandle_, high.data(), low.data(), crcOk.data(), kScdMode, &done);
        status != 0) {
        link_.forget();
        return gx::convertBissStatus(static_cast<std::uint32_t>(status));
    }
    // Channel and slave numbers differ, so the arrays must be indexed with the converted number.
    const std::uint32_t channel = gx::channelOf(n, s);
    gx::decodeBissPosition(high[channel], low[channel], *layout,
                           {multiturn, singleturn, upperFlag, lowerFlag, extra, nullptr, nullptr});
    // The outputs are filled by now. A failure returned from here concerns the register step, not
    // the position.
    return interleavedStep();
}

// One step of the dynamic register read beside the position reads, on the addressed slave: the
// GX family's window cycle.
int GX39Class::interleavedStep() {
    // Each call does one step only; the four members passed by reference carry the cycle from one
    // position read to the next.
    return gx::stepWindowRead(
        link_, slave(), {interleavedStep_, dynamicAddress_, cachedHighByte_, windowSlave_},
        [this](std::uint32_t* address) { return data_.NextDynamicRegister(address); },
        [this](std::uint32_t address, std::uint16_t value) {
            // The frame records learn the word as well as the image, since a register that shapes
            // the position frame changes how later reads are decoded.
            frames_.learnt(slave(), address, value);
            storeWord(slave(), address, value);
        });
}

int GX39Class::eCalcPresetValue(std::uint32_t* preset) {
    if (interface_ == kGx39None) {
        return gx::kSelectInterface;
    }
    if (interface_ == kGx39Hid) {
        std::int32_t angle = 0;
        std::int32_t field26 = 0;
        std::int32_t field6 = 0;
        // The preset is formed from field26, not from the angle; the other two outputs are there
        // because the read delivers them.
        if (const int r = eReadNormalizedAngle(&angle, &field26, &field6); r != gx::kOk) {
            return r;
        }
        *preset = gx::presetFromAngle(static_cast<std::uint32_t>(field26));
        return gx::kOk;
    }
    std::int32_t multiturn = 0;
    std::int32_t singleturn = 0;
    std::int32_t upper = 0;
    std::int32_t lower = 0;
    std::int32_t extra = 0;
    // The resolution, direction and offset used below come from the image, so the preset fits the
    // chip only if the image holds that chip's settings.
    if (const int r = eReadBissPosition(&multiturn, &singleturn, &upper, &lower, &extra); r != gx::kOk) {
        return r;
    }
    *preset = gx::presetFromSingleturn(
        static_cast<std::uint32_t>(singleturn), paramValue(gx39::kParamResolution),
        paramValue(gx39::kParamCountDirection) != 0, paramValue(gx39::kParamPresetOffset));
    return gx::kOk;
}

int GX39Class::eCalculateEdsChecksum() {
    // The image is updated first, because the word written below is taken from it. If that write
    // fails, the image keeps the new checksum.
    data_.CalculateEdsChecksum();
    if (interface_ == kGx39None) {
        return gx::kOk;
    }
    if (const int r = eWriteWord(gx::kEdsChecksumWord, data_.word(gx::kEdsChecksumWord), gx::kLinkRegisters);
        r != gx::kOk) {
        return r;
    }
    interleavedStep_ = 0;
    return gx::kOk;
}
