// The RV chip object's OTP procedures: programming a bit pattern one bit position at a time,
// comparing the RAM configuration with the OTP cells, and reading the OTP copies into the image.
#include <array>
#include <tuple>

#include "common/platform/platform.h"
#include "library/rv_1sl/rv.h"

namespace {

using namespace chip_library::biss_id;

// Registers with OTP cells: 0..12 and 125..127, by pattern element 0..12 and 13..15.
constexpr std::uint32_t kLowBlock = 13;
constexpr std::uint32_t kHighFirst = 125;
constexpr std::uint32_t kHighBlock = 3;
// Copy i belongs to pattern element i. Register 125 is element 13, so its cells are read at
// register 29.
constexpr std::uint32_t kOtpCopyFirst = 16;  // registers 16..31 read the cells
constexpr std::uint32_t kProgramRegister = 15;
constexpr std::uint32_t kReadLevelRegister = 4;  // bits 3-0 choose how the cells read back
constexpr std::uint32_t kPulseWaitMs = 20;
constexpr std::uint32_t kZapParamsFirst = 15;  // register 15 and the 16 OTP copies
// 15 + 17 - 1 = 31, so one block read covers register 15 and all the copies.
constexpr std::uint32_t kZapParamsCount = 17;

}  // namespace

// The configuration registers carry the programming data, so they are saved first and put back at
// the end. Each round programs one bit position across all elements, and the first failure ends
// the rounds. Cells programmed by earlier rounds stay programmed.
RV_ErrorEnum RVClass::eZapping(const std::uint32_t* pattern) {
    if (pattern == nullptr) {
        return eRV_INVALID_VALUE;
    }
    auto readBlocks = [this](std::uint32_t* values) {
        std::uint32_t n = kLowBlock;
        RV_ErrorEnum r = eReadRegister(0, values, &n);
        n = kHighBlock;
        return r != eRV_OK ? r : eReadRegister(kHighFirst, values + kLowBlock, &n);
    };
    auto writeBlocks = [this](const std::uint32_t* values) {
        std::uint32_t n = kLowBlock;
        RV_ErrorEnum r = eWriteRegister(0, values, &n);
        n = kHighBlock;
        return r != eRV_OK ? r : eWriteRegister(kHighFirst, values + kLowBlock, &n);
    };
    std::array<std::uint32_t, RV_ZAP_WORDS> saved{};
    // Nothing has been written yet, so a failed save can return at once. Going on would leave no
    // values to restore.
    if (const RV_ErrorEnum r = readBlocks(saved.data()); r != eRV_OK) {
        return r;
    }
    RV_ErrorEnum result = eRV_OK;
    // The mask runs from 0x80 down to 0x01 and becomes 0 after that. A pattern of 0x81 in one
    // element and 0 elsewhere gives two rounds and skips the six between. Pattern bits above bit 7
    // are ignored.
    for (std::uint32_t mask = 0x80; mask != 0 && result == eRV_OK; mask >>= 1) {
        std::array<std::uint32_t, RV_ZAP_WORDS> bits{};
        bool any = false;
        for (std::size_t i = 0; i < bits.size(); ++i) {
            bits[i] = pattern[i] & mask;
            any = any || bits[i] != 0;
        }
        if (!any) {
            continue;
        }
        // All 16 registers are written, including those with 0, which clears the bit of the
        // previous round.
        result = writeBlocks(bits.data());
        if (result == eRV_OK) {
            result = eReadStatus();
        }
        if (result == eRV_OK) {
            std::uint32_t start = 1;
            std::uint32_t n = 1;
            result = eWriteRegister(kProgramRegister, &start, &n);
        }
        if (result == eRV_OK) {
            // The wait must come before the status read, or the result would be judged while
            // programming may still be running.
            platform::sleepMs(kPulseWaitMs);
            result = eReadStatus();
        }
        if (result == eRV_OK) {
            // Both flags come from the status just read. Success without fault passes. Fault
            // without success is a voltage error, and the two remaining combinations count as a
            // failed write.
            const bool success = param(eRV_PARAM_43) == 1;
            const bool fault = param(eRV_PARAM_38) == 1;
            if (!success) {
                result = fault ? eRV_ZAP_VOLTAGE : eRV_ZAP_WRITE_FAILED;
            } else if (fault) {
                result = eRV_ZAP_WRITE_FAILED;
            }
        }
    }
    // The RAM configuration goes back whatever happened.
    RV_ErrorEnum restored = host_.giveBackBlock(0, saved.data(), kLowBlock);
    // The second block is given back even if the first failed, and the first error is the one
    // kept.
    if (const RV_ErrorEnum r = host_.giveBackBlock(kHighFirst, saved.data() + kLowBlock, kHighBlock);
        restored == eRV_OK) {
        restored = r;
    }
    // A programming error outranks a restore error.
    return result != eRV_OK ? result : restored;
}

RV_ErrorEnum RVClass::eZapVerify(bool mode, std::uint32_t* bitsToZap, std::uint32_t* conflicts) {
    if (bitsToZap == nullptr || conflicts == nullptr) {
        return eRV_INVALID_VALUE;
    }
    std::uint32_t level = 0;
    std::uint32_t n = 1;
    if (const RV_ErrorEnum r = eReadRegister(kReadLevelRegister, &level, &n); r != eRV_OK) {
        return r;
    }
    const std::uint32_t original = level;
    // Only bits 3-0 change: 0x95 becomes 0x90 with mode true and 0x9F with mode false.
    level = mode ? level & ~0x0Fu : level | 0x0Fu;
    n = 1;
    if (const RV_ErrorEnum r = eWriteRegister(kReadLevelRegister, &level, &n); r != eRV_OK) {
        // The write may have reached the chip all the same.
        host_.giveBackRegisters({{kReadLevelRegister, original}});
        return r;
    }
    std::array<std::uint32_t, RV_ZAP_WORDS> ram{};
    std::array<std::uint32_t, RV_ZAP_WORDS> otp{};
    RV_ErrorEnum result = eRV_OK;
    // After a failed read the remaining blocks are skipped, but control still reaches the restore
    // of register 4. Its altered low bits land in ram[4], where the mask 0xD0 keeps them out of
    // the comparison.
    for (const auto& [first, count, into] :
         {std::tuple{0u, kLowBlock, ram.data()}, std::tuple{kHighFirst, kHighBlock, ram.data() + kLowBlock},
          std::tuple{kOtpCopyFirst, std::uint32_t{RV_ZAP_WORDS}, otp.data()}}) {
        std::uint32_t c = count;
        if (result == eRV_OK) {
            result = eReadRegister(first, into, &c);
        }
    }
    // The output arrays are filled only when all three blocks were read.
    if (result == eRV_OK) {
        for (std::uint32_t i = 0; i < RV_ZAP_WORDS; ++i) {
            host_.storeRead(kOtpCopyFirst + i, otp[i] & 0xFFu);
            // Register 2 bit 7 is fixed, register 4 has cells in bits 7, 6 and 4 only.
            const std::uint32_t mask = i == 2 ? 0x7Fu : i == 4 ? 0xD0u : 0xFFu;
            // With RAM 0x0F, cells 0x3C and mask 0xFF, bitsToZap is 0x03 and conflicts is 0x30. A
            // conflict is a programmed cell whose RAM bit is 0.
            bitsToZap[i] = ram[i] & ~otp[i] & mask;
            conflicts[i] = otp[i] & ~ram[i] & mask;
        }
    }
    // Register 4 goes back whatever happened.
    const RV_ErrorEnum restored = host_.giveBackRegisters({{kReadLevelRegister, original}});
    if (result != eRV_OK) {
        return result;
    }
    // Both arrays are already filled when a conflict is reported, and a conflict outranks a failed
    // restore.
    for (std::uint32_t i = 0; i < RV_ZAP_WORDS; ++i) {
        if (conflicts[i] != 0) {
            return eRV_ZAPPED_BITS_IN_RAM;
        }
    }
    return restored;
}

RV_ErrorEnum RVClass::eReadZapParams() {
    if (interface_ == eRV_INTERFACE_NONE) {
        return eRV_NO_INTERFACE;
    }
    // The link restarted and the slaves counted, as the initialisation does.
    if (const RV_ErrorEnum r = eInitialize(); r != eRV_OK) {
        return r;
    }
    if (ulConfigBiss(eConfigRegisterAccess) != 0) {
        return eRV_INTERFACE_NOT_FOUND;
    }
    std::array<std::uint32_t, kZapParamsCount> values{};
    // The whole block is read into a local first, so a failed transfer stores none of these
    // registers in the image.
    if (const int status = readRegisters(kZapParamsFirst, kZapParamsCount, values.data()); status != 0) {
        return blockFailure(status);
    }
    for (std::uint32_t i = 0; i < kZapParamsCount; ++i) {
        if (const RV_ErrorEnum r = host_.storeRead(kZapParamsFirst + i, values[i] & 0xFFu); r != eRV_OK) {
            return r;
        }
    }
    data_.eSetInternalValue(eConfigPending, 1);
    return eRV_OK;
}
