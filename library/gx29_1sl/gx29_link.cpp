// The GX29 chip object's BiSS link set-up: the master's frames for register access, position
// frames or SSI writes, made only when the master does not hold them; position frames only on a
// line whose sensor frame the master carries.
#include "library/gx29_1sl/gx29.h"
#include "library/gx_family/gx_result.h"
#include "library/gx_family/gx_slave_detection.h"

namespace {

// Parameters the position frame depends on.
constexpr std::uint32_t kParamSsi = 38;
constexpr std::uint32_t kParamSsiVariant = 40;
constexpr std::uint32_t kParamCrc16 = 41;
constexpr std::uint32_t kParamDataLength = 46;  // data length − 1

constexpr std::uint32_t kConfigBissClock = 5;
constexpr std::uint32_t kConfigSsiClock = 6;
constexpr std::uint32_t kConfigFrameRate = 7;
constexpr std::uint32_t kConfigClockEnable = 8;

}  // namespace

std::uint32_t GX29Class::paramValue(std::uint32_t param) const {
    std::uint32_t low = 0;
    if (data_.revisionInUse()) {
        data_.GetParamFromImage(param, nullptr, &low);
    }
    return low;
}

gx::ChannelFrame GX29Class::chipFrame() const {
    const bool ssi = paramValue(kParamSsi) != 0;
    const bool crc16 = paramValue(kParamCrc16) != 0;
    gx::ChannelFrame frame;
    frame.polynomial = ssi ? 0 : crc16 ? gx::kCrc16 : gx::kCrc6;
    frame.inverted = ssi ? 0 : 1;
    std::uint32_t length = paramValue(kParamDataLength) + 1;
    if (ssi) {
        const std::uint32_t variant = paramValue(kParamSsiVariant);
        length -= variant == 0 ? 2 : variant == 1 ? 3 : 8;
    } else {
        length += crc16 ? 16 : 6;
    }
    frame.length = length;
    return frame;
}

gx::LinkSettings GX29Class::linkSettings(int mode) const {
    gx::LinkSettings s;
    s.interfaceSelected = interface_ != kGx29None;
    s.mode = mode == gx::kLinkRegisters || mode == gx::kLinkSsi ? mode : gx::kLinkPositions;
    s.ssi = data_.internal(gx::kSsiMode) != 0;
    s.clockBiss = data_.config(kConfigBissClock);
    s.clockSsi = data_.config(kConfigSsiClock);
    s.frameRate = data_.config(kConfigFrameRate);
    s.clockEnable = data_.config(kConfigClockEnable);
    s.masterVersion = data_.config(kGx29ConfigMasterVersion);
    s.masterRevision = data_.config(kGx29ConfigMasterRevision);
    s.slaveCount = slaveCount_;
    s.slaveIndex = data_.config(kGx29ConfigSlaveIndex);
    if (s.mode == gx::kLinkPositions) {
        s.frames = gx::positionFrames(frames_, s.slaveIndex, chipFrame(), true);
    }
    return s;
}

int GX29Class::ulConfigBiss(int mode) {
    const gx::LinkSettings s = linkSettings(mode);
    // A line of more slaves than the master decodes data channels has no sensor frame there: the
    // set-up is refused before anything is sent, and the master keeps the frames it holds.
    if (s.mode == gx::kLinkPositions && !masterChannels_.carry(slaveCount_)) {
        return gx::kNoInterface;
    }
    return gx::setUpLink(link_, data_, mode, s);
}

int GX29Class::vDetectSlaves() {
    return gx::detectSlaves(*this);
}
