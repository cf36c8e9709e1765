// The GX29 chip object's error ring and codes, without a link.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "library/gx29_1sl/gx29.h"
#include "library/gx29_1sl/gx29_error_log.h"
#include "library/gx29_1sl/gx_error_log.h"

namespace {

TEST(GX29Codes, TextsAndTypes) {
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
        {19, 3, "Using GX29_ReadParam is not possible in SSI-mode. Use GX29_SwitchToBiSS."},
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
         "Use the function GX29_ReadVersion to retrieve the revision and set it with GX29_UseRevision."},
        {27, 4,
         "Vt-GX29 signaled a configuration error. Use GX29_WriteParams to write a valid configuration."},
    };
    GX29Class chip(nullptr);
    for (const Case& c : cases) {
        EXPECT_EQ(chip.eSetErrorLog(c.code), c.code);
        EXPECT_EQ(chip.errorLog().newest().code, c.code);
        EXPECT_EQ(chip.errorLog().newest().type, c.type) << c.code;
        EXPECT_EQ(chip.errorLog().newest().text, c.text) << c.code;
    }
    // 26 and codes above 27: the missing text, the entry's type as it was.
    for (const int code : {26, 28, 1000}) {
        chip.eSetErrorLog(code);
        EXPECT_EQ(chip.errorLog().newest().text, "Error text missing!");
    }
    GX29Class fresh(nullptr);
    fresh.eSetErrorLog(26);
    EXPECT_EQ(fresh.errorLog().newest().type, 0);
    EXPECT_EQ(fresh.eSetErrorLog(0), 0);
    EXPECT_EQ(fresh.errorLog().ring().count(), 1u);
}

TEST(GX29Codes, CorrectedRegisterListAndItsBoundedCopy) {
    GX29Class chip(nullptr);
    ASSERT_EQ(chip.data().UseRevision(0x9041), 0);
    ASSERT_EQ(chip.data().SetRegisterWord(0x000C, 0x0013, false), 21);
    ASSERT_EQ(chip.data().SetRegisterWord(0x001E, 0x0400, false), 21);
    chip.eSetErrorLog(21);
    const std::string base =
        "Corrected invalid RAM value according to the Vt specification. Affected registers: ";
    EXPECT_EQ(chip.errorLog().newest().text, base + "\n 0x000C \n 0x001E ");

    // Twenty flagged words: the copy for 256 bytes keeps whole lines only.
    for (std::uint32_t a = 0x4010; a <= 0x4018; a += 4) {
        chip.data().SetRegisterWord(a, 0xFFFF, false);
    }
    for (std::uint32_t a : {0x400Au, 0x400Cu, 0x400Eu, 0x4012u, 0x4016u, 0x401Au, 0x401Cu, 0x4030u, 0x4032u,
                            0x4038u, 0x0200u, 0x0400u, 0x0000u, 0x0022u, 0x070Cu}) {
        chip.data().SetRegisterWord(a, 0xFFFF, false);
    }
    chip.eSetErrorLog(21);
    const std::string& full = chip.errorLog().newest().text;
    const std::string cut = gx::boundedErrorText(full, 256);
    EXPECT_LE(cut.size(), 255u);
    EXPECT_EQ(full.compare(0, cut.size(), cut), 0);
    EXPECT_EQ(full[cut.size()], '\n');
    EXPECT_EQ(cut.back(), ' ');
    EXPECT_EQ((cut.size() - base.size()) % 9, 0u);
    EXPECT_EQ(gx::boundedErrorText("short", 256), "short");
}

TEST(GX29Codes, BissStatusMapping) {
    for (std::uint32_t status = 0; status <= 30; ++status) {
        int expected = 13;
        if (status == 0 || status == 2 || status == 3 || status == 8 || status == 12 || status == 14 ||
            status == 20) {
            expected = static_cast<int>(status);
        } else if (status == 24) {
            expected = 14;
        }
        EXPECT_EQ(gx::convertBissStatus(status), expected) << status;
    }
    EXPECT_EQ(gx::convertBissStatus(0xFFFFFFFFu), 13);
}

TEST(GX29Chip, ImageOperationsWithoutALink) {
    GX29Class chip(nullptr);
    std::uint32_t high = 7, low = 7, v = 0;
    EXPECT_EQ(chip.eGetParam(28, &high, &low), 25);
    EXPECT_EQ(chip.eGetParam(312, &high, &low), 0);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(low, 0u);
    EXPECT_EQ(chip.eGetParam(326, &high, &low), 5);
    EXPECT_EQ(chip.eValueOfUsedRevision(&v), 25);
    EXPECT_EQ(chip.eUseRevision(0x7123), 0);
    EXPECT_EQ(chip.eGetParam(314, &high, &low), 5);
    EXPECT_EQ(chip.eUseRevision(0x9121), 0);
    ASSERT_EQ(chip.data().SetParamInImage(58, 0x2, 0x1, nullptr, nullptr), 0);
    EXPECT_EQ(chip.eGetParam(58, &high, &low), 0);
    EXPECT_EQ(high, 2u);
    EXPECT_EQ(low, 1u);
    std::int32_t word = 0;
    EXPECT_EQ(chip.eGetRegister(0x003E, &word), 0);
    EXPECT_EQ(word, 0);
    EXPECT_EQ(chip.eGetRegister(0x003C, &word), 0);
    EXPECT_EQ(word, 2);
    EXPECT_EQ(chip.eGetRegister(0xE002, &word), 0);
    EXPECT_EQ(chip.eGetRegister(0x4100, &word), 6);
    // A fresh object counts one slave.
    EXPECT_EQ(chip.eGetConfig(3, &v), 0);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(chip.eSetConfig(10, 1), 5);
    EXPECT_EQ(chip.eSetConfig(9, 5), 0);
    EXPECT_TRUE(chip.bankAccess());
}

}  // namespace
