// The RV16 chip object's register and parameter access: raw register reads and writes, single
// registers and parameters set in the image and written and verified, and the block transfers
// of the configuration registers and the OTP copy.
#include <array>

#include "library/common/register_fields.h"
#include "library/rv16_1sl/rv16.h"

namespace {

using namespace chip_library::biss_id;

RV16_ErrorEnum mapped(int status) {
    return RV16ErrorLog::eConvertBissError(static_cast<std::uint32_t>(status));
}

constexpr std::uint32_t kConfigBlock = 16;  // registers 0..15
// The block starts one register before the OTP copy proper, which eZapVerify reads from 16 on.
constexpr std::uint32_t kOtpCopyFirst = 15;
constexpr std::uint32_t kOtpCopyCount = 18;  // registers 15..32

}  // namespace

int RV16::initBissComm() {
    return biss_->InitBissComm(handle_);
}

// Runs one register access, after restarting the control communication if eReadSens has set
// reinit_. The flag is cleared and scdRequest_ set whether or not the access succeeded, so the
// restart happens once and the next sensor frame may ask for a register again. Only the status of
// the access itself is returned.
template <class Access>
int RV16::guarded(Access access) {
    const bool reinit = reinit_;
    if (reinit) {
        // The last BiSS-mode sensor read may have left a register read running in the control
        // bits: start the control communication afresh.
        initBissComm();
    }
    const int status = access();
    if (reinit) {
        scdRequest_ = 1;
        reinit_ = false;
    }
    return status;
}

int RV16::guardedRead(std::uint32_t slave, std::uint32_t address, std::uint32_t* count,
                      std::uint32_t* values) {
    return guarded([&] { return biss_->ReadSlaveRegister(handle_, 0, slave, address, count, values); });
}

int RV16::guardedWrite(std::uint32_t slave, std::uint32_t address, std::uint32_t* count,
                       const std::uint32_t* values) {
    // The BiSS layer gets count by pointer and may change it, while host_ has to learn of the
    // whole run that was asked for, also when the write failed.
    const std::uint32_t asked = *count;
    const int status =
        guarded([&] { return biss_->WriteSlaveRegister(handle_, 0, slave, address, count, values); });
    host_.wrote(slave, address, asked, status);
    return status;
}

int RV16::readOne(std::uint32_t address, std::uint32_t* value) {
    std::uint32_t count = 1;
    return guardedRead(config(eRV16_CFG_SLAVE_ID), address, &count, value);
}

int RV16::writeOne(std::uint32_t address, std::uint32_t value) {
    std::uint32_t count = 1;
    return guardedWrite(config(eRV16_CFG_SLAVE_ID), address, &count, &value);
}

// Turns the status of a failed block transfer into the library's error. After kMasterCommFailed
// the control communication is restarted as well, so that the caller's next access does not begin
// on the broken one.
RV16_ErrorEnum RV16::blockFailure(int status) {
    if (status == kMasterCommFailed) {
        initBissComm();
        return eRV16_MASTER_COMM_FAILED;
    }
    if (status == kUsbError) {
        return eRV16_USB_ERROR;
    }
    return mapped(status);
}

RV16_ErrorEnum RV16::eReadRegister(std::uint32_t address, std::uint32_t* values, std::uint32_t* count) {
    // A read that fails before the registers are asked for has read none of them.
    const auto readNone = [count](RV16_ErrorEnum r) {
        if (count != nullptr) {
            *count = 0;
        }
        return r;
    };
    if (interface_ == eRV16_INTERFACE_NONE) {
        return readNone(eRV16_NO_INTERFACE);
    }
    if (const RV16_ErrorEnum r = RV16DataClass::eCheckRegisterRun(address, count, values); r != eRV16_OK) {
        return readNone(r);
    }
    if (const std::uint32_t r = ulConfigBiss(eConfigRegisterAccess); r != 0) {
        return readNone(static_cast<RV16_ErrorEnum>(r));
    }
    // The BiSS layer lowers the count to the registers it delivered, also when the read fails.
    return mapped(guardedRead(config(eRV16_CFG_SLAVE_ID), address, count, values));
}

// Writes raw values to the addressed chip without storing them in the image itself; guardedWrite
// tells host_ what was sent. On return count no longer has to be the number asked for, so a caller
// that loops must set it again before each call.
RV16_ErrorEnum RV16::eWriteRegister(std::uint32_t address, const std::uint32_t* values,
                                    std::uint32_t* count) {
    // A write refused before anything is sent has written none of the registers.
    const auto writtenNone = [count](RV16_ErrorEnum r) {
        if (count != nullptr) {
            *count = 0;
        }
        return r;
    };
    if (interface_ == eRV16_INTERFACE_NONE) {
        return writtenNone(eRV16_NO_INTERFACE);
    }
    if (const RV16_ErrorEnum r = RV16DataClass::eCheckRegisterRun(address, count, values); r != eRV16_OK) {
        return writtenNone(r);
    }
    ulConfigBiss(eConfigRegisterAccess);  // the write follows in any case
    return mapped(guardedWrite(config(eRV16_CFG_SLAVE_ID), address, count, values));
}

// Works in steps that the mode cuts short: the image first, then the chip, then the read-back. The
// image therefore keeps the new value even when the chip cannot be reached, and a value the image
// refuses is never sent.
RV16_ErrorEnum RV16::eSetRegister(std::uint32_t address, std::uint32_t value, RV16_WriteVerifyEnum mode) {
    const RV16_ErrorEnum r = data_.eSetRamValue(address, value, false);
    if (r != eRV16_OK || mode == eRV16_WRITE_IMAGE) {
        return r;
    }
    if (interface_ == eRV16_INTERFACE_NONE) {
        return eRV16_NO_INTERFACE;
    }
    if (ulConfigBiss(eConfigRegisterAccess) != 0) {
        return eRV16_INTERFACE_NOT_FOUND;
    }
    if (const int status = writeOne(address, value); status != 0) {
        return mapped(status);
    }
    // The mark goes as soon as the write succeeded; a later read-back that differs is reported but
    // does not set it again here.
    host_.unsure().clear(address, 1);
    if (mode == eRV16_WRITE_VERIFY) {
        std::uint32_t readBack = 0;
        if (const int status = readOne(address, &readBack); status != 0) {
            return mapped(status);
        }
        if (readBack != value) {
            return eRV16_VERIFY_FAILED;
        }
    }
    return eRV16_OK;
}

// Sets a parameter in the image and, unless the mode is eRV16_WRITE_IMAGE, writes each register it
// occupies to the chip. A failed transfer returns at once and leaves the registers not yet written
// marked as unsure, while a read-back that differs lets the remaining registers follow.
RV16_ErrorEnum RV16::eSetParam(RV16_ParamEnum id, std::uint32_t value, RV16_WriteVerifyEnum mode) {
    if (static_cast<std::uint32_t>(id) >= static_cast<std::uint32_t>(RV16DataClass::kParamCount)) {
        return eRV16_INVALID_PARAMETER;
    }
    std::uint8_t first = 0;
    std::uint8_t count = 0;
    // The call also hands back the run of registers the parameter lies in, which drives the
    // marking and the loop below. Parameter 22, for example, spans registers 8 and 9, so it takes
    // two writes.
    const RV16_ErrorEnum r = data_.eSetParam(id, value, &first, &count);
    if (r != eRV16_OK || mode == eRV16_WRITE_IMAGE) {
        return r;
    }
    // Until each is written, the image is ahead of the chip in the parameter's registers.
    host_.unsure().mark(first, count);
    if (interface_ == eRV16_INTERFACE_NONE) {
        return eRV16_NO_INTERFACE;
    }
    if (ulConfigBiss(eConfigRegisterAccess) != 0) {
        return eRV16_INTERFACE_NOT_FOUND;
    }
    // The bits beside the parameter are the chip's own: where the image holds another chip's
    // settings, they are read from the chip first.
    HostSettings::ParamRegisters sent(host_, id);
    if (const RV16_ErrorEnum r = sent.read(); r != eRV16_OK) {
        return r;
    }
    RV16_ErrorEnum result = eRV16_OK;
    std::uint8_t address = first;
    for (std::uint8_t k = 0; k < count; ++k, ++address) {
        const std::uint32_t v = sent.value(address);
        if (const int status = writeOne(address, v); status != 0) {
            // Switching the chip to SSI output ends its answers in the middle of this write.
            const bool toSsi = id == eRV16_PARAM_16 && value == 1 && status == kCommFailed;
            if (!toSsi) {
                return mapped(status);
            }
            // The chip sends SSI from here: that is what the missing answer tells.
            decoding_.took(config(eRV16_CFG_SLAVE_ID), address, v);
        } else {
            // Cleared only in this branch: without an answer from the chip, the register's mark
            // stays.
            host_.unsure().clear(address, 1);
        }
        if (mode == eRV16_WRITE_VERIFY) {
            std::uint32_t readBack = 0;
            if (const int status = readOne(address, &readBack); status != 0) {
                return mapped(status);
            }
            if (readBack != v) {
                // Parameters 25 and 27 get a result of their own, so that eZapVerify can tell a
                // test bit the chip did not take from a failed transfer, which it handles
                // differently.
                if (id == eRV16_PARAM_25 || id == eRV16_PARAM_27) {
                    // The test-mode bits did not take: the image follows the chip.
                    data_.eSetParam(id, readBack, nullptr, nullptr);
                    result = eRV16_TEST_MODE;
                } else {
                    result = eRV16_VERIFY_FAILED;
                }
            }
        }
    }
    return result;
}

RV16_ErrorEnum RV16::eGetParam(RV16_ParamEnum id, std::uint32_t* value) const {
    return data_.eGetParam(id, value);
}

RV16_ErrorEnum RV16::eGetZapParam(RV16_ParamEnum id, std::uint32_t* value) const {
    return data_.eGetZapParam(id, value);
}

// Reads the image, never the chip, so a caller who needs a live value must refresh its register
// first, as eZapping does with eReadStatus. The status of the lookup is dropped; a caller cannot
// learn from the result that an id was refused.
std::uint32_t RV16::valueOf(RV16_ParamEnum id) const {
    std::uint32_t value = 0;
    data_.eGetParam(id, &value);
    return value;
}

// Reads registers 0 to 15, 124, 125 to 127 and the ports into the image, in this order. A failed
// transfer ends the run where it stands, with the registers stored so far already in the image.
RV16_ErrorEnum RV16::eReadParams(bool autoDetect) {
    if (interface_ == eRV16_INTERFACE_NONE) {
        return eRV16_NO_INTERFACE;
    }
    if (const std::uint32_t r = ulConfigBiss(eConfigRegisterAccess); r != 0) {
        return RV16ErrorLog::eConvertBissError(r);
    }
    if (autoDetect) {
        // A count that went right stands, whatever the read after it finds: it is the line's.
        if (const RV16_ErrorEnum r = vAutoDetectFrame(); r != eRV16_OK) {
            return r;
        }
    }
    // commit() is reached only when all blocks and the ports have been read and stored; every
    // earlier return leaves this object uncommitted.
    HostSettings::ImageRead read(host_);
    const std::uint32_t slave = config(eRV16_CFG_SLAVE_ID);
    std::array<std::uint32_t, kConfigBlock> block{};
    std::uint32_t count = kConfigBlock;
    int status = guardedRead(slave, 0, &count, block.data());
    if (status != 0) {
        // The first failure is not reported: the control communication is restarted and the block
        // asked for once more. The count has to be set again, since the failed read may have
        // lowered it.
        initBissComm();
        count = kConfigBlock;
        status = guardedRead(slave, 0, &count, block.data());
        if (status != 0) {
            return blockFailure(status);
        }
    }
    RV16_ErrorEnum pending = eRV16_OK;
    // Stores a register read from the chip; a value the chip's rules do not allow is corrected
    // in the image and written back to the chip.
    auto store = [&](std::uint32_t address, std::uint32_t value) {
        const RV16_ErrorEnum c = host_.storeRead(address, value, true);
        host_.unsure().clear(address, 1);
        if (c == eRV16_CORRECTED_REGISTERS) {
            std::uint32_t corrected = 0;
            data_.eGetRamValue(address, &corrected);
            if (const int s = writeOne(address, corrected); s != 0) {
                return mapped(s);
            }
            // The correction is remembered and eRV16_OK returned, so that the loops go on to the
            // remaining registers; the caller learns of it at the end. Returning the code here
            // would stop the read at the first corrected register.
            pending = eRV16_CORRECTED_REGISTERS;
            return eRV16_OK;
        }
        return c;
    };
    for (std::uint32_t i = 0; i < kConfigBlock; ++i) {
        if (const RV16_ErrorEnum c = store(i, block[i]); c != eRV16_OK) {
            return c;
        }
    }
    std::uint32_t value = 0;
    count = 1;
    if (status = guardedRead(slave, 124, &count, &value); status != 0) {
        return blockFailure(status);
    }
    // Only bit 0 of register 124 enters the image: a read value of 0x81 is stored as 0x01. It does
    // not pass through store, so no correction is written back to the chip.
    host_.storeRead(124, value & 0x01u, true);
    host_.unsure().clear(124, 1);
    std::array<std::uint32_t, 3> high{};
    count = 3;
    if (status = guardedRead(slave, 125, &count, high.data()); status != 0) {
        return blockFailure(status);
    }
    for (std::uint32_t i = 0; i < 3; ++i) {
        if (const RV16_ErrorEnum c = store(125 + i, high[i]); c != eRV16_OK) {
            return c;
        }
    }
    const RV16_ErrorEnum ports = eReadPorts();
    if (ports == eRV16_OK) {
        read.commit();
    }
    data_.eSetInternalValue(eConfigPending, 1);
    // A failed ports read outranks a correction: eRV16_CORRECTED_REGISTERS is returned only when
    // everything was read.
    return ports != eRV16_OK ? ports : pending;
}

// Writes the image's registers 0 to 15 and then 124 to 127 to the addressed chip, and compares
// them when verify is 1. okFlags may be null; otherwise it needs 20 entries, 0 to 15 for the first
// block and 16 to 19 for the second. Entries are set only for a block that was read back, so the
// caller should preset them.
RV16_ErrorEnum RV16::eWriteParams(std::uint32_t verify, std::uint32_t* okFlags) {
    if (interface_ == eRV16_INTERFACE_NONE) {
        return eRV16_NO_INTERFACE;
    }
    if (ulConfigBiss(eConfigRegisterAccess) != 0) {
        return eRV16_INTERFACE_NOT_FOUND;
    }
    const std::uint32_t slave = config(eRV16_CFG_SLAVE_ID);
    auto flag = [okFlags](std::uint32_t index, bool ok) {
        if (okFlags != nullptr) {
            okFlags[index] = ok ? 1 : 0;
        }
    };
    RV16_ErrorEnum result = eRV16_OK;
    std::array<std::uint32_t, kConfigBlock> written{};
    for (std::uint32_t i = 0; i < kConfigBlock; ++i) {
        data_.eGetRamValue(i, &written[i]);
    }
    std::uint32_t count = kConfigBlock;
    int status = guardedWrite(slave, 0, &count, written.data());
    if (status == 0) {
        host_.unsure().clear(0, kConfigBlock);
    }
    if (status == 0 && verify == 1) {
        std::array<std::uint32_t, kConfigBlock> readBack{};
        count = kConfigBlock;
        status = guardedRead(slave, 0, &count, readBack.data());
        if (status == 0) {
            for (std::uint32_t j = 0; j < kConfigBlock; ++j) {
                const bool ok = readBack[j] == written[j];
                flag(j, ok);
                if (!ok) {
                    // A difference in register 14 alone gives eRV16_TEST_MODE. Together with any
                    // other it becomes eRV16_VERIFY_FAILED: if register 3 differed before, the
                    // result is no longer eRV16_OK at 14, and a difference at 15 or in the upper
                    // block overwrites it later.
                    result = j == 14 && result == eRV16_OK ? eRV16_TEST_MODE : eRV16_VERIFY_FAILED;
                }
            }
        }
    }
    // Tests the transfer status, not result: a mismatch in the first block does not keep the upper
    // registers from being written.
    if (status == 0) {
        std::array<std::uint32_t, 4> upper{};
        for (std::uint32_t i = 0; i < 4; ++i) {
            data_.eGetRamValue(124 + i, &upper[i]);
        }
        count = 4;
        // The BiSS layer can be called directly here because the guarded write above has already
        // cleared reinit_. This bypasses guardedWrite's report to host_, so the unsure marks are
        // set or cleared explicitly for both outcomes.
        status = biss_->WriteSlaveRegister(handle_, 0, slave, 124, &count, upper.data());
        if (status != 0) {
            host_.unsure().mark(124, 4);
        } else {
            host_.unsure().clear(124, 4);
        }
        if (status == 0 && verify == 1) {
            std::array<std::uint32_t, 4> readBack{};
            count = 4;
            status = biss_->ReadSlaveRegister(handle_, 0, slave, 124, &count, readBack.data());
            if (status == 0) {
                for (std::uint32_t j = 0; j < 4; ++j) {
                    const bool ok = readBack[j] == upper[j];
                    flag(16 + j, ok);
                    if (!ok) {
                        result = eRV16_VERIFY_FAILED;
                    }
                }
            }
        }
    }
    // Leaving here keeps the image from being recorded as this chip's settings after only part of
    // it was sent. A mere mismatch does not leave here and is returned after the recording.
    if (status != 0) {
        return blockFailure(status);
    }
    // The chip took the image's parameters: the image holds its settings.
    host_.imageHolds(slave);
    return result;
}

// Reads registers 15 to 32 in one transfer and stores them in the image, where eGetZapParam can
// look parameters up without another access to the chip.
RV16_ErrorEnum RV16::eReadZapParams() {
    if (interface_ == eRV16_INTERFACE_NONE) {
        return eRV16_NO_INTERFACE;
    }
    if (ulConfigBiss(eConfigRegisterAccess) != 0) {
        return eRV16_INTERFACE_NOT_FOUND;
    }
    std::array<std::uint32_t, kOtpCopyCount> block{};
    std::uint32_t count = kOtpCopyCount;
    if (const int status = guardedRead(config(eRV16_CFG_SLAVE_ID), kOtpCopyFirst, &count, block.data());
        status != 0) {
        return blockFailure(status);
    }
    for (std::uint32_t k = 0; k < kOtpCopyCount; ++k) {
        host_.unsure().clear(kOtpCopyFirst + k, 1);
        // The first register the image does not accept ends the loop; those before it stay stored,
        // and eConfigPending is not set.
        if (const RV16_ErrorEnum c = host_.storeRead(kOtpCopyFirst + k, block[k]); c != eRV16_OK) {
            return c;
        }
    }
    data_.eSetInternalValue(eConfigPending, 1);
    return eRV16_OK;
}

RV16_ErrorEnum RV16::eReadDevId(std::uint32_t* id) {
    // id needs room for RV16_DEVICE_ID_WORDS entries, read from register 120 upwards.
    std::uint32_t count = RV16_DEVICE_ID_WORDS;
    return eReadRegister(120, id, &count);
}

// ---- The host's settings -------------------------------------------------------------------------

chip_library::FieldPlace RV16::paramPlace(RV16_ParamEnum id) const {
    const RV16DataClass::ParamDef& d = data_.paramDef(id);
    return {d.reg, d.msb, d.width, d.direction != 0};
}

// Writes one register of any slave on the line, not only the addressed one, and leaves the image
// as it is.
RV16_ErrorEnum RV16::writeRegisterOf(std::uint32_t slave, std::uint32_t address, std::uint32_t value) {
    if (interface_ == eRV16_INTERFACE_NONE) {
        return eRV16_NO_INTERFACE;
    }
    if (ulConfigBiss(eConfigRegisterAccess) != 0) {
        return eRV16_INTERFACE_NOT_FOUND;
    }
    std::uint32_t count = 1;
    const int status = guardedWrite(slave, address, &count, &value);
    // The marks compare the image with the addressed chip, so a write to another slave must not
    // clear them.
    if (status == 0 && slave == addressedSlave()) {
        host_.unsure().clear(address, 1);
    }
    return mapped(status);
}
