// The RV8 chip object: construction, the BiSS connection, interface selection, the frame
// set-ups that precede chip accesses, and the register access step.
#include "library/rv8_1sl/rv8.h"

#include <vector>

#include "library/common/library_probe.h"
#include "library/common/master_setup.h"
#include "library/common/text_copy.h"
#include "library/rv8_1sl/rv8_zap_class.h"

namespace {

namespace bid = chip_library::biss_id;

/// Data channels the register-access set-up sets (0 to 3); it clears every later one that
/// carries data.
constexpr std::uint32_t kRegisterFrameChannels = 4;

// The master register that selects a memory bank of a 0x83 master.
constexpr std::uint32_t kMasterSelectRegister = 244;

RV8_ErrorEnum mapped(std::uint32_t status) {
    return RV8ErrorLog::eConvertBissError(status);
}
RV8_ErrorEnum mapped(int status) {
    return RV8ErrorLog::eConvertBissError(static_cast<std::uint32_t>(status));
}

}  // namespace

RV8::RV8(std::unique_ptr<chip_library::BissCalls> biss) : biss_(decoding_.recording(std::move(biss))) {
    data_.eSetCfgValue(eRV8_USELPT, bCheckLPT() ? 1 : 0);
    data_.eSetCfgValue(eRV8_USEUSB, bCheckUSB() ? 1 : 0);
    zap_ = std::make_unique<RV8ZapClass>(&data_, this);
}

RV8::~RV8() {
    if (interface_ != eRV8_INTERFACE_NONE) {
        biss_->SetInterface(handle_, bid::kNone, "");
    }
    if (handle_ != 0) {
        biss_->Close(handle_);
    }
}

bool RV8::bCheckDLL(const std::string& fileName) {
    return chip_library::libraryPresent(fileName.c_str());
}

bool RV8::bCheckLPT() {
    return chip_library::libraryPresent(chip_library::kPortIoLibrary);
}

bool RV8::bCheckUSB() {
    return chip_library::libraryPresent(chip_library::kFtdiLibrary);
}

std::uint32_t RV8::config(RV8_ConfigDataEnum id) const {
    std::uint32_t value = 0;
    data_.eGetCfgValue(id, &value);
    return value;
}

std::uint32_t RV8::internal(InternalValueEnum id) const {
    std::uint32_t value = 0;
    data_.eGetInternalValue(id, &value);
    return value;
}

RV8_ErrorEnum RV8::eOpen() {
    int handle = 0;
    if (const int status = biss_->Open(&handle); status != 0) {
        return mapped(status);
    }
    handle_ = handle;
    biss_->SetComParam(handle_, bid::kClkeni, 1);
    return mapped(biss_->SetComParam(handle_, bid::kFreqScd, 4));
}

std::uint32_t RV8::eConvertRv8Interface(std::uint32_t interfaceId) {
    return interfaceId >= 1 && interfaceId <= 6 ? interfaceId : 0;
}

RV8_ErrorEnum RV8::deselect(RV8_ErrorEnum code) {
    biss_->SetInterface(handle_, bid::kNone, "");
    interface_ = eRV8_INTERFACE_NONE;
    data_.eSetInternalValue(eConfigPending, 1);
    return code;
}

RV8_ErrorEnum RV8::eSetInterface(RV8_InterfaceEnum interfaceId, chip_library::AdapterSerial serial) {
    const int status =
        chip_library::selectInterface(*biss_, handle_, eConvertRv8Interface(interfaceId), serial);
    if (status != 0) {
        return mapped(status);
    }
    data_.eSetInternalValue(eConfigPending, 1);
    if (interfaceId == eRV8_INTERFACE_NONE) {
        interface_ = eRV8_INTERFACE_NONE;
        return eRV8_OK;
    }
    // Any failure after the BiSS layer took the adapter releases it again (`deselect`).
    // 0xFF is no master answering; it must not pass as a version with bit 6 set.
    chip_library::MasterIdentity master;
    const chip_library::MasterCheck check = chip_library::checkMaster(*biss_, handle_, false, &master);
    data_.eSetCfgValue(eRV8_MASTERVER, master.version);
    data_.eSetCfgValue(eRV8_MASTERREV, master.keptRevision());
    if (check != chip_library::MasterCheck::accepted) {
        return deselect(static_cast<RV8_ErrorEnum>(chip_library::refusalCode(check)));
    }
    masterChannels_.read(*biss_, handle_);
    // Nothing is set up on the new master yet. The set-up counts the interface being selected as
    // current, so that it is the full mode-1 set-up (master prepared, parameters written) that a
    // selection ends with. A line with more slaves than the master decodes data channels has no
    // sensor frame: the master gets the register-access frame instead.
    interface_ = interfaceId;
    data_.eSetInternalValue(eRegisterFrame, 0);
    const bool carried = masterChannels_.carry(config(eRV8_SLAVECOUNT));
    if (const std::uint32_t r = ulConfigBiss(carried ? eConfigBissSensor : eConfigRegisterAccess); r != 0) {
        return deselect(mapped(r));
    }
    return eRV8_OK;
}

RV8_ErrorEnum RV8::eGetInterface(RV8_InterfaceEnum* interfaceId, bool fromConnection) {
    if (!fromConnection) {
        if (interfaceId != nullptr) {
            *interfaceId = interface_;
        }
        return eRV8_OK;
    }
    std::uint32_t number = 0;
    if (biss_->GetInterface(handle_, &number) != 0) {
        return eRV8_INTERFACE_NOT_FOUND;
    }
    if (interfaceId != nullptr) {
        *interfaceId = static_cast<RV8_InterfaceEnum>(eConvertRv8Interface(number));
    }
    return eRV8_OK;
}

RV8_ErrorEnum RV8::eGetInterfaceInfo(std::uint32_t infoId, char* text) {
    if (interface_ < eRV8_INTERFACE_RESERVED1 || interface_ > eRV8_INTERFACE_VO5Z) {
        return eRV8_INVALID_INTERFACE;
    }
    if (infoId > 1) {
        return eRV8_INVALID_PARAMETER;
    }
    // The BiSS layer writes at most 100 bytes; the caller gets at most 99 characters and the zero.
    char info[256] = {};
    const RV8_ErrorEnum r = mapped(biss_->GetInterfaceInfo(handle_, infoId, info));
    info[sizeof info - 1] = '\0';
    chip_library::copyText(text, RV8_INTERFACE_INFO_SIZE, info);
    return r;
}

RV8_ErrorEnum RV8::eInitialize() {
    std::uint32_t number = 0;
    if (biss_->GetInterface(handle_, &number) != 0) {
        return eRV8_INTERFACE_NOT_FOUND;
    }
    if (number == bid::kNone) {
        return eRV8_NO_INTERFACE;
    }
    return mapped(biss_->InitBissComm(handle_));
}

bool RV8::bConfigMaster(std::uint32_t address, std::uint32_t value) {
    return chip_library::configMaster(*biss_, handle_, static_cast<std::uint8_t>(address),
                                      static_cast<std::uint8_t>(value));
}

std::uint32_t RV8::ulConfigBiss(ConfigBissEnum mode) {
    // A line with more slaves than the master decodes data channels has no sensor frame: such a
    // set-up sends nothing and leaves the frames in place, so that the register access that
    // reaches those slaves stays set up.
    if (mode != eConfigRegisterAccess && mode != eConfigSsiWrite) {
        if (const int refusal = masterChannels_.refusal(config(eRV8_SLAVECOUNT)); refusal != 0) {
            return static_cast<std::uint32_t>(refusal);
        }
    }
    if (mode == internal(eConfigMode) && internal(eConfigPending) == 0) {
        return 0;
    }
    if (const RV8_ErrorEnum r = data_.eSetInternalValue(eConfigMode, mode); r != eRV8_OK) {
        return r;
    }
    const int s = biss_->SetComParam(handle_, bid::kSsiWrite, 0);
    if (mode == eConfigSsiWrite) {
        return mapped(biss_->SetComParam(handle_, bid::kProtocol, 2));
    }
    if (mode == eConfigRegisterAccess) {
        if (internal(eRegisterFrame) != 0) {
            return mapped(s);
        }
        static constexpr std::uint32_t kLengths[kRegisterFrameChannels] = {64, 64, 0, 0};
        int last = 0;
        for (std::uint32_t slave = 0; slave < kRegisterFrameChannels; ++slave) {
            biss_->SetFrameParam(handle_, slave, bid::kCrcPolynomial, 0);
            last = biss_->SetFrameParam(handle_, slave, bid::kChannelLength, kLengths[slave]);
        }
        if (last == 0) {
            last = chip_library::clearDataChannelsFrom(*biss_, handle_, kRegisterFrameChannels);
        }
        if (last == 0) {
            biss_->SetComParam(handle_, bid::kProtocol, 0);
            last = biss_->WriteMasterParams(handle_);
        }
        if (last != 0) {
            // The master did not take the frame: the next access sets it up again.
            data_.eSetInternalValue(eConfigPending, 1);
            return mapped(last);
        }
        if (const RV8_ErrorEnum r = data_.eSetInternalValue(eRegisterFrame, 1); r != eRV8_OK) {
            return r;
        }
        return eRV8_OK;
    }
    // Sensor data over BiSS (mode 1, and any unknown mode) or SSI (mode 2).
    const bool ssi = mode == eConfigSsiSensor;
    const std::uint32_t version = config(eRV8_MASTERVER);
    data_.eSetInternalValue(eConfigPending, 0);
    data_.eSetInternalValue(eRegisterFrame, 0);
    data_.eSetInternalValue(eSensorSetup, 0);
    const std::uint32_t n = config(eRV8_SLAVECOUNT);
    int e = s;
    // The master registers decide no result; one that did not answer leaves the set-up pending.
    chip_library::SetupCalls master;
    for (std::uint32_t slave = 0; slave < n; ++slave) {
        biss_->SetComParam(handle_, bid::kProtocol, ssi ? 2 : 0);
        biss_->SetFrameParam(handle_, slave, bid::kCrcPolynomial, ssi ? 0 : 0x43);
        biss_->SetFrameParam(handle_, slave, bid::kChannelLength, ssi ? 12 : 20);
        e = biss_->SetFrameParam(handle_, slave, bid::kCrcInverted, ssi ? 0 : 1);
    }
    biss_->SetComParam(handle_, bid::kFreqScd, config(eRV8_FREQS));
    biss_->SetComParam(handle_, bid::kFreqAgs, config(eRV8_FREQ_AGS));
    if (interface_ != eRV8_INTERFACE_NONE) {
        // The shared master registers; the memory banks of a 0x83 master are cleared in this
        // chip's own order below.
        const std::uint32_t revisionFlag = config(eRV8_MASTERREV);
        chip_library::sensorMasterSetup(*biss_, handle_, version, revisionFlag, 0, master);
        if (version == 0x83 && revisionFlag != 0) {
            auto clear = [this, &master](std::uint32_t address, std::uint32_t value) {
                chip_library::configMaster(*biss_, handle_, static_cast<std::uint8_t>(address),
                                           static_cast<std::uint8_t>(value), master);
            };
            for (std::uint32_t k = 0; k < 8; ++k) {
                const std::uint32_t c = 0xC0 + 4 * k;
                master(biss_->WriteMasterRegister(handle_, c, 0x80));
                std::uint32_t readBack = 0;
                master(biss_->ReadMasterRegister(handle_, c, &readBack));
                if (readBack != 0x80) {
                    continue;
                }
                clear(kMasterSelectRegister, 0);
                for (const std::uint32_t base : {8 * k, 8 * k + 64}) {
                    for (std::uint32_t a = base; a < base + 8; ++a) {
                        clear(a, 0);
                    }
                    clear(kMasterSelectRegister, 32);
                }
                clear(kMasterSelectRegister, 0);
                clear(c, 0);
            }
        }
    }
    for (std::uint32_t slave = n; slave < kMaxSlaves; ++slave) {
        biss_->SetFrameParam(handle_, slave, bid::kChannelLength, 0);
        biss_->SetFrameParam(handle_, slave, bid::kCrcPolynomial, 0);
        e = biss_->SetFrameParam(handle_, slave, bid::kCrcInverted, 0);
    }
    masterSetupStatus_ = master.first();
    if (interface_ != eRV8_INTERFACE_NONE) {
        e = biss_->WriteMasterParams(handle_);
        if (e != 0 || master.failed()) {
            // The master is not set up as the sensor frames need: the next access tries again.
            data_.eSetInternalValue(eConfigPending, 1);
        }
    }
    return mapped(e);
}

int RV8::access(bool write, std::uint32_t slave, std::uint32_t address, std::uint32_t* count,
                std::uint32_t* values, bool keepPendingOnFailure) {
    if (initPending_) {
        biss_->InitBissComm(handle_);
    }
    const std::uint32_t asked = *count;
    const int status = write ? biss_->WriteSlaveRegister(handle_, 0, slave, address, count, values)
                             : biss_->ReadSlaveRegister(handle_, 0, slave, address, count, values);
    if (write) {
        host_.wrote(slave, address, asked, status);
    }
    if (initPending_ && !(keepPendingOnFailure && status != 0)) {
        scdRegisterRequest_ = 1;
        initPending_ = false;
    }
    return status;
}

int RV8::readOne(std::uint32_t address, std::uint32_t* value) {
    std::uint32_t count = 1;
    *value = 0;
    return access(false, config(eRV8_SENSID), address, &count, value);
}

int RV8::writeOne(std::uint32_t address, std::uint32_t value, bool keepPendingOnFailure) {
    std::uint32_t count = 1;
    return access(true, config(eRV8_SENSID), address, &count, &value, keepPendingOnFailure);
}

RV8_ErrorEnum RV8::eSetErrorLog(RV8_ErrorEnum code, bool ownText, RV8_ErrorTypeEnum type,
                                const std::string& text) {
    return errorLog_.eSetErrorLog(code, ownText, type, text, data_);
}

int RV8::eGetErrorLog(RV8_ErrorEnum* code, RV8_ErrorTypeEnum* type, std::string* text) const {
    return errorLog_.eGetErrorLog(code, type, text);
}
