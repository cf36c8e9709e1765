// RV result codes: their texts and types, the mappings of BiSS status ids and calibration
// statuses onto them, and the error ring of one chip object.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "RV_1SL_interface.h"
#include "library/common/error_ring.h"

class RVErrorLog {
public:
    RVErrorLog();

    /// Records a failure and returns `code` (code 0 records nothing). With `useGivenText` the
    /// entry takes `text` and `type`; otherwise the code's standard text and type, and for the
    /// corrected-registers notice one line per flagged register of `corrected` after it.
    RV_ErrorEnum eSetErrorLog(RV_ErrorEnum code, bool useGivenText, RV_ErrorTypeEnum type,
                              const std::string& text, std::span<const std::uint32_t> corrected);
    /// The newest entry; always 0.
    int eGetErrorLog(RV_ErrorEnum* code, RV_ErrorTypeEnum* type, std::string* text) const;
    const chip_library::ErrorLogStruct& newest() const { return ring_.newest(); }
    const chip_library::ErrorRing& ring() const { return ring_; }

    /// BiSS call status id → result code.
    static RV_ErrorEnum eConvertBissError(std::uint32_t status);
    /// Calibration status → result code.
    static RV_ErrorEnum eConvertCalError(std::uint32_t status);
    static const chip_library::ErrorTable& table();

private:
    chip_library::ErrorRing ring_;
};
