// RV8 result codes: their texts and types, the mappings of BiSS status ids and calibration
// results onto them, and the error ring of one chip object.
#pragma once

#include <cstdint>
#include <string>

#include "RV8_1SL_interface.h"
#include "library/common/error_ring.h"

class RV8DataClass;

class RV8ErrorLog {
public:
    RV8ErrorLog();

    /// Records a failure and returns `code` (code 0 records nothing). With `ownText` the entry
    /// takes `text` and `type`; otherwise the code's standard text and type, and for the
    /// corrected-registers notice the image's corrected registers after it, one per line.
    RV8_ErrorEnum eSetErrorLog(RV8_ErrorEnum code, bool ownText, RV8_ErrorTypeEnum type,
                               const std::string& text, const RV8DataClass& image);
    /// The newest entry; always 0.
    int eGetErrorLog(RV8_ErrorEnum* code, RV8_ErrorTypeEnum* type, std::string* text) const;
    const chip_library::ErrorLogStruct& newest() const { return ring_.newest(); }
    const chip_library::ErrorRing& ring() const { return ring_; }

    /// The standard text and type of a code; always 0. A code without a text gets " Error Text
    /// missing!" and leaves the type alone.
    static int eStandardError(RV8_ErrorEnum code, RV8_ErrorTypeEnum* type, std::string* text);
    /// BiSS call status id → result code.
    static RV8_ErrorEnum eConvertBissError(std::uint32_t status);
    /// Calibration result → result code.
    static RV8_ErrorEnum eConvertCalError(std::uint32_t calCode);
    /// Creates or empties the named file: 0, or 21 when it cannot be written.
    static int eGenerateErrorLog(const char* fileName);
    static const chip_library::ErrorTable& table();

private:
    chip_library::ErrorRing ring_;
};
