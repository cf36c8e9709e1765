// The result codes 1 to 25 that the GX chip libraries share, with their types and texts; the
// chip's name (for example "GX29") stands in the texts of codes 19 and 25.
#pragma once

#include <string>
#include <vector>

namespace test_gx {

// One row is what a test expects to find in the newest log entry after the code is logged.
struct CodeCase {
    int code;
    // The shared rows use types 2 to 5; a chip's own test can add others, as GX39 does with 0 for
    // a code without a text.
    int type;
    std::string text;
};

// Returns a fresh vector by value, so a caller can append its chip's own codes, from 26 on in the
// GX39 test, without changing what another test gets.
inline std::vector<CodeCase> sharedCodeCases(const std::string& chip) {
    // Texts are compared whole, so spaces and full stops count. Code 21 ends in a space because
    // the register list follows straight after it, and code 5 has no full stop.
    return {
        {1, 3, "Use the handle returned by the Open function."},
        {2, 4, "Install FTDI interface drivers."},
        {3, 4, "Check wire connections and power supply."},
        {4, 5, "Interface not specified."},
        {5, 3, "Parameter not specified"},
        {6, 3, "Address out of range."},
        {7, 4, "Value out of range."},
        {8, 5, "Check USB to interface connection."},
        {9, 4, "Check if file exists."},
        {10, 4, "Check file format."},
        {11, 5, "Verification failed, check device connection."},
        {12, 5, "Failed communication to BiSS master, check the selected interface."},
        {13, 5, "BiSS communication failed, check wire connections and power supply."},
        {14, 4, "Invalid address and/or access denied."},
        {15, 5, "SPI communication failed, check wire connections and power supply."},
        {16, 5, "High speed USB device plugged into non high speed USB hub."},
        {17, 5, "Connected BiSS-Master not compatible, connect a BiSS-Adapter with min. Vt-QZ3."},
        {18, 5, "Select an interface before using this function."},
        {19, 3, "Using " + chip + "_ReadParam is not possible in SSI-mode. Use " + chip + "_SwitchToBiSS."},
        {20, 4, "Insufficient permission to access file."},
        {21, 2, "Corrected invalid RAM value according to the Vt specification. Affected registers: "},
        {22, 4,
         "The chip revision is not supported by the library. It is strongly recommended not to use this "
         "library with this chip revision."},
        {23, 2, "The chip revision is not known by the library. The library may work incorrectly."},
        {24, 2,
         "The revision used by the library does not match the revision of the chip. The library may work "
         "incorrectly."},
        {25, 4,
         "Use the function " + chip + "_ReadVersion to retrieve the revision and set it with " + chip +
             "_UseRevision."},
    };
}

/// The text of the chip's configuration-error code.
inline std::string configurationErrorText(const std::string& chip) {
    // The chip name goes in twice: "GX39" gives "Vt-GX39 signaled" and "GX39_WriteParams". The
    // GX39 test expects this text for code 26 with type 4.
    return "Vt-" + chip + " signaled a configuration error. Use " + chip +
           "_WriteParams to write a valid configuration.";
}

}  // namespace test_gx
