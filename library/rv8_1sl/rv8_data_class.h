// The RV8 chip object's memory of one chip: the 128-register image with the 47 parameter
// definitions and the chip's rules for registers 2 and 15, the corrected-register flags, the
// library's configuration values with their backup, the frame set-up state, the parameter backup
// and the calibration configuration. It talks to nothing.
#pragma once

#include <array>
#include <cstdint>

#include "RV8_1SL_interface.h"
#include "library/rv_family/rv_family_values.h"

/// Frame set-up state kept in the image.
enum InternalValueEnum : std::uint32_t {
    eConfigMode = 0,     // frame set-up mode last applied
    eConfigPending = 1,  // nonzero: the next set-up runs in full
    eRegisterFrame = 2,  // nonzero: the register-access frame is in place
    eSensorSetup = 3,    // cleared by the sensor set-ups
    eInternalUnused4 = 4,
    eInternalUnused5 = 5,
};

/// The value tables' codes, identifiers and sizes.
struct RV8DataClassValues {
    using Code = RV8_ErrorEnum;
    static constexpr Code kOk = eRV8_OK;
    static constexpr Code kInvalidId = eRV8_INVALID_PARAMETER;
    static constexpr Code kInvalidValue = eRV8_INVALID_VALUE;
    static constexpr Code kInvalidAddress = eRV8_INVALID_ADDRESS;
    using ConfigId = RV8_ConfigDataEnum;
    using InternalId = InternalValueEnum;
    using ParamId = RV8_ParamEnum;
    using CalCfgId = RV8_CalCfgEnum;
    static constexpr int kRegisters = 128;
    static constexpr int kParams = 47;
    static constexpr int kConfigs = 14;
    static constexpr int kInternals = 6;
    static constexpr int kCalCfgs = 6;
};

class RV8DataClass : public chip_library::RvFamilyValues<RV8DataClassValues> {
public:
    static constexpr int iDATA_MAX = RV8DataClassValues::kRegisters;
    static constexpr int kParamCount = RV8DataClassValues::kParams;
    static constexpr int kConfigCount = RV8DataClassValues::kConfigs;
    static constexpr int kInternalCount = RV8DataClassValues::kInternals;
    static constexpr int kCalCfgCount = RV8DataClassValues::kCalCfgs;

    /// A parameter: the register that holds its most significant bits, the bit number of its most
    /// significant bit there, its width, and a fourth byte that is always 0 (the field continues
    /// in the next lower register, bits 7 downwards).
    struct ParamDef {
        std::uint8_t reg;
        std::uint8_t msb;
        std::uint8_t width;
        std::uint8_t unused;
    };

    RV8DataClass();

    // Parameters
    /// 5 for an id above 46; 7 when the value is wider than the field (nothing changes); else packs
    /// it into the image and gives the lowest register touched and the number touched.
    RV8_ErrorEnum eSetParam(RV8_ParamEnum id, std::uint32_t value, std::uint8_t* firstRegister,
                            std::uint8_t* registerCount);
    /// 5 for an id above 46. The empty definitions read 0.
    RV8_ErrorEnum eGetParam(RV8_ParamEnum id, std::uint32_t* value) const;
    /// The parameter read from the image's OTP copy (registers 0..12 at 16..28, 125..127 at
    /// 29..31); 0 for a parameter on a register without OTP cells.
    RV8_ErrorEnum eGetZapParam(RV8_ParamEnum id, std::uint32_t* value) const;
    const ParamDef& paramDef(RV8_ParamEnum id) const { return paramDefs_.at(static_cast<std::size_t>(id)); }

    // Registers
    /// Stores one register after the chip's rules: register 2 always has bit 7 set, register 15
    /// is masked with 0x81 when any of bits 1..6 is set; 20 when a rule changed the value (stored
    /// all the same), with its corrected flag set when `markCorrected` (which first clears it).
    /// 6 for an address above 127, then 7 for a value above 0xFF; nothing changes then.
    RV8_ErrorEnum eSetRamValue(std::uint32_t address, std::uint32_t value, bool markCorrected);

    // Configuration values
    /// 5 for an id above 13; 7 for a slave id above 7 or a slave count above 8 (the old value
    /// stays). Storing ids 7 and 8 asks for a full frame set-up.
    RV8_ErrorEnum eSetCfgValue(RV8_ConfigDataEnum id, std::uint32_t value);
    /// Storing ids 7 and 8 sets internal value 0 (the recorded mode) to 1.
    RV8_ErrorEnum eSetCfgBck(RV8_ConfigDataEnum id, std::uint32_t value);

    // Field packing and extraction on the image
    void vUpdateData(std::uint8_t reg, std::uint8_t msb, std::uint8_t width, std::uint32_t value,
                     std::uint8_t* registerCount);
    std::uint32_t ulExtractData(std::uint8_t reg, std::uint8_t msb, std::uint8_t width) const;
    void vSetParamDefs();

    // Files
    /// Writes the image as a parameter file: 0, or 21 when it cannot be written (the old file
    /// then stays as it was).
    RV8_ErrorEnum eSaveParam(const char* fileName) const;
    /// Loads a parameter file into the image: 0; 9 missing or unreadable; 10 format; 6 when a
    /// record reaches beyond register 127. Anything but 0 leaves the image and the flags as they
    /// were.
    RV8_ErrorEnum eLoadParam(const char* fileName);
    /// Merges values[*count] for the addresses from `startAddress` on into a register file: 0; 21
    /// when it cannot be written; 10 when an existing file does not read as a register file; 6
    /// when the addresses reach 10000; 7 for null count or values.
    static RV8_ErrorEnum eSaveRegister(const char* fileName, std::uint32_t startAddress,
                                       const std::uint32_t* count, const std::uint32_t* values);
    /// Reads *count registers from `startAddress` on (or, `wholeFile`, every register from 0 up to
    /// the first missing one, *count set to their number; `values` then needs 10000 entries): 0,
    /// with *count reduced at the first missing register; 9 missing or unreadable; 10 format, with
    /// *count 0; 7 for null count or values.
    static RV8_ErrorEnum eLoadRegister(const char* fileName, std::uint32_t startAddress, std::uint32_t* count,
                                       std::uint32_t* values, bool wholeFile);

private:
    /// The chip's rules for one register value: the value to store and whether it was corrected.
    static std::uint32_t corrected(std::uint32_t address, std::uint32_t value, bool* changed);

    std::array<ParamDef, kParamCount> paramDefs_{};
};
