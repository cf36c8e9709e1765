/*
 * Checks the error log from three sides: the fixed table of texts and types, the conversion of
 * BiSS statuses and calibration results into its codes, and the ring that stores entries. Static
 * calls answer without a log object, while eSetErrorLog files an entry that newest(), ring() and
 * eGetErrorLog then show. An image goes along with each entry, because the notice about corrected
 * registers takes its addresses from there. The last test works on real files in a temporary
 * folder.
 */
#include "library/rv8_1sl/rv8_error_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "library/rv8_1sl/rv8_data_class.h"
#include "support/temp_folder.h"

namespace {

// One expected row. The code is a plain number, cast at the call, so the table pins numeric values
// that enumerator names would let shift unnoticed.
struct CodeText {
    int code;
    const char* text;
    int type;
};

// Rows run from 0 to 37 without a gap, matching the size of 38 demanded below; a code added to the
// library's table needs a row here too.
const CodeText kCodes[] = {
    {0, "Function call successful.", 0},
    {1, "Use the handle returned by the RV8_Open function.", 3},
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
    {13, "Check interface to Vt-RV8 connection. Check power supply.", 5},
    {14, "Connect a BiSS-Adapter with Vt-QZ3Z or later.", 5},
    {15, "Select an interface before using this function.", 4},
    {16, "Check Zapping Voltage VZap.", 4},
    {17, "Writing Zap Register failed.", 4},
    {18, "Verification of ROM Registers to DLL failed, check DLL Parameters", 4},
    {19, "High speed USB device plugged into non high speed USB hub", 4},
    {20, "Corrected invalid RAM value according to the Vt specification. Affected registers: ", 2},
    {21, "Insufficient permission to access file.", 4},
    {22, "Calibration error: didn't measure at least one complete revolution because of a too slow rotation.",
     4},
    {23, "Calibration error: too few measurements per revolution because of a too fast rotation.", 4},
    {24, "Calibration error: autogain is too low or too high.", 4},
    {25, "Unexpected filesize detected.", 2},
    {26, "Calibration error: a sensor error occurred during the acquisition.", 4},
    {27, "Calibration error: relative changes of offset parameter out of range.", 4},
    {28, "Calibration error: an error occured during the calibration procedure.", 4},
    {29, "Invalid address and/or access denied.", 4},
    {30, "Verification of RAM Registers to DLL failed, check DLL Parameters.", 4},
    {31, "RAM contains \"0\"-bits which are already zapped.", 4},
    {32, "Slow down the frame repetition rate (eRV8_CAL_FREQ_AGS) and/or reduce the system load of your PC.",
     4},
    {33, "The TEST mode can only be changed when VZAP == VPD.", 4},
    {34, "Calibration error: relative changes of the parameter GCC out of range.", 4},
    {35, "Poor quality of acquired raw analog signals. A more constant velocity is needed for calibration.",
     4},
    {36, "AGSMIN and AGSINFINITE are invalid frequency settings for calibration purposes.", 4},
    {37, "Read the parameters of the addressed chip before zapping it.", 3},
};

TEST(RV8ErrorLog, EveryCodeHasItsTextAndType) {
    ASSERT_EQ(RV8ErrorLog::table().size(), 38u);
    // The image stays fresh, so code 20 is logged with no registers to list and its entry equals
    // the bare table text.
    RV8DataClass image;
    RV8ErrorLog log;
    for (const CodeText& c : kCodes) {
        SCOPED_TRACE(c.code);
        std::string text;
        RV8_ErrorTypeEnum type = eRV8_ERRTYPE_NONE;
        RV8ErrorLog::eStandardError(static_cast<RV8_ErrorEnum>(c.code), &type, &text);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(type, c.type);
        // Code 0 makes no entry, so newest() would not show its row.
        if (c.code != 0) {
            // With the flag false the log takes text and type from its table; "none" and
            // eRV8_ERRTYPE_NONE must leave no trace in the entry.
            EXPECT_EQ(
                log.eSetErrorLog(static_cast<RV8_ErrorEnum>(c.code), false, eRV8_ERRTYPE_NONE, "none", image),
                c.code);
            EXPECT_EQ(log.newest().text, c.text);
            EXPECT_EQ(log.newest().type, c.type);
        }
    }
    // Beyond the table: the fallback text with its leading blank; the type is the ring's rule (the
    // slot keeps what it had).
    std::string text;
    RV8ErrorLog::eStandardError(static_cast<RV8_ErrorEnum>(38), nullptr, &text);
    EXPECT_EQ(text, " Error Text missing!");
}

TEST(RV8ErrorLog, MappingsOfBissStatusesAndCalibrationResults) {
    for (std::uint32_t status = 0; status <= 30; ++status) {
        // 13 is the general answer: statuses without a rule of their own, such as 1 or 30, end
        // there. Five keep their number, and 14 and 19 become 29 and 32.
        int expected = 13;
        if (status == 0 || status == 2 || status == 3 || status == 8 || status == 12) {
            expected = static_cast<int>(status);
        } else if (status == 14) {
            expected = 29;
        } else if (status == 19) {
            expected = 32;
        }
        EXPECT_EQ(RV8ErrorLog::eConvertBissError(status), expected) << status;
    }
    // The index is the calibration result and the element its error code: result 4 gives 22, 6
    // gives 23 and 8 gives 35, while 28 serves results without a closer text.
    const int calibration[] = {0, 5, 7, 28, 22, 28, 23, 28, 35, 28, 28, 28, 28};
    for (std::uint32_t r = 0; r < std::size(calibration); ++r) {
        EXPECT_EQ(RV8ErrorLog::eConvertCalError(r), calibration[r]) << r;
    }
}

TEST(RV8ErrorLog, CorrectedRegistersAreListedAfterTheNotice) {
    RV8DataClass image;
    // Both writes hand over a value the register may not hold, so the setter reports a correction
    // and the image marks registers 2 and 15.
    EXPECT_EQ(image.eSetRamValue(2, 0x00, true), eRV8_CORRECTED_REGISTERS);
    EXPECT_EQ(image.eSetRamValue(15, 0xFF, true), eRV8_CORRECTED_REGISTERS);
    RV8ErrorLog log;
    log.eSetErrorLog(eRV8_CORRECTED_REGISTERS, false, eRV8_ERRTYPE_NONE, "none", image);
    const std::string text = log.newest().text;
    EXPECT_EQ(text,
              "Corrected invalid RAM value according to the Vt specification. Affected registers: \nAdr: 0x02"
              "\nAdr: 0x0F");
    // The longest text the library records, and its zero, fill the documented buffer.
    EXPECT_EQ(text.size(), 103u);
    EXPECT_EQ(text.size() + 1, static_cast<std::size_t>(RV8_ERROR_TEXT_SIZE));
}

TEST(RV8ErrorLog, RingKeepsTheNewest4096) {
    RV8DataClass image;
    RV8ErrorLog log;
    RV8_ErrorEnum code = eRV8_OK;
    RV8_ErrorTypeEnum type = eRV8_ERRTYPE_ERROR;
    std::string text;
    log.eGetErrorLog(&code, &type, &text);
    EXPECT_EQ(code, eRV8_OK);
    EXPECT_EQ(type, eRV8_ERRTYPE_NONE);
    EXPECT_EQ(text, "no last error logged");
    // Success is passed back but not stored, so it takes no place in the ring.
    EXPECT_EQ(log.eSetErrorLog(eRV8_OK, false, eRV8_ERRTYPE_NONE, "none", image), eRV8_OK);
    EXPECT_EQ(log.ring().count(), 0u);

    // A code unlike the filler marks the oldest entry. With the 4095 from the loop the ring is
    // exactly full and slot 0 still holds it.
    log.eSetErrorLog(eRV8_INVALID_VALUE, false, eRV8_ERRTYPE_NONE, "none", image);
    for (int i = 1; i < 4096; ++i) {
        log.eSetErrorLog(eRV8_INVALID_FILE, false, eRV8_ERRTYPE_NONE, "none", image);
    }
    EXPECT_EQ(log.ring().slot(0).code, eRV8_INVALID_VALUE);
    log.eSetErrorLog(eRV8_NO_INTERFACE, false, eRV8_ERRTYPE_NONE, "none", image);
    EXPECT_EQ(log.ring().slot(0).code, eRV8_NO_INTERFACE);  // the 4097th overwrote the first
    // The same answer twice shows that reading neither removes the entry nor moves to an older
    // one.
    for (int read = 0; read < 2; ++read) {
        log.eGetErrorLog(&code, &type, &text);
        EXPECT_EQ(code, eRV8_NO_INTERFACE);
        EXPECT_EQ(type, eRV8_ERRTYPE_ERROR);
        EXPECT_EQ(text, "Select an interface before using this function.");
    }
    // With the flag true the caller's text and type are stored in place of the table's.
    log.eSetErrorLog(eRV8_INVALID_FILE, true, eRV8_ERRTYPE_NOTICE, "own text", image);
    EXPECT_EQ(log.newest().text, "own text");
    EXPECT_EQ(log.newest().type, eRV8_ERRTYPE_NOTICE);
}

TEST(Rv8ErrorLog, GenerateErrorLogCreatesOrEmptiesTheFileItself) {
    namespace fs = std::filesystem;
    test_support::TempFolder folder;
    // A new file.
    const std::string created = folder.file("errors.log");
    EXPECT_EQ(RV8ErrorLog::eGenerateErrorLog(created.c_str()), 0);
    EXPECT_TRUE(fs::exists(created));
    EXPECT_EQ(fs::file_size(created), 0u);
    // A file with contents is emptied where it stands: a second name of it shows it empty too.
    const std::string old = folder.file("old.log");
    const std::string alias = folder.file("alias.log");
    test_support::writeFile(old, "earlier entries\n");
    // Both names lead to the same contents. Had a new file been renamed over old.log, alias.log
    // would still show the earlier entries.
    fs::create_hard_link(old, alias);
    EXPECT_EQ(RV8ErrorLog::eGenerateErrorLog(old.c_str()), 0);
    EXPECT_EQ(fs::file_size(old), 0u);
    EXPECT_EQ(test_support::readFile(alias), "");
    // A name as long as a file name may be, with no room for anything added to it.
    const std::string longest = folder.file(std::string(255, 'e'));
    // 255 is the usual limit for one name, so writing through a temporary name with a suffix would
    // fail here.
    EXPECT_EQ(RV8ErrorLog::eGenerateErrorLog(longest.c_str()), 0);
    EXPECT_TRUE(fs::exists(longest));
    // What cannot be opened for writing.
    for (const std::string& bad :
         {std::string(), folder.path().string(), folder.file("no/such/folder.log")}) {
        EXPECT_EQ(RV8ErrorLog::eGenerateErrorLog(bad.c_str()), eRV8_FILE_PERMISSION) << bad;
    }
    EXPECT_EQ(RV8ErrorLog::eGenerateErrorLog(nullptr), eRV8_FILE_PERMISSION);
}

}  // namespace
