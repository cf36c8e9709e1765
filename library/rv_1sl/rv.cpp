// The RV chip object: construction, the BiSS connection, interface selection with the master
// checks, the frame set-ups that precede every chip access, and the detection of the slaves on
// the line.
#include "library/rv_1sl/rv.h"

#include <algorithm>
#include <bit>

#include "library/common/library_probe.h"
#include "library/common/line_count.h"
#include "library/common/master_setup.h"
#include "library/common/text_copy.h"

namespace {

using namespace chip_library::biss_id;

/// CRC length of a polynomial with its top bit: the index of its highest set bit (0 for none).
std::uint32_t crcLengthOf(std::uint32_t polynomial) {
    return polynomial == 0 ? 0 : static_cast<std::uint32_t>(std::bit_width(polynomial)) - 1;
}

constexpr std::uint32_t kSlaveCountRegister = 6;  // read from each slave by the detection
/// Data channels the register-access set-up sets (0 to 2); it clears every later one that
/// carries data.
constexpr std::uint32_t kRegisterFrameChannels = 3;
/// Bits of one data channel of the register-access frame.
constexpr std::uint32_t kRegisterChannelBits = 64;
/// Bits of the Gray-coded word an RV chip sends in an SSI frame.
constexpr std::uint32_t kSsiWordBits = 12;

}  // namespace

RVClass::RVClass(std::unique_ptr<chip_library::BissCalls> biss)
    : biss_(decoding_.recording(std::move(biss))) {
    data_.eSetCfgValue(eRV_USELPT, chip_library::libraryPresent(chip_library::kPortIoLibrary) ? 1 : 0);
    data_.eSetCfgValue(eRV_USEUSB, chip_library::libraryPresent(chip_library::kFtdiLibrary) ? 1 : 0);
}

RVClass::~RVClass() {
    if (interface_ != eRV_INTERFACE_NONE) {
        biss_->SetInterface(handle_, kNone, "");
    }
    if (handle_ != 0) {
        biss_->Close(handle_);
    }
}

RV_ErrorEnum RVClass::eOpen() {
    int handle = 0;
    if (const int status = biss_->Open(&handle); status != 0 || handle == 0) {
        handle_ = 0;
        return status != 0 ? mapped(status) : eRV_COMM_FAILED;
    }
    handle_ = handle;
    biss_->SetComParam(handle_, kClkeni, 1);
    biss_->SetComParam(handle_, kFreqScd, 4);
    std::uint32_t freqAgs = 0;
    biss_->GetComParam(handle_, kFreqAgs, &freqAgs);
    data_.eSetCfgValue(eRV_FREQ_AGS, freqAgs);
    return eRV_OK;
}

RV_ErrorEnum RVClass::deselect(RV_ErrorEnum code) {
    biss_->SetInterface(handle_, kNone, "");
    interface_ = eRV_INTERFACE_NONE;
    return code;
}

RV_ErrorEnum RVClass::eSetInterface(RV_InterfaceEnum interfaceId, chip_library::AdapterSerial serial) {
    const auto number = static_cast<std::uint32_t>(interfaceId);
    if (const int status = chip_library::selectInterface(*biss_, handle_, number, serial); status != 0) {
        // The connection may have released the old adapter: the stored interface follows it.
        std::uint32_t reported = kNone;
        if (biss_->GetInterface(handle_, &reported) != 0) {
            reported = kNone;
        }
        interface_ = static_cast<RV_InterfaceEnum>(reported);
        return mapped(status);
    }
    data_.eSetInternalValue(eConfigPending, 1);
    if (interfaceId == eRV_INTERFACE_NONE) {
        interface_ = eRV_INTERFACE_NONE;
        return eRV_OK;
    }
    // A refused master is released again (`deselect`).
    chip_library::MasterIdentity master;
    const chip_library::MasterCheck check = chip_library::checkMaster(*biss_, handle_, true, &master);
    data_.eSetCfgValue(eRV_MASTERVER, master.version);
    data_.eSetCfgValue(eRV_MASTERREV, master.keptRevision());
    if (check != chip_library::MasterCheck::accepted) {
        return deselect(static_cast<RV_ErrorEnum>(chip_library::refusalCode(check)));
    }
    masterChannels_.read(*biss_, handle_);
    // Nothing is set up on the new master yet. The set-up that ends a selection counts the
    // interface being selected as current, so that it prepares the master and writes the
    // parameters. A line with more slaves than the master decodes data channels has no sensor
    // frame: the master gets the register-access frame instead.
    interface_ = interfaceId;
    data_.eSetInternalValue(eRegisterFrame, 0);
    const bool carried = masterChannels_.carry(config(eRV_SLAVECOUNT));
    if (ulConfigBiss(carried ? eConfigBissSensor : eConfigRegisterAccess) != 0) {
        return deselect(eRV_INTERFACE_NOT_FOUND);
    }
    return eRV_OK;
}

RV_ErrorEnum RVClass::eGetInterface(RV_InterfaceEnum* interfaceId, bool askBiss) {
    std::uint32_t current = static_cast<std::uint32_t>(interface_);
    if (askBiss && biss_->GetInterface(handle_, &current) != 0) {
        return eRV_INTERFACE_NOT_FOUND;
    }
    if (interfaceId != nullptr) {
        *interfaceId = static_cast<RV_InterfaceEnum>(current);
    }
    return eRV_OK;
}

bool RVClass::bConfigMaster(std::uint8_t address, std::uint8_t value) {
    return chip_library::configMaster(*biss_, handle_, address, value);
}

std::uint32_t RVClass::registerFrameChannels() const {
    // Chips that send SSI answer no register read, and their register writes ignore every CDS:
    // a whole write goes out in one burst, which the ZI3V's driver does not send again when it
    // finds the line's frames longer than their pause. There the SSI register frame spans the
    // words of every slave on the line, so that the pause covers them.
    if (interface_ != eRV_INTERFACE_ZI3V || param(eRV_PARAM_11) == 0) {
        return 1;
    }
    const std::uint32_t bits = config(eRV_SLAVECOUNT) * kSsiWordBits;
    return std::max(1u, (bits + kRegisterChannelBits - 1) / kRegisterChannelBits);
}

std::uint32_t RVClass::ulConfigBiss(ConfigBissEnum mode) {
    // A line with more slaves than the master decodes data channels has no sensor frame: such a
    // set-up sends nothing and leaves the frames in place, so that the register access that
    // reaches those slaves stays set up.
    if (mode != eConfigRegisterAccess) {
        if (const int refusal = masterChannels_.refusal(config(eRV_SLAVECOUNT)); refusal != 0) {
            return static_cast<std::uint32_t>(refusal);
        }
    }
    const std::uint32_t registerChannels = mode == eConfigRegisterAccess ? registerFrameChannels() : 0;
    if (mode == data_.internal(eConfigMode) && data_.internal(eConfigPending) == 0 &&
        (mode != eConfigRegisterAccess || registerChannels == registerChannels_)) {
        return 0;
    }
    const bool ssiParameter = param(eRV_PARAM_11) != 0;
    const bool registerFrame = data_.internal(eRegisterFrame) != 0;
    data_.eSetInternalValue(eConfigMode, mode);
    // A set-up that fails stays pending, so that the next access repeats it whole.
    auto failed = [this](int status) {
        data_.eSetInternalValue(eConfigPending, 1);
        return static_cast<std::uint32_t>(status);
    };
    if (const int status = biss_->SetComParam(handle_, kSsiWrite, 0); status != 0) {
        return failed(status);
    }

    if (mode == eConfigRegisterAccess) {
        if (registerFrame && registerChannels == registerChannels_) {
            return 0;
        }
        std::uint32_t polynomial = 0;
        int status = biss_->SetFrameParam(handle_, 0, kCrcPolynomial, 0);
        if (status == 0) {
            status = biss_->GetFrameParam(handle_, 0, kCrcPolynomial, &polynomial);
        }
        const std::uint32_t length = 64 + crcLengthOf(polynomial);
        // channel, frame parameter, value
        auto further = [registerChannels](std::uint32_t channel) {
            return channel < registerChannels ? kRegisterChannelBits : 0;
        };
        const std::array<std::array<std::uint32_t, 3>, 5> steps{{{0, kChannelLength, length},
                                                                 {1, kChannelLength, further(1)},
                                                                 {2, kChannelLength, further(2)},
                                                                 {1, kCrcPolynomial, 0},
                                                                 {2, kCrcPolynomial, 0}}};
        for (const auto& [channel, id, value] : steps) {
            if (status == 0) {
                status = biss_->SetFrameParam(handle_, channel, id, value);
            }
        }
        if (status == 0) {
            status = chip_library::clearDataChannelsFrom(*biss_, handle_, kRegisterFrameChannels);
        }
        if (status == 0) {
            status = biss_->SetComParam(handle_, kProtocol, ssiParameter ? 2 : 0);
        }
        if (status == 0) {
            status = biss_->WriteMasterParams(handle_);
        }
        if (status != 0) {
            return failed(status);
        }
        data_.eSetInternalValue(eRegisterFrame, 1);
        registerChannels_ = registerChannels;
        return 0;
    }

    // Sensor frames, BiSS or SSI, one data channel per slave on the line.
    data_.eSetInternalValue(eConfigPending, 0);
    data_.eSetInternalValue(eRegisterFrame, 0);
    data_.eSetInternalValue(eSensorSetup, 0);
    const std::uint32_t slaves = config(eRV_SLAVECOUNT);
    for (std::uint32_t c = 0; c < slaves; ++c) {
        int status = 0;
        if (mode == eConfigSsiSensor) {
            status = biss_->SetComParam(handle_, kProtocol, 2);
            if (status == 0) {
                status = biss_->SetFrameParam(handle_, c, kCrcPolynomial, 0);
            }
            if (status == 0) {
                status = biss_->SetFrameParam(handle_, c, kChannelLength, kSsiWordBits);
            }
        } else {
            std::uint32_t polynomial = 0;
            status = biss_->SetComParam(handle_, kProtocol, 0);
            if (status == 0) {
                status = biss_->SetFrameParam(handle_, c, kCrcPolynomial, 0x43);
            }
            if (status == 0) {
                status = biss_->GetFrameParam(handle_, c, kCrcPolynomial, &polynomial);
            }
            if (status == 0) {
                status = biss_->SetFrameParam(handle_, c, kChannelLength, 14 + crcLengthOf(polynomial));
            }
            if (status == 0) {
                status = biss_->SetFrameParam(handle_, c, kCrcInverted, 1);
            }
        }
        if (status != 0) {
            return failed(status);
        }
    }
    if (const int status = biss_->SetComParam(handle_, kFreqScd, config(eRV_FREQS)); status != 0) {
        return failed(status);
    }
    if (const int status = biss_->SetComParam(handle_, kFreqAgs, config(eRV_FREQ_AGS)); status != 0) {
        return failed(status);
    }
    // Master registers that did not answer leave the set-up pending; the result stays the one of
    // the frame set-up.
    chip_library::SetupCalls master;
    if (interface_ != eRV_INTERFACE_NONE) {
        chip_library::sensorMasterSetup(*biss_, handle_, config(eRV_MASTERVER), config(eRV_MASTERREV),
                                        kMaxSlaves, master);
    }
    for (std::uint32_t c = slaves; c < kMaxSlaves; ++c) {
        biss_->SetFrameParam(handle_, c, kChannelLength, 0);
        biss_->SetFrameParam(handle_, c, kCrcPolynomial, 0);
        biss_->SetFrameParam(handle_, c, kCrcInverted, 0);
    }
    if (interface_ != eRV_INTERFACE_NONE) {
        if (const int status = biss_->WriteMasterParams(handle_); status != 0) {
            return failed(status);
        }
    }
    masterSetupStatus_ = master.first();
    if (master.failed()) {
        data_.eSetInternalValue(eConfigPending, 1);
    }
    return 0;
}

RV_ErrorEnum RVClass::vDetectSlaves() {
    // The slave count is set only when the count is complete: one that gives a code leaves it as
    // it was.
    std::uint32_t count = 0;
    for (; count < kMaxSlaves; ++count) {
        const auto probe = chip_library::probeSlave(
            [&] {
                // A register-access frame that is not set up leaves the read nothing to judge by.
                if (const std::uint32_t setup = ulConfigBiss(eConfigRegisterAccess); setup != 0) {
                    return static_cast<int>(setup);
                }
                std::uint32_t value = 0;
                std::uint32_t n = 1;
                return biss_->ReadSlaveRegister(handle_, 0, count, kSlaveCountRegister, &n, &value);
            },
            [&] { return restartRegisterAccess(); });
        if (probe.probed == chip_library::Probed::linkFailed) {
            return mapped(probe.status);
        }
        if (probe.probed == chip_library::Probed::missing) {
            break;
        }
    }
    data_.eSetCfgValue(eRV_SLAVECOUNT, count);
    // The count stands; what is still held for a chip it found goes back before anything else
    // reaches that chip.
    return host_.settleCounted();
}

int RVClass::restartRegisterAccess() {
    const int restarted = biss_->InitBissComm(handle_);
    data_.eSetInternalValue(eConfigPending, 1);
    data_.eSetInternalValue(eRegisterFrame, 0);
    const auto setup = static_cast<int>(ulConfigBiss(eConfigRegisterAccess));
    return restarted != 0 ? restarted : setup;
}

RV_ErrorEnum RVClass::eInitialize() {
    RV_InterfaceEnum current = eRV_INTERFACE_NONE;
    if (eGetInterface(&current, true) != eRV_OK) {
        return eRV_INTERFACE_NOT_FOUND;
    }
    if (current == eRV_INTERFACE_NONE) {
        return eRV_NO_INTERFACE;
    }
    if (const int status = biss_->InitBissComm(handle_); status != 0) {
        return mapped(status);
    }
    return vDetectSlaves();
}

RV_ErrorEnum RVClass::eGetInterfaceInfo(std::uint32_t kind, char* text) {
    if (kind > 1) {
        return eRV_INVALID_PARAMETER;
    }
    // The BiSS layer writes at most 99 characters and the zero; the caller's buffer holds 100.
    char buffer[RV_INTERFACE_INFO_SIZE + 28] = {};
    const int status = biss_->GetInterfaceInfo(handle_, kind, buffer);
    buffer[RV_INTERFACE_INFO_SIZE - 1] = '\0';
    if (status == 0) {
        chip_library::copyText(text, RV_INTERFACE_INFO_SIZE, buffer);
    }
    return mapped(status);
}

RV_ErrorEnum RVClass::eSaveMasterConfig(const char* fileName) {
    if (fileName == nullptr || *fileName == '\0') {
        return eRV_FILE_PERMISSION;
    }
    // The dump shows the sensor set-up, which a line the master cannot carry does not have.
    if (interface_ != eRV_INTERFACE_NONE && !masterChannels_.carry(config(eRV_SLAVECOUNT))) {
        return eRV_INVALID_INTERFACE;
    }
    // The dump shows the master as the set-up left it: a set-up that failed, even in a master
    // register alone, dumps nothing and gives its code, and stays pending.
    data_.eSetInternalValue(eConfigPending, 1);
    masterSetupStatus_ = 0;
    if (const std::uint32_t r = ulConfigBiss(eConfigBissSensor); r != 0) {
        return mapped(static_cast<int>(r));
    }
    if (masterSetupStatus_ != 0) {
        return mapped(masterSetupStatus_);
    }
    return mapped(biss_->SaveMasterConfig(handle_, fileName));
}

RV_ErrorEnum RVClass::eSetErrorLog(RV_ErrorEnum code, bool useGivenText, RV_ErrorTypeEnum type,
                                   const std::string& text) {
    return errorLog_.eSetErrorLog(code, useGivenText, type, text, data_.correctedFlags());
}

int RVClass::eGetErrorLog(RV_ErrorEnum* code, RV_ErrorTypeEnum* type, std::string* text) const {
    return errorLog_.eGetErrorLog(code, type, text);
}
