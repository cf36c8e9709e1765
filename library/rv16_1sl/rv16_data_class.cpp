/*
 * Keeps one chip's register image within the chip's rules while parameters, single registers and
 * configuration values are stored. A parameter id selects a row of the definition table; eSetParam
 * checks the value and packs it through vUpdateData, which stores its bytes with eSetRamValue,
 * where registers 4 and 15 are corrected. Parameter reads take their bits from the same image
 * through ulExtractData. Configuration values sit in a separate array, and storing certain ones
 * raises eConfigPending. A refused call changes nothing.
 */
#include "library/rv16_1sl/rv16_data_class.h"

#include "library/common/link_codes.h"
#include "library/common/register_fields.h"

namespace {

constexpr std::uint32_t kSlaveIdLimit = 7;     // slaves 0..7
constexpr std::uint32_t kSlaveCountLimit = 8;  // at most 8 slaves on a line

}  // namespace

RV16DataClass::RV16DataClass() {
    vSetParamDefs();
    // Written straight into the array, so these defaults skip the checks of eSetCfgValue and do
    // not raise eConfigPending.
    config_[eRV16_CFG_FREQ_SCD] = 4;
    config_[eRV16_CFG_ZAP_MAX_CYCLES] = 10;
    config_[eRV16_CFG_FREQ_AGS] = 124;
    config_[eRV16_CFG_READ_STATUS] = 1;
    config_[eRV16_CFG_READ_GAIN] = 1;
    config_[eRV16_CFG_READ_PORTS] = 1;
    calCfg_ = {4, 99, 0, 4096, 1, 1};
}

// The row position is the parameter id, so rows must not be reordered. Row 22, {9, 3, 12, 0}, puts
// its top four bits into register 9, bits 3..0, and the other eight into register 8: 0xABC gives
// 0xA there and 0xBC below. Row 49 runs upwards instead, from register 126 into 127.
void RV16DataClass::vSetParamDefs() {
    paramDefs_.fill(ParamDef{0, 0, 0, 0});
    // register, most significant bit, width, direction
    static constexpr ParamDef kDefs[kParamCount] = {
        {0, 5, 6, 0},   {0, 7, 2, 0},   {1, 6, 7, 0},   {1, 7, 1, 0},   {2, 6, 7, 0},     //  0.. 4
        {2, 7, 1, 0},   {3, 6, 7, 0},   {3, 7, 1, 0},   {4, 3, 4, 0},   {4, 4, 1, 0},     //  5.. 9
        {4, 6, 1, 0},   {4, 7, 1, 0},   {5, 1, 2, 0},   {5, 3, 2, 0},   {5, 5, 2, 0},     // 10..14
        {5, 6, 1, 0},   {5, 7, 1, 0},   {7, 1, 10, 0},  {7, 3, 2, 0},   {7, 4, 1, 0},     // 15..19
        {7, 5, 1, 0},   {7, 7, 2, 0},   {9, 3, 12, 0},  {9, 7, 4, 0},   {10, 4, 5, 0},    // 20..24
        {14, 7, 8, 0},  {15, 0, 1, 0},  {15, 7, 1, 0},  {117, 0, 1, 0}, {117, 1, 1, 0},   // 25..29
        {117, 2, 1, 0}, {117, 3, 1, 0}, {117, 4, 1, 0}, {117, 5, 1, 0}, {117, 6, 1, 0},   // 30..34
        {117, 7, 1, 0}, {118, 7, 8, 0}, {119, 0, 1, 0}, {119, 2, 1, 0}, {119, 3, 1, 0},   // 35..39
        {119, 4, 1, 0}, {119, 5, 1, 0}, {119, 6, 1, 0}, {119, 7, 1, 0}, {124, 0, 1, 0},   // 40..44
        {11, 7, 8, 0},  {12, 7, 8, 0},  {13, 7, 8, 0},  {125, 7, 8, 0}, {126, 7, 16, 1},  // 45..49
        {10, 7, 3, 0},                                                                    // 50
    };
    for (int i = 0; i < kParamCount; ++i) {
        paramDefs_[i] = kDefs[i];
    }
}

// ---- Field packing and extraction -------------------------------------------------------------

std::uint32_t RV16DataClass::ulExtractData(std::uint8_t reg, std::uint8_t msb, std::uint8_t width,
                                           std::uint8_t direction) const {
    return chip_library::extractField(image_, {reg, msb, width, direction != 0});
}

// Storing through eSetRamValue means that touching one field can also set bit 5 of register 4,
// which belongs to no parameter. With false as the last argument the corrected flags stay as
// earlier calls left them.
void RV16DataClass::vUpdateData(std::uint8_t reg, std::uint8_t msb, std::uint8_t width, std::uint32_t value,
                                std::uint8_t* registerCount, std::uint8_t direction) {
    // The chip's rules apply to every byte stored; their notice is not wanted here.
    const std::uint8_t count = chip_library::updateField(
        image_, {reg, msb, width, direction != 0}, value,
        [this](std::uint8_t r, std::uint32_t byte) { eSetRamValue(r, byte, false); });
    if (registerCount != nullptr) {
        *registerCount = count;
    }
}

// ---- Parameters ------------------------------------------------------------------------------

RV16_ErrorEnum RV16DataClass::eSetParam(RV16_ParamEnum id, std::uint32_t value, std::uint8_t* firstRegister,
                                        std::uint8_t* registerCount) {
    // The unsigned cast turns a negative id into a large number, so one comparison guards both
    // ends of the table.
    if (static_cast<std::uint32_t>(id) >= kParamCount) {
        return eRV16_INVALID_PARAMETER;
    }
    const ParamDef& d = paramDefs_[id];
    // A value too wide is refused, not cut to size: a field of width 6 takes 0..63.
    if (value > chip_library::register_fields::lowMask(d.width)) {
        return eRV16_INVALID_VALUE;
    }
    std::uint8_t count = 0;
    vUpdateData(d.reg, d.msb, d.width, value, &count, d.direction);
    if (registerCount != nullptr) {
        *registerCount = count;
    }
    // A field running downwards starts at its highest register, so the lowest is derived:
    // parameter 22 touches two registers from 9, and 9 - 2 + 1 = 8.
    if (firstRegister != nullptr) {
        *firstRegister = d.direction != 0 ? d.reg : static_cast<std::uint8_t>(d.reg - count + 1);
    }
    return eRV16_OK;
}

RV16_ErrorEnum RV16DataClass::eGetParam(RV16_ParamEnum id, std::uint32_t* value) const {
    if (static_cast<std::uint32_t>(id) >= kParamCount) {
        return eRV16_INVALID_PARAMETER;
    }
    const ParamDef& d = paramDefs_[id];
    // A null `value` is accepted, which leaves just the check of the id.
    if (value != nullptr) {
        *value = ulExtractData(d.reg, d.msb, d.width, d.direction);
    }
    return eRV16_OK;
}

RV16_ErrorEnum RV16DataClass::eGetZapParam(RV16_ParamEnum id, std::uint32_t* value) const {
    if (static_cast<std::uint32_t>(id) >= kParamCount) {
        return eRV16_INVALID_PARAMETER;
    }
    const ParamDef& d = paramDefs_[id];
    std::uint8_t reg = d.reg;
    // Moving the first register is enough, as the rest of the field follows from there: parameter
    // 22 moves from 9 to 25 and continues in 24, the copy of 8. Register 126 becomes 31.
    // Parameters in registers 117..124 are not moved, so for them the result equals that of
    // eGetParam.
    if (reg <= 15) {
        reg = static_cast<std::uint8_t>(reg + 16);
    } else if (reg >= 125) {
        reg = static_cast<std::uint8_t>(reg - 95);
    }
    if (value != nullptr) {
        *value = ulExtractData(reg, d.msb, d.width, d.direction);
    }
    return eRV16_OK;
}

// ---- Registers -------------------------------------------------------------------------------

RV16_ErrorEnum RV16DataClass::eSetRamValue(std::uint32_t address, std::uint32_t value, bool markCorrected) {
    if (address >= iDATA_MAX) {
        return eRV16_INVALID_ADDRESS;
    }
    if (value > 0xFFu) {  // the chip's registers are bytes
        return eRV16_INVALID_VALUE;
    }
    // The old flag is cleared before the rules run, so it tells about the latest marked store and
    // not an earlier one.
    if (markCorrected) {
        corrected_[address] = 0;
    }
    RV16_ErrorEnum result = eRV16_OK;
    // Register 4 given 0x45 is stored as 0x65; register 15 given 0xFF is stored as 0x81.
    if (address == 4 && (value & 0x20u) == 0) {
        value |= 0x20u;
        result = eRV16_CORRECTED_REGISTERS;
    } else if (address == 15 && (value & 0x7Eu) != 0) {
        value &= 0x81u;
        result = eRV16_CORRECTED_REGISTERS;
    }
    if (result != eRV16_OK && markCorrected) {
        corrected_[address] = 1;
    }
    // Reached after a correction too, so callers must not take eRV16_CORRECTED_REGISTERS to mean
    // that nothing was stored.
    image_[address] = value;
    return result;
}

// ---- Configuration values and backups --------------------------------------------------------

RV16_ErrorEnum RV16DataClass::eSetCfgValue(RV16_ConfigDataEnum id, std::uint32_t value) {
    const auto index = static_cast<std::uint32_t>(id);
    if (index >= kConfigCount) {
        return eRV16_INVALID_PARAMETER;
    }
    // Both are used as indices into per-slave tables.
    if ((id == eRV16_CFG_SLAVE_ID && value > kSlaveIdLimit) ||
        (id == eRV16_CFG_SLAVE_COUNT && value > kSlaveCountLimit)) {
        // The limits themselves are accepted: slave number 7 and slave count 8 pass, and so does a
        // count of 0.
        return eRV16_INVALID_VALUE;
    }
    // Clock and frame-rate codes that no master takes never reach the link.
    if ((id == eRV16_CFG_FREQ_SCD && !chip_library::link_codes::clockCode(value)) ||
        (id == eRV16_CFG_FREQ_AGS && !chip_library::link_codes::frameRateCode(value))) {
        return eRV16_INVALID_VALUE;
    }
    config_[index] = value;
    // The request is raised even when the new value equals the old one.
    if (id == eRV16_CFG_FREQ_SCD || id == eRV16_CFG_FREQ_AGS || id == eRV16_CFG_ENABLE_TTL) {
        internal_[eConfigPending] = 1;
    }
    return eRV16_OK;
}
