#include "library/gx_family/gx_biss_link.h"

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
constexpr std::uint32_t kMaxSlaves = 8;
constexpr std::uint32_t kPlainLength = 64;
constexpr std::uint32_t kMasterVersionQz3 = 0x83;
constexpr std::uint32_t kMasterBankControl = 0xF4;

int mapped(int status) {
    return convertBissStatus(static_cast<std::uint32_t>(status));
}

}  // namespace

// ---- Register bytes ------------------------------------------------------------------------------

int BissLink::writeByte(std::uint32_t slave, std::uint32_t address, std::uint32_t value) {
    std::uint32_t count = 1;
    const std::uint32_t byte = value & 0xFFu;
    return mapped(calls_->WriteSlaveRegister(handle_, kRegisterProtocol, slave, address, &count, &byte));
}

int BissLink::writeBytes(std::uint32_t slave, std::uint32_t address, std::uint32_t count,
                         const std::uint32_t* values) {
    std::uint32_t n = count;
    const int status = calls_->WriteSlaveRegister(handle_, kRegisterProtocol, slave, address, &n, values);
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
    if (sendHigh) {
        if (const int r = writeByte(slave, reg::kWindowAddressHigh, (address >> 8) & 0xFFu); r != kOk) {
            return r;
        }
    }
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
    if (const int r = readBytes(slave, reg::kAccess, 1, &byte); r != kOk) {
        return r;
    }
    *value = static_cast<std::uint16_t>(byte & 0xFFu);
    return kOk;
}

// ---- Master --------------------------------------------------------------------------------------

bool BissLink::writeMasterRegister(std::uint32_t address, std::uint32_t value) {
    std::uint32_t back = ~value;
    calls_->WriteMasterRegister(handle_, address, value);
    return calls_->ReadMasterRegister(handle_, address, &back) == 0 && back == value;
}

void BissLink::setUpQz3(std::uint32_t masterVersion, std::uint32_t masterRevision) {
    for (const std::uint32_t address : {0xE0u, 0xE1u, 0xE2u, 0xE3u}) {
        calls_->WriteMasterRegister(handle_, address, 0);
    }
    std::uint32_t unused = 0;
    calls_->ReadMasterRegister(handle_, 0xE3, &unused);
    calls_->WriteMasterRegister(handle_, 0xE4, 0);
    calls_->WriteMasterRegister(handle_, 0xE5, 0xC0);
    calls_->WriteMasterRegister(handle_, 0xE9, 0);
    if (masterVersion == kMasterVersionQz3 && masterRevision != 0) {
        // Clears the register banks of the eight slave channels.
        for (std::uint32_t k = 0; k < kMaxSlaves; ++k) {
            const std::uint32_t control = 0xC0 + 4 * k;
            if (!writeMasterRegister(control, 0x80)) {
                continue;
            }
            writeMasterRegister(kMasterBankControl, 0);
            for (int pass = 0; pass < 2; ++pass) {
                for (std::uint32_t a = 8 * k; a < 8 * k + 8; ++a) {
                    writeMasterRegister(a, 0);
                }
                for (std::uint32_t a = 0x40 + 8 * k; a < 0x48 + 8 * k; ++a) {
                    writeMasterRegister(a, 0);
                }
                writeMasterRegister(kMasterBankControl, 0x20);
            }
            writeMasterRegister(kMasterBankControl, 0);
            writeMasterRegister(control, 0);
        }
    }
    if ((masterVersion & 0x40u) != 0) {
        calls_->WriteMasterRegister(handle_, 0xEF, 0);
        calls_->WriteMasterRegister(handle_, 0xF5, 0);
    }
}

// ---- Link set-up ---------------------------------------------------------------------------------

void BissLink::setChannel(FirstFailure& first, std::uint32_t channel, const ChannelFrame& frame,
                          bool startValue) {
    first(calls_->SetFrameParam(handle_, channel, biss_id::kCrcPolynomial, frame.polynomial));
    first(calls_->SetFrameParam(handle_, channel, biss_id::kCrcInverted, frame.inverted));
    if (startValue) {
        first(calls_->SetFrameParam(handle_, channel, kCrcStartParam, 0));
    }
    first(calls_->SetFrameParam(handle_, channel, biss_id::kChannelLength, frame.length));
}

void BissLink::configureOtherSlaves(FirstFailure& first, const LinkSettings& settings) {
    for (std::uint32_t k = 0; k < settings.slaveCount && k < kMaxSlaves; ++k) {
        if (k == settings.slaveIndex) {
            continue;
        }
        ChannelFrame frame;
        if (settings.slaves != nullptr && settings.slaves->chipFlag[k] != 0) {
            const bool crc16 = (settings.slaves->flagByte[k] & 0x10u) != 0;
            frame = {crc16 ? kCrc16 : kCrc6, 1, settings.slaves->lengthByte[k] + 1u + (crc16 ? 16u : 6u)};
        }
        setChannel(first, channelOf(settings.slaveCount, k), frame, true);
    }
}

int BissLink::configure(const LinkSettings& s) {
    FirstFailure first;
    first(calls_->SetComParam(handle_, biss_id::kSsiWrite, 0));
    first(calls_->SetComParam(handle_, biss_id::kFreqScd, s.ssi ? s.clockSsi : s.clockBiss));
    first(calls_->SetComParam(handle_, biss_id::kFreqAgs, s.frameRate));
    first(calls_->SetComParam(handle_, biss_id::kClkeni, s.clockEnable));

    if (s.mode == kLinkRegisters) {
        first(calls_->SetComParam(handle_, biss_id::kProtocol, s.ssi ? kProtocolSsi : kProtocolBiss));
        for (std::uint32_t channel = 0; channel < 3; ++channel) {
            first(calls_->SetFrameParam(handle_, channel, biss_id::kCrcPolynomial, 0));
            first(calls_->SetFrameParam(handle_, channel, biss_id::kChannelLength, kPlainLength));
        }
        first(calls_->WriteMasterParams(handle_));
        return mapped(first.status);
    }
    if (s.mode == kLinkSsi) {
        first(calls_->SetComParam(handle_, biss_id::kProtocol, kProtocolSsi));
        first(calls_->SetFrameParam(handle_, 0, biss_id::kCrcPolynomial, 0));
        first(calls_->SetFrameParam(handle_, 0, biss_id::kChannelLength, kPlainLength));
        first(calls_->WriteMasterParams(handle_));
        if (first.status == 0) {
            first(calls_->SetComParam(handle_, biss_id::kSsiWrite, 1));
            first(calls_->SetComParam(handle_, kSsiWriteTimeoutParam, kSsiWriteTimeout));
        }
        return mapped(first.status);
    }

    // Position frames: the chip's channel, the other slaves' channels, unused channels cleared.
    if (s.slaveIndex >= kMaxSlaves || s.slaveIndex >= s.slaveCount) {
        return kBissFailure;
    }
    const std::uint32_t chipChannel = channelOf(s.slaveCount, s.slaveIndex);
    first(calls_->SetFrameParam(handle_, chipChannel, biss_id::kCrcPolynomial, s.chip.polynomial));
    first(calls_->SetFrameParam(handle_, chipChannel, biss_id::kCrcInverted, s.chip.inverted));
    first(calls_->SetFrameParam(handle_, chipChannel, biss_id::kChannelLength, s.chip.length));
    configureOtherSlaves(first, s);
    first(calls_->SetComParam(handle_, biss_id::kProtocol, s.ssi ? kProtocolSsi : kProtocolBiss));
    if (s.interfaceSelected) {
        setUpQz3(s.masterVersion, s.masterRevision);
    }
    for (std::uint32_t channel = s.slaveCount; channel < kMaxSlaves; ++channel) {
        setChannel(first, channel, ChannelFrame{0, 0, 0}, false);
    }
    if (s.interfaceSelected) {
        first(calls_->WriteMasterParams(handle_));
    }
    return mapped(first.status);
}

}  // namespace gx
