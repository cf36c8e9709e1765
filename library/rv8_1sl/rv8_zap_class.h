// Programming of the RV8 chip's one-time-programmable (OTP) memory.
//
// The chip keeps registers 0..12 and 125..127 (zap register index 0..15) in OTP cells and shows
// them as a copy in registers 16..31. Programming burns the bits that are 1 in the wanted values
// but still 0 in the OTP: it checks that the chip's RAM holds the register image, writes the
// bit patterns to burn into the RAM registers, fires zap pulses through register 15, reads the
// status, verifies the OTP copy at the high and the low read level, repeats for a bounded number
// of cycles and finally writes the image back into the RAM registers.
#pragma once

#include <array>
#include <cstdint>

#include "RV8_1SL_interface.h"

class RV8;
class RV8DataClass;

class RV8ZapClass {
public:
    static constexpr std::uint32_t kZapRegisters = 16;
    /// Entries of a run's result array: the low-verify OTP copy in 0..15, the last high-verify
    /// copy in 17..32; entry 16 is not written.
    static constexpr std::uint32_t kResults = 33;

    /// Neither is owned; both outlive this object.
    RV8ZapClass(RV8DataClass* image, RV8* chip);

    /// Whole-byte patterns; results: 33 entries.
    RV8_ErrorEnum eZap_Disposer(std::uint32_t* results, std::uint32_t maxCycles, std::uint32_t* cyclesUsed);
    /// Bit by bit, bit 7 of all registers first.
    RV8_ErrorEnum eZap_Disposer_Adv(std::uint32_t* results, std::uint32_t maxCycles,
                                    std::uint32_t* cyclesUsed);

    RV8_ErrorEnum eZap_PreZapVerifyLow();
    RV8_ErrorEnum eZap_Configure(std::uint32_t mask, bool* bitsToZap);
    RV8_ErrorEnum eZap_ConfigureBits(std::uint32_t mask, bool* bitsToZap);
    RV8_ErrorEnum eZap_Zap();
    RV8_ErrorEnum eZap_VerifyHigh();
    RV8_ErrorEnum eZap_VerifyLow();
    RV8_ErrorEnum eZap_Restore();
    /// 7 when no cycle was counted.
    RV8_ErrorEnum eGetNumberOfZapCycles(std::uint32_t* cycles) const;

    /// The RAM register of zap register index i (0..12, then 125..127); its OTP copy is 16 + i.
    static std::uint32_t ramAddress(std::uint32_t index) { return index < 13 ? index : index + 112; }

private:
    RV8_ErrorEnum run(std::uint32_t* results, std::uint32_t maxCycles, std::uint32_t* cyclesUsed,
                      bool bitwise);
    RV8_ErrorEnum readOne(std::uint32_t address, std::uint32_t* value);
    RV8_ErrorEnum writeOne(std::uint32_t address, std::uint32_t value);
    RV8_ErrorEnum readBlock(std::uint32_t address, std::uint32_t* values, std::uint32_t count);
    RV8_ErrorEnum writeBlock(std::uint32_t address, const std::uint32_t* values, std::uint32_t count);
    std::uint32_t imageValue(std::uint32_t address) const;
    /// Reads the OTP copy at the level set and compares it with the image; the values go to
    /// results[first + i]. 18 when any differs.
    RV8_ErrorEnum verifyOtp(std::uint32_t first, bool keepCopy, bool* differs);
    /// Writes the 16 patterns (RAM AND NOT OTP AND mask), registers 125..127 first when
    /// `upperFirst`. A write that fails part-way puts the image back into the RAM registers.
    RV8_ErrorEnum writePatterns(std::uint32_t mask, bool upperFirst);
    void result(std::uint32_t index, std::uint32_t value);
    /// After a run failed part-way: the RAM registers (with `ram`) and the read level (registers 4
    /// and 15) as a run leaves them; what does not go back is held by the chip object.
    void giveBackAfterFailure(bool ram);

    RV8DataClass* image_;
    RV8* chip_;
    std::uint32_t* results_ = nullptr;
    std::uint32_t cycles_ = 0;
    std::array<std::uint32_t, kZapRegisters> ram_{};
    std::array<std::uint32_t, kZapRegisters> otp_{};
};
