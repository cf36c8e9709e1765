// The BiSS link set-up of a handle: register mode (raw 64-bit data channels without CRC, so that
// the control bits of the frames carry register accesses) and sensor mode (one data channel per
// slave, shaped by the slave's frame), cached until the mode or a value it uses changes.
#include "library/common/master_setup.h"
#include "library/nl_1sl/nl_error_log.h"
#include "library/nl_1sl/nl_frame_config.h"
#include "library/nl_1sl/nl_handle.h"

namespace {

namespace bid = chip_library::biss_id;

constexpr std::uint32_t kChannels = 8;
/// The width of NL's register set-up on the ZI3V: data channels 0 to 2 carry a raw word and the
/// rest are switched off (eight raw channels on any other adapter). It is NL's own set-up width,
/// not what the selected master carries (that the BiSS layer tells, `chip_library::MasterChannels`).
constexpr std::uint32_t kZi3vRawChannels = 3;
constexpr std::uint32_t kRawChannelBits = 64;
constexpr std::uint32_t kCrcStartValue = 7;
constexpr std::uint32_t kProtocolBiss = 0;
constexpr std::uint32_t kProtocolSsi = 2;
/// P82: the protocol the chip speaks (nonzero SSI).
constexpr std::uint32_t kProtocolParameter = 82;
/// The QZ3 of version 0x83 keeps 8 memory banks that the sensor set-up clears.
constexpr std::uint32_t kMasterBanks = 8;

}  // namespace

NL_ErrorEnum Handle::ConfigureBiss(std::uint32_t mode) {
    if (mode == lastMode_ && !configChanged_) {
        return eNL_OK;
    }
    lastMode_ = mode;
    chip_library::SetupCalls setup;
    setup(biss_->SetComParam(connection_, bid::kFreqAgs, config_[eNL_FREQ_AGS]));
    setup(biss_->SetComParam(connection_, bid::kSsiWrite, 0));
    setup(biss_->SetComParam(connection_, bid::kEnableTtl, config_[eNL_ENABLE_TTL]));
    // Sensor frames in the protocol the current chip speaks; register access in the one its image
    // names (a chip speaking SSI answers no register read, but takes writes sent so).
    const bool ssi = mode == kSensorMode ? chipFrames(ulCurrentSlave()).ullParamValue(kProtocolParameter) != 0
                                         : bSsiMode();
    setup(biss_->SetComParam(connection_, bid::kProtocol, ssi ? kProtocolSsi : kProtocolBiss));
    setup(biss_->SetComParam(connection_, bid::kFreqScd,
                             ssi ? config_[eNL_FREQ_SCD_SSI] : config_[eNL_FREQ_SCD_BISS]));
    if (mode == kRegisterMode) {
        const std::uint32_t raw = interface_ == eNL_INTERFACE_ZI3V ? kZi3vRawChannels : kChannels;
        for (std::uint32_t channel = 0; channel < kChannels; ++channel) {
            if (channel < raw) {
                setup(biss_->SetFrameParam(connection_, channel, bid::kCrcPolynomial, 0));
                setup(biss_->SetFrameParam(connection_, channel, bid::kChannelLength, kRawChannelBits));
            } else {
                setup(biss_->SetFrameParam(connection_, channel, bid::kChannelLength, 0));
                setup(biss_->SetFrameParam(connection_, channel, bid::kCrcPolynomial, 0));
                setup(biss_->SetFrameParam(connection_, channel, bid::kCrcInverted, 0));
            }
        }
        setup(biss_->WriteMasterParams(connection_));
        // A failure shows in the register transfer that follows; the set-up runs again next time.
        configChanged_ = setup.failed();
        registerSetupStatus_ = setup.first();
        return eNL_OK;
    }
    configChanged_ = false;
    setupSlaveFrames(setup);
    const bool attached = interface_ != eNL_INTERFACE_NONE;
    if (attached) {
        chip_library::sensorMasterSetup(*biss_, connection_, config_[eNL_MASTER_VERSION],
                                        config_[eNL_MASTER_REVISION], kMasterBanks, setup);
    }
    for (std::uint32_t channel = slaveCount_; channel < kChannels; ++channel) {
        setup(biss_->SetFrameParam(connection_, channel, bid::kChannelLength, 0));
        setup(biss_->SetFrameParam(connection_, channel, bid::kCrcPolynomial, 0));
        setup(biss_->SetFrameParam(connection_, channel, bid::kCrcInverted, 0));
    }
    if (attached) {
        setup(biss_->WriteMasterParams(connection_));
    }
    // A call that failed leaves the master without the sensor frames: the read that asked for them
    // fails, and the next one sets them up again.
    configChanged_ = setup.failed();
    return nl_1sl::convertBissError(static_cast<std::uint32_t>(setup.first()));
}

void Handle::setupSlaveFrames(chip_library::SetupCalls& setup) {
    for (std::uint32_t slave = 0; slave < slaveCount_ && slave < kSlots; ++slave) {
        const BissConfiguration frame(chipFrames(slave));
        const std::uint32_t channel = slaveCount_ - 1 - slave;
        setup(biss_->SetFrameParam(connection_, channel, bid::kChannelLength, frame.getFrameLength()));
        setup(biss_->SetFrameParam(connection_, channel, bid::kCrcPolynomial,
                                   static_cast<std::uint32_t>(frame.getCrcPolynomial())));
        setup(biss_->SetFrameParam(connection_, channel, bid::kCrcInverted, 1));
        setup(biss_->SetFrameParam(connection_, channel, kCrcStartValue,
                                   static_cast<std::uint32_t>(frame.getCrcStartValue())));
    }
}
