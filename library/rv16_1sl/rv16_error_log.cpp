/*
 * Gives each RV16 result code its text and type, and folds two foreign number sets, BiSS call
 * statuses and calibration results, into those same codes. One constant table backs the static
 * lookup, the table accessor and the error ring of each log object, so they agree on the wording.
 * The two converters use no table and no object; what they return can then be logged or looked up
 * like a result of the chip code itself.
 */
#include "library/rv16_1sl/rv16_error_log.h"

namespace {

using chip_library::ErrorText;

// The entries carry no code, so their position is what ties a text to its code: a new entry
// belongs at the place of its enumerator, and one put in the middle shifts those after it. The
// number beside each text is its type.
constexpr ErrorText kTexts[] = {
    {"Function call successful.", 0},
    {"Use the handle returned by the RV16_Open function.", 3},
    {"Install FTDI interface drivers.", 4},
    {"Check wire connections and power supply. The interface driver used may have the wrong version.", 5},
    {"Interface not specified.", 4},
    {"Parameter not specified", 3},
    {"Address out of range.", 3},
    {"Value out of range.", 4},
    {"Check USB to interface connection.", 5},
    {"Check if file exists.", 4},
    {"Check file format.", 4},
    {"Check device connection.", 5},
    {"Check device connection of the selected interface.", 5},
    {"Check interface to Vt-RV16 connection. Check power supply.", 5},
    {"Connect a BiSS-Adapter with Vt-QZ3Z or later.", 5},
    {"Select an interface before using this function.", 4},
    {"Check Zapping Voltage VZap.", 4},
    {"Writing Zap Register failed.", 4},
    {"Verification of RAM Registers to DLL failed, check DLL Parameters.", 4},
    {"Verification of ROM Registers with expected values failed.", 4},
    {"High speed USB device plugged into non high speed USB hub.", 4},
    {"Invalid address and/or access denied.", 4},
    {"Insufficient permission to access file.", 4},
    {"RAM contains \"0\"-bits which are already zapped.", 4},
    {"Reduce Frame Repetition Rate (eRV16_CAL_FREQ_AGS).", 4},
    {"Corrected invalid RAM value according to the chip's specification. Corrected registers: ", 2},
    {"Calibration error: didn't measure at least one complete revolution because of a too slow rotation.", 4},
    {"Calibration error: too few measurements per revolution because of a too fast rotation.", 4},
    {"Calibration error: a sensor error occurred during the acquisition.", 4},
    {"Calibration failed: an error occurred during the calibration procedure.", 4},
    {"Calibration error: Autogain is too low or too high.", 4},
    {"Calibration error: relative changes of an offset parameter out of range.", 4},
    {"Calibration error: relative changes of the parameter GCC out of range.", 4},
    {"Calibration error: relative changes of the parameter HARMCAL is too low or too high.", 4},
    {"The TEST mode can only be changed when VZAP == VPD.", 4},
    {"AGSMIN and AGSINFINITE are invalid frequency settings for calibration purposes.", 4},
    {"Read the parameters of the addressed chip before zapping it.", 3},
};

constexpr chip_library::ErrorTable kTable(kTexts, "Error text missing!");

}  // namespace

// By the format given here, corrected registers 5 and 18 are listed as "\n 0x05 \n 0x12 ", behind
// a text that already ends in a colon and a blank.
RV16ErrorLog::RV16ErrorLog()
    : ChipErrorLog(kTable, "no last error logged", eRV16_CORRECTED_REGISTERS, {"\n 0x", 2, " "}) {}

const chip_library::ErrorTable& RV16ErrorLog::table() {
    return kTable;
}

int RV16ErrorLog::eStandardError(RV16_ErrorEnum code, RV16_ErrorTypeEnum* type, std::string* text) {
    return chip_library::standardError(kTable, code, type, text);
}

// Only status 0 becomes eRV16_OK. A number without a case, such as 7, becomes eRV16_COMM_FAILED,
// so an unknown status cannot pass as success.
RV16_ErrorEnum RV16ErrorLog::eConvertBissError(std::uint32_t status) {
    switch (status) {
        case 0:
            return eRV16_OK;
        case 2:
            return eRV16_DRIVER_NOT_FOUND;
        case 3:
            return eRV16_INTERFACE_NOT_FOUND;
        case 5:
            return eRV16_INVALID_PARAMETER;
        case 8:
            return eRV16_USB_ERROR;
        case 12:
            return eRV16_MASTER_COMM_FAILED;
        case 14:
            return eRV16_ACCESS_DENIED;
        case 19:
            return eRV16_FRAME_RATE_TOO_HIGH;
        default:
            return eRV16_COMM_FAILED;
    }
}

// Codes 3 and 5 have no case and end as eRV16_CAL_FAILED, as does anything above 6. The parameter
// is unsigned, so a negative number handed in turns into a large one and lands there too.
RV16_ErrorEnum RV16ErrorLog::eConvertCalError(std::uint32_t calCode) {
    switch (calCode) {
        case 0:
            return eRV16_OK;
        case 1:
            return eRV16_INVALID_PARAMETER;
        case 2:
            return eRV16_INVALID_VALUE;
        case 4:
            return eRV16_CAL_TOO_SLOW;
        case 6:
            return eRV16_CAL_TOO_FAST;
        default:
            return eRV16_CAL_FAILED;
    }
}
