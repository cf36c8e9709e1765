// The RV8_ exports of the built library, loaded as a host loads it, with no adapter: what it
// exports, handle numbering, argument checks and the error ring, configuration and files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "rv8_api.h"
#include "support/analysis_run.h"
#include "support/export_table.h"
#include "support/library_calls_rv8.h"
#include "support/loaded_library.h"
#include "support/temp_folder.h"
#include "support/tree_path.h"

namespace {

using test_support::Rv8Api;
using test_support::TempFolder;

// Compares three sets of names: the functions the header declares, the symbols the built library
// exports, and the names the binding table looks up. Set equality fails in both directions, so an
// export with no declaration is caught just like a declaration with no export.
TEST(Rv8Library, ExportsExactlyTheFunctionsOfItsHeader) {
    const std::set<std::string> declared =
        test_support::declaredFunctions(test_support::treePath(RV8_HEADER));
    // Pins the size as well, since two empty sets would compare equal. Adding or removing a
    // declaration means changing this number.
    EXPECT_EQ(declared.size(), 49u);
    EXPECT_EQ(test_support::exportedSymbols(NM_PROGRAM, test_support::treePath(RV8_LIBRARY)), declared);
    const auto bound = Rv8Api::names();
    EXPECT_EQ(std::set<std::string>(bound.begin(), bound.end()), declared);
}

/// A copy of the library of its own, so that its handle table starts empty whatever ran before.
/// Copies stay loaded for the rest of the process, as a host keeps a library it loaded: what the
/// library holds for its whole life stays reachable.
class FreshLibrary : public ::testing::Test {
protected:
    // The folder member is built before this body runs, so the copy has a place to go. The loader
    // treats a file at another path with its own inode as a separate library, which gives the copy
    // its own static data and so its own handle table.
    FreshLibrary() {
        const auto copy = folder.path() / "libRV8_1SL_interface_copy.so";
        std::filesystem::copy_file(test_support::treePath(RV8_LIBRARY), copy);
        rv = &test_support::loadedOnce<Rv8Api>(copy.string().c_str());
    }
    // Starts from -1, which is no valid handle, so a call that reports success without writing the
    // number shows up in the caller's comparison. EXPECT is used because ASSERT cannot return from
    // a function with a result.
    int open() {
        int h = -1;
        EXPECT_EQ(rv->RV8_Open(&h), 0);
        return h;
    }

    TempFolder folder;
    Rv8Api* rv = nullptr;
};

// The expected numbers depend on the order of the calls: the next handle is one above the current
// count, and a close lowers the count only when it hits the highest number.
TEST_F(FreshLibrary, HandleNumbering) {
    EXPECT_EQ(open(), 1);
    EXPECT_EQ(open(), 2);
    EXPECT_EQ(open(), 3);
    // Closing 2 while 3 is open leaves a gap that is not refilled, so the next open gives 4.
    EXPECT_EQ(rv->RV8_Close(2), 0);
    EXPECT_EQ(open(), 4);  // only the highest number is given back
    EXPECT_EQ(rv->RV8_Close(4), 0);
    EXPECT_EQ(rv->RV8_Close(3), 0);
    EXPECT_EQ(open(), 3);  // the count stops above the closed 2
    // 0, -1 and 257 lie outside the range 1 to 256; 2 lies inside it but was closed above. All
    // four get the same answer.
    for (const int bad : {0, 257, 2, -1}) {
        EXPECT_EQ(rv->RV8_Close(bad), eRV8_INVALID_HANDLE) << bad;
    }
    EXPECT_EQ(rv->RV8_Close(3), 0);
    EXPECT_EQ(rv->RV8_Close(3), eRV8_INVALID_HANDLE);  // a double close
    EXPECT_EQ(rv->RV8_Close(1), 0);
}

// Fills the table to its limit of 256. ASSERT stops at the first wrong number, because the later
// steps only mean something with a full table.
TEST_F(FreshLibrary, The257thOpenIsRefused) {
    for (int i = 1; i <= 256; ++i) {
        ASSERT_EQ(open(), i);
    }
    int h = -1;
    EXPECT_EQ(rv->RV8_Open(&h), eRV8_INVALID_VALUE);
    // A refused open overwrites the -1 with 0, a number that no open handle has.
    EXPECT_EQ(h, 0);
    EXPECT_EQ(rv->RV8_Open(nullptr), eRV8_INVALID_VALUE);
    // Closes from the top down so that each close hits the highest number and lowers the count,
    // ending at 0. Closing upwards from 1 would give back only 256, and the next open would not
    // return 1.
    for (int i = 256; i >= 1; --i) {
        ASSERT_EQ(rv->RV8_Close(i), 0);
    }
    EXPECT_EQ(open(), 1);
}

/// The library, loaded once and kept for the life of the process, as a host keeps it: its
/// libusb binding lives until the process ends by design, and unloading the library would leave
/// it behind as a leak.
Rv8Api& api() {
    return test_support::loadedOnce<Rv8Api>(RV8_LIBRARY);
}

// Gives each test a new handle in the one shared library. The destructor closes it, so tests do
// not use up the handle numbers and no settings carry over through an open handle.
class Exports : public ::testing::Test {
protected:
    Exports() { EXPECT_EQ(rv.RV8_Open(&h), 0); }
    ~Exports() override { rv.RV8_Close(h); }

    // The answer of one RV8_GetLastError call: its own return value, then the code, type and text
    // it wrote. The defaulted comparison lets a test check all four at once.
    struct LastError {
        int result;
        int code;
        int type;
        std::string text;
        bool operator==(const LastError&) const = default;
    };
    // The buffer starts zeroed, so a call that writes no text yields an empty string instead of
    // stray bytes.
    LastError last(int handle) {
        LastError e{};
        char text[RV8_ERROR_TEXT_SIZE] = {};
        e.result = rv.RV8_GetLastError(handle, &e.code, &e.type, text);
        e.text = text;
        return e;
    }

    Rv8Api& rv = api();
    int h = 0;
};

TEST_F(Exports, FreshHandleAndInvalidHandles) {
    EXPECT_EQ(last(h), (LastError{0, 0, 0, "no last error logged"}));
    EXPECT_EQ(last(0), (LastError{1, 1, 3, "Use the handle returned by the Open function."}));
    EXPECT_EQ(last(257), (LastError{1, 1, 3, "Use the handle returned by the Open function."}));
    // An invalid handle logs nothing and writes nothing, but RV8_GetInterface writes 0.
    std::uint32_t value = 77;
    // Both the handle and the parameter number 14 are bad here. The answer names the handle, so
    // the handle is checked first.
    EXPECT_EQ(rv.RV8_GetConfig(h + 1, static_cast<RV8_ConfigDataEnum>(14), &value), eRV8_INVALID_HANDLE);
    EXPECT_EQ(rv.RV8_GetParam(0, eRV8_PARAM_0, &value), eRV8_INVALID_HANDLE);
    EXPECT_EQ(value, 77u);
    // Starts from a value other than eRV8_INTERFACE_NONE, so that the write on failure can be
    // seen.
    RV8_InterfaceEnum interfaceId = eRV8_INTERFACE_VO5Z;
    EXPECT_EQ(rv.RV8_GetInterface(0, &interfaceId), eRV8_INVALID_HANDLE);
    EXPECT_EQ(interfaceId, eRV8_INTERFACE_NONE);
    // The failed calls above used other handles, and the log of this one is still empty.
    EXPECT_EQ(last(h), (LastError{0, 0, 0, "no last error logged"}));

    std::uint32_t version[RV8_VERSION_WORDS] = {};
    EXPECT_EQ(rv.RV8_GetDLLVersion(version), 0);
    EXPECT_EQ(version[0], 131076u);
    EXPECT_EQ(version[1], 3u);
}

// Each rejected call must return its code and also leave that code, with its type and text, as the
// last error of the handle.
TEST_F(Exports, RangeChecksAreLoggedWithTheirCodes) {
    std::uint32_t value = 0;
    std::int32_t signedValue = 0;
    std::uint32_t words[RV8_ZAP_REGISTERS] = {};
    struct Row {
        const char* name;
        std::function<int()> call;
        int code;
        const char* text;
        int type;
    };
    // The calls are stored as lambdas and run later in the loop, where they refer to the locals
    // above. The row with 0xFFFFFFFF covers a number that would read as -1 in a signed 32-bit
    // comparison and so slip past a check of the upper limit alone.
    const Row rows[] = {
        {"SetInterface 7", [&] { return rv.RV8_SetInterface(h, static_cast<RV8_InterfaceEnum>(7), ""); }, 4,
         "Interface not specified.", 5},
        {"GetConfig 14", [&] { return rv.RV8_GetConfig(h, static_cast<RV8_ConfigDataEnum>(14), &value); }, 5,
         "Parameter not specified", 3},
        {"SetConfig 14", [&] { return rv.RV8_SetConfig(h, static_cast<RV8_ConfigDataEnum>(14), 0); }, 5,
         "Parameter not specified", 3},
        {"SetParam 47",
         [&] { return rv.RV8_SetParam(h, static_cast<RV8_ParamEnum>(47), 0, eRV8_WRITE_IMAGE); }, 5,
         "Parameter not specified", 3},
        {"SetParam mode 3",
         [&] { return rv.RV8_SetParam(h, eRV8_PARAM_0, 0, static_cast<RV8_WriteVerifyEnum>(3)); }, 5,
         "Parameter not specified", 3},
        {"SetRegister mode 3",
         [&] { return rv.RV8_SetRegister(h, 0, 0, static_cast<RV8_WriteVerifyEnum>(3)); }, 5,
         "Parameter not specified", 3},
        {"GetZapParam 47", [&] { return rv.RV8_GetZapParam(h, static_cast<RV8_ParamEnum>(47), &value); }, 5,
         "Parameter not specified", 3},
        {"ZapVerify 4", [&] { return rv.RV8_ZapVerify(h, static_cast<RV8_VerifyEnum>(4), words, words); }, 7,
         "Value out of range.", 4},
        {"GetCalParam 4", [&] { return rv.RV8_GetCalParam(h, 4, &signedValue); }, 5,
         "Parameter not specified", 3},
        {"SetParam 0xFFFFFFFF",
         [&] { return rv.RV8_SetParam(h, static_cast<RV8_ParamEnum>(0xFFFFFFFFu), 0, eRV8_WRITE_IMAGE); }, 5,
         "Parameter not specified", 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(), row.code);
        // Reads twice because reading must not use up the entry: the second answer has to equal
        // the first.
        for (int read = 0; read < 2; ++read) {
            EXPECT_EQ(last(h), (LastError{0, row.code, row.type, row.text}));
        }
    }
}

TEST_F(Exports, NullPointersAreRefusedWithNothingWritten) {
    const std::vector<std::pair<const char*, std::function<int()>>> calls{
        {"GetConfig", [&] { return rv.RV8_GetConfig(h, eRV8_SENSID, nullptr); }},
        {"GetParam", [&] { return rv.RV8_GetParam(h, eRV8_PARAM_0, nullptr); }},
        {"GetRegister", [&] { return rv.RV8_GetRegister(h, 0, nullptr); }},
        {"ReadRegister", [&] { return rv.RV8_ReadRegister(h, 0, nullptr, nullptr); }},
        {"GetCorrectedRegisters", [&] { return rv.RV8_GetCorrectedRegisters(h, nullptr); }},
        {"GetInterfaceInfo", [&] { return rv.RV8_GetInterfaceInfo(h, 0, nullptr); }},
        {"GetDLLVersion", [&] { return rv.RV8_GetDLLVersion(nullptr); }},
        {"Zap", [&] { return rv.RV8_Zap(h, nullptr); }},
        {"GetCalCfg", [&] { return rv.RV8_GetCalCfg(h, eRV8_CAL_FREQS, nullptr); }},
    };
    for (const auto& [name, call] : calls) {
        EXPECT_EQ(call(), eRV8_INVALID_VALUE) << name;
    }
    // A null path gets the code of a file that cannot be opened, which differs by direction:
    // permission for saving, not found for loading.
    EXPECT_EQ(rv.RV8_SaveParams(h, nullptr), eRV8_FILE_PERMISSION);
    EXPECT_EQ(rv.RV8_LoadParams(h, nullptr), eRV8_FILE_NOT_FOUND);
    // Count and data are valid here, which leaves the null path as the only reason for refusal.
    std::uint32_t count = 1;
    std::uint32_t one = 1;
    EXPECT_EQ(rv.RV8_SaveRegister(h, nullptr, 0, &count, &one), eRV8_FILE_PERMISSION);
    EXPECT_EQ(rv.RV8_LoadRegister(h, nullptr, 0, &count, &one), eRV8_FILE_NOT_FOUND);
}

TEST_F(Exports, ConfigurationDefaultsOfAFreshHandle) {
    // Indexed by configuration number, 0 to 13; number 14 is already out of range.
    const std::uint32_t defaults[14] = {0, 1, 0, 0, 0, 0, 1, 4, 99, 10, 0, 0, 1, 1};
    for (std::uint32_t id = 0; id < 14; ++id) {
        if (id == eRV8_USEUSB) {
            continue;  // whether an FTDI driver library is installed here
        }
        // Many defaults are 0, so the value starts at something no entry holds; a call that writes
        // nothing then fails the comparison.
        std::uint32_t value = 12345;
        EXPECT_EQ(rv.RV8_GetConfig(h, static_cast<RV8_ConfigDataEnum>(id), &value), 0);
        EXPECT_EQ(value, defaults[id]) << id;
    }
    std::int32_t cal = 0;
    EXPECT_EQ(rv.RV8_GetCalCfg(h, eRV8_CAL_COUNTS, &cal), 0);
    EXPECT_EQ(cal, 4096);
    // Slave id and count are bounded at the store.
    EXPECT_EQ(rv.RV8_SetConfig(h, eRV8_SENSID, 8), eRV8_INVALID_VALUE);
    EXPECT_EQ(rv.RV8_SetConfig(h, eRV8_SLAVECOUNT, 9), eRV8_INVALID_VALUE);
    // No interface: 15 for chip access, 4 for interface information.
    char text[RV8_INTERFACE_INFO_SIZE] = {};
    EXPECT_EQ(rv.RV8_GetInterfaceInfo(h, 0, text), eRV8_INVALID_INTERFACE);
    EXPECT_EQ(rv.RV8_Initialize(h), eRV8_NO_INTERFACE);
    EXPECT_EQ(rv.RV8_ReadParams(h), eRV8_NO_INTERFACE);
    // Writing to the image needs no interface, while the same write aimed at the chip does.
    EXPECT_EQ(rv.RV8_SetParam(h, eRV8_PARAM_18, 5, eRV8_WRITE_IMAGE), 0);
    EXPECT_EQ(rv.RV8_SetParam(h, eRV8_PARAM_18, 5, eRV8_WRITE_CHIP), eRV8_NO_INTERFACE);
    std::uint32_t value = 0;
    // Parameters and registers are two views of one image: the 5 stored through parameter 18 is
    // read back as register 7.
    EXPECT_EQ(rv.RV8_GetRegister(h, 7, &value), 0);
    EXPECT_EQ(value, 5u);
    EXPECT_EQ(rv.RV8_GetRegister(h, 261, &value), eRV8_INVALID_ADDRESS);
    // There is still no interface, yet the answer is about the register, so the check for
    // corrected registers comes before the one for an interface.
    EXPECT_EQ(rv.RV8_SetRegister(h, 2, 0, eRV8_WRITE_CHIP), eRV8_CORRECTED_REGISTERS);
}

TEST_F(Exports, FilesThroughTheExports) {
    TempFolder folder;
    const std::string params = folder.file("params.hex");
    ASSERT_EQ(rv.RV8_SetParam(h, eRV8_PARAM_26, 0xA5, eRV8_WRITE_IMAGE), 0);
    ASSERT_EQ(rv.RV8_SaveParams(h, params.c_str()), 0);
    // Clears the parameter between saving and loading, so the 0xA5 read afterwards can only come
    // from the file.
    ASSERT_EQ(rv.RV8_SetParam(h, eRV8_PARAM_26, 0, eRV8_WRITE_IMAGE), 0);
    ASSERT_EQ(rv.RV8_LoadParams(h, params.c_str()), 0);
    std::uint32_t value = 0;
    EXPECT_EQ(rv.RV8_GetParam(h, eRV8_PARAM_26, &value), 0);
    EXPECT_EQ(value, 0xA5u);
    EXPECT_EQ(rv.RV8_LoadParams(h, folder.file("missing.hex").c_str()), eRV8_FILE_NOT_FOUND);
    EXPECT_EQ(rv.RV8_SaveParams(h, folder.file("no/such/folder.hex").c_str()), eRV8_FILE_PERMISSION);

    const std::string registers = folder.file("registers.hex");
    const std::uint32_t three[3] = {1, 2, 3};
    std::uint32_t count = 3;
    ASSERT_EQ(rv.RV8_SaveRegister(h, registers.c_str(), 20, &count, three), 0);
    std::uint32_t back[6] = {};
    // The count works both ways: it goes in as the room in the array, 6, and comes back as the
    // number of values loaded, 3.
    count = 6;
    EXPECT_EQ(rv.RV8_LoadRegister(h, registers.c_str(), 20, &count, back), 0);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(back[2], 3u);
    std::uint32_t flags[RV8_REGISTER_COUNT] = {};
    EXPECT_EQ(rv.RV8_GetCorrectedRegisters(h, flags), 0);
}

TEST_F(Exports, AnalysisKindsAreTheReferenceMethods) {
    test_support::expectAnalysisKindsAreTheReferenceMethods(analysisExports(test_support::kRv8Calls, h));
}

TEST_F(Exports, TheStepCheckRefusesIrregularMovement) {
    // The expected refusal code is passed in, as the check itself is shared and the code belongs
    // to this library.
    test_support::expectTheStepCheckRefusesIrregularMovement(analysisExports(test_support::kRv8Calls, h),
                                                             eRV8_CAL_POOR_SIGNALS);
}

TEST_F(Exports, EveryDataArrayHoldsItsKind) {
    test_support::expectEveryDataArrayHoldsItsKind(analysisExports(test_support::kRv8Calls, h));
}

TEST_F(Exports, TheAnalysisSettingsGiveTheResults) {
    test_support::expectTheResultsOfTheRv8AndRvAnalysisSettings(analysisExports(test_support::kRv8Calls, h));
}

// Adjust adds each analysed correction to the parameter's present value. A sum that fits the
// code's range is stored; one outside it is refused and the parameter keeps its start value.
TEST_F(Exports, AdjustmentKeepsEachCorrectionInsideItsCode) {
    // Parameters 4 and 6: sign and magnitude in 7 bits (bit 6 the sign), −63..63. Parameter 3:
    // two's complement in 7 bits, −64..63.
    const auto signMagnitude = [](std::int32_t v) { return static_cast<std::uint32_t>(v < 0 ? 64 - v : v); };
    // Keeps the low seven bits: -5 becomes 123 and -64 becomes 64.
    const auto twosComplement = [](std::int32_t v) { return static_cast<std::uint32_t>(v) & 127u; };
    struct Correction {
        RV8_ParamEnum param;
        std::uint32_t result;
        std::int32_t lowest, highest;
        std::uint32_t (*code)(std::int32_t);
        int refusal;
    };
    // The unary plus turns each lambda, which captures nothing, into the plain function pointer
    // the struct holds.
    const Correction corrections[] = {
        {eRV8_PARAM_4, eRV8_CALRESULT_OFFSET_SIN, -63, 63, +signMagnitude, eRV8_CAL_OFFSET_RANGE},
        {eRV8_PARAM_6, eRV8_CALRESULT_OFFSET_COS, -63, 63, +signMagnitude, eRV8_CAL_OFFSET_RANGE},
        {eRV8_PARAM_3, eRV8_CALRESULT_GCC, -64, 63, +twosComplement, eRV8_CAL_GCC_RANGE},
    };
    // Two runs whose errors need corrections of opposite signs.
    std::set<std::pair<RV8_ParamEnum, bool>> directions;
    for (const bool mirrored : {false, true}) {
        const auto run = test_support::analysisRun(mirrored);
        // The order matters: the raw data is set, then analysed, and only then are the corrections
        // read and applied.
        ASSERT_EQ(rv.RV8_SetCalData(h, eRV8_CALDATA_RAW, static_cast<std::uint32_t>(run.raw.size()),
                                    run.raw.data()),
                  0);
        ASSERT_EQ(rv.RV8_AnalyzeData(h), 0);
        for (const Correction& c : corrections) {
            std::int32_t r = 0;
            ASSERT_EQ(rv.RV8_GetCalParam(h, c.result, &r), 0);
            ASSERT_NE(r, 0) << c.param;
            directions.insert({c.param, r > 0});
            // Below 60, a correction added to 0 fits all three ranges, and the start values
            // computed below stay inside the range and can be encoded.
            ASSERT_LT(std::abs(r), 60) << c.param;
            // Starts at both ends of the range, and at and beyond the end the correction leads to.
            const std::int32_t end = r > 0 ? c.highest : c.lowest;
            const std::int32_t beyond = end + (r > 0 ? 1 : -1);
            // With r = 10 and the range -63 to 63, the starts are -63, 63, 53 and 54. Their sums
            // are -53, 73, 63 and 64, so the first and third fit and the others are refused.
            for (const std::int32_t start : {c.lowest, c.highest, end - r, beyond - r}) {
                SCOPED_TRACE(std::to_string(c.param) + ": " + std::to_string(start) + " + " +
                             std::to_string(r));
                // One Adjust call handles all three parameters and changes the image, so they are
                // reset before each start. From 0 the other two corrections fit, which leaves the
                // parameter under test as the only cause of a refusal.
                for (const Correction& other : corrections) {
                    ASSERT_EQ(rv.RV8_SetParam(h, other.param, 0, eRV8_WRITE_IMAGE), 0);
                }
                ASSERT_EQ(rv.RV8_SetParam(h, c.param, c.code(start), eRV8_WRITE_IMAGE), 0);
                const std::int32_t sum = start + r;
                const bool fits = sum >= c.lowest && sum <= c.highest;
                EXPECT_EQ(rv.RV8_Adjust(h, eRV8_WRITE_IMAGE), fits ? 0 : c.refusal);
                std::uint32_t value = 0;
                ASSERT_EQ(rv.RV8_GetParam(h, c.param, &value), 0);
                // Compares the encoded value, so a sum stored with the wrong sign coding fails
                // too.
                EXPECT_EQ(value, c.code(fits ? sum : start));
            }
        }
    }
    // Three parameters times two signs gives six pairs. If the mirrored run did not flip the sign
    // of a correction, its pair would repeat and the set would stay smaller.
    EXPECT_EQ(directions.size(), 6u);  // both ends of every range reached
}

}  // namespace
