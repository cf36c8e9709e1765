/*
 * Carries register bytes, windowed words and link set-up over BiSS calls to a master. Single-byte
 * writes go through writeByte and reads through readBytes, and the window and access-byte methods
 * are built on those two, stopping at the first result that is not kOk. configure writes the frame
 * and communication parameters for one link mode, then records in held_ what the master now holds.
 * holds compares that record with new settings, which lets setUpLink skip a set-up already in
 * place. Both sides of the comparison come from heldSetUpOf, so the record and the check cannot
 * drift apart.
 */
#include "library/gx_family/gx_biss_link.h"

#include "library/common/master_setup.h"
#include "library/gx_family/gx_error_log.h"
#include "library/gx_family/gx_result.h"

namespace gx {

namespace {

namespace biss_id = chip_library::biss_id;

constexpr std::uint32_t kRegisterProtocol = 0;
constexpr std::uint32_t kSsiWriteTimeoutParam = 12;
constexpr std::uint32_t kSsiWriteTimeout = 30;
constexpr std::uint32_t kCrcStartParam = 7;
constexpr std::uint32_t kProtocolBiss = 0;
constexpr std::uint32_t kProtocolSsi = 2;
// Matches the eight-element arrays for frames in LinkSettings and channels in HeldSetUp. Loops and
// bounds checks here index those arrays up to this limit, so the sizes must change together.
constexpr std::uint32_t kMaxSlaves = 8;
constexpr std::uint32_t kPlainLength = 64;
/// Data channels 0..2 of the register-access frame.
constexpr std::uint32_t kRegisterChannels = 3;

// The cast makes a negative status a large unsigned code before conversion, for example -1 becomes
// 0xFFFFFFFF.
int mapped(int status) {
    return convertBissStatus(static_cast<std::uint32_t>(status));
}

}  // namespace

// ---- Register bytes ------------------------------------------------------------------------------

int BissLink::writeByte(std::uint32_t slave, std::uint32_t address, std::uint32_t value) {
    std::uint32_t count = 1;
    // Only the low eight bits are sent, so 0x15A goes out as 0x5A.
    const std::uint32_t byte = value & 0xFFu;
    return mapped(calls_->WriteSlaveRegister(handle_, kRegisterProtocol, slave, address, &count, &byte));
}

int BissLink::writeBytes(std::uint32_t slave, std::uint32_t address, std::uint32_t count,
                         const std::uint32_t* values) {
    // The count is passed by address, so a copy is handed over and the requested count stays
    // intact for the comparison below.
    std::uint32_t n = count;
    const int status = calls_->WriteSlaveRegister(handle_, kRegisterProtocol, slave, address, &n, values);
    // A call can report status 0 and still have moved a different number of bytes. Asking for 4
    // and getting n = 2 gives kAccessDenied, while a nonzero status is mapped as it is, whatever n
    // says.
    if (status == 0 && n != count) {
        return kAccessDenied;  // fewer bytes than asked
    }
    return mapped(status);
}

int BissLink::readBytes(std::uint32_t slave, std::uint32_t address, std::uint32_t count,
                        std::uint32_t* values) {
    std::uint32_t n = count;
    const int status = calls_->ReadSlaveRegister(handle_, kRegisterProtocol, slave, address, &n, values);
    if (status == 0 && n != count) {
        return kAccessDenied;  // fewer bytes than asked
    }
    return mapped(status);
}

// ---- The word window -----------------------------------------------------------------------------

int BissLink::writeWindow(std::uint32_t slave, std::uint32_t address, std::uint16_t value) {
    // Address 0x0142 with value 0xBEEF sends 0x42, 0x01, 0xEF, 0xBE to 0x5C through 0x5F in that
    // order. Address bits above the sixteenth are dropped. A failure part way leaves the registers
    // already written with their new bytes.
    const std::uint32_t bytes[4][2] = {{reg::kWindowAddressLow, address & 0xFFu},
                                       {reg::kWindowAddressHigh, (address >> 8) & 0xFFu},
                                       {reg::kWindowDataLow, value & 0xFFu},
                                       {reg::kWindowDataHigh, static_cast<std::uint32_t>(value >> 8)}};
    for (const auto& [registerAddress, byte] : bytes) {
        if (const int r = writeByte(slave, registerAddress, byte); r != kOk) {
            return r;
        }
    }
    return kOk;
}

int BissLink::readWindow(std::uint32_t slave, std::uint32_t address, bool sendHigh, std::uint16_t* value) {
    if (const int r = writeByte(slave, reg::kWindowAddressLow, address & 0xFFu); r != kOk) {
        return r;
    }
    // Without sendHigh, register 0x5D is not written, so the caller must know that it already
    // holds the right high byte.
    if (sendHigh) {
        if (const int r = writeByte(slave, reg::kWindowAddressHigh, (address >> 8) & 0xFFu); r != kOk) {
            return r;
        }
    }
    // The low byte arrives first: 0x34 then 0x12 gives 0x1234. Each element is masked to eight
    // bits before joining, so stray upper bits cannot spill into the word.
    std::uint32_t bytes[2] = {};
    if (const int r = readBytes(slave, reg::kWindowDataLow, 2, bytes); r != kOk) {
        return r;
    }
    *value = static_cast<std::uint16_t>((bytes[1] & 0xFFu) << 8 | (bytes[0] & 0xFFu));
    return kOk;
}

int BissLink::writeAccess(std::uint32_t slave, std::uint16_t value) {
    return writeByte(slave, reg::kAccess, value & 0xFFu);
}

int BissLink::readAccess(std::uint32_t slave, std::uint16_t* value) {
    std::uint32_t byte = 0;
    // A failed read returns before the caller's value is touched.
    if (const int r = readBytes(slave, reg::kAccess, 1, &byte); r != kOk) {
        return r;
    }
    *value = static_cast<std::uint16_t>(byte & 0xFFu);
    return kOk;
}

// ---- Link set-up ---------------------------------------------------------------------------------

void BissLink::setChannel(chip_library::SetupCalls& setup, std::uint32_t channel, const ChannelFrame& frame,
                          bool startValue) {
    setup(calls_->SetFrameParam(handle_, channel, biss_id::kCrcPolynomial, frame.polynomial));
    setup(calls_->SetFrameParam(handle_, channel, biss_id::kCrcInverted, frame.inverted));
    if (startValue) {
        setup(calls_->SetFrameParam(handle_, channel, kCrcStartParam, 0));
    }
    setup(calls_->SetFrameParam(handle_, channel, biss_id::kChannelLength, frame.length));
}

// Reduces settings to what is compared later. Clocks, frame rate and interface are left out, so a
// change in those goes unnoticed by holds until forget is called. Register and SSI modes are told
// apart by mode alone; any other mode counts as position frames.
BissLink::HeldSetUp BissLink::heldSetUpOf(const LinkSettings& settings) {
    if (settings.mode == kLinkRegisters || settings.mode == kLinkSsi) {
        return {settings.mode, {}};
    }
    // Each counted slave's channel its own frame, the channels beyond the line cleared.
    HeldSetUp held{kLinkPositions, {}};
    // Here k serves as a slave id below slaveCount and as a channel number from there on. With
    // three slaves, slaves 0, 1, 2 fill channels 2, 1, 0, and channels 3 to 7 are cleared, so the
    // two uses never write the same entry.
    for (std::uint32_t k = 0; k < kMaxSlaves; ++k) {
        if (k >= settings.slaveCount) {
            // The zero length must be spelled out, because a default ChannelFrame has length 64.
            held.channels[k] = ChannelFrame{0, 0, 0};
            continue;
        }
        const std::uint32_t channel = channelOf(settings.slaveCount, k);
        // Reached only when more than eight slaves are counted: with ten, slave 0 maps to channel
        // 9 and is skipped, while slave 2 maps to channel 7 and is stored.
        if (channel >= kMaxSlaves) {
            continue;  // beyond the channels a master decodes
        }
        held.channels[channel] = settings.frames[k];
    }
    return held;
}

bool BissLink::holds(const LinkSettings& settings) const {
    return held_.has_value() && *held_ == heldSetUpOf(settings);
}

int BissLink::configure(const LinkSettings& s) {
    // Until this set-up is written whole, the master holds none that is known.
    held_.reset();
    // Every path that records a set-up ends here. held_ is filled only when the status is 0 and
    // the master was written; otherwise it stays empty and holds answers false.
    auto done = [this, &s](int status, bool masterWritten) {
        if (status == 0 && masterWritten) {
            held_ = heldSetUpOf(s);
        }
        return mapped(status);
    };
    // Each call is evaluated as an argument, so a failed step does not stop the later ones; the
    // first failure is what gets returned.
    chip_library::SetupCalls setup;
    setup(calls_->SetComParam(handle_, biss_id::kSsiWrite, 0));
    setup(calls_->SetComParam(handle_, biss_id::kFreqScd, s.ssi ? s.clockSsi : s.clockBiss));
    setup(calls_->SetComParam(handle_, biss_id::kFreqAgs, s.frameRate));
    setup(calls_->SetComParam(handle_, biss_id::kClkeni, s.clockEnable));

    if (s.mode == kLinkRegisters) {
        setup(calls_->SetComParam(handle_, biss_id::kProtocol, s.ssi ? kProtocolSsi : kProtocolBiss));
        for (std::uint32_t channel = 0; channel < kRegisterChannels; ++channel) {
            setup(calls_->SetFrameParam(handle_, channel, biss_id::kCrcPolynomial, 0));
            setup(calls_->SetFrameParam(handle_, channel, biss_id::kChannelLength, kPlainLength));
        }
        setup(chip_library::clearDataChannelsFrom(*calls_, handle_, kRegisterChannels));
        setup(calls_->WriteMasterParams(handle_));
        return done(setup.first(), true);
    }
    if (s.mode == kLinkSsi) {
        setup(calls_->SetComParam(handle_, biss_id::kProtocol, kProtocolSsi));
        setup(calls_->SetFrameParam(handle_, 0, biss_id::kCrcPolynomial, 0));
        setup(calls_->SetFrameParam(handle_, 0, biss_id::kChannelLength, kPlainLength));
        setup(chip_library::clearDataChannelsFrom(*calls_, handle_, kRegisterChannels));
        setup(calls_->WriteMasterParams(handle_));
        // The SSI write setting, put to 0 at the start, is raised only once the frames and master
        // parameters have gone through without a failure.
        if (!setup.failed()) {
            setup(calls_->SetComParam(handle_, biss_id::kSsiWrite, 1));
            setup(calls_->SetComParam(handle_, kSsiWriteTimeoutParam, kSsiWriteTimeout));
        }
        return done(setup.first(), true);
    }

    // Position frames: the chip's channel, the other slaves' channels, unused channels cleared.
    if (s.slaveIndex >= kMaxSlaves || s.slaveIndex >= s.slaveCount) {
        // Also taken when no slaves are counted. held_ was already emptied, so the next setUpLink
        // tries again.
        return kBissFailure;
    }
    const HeldSetUp frames = heldSetUpOf(s);
    auto frameOf = [&frames](std::uint32_t channel) {
        // The channel number can reach 8 or more on a longer line, so the lookup is bounded before
        // indexing the array.
        return channel < kMaxSlaves ? frames.channels[channel] : ChannelFrame{};
    };
    const std::uint32_t chipChannel = channelOf(s.slaveCount, s.slaveIndex);
    const ChannelFrame chip = frameOf(chipChannel);
    setup(calls_->SetFrameParam(handle_, chipChannel, biss_id::kCrcPolynomial, chip.polynomial));
    setup(calls_->SetFrameParam(handle_, chipChannel, biss_id::kCrcInverted, chip.inverted));
    setup(calls_->SetFrameParam(handle_, chipChannel, biss_id::kChannelLength, chip.length));
    for (std::uint32_t k = 0; k < s.slaveCount && k < kMaxSlaves; ++k) {
        if (k != s.slaveIndex) {
            const std::uint32_t channel = channelOf(s.slaveCount, k);
            setChannel(setup, channel, frameOf(channel), true);
        }
    }
    setup(calls_->SetComParam(handle_, biss_id::kProtocol, s.ssi ? kProtocolSsi : kProtocolBiss));
    // The values the master registers read back decide nothing; a register that did not answer
    // leaves the master without this set-up.
    chip_library::SetupCalls master;
    if (s.interfaceSelected) {
        chip_library::sensorMasterSetup(*calls_, handle_, s.masterVersion, s.masterRevision, kMaxSlaves,
                                        master);
    }
    // Master register failures are collected apart from the returned status. configure can
    // therefore report success while holds stays false, and setUpLink then keeps the
    // reconfiguration pending.
    const bool masterAnswered = s.interfaceSelected && !master.failed();
    for (std::uint32_t channel = s.slaveCount; channel < kMaxSlaves; ++channel) {
        setChannel(setup, channel, frames.channels[channel], false);
    }
    // Comes last so that the parameters are written after all channel frames and the protocol have
    // been set.
    if (s.interfaceSelected) {
        setup(calls_->WriteMasterParams(handle_));
    }
    // Made while the interface is being selected from none, the set-up writes neither the master
    // registers nor the master parameters: the master holds nothing of it.
    return done(setup.first(), masterAnswered);
}

}  // namespace gx
