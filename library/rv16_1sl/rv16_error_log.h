// RV16 result codes: their texts and types, the mappings of BiSS status ids and calibration
// codes onto them, and the error ring of one chip object.
#pragma once

#include <cstdint>
#include <string>

#include "RV16_1SL_interface.h"
#include "library/common/error_ring.h"

class RV16ErrorLog : public chip_library::ChipErrorLog<RV16_ErrorEnum, RV16_ErrorTypeEnum> {
public:
    /// The ring starts with "no last error logged"; the corrected-registers notice lists each
    /// corrected register as "\n 0x" and two hex digits and a blank.
    RV16ErrorLog();

    /// The standard text and type of a code; always 0. A code without a text gets "Error text
    /// missing!" and leaves the type alone.
    static int eStandardError(RV16_ErrorEnum code, RV16_ErrorTypeEnum* type, std::string* text);
    /// BiSS call status id → result code.
    static RV16_ErrorEnum eConvertBissError(std::uint32_t status);
    /// Calibration result → result code.
    static RV16_ErrorEnum eConvertCalError(std::uint32_t calCode);
    static const chip_library::ErrorTable& table();
};
