// The GX29 library through its exports, loaded at run time, over the simulated HID adapters.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/gx29_1sl/gx29_api.h"
#include "e2e/gx_family/gx_exports_fixture.h"
#include "e2e/gx_family/gx_param_file_cases.h"
#include "sim/control_hid.h"
#include "sim/control_qz4.h"
#include "sim/control_usb.h"
#include "support/library_calls_gx29.h"
#include "support/loaded_library.h"
#include "support/temp_folder.h"

namespace {

using test_support::Gx29Api;
using test_support::TempFolder;

// Exercises the GX29 exports against simulated HID and USB adapters: handle numbering, the error
// log, interface selection, configuration values, and parameter and register files. Tests take
// handles from the fixture's open() and call the library through api(), while a few exports are
// bound by name where they are needed. A simulated adapter and its faults have to be set up before
// GX29_SetInterface, because that call opens the adapter and talks to it. The selection tests that
// loop over differing adapters reset the simulation for each row, so no row sees the adapters of
// the one before.
Gx29Api& api() {
    return test_support::loadedOnce<Gx29Api>(E2E_LIBRARY);
}

using GX29ExportsTest = test_gx::ExportsFixture<test_support::kGx29Calls>;

// A new handle is numbered one above the highest open one, and gaps below are not filled. If h1
// and h2 are 1 and 2, closing 1 still makes the next handle 3; closing 3, the highest, makes the
// next one 3 again.
TEST_F(GX29ExportsTest, HandleNumbers) {
    const int h1 = open();
    const int h2 = open();
    close(h1);
    const int h3 = open();
    EXPECT_EQ(h3, h2 + 1);
    // Closing a handle a second time returns 1, even though higher handles are still open.
    EXPECT_EQ(api().GX29_Close(h1), 1);
    close(h3);
    EXPECT_EQ(open(), h3);
    // The start values differ from the expected 0, 0 and empty text, so the call passes only if it
    // writes all three outputs for a handle with nothing logged.
    int code = -1, type = -1;
    char text[GX29_ERROR_TEXT_SIZE] = "x";
    EXPECT_EQ(api().GX29_GetLastError(h2, &code, &type, text), 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(type, 0);
    EXPECT_STREQ(text, "");
}

TEST_F(GX29ExportsTest, BadHandlesAreRefusedWithoutAnEntry) {
    // A number that was once valid is tested as well, since a closed handle must be refused just
    // like one never given out.
    const int closed = open();
    close(closed);
    unsigned u = 7;
    int i = 7;
    char text[GX29_ERROR_TEXT_SIZE];
    int flags[GX29_REGISTER_WORDS];
    auto& a = api();
    // Each lambda fixes the other arguments and leaves the handle open, so exports with different
    // signatures can be run through one list.
    const std::vector<std::function<int(int)>> calls = {
        [&](int h) { return a.GX29_Close(h); },
        [&](int h) { return a.GX29_UseRevision(h, 0x9041); },
        [&](int h) { return a.GX29_ValueOfUsedRevision(h, &u); },
        [&](int h) { return a.GX29_SetInterface(h, 1, nullptr); },
        [&](int h) { return a.GX29_GetInterface(h, &i); },
        [&](int h) { return a.GX29_SetConfig(h, 0, 1); },
        [&](int h) { return a.GX29_GetConfig(h, 0, &u); },
        [&](int h) { return a.GX29_GetInterfaceInfo(h, 2, text); },
        [&](int h) { return a.GX29_GetParam(h, 0, &u, &u); },
        [&](int h) { return a.GX29_GetCorrectedRegisters(h, flags); },
        [&](int h) { return a.GX29_GetRegister(h, 0, &i); },
        [&](int h) { return a.GX29_SaveParams(h, "x.hex", nullptr); },
        [&](int h) { return a.GX29_LoadParams(h, "x.hex", text); },
        [&](int h) { return a.GX29_SaveRegister(h, "x.hex", 0, &u, &i); },
        [&](int h) { return a.GX29_LoadRegister(h, "x.hex", 0, &u, &i); },
        [&](int h) { return a.GX29_LoadRegisterEx(h, "x.hex", 0, &i, &i); },
        [&](int h) { return a.GX29_SaveRegisterEx(h, "x.hex", 0, 1, &i); },
    };
    expectBadHandlesRefused(calls, closed);
    // GX29_GetDLLVersion takes no handle, so it is checked apart from the list; here a null output
    // gives 5.
    EXPECT_EQ(a.GX29_GetDLLVersion(nullptr), 5);
    int version[GX29_DLL_VERSION_SIZE] = {};
    EXPECT_EQ(a.GX29_GetDLLVersion(version), 0);
    EXPECT_EQ(version[0], 0x307);
    EXPECT_EQ(version[1], 1);
}

// The checks the exports make before the chip object, each logged with its code: an interface of 7
// or more, a parameter above 325, a parameter or register write mode above 2.
TEST_F(GX29ExportsTest, ArgumentChecksAreLogged) {
    const int h = open();
    // The type comes from the header's declaration and the address from the loaded library, so a
    // changed signature in the header is followed here without edits.
    const auto setParam = api().library.bind<decltype(&::GX29_SetParam)>("GX29_SetParam");
    const auto readParam = api().library.bind<decltype(&::GX29_ReadParam)>("GX29_ReadParam");
    unsigned u = 0;
    struct Case {
        const char* what;
        std::function<int()> call;
        int result;
    };
    auto& a = api();
    // Each row uses the first value past its limit: interface 7, parameter 326, write mode 3.
    const Case cases[] = {
        {"interface 7", [&] { return a.GX29_SetInterface(h, 7, nullptr); }, 4},
        {"set parameter 326", [&] { return setParam(h, 326, 0, 0, 0); }, 5},
        {"set in mode 3", [&] { return setParam(h, 0, 0, 0, 3); }, 5},
        {"get parameter 326", [&] { return a.GX29_GetParam(h, 326, &u, &u); }, 5},
        {"read parameter 326", [&] { return readParam(h, 326); }, 5},
        {"register in mode 3", [&] { return a.GX29_SetRegister(h, 0, 0, 3); }, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int odd = 0;
        // Code 6 is neither the 4 nor the 5 expected below. A check that returned its code without
        // logging it would leave 6 as the newest entry and fail the last comparison.
        ASSERT_EQ(a.GX29_GetRegister(h, 0x0001, &odd), 6);  // an entry of another code before
        EXPECT_EQ(c.call(), c.result);
        int code = 0;
        EXPECT_EQ(a.GX29_GetLastError(h, &code, nullptr, nullptr), 0);
        EXPECT_EQ(code, c.result);
    }
}

TEST_F(GX29ExportsTest, TheRingKeepsTheNewestOf4097) {
    const int h = open();
    EXPECT_EQ(api().GX29_SetInterface(h, 7, nullptr), 4);
    int code = 0, type = 0;
    char text[GX29_ERROR_TEXT_SIZE];
    ASSERT_EQ(api().GX29_GetLastError(h, &code, &type, text), 0);
    EXPECT_EQ(code, 4);
    EXPECT_EQ(type, 5);
    EXPECT_STREQ(text, "Interface not specified.");
    // With the interface error above this makes 4097 entries. The last pass has n = 4095, which is
    // odd, so the newest entry comes from parameter 28.
    for (int n = 0; n < 4096; ++n) {
        // Parameter 400 is out of range and gives 5; parameter 28 is in range but no revision has
        // been chosen yet, which gives 25.
        api().GX29_GetParam(h, n % 2 == 0 ? 400 : 28, nullptr, nullptr);  // 5, then 25
    }
    ASSERT_EQ(api().GX29_GetLastError(h, &code, &type, text), 0);
    EXPECT_EQ(code, 25);
    // A later success leaves the newest entry; a count of 0 for LoadRegisterEx is not logged.
    EXPECT_EQ(api().GX29_UseRevision(h, 0x9041), 0);
    int v = 0;
    EXPECT_EQ(api().GX29_LoadRegisterEx(h, "none.hex", 0, &v, &v), 7);
    ASSERT_EQ(api().GX29_GetLastError(h, &code, &type, text), 0);
    EXPECT_EQ(code, 25);
}

// ---- Interface selection over the simulated HID adapters ---------------------------------------

struct Attached {
    // Both false means that no adapter is there at all, which the selection answers with 3.
    bool kindA, kindB;
};

// With both kinds attached, interfaces 1 and 2 take kind B and interface 6 takes kind A. A
// successful row goes on to check the adapter's value and mode, a configuration change, a failed
// exchange and the release.
TEST_F(GX29ExportsTest, HidSelection) {
    struct Case {
        Attached attached;
        int interfaceNumber;
        int result;
        // An index into numbers below, 0 for kind A and 1 for kind B, not the simulator's own
        // adapter number.
        int kind;  // adapter number that must have been chosen (-1 none)
        unsigned value;
        int mode;
        // The default lets rows without an open fault leave this member out.
        int failsToOpen = -1;  // adapter number whose open fails (-1 none)
    };
    // Adapter 0 is of kind A, adapter 1 of kind B, when attached. The other kind is tried only
    // when there is no adapter of the first kind: a first kind that is there but fails to open
    // gives 3, with the other kind attached.
    const Case cases[] = {
        {{true, false}, 1, 0, 0, 1000000, 1}, {{false, true}, 1, 0, 1, 1000000, 1},
        {{true, true}, 1, 0, 1, 1000000, 1},  {{false, false}, 1, 3, -1, 0, 0},
        {{true, true}, 2, 0, 1, 1000000, 2},  {{true, false}, 6, 0, 0, 1000, 3},
        {{false, true}, 6, 0, 1, 1000, 3},    {{true, true}, 6, 0, 0, 1000, 3},
        {{false, false}, 6, 3, -1, 0, 0},     {{true, true}, 1, 3, -1, 0, 0, 1},
        {{true, true}, 2, 3, -1, 0, 0, 1},    {{true, true}, 6, 3, -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Drops the adapters and faults of the previous row; otherwise a row with nothing attached
        // would still find one.
        sim_hid_reset();
        int numbers[2] = {-1, -1};
        if (c.attached.kindA) {
            numbers[0] = sim_hid_add_adapter(SIM_HID_KIND_A, "0007-00000001");
        }
        if (c.attached.kindB) {
            numbers[1] = sim_hid_add_adapter(SIM_HID_KIND_B, "000J-00000001");
        }
        if (c.failsToOpen >= 0) {
            // The rows that set this have both kinds attached, so the index always leads to a real
            // adapter number.
            sim_hid_fault(numbers[c.failsToOpen], SIM_HID_FAULT_OPEN, 1);
        }
        const int h = open();
        EXPECT_EQ(api().GX29_SetInterface(h, c.interfaceNumber, nullptr), c.result) << c.interfaceNumber;
        int selected = -1;
        api().GX29_GetInterface(h, &selected);
        // A failed selection leaves interface 0, none, selected.
        EXPECT_EQ(selected, c.result == 0 ? c.interfaceNumber : 0);
        if (c.kind >= 0) {
            const int adapter = numbers[c.kind];
            EXPECT_EQ(sim_hid_value(adapter), c.value);
            EXPECT_EQ(sim_hid_mode(adapter), c.mode);
            // Only mode 3, which interface 6 uses, also starts the adapter.
            EXPECT_EQ(sim_hid_started(adapter), c.mode == 3 ? 1 : 0);
            char info[GX29_INTERFACE_INFO_SIZE];
            EXPECT_EQ(api().GX29_GetInterfaceInfo(h, 2, info), 0);
            EXPECT_STREQ(info, "0x00000102");
            // Index 0 under HID sends the value at once; refused by the adapter: 8, the value kept.
            EXPECT_EQ(api().GX29_SetConfig(h, 0, 4321), 0);
            EXPECT_EQ(sim_hid_value(adapter), 4321u);
            sim_hid_fault(adapter, SIM_HID_FAULT_NO_REPLY, 1);
            EXPECT_EQ(api().GX29_SetConfig(h, 0, 777), eGX29_USB_CONNECTION);
            unsigned kept = 0;
            EXPECT_EQ(api().GX29_GetConfig(h, 0, &kept), 0);
            // The new value is stored even though sending it failed, so the configuration reads
            // 777 and not the earlier 4321.
            EXPECT_EQ(kept, 777u);
            int code = 0;
            EXPECT_EQ(api().GX29_GetLastError(h, &code, nullptr, nullptr), 0);
            EXPECT_EQ(code, eGX29_USB_CONNECTION);
            // Selecting none releases the adapter: set-mode 0, closed.
            EXPECT_EQ(api().GX29_SetConfig(h, 9, 1), 0);
            EXPECT_EQ(api().GX29_SetInterface(h, 0, nullptr), 0);
            EXPECT_EQ(sim_hid_mode(adapter), 0);
            // Index 9 was set to 1 just before the interface was given up; reading 0 shows that
            // the selection put it back.
            unsigned bank = 7;
            EXPECT_EQ(api().GX29_GetConfig(h, 9, &bank), 0);
            EXPECT_EQ(bank, 0u);
        }
        sim_hid_counters counters{};
        sim_hid_get_counters(&counters);
        // Counted before close(h), so the selection itself must have let the adapter go, whether
        // it failed or chose none.
        EXPECT_EQ(counters.devices_open, 0);
        close(h);
    }
}

// One handle goes through all the rows, so each failed selection must also leave it fit for the
// next attempt.
TEST_F(GX29ExportsTest, FailedHidSelectionsLeaveNothingOpen) {
    const int a = sim_hid_add_adapter(SIM_HID_KIND_A, "0007-00000001");
    const int h = open();
    struct Case {
        int fault;
        int count;
        int interfaceNumber;
        int result;
    };
    // The first exchange is the set-value, the second the set-mode, the third the start.
    const Case cases[] = {
        {SIM_HID_FAULT_OPEN, 1, 1, 3},
        {SIM_HID_FAULT_NO_REPLY, 1, 1, 3},
        {SIM_HID_FAULT_NO_REPLY, 1, 6, 3},
    };
    for (const Case& c : cases) {
        sim_hid_fault(a, c.fault, c.count);
        EXPECT_EQ(api().GX29_SetInterface(h, c.interfaceNumber, nullptr), c.result);
        int selected = -1;
        api().GX29_GetInterface(h, &selected);
        EXPECT_EQ(selected, 0);
        sim_hid_counters counters{};
        sim_hid_get_counters(&counters);
        EXPECT_EQ(counters.devices_open, 0);
        // A count of 0 clears what is left of the fault, so it cannot reach the next row.
        sim_hid_fault(a, c.fault, 0);
    }
    // Under BiSS (none here) the version text is refused; so is an unknown configuration index.
    char info[GX29_INTERFACE_INFO_SIZE];
    EXPECT_EQ(api().GX29_GetInterfaceInfo(h, 2, info), 5);
    EXPECT_EQ(api().GX29_SetConfig(h, 10, 1), 5);
    unsigned v = 9;
    EXPECT_EQ(api().GX29_GetConfig(h, 10, &v), 5);
    // A refused read still writes its output: v goes from 9 to 0.
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(api().GX29_GetConfig(h, 3, &v), 0);
    // Index 3 has not been set on this handle, so 1 is its starting value.
    EXPECT_EQ(v, 1u);
}

// ---- Image operations and files ------------------------------------------------------------------

TEST_F(GX29ExportsTest, ParameterFilesThroughTheExports) {
    TempFolder dir;
    const std::string name = dir.file("params.hex");
    const int h = open();
    char text[GX29_ANNOTATION_SIZE];
    // Without a revision both calls give 25. The load does so although the file does not exist
    // yet, so the revision is checked first.
    EXPECT_EQ(api().GX29_SaveParams(h, name.c_str(), nullptr), 25);
    EXPECT_EQ(api().GX29_LoadParams(h, name.c_str(), text), 25);
    ASSERT_EQ(api().GX29_UseRevision(h, 0x9041), 0);
    ASSERT_EQ(api().GX29_SaveParams(h, name.c_str(), "#AN note"), 0);
    EXPECT_EQ(api().GX29_LoadParams(h, name.c_str(), text), 0);
    EXPECT_STREQ(text, "#AN note");
    unsigned revision = 0;
    // The file was saved under 0x9041; loading it under 0x9121 gives 24, yet the words still reach
    // the image, as the register read below shows.
    ASSERT_EQ(api().GX29_UseRevision(h, 0x9121), 0);
    EXPECT_EQ(api().GX29_ValueOfUsedRevision(h, &revision), 0);
    EXPECT_EQ(revision, 0x9121u);
    EXPECT_EQ(api().GX29_LoadParams(h, name.c_str(), text), 24);
    // Revision 0x9121 corrects word 0x0008 on the way in (no flag).
    int word = 0;
    EXPECT_EQ(api().GX29_GetRegister(h, 0x0008, &word), 0);
    EXPECT_EQ(word, 0x0800);
    int flags[GX29_REGISTER_WORDS];
    EXPECT_EQ(api().GX29_GetCorrectedRegisters(h, flags), 0);
    // The flags are indexed by word, two addresses each, so address 0x0008 is entry 4.
    EXPECT_EQ(flags[4], 0);
    // Starting at 9 makes sure that the zeros below were written by the call.
    unsigned high = 9, low = 9;
    EXPECT_EQ(api().GX29_GetParam(h, 58, &high, &low), 0);  // 50 bits over words 0x0038..0x003E
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(low, 0u);
    EXPECT_EQ(api().GX29_GetParam(h, 326, &high, &low), 5);

    const std::string regs = dir.file("regs.hex");
    const unsigned one = 1;
    const int value = 0xAB;
    EXPECT_EQ(api().GX29_SaveRegister(h, regs.c_str(), 0x10, &one, &value), 0);
    unsigned count = 1;
    int back = 0;
    EXPECT_EQ(api().GX29_LoadRegister(h, regs.c_str(), 0x10, &count, &back), 0);
    EXPECT_EQ(back, 0xAB);
    int present = 0;
    // The file holds only register 0x10, while this call reads from the first register on; a
    // register the file lacks comes back as 0xFF.
    EXPECT_EQ(api().GX29_LoadRegisterEx(h, regs.c_str(), 1, &back, &present), 0);
    EXPECT_EQ(back, 0xFF);
    EXPECT_EQ(api().GX29_SaveRegisterEx(h, regs.c_str(), 0, 1, nullptr), 5);
}

// The steps are in the shared helper; this test supplies the GX29 call table and a new handle with
// no revision chosen.
TEST_F(GX29ExportsTest, ParameterFilesWithRecordsOfAnyByteCount) {
    test_gx::expectRecordsOfAnyByteCount(test_support::kGx29Calls, open());
}

}  // namespace

namespace {

// ---- BiSS interface selection over the simulated RU4Z ----------------------------------------------

TEST_F(GX29ExportsTest, BissSelectionByMasterVersion) {
    // Versions 0x84, 0x45 and 0xFF are accepted at revision 0, while 0x83 needs revision 1 and
    // otherwise gives 17, as 0x82 does. Version 0 gives 3, and a stuck test register turns an
    // accepted version into 12.
    struct Case {
        std::uint8_t version, revision;
        bool testRegisterStuck;  // master register 0xE2 does not keep what is written
        int result;
        // What the library reports, which can differ from the revision set above: 0x45 with
        // revision 0 is reported as 1.
        unsigned configRevision;
    };
    const Case cases[] = {
        {0x00, 0, false, 3, 0}, {0x83, 0, false, 17, 0}, {0x83, 1, false, 0, 1},
        {0x84, 0, false, 0, 0}, {0x45, 0, false, 0, 1},  {0x82, 0, false, 17, 0},
        {0xFF, 0, false, 0, 1}, {0x84, 0, true, 12, 0},  {0x45, 0, true, 12, 1},
    };
    for (const Case& c : cases) {
        sim_usb_reset();
        // Has to come before the adapter is added, since it applies to adapters added later.
        sim_qz4_use_for_new_adapters(1);
        const int adapter = sim_usb_add_adapter(0x1209, 0x0003, "Vt-Design", "Lanternix", "QZ4-0042");
        sim_qz4_set_identity(adapter, c.version, c.revision);
        if (c.testRegisterStuck) {
            sim_qz4_set_stuck_bits(adapter, 0xE2, 0xFF, 0x00);
        }
        const int h = open();
        EXPECT_EQ(api().GX29_SetInterface(h, eGX29_INTERFACE_RU4Z, ""), c.result)
            << std::hex << int{c.version};
        int selected = -1;
        api().GX29_GetInterface(h, &selected);
        EXPECT_EQ(selected, c.result == 0 ? eGX29_INTERFACE_RU4Z : 0);
        // Version and revision stay readable after a failed selection, so these checks run for
        // every row.
        unsigned value = 0;
        EXPECT_EQ(api().GX29_GetConfig(h, eGX29_CONFIG_MASTER_VERSION, &value), 0);
        EXPECT_EQ(value, c.version);
        EXPECT_EQ(api().GX29_GetConfig(h, eGX29_CONFIG_MASTER_REVISION, &value), 0);
        // The version is a std::uint8_t, which a stream would print as a character; int{} makes it
        // a number.
        EXPECT_EQ(value, c.configRevision) << std::hex << int{c.version};
        char info[GX29_INTERFACE_INFO_SIZE];
        EXPECT_EQ(api().GX29_GetInterfaceInfo(h, 2, info), 5);
        close(h);
    }
    // Leaves no simulated USB adapter behind for later tests.
    sim_usb_reset();
}

}  // namespace
