/*
 * Burns the missing 1 bits of 17 registers into one-time-programmable cells in a bounded
 * pulse-and-verify loop. Both disposer entries feed run(), which rejects impossible burns, takes
 * snapshots of RAM and OTP, pulses, verifies at two read levels and writes the image back. The
 * snapshot ram_ is taken by eZap_Configure before bit patterns overwrite the chip's RAM, so that
 * call must precede eZap_ConfigureBits. eZap_VerifyHigh refreshes otp_, which narrows the next
 * cycle to bits still missing.
 */
#include "library/rv16_1sl/rv16_zap_class.h"

#include <array>
#include <utility>

#include "library/rv16_1sl/rv16.h"
#include "library/rv16_1sl/rv16_data_class.h"

namespace {

constexpr std::uint32_t kZapRegister = 15;   // bit 0 fires a pulse, bit 7 the high read level
constexpr std::uint32_t kLevelRegister = 4;  // bits 3..0 cleared for the low read level
constexpr std::uint32_t kOtpCopy = 16;       // OTP copy of zap register i at 16 + i
constexpr std::uint32_t kHighLevel = 0x80;
constexpr std::uint32_t kFirePulse = 0x01;
// The two blocks add up to the 17 zap indexes: 0..13 are their own addresses, 14..16 stand for
// registers 125..127.
constexpr std::uint32_t kLowBlock = 14;  // registers 0..13
constexpr std::uint32_t kHighBlock = 3;  // registers 125..127
constexpr std::uint32_t kHighFirst = 125;

}  // namespace

RV16ZapClass::RV16ZapClass(RV16DataClass* image, RV16* chip) : image_(image), chip_(chip) {}

std::uint32_t RV16ZapClass::compareMask(std::uint32_t index) {
    if (index == 4) {
        return 0xDF;
    }
    return index == 10 ? 0x1F : 0xFF;
}

RV16_ErrorEnum RV16ZapClass::readOne(std::uint32_t address, std::uint32_t* value) {
    std::uint32_t count = 1;
    return chip_->eReadRegister(address, value, &count);
}

RV16_ErrorEnum RV16ZapClass::writeOne(std::uint32_t address, std::uint32_t value) {
    std::uint32_t count = 1;
    return chip_->eWriteRegister(address, &value, &count);
}

std::uint32_t RV16ZapClass::imageValue(std::uint32_t address) const {
    std::uint32_t value = 0;
    image_->eGetRamValue(address, &value);
    return value;
}

// Callers may run without a result array; the copies are then dropped and only the return codes
// tell the outcome.
void RV16ZapClass::result(std::uint32_t index, std::uint32_t value) {
    if (results_ != nullptr && index < kResults) {
        results_[index] = value;
    }
}

RV16_ErrorEnum RV16ZapClass::eZap_Disposer(std::uint32_t* results, std::uint32_t maxCycles,
                                           std::uint32_t* cyclesUsed) {
    return run(results, maxCycles, cyclesUsed, false);
}

RV16_ErrorEnum RV16ZapClass::eZap_Disposer_Adv(std::uint32_t* results, std::uint32_t maxCycles,
                                               std::uint32_t* cyclesUsed) {
    return run(results, maxCycles, cyclesUsed, true);
}

RV16_ErrorEnum RV16ZapClass::run(std::uint32_t* results, std::uint32_t maxCycles, std::uint32_t* cyclesUsed,
                                 bool bitwise) {
    std::uint32_t unused = 0;
    if (cyclesUsed == nullptr) {
        cyclesUsed = &unused;
    }
    // The pointer is kept after the run, and eZap_ConfigureFailedBits reads through it, so the
    // caller's array has to live until then.
    results_ = results;
    cycles_ = 0;
    *cyclesUsed = 0;
    bool bitsToZap = false;
    chip_->initBissComm();
    if (const RV16_ErrorEnum r = eZap_PreZapVerifyLow(); r != eRV16_OK) {
        // A failed access may have left the low read level in register 4.
        if (r != eRV16_ZAPPED_BITS_IN_RAM) {
            giveBackAfterFailure(false);
        }
        return r;
    }
    // Bitwise runs walk the mask 0x80, 0x40 ... 0x01, one pulse step per bit; otherwise a single
    // step covers the whole byte.
    const std::uint32_t firstMask = bitwise ? 0x80 : 0xFF;
    if (const RV16_ErrorEnum r = eZap_Configure(firstMask, &bitsToZap); r != eRV16_OK) {
        // A pattern write that failed part-way leaves patterns in the RAM registers: they get
        // the image values back. When the chip's RAM did not hold the image, nothing was written.
        if (r != eRV16_RAM_VERIFY_FAILED) {
            giveBackAfterFailure(true);
        }
        return r;
    }
    RV16_ErrorEnum verifyResult = eRV16_OK;
    // With maxCycles 0 no pulse is fired, but the low verify and the restore below still run,
    // which removes the patterns eZap_Configure wrote.
    for (std::uint32_t c = 0; c < maxCycles; ++c) {
        // Counted before the pulse, so a cycle whose pulse fails is included in the number
        // reported.
        ++cycles_;
        *cyclesUsed = cycles_;
        // eZap_Configure already wrote the first patterns for cycle 0; later cycles rebuild them
        // from the otp_ that eZap_VerifyHigh has just read.
        if (c > 0) {
            eZap_ConfigureBits(firstMask, &bitsToZap);
        }
        std::uint32_t mask = firstMask;
        for (int step = 0; step < (bitwise ? 8 : 1); ++step) {
            if (bitsToZap) {
                if (const RV16_ErrorEnum zapResult = eZap_Zap(); zapResult != eRV16_OK) {
                    giveBackAfterFailure(true);
                    return zapResult;  // the first failure, whatever the restore gives
                }
            }
            if (bitwise) {
                mask >>= 1;
                // After the step for bit 0 the mask is 0 and there is no further pattern to
                // prepare.
                if (mask != 0) {
                    eZap_ConfigureBits(mask, &bitsToZap);
                }
            }
        }
        verifyResult = eZap_VerifyHigh();
        if (verifyResult == eRV16_OK) {
            break;
        }
    }
    // Runs even when the cycles ran out, and its failure replaces the high verify's code.
    if (const RV16_ErrorEnum r = eZap_VerifyLow(); r != eRV16_OK) {
        verifyResult = r;
        // eZap_VerifyLow gives another code than this only when writing register 4 back failed.
        if (r != eRV16_ROM_VERIFY_FAILED) {
            giveBackAfterFailure(false);  // register 4 may be left at the low read level
        }
    }
    // The RAM registers still hold patterns here, so the image goes back whatever the verifies
    // gave; a verify failure takes precedence over the restore's code.
    const RV16_ErrorEnum restored = eZap_Restore();
    return verifyResult != eRV16_OK ? verifyResult : restored;
}

RV16_ErrorEnum RV16ZapClass::eZap_PreZapVerifyLow() {
    std::uint32_t value = 0;
    readOne(kZapRegister, &value);
    writeOne(kZapRegister, value & 0x7F);
    value = 0;
    readOne(kLevelRegister, &value);
    writeOne(kLevelRegister, value & 0xF0);
    bool failed = false;
    // A conflict does not end the loop, so the caller gets the OTP copy of all 17 registers; only
    // a failed read stops it.
    for (std::uint32_t i = 0; i < kZapRegisters; ++i) {
        const std::uint32_t wanted = imageValue(ramAddress(i));
        std::uint32_t otp = 0;
        if (const RV16_ErrorEnum r = readOne(kOtpCopy + i, &otp); r != eRV16_OK) {
            return r;
        }
        result(i, otp);
        const std::uint32_t mask = compareMask(i);
        // A bit the OTP already holds but the wanted value lacks can never be cleared again.
        if ((otp & mask & ~wanted) != 0) {
            failed = true;
        }
    }
    const RV16_ErrorEnum r = writeOne(kLevelRegister, imageValue(kLevelRegister));
    return failed ? eRV16_ZAPPED_BITS_IN_RAM : r;
}

RV16_ErrorEnum RV16ZapClass::writePatterns(std::uint32_t mask, bool upperFirst) {
    std::array<std::uint32_t, kZapRegisters> patterns{};
    for (std::uint32_t i = 0; i < kZapRegisters; ++i) {
        // RAM 0xB4 with OTP 0x94 gives 0x20 under mask 0xFF, the one bit still to burn, and 0
        // under mask 0x80.
        patterns[i] = ram_[i] & ~otp_[i] & mask & 0xFF;
    }
    auto writeLow = [&] {
        std::uint32_t count = kLowBlock;
        return chip_->eWriteRegister(0, patterns.data(), &count);
    };
    auto writeHigh = [&] {
        std::uint32_t count = kHighBlock;
        return chip_->eWriteRegister(kHighFirst, patterns.data() + kLowBlock, &count);
    };
    RV16_ErrorEnum r = upperFirst ? writeHigh() : writeLow();
    if (r != eRV16_OK) {
        return r;
    }
    return upperFirst ? writeLow() : writeHigh();
}

RV16_ErrorEnum RV16ZapClass::eZap_Configure(std::uint32_t mask, bool* bitsToZap) {
    *bitsToZap = false;
    // Clears an earlier run's values, so that they cannot pass the comparison below in place of
    // fresh ones.
    ram_.fill(0);
    std::uint32_t count = kLowBlock;
    chip_->eReadRegister(0, ram_.data(), &count);
    count = kHighBlock;
    chip_->eReadRegister(kHighFirst, ram_.data() + kLowBlock, &count);
    for (std::uint32_t i = 0; i < kZapRegisters; ++i) {
        // Compared as whole values, without compareMask: bits left out of the OTP comparison must
        // still match the image here.
        if (ram_[i] != imageValue(ramAddress(i))) {
            return eRV16_RAM_VERIFY_FAILED;
        }
    }
    std::uint32_t level = 0;
    if (const RV16_ErrorEnum r = readOne(kZapRegister, &level); r != eRV16_OK) {
        return r;
    }
    // The high read level is on only while the OTP copy is read; register 15 then gets back the
    // value it had.
    if (const RV16_ErrorEnum r = writeOne(kZapRegister, level | kHighLevel); r != eRV16_OK) {
        return r;
    }
    otp_.fill(0);
    count = kLowBlock;
    chip_->eReadRegister(kOtpCopy, otp_.data(), &count);
    count = kHighBlock;
    chip_->eReadRegister(kOtpCopy + kLowBlock, otp_.data() + kLowBlock, &count);
    if (const RV16_ErrorEnum r = writeOne(kZapRegister, level); r != eRV16_OK) {
        return r;
    }
    for (std::uint32_t i = 0; i < kZapRegisters; ++i) {
        if ((ram_[i] & ~otp_[i] & mask & 0xFF) != 0) {
            *bitsToZap = true;
        }
    }
    // With nothing to burn the RAM registers are left alone and keep the image values.
    if (!*bitsToZap) {
        return eRV16_OK;
    }
    return writePatterns(mask, false);
}

// Works from the ram_ snapshot, because by now the chip's RAM registers may hold the previous
// patterns instead of the wanted values.
RV16_ErrorEnum RV16ZapClass::eZap_ConfigureBits(std::uint32_t mask, bool* bitsToZap) {
    for (std::uint32_t i = 0; i < kZapRegisters; ++i) {
        if ((ram_[i] & ~otp_[i] & mask & 0xFF) != 0) {
            *bitsToZap = true;  // once set, never cleared within a run
        }
    }
    // Because the flag stays set, an all-zero pattern is still written when this mask has nothing
    // to burn. It replaces the previous bit's pattern, which the next pulse would otherwise meet
    // again.
    if (!*bitsToZap) {
        return eRV16_OK;
    }
    return writePatterns(mask, true);
}

RV16_ErrorEnum RV16ZapClass::eZap_Zap() {
    // Writes the whole register, so bit 7, the high read level, is off during the pulse.
    writeOne(kZapRegister, kFirePulse);
    if (const RV16_ErrorEnum r = chip_->eReadStatus(); r != eRV16_OK) {
        return r;
    }
    // The values come from the status read just above. Success is tested first, so the voltage
    // code is given only for a pulse not marked successful.
    if (chip_->valueOf(eRV16_PARAM_37) == 1) {
        return eRV16_OK;
    }
    return chip_->valueOf(eRV16_PARAM_43) == 1 ? eRV16_ZAP_VOLTAGE : eRV16_ZAP_WRITE_FAILED;
}

RV16_ErrorEnum RV16ZapClass::eZap_VerifyHigh() {
    writeOne(kZapRegister, kHighLevel);
    writeOne(kLevelRegister, imageValue(kLevelRegister));
    bool failed = false;
    for (std::uint32_t i = 0; i < kZapRegisters; ++i) {
        std::uint32_t otp = 0;
        const bool read = readOne(kOtpCopy + i, &otp) == eRV16_OK;
        otp_[i] = otp;
        // High-level copies fill entries 17..33: index 14, register 125, lands in entry 31. Each
        // cycle overwrites the last.
        result(kZapRegisters + i, otp);
        const std::uint32_t mask = compareMask(i);
        // Equality is required here, so a missing bit fails as well as a surplus one, unlike in
        // eZap_PreZapVerifyLow.
        if (!read || (otp & mask) != (imageValue(ramAddress(i)) & mask)) {
            failed = true;
        }
    }
    const RV16_ErrorEnum r = writeOne(kZapRegister, 0);
    return failed ? eRV16_ROM_VERIFY_FAILED : r;
}

RV16_ErrorEnum RV16ZapClass::eZap_VerifyLow() {
    writeOne(kZapRegister, 0);
    writeOne(kLevelRegister, 0);
    const RV16_ErrorEnum compared = eZap_Verify();
    // Written back even after a mismatch, so register 4 does not stay at the low read level; the
    // mismatch is still the code returned.
    const RV16_ErrorEnum r = writeOne(kLevelRegister, imageValue(kLevelRegister));
    return compared == eRV16_ROM_VERIFY_FAILED ? compared : r;
}

RV16_ErrorEnum RV16ZapClass::eZap_Verify() {
    bool failed = false;
    RV16_ErrorEnum last = eRV16_OK;
    for (std::uint32_t i = 0; i < kZapRegisters; ++i) {
        std::uint32_t otp = 0;
        last = readOne(kOtpCopy + i, &otp);
        // Replaces the copies eZap_PreZapVerifyLow put in entries 0..16 before the burn.
        result(i, otp);
        const std::uint32_t mask = compareMask(i);
        if (last != eRV16_OK || (otp & mask) != (imageValue(ramAddress(i)) & mask)) {
            failed = true;
        }
    }
    // Any failed read sets the flag, so the last code is eRV16_OK whenever it is returned.
    return failed ? eRV16_ROM_VERIFY_FAILED : last;
}

RV16_ErrorEnum RV16ZapClass::eZap_Restore() {
    // Every register is tried; one that does not go back is held by the chip object, so that the
    // next call gives it back before it reaches the chip. The first failure.
    std::array<RV16::HostSettings::RegisterValue, kZapRegisters> ram{};
    for (std::uint32_t i = 0; i < kZapRegisters; ++i) {
        ram[i] = {ramAddress(i), imageValue(ramAddress(i))};
    }
    return chip_->host().giveBackRegisters(ram);
}

void RV16ZapClass::giveBackAfterFailure(bool ram) {
    if (ram) {
        eZap_Restore();
    }
    // Register 15 is not one of the 17 zap registers, so eZap_Restore does not cover it and it is
    // reset here.
    chip_->host().giveBackRegisters({{kZapRegister, 0u}, {kLevelRegister, imageValue(kLevelRegister)}});
}

// Builds patterns from the last high verify in the caller's results rather than from otp_: RAM
// 0x3C with a read copy of 0x34 gives 0x08. Without a result array the copy counts as 0 and the
// pattern is the full ram_ value, so eZap_Configure must have filled ram_ first.
RV16_ErrorEnum RV16ZapClass::eZap_ConfigureFailedBits() {
    std::array<std::uint32_t, kZapRegisters> patterns{};
    for (std::uint32_t i = 0; i < kZapRegisters; ++i) {
        const std::uint32_t high = results_ != nullptr ? results_[kZapRegisters + i] : 0;
        patterns[i] = ram_[i] & ~high & 0xFF;
    }
    std::uint32_t count = kLowBlock;
    if (const RV16_ErrorEnum r = chip_->eWriteRegister(0, patterns.data(), &count); r != eRV16_OK) {
        return r;
    }
    count = kHighBlock;
    chip_->eWriteRegister(kHighFirst, patterns.data() + kLowBlock, &count);
    return eRV16_OK;
}

RV16_ErrorEnum RV16ZapClass::eGetNumberOfZapCycles(std::uint32_t* cycles) const {
    // Zero means that no run has been made or that the last one ended before its first cycle.
    if (cycles_ == 0) {
        return eRV16_INVALID_VALUE;
    }
    if (cycles != nullptr) {
        *cycles = cycles_;
    }
    return eRV16_OK;
}
