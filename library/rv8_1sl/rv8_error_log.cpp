#include "library/rv8_1sl/rv8_error_log.h"

#include <cstdio>

#include "library/common/whole_file.h"
#include "library/rv8_1sl/rv8_data_class.h"

namespace {

using chip_library::ErrorText;

constexpr ErrorText kTexts[] = {
    {"Function call successful.", 0},
    {"Use the handle returned by the RV8_Open function.", 3},
    {"Install FTDI interface drivers.", 4},
    {"Check wire connections and power supply. The interface driver used may have the wrong version.", 4},
    {"Interface not specified.", 5},
    {"Parameter not specified", 3},
    {"Address out of range.", 3},
    {"Value out of range.", 4},
    {"Check USB to interface connection.", 5},
    {"Check if file exists.", 4},
    {"Check file format.", 4},
    {"Check device connection.", 5},
    {"Check device connection of the selected interface.", 5},
    {"Check interface to Vt-RV8 connection. Check power supply.", 5},
    {"Connect a BiSS-Adapter with Vt-QZ3Z or later.", 5},
    {"Select an interface before using this function.", 4},
    {"Check Zapping Voltage VZap.", 4},
    {"Writing Zap Register failed.", 4},
    {"Verification of ROM Registers to DLL failed, check DLL Parameters", 4},
    {"High speed USB device plugged into non high speed USB hub", 4},
    {"Corrected invalid RAM value according to the Vt specification. Affected registers: ", 2},
    {"Insufficient permission to access file.", 4},
    {"Calibration error: didn't measure at least one complete revolution because of a too slow rotation.", 4},
    {"Calibration error: too few measurements per revolution because of a too fast rotation.", 4},
    {"Calibration error: autogain is too low or too high.", 4},
    {"Unexpected filesize detected.", 2},
    {"Calibration error: a sensor error occurred during the acquisition.", 4},
    {"Calibration error: relative changes of offset parameter out of range.", 4},
    {"Calibration error: an error occured during the calibration procedure.", 4},
    {"Invalid address and/or access denied.", 4},
    {"Verification of RAM Registers to DLL failed, check DLL Parameters.", 4},
    {"RAM contains \"0\"-bits which are already zapped.", 4},
    {"Slow down the frame repetition rate (eRV8_CAL_FREQ_AGS) and/or reduce the system load of your PC.", 4},
    {"The TEST mode can only be changed when VZAP == VPD.", 4},
    {"Calibration error: relative changes of the parameter GCC out of range.", 4},
    {"Poor quality of acquired raw analog signals. A more constant velocity is needed for calibration.", 4},
    {"AGSMIN and AGSINFINITE are invalid frequency settings for calibration purposes.", 4},
};

constexpr chip_library::ErrorTable kTable(kTexts, " Error Text missing!");

}  // namespace

RV8ErrorLog::RV8ErrorLog() : ring_("no last error logged") {}

const chip_library::ErrorTable& RV8ErrorLog::table() {
    return kTable;
}

RV8_ErrorEnum RV8ErrorLog::eSetErrorLog(RV8_ErrorEnum code, bool ownText, RV8_ErrorTypeEnum type,
                                        const std::string& text, const RV8DataClass& image) {
    if (code == eRV8_OK) {
        return eRV8_OK;
    }
    if (ownText) {
        ring_.addGiven(code, type, text);
        return code;
    }
    std::string suffix;
    if (code == eRV8_CORRECTED_REGISTERS) {
        std::uint32_t flags[RV8DataClass::iDATA_MAX];
        image.eGetCorrectedRegisters(flags);
        for (int reg = 0; reg < RV8DataClass::iDATA_MAX; ++reg) {
            if (flags[reg] != 0) {
                char item[12];
                std::snprintf(item, sizeof item, "\nAdr: 0x%02X", static_cast<unsigned>(reg));
                suffix += item;
            }
        }
    }
    ring_.addStandard(code, kTable, suffix);
    return code;
}

int RV8ErrorLog::eGetErrorLog(RV8_ErrorEnum* code, RV8_ErrorTypeEnum* type, std::string* text) const {
    const chip_library::ErrorLogStruct& entry = ring_.newest();
    if (text != nullptr) {
        *text = entry.text;
    }
    if (code != nullptr) {
        *code = static_cast<RV8_ErrorEnum>(entry.code);
    }
    if (type != nullptr) {
        *type = static_cast<RV8_ErrorTypeEnum>(entry.type);
    }
    return 0;
}

int RV8ErrorLog::eStandardError(RV8_ErrorEnum code, RV8_ErrorTypeEnum* type, std::string* text) {
    if (text != nullptr) {
        *text = kTable.text(code);
    }
    if (const auto t = kTable.type(code); t && type != nullptr) {
        *type = static_cast<RV8_ErrorTypeEnum>(*t);
    }
    return 0;
}

RV8_ErrorEnum RV8ErrorLog::eConvertBissError(std::uint32_t status) {
    switch (status) {
        case 0:
            return eRV8_OK;
        case 2:
            return eRV8_DRIVER_NOT_FOUND;
        case 3:
            return eRV8_INTERFACE_NOT_FOUND;
        case 8:
            return eRV8_USB_ERROR;
        case 12:
            return eRV8_MASTER_COMM_FAILED;
        case 14:
            return eRV8_ACCESS_DENIED;
        case 19:
            return eRV8_FRAME_RATE_TOO_HIGH;
        default:
            return eRV8_COMM_FAILED;
    }
}

RV8_ErrorEnum RV8ErrorLog::eConvertCalError(std::uint32_t calCode) {
    switch (calCode) {
        case 0:
            return eRV8_OK;
        case 1:
            return eRV8_INVALID_PARAMETER;
        case 2:
            return eRV8_INVALID_VALUE;
        case 4:
            return eRV8_CAL_TOO_SLOW;
        case 6:
            return eRV8_CAL_TOO_FAST;
        case 8:
            return eRV8_CAL_POOR_SIGNALS;
        default:
            return eRV8_CAL_FAILED;
    }
}

int RV8ErrorLog::eGenerateErrorLog(const char* fileName) {
    return chip_library::writeFileWhole(fileName, "") ? 0 : eRV8_FILE_PERMISSION;
}
