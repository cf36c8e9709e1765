/*
 * Gives result codes their texts and sorts failures by cause. A code selects its entry in a
 * constant table, which the error rings of the handles read through errorTable(). BiSS status ids
 * have a numbering of their own and go through convertBissError() to become NL codes. The two
 * failure tests ask the same question on either side of that conversion, one of the NL code and
 * one of the raw status.
 */
#include "library/nl_1sl/nl_error_log.h"

#include "library/common/access_fate.h"

namespace nl_1sl {

namespace {

using chip_library::ErrorText;

// An entry carries no code of its own: its position is the code, so entries cannot be reordered or
// removed. Entry 9 is the missing file, entry 10 the bad file format. The text of code 15 is one
// string split over two literals.
constexpr ErrorText kTexts[] = {
    {"Nothing to Report", 0},
    {"Use the handle returned by the Open function.", 3},
    {"Install FTDI interface drivers.", 4},
    {"Check wire connections and power supply. The interface driver used may have the wrong version.", 4},
    {"Interface not specified.", 5},
    {"Parameter not specified", 3},
    {"Address out of range.", 3},
    {"Value out of range.", 4},
    {"Check USB to interface connection.", 5},
    {"Check if file exists.", 4},
    {"Check file format.", 4},
    {"Insufficient permission to access file.", 4},
    {"Verification failed, check device connection.", 5},
    {"SPI communication failed, check wire connections and power supply.", 5},
    {"Select an interface before using this function.", 4},
    {"Corrected invalid RAM value corresponding to the Vt-specification. Use GetCorrectedRegisters to "
     "receive an array of affected registers",
     2},
    {"Failed communication to BiSS master, check the selected interface.", 5},
    {"BiSS communication failed, check wire connections and power supply.", 5},
    {"High speed USB device plugged into non high speed USB hub.", 4},
    {"Connected BiSS master not compatible, connect a BiSS adapter with min. Vt-QZ3", 5},
    {"Invalid address and/or access denied.", 4},
    {"Command execution error occurred. Please check the command status register for details.", 2},
    {"Command execution did not finish timely.", 4},
    {"Sensor data were invalid on readout.", 5},
    {"Address refused.", 4},
    {"Data request failed.", 5},
    {"Slave is busy with a request.", 5},
    {"Reading register values in SSI mode is not possible. Use NL_SwitchToBiss().", 4},
    {"No Vt-NL BiSS slaves detected yet.", 4},
    {"Invalid configuration for BiSS profile ID generation.", 2},
};

constexpr chip_library::ErrorTable kTable(kTexts, " Error Text missing!");

}  // namespace

const chip_library::ErrorTable& errorTable() {
    return kTable;
}

// The mapping loses detail: statuses 13 and 24 both come out as 17, while 12 becomes 16. Whoever
// has to tell such statuses apart must keep the status itself.
NL_ErrorEnum convertBissError(std::uint32_t status) {
    switch (status) {
        case 0:
            return eNL_OK;
        case 2:
            return eNL_DRIVER_NOT_FOUND;
        case 3:
            return eNL_INTERFACE_NOT_FOUND;
        case 8:
            return eNL_USB_ERROR;
        case 12:
            return eNL_MASTER_COMM_FAILED;
        case 14:
            return eNL_ACCESS_DENIED;
        default:
            return eNL_BISS_COMM_FAILED;
    }
}

bool adapterFailed(int code) {
    switch (code) {
        case eNL_INTERFACE_NOT_FOUND:
        case eNL_USB_ERROR:
        case eNL_MASTER_COMM_FAILED:
            return true;
        default:
            return false;
    }
}

bool adapterFailedStatus(int status) {
    return chip_library::accessFate(status) == chip_library::AccessFate::transferFailed;
}

}  // namespace nl_1sl
