// The GX HID adapter module over the simulated hidapi library (sim/hid).
#include "library/gx_family/hid/hid_adapter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "library/gx_family/hid/hid_adapter_device.h"
#include "sim/control_hid.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A snapshot, so a test calls this again after each step whose effect it wants to see.
sim_hid_counters counters() {
    sim_hid_counters c{};
    sim_hid_get_counters(&c);
    return c;
}

// The reports of an adapter's log in one direction.
std::vector<Bytes> reports(int adapter, int wanted) {
    std::vector<Bytes> out;
    for (std::size_t i = 0; i < sim_hid_log_count(adapter); ++i) {
        Bytes b(256);
        int direction = -1;
        // The simulator fills the 256-byte buffer and returns the entry's length, to which the
        // buffer is then cut. Reports therefore compare by length as well as by content.
        b.resize(sim_hid_log_entry(adapter, i, &direction, b.data(), b.size()));
        if (direction == wanted) {
            out.push_back(b);
        }
    }
    return out;
}

// Direction 0 is from the module to the adapter. With nothing sent the result is empty, and a
// caller's at(3) then throws instead of reading past the end.
Bytes lastOutput(int adapter) {
    const auto all = reports(adapter, 0);
    return all.empty() ? Bytes{} : all.back();
}

// The output report a request must be: report id, marker, 0, sequence, length and the block.
Bytes outputReport(std::uint8_t sequence, std::uint8_t length, Bytes block) {
    Bytes r = {0x00, 0x05, 0x00, sequence, length};
    // The block is a copy, so the padding leaves the caller's table row alone. A row lists just
    // the leading bytes, and the zeros added here make the comparison demand that the rest of the
    // 60 bytes be zero. With the 5 bytes in front, a report is 65 bytes long.
    block.resize(60, 0);
    r.insert(r.end(), block.begin(), block.end());
    return r;
}

// Gives each test an empty simulator and checks afterwards that the module has released what it
// took. Handles from openA and openB are closed in TearDown; a test that calls an Open function
// itself must close that handle itself, or the count of open devices fails the test.
class HidAdapterTest : public ::testing::Test {
protected:
    void SetUp() override { sim_hid_reset(); }
    void TearDown() override {
        for (const int h : openA_) {
            HidAdapterA_Close(h);
        }
        for (const int h : openB_) {
            HidAdapterB_Close(h);
        }
        // Read after the handles are closed and before the reset, so that the counts are those the
        // test itself left behind.
        EXPECT_EQ(counters().devices_open, 0);
        EXPECT_EQ(counters().enumerations_open, 0);
        sim_hid_reset();
    }

    // Opens the first matching adapter when no serial is given. The check is an EXPECT because an
    // ASSERT cannot be used in a function that returns a value; a failed open is still recorded,
    // and TearDown ignores what closing it returns.
    int openA(const wchar_t* serial = nullptr) {
        int h = 0;
        EXPECT_EQ(HidAdapterA_Open(&h, 1, serial), 0);
        openA_.push_back(h);
        return h;
    }
    int openB(const wchar_t* serial = nullptr) {
        int h = 0;
        EXPECT_EQ(HidAdapterB_Open(&h, 1, serial), 0);
        openB_.push_back(h);
        return h;
    }

    // Handles TearDown still has to close. A test that closes one of them early must also take it
    // out of the list, since its number can be given out again.
    std::vector<int> openA_;
    std::vector<int> openB_;
};

// ---- Requests and replies, for every command and both kinds -----------------------------------

struct RequestCase {
    const char* what;
    int kind;
    // The length byte of the report's header: 1 for the version requests and 16 for the other
    // commands, however few bytes of the block are in use.
    std::uint8_t length;
    Bytes block;  // the request block the call must send
    std::function<int(int handle)> call;
};

// Runs each row on a fresh simulator with one adapter and compares the last report sent, byte for
// byte, with the one built from the row. The numbers in the block are little-endian: 1000000 is
// 0x000F4240 and goes out as 40 42 0F 00. Kind B puts a channel word, the slave index shifted left
// by 6, before the other arguments, so slave 1 is 40 00. A register write carries the value before
// the address.
TEST_F(HidAdapterTest, EveryRequestIsOneReportOfTheTable) {
    const RequestCase cases[] = {
        {"A version", SIM_HID_KIND_A, 1, {1}, [](int h) { return HidAdapterA_GetVersion(h, nullptr); }},
        {"B version", SIM_HID_KIND_B, 1, {1}, [](int h) { return HidAdapterB_GetVersion(h, nullptr); }},
        {"A mode 2", SIM_HID_KIND_A, 16, {10, 2}, [](int h) { return HidAdapterA_SetMode(h, 2); }},
        {"B mode 3", SIM_HID_KIND_B, 16, {10, 3}, [](int h) { return HidAdapterB_SetMode(h, 3); }},
        {"A value",
         SIM_HID_KIND_A,
         16,
         {11, 0x78, 0x56, 0x34, 0x12},
         [](int h) { return HidAdapterA_SetValue(h, 0x12345678); }},
        {"B value",
         SIM_HID_KIND_B,
         16,
         {11, 0x40, 0x42, 0x0F, 0x00},
         [](int h) { return HidAdapterB_SetValue(h, 1000000); }},
        {"A start",
         SIM_HID_KIND_A,
         16,
         {12},
         [](int h) { return HidAdapterA_SetMode(h, 3) | HidAdapterA_Start(h); }},
        {"B start",
         SIM_HID_KIND_B,
         16,
         {12},
         [](int h) { return HidAdapterB_SetMode(h, 3) | HidAdapterB_Start(h); }},
        {"B slave count",
         SIM_HID_KIND_B,
         16,
         {14},
         [](int h) { return HidAdapterB_ReadSlaveCount(h, nullptr); }},
        {"A position",
         SIM_HID_KIND_A,
         16,
         {20},
         [](int h) { return HidAdapterA_ReadPosition(h, nullptr, nullptr, nullptr, nullptr); }},
        {"B position",
         SIM_HID_KIND_B,
         16,
         {20, 0x40, 0x00},
         [](int h) { return HidAdapterB_ReadPosition(h, 1, nullptr, nullptr, nullptr, nullptr); }},
        {"A captured",
         SIM_HID_KIND_A,
         16,
         {22},
         [](int h) { return HidAdapterA_ReadCapturedPosition(h, nullptr, nullptr, nullptr, nullptr); }},
        {"B captured",
         SIM_HID_KIND_B,
         16,
         {22, 0x40, 0x00},
         [](int h) { return HidAdapterB_ReadCapturedPosition(h, 1, nullptr, nullptr, nullptr, nullptr); }},
        {"A angle",
         SIM_HID_KIND_A,
         16,
         {23},
         [](int h) { return HidAdapterA_ReadNormalizedAngle(h, nullptr, nullptr, nullptr); }},
        {"B angle",
         SIM_HID_KIND_B,
         16,
         {23, 0x40, 0x00},
         [](int h) { return HidAdapterB_ReadNormalizedAngle(h, 1, nullptr, nullptr, nullptr); }},
        {"A signed",
         SIM_HID_KIND_A,
         16,
         {24},
         [](int h) { return HidAdapterA_ReadSignedValues(h, nullptr, nullptr, nullptr, nullptr); }},
        {"B signed",
         SIM_HID_KIND_B,
         16,
         {24, 0x40, 0x00},
         [](int h) { return HidAdapterB_ReadSignedValues(h, 1, nullptr, nullptr, nullptr, nullptr); }},
        {"A read register",
         SIM_HID_KIND_A,
         16,
         {25, 0x34, 0x12},
         [](int h) {
             // Null outputs are accepted: the call must still return 0, which lets a row check the
             // request without taking the reply apart.
             return HidAdapterA_ReadRegister(h, 0x1234, nullptr, nullptr, nullptr, nullptr, nullptr);
         }},
        {"B read register",
         SIM_HID_KIND_B,
         16,
         {25, 0x40, 0x00, 0x34, 0x12},
         [](int h) {
             return HidAdapterB_ReadRegister(h, 1, 0x1234, nullptr, nullptr, nullptr, nullptr, nullptr);
         }},
        {"A write register",
         SIM_HID_KIND_A,
         16,
         {26, 0x00, 0x00, 0xCD, 0xAB, 0x34, 0x12},
         [](int h) { return HidAdapterA_WriteRegister(h, 0x1234, 0xABCD); }},
        {"B write register",
         SIM_HID_KIND_B,
         16,
         {26, 0x40, 0x00, 0x00, 0x00, 0xCD, 0xAB, 0x34, 0x12},
         [](int h) { return HidAdapterB_WriteRegister(h, 1, 0x1234, 0xABCD); }},
    };
    for (const RequestCase& c : cases) {
        sim_hid_reset();
        // The serial has to fit the kind, 0007 before the dash for kind A and 000J for kind B, or
        // the open below would not find the adapter.
        const int adapter =
            sim_hid_add_adapter(c.kind, c.kind == SIM_HID_KIND_A ? "0007-00000001" : "000J-00000001");
        // The kind B rows address slave 1, counted from 0, so that adapter needs a second channel.
        sim_hid_set_channels(adapter, c.kind == SIM_HID_KIND_A ? 1 : 2);
        int h = 0;
        ASSERT_EQ(
            c.kind == SIM_HID_KIND_A ? HidAdapterA_Open(&h, 1, nullptr) : HidAdapterB_Open(&h, 1, nullptr),
            0);
        // Two version requests first, so that the sequence byte is seen to count.
        EXPECT_EQ(c.kind == SIM_HID_KIND_A ? HidAdapterA_GetVersion(h, nullptr)
                                           : HidAdapterB_GetVersion(h, nullptr),
                  0);
        EXPECT_EQ(c.kind == SIM_HID_KIND_A ? HidAdapterA_GetVersion(h, nullptr)
                                           : HidAdapterB_GetVersion(h, nullptr),
                  0);
        // Clears the counters but not the log: the sequence byte is still worked out from all
        // reports since the open, while the count of replies covers the row's call alone.
        sim_hid_clear_counters();
        EXPECT_EQ(c.call(h), 0) << c.what;
        const auto outputs = reports(adapter, 0);
        ASSERT_GE(outputs.size(), 3u) << c.what;
        // Sequence bytes start at 0, so the last of n reports carries n - 1. After the two version
        // requests a single request has 2; a start row, which sends two, ends at 3.
        EXPECT_EQ(outputs.back(),
                  outputReport(static_cast<std::uint8_t>(outputs.size() - 1), c.length, c.block))
            << c.what;
        // One reply is read for each request sent, so none is left waiting to be taken for the
        // answer to a later one.
        EXPECT_EQ(counters().input_reports, counters().output_reports) << c.what;
        EXPECT_EQ(c.kind == SIM_HID_KIND_A ? HidAdapterA_Close(h) : HidAdapterB_Close(h), 0);
    }
}

// Sets known words in the simulator and checks how each read call splits them, for both kinds
// through the same loop. Kind B is read on channel 2, the last of three, so an index that was
// dropped would read another channel.
TEST_F(HidAdapterTest, RepliesAreDecodedByTheTable) {
    const int a = sim_hid_add_adapter(SIM_HID_KIND_A, "0007-00000001");
    const int b = sim_hid_add_adapter(SIM_HID_KIND_B, "000J-00000002");
    sim_hid_set_channels(b, 3);
    sim_hid_set_version(a, 0x0102);
    sim_hid_set_version(b, 0x0A0B);
    const int ha = openA();
    const int hb = openB();
    // The adapters measure in modes 1 and 2.
    ASSERT_EQ(HidAdapterA_SetMode(ha, 1), 0);
    ASSERT_EQ(HidAdapterB_SetMode(hb, 2), 0);

    int version = -1;
    EXPECT_EQ(HidAdapterA_GetVersion(ha, &version), 0);
    EXPECT_EQ(version, 0x0102);
    EXPECT_EQ(HidAdapterB_GetVersion(hb, &version), 0);
    EXPECT_EQ(version, 0x0A0B);

    // Status 0x89ABCDEF: bits 20..31 0x89A, bits 6..19 0x2F37, bits 0..5 0x2F; bits 6..31 0x226AF37.
    const std::uint32_t status = 0x89ABCDEF;
    // Gives both kinds the same call signatures, with the handle and, for kind B, the channel
    // bound inside. The channel field must match the one bound there, because the loop uses it to
    // set the simulator's values.
    struct Target {
        int adapter;
        int channel;
        std::function<int(int*, int*, int*, int*)> position, captured;
        std::function<int(int*, int*, int*)> angle;
        std::function<int(std::uint16_t, int*, int*, int*, int*, int*)> reg;
        std::function<int(int*, int*, int*, int*)> signedValues;
    };
    const Target targets[] = {
        {a, 0, [&](int* p, int* x, int* y, int* z) { return HidAdapterA_ReadPosition(ha, p, x, y, z); },
         [&](int* p, int* x, int* y, int* z) { return HidAdapterA_ReadCapturedPosition(ha, p, x, y, z); },
         [&](int* p, int* x, int* y) { return HidAdapterA_ReadNormalizedAngle(ha, p, x, y); },
         [&](std::uint16_t r, int* v, int* l, int* x, int* y, int* z) {
             return HidAdapterA_ReadRegister(ha, r, v, l, x, y, z);
         },
         [&](int* p, int* x, int* y, int* z) { return HidAdapterA_ReadSignedValues(ha, p, x, y, z); }},
        {b, 2, [&](int* p, int* x, int* y, int* z) { return HidAdapterB_ReadPosition(hb, 2, p, x, y, z); },
         [&](int* p, int* x, int* y, int* z) { return HidAdapterB_ReadCapturedPosition(hb, 2, p, x, y, z); },
         [&](int* p, int* x, int* y) { return HidAdapterB_ReadNormalizedAngle(hb, 2, p, x, y); },
         [&](std::uint16_t r, int* v, int* l, int* x, int* y, int* z) {
             return HidAdapterB_ReadRegister(hb, 2, r, v, l, x, y, z);
         },
         [&](int* p, int* x, int* y, int* z) { return HidAdapterB_ReadSignedValues(hb, 2, p, x, y, z); }},
    };
    for (const Target& t : targets) {
        SCOPED_TRACE(t.adapter);
        sim_hid_set_position(t.adapter, t.channel, status, 0xFEDCBA98);
        // Here the status word 0x00100041 splits into bits 20..31 = 1, bits 6..19 = 0x41 >> 6 = 1
        // and bits 0..5 = 1, and the data word is 7. These differ from the position set above, so
        // a captured read that returned the current position would fail.
        sim_hid_set_captured_position(t.adapter, t.channel, 0x00100041, 0x00000007);
        sim_hid_set_angle(t.adapter, t.channel, status, 0x01234567);
        sim_hid_set_register_status(t.adapter, t.channel, 0xFFF00000);
        sim_hid_set_word(t.adapter, t.channel, 0x0402, 0xBEEF);
        // On the wire the status word 0x1FFFFF3F (bytes 3F FF FF 1F) and the data word 0x00002000
        // (bytes 00 20 00 00): data bits 0..13 of 0x2000 read as -8192, status bits 16..29 of
        // 0x1FFF as 8191, the status byte 0xFF in bits 8..15 as -1 and status bits 0..5 as 63.
        sim_hid_set_signed_values(t.adapter, t.channel, -8192, 8191, -1, 63);

        int v[5] = {-1, -1, -1, -1, -1};
        ASSERT_EQ(t.position(&v[0], &v[1], &v[2], &v[3]), 0);
        // The output is a signed int and the word has its top bit set, so the comparison is made
        // on the unsigned bit pattern.
        EXPECT_EQ(static_cast<std::uint32_t>(v[0]), 0xFEDCBA98u);
        EXPECT_EQ(v[1], 0x89A);
        EXPECT_EQ(v[2], 0x2F37);
        EXPECT_EQ(v[3], 0x2F);
        ASSERT_EQ(t.captured(&v[0], &v[1], &v[2], &v[3]), 0);
        EXPECT_EQ(v[0], 7);
        EXPECT_EQ(v[1], 0x001);
        EXPECT_EQ(v[2], 1);
        EXPECT_EQ(v[3], 1);
        ASSERT_EQ(t.angle(&v[0], &v[1], &v[2]), 0);
        EXPECT_EQ(v[0], 0x01234567);
        // The angle call has one output fewer and returns bits 6..31 of the status as a single
        // number, where the position call splits them at bit 20.
        EXPECT_EQ(v[1], 0x226AF37);
        EXPECT_EQ(v[2], 0x2F);
        ASSERT_EQ(t.reg(0x0402, &v[0], &v[1], &v[2], &v[3], &v[4]), 0);
        EXPECT_EQ(v[0], 0xBEEF);
        // The status 0xFFF00000 has just its top twelve bits set: the first status output is 0xFFF
        // and the other two are 0.
        EXPECT_EQ(v[2], 0xFFF);
        EXPECT_EQ(v[3], 0);
        EXPECT_EQ(v[4], 0);
        ASSERT_EQ(t.signedValues(&v[0], &v[1], &v[2], &v[3]), 0);
        // The values sit at the edges of their fields: -8192 and 8191 are the limits of a signed
        // 14-bit number, -1 has all eight bits set and 63 is the largest 6-bit number. A missing
        // sign extension or too narrow a mask would show.
        EXPECT_EQ(v[0], -8192);
        EXPECT_EQ(v[1], 8191);
        EXPECT_EQ(v[2], -1);
        EXPECT_EQ(v[3], 63);
    }
    // A write reaches the sensor of the channel.
    EXPECT_EQ(HidAdapterB_WriteRegister(hb, 1, 0x0010, 0x1234), 0);
    EXPECT_EQ(sim_hid_get_word(b, 1, 0x0010), 0x1234);
    // The same address on the neighbouring channel must still read 0, which proves that the write
    // went to channel 1 alone.
    EXPECT_EQ(sim_hid_get_word(b, 2, 0x0010), 0);
    EXPECT_EQ(HidAdapterA_WriteRegister(ha, 0x0010, 0x4321), 0);
    EXPECT_EQ(sim_hid_get_word(a, 0, 0x0010), 0x4321);
}

TEST_F(HidAdapterTest, SlaveCountReplies) {
    const int b = sim_hid_add_adapter(SIM_HID_KIND_B, "000J-00000001");
    sim_hid_set_channels(b, 3);
    const int h = openB();
    // The flag and word of a shaped reply and what the call makes of them. With flag 0 the word
    // 0x00C0 gives 0x00C0 >> 6 = 3 slaves, but 0x00C1, with a bit set below bit 6, gives result 8
    // and the word itself as the count. Flag 1 gives result 9 and count 0 whatever the word 0x0040
    // would mean, and flag 2 succeeds with the word 0x0041 unshifted.
    struct Case {
        bool shaped;
        std::uint16_t flag, word;
        int result, count;
    };
    const Case cases[] = {
        {false, 0, 0, 0, 3},     {true, 0, 0x00C0, 0, 3},      {true, 0, 0x00C1, 8, 0x00C1},
        {true, 1, 0x0040, 9, 0}, {true, 2, 0x0041, 0, 0x0041},
    };
    for (const Case& c : cases) {
        // The unshaped row comes first, while the simulator still answers from its own three
        // channels.
        if (c.shaped) {
            sim_hid_slave_count_reply(b, c.flag, c.word);
        }
        int count = -1;
        EXPECT_EQ(HidAdapterB_ReadSlaveCount(h, &count), c.result) << c.word;
        EXPECT_EQ(count, c.count) << c.word;
    }
}

// ---- Results over the fault knobs ---------------------------------------------------------------

TEST_F(HidAdapterTest, FailedExchangesGiveSevenAndNoBytes) {
    // A way to spoil one exchange. The final argument of 1 in the rows limits the fault to a
    // single request, so the one after it can show that the link has recovered.
    struct Case {
        const char* what;
        std::function<void(int adapter)> inject;
    };
    const Case cases[] = {
        {"time-out", [](int a) { sim_hid_fault(a, SIM_HID_FAULT_NO_REPLY, 1); }},
        {"wrong marker", [](int a) { sim_hid_fault(a, SIM_HID_FAULT_WRONG_MARKER, 1); }},
        {"late reply", [](int a) { sim_hid_fault(a, SIM_HID_FAULT_LATE_REPLY, 1); }},
        {"delayed reply", [](int a) { sim_hid_fault(a, SIM_HID_FAULT_DELAYED_REPLY, 1); }},
        {"short write", [](int a) { sim_hid_fault(a, SIM_HID_FAULT_SHORT_WRITE, 1); }},
        {"failing write", [](int a) { sim_hid_fault(a, SIM_HID_FAULT_FAILING_WRITE, 1); }},
        {"failing read", [](int a) { sim_hid_fault(a, SIM_HID_FAULT_FAILING_READ, 1); }},
        {"short read", [](int a) { sim_hid_reply_length(a, 63, 1); }},
    };
    for (const Case& c : cases) {
        sim_hid_reset();
        const int a = sim_hid_add_adapter(SIM_HID_KIND_A, "0007-00000001");
        // Both words are non-zero in all the fields read back, so zeros after the failure cannot
        // be mistaken for decoded data.
        sim_hid_set_position(a, 0, 0xFFFFFFFF, 0x12345678);
        int h = 0;
        ASSERT_EQ(HidAdapterA_Open(&h, 1, nullptr), 0);
        ASSERT_EQ(HidAdapterA_SetMode(h, 1), 0);  // sequence 0
        // Injected after the mode is set, so that the fault hits the position read, which has
        // sequence byte 1.
        c.inject(a);
        int v[4] = {-1, -1, -1, -1};
        EXPECT_EQ(HidAdapterA_ReadPosition(h, &v[0], &v[1], &v[2], &v[3]), 7) << c.what;
        // The OR is 0 just when all four outputs are 0. They started at -1, so the failing call
        // must have cleared them, unlike a call with a bad handle, which leaves the outputs of a
        // position read as they were.
        EXPECT_EQ(v[0] | v[1] | v[2] | v[3], 0) << c.what;
        int version = -1;
        // The next request carries the next sequence byte and succeeds: no retry, and a reply
        // that came after its time-out is passed over.
        EXPECT_EQ(HidAdapterA_GetVersion(h, &version), 0) << c.what;
        // Sequence 0 was the mode and 1 the spoiled read. A repeat of that read would have pushed
        // this request to 3; a sequence byte not used up by the failure would have left it at 1.
        EXPECT_EQ(lastOutput(a).at(3), 2) << c.what;
        EXPECT_EQ(version, 0x0102) << c.what;
        EXPECT_EQ(HidAdapterA_ReadPosition(h, &v[0], &v[1], &v[2], &v[3]), 0) << c.what;
        EXPECT_EQ(v[0], 0x12345678) << c.what;
        EXPECT_EQ(HidAdapterA_Close(h), 0);
    }
}

TEST_F(HidAdapterTest, TheReadWaitsTwoHundredMilliseconds) {
    const int a = sim_hid_add_adapter(SIM_HID_KIND_A, "0007-00000001");
    const int h = openA();
    sim_hid_fault(a, SIM_HID_FAULT_NO_REPLY, 1);
    EXPECT_EQ(HidAdapterA_SetValue(h, 5), 7);
    // Checks the time-out the module passed to the read, as the simulator recorded it, so the test
    // does not depend on measured time.
    EXPECT_EQ(sim_hid_last_read_timeout(a), 200);
    EXPECT_EQ(counters().timeouts, 1u);
}

// Takes the open results one by one: 5 when no adapter of the kind is attached, 6 when the device
// is found but cannot be opened, 2 for a second argument of 0 and 255 for a null handle pointer.
// Where there is a pointer, the handle is set to 0 on failure, which is why h is put back to -1 in
// between.
TEST_F(HidAdapterTest, OpenResults) {
    int h = -1;
    EXPECT_EQ(HidAdapterA_Open(&h, 1, nullptr), 5);
    EXPECT_EQ(h, 0);
    const int a = sim_hid_add_adapter(SIM_HID_KIND_A, "0007-00000001");
    EXPECT_EQ(HidAdapterB_Open(&h, 1, nullptr), 5);
    sim_hid_fault(a, SIM_HID_FAULT_OPEN, 1);
    h = -1;
    EXPECT_EQ(HidAdapterA_Open(&h, 1, nullptr), 6);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(HidAdapterA_Open(&h, 0, nullptr), 2);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(HidAdapterA_Open(nullptr, 1, nullptr), 255);
    // None of the refused opens may leave a device open behind it.
    EXPECT_EQ(counters().devices_open, 0);
    // Unplugged after the open: the exchanges fail.
    h = openA();
    // The handle stays valid after the unplugging: the write below fails with 7, as an exchange
    // does, not with 3 as for a bad handle. TearDown still closes it.
    sim_hid_unplug(a);
    EXPECT_EQ(HidAdapterA_WriteRegister(h, 0, 0), 7);
}

TEST_F(HidAdapterTest, BadHandlesAndRefusedArguments) {
    const int a = sim_hid_add_adapter(SIM_HID_KIND_A, "0007-00000001");
    const int b = sim_hid_add_adapter(SIM_HID_KIND_B, "000J-00000001");
    const int ha = openA();
    const int hb = openB();
    int closed = 0;
    ASSERT_EQ(HidAdapterA_Open(&closed, 1, nullptr), 0);
    ASSERT_EQ(HidAdapterA_Close(closed), 0);
    sim_hid_clear_counters();
    // Handles run from 1 to 99, so 0, 100 and -1 are out of range, 97 is in range but was not
    // opened, and closed was valid until just now. Each call must give 3 for all five.
    for (const int h : {0, 100, -1, closed, 97}) {
        int v = -1;
        EXPECT_EQ(HidAdapterA_Close(h), 3) << h;
        EXPECT_EQ(HidAdapterA_SetMode(h, 1), 3);
        EXPECT_EQ(HidAdapterA_SetValue(h, 1), 3);
        EXPECT_EQ(HidAdapterA_Start(h), 3);
        EXPECT_EQ(HidAdapterA_GetVersion(h, &v), 3);
        // The version call clears its output even for a bad handle. The reads that follow do not
        // touch theirs, so v is put back to -1 to show it.
        EXPECT_EQ(v, 0);
        v = -1;
        EXPECT_EQ(HidAdapterA_WriteRegister(h, 0, 0), 3);
        EXPECT_EQ(HidAdapterA_ReadRegister(h, 0, &v, nullptr, nullptr, nullptr, nullptr), 3);
        EXPECT_EQ(HidAdapterA_ReadPosition(h, &v, nullptr, nullptr, nullptr), 3);
        EXPECT_EQ(HidAdapterA_ReadCapturedPosition(h, &v, nullptr, nullptr, nullptr), 3);
        EXPECT_EQ(HidAdapterA_ReadNormalizedAngle(h, &v, nullptr, nullptr), 3);
        EXPECT_EQ(HidAdapterA_ReadSignedValues(h, &v, nullptr, nullptr, nullptr), 3);
        EXPECT_EQ(v, -1);
        EXPECT_EQ(HidAdapterB_Close(h), 3);
        EXPECT_EQ(HidAdapterB_SetMode(h, 1), 3);
        EXPECT_EQ(HidAdapterB_SetValue(h, 1), 3);
        EXPECT_EQ(HidAdapterB_Start(h), 3);
        EXPECT_EQ(HidAdapterB_GetVersion(h, &v), 3);
        EXPECT_EQ(HidAdapterB_ReadSlaveCount(h, &v), 3);
        EXPECT_EQ(HidAdapterB_WriteRegister(h, 0, 0, 0), 3);
        EXPECT_EQ(HidAdapterB_ReadRegister(h, 0, 0, &v, nullptr, nullptr, nullptr, nullptr), 3);
        EXPECT_EQ(HidAdapterB_ReadPosition(h, 0, &v, nullptr, nullptr, nullptr), 3);
        EXPECT_EQ(HidAdapterB_ReadCapturedPosition(h, 0, &v, nullptr, nullptr, nullptr), 3);
        EXPECT_EQ(HidAdapterB_ReadNormalizedAngle(h, 0, &v, nullptr, nullptr), 3);
        EXPECT_EQ(HidAdapterB_ReadSignedValues(h, 0, &v, nullptr, nullptr, nullptr), 3);
    }
    // Mode above 3: refused, nothing sent, the recorded mode kept (Start still refused after 2).
    EXPECT_EQ(HidAdapterA_SetMode(ha, 2), 0);
    EXPECT_EQ(HidAdapterA_SetMode(ha, 4), 4);
    EXPECT_EQ(HidAdapterA_SetMode(ha, -1), 4);
    EXPECT_EQ(HidAdapterA_Start(ha), 4);
    EXPECT_EQ(sim_hid_mode(a), 2);
    // Kind B: a slave index whose channel word would not fit.
    int v = -1;
    // 1024 shifted left by 6 is 65536, one more than 16 bits hold; 1023 would give 65472 and fit.
    // The call is refused before anything is sent, and the output keeps its -1.
    EXPECT_EQ(HidAdapterB_ReadPosition(hb, 1024, &v, nullptr, nullptr, nullptr), 255);
    EXPECT_EQ(HidAdapterB_WriteRegister(hb, 1024, 0, 0), 255);
    EXPECT_EQ(v, -1);
    EXPECT_EQ(counters().output_reports, 1u);  // the one set-mode
    // Nothing at all was sent to the kind B adapter, which also shows that opening a device sends
    // no report.
    EXPECT_EQ(reports(b, 0).size(), 0u);

    int version = 0;
    // The library versions are fixed numbers that differ between the kinds and need no handle, and
    // a null output is accepted.
    EXPECT_EQ(HidAdapterA_GetLibraryVersion(&version), 0);
    EXPECT_EQ(version, 0x105);
    EXPECT_EQ(HidAdapterB_GetLibraryVersion(&version), 0);
    EXPECT_EQ(version, 0x206);
    EXPECT_EQ(HidAdapterA_GetLibraryVersion(nullptr), 0);
}

// Checks the two levels of result codes. A transfer without a device gives the inner code 5 and
// leaves the block as it was. That 5 is not the 5 callers see: it translates to 255, while the
// callers' 5 comes from the inner 3. The inner 6 and 7 both become 7, the result of a failed
// exchange, and codes outside the table become 255.
TEST_F(HidAdapterTest, NoDeviceGives255) {
    HidAdapterCommand block;
    block.put8(0, 25);
    EXPECT_EQ(HidAdapter_Transfer(nullptr, block, 16), 5);
    EXPECT_EQ(block.get8(0), 25);
    EXPECT_EQ(HidAdapter_TranslateResult(5), 255);
    struct Pair {
        int device, result;
    };
    for (const Pair p : {Pair{0, 0}, Pair{1, 1}, Pair{2, 255}, Pair{3, 5}, Pair{4, 6}, Pair{5, 255},
                         Pair{6, 7}, Pair{7, 7}, Pair{8, 255}, Pair{-1, 255}}) {
        EXPECT_EQ(HidAdapter_TranslateResult(p.device), p.result) << p.device;
    }
}

// Offset 56 fills the last four of the 60 bytes a request carries, and offset 3 is odd, so fields
// need no alignment. Reading at 4 takes 0xA1, the high byte of the value written at 3, and the
// untouched 0 after it, which gives 0x00A1.
TEST(HidAdapterCommandTest, FieldsAreLittleEndianAtAnyOffset) {
    HidAdapterCommand block;
    block.put32(56, 0x11223344);
    block.put16(3, 0xA1B2);
    EXPECT_EQ(block.bytes[55], 0);
    EXPECT_EQ(block.bytes[56], 0x44);
    EXPECT_EQ(block.bytes[59], 0x11);
    EXPECT_EQ(block.bytes[3], 0xB2);
    EXPECT_EQ(block.get32(56), 0x11223344u);
    EXPECT_EQ(block.get16(3), 0xA1B2);
    EXPECT_EQ(block.get16(4), 0x00A1);
}

// ---- Device search ------------------------------------------------------------------------------

TEST_F(HidAdapterTest, DeviceSearch) {
    // An adapter to attach, in the order in which the rows count them from 0.
    struct Adapter {
        int kind;
        const char* serial;  // null: none
        bool strings = true;
    };
    struct Case {
        const char* what;
        std::vector<Adapter> attached;
        // 0 opens through the kind A function and another value through the kind B one. It is
        // separate from the kind of the attached adapters.
        int kind;
        const wchar_t* serialPart;
        int result;
        int chosen;  // attached adapter that is opened
    };
    // Together the rows fix which serials match: four characters for the kind, a dash and eight
    // more, 13 in all. Rows of 12 and 14 characters are refused, and both the kind code and the
    // wanted part are compared with regard to case. An adapter that does not match, or has no
    // serial or strings, is passed over and the search goes on; if none is left, the result is 5.
    const Case cases[] = {
        {"kind A", {{SIM_HID_KIND_B, "000J-00000001"}, {SIM_HID_KIND_A, "0007-00000002"}}, 0, nullptr, 0, 1},
        {"kind B", {{SIM_HID_KIND_A, "0007-00000001"}, {SIM_HID_KIND_B, "000J-00000002"}}, 1, nullptr, 0, 1},
        {"first of two",
         {{SIM_HID_KIND_A, "0007-00000001"}, {SIM_HID_KIND_A, "0007-00000002"}},
         0,
         nullptr,
         0,
         0},
        {"by serial part",
         {{SIM_HID_KIND_A, "0007-00000001"}, {SIM_HID_KIND_A, "0007-00000002"}},
         0,
         L"00000002",
         0,
         1},
        {"serial part is exact", {{SIM_HID_KIND_A, "0007-0000000a"}}, 0, L"0000000A", 5, -1},
        {"serial part absent", {{SIM_HID_KIND_A, "0007-00000001"}}, 0, L"00000003", 5, -1},
        {"12 characters", {{SIM_HID_KIND_A, "0007-0000001"}}, 0, nullptr, 5, -1},
        {"14 characters", {{SIM_HID_KIND_A, "0007-000000001"}}, 0, nullptr, 5, -1},
        {"no dash", {{SIM_HID_KIND_A, "0007_00000001"}}, 0, nullptr, 5, -1},
        {"no serial", {{SIM_HID_KIND_A, nullptr}, {SIM_HID_KIND_A, "0007-00000002"}}, 0, nullptr, 0, 1},
        {"kind code is exact", {{SIM_HID_KIND_B, "000j-00000001"}}, 1, nullptr, 5, -1},
        {"one without strings skipped",
         {{SIM_HID_KIND_A, "0007-00000001", false}, {SIM_HID_KIND_A, "0007-00000002"}},
         0,
         nullptr,
         0,
         1},
    };
    for (const Case& c : cases) {
        sim_hid_reset();
        std::vector<int> numbers;
        for (const Adapter& a : c.attached) {
            const int n = sim_hid_add_adapter(a.kind, "0000-00000000");
            // The serial is set separately because a row may have none, while the adapter is added
            // with a placeholder.
            sim_hid_set_serial(n, a.serial);
            if (!a.strings) {
                sim_hid_set_strings(n, nullptr, nullptr);
            }
            numbers.push_back(n);
        }
        int h = -1;
        const int result =
            c.kind == 0 ? HidAdapterA_Open(&h, 1, c.serialPart) : HidAdapterB_Open(&h, 1, c.serialPart);
        EXPECT_EQ(result, c.result) << c.what;
        if (result != 0) {
            EXPECT_EQ(h, 0) << c.what;
            continue;
        }
        // Opening sends nothing, so one version request is made to mark the device that was
        // opened: its log then holds one report and the logs of the others none.
        EXPECT_EQ(c.kind == 0 ? HidAdapterA_GetVersion(h, nullptr) : HidAdapterB_GetVersion(h, nullptr), 0);
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            EXPECT_EQ(reports(numbers[i], 0).size(), static_cast<int>(i) == c.chosen ? 1u : 0u) << c.what;
        }
        EXPECT_EQ(c.kind == 0 ? HidAdapterA_Close(h) : HidAdapterB_Close(h), 0);
        EXPECT_EQ(counters().enumerations_open, 0) << c.what;
    }
}

// Opens the same adapter until the table of 99 handles is full. Handles are given out from 1
// upwards, and the open that finds no free one returns 1 and leaves the number of open devices at
// 99.
TEST_F(HidAdapterTest, TheHundredthOpenFindsNoSlot) {
    sim_hid_add_adapter(SIM_HID_KIND_A, "0007-00000001");
    for (int i = 1; i <= 99; ++i) {
        EXPECT_EQ(openA(), i);
    }
    int h = -1;
    EXPECT_EQ(HidAdapterA_Open(&h, 1, nullptr), 1);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(counters().devices_open, 99);
    // The lowest free slot is taken again.
    ASSERT_EQ(HidAdapterA_Close(42), 0);
    // Handle 42 is at index 41. It is removed here and added again by openA below, so that
    // TearDown closes it once.
    openA_.erase(openA_.begin() + 41);
    EXPECT_EQ(openA(), 42);
}

TEST_F(HidAdapterTest, TwoThreadsOnOneDeviceNeverMixReplies) {
    const int a = sim_hid_add_adapter(SIM_HID_KIND_A, "0007-00000001");
    for (std::uint16_t w = 0; w < 64; w += 2) {
        // Each word holds 0x1000 plus its own address, so a value shows which request it answers.
        sim_hid_set_word(a, 0, w, static_cast<std::uint16_t>(0x1000 + w));
    }
    const int h = openA();
    // Each thread makes 200 rounds over 16 words of its own half: 0 to 30 for the first, 32 to 62
    // for the second. If the thread reading word 0 got the reply for word 32, it would see 0x1020
    // instead of 0x1000 and count a mismatch.
    auto reader = [h](std::uint16_t first, int& mismatches) {
        for (int round = 0; round < 200; ++round) {
            for (std::uint16_t w = first; w < first + 32; w += 2) {
                int value = -1;
                if (HidAdapterA_ReadRegister(h, w, &value, nullptr, nullptr, nullptr, nullptr) != 0 ||
                    value != 0x1000 + w) {
                    ++mismatches;
                }
            }
        }
    };
    // One counter per thread, read after both joins, so the counting needs no lock.
    int m1 = 0, m2 = 0;
    std::thread t1(reader, 0, std::ref(m1));
    std::thread t2(reader, 32, std::ref(m2));
    t1.join();
    t2.join();
    EXPECT_EQ(m1, 0);
    EXPECT_EQ(m2, 0);
}

}  // namespace
