// The RV chip object's register and parameter access: single parameters and registers set in
// the image and written and verified, raw register reads and writes, the block transfers of the
// configuration registers, and the status, gain and device-id reads.
#include <algorithm>
#include <array>

#include "library/common/register_fields.h"
#include "library/rv_1sl/rv.h"

namespace {

using namespace chip_library::biss_id;

constexpr std::uint32_t kConfigBlock = 16;       // registers 0..15
constexpr std::uint32_t kUpperBlockFirst = 124;  // registers 124..127
constexpr std::uint32_t kUpperBlock = 4;
constexpr std::uint32_t kProgramRegister = 15;
constexpr std::uint32_t kProgramBit = 0x01;  // register 15 bit 0 starts OTP programming
constexpr std::uint32_t kGainRegister = 118;
constexpr std::uint32_t kStatusRegister = 119;
constexpr std::uint32_t kDeviceIdRegister = 120;

/// What the block transfers send for a configuration register: register 15 never with its
/// programming bit, so that reading or restoring the configuration cannot burn the OTP cells.
std::uint32_t blockValue(std::uint32_t address, std::uint32_t value) {
    return address == kProgramRegister ? value & ~kProgramBit : value;
}

}  // namespace

template <class Access>
int RVClass::guarded(Access access, bool rearmOnFailure) {
    const bool reinit = reinit_;
    if (reinit) {
        // The last BiSS-mode sensor read may have left a register read running in the control
        // bits: start the control communication afresh.
        biss_->InitBissComm(handle_);
    }
    const int status = access();
    if (reinit && (status == 0 || rearmOnFailure)) {
        scdRequest_ = 1;
        reinit_ = false;
    }
    return status;
}

int RVClass::readRegisters(std::uint32_t address, std::uint32_t count, std::uint32_t* values) {
    return guarded(
        [&] {
            std::uint32_t n = count;
            return biss_->ReadSlaveRegister(handle_, 0, config(eRV_SENSID), address, &n, values);
        },
        true);
}

int RVClass::writeRegisters(std::uint32_t address, std::uint32_t count, const std::uint32_t* values,
                            bool rearmOnFailure) {
    return writeRegistersOf(config(eRV_SENSID), address, count, values, rearmOnFailure);
}

int RVClass::writeRegistersOf(std::uint32_t slave, std::uint32_t address, std::uint32_t count,
                              const std::uint32_t* values, bool rearmOnFailure) {
    const int status = guarded(
        [&] {
            std::uint32_t n = count;
            return biss_->WriteSlaveRegister(handle_, 0, slave, address, &n, values);
        },
        rearmOnFailure);
    host_.wrote(slave, address, count, status);
    return status;
}

RV_ErrorEnum RVClass::blockFailure(int status) {
    if (status == kMasterCommFailed) {
        biss_->InitBissComm(handle_);
        return eRV_MASTER_COMM_FAILED;
    }
    return mapped(status);
}

RV_ErrorEnum RVClass::eGetParam(RV_ParamEnum id, std::uint32_t* value) const {
    return data_.eGetParam(id, value);
}

RV_ErrorEnum RVClass::eSetParam(RV_ParamEnum id, std::uint32_t value, RV_WriteVerifyEnum mode) {
    std::uint8_t first = 0;
    std::uint8_t count = 0;
    if (const RV_ErrorEnum r = data_.eSetParam(id, value, &first, &count); r != eRV_OK) {
        return r;
    }
    // A parameter without bits touches no register and so sends nothing.
    if (mode == eRV_WRITE_IMAGE || count == 0) {
        return eRV_OK;
    }
    // Until each is written, the image is ahead of the chip in the parameter's registers.
    host_.unsure().mark(first, count);
    if (interface_ == eRV_INTERFACE_NONE) {
        return eRV_NO_INTERFACE;
    }
    if (ulConfigBiss(eConfigRegisterAccess) != 0) {
        return eRV_INTERFACE_NOT_FOUND;
    }
    // The bits beside the parameter are the chip's own: where the image holds another chip's
    // settings, they are read from the chip first.
    HostSettings::ParamRegisters sent(host_, id);
    if (const RV_ErrorEnum r = sent.read(); r != eRV_OK) {
        return r;
    }
    for (std::uint32_t reg = first; reg < std::uint32_t{first} + count; ++reg) {
        const std::uint32_t written = sent.value(reg);
        if (const int status = writeRegisters(reg, 1, &written, false); status != 0) {
            return mapped(status);
        }
        host_.unsure().clear(reg, 1);
        if (mode != eRV_WRITE_VERIFY) {
            continue;
        }
        std::uint32_t readBack = 0;
        if (const int status = readRegisters(reg, 1, &readBack); status != 0) {
            return mapped(status);
        }
        if (readBack != written) {
            if (id == eRV_PARAM_30) {
                // The chip keeps its test mode unless VZAP == VPD: take its value.
                data_.eSetParam(eRV_PARAM_30, readBack & 0xFFu, nullptr, nullptr);
                return eRV_TEST_MODE;
            }
            return eRV_VERIFY_FAILED;
        }
    }
    return eRV_OK;
}

RV_ErrorEnum RVClass::eSetRegister(std::uint32_t address, std::uint32_t value, RV_WriteVerifyEnum mode) {
    if (const RV_ErrorEnum r = data_.eSetRamValue(address, value, false);
        r != eRV_OK || mode == eRV_WRITE_IMAGE) {
        return r;
    }
    if (interface_ == eRV_INTERFACE_NONE) {
        return eRV_NO_INTERFACE;
    }
    if (ulConfigBiss(eConfigRegisterAccess) != 0) {
        return eRV_INTERFACE_NOT_FOUND;
    }
    if (const int status = writeRegisters(address, 1, &value, false); status != 0) {
        return mapped(status);
    }
    host_.unsure().clear(address, 1);
    if (mode == eRV_WRITE_VERIFY) {
        std::uint32_t readBack = 0;
        if (const int status = readRegisters(address, 1, &readBack); status != 0) {
            return mapped(status);
        }
        if (readBack != value) {
            return eRV_VERIFY_FAILED;
        }
    }
    return eRV_OK;
}

RV_ErrorEnum RVClass::eCheckRawAccess(std::uint32_t address, const std::uint32_t* values,
                                      const std::uint32_t* count) const {
    if (interface_ == eRV_INTERFACE_NONE) {
        return eRV_NO_INTERFACE;
    }
    return RVDataClass::eCheckRegisterRun(address, count, values);
}

RV_ErrorEnum RVClass::eWriteRegister(std::uint32_t address, const std::uint32_t* values,
                                     std::uint32_t* count) {
    // A write refused before anything is sent has written none of the registers.
    const auto writtenNone = [count](RV_ErrorEnum r) {
        if (count != nullptr) {
            *count = 0;
        }
        return r;
    };
    if (const RV_ErrorEnum r = eCheckRawAccess(address, values, count); r != eRV_OK) {
        return writtenNone(r);
    }
    for (std::uint32_t i = 0; i < *count; ++i) {
        if (values[i] > 0xFFu) {
            return writtenNone(eRV_INVALID_VALUE);
        }
    }
    ulConfigBiss(eConfigRegisterAccess);  // the write follows in any case
    const std::uint32_t asked = *count;
    const int status = guarded(
        [&] { return biss_->WriteSlaveRegister(handle_, 0, config(eRV_SENSID), address, count, values); },
        true);
    host_.wrote(config(eRV_SENSID), address, asked, status);
    return mapped(status);
}

RV_ErrorEnum RVClass::eReadRegister(std::uint32_t address, std::uint32_t* values, std::uint32_t* count) {
    if (const RV_ErrorEnum r = eCheckRawAccess(address, values, count); r != eRV_OK) {
        if (count != nullptr) {
            *count = 0;  // nothing read
        }
        return r;
    }
    ulConfigBiss(eConfigRegisterAccess);  // the read follows in any case
    std::array<std::uint32_t, kMaxRegisterCount> buffer{};
    std::uint32_t n = *count;
    const int status = guarded(
        [&] { return biss_->ReadSlaveRegister(handle_, 0, config(eRV_SENSID), address, &n, buffer.data()); },
        true);
    n = n < *count ? n : *count;
    for (std::uint32_t i = 0; i < n; ++i) {
        values[i] = buffer[i];
    }
    *count = n;
    return mapped(status);
}

RV_ErrorEnum RVClass::eReadParams(bool reinitialise) {
    if (interface_ == eRV_INTERFACE_NONE) {
        return eRV_NO_INTERFACE;
    }
    if (ulConfigBiss(eConfigRegisterAccess) != 0) {
        return eRV_INTERFACE_NOT_FOUND;
    }
    if (reinitialise) {
        // A count that went right stands, whatever the read after it finds: it is the line's.
        if (const RV_ErrorEnum r = eInitialize(); r != eRV_OK) {
            return r;
        }
    }
    HostSettings::ImageRead read(host_);
    std::array<std::uint32_t, kConfigBlock + kUpperBlock> values{};
    int status = readRegisters(0, kConfigBlock, values.data());
    if (status == 0) {
        status = readRegisters(kUpperBlockFirst, kUpperBlock, values.data() + kConfigBlock);
    }
    if (status != 0) {
        return blockFailure(status);
    }
    RV_ErrorEnum result = eRV_OK;
    for (std::uint32_t i = 0; i < values.size(); ++i) {
        const std::uint32_t address = i < kConfigBlock ? i : kUpperBlockFirst + (i - kConfigBlock);
        host_.unsure().clear(address, 1);
        if (host_.storeRead(address, values[i] & 0xFFu, true) != eRV_CORRECTED_REGISTERS) {
            continue;
        }
        // The chip holds an invalid value: give it the corrected one.
        std::uint32_t corrected = 0;
        data_.eGetRamValue(address, &corrected);
        corrected = blockValue(address, corrected);
        if (const int s = writeRegisters(address, 1, &corrected); s != 0) {
            return mapped(s);
        }
        result = eRV_CORRECTED_REGISTERS;
    }
    read.commit();
    data_.eSetInternalValue(eConfigPending, 1);
    return result;
}

RV_ErrorEnum RVClass::eWriteParams(std::uint32_t verify, std::uint32_t* flags) {
    if (interface_ == eRV_INTERFACE_NONE) {
        return eRV_NO_INTERFACE;
    }
    if (ulConfigBiss(eConfigRegisterAccess) != 0) {
        return eRV_INTERFACE_NOT_FOUND;
    }
    RV_ErrorEnum result = eRV_OK;
    // Each block: written from the image, and with verify read back and compared per register.
    auto transfer = [&](std::uint32_t first, std::uint32_t count, std::uint32_t* blockFlags) -> int {
        std::array<std::uint32_t, kConfigBlock> image{};
        for (std::uint32_t i = 0; i < count; ++i) {
            data_.eGetRamValue(first + i, &image[i]);
            image[i] = blockValue(first + i, image[i]);
        }
        if (const int status = writeRegisters(first, count, image.data()); status != 0 || verify != 1) {
            if (status == 0) {
                host_.unsure().clear(first, count);
            }
            return status;
        }
        host_.unsure().clear(first, count);
        std::array<std::uint32_t, kConfigBlock> readBack{};
        if (const int status = readRegisters(first, count, readBack.data()); status != 0) {
            return status;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            const bool same = blockValue(first + i, readBack[i]) == image[i];
            blockFlags[i] = same ? 1 : 0;
            if (!same) {
                result = eRV_VERIFY_FAILED;
            }
        }
        return 0;
    };
    std::array<std::uint32_t, RV_WRITE_PARAMS_FLAGS> ok{};
    int status = transfer(0, kConfigBlock, ok.data());
    if (status == 0) {
        status = transfer(kUpperBlockFirst, kUpperBlock, ok.data() + kConfigBlock);
    }
    if (verify == 1 && flags != nullptr) {
        std::copy(ok.begin(), ok.end(), flags);
    }
    if (status != 0) {
        return blockFailure(status);
    }
    // The chip took the image's parameters: the image holds its settings.
    host_.imageHolds(config(eRV_SENSID));
    return result;
}

RV_ErrorEnum RVClass::readIntoImage(std::uint32_t address) {
    if (interface_ == eRV_INTERFACE_NONE) {
        return eRV_NO_INTERFACE;
    }
    ulConfigBiss(eConfigRegisterAccess);  // the read follows in any case
    std::uint32_t value = 0;
    const int status = readRegisters(address, 1, &value);
    if (status == 0) {
        host_.storeRead(address, value & 0xFFu);
    }
    return mapped(status);
}

RV_ErrorEnum RVClass::eReadStatus() {
    return readIntoImage(kStatusRegister);
}

RV_ErrorEnum RVClass::eReadGain() {
    return readIntoImage(kGainRegister);
}

RV_ErrorEnum RVClass::eReadDevId(std::uint32_t* id) {
    if (interface_ == eRV_INTERFACE_NONE) {
        return eRV_NO_INTERFACE;
    }
    ulConfigBiss(eConfigRegisterAccess);
    std::array<std::uint32_t, RV_DEVICE_ID_WORDS> buffer{};
    std::uint32_t n = RV_DEVICE_ID_WORDS;
    const int status = guarded(
        [&] {
            return biss_->ReadSlaveRegister(handle_, 0, config(eRV_SENSID), kDeviceIdRegister, &n,
                                            buffer.data());
        },
        true);
    // Only the registers read reach the caller.
    if (id != nullptr) {
        std::copy_n(buffer.begin(), std::min<std::uint32_t>(n, RV_DEVICE_ID_WORDS), id);
    }
    return mapped(status);
}

// ---- The host's settings -------------------------------------------------------------------------

chip_library::FieldPlace RVClass::paramPlace(RV_ParamEnum id) const {
    const RVDataClass::ParamDef& d = data_.paramDef(id);
    return {d.reg, d.msb, d.width, false};
}

RV_ErrorEnum RVClass::writeRegisterOf(std::uint32_t slave, std::uint32_t address, std::uint32_t value) {
    if (interface_ == eRV_INTERFACE_NONE) {
        return eRV_NO_INTERFACE;
    }
    if (ulConfigBiss(eConfigRegisterAccess) != 0) {
        return eRV_INTERFACE_NOT_FOUND;
    }
    if (const int status = writeRegistersOf(slave, address, 1, &value, false); status != 0) {
        return mapped(status);
    }
    if (slave == addressedSlave()) {
        host_.unsure().clear(address, 1);
    }
    return eRV_OK;
}
