/*
 * Checks how error codes turn into texts and types, how the ring keeps logged errors, and how BiSS
 * status numbers become library codes. The ring stores no texts of its own for standard codes:
 * addStandard gets the table with each call, and newest returns the entry just made. The expected
 * texts are repeated here word for word, so a change of wording in the library has to be made in
 * this list too.
 */
#include <gtest/gtest.h>

#include <string>

#include "library/common/error_ring.h"
#include "library/nl_1sl/nl_error_log.h"

namespace {

using chip_library::ErrorRing;
using nl_1sl::errorTable;

// One expected row of the error table; the type is the plain number that the table returns for the
// code.
struct CodeText {
    int code;
    const char* text;
    int type;
};

// The codes run from 0 to 29 without a gap, which makes 30 the first code without a text; the ring
// test below uses it for that reason.
constexpr CodeText kCodes[] = {
    {0, "Nothing to Report", 0},
    {1, "Use the handle returned by the Open function.", 3},
    {2, "Install FTDI interface drivers.", 4},
    {3, "Check wire connections and power supply. The interface driver used may have the wrong version.", 4},
    {4, "Interface not specified.", 5},
    {5, "Parameter not specified", 3},
    {6, "Address out of range.", 3},
    {7, "Value out of range.", 4},
    {8, "Check USB to interface connection.", 5},
    {9, "Check if file exists.", 4},
    {10, "Check file format.", 4},
    {11, "Insufficient permission to access file.", 4},
    {12, "Verification failed, check device connection.", 5},
    {13, "SPI communication failed, check wire connections and power supply.", 5},
    {14, "Select an interface before using this function.", 4},
    {15,
     "Corrected invalid RAM value corresponding to the Vt-specification. Use GetCorrectedRegisters to "
     "receive an array of affected registers",
     2},
    {16, "Failed communication to BiSS master, check the selected interface.", 5},
    {17, "BiSS communication failed, check wire connections and power supply.", 5},
    {18, "High speed USB device plugged into non high speed USB hub.", 4},
    {19, "Connected BiSS master not compatible, connect a BiSS adapter with min. Vt-QZ3", 5},
    {20, "Invalid address and/or access denied.", 4},
    {21, "Command execution error occurred. Please check the command status register for details.", 2},
    {22, "Command execution did not finish timely.", 4},
    {23, "Sensor data were invalid on readout.", 5},
    {24, "Address refused.", 4},
    {25, "Data request failed.", 5},
    {26, "Slave is busy with a request.", 5},
    {27, "Reading register values in SSI mode is not possible. Use NL_SwitchToBiss().", 4},
    {28, "No Vt-NL BiSS slaves detected yet.", 4},
    {29, "Invalid configuration for BiSS profile ID generation.", 2},
};

// Each text is checked twice, directly in the table and after passing through the ring, so a loss
// on the way into an entry is noticed as well.
TEST(NLErrorLog, EveryCodeHasItsTextAndType) {
    ErrorRing ring(nl_1sl::kNoErrorText);
    for (const CodeText& c : kCodes) {
        SCOPED_TRACE(c.code);
        EXPECT_STREQ(errorTable().text(c.code), c.text);
        EXPECT_EQ(errorTable().type(c.code), c.type);
        // Code 0 is looked up in the table but not logged.
        if (c.code != 0) {
            ring.addStandard(c.code, errorTable());
            EXPECT_EQ(ring.newest().text, c.text);
            EXPECT_EQ(ring.newest().type, c.type);
        }
    }
    // Code 15 has the longest text, and the 1 added is for the terminating null, so the constant
    // is exactly the buffer size this text needs.
    EXPECT_EQ(std::string(errorTable().text(15)).size() + 1, static_cast<std::size_t>(NL_ERROR_TEXT_SIZE));
}

// A code without a text gets a substitute text, but the slot's type is not reset. What newest
// reports as type then depends on what the slot held before: 0 in an unused slot, the old entry's
// type after a wrap.
TEST(NLErrorLog, RingStartsEmptyWrapsAndKeepsTheTypeOfAMissingText) {
    ErrorRing fresh(nl_1sl::kNoErrorText);
    EXPECT_EQ(fresh.newest().text, "no last error logged");
    EXPECT_EQ(fresh.newest().code, 0);
    EXPECT_EQ(fresh.newest().type, 0);
    fresh.addStandard(30, errorTable());  // first pass: the slot's type was 0
    EXPECT_EQ(fresh.newest().text, " Error Text missing!");
    EXPECT_EQ(fresh.newest().type, 0);

    ErrorRing ring(nl_1sl::kNoErrorText);
    ring.addStandard(14, errorTable());  // slot 0, type 4
    // Starts at 1 because slot 0 is already taken; the loop fills the remaining slots without
    // wrapping. Code 13 has type 5, so the type 4 found at the end can come only from slot 0 and
    // not from the entry logged just before.
    for (std::uint32_t i = 1; i < ErrorRing::kSize; ++i) {
        ring.addStandard(13, errorTable());
    }
    EXPECT_EQ(ring.newest().code, 13);
    ring.addStandard(30, errorTable());  // the 4097th entry overwrites slot 0 and keeps its type
    // The count goes on past the capacity, so it tells how many errors were logged and not how
    // many the ring still holds.
    EXPECT_EQ(ring.count(), ErrorRing::kSize + 1);
    EXPECT_EQ(ring.newest().code, 30);
    EXPECT_EQ(ring.newest().text, " Error Text missing!");
    EXPECT_EQ(ring.newest().type, 4);
}

// The listed pairs are checked first, then a full run over 0 to 40 covers the statuses between
// them.
TEST(NLErrorLog, BissStatusesMapByTheTable) {
    const std::pair<std::uint32_t, NL_ErrorEnum> cases[] = {
        {0, eNL_OK},
        {1, eNL_BISS_COMM_FAILED},
        {2, eNL_DRIVER_NOT_FOUND},
        {3, eNL_INTERFACE_NOT_FOUND},
        {4, eNL_BISS_COMM_FAILED},
        {7, eNL_BISS_COMM_FAILED},
        {8, eNL_USB_ERROR},
        {11, eNL_BISS_COMM_FAILED},
        {12, eNL_MASTER_COMM_FAILED},
        {13, eNL_BISS_COMM_FAILED},
        {14, eNL_ACCESS_DENIED},
        {15, eNL_BISS_COMM_FAILED},
        {21, eNL_BISS_COMM_FAILED},
        {27, eNL_BISS_COMM_FAILED},
    };
    for (const auto& [status, code] : cases) {
        EXPECT_EQ(nl_1sl::convertBissError(status), code) << status;
    }
    // Every status: 0, 2, 3, 8, 12 and 14 by name, all others 17.
    for (std::uint32_t status = 0; status <= 40; ++status) {
        // Preset to the fallback, so the default branch below has nothing to do.
        NL_ErrorEnum code = eNL_BISS_COMM_FAILED;
        switch (status) {
            case 0:
                code = eNL_OK;
                break;
            case 2:
                code = eNL_DRIVER_NOT_FOUND;
                break;
            case 3:
                code = eNL_INTERFACE_NOT_FOUND;
                break;
            case 8:
                code = eNL_USB_ERROR;
                break;
            case 12:
                code = eNL_MASTER_COMM_FAILED;
                break;
            case 14:
                code = eNL_ACCESS_DENIED;
                break;
            default:
                break;
        }
        EXPECT_EQ(nl_1sl::convertBissError(status), code) << status;
    }
    // The largest 32-bit status must reach the fallback too, so a conversion that indexes a table
    // needs a bounds check.
    EXPECT_EQ(nl_1sl::convertBissError(0xFFFFFFFFu), eNL_BISS_COMM_FAILED);
}

}  // namespace
