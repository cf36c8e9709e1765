// GX29 positions over BiSS: the chip's single-cycle data decoded into the host's fields, one step
// of the dynamic register read per position read, and the preset value.
#include <array>

#include "library/gx29_1sl/gx29.h"
#include "library/gx_family/gx_interleaved_read.h"
#include "library/gx_family/gx_position.h"
#include "library/gx_family/gx_result.h"

namespace {

constexpr std::uint32_t kParamPresetDirection = 36;
constexpr std::uint32_t kParamSteps = 43;
constexpr std::uint32_t kParamPresetOffset = 44;
// Size of the raw position arrays and the bound on the slave index, so a higher slave count cannot
// by itself lead to an index outside them.
constexpr std::uint32_t kMaxSlaves = 8;
constexpr std::uint32_t kReadScdPlain = 0;

}  // namespace

int GX29Class::eReadBissPosition(int* p1, int* p2, int* p3, int* p4, int* p5, int* p6, int* p7) {
    if (!data_.revisionInUse()) {
        return gx::kNoRevision;
    }
    if (interface_ == kGx29None) {
        return gx::kSelectInterface;
    }
    if (!bissSelected()) {
        return gx::kNoInterface;
    }
    const std::uint32_t n = slaveCount_;
    const std::uint32_t s = bissSlave();
    // Slave indexes count from 0: with two slaves counted, index 2 is refused here, before
    // anything is sent.
    if (n == 0 || s >= n || s >= kMaxSlaves) {
        return gx::kBissFailure;
    }
    // The frames of the line's chips as they hold them: what the records lack is read first.
    if (!masterChannels_.carry(n)) {
        return gx::kNoInterface;
    }
    // This has to come before the layout lookup and the link set-up below, since both depend on
    // the frames recorded for the line.
    if (const int r = gx::learnPositionFrames(*this); r != gx::kOk) {
        return r;
    }
    const auto layout = frames_.layout(s, true);
    if (!layout) {
        return gx::kBissFailure;
    }
    // A set-up that failed leaves the master's frames unknown: nothing decoded from them counts.
    if (const int r = ulConfigBiss(gx::kLinkPositions); r != gx::kOk) {
        return r;
    }
    std::array<std::uint32_t, kMaxSlaves> high{};
    std::array<std::uint32_t, kMaxSlaves> low{};
    std::uint32_t crcOk = 0;
    std::uint32_t done = 0;
    const int status = biss_->ReadSCD(bissHandle_, high.data(), low.data(), &crcOk, kReadScdPlain, &done);
    if (status != 0) {
        // After a failed read the recorded link set-up is dropped, so the next call sets the
        // master up again instead of relying on it.
        link_.forget();
        return gx::convertBissStatus(static_cast<std::uint32_t>(status));
    }
    // The raw data is ordered by master channel, not by slave index, so the index is converted
    // before either array is used.
    const std::uint32_t channel = gx::channelOf(n, s);
    gx::decodeBissPosition(high[channel], low[channel], *layout, {p1, p2, p3, p4, p5, p6, p7});
    // The outputs are already written at this point, so an error code from the dynamic step can
    // accompany a decoded position.
    return stepDynamicRead();
}

// One step of the dynamic register read: a whole word with bank access, one window transfer
// otherwise.
int GX29Class::stepDynamicRead() {
    auto next = [this](std::uint32_t* address) { return data_.NextDynamicRegister(address); };
    auto store = [this](std::uint32_t address, std::uint16_t value) {
        frames_.learnt(bissSlave(), address, value);
        storeWord(bissSlave(), address, value);
    };
    if (bankAccess_) {
        std::uint32_t address = 0;
        // With no dynamic register to read, the step succeeds without any transfer.
        if (!next(&address)) {
            return gx::kOk;
        }
        std::uint16_t value = 0;
        // Reads on the link as the position read left it, without another set-up; the high byte is
        // always sent on this path.
        const int r = readWordOnLink(address, true, &value);
        if (r == gx::kOk) {
            store(address, value);
        }
        return r;
    }
    // The window read is spread over several position reads, so its progress lives in members that
    // persist between calls, along with the slave they belong to.
    return gx::stepWindowRead(
        link_, bissSlave(), {interleavedState_, dynamicAddress_, cachedHighByte_, windowSlave_}, next, store);
}

int GX29Class::eCalcPresetValue(int* preset) {
    if (interface_ == kGx29None) {
        return gx::kSelectInterface;
    }
    if (interface_ == kGx29HidMode3) {
        return gx::kNoInterface;
    }
    // Both parameters come from the image, not the chip, and count as 0 while no revision is in
    // use.
    const std::uint32_t offset = paramValue(kParamPresetOffset);
    const bool reverse = paramValue(kParamPresetDirection) != 0;
    std::uint32_t value = 0;
    if (hidSelected()) {
        int angle = 0;
        int field26 = 0;
        int field6 = 0;
        if (const int r = eReadNormalizedAngle(&angle, &field26, &field6); r != gx::kOk) {
            return r;
        }
        // Only the second output of the angle read enters the preset; the other two just receive
        // their values.
        value = gx::presetFromAngle(static_cast<std::uint32_t>(field26));
    } else {
        int multiturn = 0;
        int singleturn = 0;
        int upper = 0;
        int lower = 0;
        int field6 = 0;
        // A full position read, including its dynamic register step: a failure in either ends the
        // calculation with that code and leaves the preset unwritten.
        if (const int r =
                eReadBissPosition(&multiturn, &singleturn, &upper, &lower, &field6, nullptr, nullptr);
            r != gx::kOk) {
            return r;
        }
        value = gx::presetFromSingleturn(static_cast<std::uint32_t>(singleturn), paramValue(kParamSteps),
                                         reverse, offset);
    }
    // A null output is accepted, but the position has been read by then all the same.
    if (preset != nullptr) {
        *preset = static_cast<int>(value);
    }
    return gx::kOk;
}
