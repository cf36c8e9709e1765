// The GX39 library through its exports, loaded at run time, over the simulated HID adapters.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "e2e/gx39_1sl/gx39_api.h"
#include "e2e/gx_family/gx_exports_fixture.h"
#include "e2e/gx_family/gx_param_file_cases.h"
#include "sim/control_hid.h"
#include "support/library_calls_gx39.h"
#include "support/loaded_library.h"
#include "support/temp_folder.h"

namespace {

using test_support::Gx39Api;
using test_support::TempFolder;

// Drives the exports as a host would and checks result codes, outputs and the error log kept for a
// handle. The tests reach the library through api(), take handles from the fixture's open() and
// read the latest log entry back with newest(). The HID tests attach simulated adapters before
// GX39_SetInterface, because the selection is what looks for an adapter and opens it, and then
// compare the exports' answers with what the simulator recorded. Simulator state lies outside the
// handles, so a test that runs several cases resets it or clears its faults between them.
Gx39Api& api() {
    return test_support::loadedOnce<Gx39Api>(E2E_LIBRARY);
}

// The base class takes the GX39 call table as its template argument and supplies open(), close()
// and expectBadHandlesRefused(); only the reading of the error log is added here.
class GX39ExportsTest : public test_gx::ExportsFixture<test_support::kGx39Calls> {
protected:
    // The defaults of -1 are values the tests never expect, so an output the library failed to
    // write shows up as a mismatch.
    struct Entry {
        int code = -1;
        int type = -1;
        std::string text;
    };
    // Reads the latest log entry of a handle. The text starts as "x" so that an empty result, as
    // on a fresh handle, proves that the library wrote the terminator itself.
    static Entry newest(int h) {
        Entry e;
        char text[GX39_ERROR_TEXT_SIZE] = "x";
        EXPECT_EQ(api().GX39_GetLastError(h, &e.code, &e.type, text), 0);
        e.text = text;
        return e;
    }
};

// A new handle gets the highest open number plus one, and gaps are not refilled. If the first
// three are 1, 2 and 3, closing 3 leaves 2 as the highest, so 3 is given again; closing 2 then
// leaves 3 as the highest, so the next is 4.
TEST_F(GX39ExportsTest, HandleNumbers) {
    const int h1 = open();
    const int h2 = open();
    const int h3 = open();
    close(h3);
    EXPECT_EQ(open(), h3);
    close(h2);
    EXPECT_EQ(open(), h3 + 1);
    // The number of h2 was not given out again, so closing it a second time meets a handle that is
    // not open and gives 1.
    EXPECT_EQ(api().GX39_Close(h2), 1);
    const Entry fresh = newest(h1);
    EXPECT_EQ(fresh.code, 0);
    EXPECT_EQ(fresh.type, 0);
    EXPECT_EQ(fresh.text, "");
}

TEST_F(GX39ExportsTest, BadHandlesAreRefusedWithoutAnEntry) {
    const int closed = open();
    close(closed);
    unsigned u = 7;
    int i = 7;
    char text[GX39_ERROR_TEXT_SIZE];
    int flags[GX39_REGISTER_WORDS];
    auto& a = api();
    // Each entry fixes all arguments but the handle, which lets the helper run the whole list with
    // the same refused number.
    const std::vector<std::function<int(int)>> calls = {
        [&](int h) { return a.GX39_Close(h); },
        [&](int h) { return a.GX39_UseRevision(h, 0x1031); },
        [&](int h) { return a.GX39_ValueOfUsedRevision(h, &u); },
        [&](int h) { return a.GX39_SetInterface(h, 1, nullptr); },
        [&](int h) { return a.GX39_GetInterface(h, &i); },
        [&](int h) { return a.GX39_SetConfig(h, 0, 1); },
        [&](int h) { return a.GX39_GetConfig(h, 0, &u); },
        [&](int h) { return a.GX39_GetInterfaceInfo(h, 2, text); },
        [&](int h) { return a.GX39_GetParam(h, 0, &u, &u); },
        [&](int h) { return a.GX39_GetCorrectedRegisters(h, flags); },
        [&](int h) { return a.GX39_GetRegister(h, 0, &u); },
        [&](int h) { return a.GX39_SaveParams(h, "x.hex", nullptr); },
        [&](int h) { return a.GX39_LoadParams(h, "x.hex", text); },
        [&](int h) { return a.GX39_SaveRegister(h, "x.hex", 0, &u, &i); },
        [&](int h) { return a.GX39_LoadRegister(h, "x.hex", 0, &u, &i); },
        [&](int h) { return a.GX39_LoadRegisterEx(h, "x.hex", 0, &i, &i); },
        [&](int h) { return a.GX39_SaveRegisterEx(h, "x.hex", 0, 1, &i); },
    };
    expectBadHandlesRefused(calls, closed);
    // This export takes no handle, so it stands outside the list; its only argument check is for a
    // null output.
    EXPECT_EQ(a.GX39_GetDLLVersion(nullptr), 5);
    unsigned version[GX39_DLL_VERSION_SIZE] = {};
    EXPECT_EQ(a.GX39_GetDLLVersion(version), 0);
    EXPECT_EQ(version[0], 0x20000u);
    EXPECT_EQ(version[1], 1u);
}

// No revision is chosen on this handle, which shows the order of the checks: parameter 208 or a
// null low output gives 5 before the missing revision is noticed, while a valid request for
// parameter 0 gives 25. A null high output is accepted. Register addresses must be even and below
// 0x4100, so 0x0001 and 0x4100 both give 6.
TEST_F(GX39ExportsTest, ArgumentChecksAreLogged) {
    const int h = open();
    unsigned u = 9;
    struct Case {
        std::function<int()> call;
        int result;
    };
    auto& a = api();
    const Case cases[] = {
        {[&] { return a.GX39_SetInterface(h, 4, nullptr); }, 4},
        {[&] { return a.GX39_GetParam(h, 208, &u, &u); }, 5},
        {[&] { return a.GX39_GetParam(h, 0, &u, nullptr); }, 5},
        {[&] { return a.GX39_GetParam(h, 0, nullptr, &u); }, 25},
        {[&] { return a.GX39_SetConfig(h, 9, 1); }, 5},
        {[&] { return a.GX39_GetConfig(h, 9, &u); }, 5},
        {[&] { return a.GX39_GetConfig(h, 0, nullptr); }, 5},
        {[&] { return a.GX39_GetRegister(h, 0x0001, &u); }, 6},
        {[&] { return a.GX39_GetRegister(h, 0x4100, &u); }, 6},
        {[&] { return a.GX39_GetRegister(h, 0, nullptr); }, 5},
        {[&] { return a.GX39_ValueOfUsedRevision(h, &u); }, 25},
        {[&] { return a.GX39_GetCorrectedRegisters(h, nullptr); }, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.result);
        EXPECT_EQ(newest(h).code, c.result);
    }
    // Repeated because the loop ended on a different error, and the type and text are to be read
    // from the entry of this one.
    EXPECT_EQ(a.GX39_SetInterface(h, 4, nullptr), 4);
    const Entry e = newest(h);
    EXPECT_EQ(e.type, 5);
    EXPECT_EQ(e.text, "Interface not specified.");
    // The chip identifier and revision words need no revision in use.
    EXPECT_EQ(a.GX39_GetParam(h, 207, &u, &u), 0);
    EXPECT_EQ(u, 0u);
}

// Fills the log with entries of code 5, then adds a single 25, so reading 25 back shows that the
// newest entry is still found after thousands of others.
TEST_F(GX39ExportsTest, TheRingKeepsTheNewestOf4097) {
    const int h = open();
    for (int n = 0; n < 4097; ++n) {
        api().GX39_GetParam(h, n % 2 == 0 ? 300 : 18, nullptr, nullptr);  // 5, then 5 (null output)
    }
    api().GX39_GetConfig(h, 20, nullptr);
    // The null output is checked before the revision: the same call with a valid pointer gives 25
    // instead.
    EXPECT_EQ(api().GX39_ValueOfUsedRevision(h, nullptr), 5);
    unsigned revision = 0;
    EXPECT_EQ(api().GX39_ValueOfUsedRevision(h, &revision), 25);
    EXPECT_EQ(newest(h).code, 25);
    // A successful call adds no entry, so the 25 from before is still the newest at the end of the
    // test.
    EXPECT_EQ(api().GX39_UseRevision(h, 0x1031), 0);
    int v = 0;
    EXPECT_EQ(api().GX39_LoadRegisterEx(h, "none.hex", 0, &v, &v), 7);  // not logged
    EXPECT_EQ(newest(h).code, 25);
}

// ---- Interface selection over the simulated HID adapters ---------------------------------------

TEST_F(GX39ExportsTest, HidSelection) {
    // One arrangement of adapters with the result expected from selecting interface 1. The last
    // field may be left out, in which case no open is made to fail.
    struct Case {
        bool kindA, kindB;
        int result;
        int chosen;            // 0 the kind-A adapter, 1 the kind-B one, -1 none
        int failsToOpen = -1;  // the adapter whose open fails, as `chosen`
    };
    // Kind A is tried only when there is no adapter of kind B: a kind-B adapter that is there but
    // fails to open gives 3, with a kind-A adapter attached.
    const Case cases[] = {
        {true, false, 0, 0},   {false, true, 0, 1},    {true, true, 0, 1},
        {false, false, 3, -1}, {true, true, 3, -1, 1},
    };
    for (const Case& c : cases) {
        // Removes the adapters of the previous case; a kind-B adapter left behind would win over
        // the kind-A one of the next.
        sim_hid_reset();
        // Simulator numbers indexed as `chosen` is, 0 for kind A and 1 for kind B, with -1 where
        // the case attaches none.
        int numbers[2] = {-1, -1};
        if (c.kindA) {
            numbers[0] = sim_hid_add_adapter(SIM_HID_KIND_A, "0007-00000001");
        }
        if (c.kindB) {
            numbers[1] = sim_hid_add_adapter(SIM_HID_KIND_B, "000J-00000001");
        }
        if (c.failsToOpen >= 0) {
            sim_hid_fault(numbers[c.failsToOpen], SIM_HID_FAULT_OPEN, 1);
        }
        const int h = open();
        EXPECT_EQ(api().GX39_SetInterface(h, 1, nullptr), c.result);
        int selected = -1;
        api().GX39_GetInterface(h, &selected);
        EXPECT_EQ(selected, c.result == 0 ? 1 : 0);
        if (c.chosen >= 0) {
            const int adapter = numbers[c.chosen];
            // Selecting the interface already sends the adapter a value, 1000000, and sets its
            // mode to 2, before any GX39_SetConfig call.
            EXPECT_EQ(sim_hid_value(adapter), 1000000u);
            EXPECT_EQ(sim_hid_mode(adapter), 2);
            char info[GX39_INTERFACE_INFO_SIZE];
            EXPECT_EQ(api().GX39_GetInterfaceInfo(h, 2, info), 0);
            EXPECT_STREQ(info, "0x00000102");
            EXPECT_EQ(api().GX39_GetInterfaceInfo(h, 0, info), 5);
            // Index 0 under HID sends the value at once; refused by the adapter: 8, the value kept.
            EXPECT_EQ(api().GX39_SetConfig(h, 0, 4321), 0);
            EXPECT_EQ(sim_hid_value(adapter), 4321u);
            // Only one exchange goes unanswered, so the call that sends 4321 again further down
            // succeeds.
            sim_hid_fault(adapter, SIM_HID_FAULT_NO_REPLY, 1);
            EXPECT_EQ(api().GX39_SetConfig(h, 0, 777), eGX39_USB_CONNECTION);
            EXPECT_EQ(newest(h).code, eGX39_USB_CONNECTION);
            unsigned stored = 0;
            EXPECT_EQ(api().GX39_GetConfig(h, 0, &stored), 0);
            // The new value is stored although the adapter refused it, so after such a failure the
            // handle holds 777 while the adapter may hold something else.
            EXPECT_EQ(stored, 777u);
            // Puts a known value back into the adapter; the check after the interface is released
            // relies on it still being 4321 when 55 is stored.
            EXPECT_EQ(api().GX39_SetConfig(h, 0, 4321), 0);
            // Selecting none releases the adapter: set-mode 0, closed.
            EXPECT_EQ(api().GX39_SetInterface(h, 0, nullptr), 0);
            EXPECT_EQ(sim_hid_mode(adapter), 0);
            // With no interface the value is only kept.
            EXPECT_EQ(api().GX39_SetConfig(h, 0, 55), 0);
            EXPECT_EQ(sim_hid_value(adapter), 4321u);
            unsigned kept = 0;
            EXPECT_EQ(api().GX39_GetConfig(h, 0, &kept), 0);
            EXPECT_EQ(kept, 55u);
        }
        sim_hid_counters counters{};
        sim_hid_get_counters(&counters);
        // Checked before the handle is closed, so the device must have been released by selecting
        // interface 0, or never left open by a failed selection, and not by closing the handle.
        EXPECT_EQ(counters.devices_open, 0);
        close(h);
    }
}

// A selection that fails part of the way must undo what it did: the result is 3, the interface
// reads 0 and no device stays open. The same handle is used for all rounds, so a failure must also
// leave it fit for another attempt. The test needs to start without a kind-B adapter, which would
// be chosen in place of this one.
TEST_F(GX39ExportsTest, FailedHidSelectionsLeaveNothingOpen) {
    const int a = sim_hid_add_adapter(SIM_HID_KIND_A, "0007-00000001");
    const int h = open();
    // The first exchange is the set-value, the second the set-mode.
    for (const int fault : {SIM_HID_FAULT_OPEN, SIM_HID_FAULT_NO_REPLY}) {
        for (const int count : {1, 2}) {
            sim_hid_fault(a, fault, count);
            EXPECT_EQ(api().GX39_SetInterface(h, 1, nullptr), 3);
            int selected = -1;
            api().GX39_GetInterface(h, &selected);
            EXPECT_EQ(selected, 0);
            sim_hid_counters counters{};
            sim_hid_get_counters(&counters);
            EXPECT_EQ(counters.devices_open, 0);
            // Clears the fault so that nothing of it carries over into the next round.
            sim_hid_fault(a, fault, 0);
        }
    }
    char info[GX39_INTERFACE_INFO_SIZE];
    EXPECT_EQ(api().GX39_GetInterfaceInfo(h, 2, info), 5);
    unsigned v = 9;
    EXPECT_EQ(api().GX39_GetConfig(h, 3, &v), 0);
    EXPECT_EQ(v, 1u);
}

// ---- Image operations and files ------------------------------------------------------------------

TEST_F(GX39ExportsTest, ParameterFilesThroughTheExports) {
    TempFolder dir;
    const std::string name = dir.file("params.hex");
    const int h = open();
    char text[GX39_ANNOTATION_SIZE];
    // Both calls give 25 for want of a revision. The load does so although the file does not exist
    // yet, so the revision is checked before the file.
    EXPECT_EQ(api().GX39_SaveParams(h, name.c_str(), nullptr), 25);
    EXPECT_EQ(api().GX39_LoadParams(h, name.c_str(), text), 25);
    ASSERT_EQ(api().GX39_UseRevision(h, 0x1031), 0);
    // A fresh image breaks word 0x0000's pattern: its file is refused and the image stays.
    ASSERT_EQ(api().GX39_SaveParams(h, name.c_str(), "#AN fresh"), 0);
    EXPECT_EQ(api().GX39_LoadParams(h, name.c_str(), text), 7);
    unsigned word = 9;
    EXPECT_EQ(api().GX39_GetRegister(h, 0x0000, &word), 0);
    EXPECT_EQ(word, 0u);
    // A 48-bit value does not fit one 32-bit output, so the upper part comes through the first
    // pointer. Both start at 9, so the zeros must have been written.
    unsigned high = 9, low = 9;
    EXPECT_EQ(api().GX39_GetParam(h, 204, &high, &low), 0);  // 48 bits
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(low, 0u);

    const std::string regs = dir.file("regs.hex");
    const unsigned one = 1;
    const int value = 0xAB;
    EXPECT_EQ(api().GX39_SaveRegister(h, regs.c_str(), 0x10, &one, &value), 0);
    unsigned count = 1;
    int back = 0;
    EXPECT_EQ(api().GX39_LoadRegister(h, regs.c_str(), 0x10, &count, &back), 0);
    EXPECT_EQ(back, 0xAB);
    int present = 0;
    EXPECT_EQ(api().GX39_LoadRegisterEx(h, regs.c_str(), 1, &back, &present), 0);
    // The file holds only the value at 0x10, which this call does not reach: the load still
    // succeeds and delivers 0xFF in place of the absent entry, overwriting the 0xAB from before.
    EXPECT_EQ(back, 0xFF);
    EXPECT_EQ(api().GX39_SaveRegisterEx(h, regs.c_str(), 0, 1, nullptr), 5);
}

// The cases are shared by the GX family and reach this library through its call table; the handle
// is passed on fresh, with no revision chosen.
TEST_F(GX39ExportsTest, ParameterFilesWithRecordsOfAnyByteCount) {
    test_gx::expectRecordsOfAnyByteCount(test_support::kGx39Calls, open());
}

}  // namespace
