// The BISS_ functions of labels, contents, stored frames, CRC, register files, the master dump,
// the error-log read-out and the ZI3V-only functions, over a recording master.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "biss_1sl/biss_interface.h"
#include "common/communication_exceptions.h"
#include "fake_master.h"
#include "support/temp_folder.h"
#include "support/reference_crc.h"

namespace {

using test_biss1sl::FakeAdapters;
using test_biss1sl::FakeMaster;
using test_biss1sl::frameOf;
using test_support::readFile;
using test_support::TempFolder;
using test_support::writeFile;

// Gives a test an open handle whose adapter opener is replaced, so choosing an interface creates a
// FakeMaster that records calls instead of opening hardware. No interface is chosen yet; a test
// that needs one calls select(), and some check the behaviour without one.
class BissInterfaceData : public ::testing::Test {
protected:
    void SetUp() override {
        // ASSERT stops here if no handle was obtained, because the next line dereferences the
        // object looked up by that handle.
        ASSERT_EQ(BISS_Open(&h), 0);
        DllCore.getPointer(h)->biss().setAdapterOpener(test_biss1sl::fakeOpener(adapters));
    }
    void TearDown() override { BISS_Close(h); }

    // Chooses an interface through the public function and returns the master that the opener has
    // just made. Calls recorded during the selection are cleared, so joined() later shows only
    // what the test itself caused. EXPECT is used because ASSERT cannot stand in a function that
    // returns a value.
    FakeMaster& select(std::uint32_t number = 5) {
        EXPECT_EQ(BISS_SetInterface(h, number, ""), 0);
        adapters.last->calls.clear();
        return *adapters.last;
    }
    biss_1sl::BissHandle& biss() { return DllCore.getPointer(h)->biss(); }
    // Holds the entry of the latest failure, so read it directly after the call under test;
    // another failing call would replace what the test wants to see.
    const zemo::VtException& lastLogged() const { return DllCore.getPointer(h)->errorLog().LastEntry(); }

    int h = 0;
    FakeAdapters adapters;
    TempFolder dir;
};

TEST_F(BissInterfaceData, SlaveLabels) {
    char manufacturer[16] = "x";
    char label[16] = "x";
    char complete[16] = "x";
    // Reading a slave that was never set succeeds and overwrites the three buffers with empty
    // strings. It also grows the list up to the id asked for: id 3 gives four entries.
    EXPECT_EQ(BISS_GetSlaveLabel(h, 3, manufacturer, 16, label, 16, complete, 16), 0);
    EXPECT_STREQ(manufacturer, "");
    EXPECT_STREQ(label, "");
    EXPECT_STREQ(complete, "");
    EXPECT_EQ(biss().getSlaveInfos().size(), 4u);

    ASSERT_EQ(BISS_SetSlaveLabel(h, 7, "ACME", "Encoder", nullptr), 0);
    // A null text leaves the stored one as it is. This call sets only the third text, and the
    // checks below still find "ACME" and "Encoder" from the call before.
    ASSERT_EQ(BISS_SetSlaveLabel(h, 7, nullptr, nullptr, "ACME Encoder 24 bit"), 0);
    // A null buffer with length 0 skips that text. The length counts the terminator, so 8 leaves
    // room for seven characters.
    EXPECT_EQ(BISS_GetSlaveLabel(h, 7, manufacturer, 16, nullptr, 0, complete, 8), 0);
    EXPECT_STREQ(manufacturer, "ACME");
    EXPECT_STREQ(complete, "ACME En");  // cut to the buffer, terminated
    EXPECT_EQ(BISS_GetSlaveLabel(h, 7, nullptr, 0, label, 16, nullptr, 0), 0);
    EXPECT_STREQ(label, "Encoder");

    // Ids run from 0 to 7. The refused id 8 must not grow the list, which still has eight entries
    // at the end of the test.
    EXPECT_EQ(BISS_SetSlaveLabel(h, 8, "a", "b", "c"), 5);
    EXPECT_EQ(lastLogged().Details(), "Invalid slave id");
    // A buffer that is given but has length 0 is an error, as not even the terminator would fit;
    // only a null buffer means "not wanted".
    EXPECT_EQ(BISS_GetSlaveLabel(h, 7, manufacturer, 0, nullptr, 0, nullptr, 0), 5);
    EXPECT_EQ(biss().getSlaveInfos().size(), 8u);
}

TEST_F(BissInterfaceData, ContentLabelsAndParameters) {
    struct Bad {
        std::uint32_t channel;
        std::uint32_t content;
        const char* details;
    };
    char label[8];
    BISS_ScdContentParams params{};
    // The third case has both indices out of range and expects the channel message, which fixes
    // the order of the checks: channel first, then content.
    for (const Bad& b : {Bad{8, 0, "Invalid data channel id"}, Bad{0, 65536, "Invalid content index"},
                         Bad{9, 70000, "Invalid data channel id"}}) {
        EXPECT_EQ(BISS_SetScdContentLabels(h, b.channel, b.content, "MT", "rev"), 5);
        EXPECT_EQ(lastLogged().Details(), b.details);
        EXPECT_EQ(BISS_GetScdContentLabels(h, b.channel, b.content, label, 8, nullptr, 0), 5);
        EXPECT_EQ(BISS_SetScdContentParams(h, b.channel, b.content, &params), 5);
        EXPECT_EQ(BISS_GetScdContentParams(h, b.channel, b.content, &params), 5);
        EXPECT_EQ(lastLogged().Details(), b.details);
    }
    // The refused calls, setters and getters alike, must not have created any channel.
    EXPECT_TRUE(biss().getDataChannels().empty());

    // Getters grow the lists as setters do.
    char unit[8] = "x";
    // 65535 is the highest content index allowed. Asking for it creates channels 0 to 2 and, in
    // channel 2, contents 0 to 65535, hence the sizes 3 and 65536 below.
    EXPECT_EQ(BISS_GetScdContentLabels(h, 2, 65535, label, 8, unit, 8), 0);
    EXPECT_STREQ(unit, "");
    ASSERT_EQ(biss().getDataChannels().size(), 3u);
    EXPECT_EQ(biss().getDataChannels()[2].getContent().size(), 65536u);

    ASSERT_EQ(BISS_SetScdContentLabels(h, 1, 0, "MT", "rev"), 0);
    // The null label keeps "MT" while the unit changes from "rev" to "turns". Read back into four
    // bytes, the unit becomes "tur" plus terminator.
    ASSERT_EQ(BISS_SetScdContentLabels(h, 1, 0, nullptr, "turns"), 0);
    EXPECT_EQ(BISS_GetScdContentLabels(h, 1, 0, label, 8, unit, 4), 0);
    EXPECT_STREQ(label, "MT");
    EXPECT_STREQ(unit, "tur");

    struct Resolution {
        std::uint32_t length;
        std::uint32_t resolution;
        std::uint32_t reported;
    };
    // A resolution of 0 is reported as two to the power of the data length: 12 bits give 4096 and
    // 31 bits give 1u << 31. Forty bits do not fit the result and are held at 0xFFFFFFFF. A
    // resolution that was set, such as 1000, is reported unchanged, and length 0 with resolution 0
    // gives 0, not 1.
    for (const Resolution& r :
         {Resolution{12, 0, 4096}, Resolution{40, 0, 0xFFFFFFFF}, Resolution{31, 0, 1u << 31},
          Resolution{12, 1000, 1000}, Resolution{0, 0, 0}}) {
        // The first member is set to 7 but read back as 1: any nonzero value counts as true and is
        // normalised on the way.
        const BISS_ScdContentParams set{7, r.length, r.resolution, 3};
        ASSERT_EQ(BISS_SetScdContentParams(h, 1, 1, &set), 0);
        BISS_ScdContentParams got{};
        ASSERT_EQ(BISS_GetScdContentParams(h, 1, 1, &got), 0);
        EXPECT_EQ(got.zero, 1u);
        EXPECT_EQ(got.dataLength, r.length);
        EXPECT_EQ(got.resolution, r.reported) << r.length;
        EXPECT_EQ(got.offset, 3u);
    }
    EXPECT_EQ(biss().getDataChannels()[1].getContent()[1].getResolution(), 0u);  // stored as set
}

/// Channel 0: 20 data bits with contents of 12 and 8 bits; channel 1: 8 bits, one content.
class ContentValues : public BissInterfaceData {
protected:
    void SetUp() override {
        // The base set-up must run first, since it opens the handle and installs the fake opener
        // that select() relies on.
        BissInterfaceData::SetUp();
        master = &select();
        ASSERT_EQ(BISS_SetFrameParam(h, 0, eBISS_DATACH_LENGTH, 20), 0);
        ASSERT_EQ(BISS_SetFrameParam(h, 0, eBISS_CONTENT_COUNT, 2), 0);
        ASSERT_EQ(BISS_SetFrameParam(h, 1, eBISS_DATACH_LENGTH, 8), 0);
        ASSERT_EQ(BISS_SetFrameParam(h, 1, eBISS_CONTENT_COUNT, 1), 0);
        // The tuples are channel, content and length in bits. The 12 and 8 bits of channel 0 add
        // up to its data length of 20, so the contents fill the channel without a rest.
        for (const auto& [channel, content, length] : {std::tuple{0u, 0u, 12u}, {0u, 1u, 8u}, {1u, 0u, 8u}}) {
            const BISS_ScdContentParams p{0, length, 0, 0};
            ASSERT_EQ(BISS_SetScdContentParams(h, channel, content, &p), 0);
        }
        // Comes last so that the frame layout set above is complete when it goes to the master.
        ASSERT_EQ(BISS_WriteMasterParams(h), 0);
    }
    FakeMaster* master = nullptr;
};

TEST_F(ContentValues, ContentsOfTheLastFrame) {
    std::uint32_t values[4] = {};
    std::uint32_t count = 4;
    // The contents are cut from the frame read last, so before the first read there is nothing to
    // cut and the call fails instead of returning zeros.
    EXPECT_EQ(BISS_GetScdContent(h, 0, values, &count), 5);
    EXPECT_EQ(lastLogged().Details(), "No single cycle data read - internal buffer empty");

    // Contents are taken from the most significant end. Of the 20 bits 0xABC5A, content 0 gets the
    // upper 12, 0xABC, and content 1 the lower 8, 0x5A. Channel 1 is its single content, 0x7E.
    master->frames = {frameOf(1, {0xABC5A, 0x7E})};
    std::uint32_t high[8];
    std::uint32_t low[8];
    std::uint32_t crcOk = 0;
    ASSERT_EQ(BISS_ReadSCD(h, high, low, &crcOk, 0, nullptr), 0);

    // The count goes both ways: before the call it is the capacity of the array, afterwards the
    // number of contents. It must be set again before another call.
    count = 4;
    ASSERT_EQ(BISS_GetScdContent(h, 0, values, &count), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(values[0], 0xABCu);
    EXPECT_EQ(values[1], 0x5Au);

    // The high words start at 9 to show that the call writes a zero there for a short content,
    // rather than leaving the word alone.
    std::uint32_t hi[2] = {9, 9};
    std::uint32_t lo[2] = {};
    count = 2;
    ASSERT_EQ(BISS_GetScdContentEx(h, 1, hi, lo, &count), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(hi[0], 0u);
    EXPECT_EQ(lo[0], 0x7Eu);
    count = 2;
    // The high words may be left out with a null pointer when the low words are enough.
    EXPECT_EQ(BISS_GetScdContentEx(h, 0, nullptr, lo, &count), 0);

    // Too small a buffer: nothing written, the count tells what is needed.
    std::uint32_t one[1] = {77};
    // Channel 0 has two contents, so room for one is refused. The 77 must survive, and the caller
    // can use the returned 2 to size the array for a second try.
    count = 1;
    EXPECT_EQ(BISS_GetScdContent(h, 0, one, &count), 5);
    EXPECT_EQ(one[0], 77u);
    EXPECT_EQ(count, 2u);

    // Channels the frame does not hold.
    for (std::uint32_t channel : {2u, 8u}) {
        count = 4;
        EXPECT_EQ(BISS_GetScdContent(h, channel, values, &count), 5) << channel;
        EXPECT_EQ(lastLogged().Details(), "Invalid data channel id");
    }
}

TEST_F(ContentValues, ChannelsAndContentsOfStoredFrames) {
    // The frame number runs through the stamp and both channels, so a value from the wrong frame
    // or channel shows at once: frame 2 has stamp 102, channel 0 at 0x12302 and channel 1 at 0xF2.
    for (std::uint32_t i = 0; i < 4; ++i) {
        master->burst.push_back(frameOf(100 + i, {0x12300 + i, 0xF0 + i}));
    }
    std::vector<std::uint32_t> fh(4), fl(4);
    ASSERT_EQ(BISS_ReadSCDFrames(h, 4, fh.data(), fl.data(), nullptr, nullptr), 0);

    std::uint32_t high[4] = {};
    std::uint32_t low[4] = {};
    std::uint32_t stamps[4] = {};
    // Picks one channel out of the frames stored by the burst read above, one array element per
    // frame. The last argument is optional and left out here.
    ASSERT_EQ(BISS_GetSCDFrameEx(h, 3, 1, high, low, stamps, nullptr), 0);
    EXPECT_EQ(low[2], 0xF2u);
    EXPECT_EQ(stamps[2], 102u);
    EXPECT_EQ(low[3], 0u);  // only the three frames asked for
    // Four frames are stored, so asking for five fails as a whole instead of returning the four
    // that exist.
    EXPECT_EQ(BISS_GetSCDFrameEx(h, 5, 0, high, low, nullptr, nullptr), 5);
    EXPECT_EQ(lastLogged().Details(), "sample count > count of current available samples");
    for (std::uint32_t channel : {2u, 9u}) {
        EXPECT_EQ(BISS_GetSCDFrameEx(h, 2, channel, high, low, nullptr, nullptr), 5);
        EXPECT_EQ(lastLogged().Details(), "Invalid data channel id");
    }

    std::uint32_t samples[4] = {};
    // Content 1 is the low 8 bits of channel 0. From 0x12300 to 0x12303 these are 0, 1, 2 and 3,
    // one per frame.
    ASSERT_EQ(BISS_GetScdFrameContent(h, 4, 0, 1, samples), 0);
    EXPECT_EQ(std::vector<std::uint32_t>(samples, samples + 4), (std::vector<std::uint32_t>{0, 1, 2, 3}));
    std::uint32_t wide[8];
    // The fill makes an untouched word recognisable. Two samples take two words apiece, so the
    // first four are written and the fifth must still be 0xFFFFFFFF.
    std::memset(wide, 0xFF, sizeof wide);
    ASSERT_EQ(BISS_GetScdFrameContentEx(h, 2, 0, 0, wide), 0);
    EXPECT_EQ(std::vector<std::uint32_t>(wide, wide + 5),
              (std::vector<std::uint32_t>{0x123, 0, 0x123, 0, 0xFFFFFFFF}));  // low word first

    struct Bad {
        std::uint32_t samples;
        std::uint32_t channel;
        std::uint32_t content;
        const char* details;
    };
    // The first three cases break fixed limits or the number of stored frames. The last two use
    // indices within the limits that the stored frames lack: channel 0 has only contents 0 and 1,
    // and channel 3 does not occur. These get a message of their own.
    for (const Bad& b : {Bad{5, 0, 0, "sampleCount > count of current available samples"},
                         Bad{2, 8, 0, "Invalid data channel id"}, Bad{2, 0, 65536, "Invalid content index"},
                         Bad{2, 0, 2, "No such data channel content in the stored frames"},
                         Bad{2, 3, 0, "No such data channel content in the stored frames"}}) {
        EXPECT_EQ(BISS_GetScdFrameContent(h, b.samples, b.channel, b.content, samples), 5) << b.details;
        EXPECT_EQ(lastLogged().Details(), b.details);
    }
}

TEST_F(BissInterfaceData, CommandsAndMasterRegisters) {
    FakeMaster& master = select(6);
    ASSERT_EQ(BISS_SendCommand(h, 0x05, 2), 0);
    EXPECT_EQ(master.joined(), "sendCommand(5,2);");
    // The third argument 4 is out of range and gives status 7, whereas 2 is passed on to the
    // master unchanged.
    EXPECT_EQ(BISS_SendCommand(h, 0x05, 4), 7);

    master.masterRegisters[0xE6] = 0x42;
    std::uint32_t value = 0;
    ASSERT_EQ(BISS_GetMasterRegister(h, 0xE6, &value), 0);
    EXPECT_EQ(value, 0x42u);
    // Register addresses are one byte, so 0x100 is refused with status 6 and not cut to address 0.
    EXPECT_EQ(BISS_GetMasterRegister(h, 0x100, &value), 6);
}

TEST_F(BissInterfaceData, CrcCalculation) {
    auto bytesOf = [](const std::string& text) {
        return std::vector<std::uint32_t>(text.begin(), text.end());
    };
    // Works out the expected CRC bit by bit along a separate path, for the cases without a
    // well-known check value. The polynomial includes its top bit, and the result is cut to 16
    // bits like that of the function under test.
    auto reference = [](std::uint32_t poly, std::uint32_t start, const std::vector<std::uint32_t>& data) {
        unsigned length = 31;
        // Finds the degree as the highest set bit: 0x43 is binary 1000011 and gives 6. The
        // polynomial must not be 0, or the search would find no set bit and run past zero.
        while (((poly >> length) & 1u) == 0) {
            --length;
        }
        std::vector<bool> p(length + 1), s(length), stream;
        for (unsigned k = 0; k <= length; ++k) {
            p[k] = ((poly >> k) & 1u) != 0;
        }
        // Only the low 16 bits of the start value are used, and no more than the CRC has. With the
        // 24-bit polynomial the upper eight state bits therefore start at 0.
        for (unsigned k = 0; k < length && k < 16; ++k) {
            s[k] = ((start >> k) & 1u) != 0;
        }
        for (std::uint32_t word : data) {
            // Only the low byte of a word enters the stream, most significant bit first, so 0x1A5
            // counts as 0xA5.
            for (int b = 7; b >= 0; --b) {
                stream.push_back(((word >> b) & 1u) != 0);
            }
        }
        const std::vector<bool> r = test_support::referenceCrc(p, stream, s);
        std::uint32_t crc = 0;
        for (unsigned k = 0; k < r.size() && k < 16; ++k) {
            crc |= static_cast<std::uint32_t>(r[k]) << k;
        }
        return crc;
    };
    struct Case {
        const char* name;
        std::uint32_t polynomial;
        std::uint32_t start;
        std::vector<std::uint32_t> data;
        std::uint32_t expected;
    };
    // The text "123456789" is the customary check input for CRCs; 0xF4, 0x31C3 and 0x29B1 are the
    // known results for the named variants.
    const std::vector<std::uint32_t> check = bytesOf("123456789");
    const std::vector<std::uint32_t> frame = {0x1A5, 0x3C, 0xFF, 0x00, 0x81};  // bits above 7 dropped
    for (const Case& c : {
             Case{"CRC-8", 0x107, 0, check, 0xF4},
             Case{"CRC-16/XMODEM", 0x11021, 0, check, 0x31C3},
             Case{"CRC-16/CCITT-FALSE", 0x11021, 0xFFFF, check, 0x29B1},
             Case{"BiSS 6-bit", 0x43, 0, frame, reference(0x43, 0, frame)},
             Case{"BiSS 6-bit with start", 0x43, 0x2A, frame, reference(0x43, 0x2A, frame)},
             Case{"start value cut to 16 bits", 0x11021, 0x1FFFF, check, 0x29B1},
             Case{"24-bit CRC, low 16 bits", 0x1864CFB, 0xB704, check, reference(0x1864CFB, 0xB704, check)},
         }) {
        // Starts with a value outside 16 bits, so a call that returned success without writing a
        // result would fail the comparison.
        std::uint32_t crc = 0xDEADBEEF;
        ASSERT_EQ(BISS_CalculateCRC_Ex(h, c.polynomial, c.start, c.data.data(),
                                       static_cast<std::uint32_t>(c.data.size()), &crc),
                  0)
            << c.name;
        EXPECT_EQ(crc, c.expected) << c.name;
        // The short form takes no start value and must equal the extended form with start 0, so
        // only those cases can be compared.
        if (c.start == 0) {
            std::uint32_t plain = 0;
            ASSERT_EQ(BISS_CalculateCRC(h, c.polynomial, c.data.data(),
                                        static_cast<std::uint32_t>(c.data.size()), &plain),
                      0);
            EXPECT_EQ(plain, c.expected) << c.name;
        }
    }
    std::uint32_t crc = 7;
    // Neither 0 nor 1 has a term above the constant one, which leaves a CRC of zero bits; both are
    // refused before any calculation.
    for (std::uint32_t polynomial : {0u, 1u}) {
        EXPECT_EQ(BISS_CalculateCRC(h, polynomial, check.data(), 9, &crc), 5);
        EXPECT_EQ(lastLogged().Details(), "CRC length <= 0");
    }
    EXPECT_EQ(BISS_CalculateCRC(h, 0x43, nullptr, 9, &crc), 5);
    // The refused calls left the result at its preset 7.
    EXPECT_EQ(crc, 7u);
}

TEST_F(BissInterfaceData, LastErrorReadOut) {
    int id = -1;
    int type = -1;
    char text[99];
    // A handle without any failure reports id 0, type 0 and "OK", so the caller needs no special
    // case.
    EXPECT_EQ(BISS_GetLastError(h, &id, &type, text, sizeof text), 0);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(type, 0);
    EXPECT_STREQ(text, "OK");

    EXPECT_EQ(BISS_SetComParam(h, eBISS_PROTOCOL, 3), 7);
    EXPECT_EQ(BISS_GetLastError(h, &id, &type, text, sizeof text), 0);
    EXPECT_EQ(id, 7);
    EXPECT_EQ(type, 4);
    EXPECT_STREQ(text, "Value out of range.");
    // The failure is reported through the handle although the status held by DllCore itself reads
    // 0.
    EXPECT_EQ(DllCore.eventStatus().Id(), 0);
    char small[6];
    // The second read still finds the same error, so reading does not clear it. Six bytes hold
    // "Value" and the terminator.
    EXPECT_EQ(BISS_GetLastError(h, &id, &type, small, sizeof small), 0);
    EXPECT_STREQ(small, "Value");

    // With an unknown handle there is no log to read. The call returns 1 and still fills the
    // outputs, with the error about the handle itself.
    EXPECT_EQ(BISS_GetLastError(h + 100, &id, &type, text, sizeof text), 1);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(type, 3);
    EXPECT_STREQ(text, "Use the handle returned by the Open function.");
}

TEST_F(BissInterfaceData, Zi3vFunctionsNeedTheZi3v) {
    std::uint32_t directions = 0xAA;
    std::uint32_t levels = 0xBB;
    // The first round runs with no interface chosen, the second with one that is not the ZI3V;
    // both must give the same status 4.
    for (bool selected : {false, true}) {
        if (selected) {
            select(5);
        }
        EXPECT_EQ(BISS_SetZi3vPins(h, 0xFFF, 0x0F0), 4);
        EXPECT_EQ(BISS_GetZi3vPins(h, &directions, &levels), 4);
        EXPECT_EQ(lastLogged().Details(), "ZI3V not selected");
        EXPECT_EQ(BISS_SetFtdiFreq(h, 2), 4);
        // The two outputs keep their presets, as the refusal comes before anything is written to
        // them.
        EXPECT_EQ(directions, 0xAAu);
        EXPECT_EQ(levels, 0xBBu);
    }
}

// ---- Register files --------------------------------------------------------------------------

TEST_F(BissInterfaceData, RegisterFileIsIntelHexWith32BitAddresses) {
    const std::string name = dir.file("registers.hex");
    std::vector<std::uint32_t> values;
    for (std::uint32_t i = 0; i < 20; ++i) {
        // The low bytes run 0x00, 0x11 up to 0xFF and then 0x10, 0x21, 0x32, 0x43. The seventeenth
        // value, for example, is 0x210 and is saved as 0x10.
        values.push_back(0x100 + i * 0x11);  // bits above 7 are not saved
    }
    // The address 0x12340 is split: its upper half 0x0001 goes into an extended address record
    // (type 04), its lower half 0x2340 into the data record. A data record holds up to 16 bytes,
    // so the last four start a new one at 0x2350. Its bytes add up to 0x11D, and the checksum is
    // the two's complement of the low byte, 0xE3.
    ASSERT_EQ(BISS_SaveRegister(h, name.c_str(), 0x12340, 20, values.data()), 0);
    EXPECT_EQ(readFile(name),
              ":020000040001F9\r\n"
              ":1023400000112233445566778899AABBCCDDEEFF95\r\n"
              ":0423500010213243E3\r\n"
              ":00000001FF\r\n");
#ifdef SREC_CAT
    // An Intel HEX reader of its own accepts it.
    const std::string binary = dir.file("registers.bin");
    // The offset moves the data down to address 0; otherwise the binary would begin with 0x12340
    // bytes of padding.
    const std::string command =
        std::string(SREC_CAT) + " " + name + " -Intel -offset -0x12340 -o " + binary + " -Binary";
    // The tool is run only if the macro holds a path with a slash.
    if (std::string(SREC_CAT).find('/') != std::string::npos) {
        ASSERT_EQ(std::system(command.c_str()), 0);
        // The length 20 is given explicitly, because the data begin with a zero byte that would
        // otherwise end the string.
        EXPECT_EQ(readFile(binary),
                  std::string("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xAA\xBB\xCC\xDD\xEE\xFF"
                              "\x10\x21\x32\x43",
                              20));
    }
#endif

    // Back again, whole and in part.
    std::vector<std::uint32_t> loaded(20, 0xDEAD);
    // The preset 0xDEAD has bits above 7, so the check below also proves that a load replaces the
    // whole word and not just its low byte.
    ASSERT_EQ(BISS_LoadRegister(h, name.c_str(), 0x12340, 20, loaded.data()), 0);
    for (std::uint32_t i = 0; i < 20; ++i) {
        EXPECT_EQ(loaded[i], values[i] & 0xFF) << i;
    }
    std::uint32_t part[3] = {};
    // The range runs over the border between the two data records: 0x1234E and 0x1234F are the
    // last bytes of the first, 0x12350 is the first byte of the second.
    ASSERT_EQ(BISS_LoadRegister(h, name.c_str(), 0x1234E, 3, part), 0);
    EXPECT_EQ(std::vector<std::uint32_t>(part, part + 3), (std::vector<std::uint32_t>{0xEE, 0xFF, 0x10}));

    // An empty range writes a file with only its end record.
    ASSERT_EQ(BISS_SaveRegister(h, name.c_str(), 5, 0, nullptr), 0);
    // A null pointer for the values is accepted here only because the count is 0; with a count of
    // 2 it is refused, as a later test shows.
    EXPECT_EQ(readFile(name), ":00000001FF\r\n");
}

TEST_F(BissInterfaceData, ARegisterFileThatDoesNotHoldTheRangeChangesNothing) {
    // Two blocks with a gap: 0x10 to 0x13 and 0x18 to 0x19.
    const std::string name = dir.file("gap.hex");
    // These lines end in a bare line feed, so the reader must take that as well as the CR LF that
    // the save writes.
    writeFile(name, ":0400100001020304E2\n:02001800AABB81\n:00000001FF\n");
    struct Case {
        const char* name;
        std::string file;
        std::uint32_t start;
        std::uint32_t count;
        int status;
    };
    const std::string notHex = dir.file("text.hex");
    writeFile(notHex, "registers: 1 2 3\n");
    const std::string badChecksum = dir.file("checksum.hex");
    // The same record as above with the checksum one too high, E3 instead of E2.
    writeFile(badChecksum, ":0400100001020304E3\n:00000001FF\n");
    const std::string noEnd = dir.file("noend.hex");
    writeFile(noEnd, ":0400100001020304E2\n");
    // The first three ranges need an address the file lacks: 0x14 in the gap, 0x0F before the
    // first block and 0x1A after the last. The final case fails on its arguments, since two
    // registers from 0xFFFFFFFF pass the end of the address space, and so gives 6 and not 10.
    for (const Case& c :
         {Case{"gap", name, 0x12, 4, 10}, Case{"before", name, 0x0F, 2, 10}, Case{"after", name, 0x19, 2, 10},
          Case{"not Intel HEX", notHex, 0, 1, 10}, Case{"checksum", badChecksum, 0x10, 1, 10},
          Case{"no end record", noEnd, 0x10, 1, 10}, Case{"missing", dir.file("missing.hex"), 0, 1, 10},
          Case{"beyond 32 bits", name, 0xFFFFFFFF, 2, 6}}) {
        std::uint32_t values[4] = {7, 7, 7, 7};
        EXPECT_EQ(BISS_LoadRegister(h, c.file.c_str(), c.start, c.count, values), c.status) << c.name;
        // Even where some of the addresses exist, such as 0x12 and 0x13 in the gap case, no value
        // is handed out: the load is all or nothing.
        EXPECT_EQ(std::vector<std::uint32_t>(values, values + 4), std::vector<std::uint32_t>(4, 7)) << c.name;
    }
    EXPECT_EQ(lastLogged().Details(), "Register range beyond the 32-bit address space");
    std::uint32_t values[2] = {};
    EXPECT_EQ(BISS_LoadRegister(h, name.c_str(), 0x13, 1, values), 0);
    EXPECT_EQ(values[0], 4u);
    // Addresses 0x11 to 0x14 are 17 to 20 in the decimal form of the message. Only 0x14 is
    // lacking, and the message names the whole range.
    EXPECT_EQ(BISS_LoadRegister(h, name.c_str(), 0x11, 4, values), 10);
    EXPECT_EQ(lastLogged().Details(), "Register file " + name + " does not hold the addresses 17 to 20");
    EXPECT_EQ(BISS_LoadRegister(h, dir.file("missing.hex").c_str(), 0, 1, values), 10);
    EXPECT_EQ(lastLogged().Details(), "Can't open file: " + dir.file("missing.hex"));
}

TEST_F(BissInterfaceData, ARegisterFileThatCannotBeWrittenKeepsTheOldOne) {
    const std::uint32_t values[2] = {1, 2};
    const std::string noFolder = dir.file("no/such/folder.hex");
    EXPECT_EQ(BISS_SaveRegister(h, noFolder.c_str(), 0, 2, values), 10);
    EXPECT_EQ(lastLogged().Details(), "Can't open file: " + noFolder);
    const std::string keep = dir.file("keep.hex");
    writeFile(keep, "old");
    // A directory with the temporary name blocks the save, which must then fail without having
    // touched the file under its final name.
    std::filesystem::create_directory(keep + ".tmp~");
    EXPECT_EQ(BISS_SaveRegister(h, keep.c_str(), 0, 2, values), 10);
    EXPECT_EQ(readFile(keep), "old");
    // A range past the end of the address space and a null pointer with a nonzero count are
    // refused as bad arguments, again with the old file kept.
    EXPECT_EQ(BISS_SaveRegister(h, keep.c_str(), 0xFFFFFFFF, 2, values), 6);
    EXPECT_EQ(BISS_SaveRegister(h, keep.c_str(), 0, 2, nullptr), 5);
    EXPECT_EQ(readFile(keep), "old");
}

// ---- Master-configuration dump -----------------------------------------------------------------

TEST_F(BissInterfaceData, MasterDumpListsFortyNineRegisters) {
    FakeMaster& master = select(4);
    // Every register gets a value derived from its address, 0xC0 ^ 0x5A = 0x9A for instance, so a
    // line that pairs an address with another register's value is noticed.
    for (unsigned a = 0xC0; a <= 0xF5; ++a) {
        master.masterRegisters[static_cast<unsigned char>(a)] = static_cast<unsigned char>(a ^ 0x5A);
    }
    const std::string name = dir.file("master.txt");
    ASSERT_EQ(BISS_SaveMasterConfig(h, name.c_str()), 0);

    std::vector<std::string> lines;
    const std::string text = readFile(name);
    // Splits the text at CR LF and fails on a rest without one, so the last line must be
    // terminated too.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    // The dump covers 0xC0 to 0xEF, which is 48 registers, and then 0xF5. The fake also holds 0xF0
    // to 0xF4, but these are left out.
    ASSERT_EQ(lines.size(), 49u);
    EXPECT_EQ(lines[0], "Adr.: 0xC0\tValue: 0x9A\tSL1 / Config Sensor Data");
    EXPECT_EQ(lines[1], "Adr.: 0xC1\tValue: 0x9B\tSL1 / Config Sensor Data CRC");
    EXPECT_EQ(lines[2], "Adr.: 0xC2\tValue: 0x98\tSL1 / Config Data Conversion");
    EXPECT_EQ(lines[3], "Adr.: 0xC3\tValue: 0x99\tSL1 / Reserved");
    // Up to 0xEF the line index is the address minus 0xC0, here 0x1F = 31. The SL groups take four
    // registers apiece, so SL8 ends here.
    EXPECT_EQ(lines[31], "Adr.: 0xDF\tValue: 0x85\tSL8 / Reserved");
    EXPECT_EQ(lines[34], "Adr.: 0xE2\tValue: 0xB8\tWNR / REGADR");
    EXPECT_EQ(lines[37], "Adr.: 0xE5\tValue: 0xBF\tSlave ID");
    EXPECT_EQ(lines[40], "Adr.: 0xE8\tValue: 0xB2\tFrequency Division AGS");
    EXPECT_EQ(lines[47], "Adr.: 0xEF\tValue: 0xB5\tReserved");
    EXPECT_EQ(lines[48], "Adr.: 0xF5\tValue: 0xAF\tCLKENI (Test Modes)");

    // A failed register read leaves the file untouched.
    master.failNext["readMasterRegister"] = [] { throw biss::exception::CommunicationFailed(); };
    EXPECT_EQ(BISS_SaveMasterConfig(h, name.c_str()), 12);
    EXPECT_EQ(readFile(name), text);
    // Number 0 leaves no interface selected. The dump then fails with status 4, and the file from
    // the first dump stays as it was.
    EXPECT_EQ(BISS_SetInterface(h, 0, ""), 0);
    EXPECT_EQ(BISS_SaveMasterConfig(h, name.c_str()), 4);
    EXPECT_EQ(readFile(name), text);
}

// ---- EDS image ----------------------------------------------------------------------------------

TEST_F(BissInterfaceData, EdsImageByParameterAndByByte) {
    // DLEN1 (id 19) is byte 0x15 of the common part; MT_LEN (id 75) byte 0x0A of the BP part.
    ASSERT_EQ(BISS_SetEdsParam(h, 19, 22), 0);
    ASSERT_EQ(BISS_SetEdsParam(h, 75, 12), 0);
    std::uint32_t value = 0;
    ASSERT_EQ(BISS_GetEdsRegister(h, 0x15, &value), 0);
    EXPECT_EQ(value, 22u);
    // Both parts share one address range: the BP part begins at 64, so its byte 0x0A is at address
    // 74.
    ASSERT_EQ(BISS_GetEdsRegister(h, 64 + 0x0A, &value), 0);
    EXPECT_EQ(value, 12u);
    // Now the other way round, written by address and read by parameter. The id is not an address:
    // id 23 is at 0x17, which is 23, but id 19 is at 0x15, which is 21.
    ASSERT_EQ(BISS_SetEdsRegister(h, 0x17, 0x21), 0);
    ASSERT_EQ(BISS_GetEdsParam(h, 23, &value), 0);
    EXPECT_EQ(value, 0x21u);

    struct Bad {
        int status;
        int (*call)(int);
        const char* details;
    };
    // The lambdas capture nothing, so they convert to plain function pointers and get the handle
    // as argument. A null text means that only the status is checked. Address 0x10015 and value
    // 0x116 would look valid if cut to 16 and 8 bits, so the limits must be tested before any
    // narrowing.
    for (const Bad& b : {
             Bad{5, [](int x) { return BISS_SetEdsParam(x, 97, 1); }, "Invalid EDS-parameter: id = 97."},
             Bad{5,
                 [](int x) {
                     std::uint32_t v;
                     return BISS_GetEdsParam(x, 0xFFFFFFFF, &v);
                 },
                 "Invalid EDS-parameter: id = 4294967295."},
             Bad{7, [](int x) { return BISS_SetEdsParam(x, 19, 256); }, nullptr},
             Bad{6, [](int x) { return BISS_SetEdsRegister(x, 128, 1); }, nullptr},
             Bad{6, [](int x) { return BISS_SetEdsRegister(x, 0x10015, 1); },
                 "EDS address 65557 beyond 16 bits"},
             Bad{7, [](int x) { return BISS_SetEdsRegister(x, 0x15, 0x116); }, "EDS byte 278 beyond 8 bits"},
             Bad{6,
                 [](int x) {
                     std::uint32_t v;
                     return BISS_GetEdsRegister(x, 0x10015, &v);
                 },
                 nullptr},
         }) {
        EXPECT_EQ(b.call(h), b.status);
        if (b.details != nullptr) {
            EXPECT_EQ(lastLogged().Details(), b.details);
        }
    }
    // Byte 0x15 still holds 22. Had address 0x10015 been cut to 0x15, the refused write would have
    // left a 1 there.
    ASSERT_EQ(BISS_GetEdsRegister(h, 0x15, &value), 0);
    EXPECT_EQ(value, 22u);
}

TEST_F(BissInterfaceData, EdsWriteRefusesABadImageBeforeAnyTraffic) {
    struct Case {
        std::uint32_t startBank;
        std::uint32_t edsLength;
        std::uint32_t bpLength;
        std::uint32_t bpBank;
        const char* details;
    };
    FakeMaster& master = select(5);
    for (const Case& c :
         {Case{0, 1, 0, 3, "Address '0' not valid."}, Case{255, 1, 0, 3, "Address '255' not valid."},
          Case{2, 0, 0, 3, "Invalid Eds-length."}, Case{2, 5, 0, 3, "Invalid Eds-length."},
          Case{2, 4, 4, 3, "Invalid BP-length."}, Case{2, 4, 3, 2, "Invalid Bp-Bank-Address."},
          Case{2, 4, 3, 0, "Invalid Bp-Bank-Address."}, Case{2, 4, 3, 255, "Invalid Bp-Bank-Address."}}) {
        // The setters accept these values one by one; they are judged together only when the image
        // is to be written, which is why the four calls succeed and the write fails with 22.
        ASSERT_EQ(BISS_SetComParam(h, eBISS_EDS_START_BANK, c.startBank), 0);
        ASSERT_EQ(BISS_SetEdsParam(h, 1, c.edsLength), 0);  // EDS_LEN
        ASSERT_EQ(BISS_SetEdsParam(h, 68, c.bpLength), 0);  // BP_LEN
        ASSERT_EQ(BISS_SetEdsParam(h, 18, c.bpBank), 0);    // BANK1
        EXPECT_EQ(BISS_WriteEdsParams(h, 0), 22) << c.details;
        EXPECT_EQ(lastLogged().Details(), c.details);
    }
    // No call reached the master in any of the cases, so a device is not left with a partly
    // written image.
    EXPECT_EQ(master.joined(), "");
    EXPECT_EQ(BISS_SetInterface(h, 0, ""), 0);
    EXPECT_EQ(BISS_ReadEdsParams(h, 0), 4);
}

}  // namespace
