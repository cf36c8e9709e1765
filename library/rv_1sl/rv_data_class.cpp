/*
 * Packs parameters into byte registers of an in-memory chip image, reads them back, and holds the
 * configuration values used for the link. A parameter write is checked against its field width,
 * split into bytes by the shared field helper, and each byte is stored through eSetRamValue, so
 * the fixed bits of registers 2 and 15 hold whether a caller writes a parameter or a whole
 * register. Reads take the same definition table, which the constructor must fill first.
 * Configuration values sit in a separate array, and changing the clock or frame rate also flags
 * the frame set-up to be redone. Nothing here performs chip access.
 */
#include "library/rv_1sl/rv_data_class.h"

#include "library/common/link_codes.h"

namespace {

using chip_library::register_fields::lowMask;

constexpr std::uint32_t kRegister2FixedBit = 0x80u;  // register 2 bit 7 always reads 1
constexpr std::uint32_t kRegister15Kept = 0x81u;     // register 15: only bits 7 and 0

}  // namespace

RVDataClass::RVDataClass() {
    vSetParamDefs();
    vSetConfigDefs();
    calCfg_ = {2, 99, 0, 4096, 1, 1};
}

void RVDataClass::vSetParamDefs() {
    // register, most significant bit, width; {0, 0, 0}: no bits
    static constexpr ParamDef kDefs[kParamCount] = {
        {0, 7, 2},    {0, 5, 6},   {1, 7, 1},   {1, 6, 7},   {2, 6, 7},    //  0.. 4
        {3, 7, 1},    {3, 6, 7},   {4, 7, 1},   {4, 6, 1},   {4, 4, 1},    //  5.. 9
        {4, 3, 4},    {5, 7, 1},   {5, 6, 1},   {5, 5, 2},   {5, 3, 2},    // 10..14
        {5, 1, 2},    {6, 7, 8},   {7, 7, 8},   {8, 7, 2},   {8, 5, 1},    // 15..19
        {8, 4, 1},    {8, 3, 1},   {8, 2, 1},   {8, 1, 2},   {9, 7, 8},    // 20..24
        {10, 7, 7},   {10, 0, 1},  {11, 7, 8},  {12, 7, 8},  {13, 7, 8},   // 25..29
        {14, 7, 8},   {0, 0, 0},   {0, 0, 0},   {15, 0, 1},  {0, 0, 0},    // 30..34
        {0, 0, 0},    {0, 0, 0},   {118, 7, 8}, {119, 7, 1}, {119, 6, 1},  // 35..39
        {119, 5, 1},  {119, 4, 1}, {119, 3, 1}, {119, 0, 1}, {0, 0, 0},    // 40..44
        {0, 0, 0},    {0, 0, 0},   {0, 0, 0},   {124, 0, 1}, {125, 7, 8},  // 45..49
        {127, 7, 16},                                                      // 50
    };
    for (int i = 0; i < kParamCount; ++i) {
        paramDefs_[i] = kDefs[i];
    }
}

void RVDataClass::vSetConfigDefs() {
    // The defaults go straight into the array, so they pass no range check and leave
    // eConfigPending as it was.
    config_.fill(0);
    config_[eRV_SLAVECOUNT] = 1;
    config_[eRV_FREQS] = 2;
    config_[eRV_FREQ_AGS] = 99;
}

// The table is indexed by the enumerator's value, so its order must match RV_ConfigDataEnum. The
// id is not checked and must be below kConfigCount.
const char* RVDataClass::keyName(RV_ConfigDataEnum id) {
    static constexpr const char* kKeys[kConfigCount] = {
        "eRV_CHIPVERSION",      "eRV_USEUSB",     "eRV_USELPT", "eRV_MASTERVER", "eRV_MASTERREV",
        "eRV_SENSID",           "eRV_SLAVECOUNT", "eRV_FREQS",  "eRV_FREQ_AGS",  "eRV_READ_STATUS_ENABLE",
        "eRV_READ_GAIN_ENABLE",
    };
    return kKeys[static_cast<std::size_t>(id)];
}

// ---- Field packing and extraction -------------------------------------------------------------

std::uint32_t RVDataClass::ulExtractData(std::uint8_t reg, std::uint8_t msb, std::uint8_t width) const {
    return chip_library::extractField(image_, {reg, msb, width, false});
}

// The result of each byte store is dropped and marking is off, so a corrected flag set by an
// earlier marked store survives a parameter write.
void RVDataClass::vUpdateData(std::uint8_t reg, std::uint8_t msb, std::uint8_t width, std::uint32_t value,
                              std::uint8_t* registerCount) {
    // The chip's rules for registers 2 and 15 apply silently.
    const std::uint8_t count = chip_library::updateField(
        image_, {reg, msb, width, false}, value,
        [this](std::uint8_t r, std::uint32_t byte) { eSetRamValue(r, byte, false); });
    if (registerCount != nullptr) {
        *registerCount = count;
    }
}

// ---- Parameters ------------------------------------------------------------------------------

RV_ErrorEnum RVDataClass::eSetParam(RV_ParamEnum id, std::uint32_t value, std::uint8_t* firstRegister,
                                    std::uint8_t* registerCount) {
    if (static_cast<std::uint32_t>(id) >= kParamCount) {
        return eRV_INVALID_PARAMETER;
    }
    const ParamDef& d = paramDefs_[id];
    // Refused before the image is touched: parameter 1 is 6 bits wide, so 63 is accepted and 64 is
    // not.
    if (value > lowMask(d.width)) {
        return eRV_INVALID_VALUE;
    }
    std::uint8_t count = 0;
    vUpdateData(d.reg, d.msb, d.width, value, &count);
    if (registerCount != nullptr) {
        *registerCount = count;
    }
    // A field continues downwards from d.reg, so the lowest register follows from the count:
    // parameter 50 starts at 127 and spans 2 registers, giving 127 - 2 + 1 = 126. With no register
    // touched, d.reg itself is reported.
    if (firstRegister != nullptr) {
        *firstRegister = count == 0 ? d.reg : static_cast<std::uint8_t>(d.reg - count + 1);
    }
    return eRV_OK;
}

RV_ErrorEnum RVDataClass::eGetParam(RV_ParamEnum id, std::uint32_t* value) const {
    if (static_cast<std::uint32_t>(id) >= kParamCount) {
        return eRV_INVALID_PARAMETER;
    }
    // A null pointer is accepted and turns the call into a check of the id alone.
    if (value != nullptr) {
        const ParamDef& d = paramDefs_[id];
        *value = ulExtractData(d.reg, d.msb, d.width);
    }
    return eRV_OK;
}

std::uint32_t RVDataClass::valueOf(RV_ParamEnum id) const {
    // The zero stays in place when eGetParam refuses the id, so a caller cannot tell that case
    // from a stored 0.
    std::uint32_t value = 0;
    eGetParam(id, &value);
    return value;
}

RV_ErrorEnum RVDataClass::eGetZapParam(RV_ParamEnum id, std::uint32_t* value) const {
    const auto p = static_cast<std::uint32_t>(id);
    // Only these parameters lie in registers with OTP cells.
    if (!(p <= 28 || p == 49 || p == 50)) {
        return eRV_INVALID_PARAMETER;
    }
    const ParamDef& d = paramDefs_[p];
    // Both shifts keep neighbouring registers adjacent, so a field across two registers reads
    // correctly from the copy: parameter 50 at 127 and 126 is read from 31 and 30.
    const std::uint8_t copy =
        p >= 49 ? static_cast<std::uint8_t>(d.reg - 96) : static_cast<std::uint8_t>(d.reg + 16);
    if (value != nullptr) {
        *value = ulExtractData(copy, d.msb, d.width);
    }
    return eRV_OK;
}

// ---- Registers -------------------------------------------------------------------------------

RV_ErrorEnum RVDataClass::eSetRamValue(std::uint32_t address, std::uint32_t value, bool markCorrections) {
    if (address >= static_cast<std::uint32_t>(iDATA_MAX)) {
        return eRV_INVALID_ADDRESS;
    }
    if (value > 0xFFu) {  // the chip's registers are bytes
        return eRV_INVALID_VALUE;
    }
    // Clearing first lets a later acceptable value remove the flag left by an earlier corrected
    // one.
    if (markCorrections) {
        corrected_[address] = 0;
    }
    RV_ErrorEnum result = eRV_OK;
    // For example, 0x05 for register 2 is stored as 0x85, and 0xFF for register 15 as 0x81; both
    // return eRV_CORRECTED_REGISTERS, which reports a changed value, not a refused one.
    if (address == 2 && (value & kRegister2FixedBit) == 0) {
        value |= kRegister2FixedBit;
        result = eRV_CORRECTED_REGISTERS;
    } else if (address == 15 && (value & ~kRegister15Kept) != 0) {
        value &= kRegister15Kept;
        result = eRV_CORRECTED_REGISTERS;
    }
    if (result != eRV_OK && markCorrections) {
        corrected_[address] = 1;
    }
    image_[address] = value;
    return result;
}

// ---- Configuration values and backups --------------------------------------------------------

RV_ErrorEnum RVDataClass::eSetCfgValue(RV_ConfigDataEnum id, std::uint32_t value) {
    const auto index = static_cast<std::uint32_t>(id);
    if (index >= static_cast<std::uint32_t>(kConfigCount)) {
        return eRV_INVALID_PARAMETER;
    }
    // Both are used as indices into the frame's channels and the calibration channels.
    if ((id == eRV_SENSID && value > kSlaveIdLimit) || (id == eRV_SLAVECOUNT && value > kSlaveCountLimit)) {
        return eRV_INVALID_VALUE;
    }
    // Clock and frame-rate codes that no master takes never reach the link (nor a library
    // configuration file that holds one).
    if ((id == eRV_FREQS && !chip_library::link_codes::clockCode(value)) ||
        (id == eRV_FREQ_AGS && !chip_library::link_codes::frameRateCode(value))) {
        return eRV_INVALID_VALUE;
    }
    config_[index] = value;
    // The flag is raised even when the stored value equals the old one.
    if (id == eRV_FREQS || id == eRV_FREQ_AGS) {
        internal_[eConfigPending] = 1;
    }
    return eRV_OK;
}
