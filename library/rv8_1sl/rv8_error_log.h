// RV8 result codes: their texts and types, the mappings of BiSS status ids and calibration
// results onto them, and the error ring of one chip object.
#pragma once

#include <cstdint>
#include <string>

#include "RV8_1SL_interface.h"
#include "library/common/error_ring.h"

class RV8ErrorLog : public chip_library::ChipErrorLog<RV8_ErrorEnum, RV8_ErrorTypeEnum> {
public:
    /// The ring starts with "no last error logged"; the corrected-registers notice lists each
    /// corrected register on a line of its own as "Adr: 0x" and two hex digits.
    RV8ErrorLog();

    /// The standard text and type of a code; always 0. A code without a text gets " Error Text
    /// missing!" and leaves the type alone.
    static int eStandardError(RV8_ErrorEnum code, RV8_ErrorTypeEnum* type, std::string* text);
    /// BiSS call status id → result code.
    static RV8_ErrorEnum eConvertBissError(std::uint32_t status);
    /// Calibration result → result code.
    static RV8_ErrorEnum eConvertCalError(std::uint32_t calCode);
    /// Creates the named file, or empties the file of that name where it stands: 0, or 21 when it
    /// cannot be opened for writing.
    static int eGenerateErrorLog(const char* fileName);
    static const chip_library::ErrorTable& table();
};
