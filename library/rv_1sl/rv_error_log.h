// RV result codes: their texts and types, the mappings of BiSS status ids and calibration
// statuses onto them, and the error ring of one chip object.
#pragma once

#include <cstdint>
#include <string>

#include "RV_1SL_interface.h"
#include "library/common/error_ring.h"

class RVErrorLog : public chip_library::ChipErrorLog<RV_ErrorEnum, RV_ErrorTypeEnum> {
public:
    /// The ring starts with "no last error logged"; the corrected-registers notice lists each
    /// corrected register on a line of its own as "Adr: 0x" and two hex digits.
    RVErrorLog();

    /// BiSS call status id → result code.
    static RV_ErrorEnum eConvertBissError(std::uint32_t status);
    /// Calibration status → result code.
    static RV_ErrorEnum eConvertCalError(std::uint32_t status);
    static const chip_library::ErrorTable& table();
};
