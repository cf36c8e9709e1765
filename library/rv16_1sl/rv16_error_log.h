// RV16 result codes: their texts and types, the mappings of BiSS status ids and calibration
// codes onto them, and the error ring of one chip object.
#pragma once

#include <cstdint>
#include <string>

#include "RV16_1SL_interface.h"
#include "library/common/error_ring.h"

class RV16DataClass;

class RV16ErrorLog {
public:
    RV16ErrorLog();

    /// Records a failure and returns `code` (code 0 records nothing). With `useGivenText` the
    /// entry takes `text` and `type`; otherwise the code's standard text and type, and for the
    /// corrected-registers notice the list of the image's corrected registers after it.
    RV16_ErrorEnum eSetErrorLog(RV16_ErrorEnum code, bool useGivenText, RV16_ErrorTypeEnum type,
                                const std::string& text, const RV16DataClass& image);
    /// The newest entry; always 0.
    int eGetErrorLog(RV16_ErrorEnum* code, RV16_ErrorTypeEnum* type, std::string* text) const;
    const chip_library::ErrorLogStruct& newest() const { return ring_.newest(); }
    const chip_library::ErrorRing& ring() const { return ring_; }

    /// The standard text and type of a code; always 0. A code without a text gets "Error text
    /// missing!" and leaves the type alone.
    static int eStandardError(RV16_ErrorEnum code, RV16_ErrorTypeEnum* type, std::string* text);
    /// BiSS call status id → result code.
    static RV16_ErrorEnum eConvertBissError(std::uint32_t status);
    /// Calibration result → result code.
    static RV16_ErrorEnum eConvertCalError(std::uint32_t calCode);
    static const chip_library::ErrorTable& table();

private:
    chip_library::ErrorRing ring_;
};
