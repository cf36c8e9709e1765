// Register and parameter access of the RV8 chip object: single parameters and registers with
// optional write and read-back, block access, the configuration registers as a block, the OTP
// copy, status, gain and device-id registers, and the master-configuration dump.
#include <algorithm>
#include <array>
#include <vector>

#include "library/common/line_count.h"
#include "library/common/register_fields.h"

#include "library/rv8_1sl/rv8.h"

namespace {

RV8_ErrorEnum mapped(int status) {
    return RV8ErrorLog::eConvertBissError(static_cast<std::uint32_t>(status));
}

bool undefinedParameter(std::uint32_t id) {
    return id == 32 || id == 33 || id == 41 || id == 42 || id > 46;
}

bool readOnlyParameter(std::uint32_t id) {
    return id >= 35 && id <= 43;
}

constexpr std::uint32_t kStatusRegister = 119;
constexpr std::uint32_t kGainRegister = 118;
constexpr std::uint32_t kDeviceIdRegister = 120;
constexpr std::uint32_t kSlaveProbeRegister = 6;
constexpr int kMasterCommStatus = 12;

}  // namespace

std::uint32_t RV8::valueOf(RV8_ParamEnum id) const {
    std::uint32_t value = 0;
    if (!undefinedParameter(static_cast<std::uint32_t>(id))) {
        data_.eGetParam(id, &value);
    }
    return value;
}

RV8_ErrorEnum RV8::eGetParam(RV8_ParamEnum id, std::uint32_t* value) const {
    if (undefinedParameter(static_cast<std::uint32_t>(id))) {
        return eRV8_INVALID_PARAMETER;
    }
    return data_.eGetParam(id, value);
}

RV8_ErrorEnum RV8::eGetZapParam(RV8_ParamEnum id, std::uint32_t* value) const {
    return data_.eGetZapParam(id, value);
}

RV8_ErrorEnum RV8::writeImageRegisters(RV8_ParamEnum id, std::uint8_t first, std::uint8_t n, bool verify) {
    // Until each is written, the image is ahead of the chip in the parameter's registers.
    host_.unsure().mark(first, n);
    if (interface_ == eRV8_INTERFACE_NONE) {
        return eRV8_NO_INTERFACE;
    }
    if (ulConfigBiss(eConfigRegisterAccess) != 0) {
        return eRV8_INTERFACE_NOT_FOUND;
    }
    // The bits beside the parameter are the chip's own: where the image holds another chip's
    // settings, they are read from the chip first.
    HostSettings::ParamRegisters sent(host_, id);
    if (const RV8_ErrorEnum r = sent.read(); r != eRV8_OK) {
        return r;
    }
    for (std::uint32_t r = first; r < std::uint32_t{first} + n; ++r) {
        const std::uint32_t value = sent.value(r);
        if (const int status = writeOne(r, value); status != 0) {
            ulConfigBiss(eConfigBissSensor);
            return mapped(status);
        }
        host_.unsure().clear(r, 1);
        if (!verify) {
            continue;
        }
        std::uint32_t readBack = 0;
        if (const int status = readOne(r, &readBack); status != 0) {
            return mapped(status);
        }
        if (readBack != value) {
            // The test-mode registers change only with the zap supply at the chip's supply
            // voltage; the image takes what the chip holds.
            if (id == eRV8_PARAM_31 || id == eRV8_PARAM_34) {
                data_.eSetRamValue(r, sent.imageTakes(r, readBack), false);
                return eRV8_TEST_MODE;
            }
            return eRV8_VERIFY_FAILED;
        }
    }
    return eRV8_OK;
}

RV8_ErrorEnum RV8::eSetParam(RV8_ParamEnum id, std::uint32_t value, std::uint32_t mode) {
    const auto index = static_cast<std::uint32_t>(id);
    if (undefinedParameter(index) || readOnlyParameter(index)) {
        return eRV8_INVALID_PARAMETER;
    }
    std::uint8_t first = 0;
    std::uint8_t n = 0;
    if (const RV8_ErrorEnum r = data_.eSetParam(id, value, &first, &n); r != eRV8_OK) {
        return r;
    }
    if (mode == eRV8_WRITE_IMAGE) {
        return eRV8_OK;
    }
    return writeImageRegisters(id, first, n, mode == eRV8_WRITE_VERIFY);
}

RV8_ErrorEnum RV8::writeParameter(RV8_ParamEnum id, std::uint32_t value) {
    return eSetParam(id, value, eRV8_WRITE_CHIP);
}

RV8_ErrorEnum RV8::eSetRegister(std::uint32_t address, std::uint32_t value, std::uint32_t mode) {
    // A corrected value (20) is stored in the image but not written to the chip.
    if (const RV8_ErrorEnum c = data_.eSetRamValue(address, value, false);
        c != eRV8_OK || mode == eRV8_WRITE_IMAGE) {
        return c;
    }
    if (interface_ == eRV8_INTERFACE_NONE) {
        return eRV8_NO_INTERFACE;
    }
    if (ulConfigBiss(eConfigRegisterAccess) != 0) {
        return eRV8_INTERFACE_NOT_FOUND;
    }
    if (const int status = writeOne(address, value); status != 0) {
        ulConfigBiss(eConfigBissSensor);
        return mapped(status);
    }
    host_.unsure().clear(address, 1);
    if (mode == eRV8_WRITE_VERIFY) {
        std::uint32_t readBack = 0;
        if (const int status = readOne(address, &readBack); status != 0) {
            return mapped(status);
        }
        if (readBack != value) {
            return eRV8_VERIFY_FAILED;
        }
    }
    return eRV8_OK;
}

RV8_ErrorEnum RV8::eWriteRegister(std::uint32_t address, const std::uint32_t* values, std::uint32_t* count) {
    // A write refused before the registers are sent has written none of them.
    const auto writtenNone = [count](RV8_ErrorEnum r) {
        if (count != nullptr) {
            *count = 0;
        }
        return r;
    };
    if (interface_ == eRV8_INTERFACE_NONE) {
        return writtenNone(eRV8_NO_INTERFACE);
    }
    // A run past the last register is refused before anything is sent; a count the chip cannot take
    // after the frame set-up, which is made in any case. Either before anything is allocated.
    const RV8_ErrorEnum run = RV8DataClass::eCheckRegisterRun(address, count, values);
    if (run == eRV8_INVALID_ADDRESS) {
        return writtenNone(run);
    }
    ulConfigBiss(eConfigRegisterAccess);
    if (run != eRV8_OK) {
        return writtenNone(run);
    }
    std::vector<std::uint32_t> temporary(values, values + *count);
    return mapped(access(true, config(eRV8_SENSID), address, count, temporary.data()));
}

RV8_ErrorEnum RV8::eReadRegister(std::uint32_t address, std::uint32_t* values, std::uint32_t* count) {
    // A read that fails before the registers are asked for has read none of them.
    const auto readNone = [count](RV8_ErrorEnum r) {
        if (count != nullptr) {
            *count = 0;
        }
        return r;
    };
    if (interface_ == eRV8_INTERFACE_NONE) {
        return readNone(eRV8_NO_INTERFACE);
    }
    // As the write's.
    const RV8_ErrorEnum run = RV8DataClass::eCheckRegisterRun(address, count, values);
    if (run == eRV8_INVALID_ADDRESS) {
        return readNone(run);
    }
    ulConfigBiss(eConfigRegisterAccess);
    if (run != eRV8_OK) {
        return readNone(run);
    }
    const std::uint32_t asked = *count;
    std::vector<std::uint32_t> temporary(asked, 0);
    const int status = access(false, config(eRV8_SENSID), address, count, temporary.data());
    // Only the registers read reach the caller (the BiSS layer counts them, also when the read
    // fails); the caller's entries beyond them keep what they held.
    *count = std::min(*count, asked);
    std::copy_n(temporary.begin(), *count, values);
    return mapped(status);
}

RV8_ErrorEnum RV8::eReadParams(bool probe) {
    if (interface_ == eRV8_INTERFACE_NONE) {
        return eRV8_NO_INTERFACE;
    }
    ulConfigBiss(eConfigRegisterAccess);
    if (probe) {
        // A count that went right stands, whatever the read after it finds: it is the line's.
        if (const RV8_ErrorEnum r = vAutoDetectFrame(); r != eRV8_OK) {
            return r;
        }
    }
    HostSettings::ImageRead read(host_);
    RV8_ErrorEnum remembered = eRV8_OK;
    // Stores a block read from the chip, marking corrections and writing corrected values back.
    auto store = [this, &remembered](std::uint32_t first, const std::vector<std::uint32_t>& values) {
        for (std::uint32_t i = 0; i < values.size(); ++i) {
            const RV8_ErrorEnum c = host_.storeRead(first + i, values[i], true);
            host_.unsure().clear(first + i, 1);
            if (c == eRV8_OK) {
                continue;
            }
            std::uint32_t corrected = 0;
            data_.eGetRamValue(first + i, &corrected);
            if (const int status = writeOne(first + i, corrected); status != 0) {
                return mapped(status);
            }
            remembered = c;
        }
        return eRV8_OK;
    };
    std::vector<std::uint32_t> low(16, 0);
    std::uint32_t count = 16;
    if (const int status = access(false, config(eRV8_SENSID), 0, &count, low.data()); status != 0) {
        return mapped(status);
    }
    if (const RV8_ErrorEnum r = store(0, low); r != eRV8_OK) {
        return r;
    }
    std::vector<std::uint32_t> high(4, 0);
    count = 4;
    if (const int status = access(false, config(eRV8_SENSID), 124, &count, high.data()); status != 0) {
        if (status == kMasterCommStatus) {
            biss_->InitBissComm(handle_);
        }
        return mapped(status);
    }
    if (const RV8_ErrorEnum r = store(124, high); r != eRV8_OK) {
        return r;
    }
    read.commit();
    data_.eSetInternalValue(eConfigPending, 1);
    return remembered;
}

RV8_ErrorEnum RV8::vAutoDetectFrame() {
    // The BiSS layer refuses ids above 7, so the probe ends at 8 at the latest. The slave count is
    // set only when the probe is complete: one that gives a code leaves it as it was.
    std::uint32_t id = 0;
    for (; id < kMaxSlaves; ++id) {
        const auto probe = chip_library::probeSlave(
            [&] {
                // A register-access frame that is not set up leaves the read nothing to judge by. The
                // set-up's codes of a failed transfer (8, 12, 13) are the BiSS statuses' own.
                if (const std::uint32_t setup = ulConfigBiss(eConfigRegisterAccess); setup != 0) {
                    return static_cast<int>(setup);
                }
                std::uint32_t count = 1;
                std::uint32_t value = 0;
                return access(false, id, kSlaveProbeRegister, &count, &value);
            },
            [&] { return restartRegisterAccess(); });
        if (probe.probed == chip_library::Probed::linkFailed) {
            return mapped(probe.status);
        }
        if (probe.probed == chip_library::Probed::missing) {
            break;
        }
    }
    data_.eSetCfgValue(eRV8_SLAVECOUNT, id);
    // The count stands; what is still held for a chip it found goes back before anything else
    // reaches that chip.
    return host_.settleCounted();
}

int RV8::restartRegisterAccess() {
    const int restarted = biss_->InitBissComm(handle_);
    data_.eSetInternalValue(eConfigPending, 1);
    data_.eSetInternalValue(eRegisterFrame, 0);
    const auto setup = static_cast<int>(ulConfigBiss(eConfigRegisterAccess));
    return restarted != 0 ? restarted : setup;
}

RV8_ErrorEnum RV8::eWriteParams(std::uint32_t verify, std::uint32_t* flags) {
    if (interface_ == eRV8_INTERFACE_NONE) {
        return eRV8_NO_INTERFACE;
    }
    if (verify == 1 && flags == nullptr) {
        return eRV8_INVALID_VALUE;
    }
    if (ulConfigBiss(eConfigRegisterAccess) != 0) {
        return eRV8_INTERFACE_NOT_FOUND;
    }
    RV8_ErrorEnum result = eRV8_OK;
    // One block each: registers 0..15 to flags 0..15, registers 124..127 to flags 16..19.
    struct Block {
        std::uint32_t first;
        std::uint32_t size;
        std::uint32_t flag;
    };
    for (const Block& b : {Block{0, 16, 0}, Block{124, 4, 16}}) {
        std::vector<std::uint32_t> written(b.size, 0);
        for (std::uint32_t i = 0; i < b.size; ++i) {
            data_.eGetRamValue(b.first + i, &written[i]);
        }
        std::vector<std::uint32_t> buffer = written;
        std::uint32_t count = b.size;
        if (const int status = access(true, config(eRV8_SENSID), b.first, &count, buffer.data());
            status != 0) {
            return mapped(status);
        }
        host_.unsure().clear(b.first, b.size);
        if (verify != 1) {
            continue;
        }
        std::vector<std::uint32_t> readBack(b.size, 0);
        count = b.size;
        if (const int status = access(false, config(eRV8_SENSID), b.first, &count, readBack.data());
            status != 0) {
            return mapped(status);
        }
        for (std::uint32_t i = 0; i < b.size; ++i) {
            flags[b.flag + i] = readBack[i] == written[i] ? 1 : 0;
            if (readBack[i] != written[i]) {
                result = eRV8_VERIFY_FAILED;
            }
        }
    }
    // The chip took the image's parameters: the image holds its settings.
    host_.imageHolds(config(eRV8_SENSID));
    return result;
}

RV8_ErrorEnum RV8::eReadZapParams() {
    if (interface_ == eRV8_INTERFACE_NONE) {
        return eRV8_NO_INTERFACE;
    }
    ulConfigBiss(eConfigRegisterAccess);
    std::vector<std::uint32_t> values(16, 0);
    std::uint32_t count = 16;
    if (const int status = access(false, config(eRV8_SENSID), 16, &count, values.data()); status != 0) {
        if (status == kMasterCommStatus) {
            biss_->InitBissComm(handle_);
        }
        return mapped(status);
    }
    for (std::uint32_t i = 0; i < values.size(); ++i) {
        if (const RV8_ErrorEnum r = host_.storeRead(16 + i, values[i]); r != eRV8_OK) {
            return r;
        }
    }
    data_.eSetInternalValue(eConfigPending, 1);
    return eRV8_OK;
}

RV8_ErrorEnum RV8::readSingle(std::uint32_t address) {
    if (interface_ == eRV8_INTERFACE_NONE) {
        return eRV8_NO_INTERFACE;
    }
    ulConfigBiss(eConfigRegisterAccess);
    std::uint32_t value = 0;
    if (const int status = readOne(address, &value); status != 0) {
        return mapped(status);
    }
    return host_.storeRead(address, value);
}

RV8_ErrorEnum RV8::eReadStatus() {
    return readSingle(kStatusRegister);
}

RV8_ErrorEnum RV8::eReadGain() {
    return readSingle(kGainRegister);
}

RV8_ErrorEnum RV8::eReadDevId(std::uint32_t* id) {
    if (interface_ == eRV8_INTERFACE_NONE) {
        return eRV8_NO_INTERFACE;
    }
    if (id == nullptr) {
        return eRV8_INVALID_VALUE;
    }
    ulConfigBiss(eConfigRegisterAccess);
    std::uint32_t values[4] = {};
    std::uint32_t count = 4;
    const int status = access(false, config(eRV8_SENSID), kDeviceIdRegister, &count, values);
    // Only the registers read reach the caller.
    for (std::uint32_t i = 0; i < count && i < 4; ++i) {
        id[i] = values[i];
    }
    return mapped(status);
}

RV8_ErrorEnum RV8::eSaveMasterConfig(const char* fileName) {
    if (fileName == nullptr) {
        return eRV8_FILE_PERMISSION;
    }
    // The dump shows the sensor set-up, which a line the master cannot carry does not have.
    if (interface_ != eRV8_INTERFACE_NONE && !masterChannels_.carry(config(eRV8_SLAVECOUNT))) {
        return eRV8_INVALID_INTERFACE;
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

// ---- The host's settings -------------------------------------------------------------------------

chip_library::FieldPlace RV8::paramPlace(RV8_ParamEnum id) const {
    const RV8DataClass::ParamDef& d = data_.paramDef(id);
    return {d.reg, d.msb, d.width, false};
}

RV8_ErrorEnum RV8::writeRegisterOf(std::uint32_t slave, std::uint32_t address, std::uint32_t value) {
    if (interface_ == eRV8_INTERFACE_NONE) {
        return eRV8_NO_INTERFACE;
    }
    if (ulConfigBiss(eConfigRegisterAccess) != 0) {
        return eRV8_INTERFACE_NOT_FOUND;
    }
    std::uint32_t count = 1;
    if (const int status = access(true, slave, address, &count, &value, true); status != 0) {
        ulConfigBiss(eConfigBissSensor);
        return mapped(status);
    }
    if (slave == addressedSlave()) {
        host_.unsure().clear(address, 1);
    }
    return eRV8_OK;
}
