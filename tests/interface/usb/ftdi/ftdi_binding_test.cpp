/*
 * Tests the Ftdi wrapper class against a simulated FTDI library. The sim_ftdi functions make
 * chosen library calls fail, record the names of the calls made, and tell whether the device is
 * open. The simulator's state is shared by all tests, so the fixture resets it before and after
 * each one. Within a test, the counters are cleared right before the step under test, so that the
 * log shows that step alone.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "interface/usb/ftdi/ftdi.h"
#include "sim/control.h"

namespace {

// The first call passes no buffer and just asks for the length; the second fills a buffer with one
// extra character for the terminating zero, which is then cut off. "FT_Close" thus needs 9
// characters and comes back as 8.
std::string callLog() {
    std::string text(sim_ftdi_call_log(nullptr, 0) + 1, '\0');
    sim_ftdi_call_log(text.data(), text.size());
    text.resize(text.size() - 1);
    return text;
}

class FtdiBinding : public ::testing::Test {
protected:
    void SetUp() override { sim_ftdi_reset(); }
    void TearDown() override { sim_ftdi_reset(); }
    static bool deviceOpen() {
        sim_ftdi_state s{};
        sim_ftdi_get_state(&s);
        return s.open != 0;
    }
};

TEST_F(FtdiBinding, EveryWrapperCallsItsEntryPointAndReturnsItsStatusUnchanged) {
    Ftdi ftdi;
    ASSERT_EQ(ftdi.open("ZI3V A"), 0u);
    std::uint32_t u = 0, v = 0, w = 0;
    unsigned char byte = 0;
    char serial[16], description[64];
    // Each entry pairs the library function's name with a call of its wrapper. The name serves
    // twice, to choose the call that fails and to check the log. A new wrapper needs one more line
    // here.
    const std::vector<std::pair<const char*, std::function<Ftdi::Status()>>> calls = {
        {"FT_GetDriverVersion", [&] { return ftdi.getDriverVersion(&u); }},
        {"FT_Read", [&] { return ftdi.read(&byte, 1, &u); }},
        {"FT_Write", [&] { return ftdi.write(&byte, 1, &u); }},
        {"FT_Purge", [&] { return ftdi.purge(3); }},
        {"FT_SetTimeouts", [&] { return ftdi.setTimeouts(100, 100); }},
        {"FT_GetQueueStatus", [&] { return ftdi.getQueueStatus(&u); }},
        {"FT_SetLatencyTimer", [&] { return ftdi.setLatencyTimer(16); }},
        {"FT_SetBitMode", [&] { return ftdi.setBitMode(0, 2); }},
        {"FT_GetBitMode", [&] { return ftdi.getBitMode(&byte); }},
        {"FT_GetDeviceInfo", [&] { return ftdi.getDeviceInfo(&u, &v, serial, description, nullptr); }},
        {"FT_ResetDevice", [&] { return ftdi.resetDevice(); }},
        {"FT_SetUSBParameters", [&] { return ftdi.setUsbParameters(64, 64); }},
        {"FT_SetBaudRate", [&] { return ftdi.setBaudRate(9600); }},
        {"FT_SetDataCharacteristics", [&] { return ftdi.setDataCharacteristics(8, 0, 0); }},
        {"FT_SetFlowControl", [&] { return ftdi.setFlowControl(0, 0x11, 0x13); }},
        {"FT_SetChars", [&] { return ftdi.setChars(0, 0, 0, 0); }},
        {"FT_GetModemStatus", [&] { return ftdi.getModemStatus(&u); }},
        {"FT_SetRts", [&] { return ftdi.setRts(); }},
        {"FT_ClrRts", [&] { return ftdi.clrRts(); }},
        {"FT_GetStatus", [&] { return ftdi.getStatus(&u, &v, &w); }},
        {"FT_GetLibraryVersion", [&] { return ftdi.getLibraryVersion(&u); }},
    };
    // The status goes up with each entry, from 0x1001 on, so a value left over from an earlier
    // call can't pass as the right one.
    std::uint32_t status = 0x1000;
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(), 0u);
        // Clearing after the successful call leaves just the failing one in the log, which must
        // then equal a single name. An extra call or a retry would show.
        sim_ftdi_clear_counters();
        sim_ftdi_fail_call(name, 0, 1, ++status);
        EXPECT_EQ(call(), status);
        EXPECT_EQ(callLog(), name);
    }
    // No failed call, not even the reset, may make the object drop its handle.
    EXPECT_TRUE(ftdi.isOpen());
}

TEST_F(FtdiBinding, OpenKeepsTheHandleOnlyOnSuccess) {
    Ftdi ftdi;
    EXPECT_EQ(ftdi.open("ZI3V B"), static_cast<Ftdi::Status>(FT_DEVICE_NOT_FOUND));
    EXPECT_FALSE(ftdi.isOpen());
    // The same object can be opened after a failed attempt.
    EXPECT_EQ(ftdi.open("ZI3V A"), 0u);
    EXPECT_TRUE(ftdi.isOpen());
    char serial[16] = {}, description[64] = {};
    std::uint32_t type = 0, id = 0;
    EXPECT_EQ(ftdi.getDeviceInfo(&type, &id, serial, description, nullptr), 0u);
    EXPECT_STREQ(description, "ZI3V A");
    EXPECT_STREQ(serial, "ZI3V0001");
}

TEST_F(FtdiBinding, CloseForgetsTheHandleFirstAndIsHarmlessWithoutOne) {
    Ftdi ftdi;
    EXPECT_EQ(ftdi.close(), 0u);
    EXPECT_EQ(callLog(), "");

    ASSERT_EQ(ftdi.open("ZI3V A"), 0u);
    EXPECT_EQ(ftdi.close(), 0u);
    EXPECT_FALSE(deviceOpen());
    // The log still holds the first close, so it is cleared to show that the second one doesn't
    // reach the library.
    sim_ftdi_clear_counters();
    EXPECT_EQ(ftdi.close(), 0u);
    EXPECT_EQ(callLog(), "");

    ASSERT_EQ(ftdi.open("ZI3V A"), 0u);
    // Even if the library reports an error, the handle is gone afterwards. The error is returned
    // once, and the next close returns 0.
    sim_ftdi_fail_call("FT_Close", 0, 1, FT_IO_ERROR);
    EXPECT_EQ(ftdi.close(), static_cast<Ftdi::Status>(FT_IO_ERROR));
    EXPECT_FALSE(ftdi.isOpen());
    EXPECT_EQ(ftdi.close(), 0u);
}

TEST_F(FtdiBinding, DestroyingAnOpenObjectClosesTheDevice) {
    {
        // The inner block ends the object's life before the checks, which therefore ask the
        // simulator and not the object.
        Ftdi ftdi;
        ASSERT_EQ(ftdi.open("ZI3V A"), 0u);
        sim_ftdi_clear_counters();
    }
    EXPECT_FALSE(deviceOpen());
    EXPECT_EQ(callLog(), "FT_Close");
    // The device can be opened again by the next object.
    Ftdi again;
    EXPECT_EQ(again.open("ZI3V A"), 0u);
}

TEST_F(FtdiBinding, LibraryVersionNeedsNoDevice) {
    // The version is set in the simulator and no open call follows, so the result can't depend on
    // a handle.
    sim_ftdi_set_versions(0x00030215, 0);
    Ftdi ftdi;
    std::uint32_t version = 0;
    EXPECT_EQ(ftdi.getLibraryVersion(&version), 0u);
    EXPECT_EQ(version, 0x00030215u);
}

TEST_F(FtdiBinding, CallsWithoutADeviceReachTheLibraryWithANullHandle) {
    Ftdi ftdi;
    std::uint32_t n = 0;
    // Without an open device the caller gets FT_INVALID_HANDLE as an ordinary status, not an
    // exception.
    EXPECT_EQ(ftdi.getQueueStatus(&n), static_cast<Ftdi::Status>(FT_INVALID_HANDLE));
}

}  // namespace
