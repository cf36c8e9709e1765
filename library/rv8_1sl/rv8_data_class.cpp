#include "library/rv8_1sl/rv8_data_class.h"

#include "library/common/link_codes.h"
#include "library/common/register_fields.h"

namespace {

constexpr std::uint32_t kSlaveIdLimit = 7;     // slaves 0..7
constexpr std::uint32_t kSlaveCountLimit = 8;  // at most 8 slaves on a line

}  // namespace

RV8DataClass::RV8DataClass() {
    vSetParamDefs();
    image_[2] = 0x80;
    config_[eRV8_SLAVECOUNT] = 1;
    config_[eRV8_FREQS] = 4;
    config_[eRV8_FREQ_AGS] = 99;
    config_[eRV8_ZAP_MAXCYCLES] = 10;
    config_[eRV8_READ_STATUS_ENABLE] = 1;
    config_[eRV8_READ_GAIN_ENABLE] = 1;
    calCfg_ = {4, 99, 0, 4096, 1, 1};
    // The configuration and parameter backups start at 0; the calibration's activation is their
    // first writer.
}

void RV8DataClass::vSetParamDefs() {
    paramDefs_.fill(ParamDef{0, 0, 0, 0});
    // register, most significant bit, width; 32, 33, 41 and 42 are empty
    static constexpr ParamDef kDefs[kParamCount] = {
        {0, 7, 2, 0},   {0, 5, 6, 0},    {1, 7, 1, 0},   {1, 6, 7, 0},   {2, 6, 7, 0},    //  0.. 4
        {3, 7, 1, 0},   {3, 6, 7, 0},    {4, 7, 1, 0},   {4, 6, 1, 0},   {4, 5, 1, 0},    //  5.. 9
        {4, 4, 1, 0},   {4, 3, 4, 0},    {5, 7, 1, 0},   {5, 6, 1, 0},   {5, 5, 2, 0},    // 10..14
        {5, 3, 2, 0},   {5, 1, 2, 0},    {6, 3, 4, 0},   {7, 7, 8, 0},   {8, 7, 2, 0},    // 15..19
        {8, 5, 1, 0},   {6, 7, 1, 0},    {6, 6, 3, 0},   {8, 4, 1, 0},   {8, 3, 2, 0},    // 20..24
        {8, 1, 2, 0},   {9, 7, 8, 0},    {10, 7, 8, 0},  {11, 7, 8, 0},  {12, 7, 8, 0},   // 25..29
        {13, 7, 8, 0},  {14, 7, 8, 0},   {0, 0, 0, 0},   {0, 0, 0, 0},   {15, 7, 1, 0},   // 30..34
        {118, 7, 8, 0}, {119, 7, 1, 0},  {119, 6, 1, 0}, {119, 5, 1, 0}, {119, 4, 1, 0},  // 35..39
        {119, 3, 1, 0}, {0, 0, 0, 0},    {0, 0, 0, 0},   {119, 0, 1, 0}, {124, 0, 1, 0},  // 40..44
        {125, 7, 8, 0}, {127, 7, 16, 0},                                                  // 45..46
    };
    for (int i = 0; i < kParamCount; ++i) {
        paramDefs_[i] = kDefs[i];
    }
}

// ---- Field packing and extraction -------------------------------------------------------------

std::uint32_t RV8DataClass::ulExtractData(std::uint8_t reg, std::uint8_t msb, std::uint8_t width) const {
    return chip_library::extractField(image_, {reg, msb, width, false});
}

void RV8DataClass::vUpdateData(std::uint8_t reg, std::uint8_t msb, std::uint8_t width, std::uint32_t value,
                               std::uint8_t* registerCount) {
    // The chip's rules apply without their notice and without touching the flags.
    const std::uint8_t count = chip_library::updateField(image_, {reg, msb, width, false}, value,
                                                         [this](std::uint8_t r, std::uint32_t updated) {
                                                             bool changed = false;
                                                             image_[r] = corrected(r, updated, &changed);
                                                         });
    if (registerCount != nullptr) {
        *registerCount = count;
    }
}

// ---- Parameters ------------------------------------------------------------------------------

RV8_ErrorEnum RV8DataClass::eSetParam(RV8_ParamEnum id, std::uint32_t value, std::uint8_t* firstRegister,
                                      std::uint8_t* registerCount) {
    const auto index = static_cast<std::uint32_t>(id);
    if (index >= kParamCount) {
        return eRV8_INVALID_PARAMETER;
    }
    const ParamDef& d = paramDefs_[index];
    if (value > chip_library::register_fields::lowMask(d.width)) {
        return eRV8_INVALID_VALUE;
    }
    std::uint8_t count = 0;
    vUpdateData(d.reg, d.msb, d.width, value, &count);
    if (d.width == 0) {
        count = 1;  // an empty definition reports register 0 with count 1
    }
    if (registerCount != nullptr) {
        *registerCount = count;
    }
    if (firstRegister != nullptr) {
        *firstRegister = static_cast<std::uint8_t>(d.reg - count + 1);
    }
    return eRV8_OK;
}

RV8_ErrorEnum RV8DataClass::eGetParam(RV8_ParamEnum id, std::uint32_t* value) const {
    const auto index = static_cast<std::uint32_t>(id);
    if (index >= kParamCount) {
        return eRV8_INVALID_PARAMETER;
    }
    const ParamDef& d = paramDefs_[index];
    if (value != nullptr) {
        *value = ulExtractData(d.reg, d.msb, d.width);
    }
    return eRV8_OK;
}

RV8_ErrorEnum RV8DataClass::eGetZapParam(RV8_ParamEnum id, std::uint32_t* value) const {
    const auto index = static_cast<std::uint32_t>(id);
    if (index >= kParamCount) {
        return eRV8_INVALID_PARAMETER;
    }
    const ParamDef& d = paramDefs_[index];
    std::uint32_t v = 0;
    // The OTP copy lies at 16..28 for registers 0..12 and at 29..31 for 125..127 (the zap
    // register index + 16). Registers 13..15 and 118..124 have no OTP cells: their parameters
    // read 0 rather than unrelated registers of the copy.
    if (d.reg <= 12) {
        v = ulExtractData(static_cast<std::uint8_t>(d.reg + 16), d.msb, d.width);
    } else if (d.reg >= 125) {
        v = ulExtractData(static_cast<std::uint8_t>(d.reg - 125 + 29), d.msb, d.width);
    }
    if (value != nullptr) {
        *value = v;
    }
    return eRV8_OK;
}

// ---- Registers -------------------------------------------------------------------------------

std::uint32_t RV8DataClass::corrected(std::uint32_t address, std::uint32_t value, bool* changed) {
    *changed = false;
    if (address == 2 && (value & 0x80u) == 0) {
        *changed = true;
        return value | 0x80u;
    }
    if (address == 15 && (value & 0x7Eu) != 0) {
        *changed = true;
        return value & 0x81u;
    }
    return value;
}

RV8_ErrorEnum RV8DataClass::eSetRamValue(std::uint32_t address, std::uint32_t value, bool markCorrected) {
    // Addresses are checked whole: a host address such as 261 must not reach register 5.
    if (address >= static_cast<std::uint32_t>(iDATA_MAX)) {
        return eRV8_INVALID_ADDRESS;
    }
    // Image entries are register bytes; a wider value is refused rather than stored or cut.
    if (value > 0xFFu) {
        return eRV8_INVALID_VALUE;
    }
    if (markCorrected) {
        corrected_[address] = 0;
    }
    bool changed = false;
    image_[address] = corrected(address, value, &changed);
    if (!changed) {
        return eRV8_OK;
    }
    if (markCorrected) {
        corrected_[address] = 1;
    }
    return eRV8_CORRECTED_REGISTERS;
}

// ---- Configuration values and backups --------------------------------------------------------

RV8_ErrorEnum RV8DataClass::eSetCfgValue(RV8_ConfigDataEnum id, std::uint32_t value) {
    const auto index = static_cast<std::uint32_t>(id);
    if (index >= kConfigCount) {
        return eRV8_INVALID_PARAMETER;
    }
    // Both select a data channel (count − 1 − id) of eight-entry arrays.
    if ((id == eRV8_SENSID && value > kSlaveIdLimit) || (id == eRV8_SLAVECOUNT && value > kSlaveCountLimit)) {
        return eRV8_INVALID_VALUE;
    }
    // Clock and frame-rate codes that no master takes never reach the link.
    if ((id == eRV8_FREQS && !chip_library::link_codes::clockCode(value)) ||
        (id == eRV8_FREQ_AGS && !chip_library::link_codes::frameRateCode(value))) {
        return eRV8_INVALID_VALUE;
    }
    config_[index] = value;
    if (id == eRV8_FREQS || id == eRV8_FREQ_AGS) {
        internal_[eConfigPending] = 1;
    }
    return eRV8_OK;
}

RV8_ErrorEnum RV8DataClass::eSetCfgBck(RV8_ConfigDataEnum id, std::uint32_t value) {
    const RV8_ErrorEnum r = set(configBackup_, id, value);
    // Kept as the chip library has always done it: the backup of ids 7 and 8 touches internal
    // value 0 (the recorded set-up mode), not internal value 1.
    if (r == eRV8_OK && (id == eRV8_FREQS || id == eRV8_FREQ_AGS)) {
        internal_[eConfigMode] = 1;
    }
    return r;
}
