/*
 * Checks the result codes of the RV16 library and the log that keeps them. The first four tests
 * use static lookups of RV16ErrorLog, which need no object: one gives a code's text and type, two
 * turn BiSS status ids and calibration codes into result codes. The ring tests store failures with
 * eSetErrorLog and read the newest one back. Each of them passes an RV16DataClass image along,
 * because the text for corrected registers is completed from the addresses that image has
 * recorded. Each ring test builds its own log and image, so the tests do not depend on their
 * order.
 */
#include "library/rv16_1sl/rv16_error_log.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "library/rv16_1sl/rv16_data_class.h"

namespace {

// One expected row. The number and type are plain integers beside the enum name, so renumbering an
// enumerator makes the test fail instead of changing both sides together.
struct CodeText {
    RV16_ErrorEnum code;
    int number;
    const char* text;
    int type;
};

// Every result code: its name, its number, its text and its type.
const CodeText kCodes[] = {
    {eRV16_OK, 0, "Function call successful.", 0},
    {eRV16_INVALID_HANDLE, 1, "Use the handle returned by the RV16_Open function.", 3},
    {eRV16_DRIVER_NOT_FOUND, 2, "Install FTDI interface drivers.", 4},
    {eRV16_INTERFACE_NOT_FOUND, 3,
     "Check wire connections and power supply. The interface driver used may have the wrong version.", 5},
    {eRV16_INVALID_INTERFACE, 4, "Interface not specified.", 4},
    {eRV16_INVALID_PARAMETER, 5, "Parameter not specified", 3},
    {eRV16_INVALID_ADDRESS, 6, "Address out of range.", 3},
    {eRV16_INVALID_VALUE, 7, "Value out of range.", 4},
    {eRV16_USB_ERROR, 8, "Check USB to interface connection.", 5},
    {eRV16_FILE_NOT_FOUND, 9, "Check if file exists.", 4},
    {eRV16_INVALID_FILE, 10, "Check file format.", 4},
    {eRV16_VERIFY_FAILED, 11, "Check device connection.", 5},
    {eRV16_MASTER_COMM_FAILED, 12, "Check device connection of the selected interface.", 5},
    {eRV16_COMM_FAILED, 13, "Check interface to Vt-RV16 connection. Check power supply.", 5},
    {eRV16_MASTER_NOT_SUPPORTED, 14, "Connect a BiSS-Adapter with Vt-QZ3Z or later.", 5},
    {eRV16_NO_INTERFACE, 15, "Select an interface before using this function.", 4},
    {eRV16_ZAP_VOLTAGE, 16, "Check Zapping Voltage VZap.", 4},
    {eRV16_ZAP_WRITE_FAILED, 17, "Writing Zap Register failed.", 4},
    {eRV16_RAM_VERIFY_FAILED, 18, "Verification of RAM Registers to DLL failed, check DLL Parameters.", 4},
    {eRV16_ROM_VERIFY_FAILED, 19, "Verification of ROM Registers with expected values failed.", 4},
    {eRV16_USB_NOT_HIGH_SPEED, 20, "High speed USB device plugged into non high speed USB hub.", 4},
    {eRV16_ACCESS_DENIED, 21, "Invalid address and/or access denied.", 4},
    {eRV16_FILE_PERMISSION, 22, "Insufficient permission to access file.", 4},
    {eRV16_ZAPPED_BITS_IN_RAM, 23, "RAM contains \"0\"-bits which are already zapped.", 4},
    {eRV16_FRAME_RATE_TOO_HIGH, 24, "Reduce Frame Repetition Rate (eRV16_CAL_FREQ_AGS).", 4},
    {eRV16_CORRECTED_REGISTERS, 25,
     "Corrected invalid RAM value according to the chip's specification. Corrected registers: ", 2},
    {eRV16_CAL_TOO_SLOW, 26,
     "Calibration error: didn't measure at least one complete revolution because of a too slow rotation.", 4},
    {eRV16_CAL_TOO_FAST, 27,
     "Calibration error: too few measurements per revolution because of a too fast rotation.", 4},
    {eRV16_CAL_SENSOR_ERROR, 28, "Calibration error: a sensor error occurred during the acquisition.", 4},
    {eRV16_CAL_FAILED, 29, "Calibration failed: an error occurred during the calibration procedure.", 4},
    {eRV16_CAL_GAIN_LIMIT, 30, "Calibration error: Autogain is too low or too high.", 4},
    {eRV16_CAL_OFFSET_RANGE, 31, "Calibration error: relative changes of an offset parameter out of range.",
     4},
    {eRV16_CAL_GCC_RANGE, 32, "Calibration error: relative changes of the parameter GCC out of range.", 4},
    {eRV16_CAL_HARMCAL_RANGE, 33,
     "Calibration error: relative changes of the parameter HARMCAL is too low or too high.", 4},
    {eRV16_TEST_MODE, 34, "The TEST mode can only be changed when VZAP == VPD.", 4},
    {eRV16_CAL_INVALID_FREQUENCY, 35,
     "AGSMIN and AGSINFINITE are invalid frequency settings for calibration purposes.", 4},
    {eRV16_IMAGE_OF_ANOTHER_CHIP, 36, "Read the parameters of the addressed chip before zapping it.", 3},
};

TEST(RV16ResultCodes, EveryCodeHasItsNumberTextAndType) {
    for (const CodeText& c : kCodes) {
        // The checks are shared by all rows, so the trace adds the code number to a failure
        // message.
        SCOPED_TRACE(c.number);
        EXPECT_EQ(static_cast<int>(c.code), c.number);
        // Declared inside the loop so that a lookup which writes nothing cannot pass on the result
        // of the previous row.
        RV16_ErrorTypeEnum type = eRV16_ERRTYPE_COMMUNICATION;
        std::string text;
        EXPECT_EQ(RV16ErrorLog::eStandardError(c.code, &type, &text), 0);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(static_cast<int>(type), c.type);
    }
    // The loop only proves that the listed rows are right. The size check catches a code that was
    // added to the library's table without a row here.
    EXPECT_EQ(RV16ErrorLog::table().size(), std::size(kCodes));
}

// 37 is the first number after the last code, 36. The lookup still supplies a text but does not
// write the type, so a caller has to set the type beforehand.
TEST(RV16ResultCodes, UnknownCodeHasTheMissingText) {
    RV16_ErrorTypeEnum type = eRV16_ERRTYPE_ERROR;
    std::string text;
    RV16ErrorLog::eStandardError(static_cast<RV16_ErrorEnum>(37), &type, &text);
    EXPECT_EQ(text, "Error text missing!");
    EXPECT_EQ(type, eRV16_ERRTYPE_ERROR);  // left alone
}

TEST(RV16ResultCodes, BissStatusMapping) {
    // The status ids with a code of their own; every other id becomes 13.
    const std::map<std::uint32_t, int> named = {{0, 0}, {2, 2},   {3, 3},   {5, 5},
                                                {8, 8}, {12, 12}, {14, 21}, {19, 24}};
    // Runs past 19, the highest id with an entry, so both the gaps and the ids above them are
    // covered. For example, 14 becomes 21, while 15 has no entry and becomes 13.
    for (std::uint32_t status = 0; status <= 30; ++status) {
        const auto it = named.find(status);
        EXPECT_EQ(RV16ErrorLog::eConvertBissError(status), it != named.end() ? it->second : 13)
            << "status " << status;
    }
    // The largest 32-bit id must take the same fallback, which rules out its being treated as -1
    // or as an unchecked index.
    EXPECT_EQ(RV16ErrorLog::eConvertBissError(0xFFFFFFFFu), 13);
}

TEST(RV16ResultCodes, CalibrationCodeMapping) {
    // The index is the calibration code. 1 and 2 become the parameter and value errors 5 and 7, 4
    // means too slow (26), 6 too fast (27), and the other nonzero codes become the general failure
    // 29.
    const int expected[] = {0, 5, 7, 29, 26, 29, 27, 29, 29, 29, 29, 29, 29};
    for (std::uint32_t cal = 0; cal < std::size(expected); ++cal) {
        EXPECT_EQ(RV16ErrorLog::eConvertCalError(cal), expected[cal]) << "calibration code " << cal;
    }
    EXPECT_EQ(RV16ErrorLog::eConvertCalError(1000), 29);
}

TEST(RV16ErrorRing, NewRingAndOneFailure) {
    RV16ErrorLog log;
    RV16DataClass image;
    // Preset to values that differ from the expected ones, so the checks show that an empty log
    // writes its outputs too.
    RV16_ErrorEnum code = eRV16_VERIFY_FAILED;
    RV16_ErrorTypeEnum type = eRV16_ERRTYPE_ERROR;
    std::string text;
    EXPECT_EQ(log.eGetErrorLog(&code, &type, &text), 0);
    EXPECT_EQ(code, eRV16_OK);
    EXPECT_EQ(type, eRV16_ERRTYPE_NONE);
    EXPECT_EQ(text, "no last error logged");

    // Success is passed through but not stored, so it cannot push a failure out of the ring.
    EXPECT_EQ(log.eSetErrorLog(eRV16_OK, false, eRV16_ERRTYPE_NONE, "none", image), eRV16_OK);
    EXPECT_EQ(log.ring().count(), 0u);

    // With false as the second argument, the type and text given here are ignored and the standard
    // ones for the code are stored.
    EXPECT_EQ(log.eSetErrorLog(eRV16_NO_INTERFACE, false, eRV16_ERRTYPE_NONE, "none", image),
              eRV16_NO_INTERFACE);
    log.eGetErrorLog(&code, &type, &text);
    EXPECT_EQ(code, eRV16_NO_INTERFACE);
    EXPECT_EQ(type, eRV16_ERRTYPE_ERROR);
    EXPECT_EQ(text, "Select an interface before using this function.");

    // With true, the caller's type and text replace the standard ones.
    log.eSetErrorLog(eRV16_VERIFY_FAILED, true, eRV16_ERRTYPE_NOTICE, "own words", image);
    log.eGetErrorLog(&code, &type, &text);
    EXPECT_EQ(code, eRV16_VERIFY_FAILED);
    EXPECT_EQ(type, eRV16_ERRTYPE_NOTICE);
    EXPECT_EQ(text, "own words");
}

TEST(RV16ErrorRing, CorrectedRegistersNoticeListsTheRegisters) {
    const std::string standard =
        "Corrected invalid RAM value according to the chip's specification. Corrected registers: ";
    RV16ErrorLog log;
    RV16DataClass image;
    // The image rejects 0x00 at address 4, corrects it and remembers the address. The log call
    // below reads that record, so the write has to come first.
    ASSERT_EQ(image.eSetRamValue(4, 0x00, true), eRV16_CORRECTED_REGISTERS);
    log.eSetErrorLog(eRV16_CORRECTED_REGISTERS, false, eRV16_ERRTYPE_NONE, "none", image);
    EXPECT_EQ(log.newest().text, standard + "\n 0x04 ");
    EXPECT_EQ(log.newest().type, 2);

    // The image keeps address 4 from the earlier write, so the second notice lists both registers.
    ASSERT_EQ(image.eSetRamValue(15, 0xFF, true), eRV16_CORRECTED_REGISTERS);
    log.eSetErrorLog(eRV16_CORRECTED_REGISTERS, false, eRV16_ERRTYPE_NONE, "none", image);
    EXPECT_EQ(log.newest().text, standard + "\n 0x04 \n 0x0F ");
    // The longest text the ring can hold; the GetLastError buffer is sized for it.
    EXPECT_EQ(log.newest().text.size(), 102u);
    // The standard text has 88 characters and each register adds 7, a newline, a space, four
    // characters and a space: 88 + 2 * 7 = 102. The terminating null makes 103, so a longer text
    // or a third register needs a larger RV16_ERROR_TEXT_SIZE.
    EXPECT_EQ(log.newest().text.size() + 1, static_cast<std::size_t>(RV16_ERROR_TEXT_SIZE));
}

TEST(RV16ErrorRing, WrapsAfter4096Failures) {
    RV16ErrorLog log;
    RV16DataClass image;
    // Fills slots 0 to 4095. The next failure wraps round to slot 0 and replaces the oldest entry,
    // while slot 1 keeps its own.
    for (int n = 0; n < 4096; ++n) {
        log.eSetErrorLog(eRV16_INVALID_VALUE, false, eRV16_ERRTYPE_NONE, "none", image);
    }
    log.eSetErrorLog(eRV16_INVALID_FILE, false, eRV16_ERRTYPE_NONE, "none", image);
    EXPECT_EQ(log.ring().slot(0).code, eRV16_INVALID_FILE);
    EXPECT_EQ(log.ring().slot(1).code, eRV16_INVALID_VALUE);
    // The newest entry is found by write position, not by the highest slot number.
    EXPECT_EQ(log.newest().code, eRV16_INVALID_FILE);
    EXPECT_EQ(log.newest().text, "Check file format.");
}

}  // namespace
