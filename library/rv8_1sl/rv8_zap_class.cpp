/*
 * Burns the image's register values into the chip's OTP and checks the result. A run first
 * compares the OTP with the image at the low read level, then writes the bits still to be burnt
 * into the chip's RAM registers as patterns, pulses, verifies at the high level and repeats up to
 * the cycle limit. A last low-level verify and a restore of RAM from the image follow. The ram_
 * and otp_ copies carry state between these steps, so their order matters.
 */
#include "library/rv8_1sl/rv8_zap_class.h"

#include <array>
#include <utility>

#include "library/rv8_1sl/rv8.h"
#include "library/rv8_1sl/rv8_data_class.h"

namespace {

constexpr std::uint32_t kTestRegister = 15;
constexpr std::uint32_t kReadLevelRegister = 4;
// The OTP copies lie without a gap from register 16, while the RAM registers do not: index 13 is
// RAM register 125 but OTP copy 29.
constexpr std::uint32_t kOtpCopy = 16;
constexpr std::uint32_t kLowCount = 13;    // registers 0..12
constexpr std::uint32_t kHighFirst = 125;  // registers 125..127
constexpr std::uint32_t kHighCount = 3;
// The low-level reads fill the results from index 0, the high-level reads from index 17.
constexpr std::uint32_t kHighResults = 17;

}  // namespace

// Both pointers are kept and used without a null check, so both objects must outlive this one.
RV8ZapClass::RV8ZapClass(RV8DataClass* image, RV8* chip) : image_(image), chip_(chip) {}

RV8_ErrorEnum RV8ZapClass::readOne(std::uint32_t address, std::uint32_t* value) {
    return readBlock(address, value, 1);
}

RV8_ErrorEnum RV8ZapClass::writeOne(std::uint32_t address, std::uint32_t value) {
    return writeBlock(address, &value, 1);
}

RV8_ErrorEnum RV8ZapClass::readBlock(std::uint32_t address, std::uint32_t* values, std::uint32_t count) {
    return chip_->eReadRegister(address, values, &count);
}

RV8_ErrorEnum RV8ZapClass::writeBlock(std::uint32_t address, const std::uint32_t* values,
                                      std::uint32_t count) {
    return chip_->eWriteRegister(address, values, &count);
}

// An address the image leaves unanswered reads as 0.
std::uint32_t RV8ZapClass::imageValue(std::uint32_t address) const {
    std::uint32_t value = 0;
    image_->eGetRamValue(address, &value);
    return value;
}

// The caller may pass no results buffer; the run then works the same and only the copies are
// dropped. A buffer must reach to index 17 + kZapRegisters - 1.
void RV8ZapClass::result(std::uint32_t index, std::uint32_t value) {
    if (results_ != nullptr) {
        results_[index] = value;
    }
}

RV8_ErrorEnum RV8ZapClass::eGetNumberOfZapCycles(std::uint32_t* cycles) const {
    // The count is 0 when the latest run ended before its first cycle or was given a limit of 0;
    // the output is then left alone.
    if (cycles_ == 0) {
        return eRV8_INVALID_VALUE;
    }
    *cycles = cycles_;
    return eRV8_OK;
}

RV8_ErrorEnum RV8ZapClass::eZap_Disposer(std::uint32_t* results, std::uint32_t maxCycles,
                                         std::uint32_t* cyclesUsed) {
    return run(results, maxCycles, cyclesUsed, false);
}

// Each pattern holds at most one bit per register, so a pulse burns fewer bits at once than in the
// whole-byte run.
RV8_ErrorEnum RV8ZapClass::eZap_Disposer_Adv(std::uint32_t* results, std::uint32_t maxCycles,
                                             std::uint32_t* cyclesUsed) {
    return run(results, maxCycles, cyclesUsed, true);
}

RV8_ErrorEnum RV8ZapClass::run(std::uint32_t* results, std::uint32_t maxCycles, std::uint32_t* cyclesUsed,
                               bool bitwise) {
    cycles_ = 0;
    bool bitsToZap = false;
    results_ = results;
    *cyclesUsed = 0;
    if (const RV8_ErrorEnum r = eZap_PreZapVerifyLow(); r != eRV8_OK) {
        // A failed access may have left the low read level in register 4.
        if (r != eRV8_ZAPPED_BITS_IN_RAM) {
            giveBackAfterFailure(false);
        }
        return r;
    }
    const std::uint32_t firstMask = bitwise ? 0x80 : 0xFF;
    if (const RV8_ErrorEnum r = eZap_Configure(firstMask, &bitsToZap); r != eRV8_OK) {
        // When the chip's RAM did not hold the image, nothing was written.
        if (r != eRV8_RAM_VERIFY_FAILED) {
            giveBackAfterFailure(false);
        }
        return r;
    }
    RV8_ErrorEnum high = eRV8_OK;
    // With a limit of 0 nothing is pulsed, but the low-level verify and the restore below still
    // run. Otherwise the first cycle counts even if no bit needs burning.
    if (maxCycles != 0) {
        cycles_ = 1;
        *cyclesUsed = 1;
        for (std::uint32_t c = 0;; ++c) {
            // One pulse per cycle with whole bytes; bit by bit up to eight, bit 7 first.
            for (std::uint32_t mask = firstMask; mask != 0;) {
                if (bitsToZap) {
                    if (const RV8_ErrorEnum z = eZap_Zap(); z != eRV8_OK) {
                        // The RAM registers still hold the pattern here, so the settings go back
                        // first. A failed restore is reported ahead of the failed pulse.
                        const RV8_ErrorEnum r = eZap_Restore();
                        giveBackAfterFailure(false);
                        return r != eRV8_OK ? r : z;
                    }
                }
                if (!bitwise) {
                    break;
                }
                mask >>= 1;
                if (mask != 0) {
                    eZap_ConfigureBits(mask, &bitsToZap);
                }
            }
            high = eZap_VerifyHigh();
            // Any result other than OK, a failed read included, leads to another cycle while the
            // limit allows. With a limit of 3, c runs 0, 1, 2 and the third verify is the last.
            if (high == eRV8_OK || c + 1 >= maxCycles) {
                break;
            }
            ++cycles_;
            *cyclesUsed = cycles_;
            // The verify has just refreshed otp_, so the new patterns hold only bits that did not
            // burn.
            eZap_ConfigureBits(firstMask, &bitsToZap);
        }
    }
    const RV8_ErrorEnum low = eZap_VerifyLow();
    if (low != eRV8_OK && low != eRV8_ROM_VERIFY_FAILED) {
        giveBackAfterFailure(false);  // register 4 may be left at the low read level
    }
    // The restore is needed whatever the verifies found, since the RAM registers may still hold
    // patterns. Its failure is reported first, then the low-level result, then the high-level one.
    if (const RV8_ErrorEnum r = eZap_Restore(); r != eRV8_OK) {
        return r;
    }
    return low != eRV8_OK ? low : high;
}

// Reads the OTP with bit 7 of register 15 and bits 3..0 of register 4 cleared, and refuses the run
// if a burnt bit is not wanted. That finding outranks a failure to put register 4 back.
RV8_ErrorEnum RV8ZapClass::eZap_PreZapVerifyLow() {
    std::uint32_t value = 0;
    readOne(kTestRegister, &value);
    writeOne(kTestRegister, value & 0x7Fu);
    value = 0;
    readOne(kReadLevelRegister, &value);
    writeOne(kReadLevelRegister, value & 0xF0u);
    bool burnt = false;
    for (std::uint32_t i = 0; i < kZapRegisters; ++i) {
        const std::uint32_t wanted = imageValue(ramAddress(i));
        std::uint32_t otp = 0;
        if (const RV8_ErrorEnum r = readOne(kOtpCopy + i, &otp); r != eRV8_OK) {
            return r;
        }
        result(i, otp);
        // A bit burnt in the OTP but 0 in the image can never be undone; checked bit by bit, not
        // as numbers (image 0x04 over OTP 0x03 must not pass).
        burnt = burnt || (otp & ~wanted) != 0;
    }
    // eZap_Configure compares register 4 with the image as well, so its image value must be back
    // before that.
    const RV8_ErrorEnum r = writeOne(kReadLevelRegister, imageValue(kReadLevelRegister));
    return burnt ? eRV8_ZAPPED_BITS_IN_RAM : r;
}

RV8_ErrorEnum RV8ZapClass::eZap_Configure(std::uint32_t mask, bool* bitsToZap) {
    *bitsToZap = false;
    ram_.fill(0);
    readBlock(0, ram_.data(), kLowCount);
    readBlock(kHighFirst, ram_.data() + kLowCount, kHighCount);
    // The patterns are derived from ram_ but the restore writes the image, so the two must agree
    // before anything is overwritten.
    for (std::uint32_t i = 0; i < kZapRegisters; ++i) {
        if (ram_[i] != imageValue(ramAddress(i))) {
            return eRV8_RAM_VERIFY_FAILED;
        }
    }
    std::uint32_t test = 0;
    if (const RV8_ErrorEnum r = readOne(kTestRegister, &test); r != eRV8_OK) {
        return r;
    }
    // Bit 7 of register 15 is set just for these OTP reads. With register 4 at its image value,
    // this is the same reading condition as in eZap_VerifyHigh.
    if (const RV8_ErrorEnum r = writeOne(kTestRegister, test | 0x80u); r != eRV8_OK) {
        return r;
    }
    otp_.fill(0);
    readBlock(kOtpCopy, otp_.data(), kLowCount);
    readBlock(kOtpCopy + kLowCount, otp_.data() + kLowCount, kHighCount);
    if (const RV8_ErrorEnum r = writeOne(kTestRegister, test); r != eRV8_OK) {
        return r;
    }
    for (std::uint32_t i = 0; i < kZapRegisters; ++i) {
        *bitsToZap = *bitsToZap || (ram_[i] & ~otp_[i] & mask & 0xFFu) != 0;
    }
    if (!*bitsToZap) {
        return eRV8_OK;
    }
    return writePatterns(mask, false);
}

// Works from the copies in ram_ and otp_ without reading the chip. The flag is set here but not
// cleared: once true, a mask with nothing to burn still writes its zero pattern over the previous
// one.
RV8_ErrorEnum RV8ZapClass::eZap_ConfigureBits(std::uint32_t mask, bool* bitsToZap) {
    for (std::uint32_t i = 0; i < kZapRegisters; ++i) {
        if ((ram_[i] & ~otp_[i] & mask & 0xFFu) != 0) {
            *bitsToZap = true;
        }
    }
    if (!*bitsToZap) {
        return eRV8_OK;
    }
    return writePatterns(mask, true);
}

RV8_ErrorEnum RV8ZapClass::writePatterns(std::uint32_t mask, bool upperFirst) {
    std::array<std::uint32_t, kZapRegisters> patterns{};
    for (std::uint32_t i = 0; i < kZapRegisters; ++i) {
        // A bit is pulsed only if it is wanted and not yet burnt: RAM 0x0F over OTP 0x03 gives
        // 0x0C with mask 0xFF, and 0x08 with mask 0x08.
        patterns[i] = ram_[i] & ~otp_[i] & mask & 0xFFu;
    }
    struct Block {
        std::uint32_t address;
        std::uint32_t first;
        std::uint32_t count;
    };
    const Block low{0, 0, kLowCount};
    const Block high{kHighFirst, kLowCount, kHighCount};
    // From here until eZap_Restore the chip's registers hold patterns instead of settings,
    // register 4 included.
    for (const Block& b : upperFirst ? std::array<Block, 2>{high, low} : std::array<Block, 2>{low, high}) {
        if (const RV8_ErrorEnum r = writeBlock(b.address, patterns.data() + b.first, b.count); r != eRV8_OK) {
            // A pattern written part-way must not stay in the chip.
            eZap_Restore();
            return r;
        }
    }
    return eRV8_OK;
}

RV8_ErrorEnum RV8ZapClass::eZap_Zap() {
    // Writing 1 starts the pulse on the patterns now in RAM. The outcome is then taken from the
    // image's parameters 43 and 36 after the status read.
    writeOne(kTestRegister, 1);
    if (const RV8_ErrorEnum r = chip_->eReadStatus(); r != eRV8_OK) {
        return r;
    }
    std::uint32_t success = 0;
    std::uint32_t voltageFault = 0;
    image_->eGetParam(eRV8_PARAM_43, &success);
    image_->eGetParam(eRV8_PARAM_36, &voltageFault);
    if (success == 1) {
        return eRV8_OK;
    }
    return voltageFault == 1 ? eRV8_ZAP_VOLTAGE : eRV8_ZAP_WRITE_FAILED;
}

RV8_ErrorEnum RV8ZapClass::verifyOtp(std::uint32_t first, bool keepCopy, bool* differs) {
    *differs = false;
    for (std::uint32_t i = 0; i < kZapRegisters; ++i) {
        std::uint32_t otp = 0;
        if (const RV8_ErrorEnum r = readOne(kOtpCopy + i, &otp); r != eRV8_OK) {
            return r;
        }
        // Only the high-level verify refreshes otp_, as the next cycle's patterns are built from
        // it. The low-level verify leaves it alone.
        if (keepCopy) {
            otp_[i] = otp;
        }
        result(first + i, otp);
        *differs = *differs || otp != imageValue(ramAddress(i));
    }
    return eRV8_OK;
}

RV8_ErrorEnum RV8ZapClass::eZap_VerifyHigh() {
    writeOne(kTestRegister, 0x80);
    // The pattern has overwritten register 4, so its read level must be set again before the OTP
    // is read.
    writeOne(kReadLevelRegister, imageValue(kReadLevelRegister));
    bool differs = false;
    if (const RV8_ErrorEnum r = verifyOtp(kHighResults, true, &differs); r != eRV8_OK) {
        return r;
    }
    const RV8_ErrorEnum r = writeOne(kTestRegister, 0);
    // A difference outranks a failed write of register 15. After a failed read, that register is
    // still at 0x80 on return.
    return differs ? eRV8_ROM_VERIFY_FAILED : r;
}

RV8_ErrorEnum RV8ZapClass::eZap_VerifyLow() {
    writeOne(kTestRegister, 0);
    // All of register 4 is cleared for the low level, and its image value goes back after the
    // reads. A failed read returns before that, so run gives the register back.
    writeOne(kReadLevelRegister, 0);
    bool differs = false;
    if (const RV8_ErrorEnum r = verifyOtp(0, false, &differs); r != eRV8_OK) {
        return r;
    }
    const RV8_ErrorEnum r = writeOne(kReadLevelRegister, imageValue(kReadLevelRegister));
    return differs ? eRV8_ROM_VERIFY_FAILED : r;
}

RV8_ErrorEnum RV8ZapClass::eZap_Restore() {
    // Every register is tried; one that does not go back is held by the chip object, so that the
    // next call gives it back before it reaches the chip. The first failure.
    std::array<RV8::HostSettings::RegisterValue, kZapRegisters> ram{};
    for (std::uint32_t i = 0; i < kZapRegisters; ++i) {
        ram[i] = {ramAddress(i), imageValue(ramAddress(i))};
    }
    return chip_->host().giveBackRegisters(ram);
}

void RV8ZapClass::giveBackAfterFailure(bool ram) {
    if (ram) {
        eZap_Restore();
    }
    // Register 15 is not among the registers eZap_Restore writes, so it is set to 0 here; register
    // 4 returns to its image value.
    chip_->host().giveBackRegisters(
        {{kTestRegister, 0u}, {kReadLevelRegister, imageValue(kReadLevelRegister)}});
}
