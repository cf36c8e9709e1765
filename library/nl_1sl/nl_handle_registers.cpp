// Register transfers of a handle: the bank register, single registers by image index, runs of
// chip registers and blocks, over the BiSS master (register access in the control bits of the
// frames, always to the current slave with register protocol 0) or over the direct SPI link.
//
// Image index → bank and chip address: 0-63 bank 0, address = index; 64-127 unbanked, address =
// index (a bank switch still selects bank 0); 128-1087 bank index / 64 − 1, address index % 64.
// The handle keeps no record of the selected bank: a transfer that needs one writes register 64.
#include <algorithm>
#include <array>

#include "library/common/access_fate.h"
#include "library/nl_1sl/nl_error_log.h"
#include "library/nl_1sl/nl_handle.h"

namespace {

constexpr std::uint32_t kRegisterProtocol = 0;
constexpr std::uint32_t kBankedWindow = 64;
constexpr std::uint32_t kFirstBankedIndex = 128;
/// Most registers one run over BiSS moves.
constexpr std::uint32_t kMaxRun = 128;
constexpr std::uint32_t kUnbankedTop = 0x80;
constexpr std::uint32_t kWindowMask = 0x3F;

NL_ErrorEnum converted(int status) {
    return nl_1sl::convertBissError(static_cast<std::uint32_t>(status));
}

}  // namespace

NL_ErrorEnum Handle::accessed(int status, bool write) {
    if (write) {
        held_.wrote(ulCurrentSlave(), chip_library::accessFate(status), bSsiMode());
    }
    return converted(status);
}

Handle::RegisterPlace Handle::placeOf(std::uint32_t index) {
    if (index < kFirstBankedIndex) {
        return {0, index};
    }
    return {index / kBankedWindow - 1, index % kBankedWindow};
}

bool Handle::bSsiMode() const {
    return data().ullParamValue(82) != 0;
}

NL_ErrorEnum Handle::SwitchToBank(std::uint32_t bank) {
    if (bank >= kBanks) {
        return eNL_INVALID_VALUE;
    }
    if (interface_ == eNL_INTERFACE_NONE) {
        return eNL_NO_INTERFACE;
    }
    if (interface_ == eNL_INTERFACE_SPI) {
        return spiSwitchToBank(bank);
    }
    ConfigureBiss(kRegisterMode);
    std::uint32_t count = 1;
    return accessed(biss_->WriteSlaveRegister(connection_, kRegisterProtocol, ulCurrentSlave(), kBankRegister,
                                              &count, &bank),
                    true);
}

NL_ErrorEnum Handle::WriteSingleRegister(std::uint32_t index, std::uint32_t value, bool switchBank) {
    if (interface_ == eNL_INTERFACE_NONE) {
        return eNL_NO_INTERFACE;
    }
    if (interface_ == eNL_INTERFACE_SPI) {
        return spiWriteSingleRegister(index, value, switchBank);
    }
    ConfigureBiss(kRegisterMode);
    const RegisterPlace place = placeOf(index);
    if (switchBank) {
        // A transfer after a bank selection that failed could reach the bank selected before.
        if (const NL_ErrorEnum r = SwitchToBank(place.bank); r != eNL_OK) {
            return r;
        }
    }
    std::uint32_t count = 1;
    const std::uint32_t byte = value & 0xFFu;
    return accessed(biss_->WriteSlaveRegister(connection_, kRegisterProtocol, ulCurrentSlave(), place.address,
                                              &count, &byte),
                    true);
}

NL_ErrorEnum Handle::WriteRegister(std::uint8_t start, std::uint32_t* count, const std::uint32_t* values) {
    // A write refused before anything is sent has written none of the registers.
    const auto writtenNone = [count](NL_ErrorEnum r) {
        *count = 0;
        return r;
    };
    if (interface_ == eNL_INTERFACE_NONE) {
        return writtenNone(eNL_NO_INTERFACE);
    }
    if (*count == 0) {
        return eNL_INVALID_VALUE;
    }
    if (interface_ == eNL_INTERFACE_SPI) {
        return spiWriteRegister(start, count, values);
    }
    if (*count > kMaxRun) {
        return writtenNone(eNL_INVALID_VALUE);
    }
    for (std::uint32_t k = 0; k < *count; ++k) {
        // The address counts in 8 bits; above 127 it falls into the banked window.
        std::uint32_t address = static_cast<std::uint8_t>(start + k);
        if (address >= kUnbankedTop) {
            address &= kWindowMask;
        }
        ConfigureBiss(kRegisterMode);
        std::uint32_t one = 1;
        const std::uint32_t byte = values[k] & 0xFFu;
        if (const NL_ErrorEnum r = accessed(biss_->WriteSlaveRegister(connection_, kRegisterProtocol,
                                                                      ulCurrentSlave(), address, &one, &byte),
                                            true);
            r != eNL_OK) {
            *count = k;
            return r;
        }
    }
    return eNL_OK;
}

NL_ErrorEnum Handle::ReadRegister(std::uint8_t start, std::uint32_t* count, std::uint32_t* values) {
    // A read that fails before the registers are asked for has read none of them.
    const auto readNone = [count](NL_ErrorEnum r) {
        *count = 0;
        return r;
    };
    if (interface_ == eNL_INTERFACE_NONE) {
        return readNone(eNL_NO_INTERFACE);
    }
    if (*count == 0) {
        return eNL_INVALID_VALUE;
    }
    if (interface_ == eNL_INTERFACE_SPI) {
        return spiReadRegister(start, count, values);
    }
    if (*count > kMaxRun) {
        return readNone(eNL_INVALID_VALUE);
    }
    const std::uint32_t address = (start & kUnbankedTop) != 0 ? (start & kWindowMask) : start;
    ConfigureBiss(kRegisterMode);
    // The master may deliver fewer registers than asked, also when the read fails: the BiSS
    // layer counts them, and the caller gets only those.
    std::array<std::uint32_t, kMaxRun> read{};
    std::uint32_t delivered = *count;
    const int status = biss_->ReadSlaveRegister(connection_, kRegisterProtocol, ulCurrentSlave(), address,
                                                &delivered, read.data());
    delivered = std::min(delivered, *count);
    std::copy_n(read.begin(), delivered, values);
    *count = delivered;
    return accessed(status, false);
}

NL_ErrorEnum Handle::ReadRegisterBlock(std::uint32_t index, std::uint32_t* values, std::uint32_t* count,
                                       bool switchBank, bool refuseInSsi) {
    if (interface_ == eNL_INTERFACE_NONE) {
        return eNL_NO_INTERFACE;
    }
    if (interface_ == eNL_INTERFACE_SPI) {
        return spiReadRegisterBlock(index, values, count, switchBank);
    }
    if (refuseInSsi && bSsiMode()) {
        return eNL_SSI_MODE;
    }
    ConfigureBiss(kRegisterMode);
    const RegisterPlace place = placeOf(index);
    if (switchBank) {
        // A transfer after a bank selection that failed could reach the bank selected before.
        if (const NL_ErrorEnum r = SwitchToBank(place.bank); r != eNL_OK) {
            return r;
        }
    }
    return accessed(biss_->ReadSlaveRegister(connection_, kRegisterProtocol, ulCurrentSlave(), place.address,
                                             count, values),
                    false);
}

NL_ErrorEnum Handle::WriteRegisterBlock(std::uint32_t index, const std::uint32_t* values, bool switchBank,
                                        std::uint32_t count) {
    if (interface_ == eNL_INTERFACE_NONE) {
        return eNL_NO_INTERFACE;
    }
    if (interface_ == eNL_INTERFACE_SPI) {
        return spiWriteRegisterBlock(index, values, switchBank, count);
    }
    ConfigureBiss(kRegisterMode);
    const RegisterPlace place = placeOf(index);
    if (switchBank) {
        // A transfer after a bank selection that failed could reach the bank selected before.
        if (const NL_ErrorEnum r = SwitchToBank(place.bank); r != eNL_OK) {
            return r;
        }
    }
    return accessed(biss_->WriteSlaveRegister(connection_, kRegisterProtocol, ulCurrentSlave(), place.address,
                                              &count, values),
                    true);
}

NL_ErrorEnum Handle::SetRegister(std::uint32_t index, std::uint32_t value, std::uint32_t mode) {
    if (const NL_ErrorEnum r = data().eSetRegister(index, value); r != eNL_OK) {
        return r;
    }
    if (mode == eNL_WRITE_IMAGE) {
        return eNL_OK;
    }
    if (interface_ == eNL_INTERFACE_NONE) {
        return eNL_NO_INTERFACE;
    }
    if (const NL_ErrorEnum r = WriteSingleRegister(index, value, true); r != eNL_OK) {
        return r;
    }
    if (mode != eNL_WRITE_AND_VERIFY) {
        return eNL_OK;
    }
    std::uint32_t readBack = 0;
    std::uint32_t count = 1;
    if (const NL_ErrorEnum r = ReadRegisterBlock(index, &readBack, &count, true, true); r != eNL_OK) {
        return r;
    }
    return readBack == value ? eNL_OK : eNL_VERIFY_FAILED;
}

NL_ErrorEnum Handle::ReadBankRange(std::uint32_t first, std::uint32_t last, std::uint32_t base) {
    return readBankRangeInto(data(), first, last, base);
}

NL_ErrorEnum Handle::readBankRangeInto(NL_DataClass& image, std::uint32_t first, std::uint32_t last,
                                       std::uint32_t base) {
    std::array<std::uint32_t, kMaxRun> values{};
    std::uint32_t count = last - first + 1;
    if (last < first || count > kMaxRun) {
        return eNL_INVALID_ADDRESS;
    }
    if (const NL_ErrorEnum r = ReadRegisterBlock(first, values.data(), &count, false, true); r != eNL_OK) {
        return r;
    }
    for (std::uint32_t r = first; r <= last; ++r) {
        if (const NL_ErrorEnum stored = image.eSetRegister(base + r, values[r - first]); stored != eNL_OK) {
            return stored;
        }
    }
    return eNL_OK;
}
