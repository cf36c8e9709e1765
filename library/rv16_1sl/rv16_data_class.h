// The RV16 chip object's memory of one chip: the 128-register image with the 51 parameter
// definitions and the chip's rules for registers 4 and 15, the library's configuration values,
// the frame set-up state, backups for the calibration, the corrected-register flags and the
// calibration configuration. It talks to nothing. What each chip of the line holds in registers 5
// to 7, which decode its position, the chip object keeps apart from the image
// (chip_library::RvDecodingRecord).
#pragma once

#include <array>
#include <cstdint>

#include "RV16_1SL_interface.h"
#include "library/rv_family/rv_family_values.h"

/// Frame set-up state kept in the image.
enum InternalValueEnum {
    eConfigMode = 0,     // frame set-up mode in place
    eConfigPending = 1,  // nonzero: the set-up must be redone
    eRegisterFrame = 2,  // nonzero: the register-access frame is in place
    eSensorSetup = 3,    // cleared by the sensor set-ups
    eInternalUnused = 4,
};

/// The value tables' codes, identifiers and sizes.
struct RV16DataClassValues {
    using Code = RV16_ErrorEnum;
    static constexpr Code kOk = eRV16_OK;
    static constexpr Code kInvalidId = eRV16_INVALID_PARAMETER;
    static constexpr Code kInvalidValue = eRV16_INVALID_VALUE;
    static constexpr Code kInvalidAddress = eRV16_INVALID_ADDRESS;
    using ConfigId = RV16_ConfigDataEnum;
    using InternalId = InternalValueEnum;
    using ParamId = RV16_ParamEnum;
    using CalCfgId = RV16_CalCfgEnum;
    static constexpr int kRegisters = 128;
    static constexpr int kParams = 51;
    static constexpr int kConfigs = 16;
    static constexpr int kInternals = 5;
    static constexpr int kCalCfgs = 6;
};

class RV16DataClass : public chip_library::RvFamilyValues<RV16DataClassValues> {
public:
    static constexpr int iDATA_MAX = RV16DataClassValues::kRegisters;
    static constexpr int kParamCount = RV16DataClassValues::kParams;
    static constexpr int kConfigCount = RV16DataClassValues::kConfigs;
    static constexpr int kInternalCount = RV16DataClassValues::kInternals;
    static constexpr int kCalCfgCount = RV16DataClassValues::kCalCfgs;

    /// A parameter: the register that holds its most significant bits, the bit number of its most
    /// significant bit there, its width, and 1 when it continues in the next higher register
    /// (0: the next lower). Each following register supplies bits 7 downwards.
    struct ParamDef {
        std::uint8_t reg;
        std::uint8_t msb;
        std::uint8_t width;
        std::uint8_t direction;
    };

    RV16DataClass();

    // Parameters
    /// 7 when the value is wider than the field (nothing changes); else packs it into the image and
    /// gives the lowest register touched and the number of registers touched.
    RV16_ErrorEnum eSetParam(RV16_ParamEnum id, std::uint32_t value, std::uint8_t* firstRegister,
                             std::uint8_t* registerCount);
    RV16_ErrorEnum eGetParam(RV16_ParamEnum id, std::uint32_t* value) const;
    /// The parameter read from the image's copy of the OTP registers (registers 0..15 at 16..31,
    /// 125..127 at 30..32).
    RV16_ErrorEnum eGetZapParam(RV16_ParamEnum id, std::uint32_t* value) const;
    const ParamDef& paramDef(RV16_ParamEnum id) const { return paramDefs_.at(static_cast<std::size_t>(id)); }

    // Registers
    /// Stores one register after the chip's rules: register 4 always has bit 5 set, register 15
    /// has bits 1..6 clear; 25 when a rule changed the value (stored all the same), with its
    /// corrected flag set when `markCorrected` (which first clears it). 6 for an address above
    /// 127, 7 for a value above 0xFF; then nothing changes.
    RV16_ErrorEnum eSetRamValue(std::uint32_t address, std::uint32_t value, bool markCorrected);

    // Configuration values
    /// 5 for an id above 15; 7 for a slave number above 7 or a slave count above 8. Storing ids
    /// 7, 11 or 15 asks for a new frame set-up.
    RV16_ErrorEnum eSetCfgValue(RV16_ConfigDataEnum id, std::uint32_t value);

    // Field packing and extraction on the image
    void vUpdateData(std::uint8_t reg, std::uint8_t msb, std::uint8_t width, std::uint32_t value,
                     std::uint8_t* registerCount, std::uint8_t direction);
    std::uint32_t ulExtractData(std::uint8_t reg, std::uint8_t msb, std::uint8_t width,
                                std::uint8_t direction) const;
    void vSetParamDefs();

    // Files
    /// Writes the image as a parameter file: 0, or 22 when it cannot be written (the old file
    /// then stays as it was).
    RV16_ErrorEnum eSaveParam(const char* fileName) const;
    /// Loads a parameter file into the image: 0; 9 missing or unreadable; 10 format; 7 when a
    /// register value would be corrected or lies outside the image. Anything but 0 leaves the
    /// image as it was.
    RV16_ErrorEnum eLoadParam(const char* fileName);
    /// Merges values[*count] for the addresses from `startAddress` on into a register file: 0; 22
    /// when it cannot be written; 6 when the addresses reach 10000; 7 for null arguments.
    RV16_ErrorEnum eSaveRegister(const char* fileName, std::uint32_t startAddress, const std::uint32_t* count,
                                 const std::uint32_t* values) const;
    /// Reads *count registers from `startAddress` (or, `wholeFile`, every register from 0 up to
    /// the first missing one, *count set to their number; `values` then needs 10000 entries):
    /// 0; 9 missing or unreadable; 10 format (*count 0, except when the first line is too short);
    /// 6 when an asked register is missing (*count = the number read); 7 for null arguments.
    static RV16_ErrorEnum eLoadRegister(const char* fileName, std::uint32_t startAddress,
                                        std::uint32_t* count, std::uint32_t* values, bool wholeFile);

private:
    std::array<ParamDef, kParamCount> paramDefs_{};
};
