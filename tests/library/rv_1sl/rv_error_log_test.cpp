/*
 * Tests how failures become codes, texts and log entries. Fixed tables give the text and type of a
 * code, two mappings turn BiSS and calibration statuses into library codes, and a ring keeps the
 * logged failures. A logged code is looked up in the same text table that the first test compares
 * word for word, so the ring tests rely on that one. Logs are built per test and share no state.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "library/rv_1sl/rv_error_log.h"

namespace {

// Shared by codes 26 and 29. It must be defined above kCodes, which keeps pointers into it:
// objects in one source file are initialised in the order they are written.
const std::string kPoorSignal =
    "Poor quality of acquired raw analog signals. A more constant velocity is needed for calibration.";

struct CodeCase {
    int code;
    const char* text;
    // Number of the error type. The ring tests below tie two of them to names: 4, the type of code
    // 15, is an error, and 2, the type of code 24, is a notice.
    int type;
};

// One row for each code from 0 to 34. Texts must match to the letter, including the blank that
// ends the text of code 24, where the list of registers is appended.
const CodeCase kCodes[] = {
    {0, "Function call successful.", 0},
    {1, "Use the handle returned by the RV_Open function.", 3},
    {2, "Install FTDI interface drivers.", 4},
    {3, "Check wire connections and power supply. The interface driver used may have the wrong version.", 4},
    {4, "Interface not specified.", 5},
    {5, "Parameter not specified", 3},
    {6, "Address out of range.", 3},
    {7, "Value out of range.", 4},
    {8, "Check USB to interface connection.", 5},
    {9, "Check if file exists.", 4},
    {10, "Check file format.", 4},
    {11, "Check device connection.", 5},
    {12, "Check device connection of the selected interface.", 5},
    {13, "Check interface to Vt-RV connection. Check power supply.", 5},
    {14, "Connect a BiSS-Adapter with Vt-QZ3Z or later.", 5},
    {15, "Select an interface before using this function.", 4},
    {16, "Check Zapping Voltage VZap.", 4},
    {17, "Writing Zap Register failed.", 4},
    {18, "Verification of RAM Registers to DLL failed, check DLL Parameters.", 4},
    {19, "Verification of Rom Registers with expected values failed.", 4},
    {20, "High speed USB device plugged into non high speed USB hub", 4},
    {21, "RAM contains \"0\"-bits which are already zapped.", 4},
    {22, "Invalid address and/or access denied.", 4},
    {23, "Insufficient permission to access file.", 4},
    {24, "Corrected invalid RAM value according to the Vt specification. Affected registers: ", 2},
    {25, "The TEST mode can only be changed when VZAP == VPD.", 4},
    {26, kPoorSignal.c_str(), 4},
    {27, "Calibration error: an error occured during the calibration procedure.", 4},
    {28, "Calibration error: a sensor error occurred during the acquisition.", 4},
    {29, kPoorSignal.c_str(), 4},
    {30, "Calibration error: didn't measure at least one complete revolution because of a too slow rotation.",
     4},
    {31, "Calibration error: too few measurements per revolution because of a too fast rotation.", 4},
    {32, "Calibration error: autogain is too low or too high.", 4},
    {33, "Calibration error: relative changes of offset parameter out of range.", 4},
    {34, "Calibration error: relative changes of the parameter GCC out of range.", 4},
};

TEST(RVErrorCodes, TextAndTypeOfEveryCodeAndTheFallback) {
    const auto& table = RVErrorLog::table();
    // The loop finds missing or changed entries, while the size finds entries that were added to
    // the library but not here.
    ASSERT_EQ(table.size(), std::size(kCodes));
    for (const CodeCase& c : kCodes) {
        EXPECT_EQ(std::string(table.text(c.code)), c.text) << c.code;
        EXPECT_EQ(table.type(c.code), c.type) << c.code;
    }
    // 35 is the first code without an entry. Its text is a fixed fallback with a leading blank,
    // and its type is an empty optional, not some default type.
    EXPECT_EQ(std::string(table.text(35)), " Error Text missing!");
    EXPECT_FALSE(table.type(35).has_value());
}

TEST(RVErrorCodes, BissStatusMapping) {
    // BiSS status ids 0..30: 0 → 0, 2 → 2, 3 → 3, 8 → 8, 12 → 12, 14 → 22, 19 → 26, all else 13.
    for (std::uint32_t s = 0; s <= 30; ++s) {
        // Starts from the fallback, so the cases below list just the statuses with a code of their
        // own.
        int expected = 13;
        switch (s) {
            case 0:
                expected = 0;
                break;
            case 2:
                expected = 2;
                break;
            case 3:
                expected = 3;
                break;
            case 8:
                expected = 8;
                break;
            case 12:
                expected = 12;
                break;
            case 14:
                expected = 22;
                break;
            case 19:
                expected = 26;
                break;
            default:
                break;
        }
        EXPECT_EQ(RVErrorLog::eConvertBissError(s), expected) << s;
    }
    // The largest possible status takes the fallback too, so the argument need not be
    // range-checked by the caller.
    EXPECT_EQ(RVErrorLog::eConvertBissError(0xFFFFFFFFu), 13);
}

TEST(RVErrorCodes, CalibrationStatusMapping) {
    // Indexed by calibration status. Statuses 1, 2, 4 and 6 have codes of their own (5, 7, 30 and
    // 31), and the other non-zero ones share the general failure 27.
    const int expected[] = {0, 5, 7, 27, 30, 27, 31, 27, 27, 27, 27, 27, 27};
    for (std::uint32_t s = 0; s < std::size(expected); ++s) {
        EXPECT_EQ(RVErrorLog::eConvertCalError(s), expected[s]) << s;
    }
}

TEST(RVErrorRing, FreshRingAndRepeatedReads) {
    RVErrorLog log;
    // Preset to values the fresh log must not return, so the checks prove that the outputs were
    // written.
    RV_ErrorEnum code = eRV_CAL_FAILED;
    RV_ErrorTypeEnum type = eRV_ERRTYPE_ERROR;
    std::string text;
    EXPECT_EQ(log.eGetErrorLog(&code, &type, &text), 0);
    EXPECT_EQ(code, eRV_OK);
    EXPECT_EQ(type, eRV_ERRTYPE_NONE);
    EXPECT_EQ(text, "no last error logged");

    // With false as the second argument the type and text passed in are not used: the entry gets
    // those of the code's table row, as the reads below show.
    log.eSetErrorLog(eRV_NO_INTERFACE, false, eRV_ERRTYPE_NONE, "none", {});
    // Reading does not use up the entry, so the second pass must give the same answer as the
    // first.
    for (int read = 0; read < 2; ++read) {
        log.eGetErrorLog(&code, &type, &text);
        EXPECT_EQ(code, eRV_NO_INTERFACE);
        EXPECT_EQ(type, eRV_ERRTYPE_ERROR);
        EXPECT_EQ(text, "Select an interface before using this function.");
    }
}

TEST(RVErrorRing, CorrectedRegistersAreListedInRisingOrder) {
    RVErrorLog log;
    std::array<std::uint32_t, 128> flags{};
    flags[15] = 1;
    flags[2] = 1;
    log.eSetErrorLog(eRV_CORRECTED_REGISTERS, false, eRV_ERRTYPE_NONE, "none", flags);
    // The table text has 83 characters and each marked register adds 10, a line break and "Adr:
    // 0x02". Two registers make 103, or 104 with the terminating zero. A longer table text or a
    // third corrected register would need a larger RV_ERROR_TEXT_SIZE.
    const std::string expected =
        "Corrected invalid RAM value according to the Vt specification. Affected registers: \nAdr: "
        "0x02\nAdr: 0x0F";
    EXPECT_EQ(log.newest().text, expected);
    EXPECT_EQ(log.newest().type, eRV_ERRTYPE_NOTICE);
    // The longest text there can be fits RV_ERROR_TEXT_SIZE with its terminating zero.
    EXPECT_EQ(expected.size() + 1, std::size_t{RV_ERROR_TEXT_SIZE});
}

TEST(RVErrorRing, The4097thFailureOverwritesTheFirst) {
    RVErrorLog log;
    log.eSetErrorLog(eRV_INVALID_FILE, false, eRV_ERRTYPE_NONE, "none", {});
    // Adds 4095 entries to the first one, which fills the 4096 slots exactly, so slot 0 must still
    // hold the first failure.
    for (int i = 1; i < 4096; ++i) {
        log.eSetErrorLog(eRV_INVALID_VALUE, false, eRV_ERRTYPE_NONE, "none", {});
    }
    EXPECT_EQ(log.ring().slot(0).code, eRV_INVALID_FILE);
    log.eSetErrorLog(eRV_USB_ERROR, false, eRV_ERRTYPE_NONE, "none", {});
    EXPECT_EQ(log.ring().slot(0).code, eRV_USB_ERROR);
    // The newest entry is now in slot 0, so it has to be found from the count and not by taking
    // the last slot.
    EXPECT_EQ(log.newest().code, eRV_USB_ERROR);
    // The count goes on past the capacity: it tells how many failures were logged, not how many
    // are still held.
    EXPECT_EQ(log.ring().count(), 4097u);
}

}  // namespace
