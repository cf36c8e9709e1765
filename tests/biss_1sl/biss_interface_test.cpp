// The BISS_ functions: argument copying, count handling and status translation, over a
// recording master.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "biss_1sl/biss_interface.h"
#include "common/communication_exceptions.h"
#include "fake_master.h"

namespace {

using test_biss1sl::FakeAdapters;
using test_biss1sl::FakeMaster;
using test_biss1sl::frameOf;

// Gives each test its own open handle whose adapters come from the recording fakes. The opener is
// set on the connection, so the handle has to be opened before it can be replaced.
class BissInterface : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(BISS_Open(&h), 0);
        DllCore.getPointer(h)->biss().setAdapterOpener(test_biss1sl::fakeOpener(adapters));
    }
    void TearDown() override { BISS_Close(h); }

    // Selects an interface through the public call and returns the fake opened for it. Call it
    // before preparing frames or answers, since those belong to the fake that is currently
    // selected.
    FakeMaster& select(std::uint32_t number = 5) {
        EXPECT_EQ(BISS_SetInterface(h, number, ""), 0);
        return *adapters.last;
    }
    const zemo::VtException& lastLogged() const { return DllCore.getPointer(h)->errorLog().LastEntry(); }

    int h = 0;
    FakeAdapters adapters;
};

TEST_F(BissInterface, SelectingAnInterfaceReadsTheMasterVersion) {
    FakeMaster& master = select(6);
    // Selecting alone causes exactly these two single-register reads, so the version queries below
    // need no further master access to be listed here.
    EXPECT_EQ(master.joined(), "readMasterRegister(234,1);readMasterRegister(235,1);");
    std::uint32_t version = 0;
    std::uint32_t revision = 0;
    EXPECT_EQ(BISS_GetComParam(h, eBISS_MASTER_VERSION, &version), 0);
    EXPECT_EQ(BISS_GetComParam(h, eBISS_MASTER_REVISION, &revision), 0);
    EXPECT_EQ(version, 0x07u);
    EXPECT_EQ(revision, 0x21u);

    // A failed version read fails the call; the adapter stays selected.
    adapters.prepare = [](FakeMaster& m) {
        // The failure is planted through prepare because the version read happens inside
        // BISS_SetInterface, before the test could reach the new master.
        m.failNext["readMasterRegister"] = [] { throw usb::exception::CommunicationFailed("gone"); };
    };
    EXPECT_EQ(BISS_SetInterface(h, 5, nullptr), 8);
    std::uint32_t number = 0;
    EXPECT_EQ(BISS_GetInterface(h, &number), 0);
    EXPECT_EQ(number, 5u);

    // Interface 0 deselects and releases the adapter, which brings the count of live fakes to
    // zero. Number 3 is refused with status 4.
    EXPECT_EQ(BISS_SetInterface(h, 0, ""), 0);
    EXPECT_EQ(adapters.alive, 0);
    EXPECT_EQ(BISS_SetInterface(h, 3, ""), 4);
}

TEST_F(BissInterface, CloseReleasesTheAdapter) {
    select(5);
    EXPECT_EQ(BISS_Close(h), 0);
    EXPECT_EQ(adapters.alive, 0);
    // Opens a fresh handle so that TearDown has a live one to close.
    EXPECT_EQ(BISS_Open(&h), 0);
}

TEST_F(BissInterface, ComParamRefusalsBecomeStatusIds) {
    struct Case {
        BISS_ComParamEnum id;
        std::uint32_t value;
        int status;
        const char* details;
    };
    // Two of the refusals share status 5, so the logged details are what tells a read-only
    // parameter from an unknown id.
    for (const Case& c : {Case{eBISS_FREQ_SCD, 16, 7, "Invalid Value for Config for Configuration."},
                          Case{eBISS_MAX_REGCNT, 1, 5, "Configuration is read-only."},
                          Case{static_cast<BISS_ComParamEnum>(24), 0, 5, ""}}) {
        EXPECT_EQ(BISS_SetComParam(h, c.id, c.value), c.status);
        EXPECT_EQ(lastLogged().Details(), c.details);
    }
    std::uint32_t value = 0;
    EXPECT_EQ(BISS_GetComParam(h, static_cast<BISS_ComParamEnum>(24), &value), 5);
    EXPECT_EQ(BISS_GetComParam(h, eBISS_FREQ_AGS, &value), 0);
    EXPECT_EQ(value, 124u);
    // A null result pointer is reported as status 5, the same as an unknown parameter.
    EXPECT_EQ(BISS_GetComParam(h, eBISS_FREQ_AGS, nullptr), 5);
}

TEST_F(BissInterface, ReadScdCopiesOneWordPerChannelAndTheDoneFlag) {
    FakeMaster& master = select();
    // Channel 0 is wider than 32 bits so that its value spans both words: 0xAB00000001 must arrive
    // as high 0xAB and low 1. Channel 1 fits in the low word.
    ASSERT_EQ(BISS_SetFrameParam(h, 0, eBISS_DATACH_LENGTH, 40), 0);
    ASSERT_EQ(BISS_SetFrameParam(h, 1, eBISS_DATACH_LENGTH, 8), 0);
    master.frames = {frameOf(1, {0xAB00000001ull, 0x22}, {true, false})};

    std::uint32_t high[8];
    std::uint32_t low[8];
    // The fill pattern makes any element that a call did not write recognisable afterwards.
    std::fill(std::begin(high), std::end(high), 0xEEEEEEEE);
    std::fill(std::begin(low), std::end(low), 0xEEEEEEEE);
    std::uint32_t crcOk = 0;
    // The done flag is written as a bool, never wider.
    struct {
        bool done = true;
        unsigned char guard[3] = {0x5A, 0x5A, 0x5A};
    } flag;
    // Channel 1 has a failed CRC in this frame, so the call ends with 15. The CRC mask is still
    // delivered, with bit 0 set for the good channel and bit 1 clear.
    EXPECT_EQ(BISS_ReadSCD(h, high, low, &crcOk, 0, &flag.done), 15);
    EXPECT_EQ(crcOk, 0b01u);
    EXPECT_EQ(high[0], 0xEEEEEEEEu) << "a failed read leaves the arrays alone";

    master.frames = {frameOf(1, {0xAB00000001ull, 0x22})};
    EXPECT_EQ(BISS_ReadSCD(h, high, low, &crcOk, 0, &flag.done), 0);
    EXPECT_EQ(crcOk, 0b11u);
    EXPECT_EQ(high[0], 0xABu);
    EXPECT_EQ(low[0], 1u);
    EXPECT_EQ(low[1], 0x22u);
    // Only two channels are configured, so the third element must keep the fill pattern.
    EXPECT_EQ(high[2], 0xEEEEEEEEu);
    // The flag started as true, so false proves that the call stored it. The guard bytes behind it
    // would change if a wider type were written.
    EXPECT_FALSE(flag.done);
    EXPECT_EQ(flag.guard[0], 0x5A);
    EXPECT_EQ(BISS_ReadSCD(h, high, low, &crcOk, 0, nullptr), 0);

    // A frame with fewer channels than configured is an error, not a read past its end.
    master.frames = {frameOf(1, {5})};
    // Two channels are still configured but the frame holds one, which ends in the general status
    // 15.
    EXPECT_EQ(BISS_ReadSCD(h, high, low, &crcOk, 0, nullptr), 15);
    EXPECT_EQ(lastLogged().Description(), "Unhandled exception.");
}

TEST_F(BissInterface, FrameBurstReportsLostFramesAfterCopyingThem) {
    FakeMaster& master = select();
    ASSERT_EQ(BISS_SetFrameParam(h, 0, eBISS_DATACH_LENGTH, 40), 0);
    for (std::uint32_t i = 0; i < 100; ++i) {
        // The frame counter skips 50, so the burst looks as if one frame was lost. The data
        // doesn't skip: entry 99 has counter 100, high word 99 and low word 100.
        master.burst.push_back(frameOf(i < 50 ? i : i + 1, {(std::uint64_t{i} << 32) | (i + 1)}));
    }
    std::vector<std::uint32_t> high(100), low(100), stamps(100), words(100);
    // Status 19 is a warning about the gap, not a refusal: the checks below find the last frame
    // copied in full.
    EXPECT_EQ(BISS_ReadSCDFrames(h, 100, high.data(), low.data(), stamps.data(), words.data()), 19);
    EXPECT_EQ(lastLogged().Details(), "During the USB transfer 1 BiSS frames were lost");
    EXPECT_EQ(high[99], 99u);
    EXPECT_EQ(low[99], 100u);
    EXPECT_EQ(stamps[99], 100u);
    EXPECT_EQ(words[0], 251u);

    std::uint32_t frameHigh[8] = {};
    std::uint32_t frameLow[8] = {};
    EXPECT_EQ(BISS_GetSCDFrame(h, 99, frameHigh, frameLow, nullptr, nullptr), 0);
    EXPECT_EQ(frameLow[0], 100u);
    // The burst holds 100 frames, so 99 is the last valid index and 100 is refused.
    EXPECT_EQ(BISS_GetSCDFrame(h, 100, frameHigh, frameLow, nullptr, nullptr), 5);

    // Fewer frames than asked end as an unhandled error, before anything is copied.
    master.burst.pop_back();
    // Clears what the first burst left. Element 1 is checked below because a copy would make it 1,
    // while element 0 would be 0 either way.
    high.assign(100, 0);
    EXPECT_EQ(BISS_ReadSCDFrames(h, 100, high.data(), low.data(), nullptr, nullptr), 15);
    EXPECT_EQ(lastLogged().Description(), "Unhandled exception.");
    EXPECT_EQ(high[1], 0u);
}

TEST_F(BissInterface, SlaveRegisterCountsAreReadAndWrittenBack) {
    FakeMaster& master = select();
    // Each register takes only the low byte of its word: 0x1FF is sent as 0xFF and 0x102 as 0x02.
    std::uint32_t values[8] = {0x1FF, 0x102, 3};
    std::uint32_t count = 3;
    EXPECT_EQ(BISS_WriteSlaveRegister(h, 0, 1, 0x20, &count, values), 0);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(master.lastWritten, (std::vector<unsigned char>{0xFF, 0x02, 0x03}));

    // The count is both input and output. When the master accepts two of three registers, the call
    // returns 14 and the caller's count drops to 2.
    master.writtenAnswer = 2;
    EXPECT_EQ(BISS_WriteSlaveRegister(h, 0, 1, 0x20, &count, values), 14);
    EXPECT_EQ(count, 2u);

    // A count of zero gets its own status, 16, and is left at zero.
    count = 0;
    EXPECT_EQ(BISS_WriteSlaveRegister(h, 0, 1, 0x20, &count, values), 16);
    EXPECT_EQ(count, 0u);

    master.readAnswer = {7, 8};
    std::uint32_t read[8];
    std::fill(std::begin(read), std::end(read), 0xEEEEEEEE);
    // Four registers are requested and two arrive: the two are copied, the count becomes 2 and the
    // rest of the array is untouched.
    count = 4;
    EXPECT_EQ(BISS_ReadSlaveRegister(h, 0, 1, 0x20, &count, read), 14);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(read[0], 7u);
    EXPECT_EQ(read[1], 8u);
    EXPECT_EQ(read[2], 0xEEEEEEEEu);

    // A master that answers more than asked does not write past the caller's count.
    master.readAnswer = {1, 2, 3, 4, 5};
    // Five answers to a request for two are also a mismatch, so the status is 14, but the count
    // stays at the two the caller has room for.
    count = 2;
    EXPECT_EQ(BISS_ReadSlaveRegister(h, 0, 1, 0x20, &count, read), 14);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(read[2], 0xEEEEEEEEu);

    master.readAnswer = {9};
    count = 1;
    EXPECT_EQ(BISS_ReadSlaveRegister(h, 0, 1, 0x20, &count, read), 0);
    EXPECT_EQ(read[0], 9u);
    // Without a count there is no length to work with, so both directions refuse a null pointer
    // with 5.
    EXPECT_EQ(BISS_ReadSlaveRegister(h, 0, 1, 0x20, nullptr, read), 5);
    EXPECT_EQ(BISS_WriteSlaveRegister(h, 0, 1, 0x20, nullptr, values), 5);
}

TEST_F(BissInterface, MasterRegistersAndInterfaceInfo) {
    FakeMaster& master = select();
    EXPECT_EQ(BISS_WriteMasterRegister(h, 0xE5, 0x80), 0);
    std::uint32_t value = 0;
    EXPECT_EQ(BISS_ReadMasterRegister(h, 0xE5, &value), 0);
    EXPECT_EQ(value, 0x80u);
    // Looks at the fake's own register store, so that a value merely remembered by the library
    // would not pass.
    EXPECT_EQ(master.masterRegisters[0xE5], 0x80);

    // The buffer is eight bytes longer than the interface demands and filled with x, so a write
    // beyond the promised size shows up.
    char text[BISS_INTERFACE_INFO_SIZE + 8];
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(BISS_GetInterfaceInfo(h, 0, text), 0);
    EXPECT_STREQ(text, "SN0001");
    EXPECT_EQ(BISS_GetInterfaceInfo(h, 1, text), 0);
    EXPECT_STREQ(text, "libusb 1.0.26");
    EXPECT_EQ(BISS_GetInterfaceInfo(h, 2, text), 5);

    // A long serial number is cut at 99 characters.
    const std::string longSerial(150, 'S');
    ASSERT_EQ(BISS_SetInterface(h, 5, longSerial.c_str()), 0);
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(BISS_GetInterfaceInfo(h, 0, text), 0);
    EXPECT_EQ(std::strlen(text), 99u);
    // 99 characters and the terminator fill indexes 0 to 99, so index 100 must still hold the fill
    // character.
    EXPECT_EQ(text[100], 'x');
}

// Stands outside the fixture because the fixture replaces the adapter opener, and this test needs
// the real one to fail.
TEST(BissInterfaceDrivers, AMissingD2xxLibraryIsAMissingDriver) {
    // This test runs without a D2XX library on its search path.
    int h = 0;
    ASSERT_EQ(BISS_Open(&h), 0);
    EXPECT_EQ(BISS_SetInterface(h, 4, ""), 2);
    EXPECT_EQ(DllCore.eventStatus().Details(), "");
    // Starts at 9 so that the 0 below is known to have been written: after the failed selection no
    // interface is selected.
    std::uint32_t number = 9;
    EXPECT_EQ(BISS_GetInterface(h, &number), 0);
    EXPECT_EQ(number, 0u);
    EXPECT_EQ(BISS_Close(h), 0);
}

// The handle lies well beyond the one the fixture opened. Status 1 must come back before either
// output is touched, including the count that a read would normally update.
TEST_F(BissInterface, NothingIsWrittenForAClosedHandle) {
    std::uint32_t value = 0xABCD;
    std::uint32_t count = 1;
    EXPECT_EQ(BISS_GetInterface(h + 50, &value), 1);
    EXPECT_EQ(BISS_ReadSlaveRegister(h + 50, 0, 0, 0, &count, &value), 1);
    EXPECT_EQ(value, 0xABCDu);
    EXPECT_EQ(count, 1u);
}

}  // namespace
