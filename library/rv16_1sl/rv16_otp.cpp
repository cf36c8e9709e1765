// The RV16 chip object's OTP entries: the programming run, burning a given pattern, comparing
// the RAM registers with the OTP copy under a read setting, and zapping until they agree.
#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

#include "common/platform/platform.h"
#include "library/rv16_1sl/rv16.h"
#include "library/rv16_1sl/rv16_zap_class.h"

namespace {

// Both blocks lie back to back in one array: entries 0 to 13 are registers 0 to 13, entries 14 to
// 16 are registers 125 to 127. eZapVerify compares the OTP copy from register 16 on entry by entry
// in this order, so changing one block's size shifts every pair after it.
constexpr std::uint32_t kLowBlock = 14;  // registers 0..13
constexpr std::uint32_t kHighBlock = 3;  // registers 125..127
constexpr std::uint32_t kHighFirst = 125;
constexpr std::uint32_t kOtpCopy = 16;
constexpr std::uint32_t kPulseWaitMs = 10;

}  // namespace

RV16_ErrorEnum RV16::eZap(std::uint32_t* results) {
    // The image shows the calibration's values while the addressed chip's calibration is active:
    // burnt into the OTP they would stay for good.
    if (calibration_.activeOn(addressedSlave())) {
        return eRV16_INVALID_PARAMETER;
    }
    // The run programs the image, which the chip's RAM must hold: an image of another chip's
    // settings would go into this chip's OTP for good.
    if (!host_.imageHoldsAddressed()) {
        return eRV16_IMAGE_OF_ANOTHER_CHIP;
    }
    const std::uint32_t maxCycles = config(eRV16_CFG_ZAP_MAX_CYCLES);
    // Starts at 0 because it is stored in the configuration below even when the disposer reports
    // an error.
    std::uint32_t cyclesUsed = 0;
    const RV16_ErrorEnum r = config(eRV16_CFG_ZAP_BITWISE) != 0
                                 ? zap_->eZap_Disposer_Adv(results, maxCycles, &cyclesUsed)
                                 : zap_->eZap_Disposer(results, maxCycles, &cyclesUsed);
    data_.eSetCfgValue(eRV16_CFG_ZAP_CYCLES, cyclesUsed);
    return r;
}

// Burns the set bits of pattern, which must hold kZapRegisters entries, by loading them into the
// RAM registers one bit position at a time and starting a pulse for each. The RAM registers serve
// as the burn mask meanwhile, so their values are read first and written back at the end.
RV16_ErrorEnum RV16::eZapping(const std::uint32_t* pattern) {
    if (pattern == nullptr) {
        return eRV16_INVALID_VALUE;
    }
    std::array<std::uint32_t, kZapRegisters> saved{};
    std::uint32_t count = kLowBlock;
    if (const RV16_ErrorEnum r = eReadRegister(0, saved.data(), &count); r != eRV16_OK) {
        return r;
    }
    count = kHighBlock;
    if (const RV16_ErrorEnum r = eReadRegister(kHighFirst, saved.data() + kLowBlock, &count); r != eRV16_OK) {
        return r;
    }
    auto writeBlocks = [this](std::array<std::uint32_t, kZapRegisters>& values) {
        std::uint32_t n = kLowBlock;
        if (const RV16_ErrorEnum r = eWriteRegister(0, values.data(), &n); r != eRV16_OK) {
            return r;
        }
        n = kHighBlock;
        return eWriteRegister(kHighFirst, values.data() + kLowBlock, &n);
    };
    RV16_ErrorEnum result = eRV16_OK;
    // One round takes the same bit of all registers, from 0x80 down to 0x01, so there are at most
    // eight pulses. With pattern[0] = 0x81 and pattern[3] = 0x80 the first pulse burns bit 7 of
    // registers 0 and 3, the second bit 0 of register 0; the positions between are skipped.
    for (std::uint32_t mask = 0x80; mask != 0 && result == eRV16_OK; mask >>= 1) {
        std::array<std::uint32_t, kZapRegisters> work{};
        bool any = false;
        for (std::uint32_t i = 0; i < kZapRegisters; ++i) {
            work[i] = pattern[i] & mask;
            any = any || work[i] != 0;
        }
        if (!any) {
            continue;
        }
        if ((result = writeBlocks(work)) != eRV16_OK || (result = eReadStatus()) != eRV16_OK) {
            break;
        }
        std::uint32_t fire = 1;
        count = 1;
        if ((result = eWriteRegister(15, &fire, &count)) != eRV16_OK) {
            break;
        }
        platform::sleepMs(kPulseWaitMs);
        // valueOf reads the image, so the status has to be fetched again after the wait: the
        // checks below would otherwise judge the state from before the pulse.
        if ((result = eReadStatus()) != eRV16_OK) {
            break;
        }
        const bool success = valueOf(eRV16_PARAM_37) == 1;
        const bool voltageFault = valueOf(eRV16_PARAM_43) == 1;
        if (success && !voltageFault) {
            continue;
        }
        // Parameter 43 at 1 counts as a voltage error only while parameter 37 is not 1; both at 1,
        // or neither, gives eRV16_ZAP_WRITE_FAILED. Either result ends the loop through its
        // condition.
        result = voltageFault && !success ? eRV16_ZAP_VOLTAGE : eRV16_ZAP_WRITE_FAILED;
    }
    // The RAM registers get their values back also after a failure; the first failure counts.
    RV16_ErrorEnum restored = host_.giveBackBlock(0, saved.data(), kLowBlock);
    // The call stands in the initializer, so the second block is written back even when the first
    // one failed; the condition only decides which failure is kept.
    if (const RV16_ErrorEnum r = host_.giveBackBlock(kHighFirst, saved.data() + kLowBlock, kHighBlock);
        restored == eRV16_OK) {
        restored = r;
    }
    return result != eRV16_OK ? result : restored;
}

// Splits the differences between RAM and OTP copy by direction. Either output may be null;
// otherwise it needs kZapRegisters entries, which are filled also when the result is
// eRV16_ZAPPED_BITS_IN_RAM, but not when a write or read before the comparison failed.
RV16_ErrorEnum RV16::eZapVerify(RV16_VerifyEnum mode, std::uint32_t* ramOnly, std::uint32_t* otpOnly) {
    std::uint32_t r4 = 0;
    std::uint32_t count = 1;
    if (const RV16_ErrorEnum r = eReadRegister(4, &r4, &count); r != eRV16_OK) {
        return r;
    }
    std::uint32_t level = 0;
    std::uint32_t testMode = 0;
    // The mode replaces only the low four bits of register 4: with r4 = 0xA5, mode 0 writes 0xAF,
    // modes 1 and 3 write 0xA0 and mode 2 writes 0xA8. An unknown mode leaves before anything is
    // written and so has nothing to restore.
    switch (mode) {
        case eRV16_VERIFY_MODE_0:
            level = r4 | 0x0F;
            break;
        case eRV16_VERIFY_MODE_1:
        case eRV16_VERIFY_MODE_3:
            level = r4 & 0xF0;
            break;
        case eRV16_VERIFY_MODE_2:
            level = (r4 & 0xF0) | 0x08;
            testMode = 1;
            break;
        default:
            return eRV16_INVALID_PARAMETER;
    }
    count = 1;
    RV16_ErrorEnum result = eWriteRegister(4, &level, &count);
    bool testModeAttempted = false;
    if (result == eRV16_OK) {
        testModeAttempted = true;
        result = eSetParam(eRV16_PARAM_27, testMode, eRV16_WRITE_VERIFY);
    }
    std::array<std::uint32_t, kZapRegisters> ram{};
    std::array<std::uint32_t, kZapRegisters> otp{};
    for (const auto& [first, n, into] :
         {std::tuple{0u, kLowBlock, ram.data()}, std::tuple{kHighFirst, kHighBlock, ram.data() + kLowBlock},
          std::tuple{kOtpCopy, kZapRegisters, otp.data()}}) {
        // After a failure the remaining reads are skipped, but control still reaches the restoring
        // steps below.
        if (result == eRV16_OK) {
            count = n;
            result = eReadRegister(first, into, &count);
        }
    }
    bool failed = false;
    if (result == eRV16_OK) {
        for (std::uint32_t i = 0; i < kZapRegisters; ++i) {
            host_.storeRead(kOtpCopy + i, otp[i]);
        }
        for (std::uint32_t i = 0; i < kZapRegisters; ++i) {
            // With RAM 0x0C and OTP 0x0A, ramBits is 0x04 and otpBits is 0x02.
            std::uint32_t ramBits = ram[i] & ~otp[i] & 0xFF;
            std::uint32_t otpBits = otp[i] & ~ram[i] & 0xFF;
            // The low four bits of register 4 hold the read level written above, not the chip's
            // own setting, so they cannot be compared. The mask leaves out bit 5 as well.
            if (i == 4) {
                ramBits &= 0xD0;
                otpBits &= 0xD0;
            }
            if (ramOnly != nullptr) {
                ramOnly[i] = ramBits;
            }
            if (otpOnly != nullptr) {
                otpOnly[i] = otpBits;
            }
            // Bits that only the RAM holds are no failure here: eAutomaticZapping takes them from
            // ramOnly as what is left to burn.
            failed = failed || otpBits != 0;
        }
    }
    // Register 4 and the test bit go back on every exit from here, the first failure reported. A
    // test bit the chip does not take (11, 34) is not written again later.
    RV16_ErrorEnum restored = host_.giveBackRegisters({{4, r4}});
    if (testModeAttempted) {
        RV16_ErrorEnum r = eSetParam(eRV16_PARAM_27, 0, eRV16_WRITE_VERIFY);
        if (r != eRV16_OK && r != eRV16_VERIFY_FAILED && r != eRV16_TEST_MODE) {
            r = host_.giveBack({{eRV16_PARAM_27, 0}});
        }
        if (restored == eRV16_OK) {
            restored = r;
        }
    }
    if (result != eRV16_OK) {
        return result;
    }
    if (restored != eRV16_OK) {
        return restored;
    }
    return failed ? eRV16_ZAPPED_BITS_IN_RAM : eRV16_OK;
}

RV16_ErrorEnum RV16::eAutomaticZapping(std::uint32_t* pattern, std::uint32_t* otpOnly) {
    if (pattern == nullptr || otpOnly == nullptr) {
        return eRV16_INVALID_VALUE;
    }
    const std::uint32_t maxCycles = config(eRV16_CFG_ZAP_MAX_CYCLES);
    // The bits the RAM holds but the OTP does not, under both read settings.
    auto missing = [&]() {
        std::array<std::uint32_t, kZapRegisters> a{};
        std::array<std::uint32_t, kZapRegisters> b{};
        // Any result but eRV16_OK ends the whole run, eRV16_ZAPPED_BITS_IN_RAM included, so an OTP
        // bit the RAM lacks stops it before the next burn. The second comparison overwrites
        // otpOnly, which then shows mode 3.
        if (const RV16_ErrorEnum r = eZapVerify(eRV16_VERIFY_MODE_2, a.data(), otpOnly); r != eRV16_OK) {
            return std::pair{false, r};
        }
        if (const RV16_ErrorEnum r = eZapVerify(eRV16_VERIFY_MODE_3, b.data(), otpOnly); r != eRV16_OK) {
            return std::pair{false, r};
        }
        bool any = false;
        for (std::uint32_t i = 0; i < kZapRegisters; ++i) {
            // A bit missing under either setting is burnt again: 0x01 from mode 2 and 0x04 from
            // mode 3 give 0x05.
            pattern[i] = a[i] | b[i];
            any = any || pattern[i] != 0;
        }
        return std::pair{any, eRV16_OK};
    };
    auto [remaining, r] = missing();
    if (r != eRV16_OK) {
        return r;
    }
    if (!remaining) {
        data_.eSetCfgValue(eRV16_CFG_ZAP_CYCLES, 0);
        return eRV16_OK;
    }
    // Each round burns only what the last comparison found missing. With maxCycles at 0 nothing is
    // burnt, and missing bits give eRV16_VERIFY_FAILED.
    for (std::uint32_t cycle = 0; cycle < maxCycles && remaining; ++cycle) {
        if (const RV16_ErrorEnum z = eZapping(pattern); z != eRV16_OK) {
            return z;
        }
        data_.eSetCfgValue(eRV16_CFG_ZAP_CYCLES, cycle + 1);
        std::tie(remaining, r) = missing();
        if (r != eRV16_OK) {
            return r;
        }
    }
    return remaining ? eRV16_VERIFY_FAILED : eRV16_OK;
}
