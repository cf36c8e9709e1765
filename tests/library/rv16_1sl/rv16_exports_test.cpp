// The RV16_ exports of the built library: what it exports, handle numbering, argument checks and
// the error ring, with no adapter selected.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "RV16_1SL_interface.h"
#include "support/export_table.h"
#include "support/temp_folder.h"
#include "support/tree_path.h"

namespace {

// Compares the two sets in both directions: a declared function that is not exported fails, and so
// does an exported symbol that the header does not declare.
TEST(Rv16Library, ExportsExactlyTheFunctionsOfItsHeader) {
    const std::set<std::string> declared =
        test_support::declaredFunctions(test_support::treePath(RV16_HEADER));
    // Pins the count, since two empty sets would also compare equal if neither the header nor the
    // library gave any names.
    EXPECT_EQ(declared.size(), 50u);
    EXPECT_EQ(test_support::exportedSymbols(NM_PROGRAM, test_support::treePath(RV16_LIBRARY)), declared);
}

// The outputs of one RV16_GetLastError call together with its own return value, which tells
// whether the query worked and is separate from the logged code.
struct LastError {
    int result;
    RV16_ErrorEnum code;
    RV16_ErrorTypeEnum type;
    std::string text;
};

// RV16_GetLastError takes no buffer length, so the buffer must have RV16_ERROR_TEXT_SIZE
// characters. The text is copied into a string before the local buffer goes away.
LastError lastError(int handle) {
    LastError e{};
    char text[RV16_ERROR_TEXT_SIZE] = {};
    e.result = RV16_GetLastError(handle, &e.code, &e.type, text);
    e.text = text;
    return e;
}

// Gives each test an open handle and closes it afterwards. Handles come from a table shared by the
// whole process, so the tests compare against this handle and do not assume a fixed number.
class ExportsTest : public ::testing::Test {
protected:
    // EXPECT is used because the fatal ASSERT macros return from the function and cannot be used
    // in a constructor.
    ExportsTest() { EXPECT_EQ(RV16_Open(&handle), 0); }
    ~ExportsTest() override { RV16_Close(handle); }
    // Initialized before the constructor body runs, although it is declared below it, so the
    // number written by RV16_Open is kept.
    int handle = 0;
};

TEST_F(ExportsTest, HandlesAreHandedOutInRisingOrderAndOnlyTheTopOneIsGivenBack) {
    int second = 0;
    int third = 0;
    int fourth = 0;
    ASSERT_EQ(RV16_Open(&second), 0);
    ASSERT_EQ(RV16_Open(&third), 0);
    EXPECT_EQ(second, handle + 1);
    EXPECT_EQ(third, handle + 2);
    EXPECT_EQ(RV16_Close(second), 0);
    // A second close of the same handle is refused with 1, the invalid handle code.
    EXPECT_EQ(RV16_Close(second), 1);
    ASSERT_EQ(RV16_Open(&fourth), 0);
    EXPECT_EQ(fourth, handle + 3);  // the closed middle one is not handed out again
    // Closed from the top down, so each is the highest handle when it is closed and its number
    // comes back. With h for the fixture's handle, h+3 and h+2 are returned, while h+1, closed
    // below an open handle, is not, and the next open gets h+2.
    RV16_Close(fourth);
    RV16_Close(third);
    int again = 0;
    ASSERT_EQ(RV16_Open(&again), 0);
    EXPECT_EQ(again, handle + 2);  // the top slots came back, down to the highest one still open
    RV16_Close(again);
}

TEST_F(ExportsTest, EveryHandleExportAnswersAClosedHandleWithOneAndLogsNothing) {
    // Opened and closed again to get a number that was valid a moment ago, so the exports must
    // look at the state of the slot and not just at the range of the number.
    int closed = 0;
    ASSERT_EQ(RV16_Open(&closed), 0);
    ASSERT_EQ(RV16_Close(closed), 0);
    // Real buffers are passed everywhere, so the closed handle is the reason for the refusal and
    // not a null pointer.
    std::array<uint32_t, 128> words{};
    std::array<int32_t, 8> longs{};
    uint32_t count = 1;
    uint32_t one = 0;
    char text[128] = {};
    // Preset to something other than NONE, so the check after the loop proves that
    // RV16_GetInterface wrote its output.
    RV16_InterfaceEnum interfaceId = eRV16_INTERFACE_VO5Z;
    RV16_ErrorEnum code{};
    RV16_ErrorTypeEnum type{};
    // Holds 48 calls. RV16_Open and RV16_GetDLLVersion, which need no open handle, bring the total
    // to the 50 exports pinned above, so a new export that takes a handle needs a line here too.
    const int results[] = {
        RV16_Close(closed),
        RV16_SetInterface(closed, eRV16_INTERFACE_NONE, ""),
        RV16_GetInterface(closed, &interfaceId),
        RV16_SetConfig(closed, eRV16_CFG_USER, 1),
        RV16_GetConfig(closed, eRV16_CFG_USER, &one),
        RV16_SetParam(closed, eRV16_PARAM_0, 1, eRV16_WRITE_IMAGE),
        RV16_GetParam(closed, eRV16_PARAM_0, &one),
        RV16_WriteRegister(closed, 0, &count, words.data()),
        RV16_ReadRegister(closed, 0, &count, words.data()),
        RV16_ReadParams(closed),
        RV16_WriteParams(closed, 0, words.data()),
        RV16_ReadStatusParams(closed),
        RV16_ReadZapParams(closed),
        RV16_ReadGainRegister(closed),
        RV16_WritePorts(closed),
        RV16_ReadPorts(closed),
        RV16_FullCalibration(closed, 100),
        RV16_FullAcquisition(closed, 100),
        RV16_GetZapParam(closed, eRV16_PARAM_0, &one),
        RV16_SetRegister(closed, 0, 0, eRV16_WRITE_IMAGE),
        RV16_GetRegister(closed, 0, &one),
        RV16_SaveParams(closed, "x"),
        RV16_LoadParams(closed, "x"),
        RV16_Zap(closed, words.data()),
        RV16_ReadSens(closed, words.data(), words.data(), words.data(), &one, &one, &one),
        RV16_GetInterfaceInfo(closed, 0, text),
        RV16_SaveMasterConfig(closed, "x"),
        RV16_SaveRegister(closed, "x", 0, &count, words.data()),
        RV16_LoadRegister(closed, "x", 0, &count, words.data()),
        RV16_GetCalCfg(closed, eRV16_CAL_FREQ_SCD, longs.data()),
        RV16_SetCalCfg(closed, eRV16_CAL_FREQ_SCD, 1),
        RV16_AdjustGain(closed),
        RV16_DetermineOptimalGainRange(closed, &one),
        RV16_ActivateCalCfg(closed),
        RV16_Acquire(closed, 64),
        RV16_DeactivateCalCfg(closed),
        RV16_AnalyzeData(closed),
        RV16_Adjust(closed, eRV16_WRITE_IMAGE),
        RV16_GetCalData(closed, eRV16_CALDATA_RAW, &count, longs.data()),
        RV16_SetCalData(closed, eRV16_CALDATA_RAW, 1, longs.data()),
        RV16_GetCalParam(closed, 0, longs.data()),
        RV16_GetLastError(closed, &code, &type, text),
        RV16_GetCorrectedRegisters(closed, words.data()),
        RV16_ReadDevId(closed, words.data()),
        RV16_PresetPos(closed, 0),
        RV16_Initialize(closed),
        RV16_ZapVerify(closed, eRV16_VERIFY_MODE_0, words.data(), words.data()),
        RV16_ZapEx(closed, words.data()),
    };
    for (std::size_t i = 0; i < std::size(results); ++i) {
        EXPECT_EQ(results[i], 1) << "export " << i;
    }
    EXPECT_EQ(interfaceId, eRV16_INTERFACE_NONE);  // written also for a closed handle
    // Asking with an invalid handle returns 1 but still fills in code, type and text, so the
    // caller gets an explanation. This text says "the Open function", whereas the standard text
    // for code 1 names RV16_Open; the two are separate strings.
    const LastError e = lastError(0);
    EXPECT_EQ(e.result, 1);
    EXPECT_EQ(e.code, eRV16_INVALID_HANDLE);
    EXPECT_EQ(e.type, eRV16_ERRTYPE_USAGE);
    EXPECT_EQ(e.text, "Use the handle returned by the Open function.");
}

TEST_F(ExportsTest, VersionNeedsNoHandle) {
    uint32_t version[RV16_VERSION_WORDS] = {};
    EXPECT_EQ(RV16_GetDLLVersion(version), 0);
    EXPECT_EQ(version[0], 5u);
    EXPECT_EQ(version[1], 4u);
}

// Each refused call must return its code and also leave that code, with its type and text, as the
// newest entry of the handle's log.
TEST_F(ExportsTest, ArgumentChecksLogTheirCodeWithTextAndType) {
    EXPECT_EQ(lastError(handle).text, "no last error logged");
    EXPECT_EQ(lastError(handle).code, eRV16_OK);
    uint32_t value = 7;
    int32_t signedValue = 7;
    std::array<uint32_t, 17> words{};
    const int h = handle;
    // The call is kept as a function and not as a result, because it has to run inside the loop,
    // after the filler entries have been logged.
    struct Case {
        std::function<int()> call;
        RV16_ErrorEnum code;
        RV16_ErrorTypeEnum type;
        const char* text;
    };
    const char* const parameter = "Parameter not specified";
    const char* const range = "Value out of range.";
    const char* const select = "Select an interface before using this function.";
    // RV16_GetZapParam is tried in the middle of the gap with 30, at its two ends with 25 and 44,
    // and just past the last parameter with 51. The loop further down checks the accepted
    // neighbours 24, 45 and 50.
    const Case cases[] = {
        {[&] { return RV16_SetParam(h, static_cast<RV16_ParamEnum>(51), 0, eRV16_WRITE_IMAGE); },
         eRV16_INVALID_PARAMETER, eRV16_ERRTYPE_USAGE, parameter},
        {[&] { return RV16_SetParam(h, eRV16_PARAM_0, 0, static_cast<RV16_WriteVerifyEnum>(3)); },
         eRV16_INVALID_PARAMETER, eRV16_ERRTYPE_USAGE, parameter},
        {[&] { return RV16_SetInterface(h, static_cast<RV16_InterfaceEnum>(4), ""); },
         eRV16_INVALID_INTERFACE, eRV16_ERRTYPE_ERROR, "Interface not specified."},
        {[&] { return RV16_ZapVerify(h, static_cast<RV16_VerifyEnum>(4), words.data(), words.data()); },
         eRV16_INVALID_VALUE, eRV16_ERRTYPE_ERROR, range},
        {[&] { return RV16_GetZapParam(h, eRV16_PARAM_30, &value); }, eRV16_INVALID_PARAMETER,
         eRV16_ERRTYPE_USAGE, parameter},
        {[&] { return RV16_GetZapParam(h, eRV16_PARAM_25, &value); }, eRV16_INVALID_PARAMETER,
         eRV16_ERRTYPE_USAGE, parameter},
        {[&] { return RV16_GetZapParam(h, eRV16_PARAM_44, &value); }, eRV16_INVALID_PARAMETER,
         eRV16_ERRTYPE_USAGE, parameter},
        {[&] { return RV16_GetZapParam(h, static_cast<RV16_ParamEnum>(51), &value); },
         eRV16_INVALID_PARAMETER, eRV16_ERRTYPE_USAGE, parameter},
        {[&] { return RV16_GetCalParam(h, 5, &signedValue); }, eRV16_INVALID_PARAMETER, eRV16_ERRTYPE_USAGE,
         parameter},
        {[&] { return RV16_SetConfig(h, static_cast<RV16_ConfigDataEnum>(16), 0); }, eRV16_INVALID_PARAMETER,
         eRV16_ERRTYPE_USAGE, parameter},
        {[&] { return RV16_SetConfig(h, eRV16_CFG_SLAVE_ID, 8); }, eRV16_INVALID_VALUE, eRV16_ERRTYPE_ERROR,
         range},
        {[&] { return RV16_SetRegister(h, 0, 0, static_cast<RV16_WriteVerifyEnum>(3)); },
         eRV16_INVALID_PARAMETER, eRV16_ERRTYPE_USAGE, parameter},
        {[&] { return RV16_GetRegister(h, 261, &value); }, eRV16_INVALID_ADDRESS, eRV16_ERRTYPE_USAGE,
         "Address out of range."},
        {[&] { return RV16_ReadParams(h); }, eRV16_NO_INTERFACE, eRV16_ERRTYPE_ERROR, select},
        {[&] { return RV16_ReadSens(h, words.data(), words.data(), words.data(), &value, &value, &value); },
         eRV16_NO_INTERFACE, eRV16_ERRTYPE_ERROR, select},
        {[&] { return RV16_GetConfig(h, eRV16_CFG_USER, nullptr); }, eRV16_INVALID_VALUE, eRV16_ERRTYPE_ERROR,
         range},
        {[&] { return RV16_PresetPos(h, 4096); }, eRV16_INVALID_VALUE, eRV16_ERRTYPE_ERROR, range},
        {[&] { return RV16_GetDLLVersion(nullptr); }, eRV16_INVALID_VALUE, eRV16_ERRTYPE_ERROR, range},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Both calls are refused, since even slave id 8 is out of range and parameters end at 50.
        // The one for parameter 60 runs last and is therefore the newest entry when the case
        // starts.
        RV16_SetConfig(h, eRV16_CFG_SLAVE_ID, 99);  // a different entry before each case
        RV16_SetParam(h, static_cast<RV16_ParamEnum>(60), 0, eRV16_WRITE_IMAGE);
        EXPECT_EQ(cases[i].call(), cases[i].code) << "case " << i;
        // The exit goes by position, so RV16_GetDLLVersion must stay the last case and new cases
        // belong above it. Only its return value is compared.
        if (i + 1 == std::size(cases)) {
            break;  // the version needs no handle and logs nothing
        }
        const LastError e = lastError(h);
        EXPECT_EQ(e.result, 0);
        EXPECT_EQ(e.code, cases[i].code) << "case " << i;
        EXPECT_EQ(e.type, cases[i].type) << "case " << i;
        EXPECT_EQ(e.text, cases[i].text) << "case " << i;
    }
    EXPECT_EQ(value, 0u);  // the refused register read gives 0
    // The OTP copy holds parameters 0 to 24 and 45 to 50: each edge answers, and logs nothing.
    const LastError before = lastError(h);
    for (const RV16_ParamEnum id :
         {eRV16_PARAM_0, eRV16_PARAM_23, eRV16_PARAM_24, eRV16_PARAM_45, eRV16_PARAM_50}) {
        // A marker that the read must overwrite, so a return value of 0 alone is not enough to
        // pass.
        value = 0xDEADBEEF;
        EXPECT_EQ(RV16_GetZapParam(h, id, &value), 0) << id;
        EXPECT_NE(value, 0xDEADBEEF) << id;
    }
    EXPECT_EQ(lastError(h).text, before.text);
    EXPECT_EQ(lastError(h).code, before.code);
}

// Both queries succeed with 0 while no interface is selected, unlike RV16_ReadParams, which
// answers eRV16_NO_INTERFACE. The presets VO5Z and 9 differ from the expected answers, so an
// output left unwritten would show.
TEST_F(ExportsTest, InterfaceAskedOfTheConnectionIsNoneBeforeASelection) {
    RV16_InterfaceEnum interfaceId = eRV16_INTERFACE_VO5Z;
    EXPECT_EQ(RV16_GetInterface(handle, &interfaceId), 0);
    EXPECT_EQ(interfaceId, eRV16_INTERFACE_NONE);
    uint32_t present = 9;
    EXPECT_EQ(RV16_GetConfig(handle, eRV16_CFG_PORTIO_PRESENT, &present), 0);
    EXPECT_EQ(present, 0u);
}

TEST_F(ExportsTest, ParameterFilesRoundTripThroughTheExports) {
    test_support::TempFolder folder;
    const std::string file = folder.file("params.hex");
    // This file's steps use ASSERT where a later step depends on them; a failed save would make
    // the load result meaningless.
    ASSERT_EQ(RV16_SetRegister(handle, 4, 0x20, eRV16_WRITE_IMAGE), 0);
    ASSERT_EQ(RV16_SetParam(handle, eRV16_PARAM_22, 0xABC, eRV16_WRITE_IMAGE), 0);
    ASSERT_EQ(RV16_SaveParams(handle, file.c_str()), 0);
    // Clears the parameter between saving and loading, so the 0xABC read back can only have come
    // from the file.
    ASSERT_EQ(RV16_SetParam(handle, eRV16_PARAM_22, 0, eRV16_WRITE_IMAGE), 0);
    ASSERT_EQ(RV16_LoadParams(handle, file.c_str()), 0);
    uint32_t value = 0;
    ASSERT_EQ(RV16_GetParam(handle, eRV16_PARAM_22, &value), 0);
    EXPECT_EQ(value, 0xABCu);
    // The temporary folder holds no such file, so the load must report eRV16_FILE_NOT_FOUND.
    EXPECT_EQ(RV16_LoadParams(handle, folder.file("missing.hex").c_str()), eRV16_FILE_NOT_FOUND);
    uint32_t values[3] = {1, 2, 3};
    uint32_t count = 3;
    // Stores three values for the addresses 20 to 22.
    ASSERT_EQ(RV16_SaveRegister(handle, folder.file("regs.hex").c_str(), 20, &count, values), 0);
    uint32_t back[6] = {};
    // The count is both input and output. Six values are requested from address 20, but the file
    // covers only three, so the call fails and sets the count to 3. The values found up to that
    // point are still delivered, so a caller can use the count even after this error.
    count = 6;
    EXPECT_EQ(RV16_LoadRegister(handle, folder.file("regs.hex").c_str(), 20, &count, back),
              eRV16_INVALID_ADDRESS);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(back[2], 3u);
}

// Uses no fixture, so every handle it opens is in its own list and can be closed in the order it
// chooses.
TEST(Rv16HandleTable, OpenBeyondTheLastHandleIsRefusedWithoutASlot) {
    std::vector<int> handles;
    int h = 0;
    while (RV16_Open(&h) == 0) {
        handles.push_back(h);
        // Stops the loop if the library never refuses an open; without it a missing limit would
        // make the test run on.
        ASSERT_LE(handles.size(), 256u);
    }
    EXPECT_EQ(RV16_Open(&h), eRV16_INVALID_VALUE);
    // A refused open sets the output to 0, which is not a valid handle, so a caller that ignores
    // the result does not keep using an old number.
    EXPECT_EQ(h, 0);
    EXPECT_EQ(handles.back(), 256);
    // Goes backwards because a number is given back only when the highest handle is closed.
    // Closing from the front would leave the lower numbers used up.
    for (auto it = handles.rbegin(); it != handles.rend(); ++it) {
        EXPECT_EQ(RV16_Close(*it), 0);
    }
    ASSERT_EQ(RV16_Open(&h), 0);
    // Compared with the first handle received and not with 1, because tests that ran earlier in
    // the same process may have used up lower numbers.
    EXPECT_EQ(h, handles.front());  // closed from the top down: the first free slot again
    RV16_Close(h);
}

}  // namespace
