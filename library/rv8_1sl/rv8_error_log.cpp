/*
 * Turns numeric results into RV8 codes and codes into texts. The two converters narrow BiSS status
 * ids and calibration results down to RV8_ErrorEnum, and the text table then supplies the wording
 * and type for such a code. The same table serves the static lookup and the log of each object, so
 * both word an error alike. The converters, the lookup and the file function are static and use no
 * object state.
 */
#include "library/rv8_1sl/rv8_error_log.h"

#include <fstream>

namespace {

using chip_library::ErrorText;

// The position of an entry is its code, so the order must follow RV8_ErrorEnum: entry 0 is
// success, entry 20 the corrected-registers notice, entry 21 the file permission error. Inserting
// or removing a line in the middle would shift every later text onto the wrong code; a new code
// goes at the end.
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
    {"Read the parameters of the addressed chip before zapping it.", 3},
};

// Built at compile time with static storage, so the reference that table() returns stays valid for
// the whole run.
constexpr chip_library::ErrorTable kTable(kTexts, " Error Text missing!");

}  // namespace

// A corrected register 2 is listed as "Adr: 0x02".
RV8ErrorLog::RV8ErrorLog()
    : ChipErrorLog(kTable, "no last error logged", eRV8_CORRECTED_REGISTERS, {"\nAdr: 0x", 2, ""}) {}

const chip_library::ErrorTable& RV8ErrorLog::table() {
    return kTable;
}

// Preset the type before the call, since a code without a text leaves it as it was.
int RV8ErrorLog::eStandardError(RV8_ErrorEnum code, RV8_ErrorTypeEnum* type, std::string* text) {
    return chip_library::standardError(kTable, code, type, text);
}

// Several ids share the default: status 1, for example, becomes eRV8_COMM_FAILED, and the original
// number is lost to the caller.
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

// Results without a case, such as 3, 5 or 7, count as a general calibration failure, so an unknown
// result never passes as success.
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

// Truncation discards whatever the named file held before.
int RV8ErrorLog::eGenerateErrorLog(const char* fileName) {
    if (fileName == nullptr || *fileName == '\0') {
        return eRV8_FILE_PERMISSION;
    }
    // The log file itself is created or emptied, in place; nothing is written to it.
    std::ofstream file(fileName, std::ios::out | std::ios::trunc);
    if (!file.is_open()) {
        return eRV8_FILE_PERMISSION;
    }
    file.close();
    // close() reports a failure through the stream state, so the state is read after it.
    return file.fail() ? eRV8_FILE_PERMISSION : 0;
}
