// Programming of the RV16 chip's one-time-programmable (OTP) memory.
//
// The chip keeps registers 0..13 and 125..127 (zap register index 0..16) in OTP cells and shows
// them as a copy in registers 16..32. Programming burns the bits that are 1 in the wanted values
// but still 0 in the OTP: it checks that the chip's RAM holds the register image, writes the
// bit patterns to burn into the RAM registers, fires zap pulses through register 15, reads the
// status, verifies the OTP copy at the high and the low read level, repeats for a bounded number
// of cycles and finally writes the image back into the RAM registers.
#pragma once

#include <array>
#include <cstdint>

#include "RV16_1SL_interface.h"

class RV16;
class RV16DataClass;

class RV16ZapClass {
public:
    static constexpr std::uint32_t kZapRegisters = 17;
    /// Entries of a run's result array: the low-verify OTP copy, then the last high-verify copy.
    static constexpr std::uint32_t kResults = 2 * kZapRegisters;

    /// Neither is owned; both outlive this object.
    RV16ZapClass(RV16DataClass* image, RV16* chip);

    /// Whole-byte patterns; results: 34 entries.
    RV16_ErrorEnum eZap_Disposer(std::uint32_t* results, std::uint32_t maxCycles, std::uint32_t* cyclesUsed);
    /// Bit by bit, bit 7 of all registers first.
    RV16_ErrorEnum eZap_Disposer_Adv(std::uint32_t* results, std::uint32_t maxCycles,
                                     std::uint32_t* cyclesUsed);

    RV16_ErrorEnum eZap_PreZapVerifyLow();
    RV16_ErrorEnum eZap_Configure(std::uint32_t mask, bool* bitsToZap);
    RV16_ErrorEnum eZap_ConfigureBits(std::uint32_t mask, bool* bitsToZap);
    RV16_ErrorEnum eZap_Zap();
    RV16_ErrorEnum eZap_VerifyHigh();
    RV16_ErrorEnum eZap_VerifyLow();
    RV16_ErrorEnum eZap_Restore();
    RV16_ErrorEnum eZap_Verify();
    RV16_ErrorEnum eZap_ConfigureFailedBits();
    RV16_ErrorEnum eGetNumberOfZapCycles(std::uint32_t* cycles) const;

    /// The RAM register of zap register index i (0..13, then 125..127).
    static std::uint32_t ramAddress(std::uint32_t index) { return index < 14 ? index : index + 111; }
    /// Comparison mask of zap register index i: register 4 bit 5 and register 10 bits 7..5 are
    /// not compared.
    static std::uint32_t compareMask(std::uint32_t index);

private:
    RV16_ErrorEnum run(std::uint32_t* results, std::uint32_t maxCycles, std::uint32_t* cyclesUsed,
                       bool bitwise);
    RV16_ErrorEnum readOne(std::uint32_t address, std::uint32_t* value);
    RV16_ErrorEnum writeOne(std::uint32_t address, std::uint32_t value);
    std::uint32_t imageValue(std::uint32_t address) const;
    void result(std::uint32_t index, std::uint32_t value);
    /// After a run failed part-way: the RAM registers (with `ram`) and the read level (registers 4
    /// and 15) as a run leaves them; what does not go back is held by the chip object.
    void giveBackAfterFailure(bool ram);
    /// Writes the 17 patterns (RAM AND NOT OTP AND mask); registers 125..127 first when `upperFirst`.
    RV16_ErrorEnum writePatterns(std::uint32_t mask, bool upperFirst);

    RV16DataClass* image_;
    RV16* chip_;
    std::uint32_t* results_ = nullptr;
    std::uint32_t cycles_ = 0;
    std::array<std::uint32_t, kZapRegisters> ram_{};
    std::array<std::uint32_t, kZapRegisters> otp_{};
};
