// The NL library through its exports, loaded at run time, over the simulated ZI3V (FTDI bridge
// with the QZ3 master), RU4Z and VO5Z (libusb with the QZ4 master).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/nl_1sl/nl_api.h"
#include "sim/control.h"
#include "support/hex_record.h"
#include "support/loaded_library.h"
#include "support/sim_adapters.h"
#include "support/temp_folder.h"
#include "support/tree_path.h"

namespace {

using test_support::NlApi;
using test_support::SimAdapter;
using test_support::TempFolder;

// Drives the library's C interface from outside and checks return codes, output values and the
// traffic the simulated adapters recorded. The tests share one loaded library, so its handle table
// outlives a single test; the fixture resets the simulators first and closes leftover handles
// afterwards. A typical test prepares a simulator, opens a handle, selects an interface and then
// compares the library's answers with the simulator's state. The order matters: an adapter's
// identity or fault has to be set before the selection that is meant to meet it. The
// parameter-file tests select no interface and work on the handle's register image alone.
NlApi& api() {
    return test_support::loadedOnce<NlApi>(E2E_LIBRARY);
}

// Binary mode keeps the line ends as they are, so two files compare byte for byte. A file that
// cannot be opened gives an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The handles a test opens are collected in handles_ and closed in TearDown, so a test that an
// ASSERT ends early leaves none open for the next one.
class NLExportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim_ftdi_reset();
        sim_zi3v_reset();
        sim_usb_reset();
    }
    // From the highest handle down: the library gives a number back only when it is the highest
    // in use, so the next test of the program starts again from handle 1.
    void TearDown() override {
        std::sort(handles_.begin(), handles_.end());
        for (auto h = handles_.rbegin(); h != handles_.rend(); ++h) {
            // The export is called directly, because the fixture's close() erases from handles_
            // and would invalidate the iterator of this loop.
            api().NL_Close(*h);
        }
    }
    // A failed open is reported but does not stop the test; the number is recorded either way, and
    // it is 0 if the library wrote nothing or 0.
    int open() {
        int h = 0;
        EXPECT_EQ(api().NL_Open(&h), 0);
        handles_.push_back(h);
        return h;
    }
    // Taking the number off the list keeps TearDown from closing it a second time.
    void close(int h) {
        EXPECT_EQ(api().NL_Close(h), 0);
        std::erase(handles_, h);
    }
    std::vector<int> handles_;
};

// Handle 2 is closed while 3 is open, so its number is not reused and the next open gives 4.
// Closing 4 and then 3 frees the numbers from the top, and the next open gives 3 again. The loop
// then fills the table up to its last number, 256.
TEST_F(NLExportsTest, HandleNumbersAndTheFullTable) {
    EXPECT_EQ(open(), 1);
    EXPECT_EQ(open(), 2);
    EXPECT_EQ(open(), 3);
    close(2);
    EXPECT_EQ(open(), 4);
    close(4);
    close(3);
    EXPECT_EQ(open(), 3);
    for (int expected = 4; expected <= 256; ++expected) {
        ASSERT_EQ(open(), expected);
    }
    // Starts at 7 so that the 0 expected below must have been written by the refused call.
    int h = 7;
    EXPECT_EQ(api().NL_Open(&h), 1);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(api().NL_Open(nullptr), 1);
}

// Every export that takes a handle, with valid arguments otherwise: a handle that is not open gives
// 1, touches no output and leaves the rings as they were.
TEST_F(NLExportsTest, BadHandlesAreRefusedWithoutAnEntry) {
    // These are handles 1 and 2. The second is closed at once, which gives a number that was valid
    // and no longer is.
    const int good = open();
    const int closed = open();
    close(closed);
    // Plants a known error in the open handle's log. It is read back after all the refused calls,
    // and still being the newest entry shows that none of them logged anything there.
    ASSERT_EQ(api().NL_SetConfig(good, eNL_CONFIG_UNUSED, 1), eNL_INVALID_PARAMETER);
    auto& a = api();
    const NlApi& o = a;
    std::uint32_t u = 7;
    constexpr std::uint32_t kMark = 0xA5A5A5A5u;
    constexpr std::uint64_t kWideMark = 0xA5A5A5A5A5A5A5A5ull;
    // The output buffers are filled with marker patterns before the calls; a single changed word
    // shows up in the counts after the loop.
    std::vector<std::uint32_t> words(NL_REGISTER_IMAGE_SIZE, kMark);
    std::vector<std::uint64_t> wide(16, kWideMark);
    std::uint64_t* w = wide.data();
    std::uint8_t bytes[2] = {0xA5, 0xA5};
    char text[NL_ERROR_TEXT_SIZE];
    std::memset(text, 'x', sizeof text);
    std::uint32_t count = 1;
    const std::int32_t values[4] = {};
    const std::uint32_t flags[2] = {1, 1};
    // Only a recognisable non-null pointer value. It is compared after the calls and never
    // dereferenced.
    NL_Mt* const mark = reinterpret_cast<NL_Mt*>(&u);
    NL_Mt* mt = mark;
    // The lambdas capture by reference, so the calls share the same buffers and one check after
    // the loop covers them together. The name goes into the failure message. GetInterface and
    // GetConfig write to u, which is kept apart from the marked buffers.
    const std::vector<std::pair<const char*, std::function<int(int)>>> calls = {
        {"Close", [&](int h) { return a.NL_Close(h); }},
        {"SetInterface", [&](int h) { return a.NL_SetInterface(h, eNL_INTERFACE_RU4Z); }},
        {"GetInterface", [&](int h) { return a.NL_GetInterface(h, &u); }},
        {"Initialize", [&](int h) { return a.NL_Initialize(h); }},
        {"SetConfig", [&](int h) { return a.NL_SetConfig(h, eNL_FREQ_AGS, 1); }},
        {"GetConfig", [&](int h) { return a.NL_GetConfig(h, eNL_FREQ_AGS, &u); }},
        {"GetInterfaceInfo", [&](int h) { return a.NL_GetInterfaceInfo(h, 1, text); }},
        {"SpiActivateDataChannels", [&](int h) { return a.NL_SpiActivateDataChannels(h, 1); }},
        {"GetParam", [&](int h) { return a.NL_GetParam(h, 0, w); }},
        {"GetRegister", [&](int h) { return a.NL_GetRegister(h, 0, words.data()); }},
        {"GetCorrectedRegisters", [&](int h) { return a.NL_GetCorrectedRegisters(h, words.data()); }},
        {"SwitchToBank", [&](int h) { return a.NL_SwitchToBank(h, 1); }},
        {"SetRegister", [&](int h) { return a.NL_SetRegister(h, 1, 1, eNL_WRITE_IMAGE); }},
        {"WriteRegister", [&](int h) { return a.NL_WriteRegister(h, 0, &count, words.data()); }},
        {"ReadRegister", [&](int h) { return a.NL_ReadRegister(h, 0, &count, words.data()); }},
        {"SetParam", [&](int h) { return a.NL_SetParam(h, 1, 1, 0, eNL_WRITE_IMAGE); }},
        {"AdjustSyncOffset", [&](int h) { return a.NL_AdjustSyncOffset(h, 1, 1, eNL_WRITE_IMAGE); }},
        {"ReadParams", [&](int h) { return a.NL_ReadParams(h); }},
        {"WriteParams", [&](int h) { return a.NL_WriteParams(h, 0, 0); }},
        {"SaveParams", [&](int h) { return a.NL_SaveParams(h, "x.hex"); }},
        {"LoadParams", [&](int h) { return a.NL_LoadParams(h, "x.hex"); }},
        {"SaveRegister", [&](int h) { return a.NL_SaveRegister(h, "x.hex", 0, 1, values); }},
        {"LoadRegister", [&](int h) { return a.NL_LoadRegister(h, "x.hex", 0, &count, words.data()); }},
        {"SaveRegisterEx", [&](int h) { return a.NL_SaveRegisterEx(h, "x.hex", 0, 1, values); }},
        {"LoadRegisterEx",
         [&](int h) { return a.NL_LoadRegisterEx(h, "x.hex", 1, words.data(), words.data() + 1); }},
        {"DetectBissConfiguration", [&](int h) { return o.NL_DetectBissConfiguration(h, bytes); }},
        {"ReadSens", [&](int h) { return o.NL_ReadSens(h, words.data()); }},
        {"ReadStatusRegisters", [&](int h) { return o.NL_ReadStatusRegisters(h); }},
        {"ReadGPIORegister", [&](int h) { return o.NL_ReadGPIORegister(h, words.data()); }},
        {"ReadTempRegister", [&](int h) { return o.NL_ReadTempRegister(h, w); }},
        {"ReadRevisionRegister", [&](int h) { return o.NL_ReadRevisionRegister(h, w); }},
        {"ReadCrcStat", [&](int h) { return o.NL_ReadCrcStat(h, w); }},
        {"ReadCmdStat", [&](int h) { return o.NL_ReadCmdStat(h, w); }},
        {"ExecuteCommand", [&](int h) { return o.NL_ExecuteCommand(h, 0x40); }},
        {"ReadEeprom", [&](int h) { return o.NL_ReadEeprom(h); }},
        {"WriteEeprom", [&](int h) { return o.NL_WriteEeprom(h); }},
        {"SwitchToBiss", [&](int h) { return o.NL_SwitchToBiss(h, w); }},
        {"WriteMultiturnConfigurationToEeprom",
         [&](int h) { return o.NL_WriteMultiturnConfigurationToEeprom(h, 2, words.data(), flags); }},
        {"ReadMultiturnConfigurationFromEeprom",
         [&](int h) { return o.NL_ReadMultiturnConfigurationFromEeprom(h, 0, 2, words.data()); }},
        {"ReadSyncBits", [&](int h) { return o.NL_ReadSyncBits(h, w); }},
        {"ReadAbzOffset", [&](int h) { return o.NL_ReadAbzOffset(h, w); }},
        {"ReadUvwOffset", [&](int h) { return o.NL_ReadUvwOffset(h, w); }},
        {"ReadMultiturnOffset", [&](int h) { return o.NL_ReadMultiturnOffset(h, w); }},
        {"ReadSingleturnOffset", [&](int h) { return o.NL_ReadSingleturnOffset(h, w); }},
        {"ReadAnalogAdjustmentParameters",
         [&](int h) {
             // Eight separate outputs, w to w + 7, which fit in the 16 words of the wide buffer.
             return o.NL_ReadAnalogAdjustmentParameters(h, w, w + 1, w + 2, w + 3, w + 4, w + 5, w + 6,
                                                        w + 7);
         }},
        {"ReadDigitalAdjustmentParameters",
         [&](int h) { return o.NL_ReadDigitalAdjustmentParameters(h, w, w + 1, w + 2, w + 3); }},
        {"ReadEccentricityAdjustmentParameters",
         [&](int h) { return o.NL_ReadEccentricityAdjustmentParameters(h, w); }},
        {"ReadChecksums", [&](int h) { return o.NL_ReadChecksums(h, w); }},
        {"ReadProfileInformation", [&](int h) { return o.NL_ReadProfileInformation(h, w); }},
        {"ReadBissIdentifier", [&](int h) { return o.NL_ReadBissIdentifier(h, w); }},
        {"GenerateBissIdentifier", [&](int h) { return o.NL_GenerateBissIdentifier(h, w); }},
        {"GenerateBissProfileId", [&](int h) { return o.NL_GenerateBissProfileId(h, 1, bytes, bytes + 1); }},
        {"Mt_FromChip", [&](int h) { return a.NL_Mt_FromChip(h, &mt); }},
    };
    // One number below the range 1 to 256, one above it, a negative one, and one that was open
    // before.
    for (const int h : {0, 257, -1, closed}) {
        for (const auto& [name, call] : calls) {
            EXPECT_EQ(call(h), 1) << "handle " << h << " " << name;
        }
    }
    // Outputs untouched (NL_GetInterface and NL_GetConfig write 0 to theirs, below).
    EXPECT_EQ(std::count(words.begin(), words.end(), kMark), static_cast<std::ptrdiff_t>(words.size()));
    // The count equals the size only if not one element was changed.
    EXPECT_EQ(std::count(wide.begin(), wide.end(), kWideMark), static_cast<std::ptrdiff_t>(wide.size()));
    EXPECT_EQ(bytes[0], 0xA5);
    EXPECT_EQ(bytes[1], 0xA5);
    EXPECT_EQ(text[0], 'x');
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(mt, mark);
    int code = 0;
    int type = 0;
    // Still the error planted at the start of the test, with its own text, not one about a bad
    // handle.
    EXPECT_EQ(a.NL_GetLastError(good, &code, &type, text), 0);
    EXPECT_EQ(code, eNL_INVALID_PARAMETER);
    EXPECT_STREQ(text, "Parameter not specified");
    EXPECT_EQ(type, 3);
    // Out values of a bad handle, the interface check before the handle check.
    u = 9;
    // Set to 9 before the call, so the 0 proves that the output is written even though the handle
    // is refused.
    EXPECT_EQ(a.NL_GetInterface(closed, &u), 1);
    EXPECT_EQ(u, 0u);
    u = 9;
    EXPECT_EQ(a.NL_GetConfig(closed, eNL_FREQ_AGS, &u), 1);
    EXPECT_EQ(u, 0u);
    // The open and the closed handle give the same code for interface 5. With the checks in the
    // other order the closed one would give 1.
    EXPECT_EQ(a.NL_SetInterface(good, static_cast<NL_InterfaceEnum>(5)), eNL_INVALID_INTERFACE);
    EXPECT_EQ(a.NL_SetInterface(closed, static_cast<NL_InterfaceEnum>(5)), eNL_INVALID_INTERFACE);
    // The call returns 1 for the closed handle, yet fills in code, type and text, so a caller
    // without a valid handle still gets an explanation.
    EXPECT_EQ(a.NL_GetLastError(closed, &code, &type, text), 1);
    EXPECT_STREQ(text, "Use the handle returned by the Open function.");
    EXPECT_EQ(code, 1);
    EXPECT_EQ(type, 3);
    // With a valid handle, a null output or file name is reported as a parameter error rather than
    // as the bad-handle code 1.
    EXPECT_EQ(a.NL_GetParam(good, 0, nullptr), eNL_INVALID_PARAMETER);
    EXPECT_EQ(a.NL_LoadParams(good, nullptr), eNL_INVALID_PARAMETER);
}

// Code and type start at -1, so the zeros of an empty log must come from the library. Later two
// calls fail in a row, and the last error is that of the second, the interface information.
TEST_F(NLExportsTest, FreshHandleAndLibraryVersion) {
    const int h = open();
    int code = -1;
    int type = -1;
    char text[NL_ERROR_TEXT_SIZE] = "";
    EXPECT_EQ(api().NL_GetLastError(h, &code, &type, text), 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(type, 0);
    EXPECT_STREQ(text, "no last error logged");
    std::uint32_t version[NL_VERSION_WORDS] = {};
    EXPECT_EQ(api().NL_GetLibraryVersion(version), 0);
    EXPECT_EQ(std::vector<std::uint32_t>(version, version + 4), (std::vector<std::uint32_t>{4, 4, 0, 0}));
    EXPECT_EQ(api().NL_Initialize(h), eNL_NO_INTERFACE);
    EXPECT_EQ(api().NL_GetInterfaceInfo(h, 0, text), eNL_INVALID_INTERFACE);
    EXPECT_EQ(api().NL_GetLastError(h, &code, &type, text), 0);
    EXPECT_EQ(code, eNL_INVALID_INTERFACE);
}

// Runs the fixture's reset and clean-up around each adapter; GetParam() gives the simulated
// adapter under test.
class NLInterfaceSelection : public NLExportsTest, public ::testing::WithParamInterface<SimAdapter> {};

TEST_P(NLInterfaceSelection, MasterVersionsDecide) {
    struct Case {
        std::uint8_t version;
        std::uint8_t revision;
        bool testRegisterStuck;  // master register 0xE2 does not keep what is written
        int result;
        std::uint32_t revisionValue;
    };
    // The version alone does not decide: 0x83 is refused with revision 0 and accepted with
    // revision 1. The revision read back can differ from the one set: 0x45 set with 2 and 0xFF set
    // with 0 both read 1.
    const Case cases[] = {
        {0x00, 0, false, eNL_INTERFACE_NOT_FOUND, 0},
        {0x83, 0, false, eNL_MASTER_NOT_SUPPORTED, 0},
        {0x83, 1, false, eNL_OK, 1},
        {0x84, 0, false, eNL_OK, 0},
        {0x45, 2, false, eNL_OK, 1},
        {0x11, 0, false, eNL_MASTER_NOT_SUPPORTED, 0},
        {0xFF, 0, false, eNL_OK, 1},  // all ones has bit 6 set: a master like any other
        {0x84, 0, true, eNL_MASTER_COMM_FAILED, 0},
        {0x45, 2, true, eNL_MASTER_COMM_FAILED, 1},
    };
    // The adapter table numbers its interfaces two higher than the NL enumeration does.
    const std::uint32_t nl = GetParam().interfaceNumber - 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << int{c.version} << (c.testRegisterStuck ? " stuck" : ""));
        // Each case starts from a freshly prepared adapter, which also removes the stuck bits of
        // an earlier case. The identity is set after it and before the selection that reads it.
        test_support::prepareForLoadedLibrary(GetParam());
        GetParam().setIdentity(c.version, c.revision);
        if (c.testRegisterStuck) {
            GetParam().setStuckBits(0xE2, 0xFF, 0x00);
        }
        const int h = open();
        EXPECT_EQ(api().NL_SetInterface(h, static_cast<NL_InterfaceEnum>(nl)), c.result);
        std::uint32_t value = 99;
        EXPECT_EQ(api().NL_GetInterface(h, &value), 0);
        // A refused selection leaves the handle with interface 0, while the version and revision
        // found are still reported below. A caller can thus tell which master was turned down.
        EXPECT_EQ(value, c.result == eNL_OK ? nl : 0u);
        EXPECT_EQ(api().NL_GetConfig(h, eNL_MASTER_VERSION, &value), 0);
        EXPECT_EQ(value, c.version);
        EXPECT_EQ(api().NL_GetConfig(h, eNL_MASTER_REVISION, &value), 0);
        EXPECT_EQ(value, c.revisionValue);
        if (c.result == eNL_OK) {
            EXPECT_EQ(api().NL_Initialize(h), 0);
            // Selecting the interface already in use succeeds, although this handle itself is
            // holding the adapter.
            EXPECT_EQ(api().NL_SetInterface(h, static_cast<NL_InterfaceEnum>(nl)), 0);  // again: nothing
            char text[NL_INTERFACE_INFO_SIZE] = "";
            // Entry 0 exists only for the two QZ4 adapters, where it is the serial number; for
            // ZI3V the same index is a parameter error.
            EXPECT_EQ(api().NL_GetInterfaceInfo(h, 0, text),
                      nl == eNL_INTERFACE_ZI3V ? eNL_INVALID_PARAMETER : 0);
            if (nl != eNL_INTERFACE_ZI3V) {
                EXPECT_STREQ(text, "QZ4-0042");
            }
            EXPECT_EQ(api().NL_GetInterfaceInfo(h, 1, text), 0);
            EXPECT_NE(text[0], '\0');
            EXPECT_EQ(api().NL_GetInterfaceInfo(h, 7, text), eNL_INVALID_PARAMETER);
        }
        // Frees the adapter, which the next case has to open again.
        close(h);
    }
}

// A selection on a QZ4 whose master register 0xE2 holds 0x5A, with each USB write of the
// selection lost in turn (an OUT transfer that fails and moves nothing): the selection succeeds,
// or gives a code and leaves the handle without an interface. Register 0xE2 afterwards holds
// 0x5A, or the 0x11 of the register test where the write that puts 0x5A back was lost or its
// read-back was; never a value the test did not read: a lost first read of it is a failed
// register test that writes nothing.
class NLSelectionWithALostWrite : public NLInterfaceSelection {};

// Works in two passes. A selection without faults counts its USB writes; then the selection is
// repeated once per write, each time from a fresh power-up and with a different write failing.
TEST_P(NLSelectionWithALostWrite, LeavesTheTestRegisterAsItWasOrAsTheTestLeftIt) {
    const auto nl = static_cast<NL_InterfaceEnum>(GetParam().interfaceNumber - 2);
    auto powerUp = [&]() {
        test_support::prepareForLoadedLibrary(GetParam());
        // Set after the preparation, so the selection finds 0x5A. That differs from the test value
        // 0x11, which makes it possible to tell a restored register from one left by the test.
        sim_usb_set_register(test_support::sim_adapters::usbAdapter, 0xE2, 0x5A);
    };
    powerUp();
    int h = open();
    // Cleared after the open, so the count covers the selection alone.
    GetParam().clearCounters();
    ASSERT_EQ(api().NL_SetInterface(h, nl), 0);
    const std::uint64_t writes = GetParam().traffic().writes;
    ASSERT_GT(writes, 0u);
    close(h);
    bool refused = false;
    for (std::uint64_t lost = 0; lost < writes; ++lost) {
        SCOPED_TRACE(lost);
        powerUp();
        h = open();
        // One code per OUT transfer, zero for those that go through. For lost = 2 the sequence is
        // 0, 0, -1, and the third write fails.
        std::vector<int> codes(lost + 1, 0);
        codes.back() = -1;  // LIBUSB_ERROR_IO
        sim_usb_out_sequence(test_support::sim_adapters::usbAdapter, codes.data(), codes.size());
        const int result = api().NL_SetInterface(h, nl);
        std::uint32_t selected = 99;
        EXPECT_EQ(api().NL_GetInterface(h, &selected), 0);
        // No state in between is accepted: either the selection succeeded and the interface is
        // set, or a code was returned and the interface is 0.
        EXPECT_EQ(selected, result == eNL_OK ? static_cast<std::uint32_t>(nl) : 0u) << result;
        const std::uint8_t left = sim_usb_get_register(test_support::sim_adapters::usbAdapter, 0xE2);
        EXPECT_TRUE(left == 0x5A || left == 0x11)
            << "result " << result << ", register 0xE2 holds " << int{left};
        // Collected over all rounds, because which write belongs to the register test is not fixed
        // here. Without a refusal in any round the faults would have missed that test.
        refused = refused || result == eNL_MASTER_COMM_FAILED;
        close(h);
    }
    // Some lost write fell in the register test.
    EXPECT_TRUE(refused);
}

// The adapter's name becomes part of the test name, so it may hold only letters, digits and
// underscores. The suite derived from this one needs its own instantiation and does not run
// MasterVersionsDecide again.
INSTANTIATE_TEST_SUITE_P(Adapters, NLInterfaceSelection, ::testing::ValuesIn(test_support::kSimAdapters),
                         [](const auto& info) { return std::string(info.param.name); });
// The QZ4 adapters, whose master registers the test sets.
INSTANTIATE_TEST_SUITE_P(Adapters, NLSelectionWithALostWrite,
                         ::testing::Values(test_support::kRu4z, test_support::kVo5z),
                         [](const auto& info) { return std::string(info.param.name); });

// The buffer has room for 64 bytes and is then cut to the length the simulator returns, so a
// comparison also checks the length.
std::vector<std::uint8_t> written(std::size_t index) {
    std::vector<std::uint8_t> bytes(64);
    bytes.resize(sim_ftdi_write_log_entry(index, bytes.data(), bytes.size()));
    return bytes;
}

TEST_F(NLExportsTest, SpiInterfaceOverTheBridge) {
    // The second version comes back as text digit by digit: 0x00021216 reads "2.12.16" below,
    // hexadecimal digits and not decimal values.
    sim_ftdi_set_versions(0x00030000, 0x00021216);
    const int h = open();
    sim_ftdi_clear_counters();
    ASSERT_EQ(api().NL_SetInterface(h, eNL_INTERFACE_SPI), 0);
    ASSERT_GE(sim_ftdi_write_log_count(), 1u);
    EXPECT_EQ(written(0),
              (std::vector<std::uint8_t>{0x80, 0x58, 0xFB, 0x82, 0x00, 0x00, 0x86, 0x17, 0x00, 0x85}));
    sim_ftdi_state state{};
    sim_ftdi_get_state(&state);
    EXPECT_EQ(state.read_timeout_ms, 8000u);
    char text[NL_INTERFACE_INFO_SIZE] = "";
    EXPECT_EQ(api().NL_GetInterfaceInfo(h, 1, text), 0);
    EXPECT_STREQ(text, "2.12.16");
    sim_ftdi_clear_counters();
    EXPECT_EQ(api().NL_Initialize(h), 0);
    // Initialize has nothing left to send on the SPI cable, since the selection already set the
    // bridge up.
    EXPECT_EQ(sim_ftdi_write_log_count(), 0u);
    ASSERT_EQ(api().NL_SetConfig(h, eNL_SPI_DIVISOR, 100), 0);
    const std::size_t n = sim_ftdi_write_log_count();
    ASSERT_GE(n, 1u);
    // The last write is looked at, as the change may take more than one. Divisor 100 is 0x64, sent
    // low byte first; the set-up write above carried 0x17, the default 23, in the same form.
    EXPECT_EQ(written(n - 1), (std::vector<std::uint8_t>{0x86, 0x64, 0x00}));
    sim_ftdi_get_state(&state);
    // The time-out follows the clock: trunc(32 × 101 / 6 + 32.5) = 571, and 15 × 571 × 1.2 = 10278
    // ms. A slower clock needs longer for the same transfer.
    EXPECT_EQ(state.read_timeout_ms, 10278u);
    // Back to none: the port is closed.
    EXPECT_EQ(api().NL_SetInterface(h, eNL_INTERFACE_NONE), 0);
    sim_ftdi_get_state(&state);
    EXPECT_EQ(state.open, 0);
    // With interface 0 a divisor is only stored.
    sim_ftdi_clear_counters();
    // Succeeds with no port open and writes nothing to the bridge.
    EXPECT_EQ(api().NL_SetConfig(h, eNL_SPI_DIVISOR, 23), 0);
    EXPECT_EQ(sim_ftdi_write_log_count(), 0u);
    // An absent bridge.
    sim_ftdi_set_present(0);
    EXPECT_EQ(api().NL_SetInterface(h, eNL_INTERFACE_SPI), eNL_INTERFACE_NOT_FOUND);
}

// Closing a handle gives its adapter back: the FTDI port of the SPI cable, or the BiSS connection
// with its adapter, which a second handle can then open (while the first holds it, it cannot).
TEST_F(NLExportsTest, CloseReleasesTheAdapter) {
    // The prepare member is a plain function pointer, so a lambda used for it must not capture
    // anything.
    struct Case {
        const char* name;
        NL_InterfaceEnum interfaceId;
        void (*prepare)();
    };
    const Case cases[] = {
        {"SPI", eNL_INTERFACE_SPI, [] { sim_ftdi_reset(); }},
        {"ZI3V", eNL_INTERFACE_ZI3V, [] { test_support::prepareForLoadedLibrary(test_support::kZi3v); }},
        {"RU4Z", eNL_INTERFACE_RU4Z, test_support::kRu4z.prepare},
        {"VO5Z", eNL_INTERFACE_VO5Z, test_support::kVo5z.prepare},
    };
    // Looks at both kinds of adapter, the FTDI port and the USB handles and claimed interfaces, so
    // the same check serves every case.
    auto held = [] {
        sim_ftdi_state ftdi{};
        sim_ftdi_get_state(&ftdi);
        sim_usb_counters usb{};
        sim_usb_get_counters(&usb);
        return ftdi.open != 0 || usb.handles_open != 0 || usb.interfaces_claimed != 0;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim_ftdi_reset();
        sim_usb_reset();
        c.prepare();
        const int first = open();
        ASSERT_EQ(api().NL_SetInterface(first, c.interfaceId), 0);
        // Shows that the check does see a held adapter; without this the later EXPECT_FALSE could
        // pass for the wrong reason.
        EXPECT_TRUE(held());
        const int second = open();
        // Any non-zero code will do here. The failed attempt must not spoil the second handle,
        // which selects the same interface successfully once the first is closed.
        EXPECT_NE(api().NL_SetInterface(second, c.interfaceId), 0);
        close(first);
        EXPECT_FALSE(held());
        EXPECT_EQ(api().NL_SetInterface(second, c.interfaceId), 0);
        close(second);
        EXPECT_FALSE(held());
    }
}

// Each slave has a register image of its own, and loads, saves and register reads go to that of
// the current slave. No interface is selected, so nothing here needs an adapter.
TEST_F(NLExportsTest, ParameterFileThroughSlave3) {
    TempFolder dir;
    const int h = open();
    ASSERT_EQ(api().NL_SetConfig(h, eNL_CURRENT_SLAVE, 3), 0);
    ASSERT_EQ(api().NL_SetConfig(h, eNL_EXTENDED_PARAMETERS, 0), 0);
    const std::string golden = test_support::treePath(NL_TEST_DATA_DIR) + "/params_pattern68.hex";
    ASSERT_EQ(api().NL_LoadParams(h, golden.c_str()), 0);
    std::uint32_t value = 0;
    ASSERT_EQ(api().NL_GetRegister(h, 1087, &value), 0);
    // The file holds (7 × i + 3) & 0xFF at register i. Register 1087 is the last of 68 records of
    // 16 bytes: 7612 & 0xFF = 188.
    EXPECT_EQ(value, (1087u * 7 + 3) & 0xFF);
    ASSERT_EQ(api().NL_SaveParams(h, dir.file("out.hex").c_str()), 0);
    EXPECT_EQ(readFile(dir.file("out.hex")), readFile(golden));
    // Slave 0 kept its own image.
    ASSERT_EQ(api().NL_SetConfig(h, eNL_CURRENT_SLAVE, 0), 0);
    ASSERT_EQ(api().NL_GetRegister(h, 5, &value), 0);
    // Had the load reached slave 0 as well, register 5 would hold 5 × 7 + 3 = 38.
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(api().NL_SetConfig(h, eNL_CURRENT_SLAVE, 8), eNL_INVALID_VALUE);
    std::uint64_t param = 0;
    EXPECT_EQ(api().NL_GetParam(h, 500, &param), eNL_INVALID_PARAMETER);
    // Register files through the exports.
    const std::int32_t values[3] = {1, 2, 0x1FF};
    ASSERT_EQ(api().NL_SaveRegister(h, dir.file("r.hex").c_str(), 30, 3, values), 0);
    std::uint32_t back[3] = {};
    std::uint32_t count = 3;
    ASSERT_EQ(api().NL_LoadRegister(h, dir.file("r.hex").c_str(), 30, &count, back), 0);
    // Only the low byte of a value goes through the file: 0x1FF comes back as 0xFF.
    EXPECT_EQ(back[2], 0xFFu);
    EXPECT_EQ(api().NL_SaveRegisterEx(h, dir.file("r.hex").c_str(), 9999, 2, values), eNL_INVALID_ADDRESS);
}

// Files as a user edits them: record k stands at register 16·k and loads the bytes it carries,
// the registers no record names keep their values, and a file holds 64 or 68 records.
TEST_F(NLExportsTest, ParameterFilesWithShortRecords) {
    // The length of a record is a function of its index, so one case can shorten a single record
    // and another all of them.
    struct Case {
        const char* what;
        unsigned records;
        std::function<unsigned(unsigned)> bytesOfRecord;
        int result;
    };
    const Case cases[] = {
        {"the record at 0x010 of 1 byte", 64, [](unsigned k) { return k == 1 ? 1u : 16u; }, eNL_OK},
        {"64 records of 8 bytes", 64, [](unsigned) { return 8u; }, eNL_OK},
        {"the last record of 8 bytes", 64, [](unsigned k) { return k == 63 ? 8u : 16u; }, eNL_OK},
        {"68 records of 8 bytes", 68, [](unsigned) { return 8u; }, eNL_OK},
        {"63 records of 8 bytes", 63, [](unsigned) { return 8u; }, eNL_INVALID_FILE},
        {"65 records of 8 bytes", 65, [](unsigned) { return 8u; }, eNL_INVALID_FILE},
    };
    constexpr std::uint32_t kMarker = 0xEE;  // no file byte has bit 7 set
    TempFolder dir;
    const std::string name = dir.file("params.hex");
    const int h = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text;
        std::vector<bool> named(NL_REGISTER_IMAGE_SIZE, false);
        for (unsigned k = 0; k < c.records; ++k) {
            std::vector<std::uint8_t> bytes;
            // The byte is derived from the register number, so data loaded at a wrong place shows
            // up. In the first case record 1 names register 16 only, and registers 17 to 31 must
            // keep the marker.
            for (unsigned i = 16 * k; i < 16 * k + c.bytesOfRecord(k); ++i) {
                bytes.push_back(static_cast<std::uint8_t>(i & 0x7F));
                named[i] = true;
            }
            // The address stays 16 × k for short records too, which leaves gaps between them
            // instead of closing up.
            text += test_support::hexRecord(16 * k, bytes) + "\r\n";
        }
        test_support::writeFile(name, text + ":00000001FF\r\n");
        for (std::uint32_t i = 0; i < NL_REGISTER_IMAGE_SIZE; ++i) {
            // The same handle serves all cases, so the image is overwritten before each load;
            // otherwise values from the previous file could pass as loaded ones.
            ASSERT_EQ(api().NL_SetRegister(h, i, kMarker, eNL_WRITE_IMAGE), 0);
        }
        EXPECT_EQ(api().NL_LoadParams(h, name.c_str()), c.result);
        for (std::uint32_t i = 0; i < NL_REGISTER_IMAGE_SIZE; ++i) {
            std::uint32_t value = 0;
            ASSERT_EQ(api().NL_GetRegister(h, i, &value), 0);
            // For a refused file the marker is expected everywhere, so a load that fails must not
            // have changed part of the image.
            const std::uint32_t expected = c.result == eNL_OK && named[i] ? (i & 0x7F) : kMarker;
            if (value != expected) {
                ADD_FAILURE() << "register " << i << " holds " << value << ", not " << expected;
                // One mismatch per case is enough; a shifted file would otherwise report nearly
                // every register.
                break;
            }
        }
    }
}

}  // namespace
