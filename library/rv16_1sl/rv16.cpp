// The RV16 chip object: construction, the BiSS connection, interface selection, the frame
// set-ups that precede every chip access, and the detection of the slaves on the line.
#include "library/rv16_1sl/rv16.h"

#include <algorithm>
#include <bit>

#include "library/common/library_probe.h"
#include "library/common/line_count.h"
#include "library/common/master_setup.h"
#include "library/common/text_copy.h"
#include "library/rv16_1sl/rv16_zap_class.h"

namespace {

using namespace chip_library::biss_id;

/// Data channels the register-access set-up sets (0 to 2); it clears every later one that
/// carries data.
constexpr std::uint32_t kRegisterFrameChannels = 3;

/// ceil(log2(polynomial)) − 1, the CRC length the set-up adds to a channel (0 for none).
std::uint32_t crcLengthOf(std::uint32_t polynomial) {
    if (polynomial <= 2) {
        return 0;
    }
    return static_cast<std::uint32_t>(std::bit_width(polynomial - 1)) - 1;
}

}  // namespace

RV16::RV16(std::unique_ptr<chip_library::BissCalls> biss) : biss_(decoding_.recording(std::move(biss))) {
    data_.eSetCfgValue(eRV16_CFG_PORTIO_PRESENT, bCheckLPT() ? 1 : 0);
    data_.eSetCfgValue(eRV16_CFG_FTDI_PRESENT, bCheckUSB() ? 1 : 0);
    zap_ = std::make_unique<RV16ZapClass>(&data_, this);
}

RV16::~RV16() {
    if (interface_ != eRV16_INTERFACE_NONE) {
        biss_->SetInterface(handle_, kNone, "");
    }
    if (handle_ != 0) {
        biss_->Close(handle_);
    }
}

bool RV16::bCheckDLL(const std::string& fileName) {
    return chip_library::libraryPresent(fileName.c_str());
}

bool RV16::bCheckLPT() {
    return bCheckDLL(chip_library::kPortIoLibrary);
}

bool RV16::bCheckUSB() {
    return bCheckDLL(chip_library::kFtdiLibrary);
}

std::uint32_t RV16::config(RV16_ConfigDataEnum id) const {
    std::uint32_t value = 0;
    data_.eGetCfgValue(id, &value);
    return value;
}

std::uint32_t RV16::internal(InternalValueEnum id) const {
    std::uint32_t value = 0;
    data_.eGetInternalValue(id, &value);
    return value;
}

RV16_ErrorEnum RV16::eOpen() {
    int handle = 0;
    const int status = biss_->Open(&handle);
    if (status != 0 || handle == 0) {
        handle_ = 0;
        return status != 0 ? RV16ErrorLog::eConvertBissError(static_cast<std::uint32_t>(status))
                           : eRV16_COMM_FAILED;
    }
    handle_ = handle;
    biss_->SetComParam(handle_, kClkeni, 1);
    biss_->SetComParam(handle_, kFreqScd, 4);
    return eRV16_OK;
}

int RV16::maxNumberSlavesOfDevice(RV16_InterfaceEnum interfaceId) {
    return interfaceId == eRV16_INTERFACE_ZI3V ? 3 : 8;
}

std::uint32_t RV16::eConvertRv16Interface(std::uint32_t interfaceId) {
    switch (interfaceId) {
        case eRV16_INTERFACE_ZI3V:
            return kZi3v;
        case eRV16_INTERFACE_RU4Z:
            return kRu4z;
        case eRV16_INTERFACE_VO5Z:
            return kVo5z;
        default:
            return kNone;
    }
}

RV16_InterfaceEnum RV16::eConvertBiSSInterface(std::uint32_t bissInterface) {
    switch (bissInterface) {
        case kZi3v:
            return eRV16_INTERFACE_ZI3V;
        case kRu4z:
            return eRV16_INTERFACE_RU4Z;
        case kVo5z:
            return eRV16_INTERFACE_VO5Z;
        default:
            return eRV16_INTERFACE_NONE;
    }
}

RV16_ErrorEnum RV16::deselect(RV16_ErrorEnum code) {
    biss_->SetInterface(handle_, kNone, "");
    interface_ = eRV16_INTERFACE_NONE;
    data_.eSetInternalValue(eConfigPending, 1);
    return code;
}

RV16_ErrorEnum RV16::eSetInterface(RV16_InterfaceEnum interfaceId, chip_library::AdapterSerial serial) {
    // Any failure after the BiSS connection took the adapter releases it again (`deselect`).
    const int status =
        chip_library::selectInterface(*biss_, handle_, eConvertRv16Interface(interfaceId), serial);
    if (status != 0) {
        // A master that did not answer the adapter's selection: no adapter found.
        return deselect(status == kMasterCommFailed
                            ? eRV16_INTERFACE_NOT_FOUND
                            : RV16ErrorLog::eConvertBissError(static_cast<std::uint32_t>(status)));
    }
    data_.eSetInternalValue(eConfigPending, 1);
    if (interfaceId != eRV16_INTERFACE_NONE) {
        // The master checks RV8 and RV make too; 0xFF is no master answering, not a version with
        // bit 6 set.
        chip_library::MasterIdentity master;
        const chip_library::MasterCheck check = chip_library::checkMaster(*biss_, handle_, false, &master);
        data_.eSetCfgValue(eRV16_CFG_MASTER_VERSION, master.version);
        data_.eSetCfgValue(eRV16_CFG_MASTER_REVISION, master.keptRevision());
        if (check != chip_library::MasterCheck::accepted) {
            return deselect(static_cast<RV16_ErrorEnum>(chip_library::refusalCode(check)));
        }
        masterChannels_.read(*biss_, handle_);
        // RV16's own ending, unlike RV8's and RV's single set-up: the sensor set-up (its result not
        // judged), then the register-access set-up, set up afresh on the new master also for a
        // line with more slaves than the master decodes data channels, which gets no sensor
        // set-up; only a failure of the register-access set-up refuses the adapter.
        data_.eSetInternalValue(eRegisterFrame, 0);
        ulConfigBiss(eConfigBissSensor);
        if (ulConfigBiss(eConfigRegisterAccess) != 0) {
            return deselect(eRV16_INTERFACE_NOT_FOUND);
        }
    }
    interface_ = interfaceId;
    return eRV16_OK;
}

std::uint32_t RV16::lineSlaves() const {
    return std::min(config(eRV16_CFG_SLAVE_COUNT), kMaxSlaves);
}

RV16_ErrorEnum RV16::eGetInterface(RV16_InterfaceEnum* interfaceId, bool askBiss) {
    if (!askBiss) {
        if (interfaceId != nullptr) {
            *interfaceId = interface_;
        }
        return eRV16_OK;
    }
    std::uint32_t bissInterface = 0;
    if (biss_->GetInterface(handle_, &bissInterface) != 0) {
        return eRV16_INTERFACE_NOT_FOUND;
    }
    if (interfaceId != nullptr) {
        *interfaceId = eConvertBiSSInterface(bissInterface);
    }
    return eRV16_OK;
}

RV16_ErrorEnum RV16::eInitialize() {
    RV16_InterfaceEnum current = eRV16_INTERFACE_NONE;
    if (eGetInterface(&current, true) != eRV16_OK) {
        return eRV16_INTERFACE_NOT_FOUND;
    }
    if (current == eRV16_INTERFACE_NONE) {
        return eRV16_NO_INTERFACE;
    }
    return RV16ErrorLog::eConvertBissError(static_cast<std::uint32_t>(initBissComm()));
}

RV16_ErrorEnum RV16::eGetInterfaceInfo(std::uint32_t infoId, char* text) {
    if (interface_ == eRV16_INTERFACE_NONE || static_cast<std::uint32_t>(interface_) > 3) {
        return eRV16_INVALID_INTERFACE;
    }
    if (infoId > 1) {
        return eRV16_INVALID_PARAMETER;
    }
    // The BiSS layer writes at most 99 characters and the zero; the caller's buffer holds 100.
    char buffer[RV16_INTERFACE_INFO_SIZE + 28] = {};
    const int status = biss_->GetInterfaceInfo(handle_, infoId, buffer);
    buffer[RV16_INTERFACE_INFO_SIZE - 1] = '\0';
    if (status == 0) {
        chip_library::copyText(text, RV16_INTERFACE_INFO_SIZE, buffer);
    }
    return RV16ErrorLog::eConvertBissError(static_cast<std::uint32_t>(status));
}

RV16_ErrorEnum RV16::eSaveMasterConfig(const char* fileName) {
    if (fileName == nullptr) {
        return eRV16_FILE_PERMISSION;
    }
    // The dump shows the sensor set-up, which a line the master cannot carry does not have.
    if (interface_ != eRV16_INTERFACE_NONE && !masterChannels_.carry(lineSlaves())) {
        return eRV16_INVALID_INTERFACE;
    }
    // The dump shows the master as the set-up left it: a set-up that failed dumps nothing and gives
    // its code, and stays pending.
    data_.eSetInternalValue(eConfigPending, 1);
    if (const std::uint32_t r = ulConfigBiss(eConfigBissSensor); r != 0) {
        return RV16ErrorLog::eConvertBissError(r);
    }
    return RV16ErrorLog::eConvertBissError(
        static_cast<std::uint32_t>(biss_->SaveMasterConfig(handle_, fileName)));
}

bool RV16::bConfigMaster(std::uint8_t address, std::uint8_t value) const {
    return chip_library::configMaster(*biss_, handle_, address, value);
}

std::uint32_t RV16::ulConfigBiss(ConfigBissEnum mode) {
    // A line with more slaves than the master decodes data channels has no sensor frame: such a
    // set-up sends nothing and leaves the frames in place, so that the register access that
    // reaches those slaves stays set up.
    if (mode != eConfigRegisterAccess && mode != eConfigSsiWrite) {
        if (const int refusal = masterChannels_.refusal(lineSlaves()); refusal != 0) {
            return static_cast<std::uint32_t>(refusal);
        }
    }
    const RV16_InterfaceEnum current = interface_;
    const std::uint32_t version = config(eRV16_CFG_MASTER_VERSION);
    const std::uint32_t registerFrame = internal(eRegisterFrame);
    const std::uint32_t inPlace = internal(eConfigMode);
    const std::uint32_t pending = internal(eConfigPending);
    if (mode == inPlace && pending == 0) {
        return 0;
    }
    data_.eSetInternalValue(eConfigMode, mode);
    if (const int status = biss_->SetComParam(handle_, kSsiWrite, 0); status != 0) {
        return RV16ErrorLog::eConvertBissError(static_cast<std::uint32_t>(status));
    }
    biss_->SetComParam(handle_, kEnableTtl, config(eRV16_CFG_ENABLE_TTL));

    if (mode == eConfigRegisterAccess) {
        if (registerFrame != 0) {
            return 0;
        }
        biss_->SetFrameParam(handle_, 0, kCrcPolynomial, 0);
        std::uint32_t polynomial = 0;
        if (const int status = biss_->GetFrameParam(handle_, 0, kCrcPolynomial, &polynomial); status != 0) {
            return RV16ErrorLog::eConvertBissError(static_cast<std::uint32_t>(status));
        }
        biss_->SetFrameParam(handle_, 0, kChannelLength, 64 + crcLengthOf(polynomial));
        biss_->SetFrameParam(handle_, 1, kChannelLength, 64);
        biss_->SetFrameParam(handle_, 2, kChannelLength, 0);
        biss_->SetFrameParam(handle_, 1, kCrcPolynomial, 0);
        if (const int status = biss_->SetFrameParam(handle_, 2, kCrcPolynomial, 0); status != 0) {
            return RV16ErrorLog::eConvertBissError(static_cast<std::uint32_t>(status));
        }
        if (const int status = chip_library::clearDataChannelsFrom(*biss_, handle_, kRegisterFrameChannels);
            status != 0) {
            return RV16ErrorLog::eConvertBissError(static_cast<std::uint32_t>(status));
        }
        biss_->SetComParam(handle_, kProtocol, 0);
        if (const int status = biss_->WriteMasterParams(handle_); status != 0) {
            return RV16ErrorLog::eConvertBissError(static_cast<std::uint32_t>(status));
        }
        data_.eSetInternalValue(eRegisterFrame, 1);
        return 0;
    }
    if (mode == eConfigSsiWrite) {
        return RV16ErrorLog::eConvertBissError(
            static_cast<std::uint32_t>(biss_->SetComParam(handle_, kSsiWrite, 1)));
    }

    // Sensor frames, BiSS or SSI, one data channel per slave on the line. Every call of the set-up
    // counts: one that failed leaves the set-up pending, so that the next sensor access makes it
    // again whole, and the set-up reports the first failing status.
    data_.eSetInternalValue(eConfigPending, 0);
    data_.eSetInternalValue(eRegisterFrame, 0);
    data_.eSetInternalValue(eSensorSetup, 0);
    const auto channels = static_cast<std::uint32_t>(maxNumberSlavesOfDevice(current));
    const std::uint32_t slaves = lineSlaves();
    chip_library::SetupCalls calls;
    for (std::uint32_t c = 0; c < slaves; ++c) {
        std::uint32_t polynomial = 0;
        if (mode == eConfigSsiSensor) {
            calls(biss_->SetComParam(handle_, kProtocol, 2));
            calls(biss_->SetFrameParam(handle_, c, kCrcPolynomial, 0));
            calls(biss_->GetFrameParam(handle_, c, kCrcPolynomial, &polynomial));
            calls(biss_->SetFrameParam(handle_, c, kChannelLength, 12 + crcLengthOf(polynomial)));
        } else {
            calls(biss_->SetComParam(handle_, kProtocol, 0));
            calls(biss_->SetFrameParam(handle_, c, kCrcPolynomial, 0x43));
            calls(biss_->GetFrameParam(handle_, c, kCrcPolynomial, &polynomial));
            calls(biss_->SetFrameParam(handle_, c, kChannelLength, 14 + crcLengthOf(polynomial)));
            calls(biss_->SetFrameParam(handle_, c, kCrcInverted, 1));
        }
    }
    calls(biss_->SetComParam(handle_, kFreqScd, config(eRV16_CFG_FREQ_SCD)));
    calls(biss_->SetComParam(handle_, kFreqAgs, config(eRV16_CFG_FREQ_AGS)));
    if (current != eRV16_INTERFACE_NONE) {
        chip_library::sensorMasterSetup(*biss_, handle_, version, config(eRV16_CFG_MASTER_REVISION), channels,
                                        calls);
    }
    for (std::uint32_t c = slaves; c < channels; ++c) {
        calls(biss_->SetFrameParam(handle_, c, kChannelLength, 0));
        calls(biss_->SetFrameParam(handle_, c, kCrcPolynomial, 0));
        calls(biss_->SetFrameParam(handle_, c, kCrcInverted, 0));
    }
    if (current != eRV16_INTERFACE_NONE) {
        calls(biss_->WriteMasterParams(handle_));
    }
    if (calls.failed()) {
        data_.eSetInternalValue(eConfigPending, 1);
    }
    return static_cast<std::uint32_t>(calls.first());
}

RV16_ErrorEnum RV16::vAutoDetectFrame() {
    const std::uint32_t saved = config(eRV16_CFG_SLAVE_ID);
    initBissComm();
    // The slave count is set only when the count is complete: one that gives a code leaves it as it
    // was. The registers 6 and 7 it reads are each chip's, whatever the count gives (the decoding
    // record takes them through the link).
    std::uint32_t count = 0;
    auto failed = [&](int status) {
        data_.eSetCfgValue(eRV16_CFG_SLAVE_ID, saved);
        return RV16ErrorLog::eConvertBissError(static_cast<std::uint32_t>(status));
    };
    for (std::uint32_t s = 0; s < kMaxSlaves; ++s) {
        data_.eSetCfgValue(eRV16_CFG_SLAVE_ID, s);
        std::uint32_t value = 0;
        const auto probe = chip_library::probeSlave(
            [&] {
                // A register-access frame that is not set up leaves the read nothing to judge by.
                if (const std::uint32_t setup = ulConfigBiss(eConfigRegisterAccess); setup != 0) {
                    return static_cast<int>(setup);
                }
                std::uint32_t n = 1;
                return biss_->ReadSlaveRegister(handle_, 0, s, 6, &n, &value);
            },
            [&] { return restartRegisterAccess(); });
        if (probe.probed == chip_library::Probed::linkFailed) {
            return failed(probe.status);
        }
        if (probe.probed == chip_library::Probed::missing) {
            break;
        }
        // The slave answered: a read of it that fails is the link's failure, not the line's end.
        std::uint32_t n = 1;
        if (const int status = biss_->ReadSlaveRegister(handle_, 0, s, 7, &n, &value); status != 0) {
            return failed(status);
        }
        count = s + 1;
    }
    data_.eSetCfgValue(eRV16_CFG_SLAVE_ID, saved);
    data_.eSetCfgValue(eRV16_CFG_SLAVE_COUNT, count);
    // The count stands; what is still held for a chip it found goes back before anything else
    // reaches that chip.
    return host_.settleCounted();
}

int RV16::restartRegisterAccess() {
    const int restarted = initBissComm();
    data_.eSetInternalValue(eConfigPending, 1);
    data_.eSetInternalValue(eRegisterFrame, 0);
    const auto setup = static_cast<int>(ulConfigBiss(eConfigRegisterAccess));
    return restarted != 0 ? restarted : setup;
}

RV16_ErrorEnum RV16::eSetErrorLog(RV16_ErrorEnum code, bool useGivenText, RV16_ErrorTypeEnum type,
                                  const std::string& text) {
    return errorLog_.eSetErrorLog(code, useGivenText, type, text, data_);
}

int RV16::eGetErrorLog(RV16_ErrorEnum* code, RV16_ErrorTypeEnum* type, std::string* text) const {
    return errorLog_.eGetErrorLog(code, type, text);
}
