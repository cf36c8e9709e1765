#include "library/gx29_1sl/gx29_error_log.h"

namespace {

using chip_library::ErrorText;

constexpr ErrorText kTexts[] = {
    {"", 0},
    {"Use the handle returned by the Open function.", 3},
    {"Install FTDI interface drivers.", 4},
    {"Check wire connections and power supply.", 4},
    {"Interface not specified.", 5},
    {"Parameter not specified", 3},
    {"Address out of range.", 3},
    {"Value out of range.", 4},
    {"Check USB to interface connection.", 5},
    {"Check if file exists.", 4},
    {"Check file format.", 4},
    {"Verification failed, check device connection.", 5},
    {"Failed communication to BiSS master, check the selected interface.", 5},
    {"BiSS communication failed, check wire connections and power supply.", 5},
    {"Invalid address and/or access denied.", 4},
    {"SPI communication failed, check wire connections and power supply.", 5},
    {"High speed USB device plugged into non high speed USB hub.", 5},
    {"Connected BiSS-Master not compatible, connect a BiSS-Adapter with min. Vt-QZ3.", 5},
    {"Select an interface before using this function.", 5},
    {"Using GX29_ReadParam is not possible in SSI-mode. Use GX29_SwitchToBiSS.", 3},
    {"Insufficient permission to access file.", 4},
    {"Corrected invalid RAM value according to the Vt specification. Affected registers: ", 2},
    {"The chip revision is not supported by the library. It is strongly recommended not to use this library "
     "with "
     "this chip revision.",
     4},
    {"The chip revision is not known by the library. The library may work incorrectly.", 2},
    {"The revision used by the library does not match the revision of the chip. The library may work "
     "incorrectly.",
     2},
    {"Use the function GX29_ReadVersion to retrieve the revision and set it with GX29_UseRevision.", 4},
    {nullptr, 0},
    {"Vt-GX29 signaled a configuration error. Use GX29_WriteParams to write a valid configuration.", 4},
};

constexpr chip_library::ErrorTable kTable(kTexts, "Error text missing!");

}  // namespace

const chip_library::ErrorTable& gx29ErrorTable() {
    return kTable;
}
