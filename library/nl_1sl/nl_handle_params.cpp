// Parameters of a handle: one parameter set in the image and written to the chip with optional
// read-back, and the whole parameter area moved between chip and image bank by bank.
#include <algorithm>
#include <array>
#include <vector>

#include "library/nl_1sl/nl_handle.h"

namespace {

/// Registers first to last of a bank's window (or unbanked ones) in a whole-area transfer.
struct Range {
    std::uint32_t bank;
    std::uint32_t first;
    std::uint32_t last;
};

/// The protocol selector of the chip (1: SSI) that the link set-up reads.
constexpr std::uint32_t kProtocolParameter = 82;
/// The 5-bit sync offset.
constexpr std::uint32_t kSyncOffsetParameter = 20;
constexpr std::uint32_t kSyncOffsetBits = 5;
constexpr std::uint32_t kMaxSyncBits = 4;
/// Register 16 of banks 0 to 14 holds the bank's checksum.
constexpr std::uint32_t kChecksumRegister = 16;
constexpr std::uint32_t kLastBank = 14;
constexpr std::uint32_t kLastExtendedBank = 15;
/// The most registers one parameter spans.
constexpr std::size_t kMaxParamRegisters = 8;
/// The registers of one window of the image: bank 0, the unbanked ones, each further bank.
constexpr std::uint32_t kWindow = 64;

/// Registers outside the banks' parameter areas that the whole-image read also takes.
constexpr std::array<Range, 7> kExtraReads{
    Range{0, 64, 94}, Range{0, 96, 127}, Range{1, 32, 43},  Range{2, 32, 47},
    Range{4, 8, 9},   Range{15, 28, 30}, Range{15, 32, 46},
};
/// ... and those the whole-image write gives back to the chip.
constexpr std::array<Range, 7> kExtraWrites{
    Range{0, 64, 64}, Range{0, 77, 77},  Range{0, 80, 93},  Range{0, 96, 115},
    Range{4, 8, 9},   Range{15, 30, 30}, Range{15, 32, 46},
};

/// Image index of register 0 of a bank.
std::uint32_t bankBase(std::uint32_t bank) {
    return bank == 0 ? 0 : (bank + 1) * 64;
}

/// Selects banks 0 to 14 (15 in the extended mode) in turn and runs `transfer`(image base of the
/// bank, range) on the bank's parameter area, its checksum register where the area ends below it
/// and its extra ranges; the first failure ends it.
template <class Transfer, std::size_t N>
NL_ErrorEnum eachParameterBank(Handle& handle, const std::array<Range, N>& extras, Transfer&& transfer) {
    const std::uint32_t lastBank = handle.data().bExtendedMode() ? kLastExtendedBank : kLastBank;
    for (std::uint32_t bank = 0; bank <= lastBank; ++bank) {
        if (const NL_ErrorEnum r = handle.WriteSingleRegister(Handle::kBankRegister, bank, false);
            r != eNL_OK) {
            return r;
        }
        Range area{bank, 0, 0};
        handle.data().vGetBankRange(bank, &area.first, &area.last);
        std::vector<Range> ranges{area};
        if (area.last < kChecksumRegister) {
            ranges.push_back({bank, kChecksumRegister, kChecksumRegister});
        }
        for (const Range& extra : extras) {
            if (extra.bank == bank) {
                ranges.push_back(extra);
            }
        }
        for (const Range& range : ranges) {
            if (const NL_ErrorEnum r = transfer(bankBase(bank), range); r != eNL_OK) {
                return r;
            }
        }
    }
    return eNL_OK;
}

}  // namespace

NL_ErrorEnum Handle::SetParam(std::uint32_t number, std::uint64_t value, std::uint32_t mode) {
    std::uint64_t old = 0;
    if (const NL_ErrorEnum r = data().eGetParam(number, &old); r != eNL_OK) {
        return r;
    }
    std::uint32_t first = 0;
    std::uint8_t count = 0;
    if (const NL_ErrorEnum r = data().eSetParam(number, value, &first, &count); r != eNL_OK) {
        return r;
    }
    // The field's registers with the new value.
    std::array<std::uint32_t, kMaxParamRegisters> values{};
    data().vCopyRegisters(first, std::min<std::uint32_t>(count, values.size()), values.data());
    if (number == kProtocolParameter) {
        if (mode == eNL_WRITE_IMAGE) {
            configChanged_ = true;
            return eNL_OK;
        }
        // The register goes out while the link still speaks the protocol the chip speaks now;
        // the new value counts only once it is written.
        data().vSetParamSilent(number, old);
        if (interface_ == eNL_INTERFACE_NONE) {
            return eNL_NO_INTERFACE;
        }
        if (const NL_ErrorEnum r = chipsOwnBeside(number, first, count, values.data()); r != eNL_OK) {
            return r;
        }
        if (const NL_ErrorEnum r = writeParamRegisters(first, count, values.data(), mode); r != eNL_OK) {
            return r;
        }
        data().vSetParamSilent(number, value);
        configChanged_ = true;
        return eNL_OK;
    }
    if (mode == eNL_WRITE_IMAGE) {
        return eNL_OK;
    }
    if (interface_ == eNL_INTERFACE_NONE) {
        return eNL_NO_INTERFACE;
    }
    // A read that fails writes nothing, and leaves the image as a failed write leaves it.
    NL_ErrorEnum r = chipsOwnBeside(number, first, count, values.data());
    if (r == eNL_OK) {
        r = writeParamRegisters(first, count, values.data(), mode);
    }
    if (r != eNL_OK) {
        data().vSetParamSilent(number, old);
        return r;
    }
    return eNL_OK;
}

NL_ErrorEnum Handle::chipsOwnBeside(std::uint32_t number, std::uint32_t first, std::uint32_t count,
                                    std::uint32_t* values) {
    if (imageHoldsCurrent()) {
        return eNL_OK;
    }
    count = std::min<std::uint32_t>(count, kMaxParamRegisters);
    // A register the parameter fills whole has no bit of the chip's beside it, and is not read.
    const auto beside = [&](std::uint32_t k) { return data().ulParamBits(number, first + k) != 0xFFu; };
    std::array<std::uint32_t, kMaxParamRegisters> chip{};
    // One read for the registers of one window (bank 0, the unbanked registers, or a bank) that
    // follow each other.
    for (std::uint32_t k = 0; k < count;) {
        if (!beside(k)) {
            ++k;
            continue;
        }
        const std::uint32_t index = first + k;
        std::uint32_t n = 1;
        while (k + n < count && beside(k + n) && (index + n) / kWindow == index / kWindow) {
            ++n;
        }
        std::uint32_t read = n;
        const bool switchBank = index < 64 || index >= 128;
        if (const NL_ErrorEnum r = ReadRegisterBlock(index, chip.data() + k, &read, switchBank, true);
            r != eNL_OK) {
            return r;
        }
        k += n;
    }
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t bits = data().ulParamBits(number, first + k);
        values[k] = ((chip[k] & ~bits) | (values[k] & bits)) & 0xFFu;
    }
    return eNL_OK;
}

NL_ErrorEnum Handle::writeParamRegisters(std::uint32_t first, std::uint32_t count,
                                         const std::uint32_t* values, std::uint32_t mode) {
    for (std::uint32_t k = 0; k < count && k < kMaxParamRegisters; ++k) {
        const std::uint32_t index = first + k;
        // The unbanked registers 64-127 are written without touching the bank register.
        const bool switchBank = index < 64 || index >= 128;
        if (const NL_ErrorEnum r = WriteSingleRegister(index, values[k], switchBank); r != eNL_OK) {
            return r;
        }
        if (mode != eNL_WRITE_AND_VERIFY) {
            continue;
        }
        std::uint32_t readBack = 0;
        std::uint32_t one = 1;
        if (const NL_ErrorEnum r = ReadRegisterBlock(index, &readBack, &one, switchBank, true); r != eNL_OK) {
            return r;
        }
        if (readBack != values[k]) {
            return eNL_VERIFY_FAILED;
        }
    }
    return eNL_OK;
}

NL_ErrorEnum Handle::AdjustSyncOffset(std::uint32_t value, std::uint32_t bits, std::uint32_t mode) {
    if (bits < 1 || bits > kMaxSyncBits) {
        return eNL_INVALID_VALUE;
    }
    const std::uint32_t field = (value & ((1u << bits) - 1)) << (kSyncOffsetBits - bits);
    return SetParam(kSyncOffsetParameter, field, mode);
}

NL_ErrorEnum Handle::ReadParams() {
    const NL_ErrorEnum r = readIntoImage([&](NL_DataClass& image) {
        return eachParameterBank(*this, kExtraReads, [&](std::uint32_t base, const Range& range) {
            return readBankRangeInto(image, range.first, range.last, base);
        });
    });
    if (r == eNL_OK) {
        imageOwners_[ulCurrentSlave()].set(ulCurrentSlave());
    }
    return r;
}

NL_ErrorEnum Handle::WriteParams() {
    const NL_ErrorEnum r =
        eachParameterBank(*this, kExtraWrites, [&](std::uint32_t base, const Range& range) {
            // A range lies within the 128 addresses of one bank.
            std::array<std::uint32_t, 128> values{};
            const std::uint32_t index = base + range.first;
            const std::uint32_t count = range.last - range.first + 1;
            data().vCopyRegisters(index, count, values.data());
            return WriteRegisterBlock(index, values.data(), false, count);
        });
    if (r == eNL_OK) {
        imageOwners_[ulCurrentSlave()].set(ulCurrentSlave());
    }
    return r;
}
