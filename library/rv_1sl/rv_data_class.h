// The RV chip object's memory of one chip: the 128-register image with the 51 parameter
// definitions and the chip's rules for registers 2 and 15, the corrected-register flags, the
// library's configuration values with their key names, the frame set-up state, the backups of
// the calibration and the calibration configuration. It talks to nothing.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "RV_1SL_interface.h"
#include "library/common/register_fields.h"
#include "library/rv_family/rv_family_values.h"

/// Frame set-up state kept beside the image.
enum InternalValueEnum : std::uint32_t {
    eConfigMode = 0,     // set-up mode last brought into place
    eConfigPending = 1,  // nonzero: the set-up must be redone
    eRegisterFrame = 2,  // nonzero: the register-access frame is in place
    eSensorSetup = 3,    // cleared by the sensor set-ups
    eInternalUnused = 4,
};

/// The value tables' codes, identifiers and sizes.
struct RVDataClassValues {
    using Code = RV_ErrorEnum;
    static constexpr Code kOk = eRV_OK;
    static constexpr Code kInvalidId = eRV_INVALID_PARAMETER;
    static constexpr Code kInvalidValue = eRV_INVALID_VALUE;
    static constexpr Code kInvalidAddress = eRV_INVALID_ADDRESS;
    using ConfigId = RV_ConfigDataEnum;
    using InternalId = InternalValueEnum;
    using ParamId = RV_ParamEnum;
    using CalCfgId = RV_CalCfgEnum;
    static constexpr int kRegisters = 128;
    static constexpr int kParams = 51;
    static constexpr int kConfigs = 11;
    static constexpr int kInternals = 5;
    static constexpr int kCalCfgs = 6;
};

class RVDataClass : public chip_library::RvFamilyValues<RVDataClassValues> {
public:
    static constexpr int iDATA_MAX = RVDataClassValues::kRegisters;
    static constexpr int kParamCount = RVDataClassValues::kParams;
    static constexpr int kConfigCount = RVDataClassValues::kConfigs;
    static constexpr int kInternalCount = RVDataClassValues::kInternals;
    static constexpr int kCalCfgCount = RVDataClassValues::kCalCfgs;
    static constexpr std::uint32_t kSlaveIdLimit = 7;     // slaves 0..7
    static constexpr std::uint32_t kSlaveCountLimit = 8;  // at most 8 slaves on a line

    /// A parameter: the register of its most significant bits, its most significant bit there and
    /// its width; it continues in the next lower register. Width 0: the parameter has no bits.
    struct ParamDef {
        std::uint8_t reg;
        std::uint8_t msb;
        std::uint8_t width;
    };

    RVDataClass();

    // Parameters
    /// 5 for a parameter above 50, 7 when the value is wider than the field (nothing changes);
    /// else packs it into the image and gives the lowest register touched and the number of
    /// registers touched (0 for a parameter without bits, set to 0).
    RV_ErrorEnum eSetParam(RV_ParamEnum id, std::uint32_t value, std::uint8_t* firstRegister,
                           std::uint8_t* registerCount);
    RV_ErrorEnum eGetParam(RV_ParamEnum id, std::uint32_t* value) const;
    /// The parameter read from the image's copy of the OTP cells (registers 0..12 at 16..28,
    /// 125..127 at 29..31): parameters 0..28, 49 and 50; others 5.
    RV_ErrorEnum eGetZapParam(RV_ParamEnum id, std::uint32_t* value) const;
    /// The parameter's value in the image (0 for one above 50).
    std::uint32_t valueOf(RV_ParamEnum id) const;
    const ParamDef& paramDef(RV_ParamEnum id) const { return paramDefs_.at(static_cast<std::size_t>(id)); }

    // Registers
    /// Stores one register after the chip's rules: register 2 always has bit 7 set, register 15
    /// keeps only bits 7 and 0; 24 when a rule changed the value (stored all the same), with its
    /// corrected flag set when `markCorrections` (which first clears it). 6 for an address above
    /// 127, 7 for a value above 0xFF; then nothing changes.
    RV_ErrorEnum eSetRamValue(std::uint32_t address, std::uint32_t value, bool markCorrections);
    std::span<const std::uint32_t> correctedFlags() const { return corrected_; }

    // Configuration values
    /// 5 for an id above 10; 7 for a slave number above 7 or a slave count above 8. Storing ids
    /// 7 or 8 asks for a new frame set-up.
    RV_ErrorEnum eSetCfgValue(RV_ConfigDataEnum id, std::uint32_t value);
    /// The value of a valid id.
    std::uint32_t config(RV_ConfigDataEnum id) const { return config_.at(id); }
    std::uint32_t internal(InternalValueEnum id) const { return internal_.at(id); }
    /// The key of a configuration value in the library configuration file (its enumerator name).
    static const char* keyName(RV_ConfigDataEnum id);

    // Field packing and extraction on the image
    void vUpdateData(std::uint8_t reg, std::uint8_t msb, std::uint8_t width, std::uint32_t value,
                     std::uint8_t* registerCount);
    std::uint32_t ulExtractData(std::uint8_t reg, std::uint8_t msb, std::uint8_t width) const;
    void vSetParamDefs();
    void vSetConfigDefs();

    // Files
    /// Writes the image as a parameter file: 0, or 23 when it cannot be written (the old file
    /// then stays as it was).
    RV_ErrorEnum eSaveParam(const char* fileName) const;
    /// Loads a parameter file into the image, marking corrections: 0; 9 missing or unreadable;
    /// 10 format; 6 when a record reaches past register 127. Anything but 0 leaves the image,
    /// the flags and the configuration as they were.
    RV_ErrorEnum eLoadParam(const char* fileName);
    /// Merges values[*count] (bytes) for the addresses from `first` on into a register file: 0;
    /// 23 when it cannot be written; 6 when the addresses reach 10000; 7 for a value above 0xFF
    /// or null arguments; 10 when the existing file is no register file (it stays untouched).
    RV_ErrorEnum eSaveRegister(const char* fileName, std::uint32_t first, const std::uint32_t* count,
                               const std::uint32_t* values) const;
    /// Reads *count registers from `first` (or, `wholeFile`, every register from 0 up to the
    /// first missing one, *count set to their number; `values` then needs 10000 entries): 0; 9
    /// missing or unreadable; 10 format (*count 0); 6 when an asked register is missing (*count =
    /// the number read); 7 for null arguments.
    static RV_ErrorEnum eLoadRegister(const char* fileName, std::uint32_t first, std::uint32_t* count,
                                      std::uint32_t* values, bool wholeFile);
    /// Writes the configuration values as a library configuration file: 0, or 23.
    RV_ErrorEnum eSaveLibraryConfig(const char* fileName) const;
    /// Loads a library configuration file: 0; 9; 10 format; 7 for a slave number or count out of
    /// range. Anything but 0 leaves the configuration values as they were.
    RV_ErrorEnum eLoadLibraryConfig(const char* fileName);

private:
    std::array<ParamDef, kParamCount> paramDefs_{};
};
