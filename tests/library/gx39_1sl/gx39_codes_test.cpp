// The GX39 codes, their texts and types, and the corrected-register list of code 21.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/gx29_1sl/gx_error_log.h"
#include "library/gx39_1sl/gx39.h"
#include "library/gx39_1sl/gx39_error_log.h"

namespace {

TEST(GX39Codes, TextsAndTypes) {
    struct Case {
        int code;
        int type;
        const char* text;
    };
    const Case cases[] = {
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
        {19, 3, "Using GX39_ReadParam is not possible in SSI-mode. Use GX39_SwitchToBiSS."},
        {20, 4, "Insufficient permission to access file."},
        {21, 2, "Corrected invalid RAM value according to the Vt specification. Affected registers: "},
        {22, 4,
         "The chip revision is not supported by the library. It is strongly recommended not to use this "
         "library "
         "with this chip revision."},
        {23, 2, "The chip revision is not known by the library. The library may work incorrectly."},
        {24, 2,
         "The revision used by the library does not match the revision of the chip. The library may work "
         "incorrectly."},
        {25, 4,
         "Use the function GX39_ReadVersion to retrieve the revision and set it with GX39_UseRevision."},
        {26, 4,
         "Vt-GX39 signaled a configuration error. Use GX39_WriteParams to write a valid configuration."},
        {27, 0, "Error text missing!"},  // a fresh slot: its type stays 0
    };
    GX39Class chip(nullptr);
    for (const Case& c : cases) {
        EXPECT_EQ(chip.eSetErrorLog(c.code), c.code);
        EXPECT_EQ(chip.errorLog().newest().code, c.code);
        EXPECT_EQ(chip.errorLog().newest().type, c.type) << c.code;
        EXPECT_EQ(chip.errorLog().newest().text, c.text) << c.code;
    }
    EXPECT_EQ(chip.eSetErrorLog(0), 0);
    EXPECT_EQ(chip.errorLog().newest().code, 27);
}

TEST(GX39Codes, CorrectedRegisterList) {
    std::vector<std::uint8_t> flags(gx::kImageWordCount, 0);
    flags[0x20] = 1;
    flags[0x21] = 1;
    gx::ErrorLog log(gx39ErrorTable());
    EXPECT_EQ(log.log(21, flags), 21);
    EXPECT_EQ(log.newest().text,
              "Corrected invalid RAM value according to the Vt specification. Affected registers: "
              "\n 0x0040 \n 0x0042 ");
}

}  // namespace
