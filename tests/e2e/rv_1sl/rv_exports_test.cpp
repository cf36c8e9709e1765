// The built RV library loaded as a host loads it, driven through the exports that need no
// adapter: handles, argument checks and the error ring, configuration values, the register image
// and the files.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "rv_api.h"
#include "support/analysis_run.h"
#include "support/library_calls_rv.h"
#include "support/loaded_library.h"
#include "support/temp_folder.h"

namespace {

using test_support::readFile;
using test_support::RvApi;
using test_support::TempFolder;
using test_support::writeFile;

// Every test in this binary goes through one loaded library, so its handle table outlives each
// test: a handle left open here would shift the numbers that the RvHandles tests compare.
const RvApi& api() {
    return test_support::loadedOnce<RvApi>(RV_LIBRARY);
}

// The call's own return value stands beside the logged code because the two differ for a good
// handle: reading a logged error succeeds with 0 while code carries the failure. For a bad handle
// both are eRV_INVALID_HANDLE.
struct LastError {
    int result;
    RV_ErrorEnum code;
    RV_ErrorTypeEnum type;
    std::string text;
};

// The export writes into a local buffer of RV_ERROR_TEXT_SIZE, the size it expects, and the text
// is copied out afterwards. Both start zeroed, so a call that wrote nothing would give an empty
// text rather than leftovers.
LastError lastError(int handle) {
    LastError e{};
    char text[RV_ERROR_TEXT_SIZE] = {};
    e.result = api().RV_GetLastError(handle, &e.code, &e.type, text);
    e.text = text;
    return e;
}

// GoogleTest builds a new fixture for each test, so each one starts with a fresh handle, with
// default settings and an empty error ring. The constructor uses EXPECT because the ASSERT macros
// return from the function and cannot be used there; after a failed open the test still runs.
class RvExports : public ::testing::Test {
protected:
    RvExports() { EXPECT_EQ(api().RV_Open(&handle), 0); }
    ~RvExports() override { api().RV_Close(handle); }

    // Reads the image through the handle and needs no interface. A refused read is reported as a
    // failed expectation and returns 0, so a 0 from here counts only if that expectation held.
    std::uint32_t reg(std::uint32_t address) const {
        std::uint32_t v = 0;
        EXPECT_EQ(api().RV_GetRegister(handle, address, &v), 0);
        return v;
    }
    std::uint32_t config(RV_ConfigDataEnum id) const {
        std::uint32_t v = 0;
        EXPECT_EQ(api().RV_GetConfig(handle, id, &v), 0);
        return v;
    }

    // The initializer runs before the constructor body that opens the handle, so a failed open
    // leaves 0, a number the library refuses.
    int handle = 0;
};

TEST_F(RvExports, VersionAndFreshErrorRing) {
    std::uint32_t version[RV_VERSION_WORDS] = {};
    EXPECT_EQ(api().RV_GetDLLVersion(version), 0);
    EXPECT_EQ(version[0], 393473u);
    EXPECT_EQ(version[1], 4u);
    EXPECT_EQ(api().RV_GetDLLVersion(nullptr), eRV_INVALID_VALUE);
    // The version call refused just above has no handle and so leaves no entry behind. Reading
    // twice shows that asking an empty ring for its error neither fails nor adds an entry.
    for (int read = 0; read < 2; ++read) {
        const LastError e = lastError(handle);
        EXPECT_EQ(e.result, 0);
        EXPECT_EQ(e.code, eRV_OK);
        EXPECT_EQ(e.type, eRV_ERRTYPE_NONE);
        EXPECT_EQ(e.text, "no last error logged");
    }
    EXPECT_EQ(api().RV_Open(nullptr), eRV_INVALID_VALUE);
}

// Covers numbers just outside the range, a negative one and one that was valid until it was
// closed. Nothing is opened after that close, so the number cannot come back into use during the
// loop.
TEST_F(RvExports, InvalidHandlesAnswerOneAndLogNothing) {
    int closed = 0;
    ASSERT_EQ(api().RV_Open(&closed), 0);
    ASSERT_EQ(api().RV_Close(closed), 0);
    EXPECT_EQ(api().RV_Close(closed), eRV_INVALID_HANDLE);
    for (const int bad : {0, 257, -1, closed}) {
        // Starts at a value other than the one expected, so that eRV_INTERFACE_NONE afterwards
        // proves the export wrote its output even though it refused the handle.
        RV_InterfaceEnum iface = eRV_INTERFACE_VO5Z;
        EXPECT_EQ(api().RV_GetInterface(bad, &iface), eRV_INVALID_HANDLE) << bad;
        EXPECT_EQ(iface, eRV_INTERFACE_NONE);
        EXPECT_EQ(api().RV_SetParam(bad, eRV_PARAM_0, 0, eRV_WRITE_IMAGE), eRV_INVALID_HANDLE);
        // The null outputs would give code 7 on a good handle, as the ReadSensNull row shows.
        // Getting the handle error here proves that the handle is checked first.
        EXPECT_EQ(api().RV_ReadSens(bad, nullptr, nullptr), eRV_INVALID_HANDLE);
        const LastError e = lastError(bad);
        EXPECT_EQ(e.result, eRV_INVALID_HANDLE);
        EXPECT_EQ(e.code, eRV_INVALID_HANDLE);
        EXPECT_EQ(e.type, eRV_ERRTYPE_USAGE);
        EXPECT_EQ(e.text, "Use the handle returned by the Open function.");
    }
    // The refused calls had no ring of their own to write to; this makes sure that they did not
    // land in the ring of the handle that is open.
    EXPECT_EQ(lastError(handle).code, eRV_OK);
}

// One row of the table: a call that must be refused, the code it must return and whether that code
// becomes the newest entry of the ring. The name ends up in the test's name, so it must be unique
// and made of letters, digits or underscores.
struct Refusal {
    const char* name;
    std::function<int(const RvApi&, int, const std::string& folder)> call;
    int code;
    bool logged;
};

// Output space for calls that are expected to be refused. Its contents are not checked, so the
// rows can share it, and RV_ZapVerify can take it twice.
std::uint32_t scratch[RV_REGISTER_COUNT];

// The codes are written as plain numbers, which pins the values a host sees and not just the
// enumerators. As an example, 5 is what an unknown parameter, configuration id or write mode
// gives, and 15 is the answer when no interface is selected.
const Refusal kRefusals[] = {
    {"InterfaceSeven",
     [](const RvApi& a, int h, auto&) { return a.RV_SetInterface(h, static_cast<RV_InterfaceEnum>(7), ""); },
     4, true},
    {"SetConfigId11",
     [](const RvApi& a, int h, auto&) { return a.RV_SetConfig(h, static_cast<RV_ConfigDataEnum>(11), 0); }, 5,
     true},
    {"SetParam51",
     [](const RvApi& a, int h, auto&) {
         // One past eRV_PARAM_50, the last parameter. The cast is needed because no enumerator has
         // this value.
         return a.RV_SetParam(h, static_cast<RV_ParamEnum>(51), 0, eRV_WRITE_IMAGE);
     },
     5, true},
    {"SetParamMode3",
     [](const RvApi& a, int h, auto&) {
         return a.RV_SetParam(h, eRV_PARAM_0, 0, static_cast<RV_WriteVerifyEnum>(3));
     },
     5, true},
    {"GetParam51",
     [](const RvApi& a, int h, auto&) { return a.RV_GetParam(h, static_cast<RV_ParamEnum>(51), scratch); }, 5,
     true},
    {"ZapParam29", [](const RvApi& a, int h, auto&) { return a.RV_GetZapParam(h, eRV_PARAM_29, scratch); }, 5,
     true},
    {"ZapParam48", [](const RvApi& a, int h, auto&) { return a.RV_GetZapParam(h, eRV_PARAM_48, scratch); }, 5,
     true},
    {"ZapParam51",
     [](const RvApi& a, int h, auto&) { return a.RV_GetZapParam(h, static_cast<RV_ParamEnum>(51), scratch); },
     5, true},
    {"CalParam4",
     [](const RvApi& a, int h, auto&) {
         // The output pointer is valid, so the refusal can come only from the number 4 and not
         // from a null check. The neighbouring rows likewise break one argument at a time.
         std::int32_t v = 0;
         return a.RV_GetCalParam(h, 4, &v);
     },
     5, true},
    {"CalCfg6",
     [](const RvApi& a, int h, auto&) { return a.RV_SetCalCfg(h, static_cast<RV_CalCfgEnum>(6), 0); }, 5,
     true},
    {"SetRegisterMode3",
     [](const RvApi& a, int h, auto&) {
         // Address and value are both acceptable, which leaves the mode as the reason. It is
         // refused with 5 like an unknown parameter, whereas RV_ZapVerify in the next row answers
         // 7 for a mode it does not take.
         return a.RV_SetRegister(h, 0, 0, static_cast<RV_WriteVerifyEnum>(3));
     },
     5, true},
    {"ZapVerifyMode2", [](const RvApi& a, int h, auto&) { return a.RV_ZapVerify(h, 2, scratch, scratch); }, 7,
     true},
    {"SetRegister128",
     [](const RvApi& a, int h, auto&) { return a.RV_SetRegister(h, 128, 5, eRV_WRITE_IMAGE); }, 6, true},
    {"SetRegister300",
     [](const RvApi& a, int h, auto&) { return a.RV_SetRegister(h, 300, 5, eRV_WRITE_IMAGE); }, 6, true},
    {"GetRegister128", [](const RvApi& a, int h, auto&) { return a.RV_GetRegister(h, 128, scratch); }, 6,
     true},
    {"SetRegisterWide",
     [](const RvApi& a, int h, auto&) { return a.RV_SetRegister(h, 3, 0x100, eRV_WRITE_IMAGE); }, 7, true},
    {"SaveRegisterWide",
     [](const RvApi& a, int h, const std::string& f) {
         // The value 0x100 is one more than a byte can hold. The path lies in the test's own
         // folder, where the test afterwards checks that no file was begun.
         std::uint32_t n = 1;
         const std::uint32_t v = 0x100;
         return a.RV_SaveRegister(h, (f + "/w.hex").c_str(), 0, &n, &v);
     },
     7, true},
    {"SaveRegisterPast10000",
     [](const RvApi& a, int h, const std::string& f) {
         // Two values from address 9999 would occupy 9999 and 10000, and the second is past the
         // end. Register files thus reach far beyond the image, where 128 is already refused.
         std::uint32_t n = 2;
         const std::uint32_t v[] = {1, 2};
         return a.RV_SaveRegister(h, (f + "/p.hex").c_str(), 9999, &n, v);
     },
     6, true},
    {"SensId8", [](const RvApi& a, int h, auto&) { return a.RV_SetConfig(h, eRV_SENSID, 8); }, 7, true},
    {"SlaveCount9", [](const RvApi& a, int h, auto&) { return a.RV_SetConfig(h, eRV_SLAVECOUNT, 9); }, 7,
     true},
    {"GetConfigNull", [](const RvApi& a, int h, auto&) { return a.RV_GetConfig(h, eRV_FREQS, nullptr); }, 7,
     true},
    {"GetParamNull", [](const RvApi& a, int h, auto&) { return a.RV_GetParam(h, eRV_PARAM_0, nullptr); }, 7,
     true},
    {"CorrectedNull", [](const RvApi& a, int h, auto&) { return a.RV_GetCorrectedRegisters(h, nullptr); }, 7,
     true},
    {"ReadSensNull", [](const RvApi& a, int h, auto&) { return a.RV_ReadSens(h, nullptr, nullptr); }, 7,
     true},
    {"ZapExNull", [](const RvApi& a, int h, auto&) { return a.RV_ZapEx(h, nullptr); }, 7, true},
    {"WriteParamsNullFlags", [](const RvApi& a, int h, auto&) { return a.RV_WriteParams(h, 1, nullptr); }, 7,
     true},
    {"LoadParamsNull", [](const RvApi& a, int h, auto&) { return a.RV_LoadParams(h, nullptr); }, 9, true},
    {"LoadParamsEmpty", [](const RvApi& a, int h, auto&) { return a.RV_LoadParams(h, ""); }, 9, true},
    {"LoadConfigEmpty", [](const RvApi& a, int h, auto&) { return a.RV_LoadLibraryConfig(h, ""); }, 9, true},
    {"SaveParamsEmpty", [](const RvApi& a, int h, auto&) { return a.RV_SaveParams(h, ""); }, 23, true},
    {"SaveConfigNull", [](const RvApi& a, int h, auto&) { return a.RV_SaveLibraryConfig(h, nullptr); }, 23,
     true},
    {"NoInterface", [](const RvApi& a, int h, auto&) { return a.RV_ReadStatusParams(h); }, 15, true},
    {"SetParamChipNoInterface",
     [](const RvApi& a, int h, auto&) { return a.RV_SetParam(h, eRV_PARAM_1, 1, eRV_WRITE_CHIP); }, 15, true},
};

// Joins the open handle of RvExports with one table row. Since every row runs as a test of its
// own, a refusal cannot leave settings or log entries for the next row.
class RvRefusals : public RvExports, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RvRefusals, GiveTheirCodeAndLogIt) {
    // Created for every row, though just a few use it, so that the check for an empty folder at
    // the end can be the same for all.
    TempFolder dir;
    // A failure of another code first, so that a new entry shows.
    const int before = GetParam().code == eRV_INVALID_VALUE ? api().RV_ReadGainRegister(handle)
                                                            : api().RV_GetInterfaceInfo(handle, 0, nullptr);
    // The snapshot is taken from the live image instead of from fixed defaults, so the later
    // comparison asks only whether the refused call changed something.
    std::array<std::uint32_t, RV_REGISTER_COUNT> image{};
    for (std::uint32_t a = 0; a < image.size(); ++a) {
        image[a] = reg(a);
    }
    EXPECT_EQ(GetParam().call(api(), handle, dir.path().string()), GetParam().code);
    const LastError e = lastError(handle);
    // If the refused call had logged nothing, the newest entry would still be the failure provoked
    // beforehand. That is why the two codes must differ for this to tell them apart.
    EXPECT_EQ(e.code, GetParam().logged ? GetParam().code : before);
    // Rows that fail for want of an interface are left out: a parameter set with eRV_WRITE_CHIP
    // reaches the image before the interface is missed, so SetParamChipNoInterface may rightly
    // change a register.
    if (GetParam().code != eRV_NO_INTERFACE) {
        for (std::uint32_t a = 0; a < image.size(); ++a) {
            EXPECT_EQ(reg(a), image[a]) << a;
        }
    }
    // These are the values of a fresh handle. They show that the 8 and the 9 of the rows SensId8
    // and SlaveCount9 were turned down and not stored along with the error.
    EXPECT_EQ(config(eRV_SENSID), 0u);
    EXPECT_EQ(config(eRV_SLAVECOUNT), 1u);
    // Arguments are checked before a file is created, so a refused save such as SaveRegisterWide
    // leaves no empty or partial file.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The row's name becomes the last part of the test name, so a single refusal can be picked with a
// filter, for instance Table/RvRefusals.GiveTheirCodeAndLogIt/CalCfg6.
INSTANTIATE_TEST_SUITE_P(Table, RvRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RvExports, UnknownParameterLogsItsText) {
    EXPECT_EQ(api().RV_SetParam(handle, static_cast<RV_ParamEnum>(51), 0, eRV_WRITE_IMAGE),
              eRV_INVALID_PARAMETER);
    const LastError e = lastError(handle);
    EXPECT_EQ(e.code, eRV_INVALID_PARAMETER);
    EXPECT_EQ(e.type, eRV_ERRTYPE_USAGE);
    EXPECT_EQ(e.text, "Parameter not specified");
    // Starts at 5 so that the 0 afterwards shows the output being cleared on refusal.
    // RV_GetZapParam behaves differently and leaves its output as it was.
    std::uint32_t v = 5;
    EXPECT_EQ(api().RV_GetConfig(handle, static_cast<RV_ConfigDataEnum>(11), &v), eRV_INVALID_PARAMETER);
    EXPECT_EQ(v, 0u);
}

TEST_F(RvExports, ConfigurationValuesAndCalibrationSettings) {
    // Indexed by configuration id. Entry 8, the frame rate code, is read from the library because
    // it has no fixed value here; for that id the loop checks only that two reads agree. The slave
    // count at 6 starts at 1 and the frequency setting at 7 starts at 2.
    const std::uint32_t expected[] = {0, 0, 0, 0, 0, 0, 1, 2, config(eRV_FREQ_AGS), 0, 0};
    for (std::uint32_t id = 0; id < 11; ++id) {
        EXPECT_EQ(config(static_cast<RV_ConfigDataEnum>(id)), expected[id]) << id;
    }
    EXPECT_EQ(api().RV_SetConfig(handle, eRV_READ_GAIN_ENABLE, 1), 0);
    EXPECT_EQ(config(eRV_READ_GAIN_ENABLE), 1u);
    const std::int32_t calDefaults[] = {2, 99, 0, 4096, 1, 1};
    for (std::uint32_t id = 0; id < 6; ++id) {
        std::int32_t v = 0;
        EXPECT_EQ(api().RV_GetCalCfg(handle, static_cast<RV_CalCfgEnum>(id), &v), 0);
        EXPECT_EQ(v, calDefaults[id]) << id;
    }
    // The settings are signed and this one is stored without a range check: a negative number is
    // accepted and comes back unchanged.
    EXPECT_EQ(api().RV_SetCalCfg(handle, eRV_CAL_RESOLUTION, -17), 0);
    std::int32_t v = 0;
    api().RV_GetCalCfg(handle, eRV_CAL_RESOLUTION, &v);
    EXPECT_EQ(v, -17);
}

TEST_F(RvExports, ParametersAndRegistersInTheImage) {
    // A parameter wider than a byte: the high half of 0x1234 goes to register 127 and the low half
    // to 126, and reading the parameter puts them together again.
    EXPECT_EQ(api().RV_SetParam(handle, eRV_PARAM_50, 0x1234, eRV_WRITE_IMAGE), 0);
    EXPECT_EQ(reg(127), 0x12u);
    EXPECT_EQ(reg(126), 0x34u);
    std::uint32_t v = 0;
    EXPECT_EQ(api().RV_GetParam(handle, eRV_PARAM_50, &v), 0);
    EXPECT_EQ(v, 0x1234u);
    // 16 is outside the range of this parameter. It is refused instead of being cut down to the
    // bits that fit.
    EXPECT_EQ(api().RV_SetParam(handle, eRV_PARAM_10, 16, eRV_WRITE_IMAGE), eRV_INVALID_VALUE);
    // Register 2 keeps its bit 7; the store says so.
    EXPECT_EQ(api().RV_SetRegister(handle, 2, 0x12, eRV_WRITE_IMAGE), eRV_CORRECTED_REGISTERS);
    // 0x12 with bit 7 forced on is 0x92. The non-zero return is therefore a notice and not a
    // refusal, and a caller must not take it to mean that the register was left alone.
    EXPECT_EQ(reg(2), 0x92u);
    // The OTP copy of register 125 is register 29.
    EXPECT_EQ(api().RV_SetRegister(handle, 29, 0xAB, eRV_WRITE_IMAGE), 0);
    // Parameter 49 lies in register 125, so its OTP value comes from register 29 of the image. No
    // interface is selected, which shows that this call does not reach for the chip.
    EXPECT_EQ(api().RV_GetZapParam(handle, eRV_PARAM_49, &v), 0);
    EXPECT_EQ(v, 0xABu);
    // Mode 1 changes the image, then needs an interface.
    EXPECT_EQ(api().RV_SetParam(handle, eRV_PARAM_24, 0x5A, eRV_WRITE_CHIP), eRV_NO_INTERFACE);
    // The image holds the new value although the call returned an error, so after eRV_NO_INTERFACE
    // image and chip may differ.
    EXPECT_EQ(reg(9), 0x5Au);
    // A parameter without bits takes 0 and nothing else.
    EXPECT_EQ(api().RV_SetParam(handle, eRV_PARAM_31, 0, eRV_WRITE_CHIP), 0);
    // The zero above succeeded even in chip mode without an interface, so a parameter without bits
    // is settled before an interface is looked for. Any other value has nowhere to go and is
    // refused.
    EXPECT_EQ(api().RV_SetParam(handle, eRV_PARAM_31, 1, eRV_WRITE_IMAGE), eRV_INVALID_VALUE);
}

// Parameters 0 to 28, 49 and 50 lie in registers with OTP cells and are read from the image's copy
// of those cells; any other parameter is refused with 5 and the output left alone.
TEST_F(RvExports, ZapParametersAreTheOnesWithOtpCells) {
    ASSERT_EQ(api().RV_SetRegister(handle, 29, 0xAB, eRV_WRITE_IMAGE), 0);  // copy of register 125
    ASSERT_EQ(api().RV_SetRegister(handle, 30, 0x34, eRV_WRITE_IMAGE), 0);  // 126
    ASSERT_EQ(api().RV_SetRegister(handle, 31, 0x12, eRV_WRITE_IMAGE), 0);  // 127
    // Registers 125 to 127 have their copies at 29 to 31, but register 6 has its copy at 22. One
    // fixed offset therefore does not cover all of them.
    ASSERT_EQ(api().RV_SetRegister(handle, 22, 0x20, eRV_WRITE_IMAGE), 0);  // 6: parameter 16
    for (std::uint32_t p = 0; p <= 51; ++p) {
        const bool inOtp = p <= 28 || p == 49 || p == 50;
        // A marker that none of the stored copies produces. If it survives the call, the output
        // was not touched; if it is gone, a value was delivered. Both must agree with the return
        // code.
        std::uint32_t v = 0xEEEE;
        EXPECT_EQ(api().RV_GetZapParam(handle, static_cast<RV_ParamEnum>(p), &v), inOtp ? 0 : 5) << p;
        EXPECT_EQ(v != 0xEEEE, inOtp) << p;
    }
    struct Value {
        RV_ParamEnum id;
        std::uint32_t value;
    };
    // For parameter 50 the copies in registers 31 and 30 are joined as 0x12 and 0x34 to 0x1234, in
    // the same byte order as the parameter itself.
    for (const Value& e :
         {Value{eRV_PARAM_16, 0x20}, Value{eRV_PARAM_49, 0xAB}, Value{eRV_PARAM_50, 0x1234}}) {
        std::uint32_t v = 0;
        EXPECT_EQ(api().RV_GetZapParam(handle, e.id, &v), 0) << e.id;
        EXPECT_EQ(v, e.value) << e.id;
    }
}

TEST_F(RvExports, CorrectedRegistersAndTheLongestErrorText) {
    TempFolder dir;
    // A parameter file whose register 2 lacks bit 7 and whose register 15 has bits 6-1 set.
    const std::string name = dir.file("p.hex");
    std::uint32_t two = 0x12;
    // Gives the first record a value the test knows besides the two it edits, so that the checksum
    // below can be worked out by hand.
    ASSERT_EQ(api().RV_SetRegister(handle, 3, 0x33, eRV_WRITE_IMAGE), 0);
    ASSERT_EQ(api().RV_SaveParams(handle, name.c_str()), 0);
    // The file is Intel HEX text. A record opens with a colon and eight digits of count, address
    // and type, then has two digits for each byte, so register 2 starts at character 13 and
    // register 15 at character 39.
    std::string text = readFile(name);
    text.replace(1 + 8 + 2 * 2, 2, "12");   // register 2
    text.replace(1 + 8 + 2 * 15, 2, "7f");  // register 15
    // Checksum of the first record: count 0x10, registers 2 = 0x12, 3 = 0x33, 15 = 0x7F.
    text.replace(1 + 8 + 32, 2, "2c");
    // The edited bytes sum to 0x10 + 0x12 + 0x33 + 0x7F = 0xD4, and 0x100 - 0xD4 is 0x2C. Without
    // the new checksum the record would no longer be valid and the load could not reach the
    // correction.
    writeFile(name, text);
    ASSERT_EQ(api().RV_LoadParams(handle, name.c_str()), 0);
    // Unlike RV_SetRegister, the load answers 0 although it changed two values on the way in: bit
    // 7 was added to register 2, and bits 6 to 1 were removed from register 15, turning 0x7F into
    // 0x01.
    EXPECT_EQ(reg(2), 0x92u);
    EXPECT_EQ(reg(15), 0x01u);
    std::uint32_t flags[RV_CORRECTED_FLAGS];
    // Filled with a pattern that is neither 0 nor 1, so the loop also proves that every flag is
    // written, including those of registers that needed no correction.
    std::memset(flags, 0xEE, sizeof flags);
    EXPECT_EQ(api().RV_GetCorrectedRegisters(handle, flags), 0);
    for (std::uint32_t a = 0; a < RV_CORRECTED_FLAGS; ++a) {
        EXPECT_EQ(flags[a], a == 2 || a == 15 ? 1u : 0u) << a;
    }
    // The notice lists both registers: the longest text, which just fits the buffer.
    EXPECT_EQ(api().RV_SetRegister(handle, 2, two, eRV_WRITE_IMAGE), eRV_CORRECTED_REGISTERS);
    // Eight bytes longer than the library is told to expect. The filler just past
    // RV_ERROR_TEXT_SIZE shows at the end whether the text or its terminator ran over.
    char buffer[RV_ERROR_TEXT_SIZE + 8];
    std::memset(buffer, '#', sizeof buffer);
    RV_ErrorEnum code = eRV_OK;
    RV_ErrorTypeEnum type = eRV_ERRTYPE_NONE;
    EXPECT_EQ(api().RV_GetLastError(handle, &code, &type, buffer), 0);
    EXPECT_EQ(code, eRV_CORRECTED_REGISTERS);
    EXPECT_EQ(type, eRV_ERRTYPE_NOTICE);
    EXPECT_EQ(std::string(buffer),
              "Corrected invalid RAM value according to the Vt specification. Affected registers: "
              "\nAdr: 0x02\nAdr: 0x0F");
    EXPECT_EQ(buffer[RV_ERROR_TEXT_SIZE], '#');
}

TEST_F(RvExports, EveryFileSavedAndLoaded) {
    TempFolder dir;
    // Parameter file.
    const std::string params = dir.file("params.hex");
    api().RV_SetParam(handle, eRV_PARAM_16, 0xC3, eRV_WRITE_IMAGE);
    ASSERT_EQ(api().RV_SaveParams(handle, params.c_str()), 0);
    // A second handle has an image of its own, so finding 0xC3 there proves that the value
    // travelled through the file. Parameter 16 is register 6.
    int other = 0;
    ASSERT_EQ(api().RV_Open(&other), 0);
    EXPECT_EQ(api().RV_LoadParams(other, params.c_str()), 0);
    std::uint32_t v = 0;
    api().RV_GetRegister(other, 6, &v);
    EXPECT_EQ(v, 0xC3u);
    api().RV_Close(other);
    // A well-formed Intel HEX record, but of the address type: it carries no register data and no
    // end record follows. It tells a file with unusable content apart from one that does not
    // exist.
    writeFile(params, ":020000040000FA\r\n");
    EXPECT_EQ(api().RV_LoadParams(handle, params.c_str()), eRV_INVALID_FILE);
    EXPECT_EQ(api().RV_LoadParams(handle, dir.file("none.hex").c_str()), eRV_FILE_NOT_FOUND);

    // Register file.
    const std::string regs = dir.file("regs.hex");
    const std::uint32_t values[] = {0xA1, 0xB2};
    std::uint32_t count = 2;
    ASSERT_EQ(api().RV_SaveRegister(handle, regs.c_str(), 5, &count, values), 0);
    // The record starts at address 0 although the save started at 5: the five bytes before are
    // filled with FF. Its count is thus 7, and the bytes sum to 0x655, whose low byte 0x55 gives
    // the checksum 0xAB.
    EXPECT_EQ(readFile(regs), ":07000000FFFFFFFFFFA1B2AB\r\n:00000001FF\r\n");
    std::uint32_t out[4] = {};
    count = 4;
    // Four values from address 4 would be 4 to 7, but the file ends at 6. The call reports the
    // address error and still delivers the three it found, with count lowered to match; out[1] is
    // address 5.
    EXPECT_EQ(api().RV_LoadRegister(handle, regs.c_str(), 4, &count, out), eRV_INVALID_ADDRESS);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(out[1], 0xA1u);

    // Library configuration file: the fresh handle's, with the link's frame rate code.
    const std::string cfg = dir.file("rv.cfg");
    ASSERT_EQ(api().RV_SaveLibraryConfig(handle, cfg.c_str()), 0);
    char agsLine[64];
    // This line is built from the value the library reports, as it is the one entry without a
    // fixed default. The rest of the file is compared character by character, line endings
    // included.
    std::snprintf(agsLine, sizeof agsLine, "eRV_FREQ_AGS = 0x%08X\r\n", config(eRV_FREQ_AGS));
    EXPECT_EQ(readFile(cfg), std::string("[RV_ConfigDataEnum]\r\n"
                                         "eRV_CHIPVERSION = 0x00000000\r\n"
                                         "eRV_USEUSB = 0x00000000\r\n"
                                         "eRV_USELPT = 0x00000000\r\n"
                                         "eRV_MASTERVER = 0x00000000\r\n"
                                         "eRV_MASTERREV = 0x00000000\r\n"
                                         "eRV_SENSID = 0x00000000\r\n"
                                         "eRV_SLAVECOUNT = 0x00000001\r\n"
                                         "eRV_FREQS = 0x00000002\r\n") +
                                 agsLine +
                                 "eRV_READ_STATUS_ENABLE = 0x00000000\r\n"
                                 "eRV_READ_GAIN_ENABLE = 0x00000000\r\n");
    // The loader is more lenient than the writer: short hexadecimal and decimal numbers are taken,
    // and keys may be absent or in another order.
    writeFile(cfg, "[RV_ConfigDataEnum]\r\neRV_FREQS = 0x3\r\neRV_SENSID = 2\r\n");
    EXPECT_EQ(api().RV_LoadLibraryConfig(handle, cfg.c_str()), 0);
    EXPECT_EQ(config(eRV_FREQS), 3u);
    EXPECT_EQ(config(eRV_SENSID), 2u);
    writeFile(cfg, "[RV_ConfigDataEnum]\r\neRV_FREQS = 0x4\r\neRV_FREQS=5\r\n");
    EXPECT_EQ(api().RV_LoadLibraryConfig(handle, cfg.c_str()), eRV_INVALID_FILE);
    // The refused file began with an acceptable 4, which must not have been taken over: a load
    // applies either the whole file or nothing.
    EXPECT_EQ(config(eRV_FREQS), 3u);
}

// The expectations for the analysis are shared test support. This test and the three after it hand
// over the RV exports bound to the fixture's handle, so a change to an expectation belongs in the
// support code.
TEST_F(RvExports, AnalysisKindsAreTheReferenceMethods) {
    test_support::expectAnalysisKindsAreTheReferenceMethods(analysisExports(test_support::kRvCalls, handle));
}

TEST_F(RvExports, TheStepCheckRefusesIrregularMovement) {
    // The failure code is passed in because the shared check does not know the error numbers of
    // the library under test.
    test_support::expectTheStepCheckRefusesIrregularMovement(analysisExports(test_support::kRvCalls, handle),
                                                             eRV_CAL_FAILED);
}

TEST_F(RvExports, EveryDataArrayHoldsItsKind) {
    test_support::expectEveryDataArrayHoldsItsKind(analysisExports(test_support::kRvCalls, handle));
}

TEST_F(RvExports, TheAnalysisSettingsGiveTheResults) {
    test_support::expectTheResultsOfTheRv8AndRvAnalysisSettings(
        analysisExports(test_support::kRvCalls, handle));
}

TEST_F(RvExports, CalibrationDataKeepTheCountTheyWereStoredWith) {
    const std::vector<std::int32_t> raw = test_support::analysisRun().raw;
    const auto n = static_cast<std::uint32_t>(raw.size());
    // One element more than the data, so that the row asking for n + 1 has room even if the
    // library did write that many.
    std::vector<std::int32_t> out(n + 1);
    const auto array6 = static_cast<RV_CalDataEnum>(6);
    std::uint32_t count = n;
    EXPECT_EQ(api().RV_SetCalData(handle, array6, n, raw.data()), eRV_INVALID_PARAMETER);
    EXPECT_EQ(api().RV_GetCalData(handle, array6, &count, out.data()), eRV_INVALID_PARAMETER);
    EXPECT_EQ(api().RV_SetCalData(handle, eRV_CALDATA_RAW, 0, raw.data()), eRV_INVALID_VALUE);
    EXPECT_EQ(api().RV_SetCalData(handle, eRV_CALDATA_RAW, n, nullptr), eRV_INVALID_VALUE);

    ASSERT_EQ(api().RV_SetCalData(handle, eRV_CALDATA_RAW, n, raw.data()), 0);
    // Has to come before the reads below: the deviation and the reference curve are results of the
    // analysis, and this test does not supply either successfully.
    ASSERT_EQ(api().RV_AnalyzeData(handle), 0);
    // The calibration library computes the deviation itself and refuses one given to it; the
    // count given is kept all the same, and only a read with that count is passed on.
    const std::uint32_t given = 100;
    EXPECT_EQ(api().RV_SetCalData(handle, eRV_CALDATA_DEVIATION, given, raw.data()), eRV_INVALID_PARAMETER);
    struct Row {
        RV_CalDataEnum array;
        std::uint32_t count;
        int result;
    };
    for (const Row row :
         {Row{eRV_CALDATA_RAW, n, 0}, Row{eRV_CALDATA_RAW, n - 1, eRV_INVALID_VALUE},
          Row{eRV_CALDATA_RAW, n + 1, eRV_INVALID_VALUE}, Row{eRV_CALDATA_DEVIATION, given, 0},
          Row{eRV_CALDATA_DEVIATION, n, eRV_INVALID_VALUE}, Row{eRV_CALDATA_REFERENCE_CURVE, n, 0}}) {
        SCOPED_TRACE(std::to_string(row.array) + " " + std::to_string(row.count));
        // Set anew for each row, since the count is passed by pointer and the call may change it.
        count = row.count;
        EXPECT_EQ(api().RV_GetCalData(handle, row.array, &count, out.data()), row.result);
    }
    // The rows above read other arrays into the same buffer, so the raw data are fetched again
    // before their contents are compared.
    count = n;
    ASSERT_EQ(api().RV_GetCalData(handle, eRV_CALDATA_RAW, &count, out.data()), 0);
    EXPECT_EQ(std::vector<std::int32_t>(out.begin(), out.begin() + n), raw);
}

// Handle numbering changes the library-wide table: these run last.
TEST(RvHandles, HandedOutInRisingOrderAndGivenBackOnlyFromTheTop) {
    const RvApi& a = api();
    int h[5] = {};
    ASSERT_EQ(a.RV_Open(&h[0]), 0);
    ASSERT_EQ(a.RV_Open(&h[1]), 0);
    ASSERT_EQ(a.RV_Open(&h[2]), 0);
    EXPECT_EQ(h[0], 1);
    EXPECT_EQ(h[1], 2);
    EXPECT_EQ(h[2], 3);
    a.RV_Close(3);
    ASSERT_EQ(a.RV_Open(&h[2]), 0);
    EXPECT_EQ(h[2], 3);
    // Handle 3 is still open above it, so number 2 is not given back and the next open yields 4.
    a.RV_Close(2);
    ASSERT_EQ(a.RV_Open(&h[3]), 0);
    EXPECT_EQ(h[3], 4);
    a.RV_Close(4);
    a.RV_Close(3);
    ASSERT_EQ(a.RV_Open(&h[4]), 0);
    // Closing 4 and then 3 moved the top down twice, so 3 is next. Number 2 was closed while it
    // lay below the top and stays skipped, even though it is not in use.
    EXPECT_EQ(h[4], 3);
    a.RV_Close(3);
    a.RV_Close(1);
}

TEST(RvHandles, OpenRefusesOnceEveryNumberIsInUse) {
    const RvApi& a = api();
    std::vector<int> handles;
    int h = 0;
    // Opens until refused. The bound inside makes a library that never refuses fail at the 257th
    // handle instead of looping forever. The first number is not checked, only that the last one
    // is 256.
    while (a.RV_Open(&h) == 0) {
        handles.push_back(h);
        ASSERT_LE(handles.size(), 256u);
    }
    // The refused open has overwritten the last good number with 0, so a caller cannot go on using
    // it by mistake.
    EXPECT_EQ(h, 0);
    EXPECT_EQ(a.RV_Open(&h), eRV_INVALID_VALUE);
    EXPECT_EQ(handles.back(), 256);
    // Closed from the highest down, because a number is given back only while it is the top one;
    // the other direction would leave the table used up.
    for (auto it = handles.rbegin(); it != handles.rend(); ++it) {
        a.RV_Close(*it);
    }
}

}  // namespace
