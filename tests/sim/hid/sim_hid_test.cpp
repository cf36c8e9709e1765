// The simulated GX HID adapter against its report protocol as the adapter documents it: reports
// are written out byte by byte here, never built by the adapter module.
#include <gtest/gtest.h>
#include <hidapi/hidapi.h>

#include <cstdio>
#include <initializer_list>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "hid/sensor.h"
#include "sim/control_hid.h"
#include "support/tree_path.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A snapshot by value; it does not follow later traffic, so tests call it again for new totals.
sim_hid_counters counters() {
    sim_hid_counters c{};
    sim_hid_get_counters(&c);
    return c;
}

/// An output report: report id, marker, 0, sequence byte, length byte, then the block bytes
/// given as (offset, byte) pairs, the rest 0.
Bytes request(std::uint8_t sequence, std::uint8_t length,
              std::initializer_list<std::pair<int, std::uint8_t>> block) {
    // 65 bytes are the report id in byte 0 and the 64 bytes after it.
    Bytes report(65, 0);
    report[1] = 0x05;
    report[3] = sequence;
    report[4] = length;
    for (const auto& [offset, byte] : block) {
        // Block offset 0 is report byte 5, so {0, 10}, {1, 2} puts command 10 in byte 5 and its
        // argument 2 in byte 6.
        report[5 + static_cast<std::size_t>(offset)] = byte;
    }
    return report;
}

// Reads a 32-bit word, low byte first. An input report has no report id in front, so its block
// starts at byte 4 instead of 5: block offset 3 means bytes 7 to 10. The reply must hold at least
// blockOffset + 8 bytes, as the indexing does not check.
std::uint32_t word32(const Bytes& reply, std::size_t blockOffset) {
    const std::size_t i = 4 + blockOffset;
    return static_cast<std::uint32_t>(reply[i]) | (static_cast<std::uint32_t>(reply[i + 1]) << 8) |
           (static_cast<std::uint32_t>(reply[i + 2]) << 16) |
           (static_cast<std::uint32_t>(reply[i + 3]) << 24);
}

// Starts each test on an empty simulator and holds the one device it talks to. TearDown closes
// that device and then expects no open device and no unfreed enumeration, so a test that leaks
// either one fails.
class SimHid : public ::testing::Test {
protected:
    void SetUp() override { sim_hid_reset(); }
    void TearDown() override {
        if (device_ != nullptr) {
            hid_close(device_);
        }
        // Taken after the close, so that device_ no longer counts, and before the reset.
        const auto c = counters();
        EXPECT_EQ(c.devices_open, 0);
        EXPECT_EQ(c.enumerations_open, 0);
        sim_hid_reset();
    }

    // Attaches an adapter and opens it by its default path, which is built from its index: adapter
    // 0 is "sim-hid-0". It overwrites device_, so a device opened earlier has to be closed first.
    int openAdapter(int kind, const char* serial = "0007-12345678") {
        const int adapter = sim_hid_add_adapter(kind, serial);
        device_ = hid_open_path(("sim-hid-" + std::to_string(adapter)).c_str());
        EXPECT_NE(device_, nullptr);
        return adapter;
    }
    /// Writes a report and reads the reply into a 64-byte buffer; the bytes read (empty on a
    /// time-out), with hid_read_timeout's result in *result.
    Bytes exchange(const Bytes& report, int* result = nullptr) {
        // A full write counts the report id too, hence 65 for a 64-byte payload.
        EXPECT_EQ(hid_write(device_, report.data(), report.size()), 65);
        Bytes reply(64, 0xEE);
        const int rc = hid_read_timeout(device_, reply.data(), reply.size(), 200);
        if (result != nullptr) {
            *result = rc;
        }
        // A time-out (0) and a failed read (-1) both give an empty reply; only *result tells them
        // apart.
        reply.resize(rc > 0 ? static_cast<std::size_t>(rc) : 0);
        return reply;
    }

    hid_device* device_ = nullptr;
};

TEST_F(SimHid, EnumerationListsAdaptersInAttachOrderWithTheirStrings) {
    const int a = sim_hid_add_adapter(SIM_HID_KIND_A, "0007-AAAAAAAA");
    const int b = sim_hid_add_adapter(SIM_HID_KIND_B, "000J-BBBBBBBB");
    const int other = sim_hid_add_adapter(SIM_HID_KIND_A, "0007-CCCCCCCC");
    // A different vendor id hides this adapter from the first enumeration, which filters by both
    // ids.
    sim_hid_set_ids(other, 0x1234, 0x093B);
    sim_hid_set_strings(b, nullptr, "Product B");
    sim_hid_set_release(b, 0x0207);
    sim_hid_set_path(b, "/dev/hidraw7");
    // Unplugging and plugging in again keeps the adapter's place and path: it is still first in
    // the list below.
    sim_hid_unplug(a);
    sim_hid_plug(a);

    hid_device_info* list = hid_enumerate(SIM_HID_VENDOR_ID, SIM_HID_PRODUCT_ID);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(counters().enumerations_open, 1);
    EXPECT_STREQ(list->path, "sim-hid-0");
    EXPECT_EQ(list->vendor_id, 0x2047);
    EXPECT_EQ(list->product_id, 0x093B);
    EXPECT_EQ(std::wstring(list->serial_number), L"0007-AAAAAAAA");
    EXPECT_EQ(std::wstring(list->manufacturer_string), L"Vt-Design");
    EXPECT_EQ(std::wstring(list->product_string), L"GX HID Adapter");
    EXPECT_EQ(list->release_number, 0x0100);
    const hid_device_info* second = list->next;
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->path, "/dev/hidraw7");
    EXPECT_EQ(std::wstring(second->serial_number), L"000J-BBBBBBBB");
    // A null string passed to the simulator comes out as a null pointer, not as an empty string.
    EXPECT_EQ(second->manufacturer_string, nullptr);
    EXPECT_EQ(std::wstring(second->product_string), L"Product B");
    EXPECT_EQ(second->release_number, 0x0207);
    EXPECT_EQ(second->next, nullptr);
    hid_free_enumeration(list);

    // With b gone, the unfiltered list holds a and the adapter with the foreign vendor id. The
    // latter keeps the path of its index, 2, although it is now second.
    sim_hid_unplug(b);
    list = hid_enumerate(0, 0);  // 0: any id
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->path, "sim-hid-0");
    ASSERT_NE(list->next, nullptr);
    EXPECT_STREQ(list->next->path, "sim-hid-2");
    hid_free_enumeration(list);
    // The path of an unplugged adapter cannot be opened.
    EXPECT_EQ(hid_open_path("/dev/hidraw7"), nullptr);

    // Only a is left for this filter: b is unplugged and the third adapter has another vendor id.
    sim_hid_set_serial(a, nullptr);
    list = hid_enumerate(SIM_HID_VENDOR_ID, SIM_HID_PRODUCT_ID);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->serial_number, nullptr);
    EXPECT_EQ(list->next, nullptr);
    hid_free_enumeration(list);
    // Three calls were made in all; this total does not go down when a list is freed.
    EXPECT_EQ(counters().enumerations, 3u);
}

TEST_F(SimHid, NoAdapterEnumeratesAsNull) {
    EXPECT_EQ(hid_enumerate(SIM_HID_VENDOR_ID, SIM_HID_PRODUCT_ID), nullptr);
    EXPECT_EQ(hid_open_path("sim-hid-0"), nullptr);
    // A null result leaves nothing to free, so it must not count as an open enumeration.
    EXPECT_EQ(counters().enumerations_open, 0);
}

TEST_F(SimHid, VersionReplyHasTheReportLayout) {
    const int adapter = openAdapter(SIM_HID_KIND_A);
    sim_hid_set_version(adapter, 0x0213);
    // Command 1 is the version request and goes with length byte 1.
    const Bytes reply = exchange(request(0x3C, 1, {{0, 1}}));
    ASSERT_EQ(reply.size(), 64u);
    EXPECT_EQ(reply[0], 0x05);
    EXPECT_EQ(reply[2], 0x3C);  // the request's sequence byte
    EXPECT_EQ(reply[4], 1);     // block byte 0: the command id
    EXPECT_EQ(reply[5], 0x13);  // version low byte
    EXPECT_EQ(reply[6], 0x02);  // version high byte
    EXPECT_EQ(sim_hid_last_read_timeout(adapter), 200);

    // The log holds the output report as written and the input report as delivered.
    ASSERT_EQ(sim_hid_log_count(adapter), 2u);
    Bytes logged(80, 0);
    int direction = -1;
    // The return value is the length of the logged report, not the size of the 80-byte buffer.
    ASSERT_EQ(sim_hid_log_entry(adapter, 0, &direction, logged.data(), logged.size()), 65u);
    EXPECT_EQ(direction, 0);
    // The output report is logged with its report id, so the sequence byte is at index 3; in the
    // input report below it is at index 2.
    EXPECT_EQ(Bytes(logged.begin(), logged.begin() + 6), (Bytes{0x00, 0x05, 0x00, 0x3C, 0x01, 0x01}));
    // Only four bytes are asked for, yet the full length of 64 comes back.
    ASSERT_EQ(sim_hid_log_entry(adapter, 1, &direction, logged.data(), 4), 64u);
    EXPECT_EQ(direction, 1);
    EXPECT_EQ(Bytes(logged.begin(), logged.begin() + 4), (Bytes{0x05, 0x00, 0x3C, 0x00}));

    const auto c = counters();
    EXPECT_EQ(c.output_reports, 1u);
    EXPECT_EQ(c.input_reports, 1u);
    EXPECT_EQ(c.output_bytes, 65u);
    EXPECT_EQ(c.input_bytes, 64u);
    EXPECT_EQ(c.round_trips, 1u);
    // commands is indexed by the command id.
    EXPECT_EQ(c.commands[1], 1u);
}

// A malformed report is still written in full, as exchange() checks, but then the read times out
// with 0 and no reply. Each case spoils one thing in an otherwise regular request.
TEST_F(SimHid, ReportsOutsideTheProtocolGoUnanswered) {
    openAdapter(SIM_HID_KIND_A);
    struct Case {
        const char* name;
        Bytes report;
    };
    Bytes wrongMarker = request(1, 1, {{0, 1}});
    wrongMarker[1] = 0x04;
    Bytes byteTwo = request(1, 1, {{0, 1}});
    byteTwo[2] = 0x01;
    const Case cases[] = {
        {"wrong marker", wrongMarker},
        {"byte 2 not 0", byteTwo},
        {"length byte 16 for command 1", request(1, 16, {{0, 1}})},
        {"length byte 1 for command 20", request(1, 1, {{0, 20}})},
        {"unknown command", request(1, 16, {{0, 99}})},
        {"slave count on kind A", request(1, 16, {{0, 14}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int rc = -1;
        EXPECT_TRUE(exchange(c.report, &rc).empty());
        EXPECT_EQ(rc, 0);
    }
    // Each case adds one ignored report and one time-out, so a report that was answered or dropped
    // elsewhere would show here.
    EXPECT_EQ(counters().ignored_reports, std::size(cases));
    EXPECT_EQ(counters().timeouts, std::size(cases));
    // Another report id, or a report longer than the adapter's, fails the write.
    Bytes report = request(1, 1, {{0, 1}});
    report[0] = 0x01;
    EXPECT_EQ(hid_write(device_, report.data(), report.size()), -1);
    report[0] = 0x00;
    // With the id back at 0, the 66th byte alone makes the write fail.
    report.push_back(0);
    EXPECT_EQ(hid_write(device_, report.data(), report.size()), -1);
}

TEST_F(SimHid, KindBSlaveCountAnswersSensorsTimes64OrTheChosenWords) {
    const int adapter = openAdapter(SIM_HID_KIND_B, "000J-12345678");
    sim_hid_set_channels(adapter, 3);
    struct Case {
        bool override;
        std::uint16_t flag;
        std::uint16_t count;
    };
    // Three sensors times 64 is 192, or 0x00C0. The case without an override has to come first,
    // since a chosen reply stays in force until it is cleared.
    const Case cases[] = {{false, 0, 0x00C0}, {true, 0, 0x00C1}, {true, 1, 0}, {true, 2, 0x0080}};
    std::uint8_t sequence = 0;
    for (const auto& c : cases) {
        if (c.override) {
            sim_hid_slave_count_reply(adapter, c.flag, c.count);
        }
        const Bytes reply = exchange(request(sequence++, 16, {{0, 14}}));
        ASSERT_EQ(reply.size(), 64u);
        EXPECT_EQ(reply[4], 14);
        // Both words come low byte first: the flag in block bytes 1 and 2, the count in 3 and 4.
        EXPECT_EQ(reply[5] | (reply[6] << 8), c.flag);
        EXPECT_EQ(reply[7] | (reply[8] << 8), c.count);
    }
    // Without sensors: flag 1 (no slave).
    sim_hid_clear_slave_count_reply(adapter);
    for (int channel = 0; channel < 3; ++channel) {
        sim_hid_remove_sensor(adapter, channel);
    }
    const Bytes reply = exchange(request(sequence, 16, {{0, 14}}));
    EXPECT_EQ(reply[5], 1);
    EXPECT_EQ(reply[7] | reply[8], 0);
}

TEST_F(SimHid, MeasurementRepliesCarryStatusAndDataWordsAtTheKindsOffsets) {
    struct Case {
        int kind;
        std::uint8_t command;
    };
    for (const Case c : {Case{SIM_HID_KIND_A, 20}, Case{SIM_HID_KIND_A, 22}, Case{SIM_HID_KIND_A, 23},
                         Case{SIM_HID_KIND_B, 20}, Case{SIM_HID_KIND_B, 22}, Case{SIM_HID_KIND_B, 23}}) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.command));
        sim_hid_reset();
        // The device of the previous round is closed here, because openAdapter() overwrites
        // device_ and TearDown closes only the last one.
        if (device_ != nullptr) {
            hid_close(device_);
        }
        const int adapter = openAdapter(c.kind, c.kind == SIM_HID_KIND_A ? "0007-1" : "000J-1");
        // Kind B is asked for channel 1 so that the channel word matters: 1 * 64 is the 0x40 in
        // its requests.
        const int channel = c.kind == SIM_HID_KIND_B ? 1 : 0;
        sim_hid_set_channels(adapter, 2);
        sim_hid_set_position(adapter, channel, 0x11223344, 0x55667788);
        sim_hid_set_captured_position(adapter, channel, 0x01020304, 0x05060708);
        sim_hid_set_angle(adapter, channel, 0xA1A2A3A4, 0xB1B2B3B4);
        // Command 20 reads the position, 22 the captured position and 23 the angle. All six words
        // differ, so a mixed-up source or word order is noticed.
        const std::uint32_t status = c.command == 20 ? 0x11223344 : c.command == 22 ? 0x01020304 : 0xA1A2A3A4;
        const std::uint32_t data = c.command == 20 ? 0x55667788 : c.command == 22 ? 0x05060708 : 0xB1B2B3B4;
        // A kind B reply repeats the two-byte channel word after the command id, which moves the
        // status word from block offset 3 to 5 and the data word from 7 to 9.
        const std::size_t shift = c.kind == SIM_HID_KIND_B ? 2 : 0;

        // Mode 0: the adapter does not measure and answers zero words.
        Bytes reply = exchange(c.kind == SIM_HID_KIND_B ? request(7, 16, {{0, c.command}, {1, 0x40}})
                                                        : request(7, 16, {{0, c.command}}));
        ASSERT_EQ(reply.size(), 64u);
        EXPECT_EQ(word32(reply, 3 + shift), 0u);
        EXPECT_EQ(word32(reply, 7 + shift), 0u);

        // Command 10 sets the mode; in mode 2 the same request gets the real values.
        exchange(request(8, 16, {{0, 10}, {1, 2}}));
        EXPECT_EQ(sim_hid_mode(adapter), 2);
        reply = exchange(c.kind == SIM_HID_KIND_B ? request(9, 16, {{0, c.command}, {1, 0x40}})
                                                  : request(9, 16, {{0, c.command}}));
        ASSERT_EQ(reply.size(), 64u);
        EXPECT_EQ(reply[4], c.command);
        EXPECT_EQ(word32(reply, 3 + shift), status);
        EXPECT_EQ(word32(reply, 7 + shift), data);
        if (c.kind == SIM_HID_KIND_B) {
            EXPECT_EQ(reply[5], 0x40);  // the channel word comes back
            EXPECT_EQ(reply[6], 0x00);
        }
    }
}

TEST_F(SimHid, SignedValuesArePackedIntoTheirFields) {
    const int adapter = openAdapter(SIM_HID_KIND_A);
    // Mode 1 makes the adapter measure; in mode 0 the words would be zero.
    exchange(request(0, 16, {{0, 10}, {1, 1}}));
    // -8192 is the lowest value 14 bits can hold. The status word should come out as 0x3FFEFF2A
    // and the data word as 0x00002000.
    sim_hid_set_signed_values(adapter, 0, -8192, -2, -1, 0x2A);
    const Bytes reply = exchange(request(1, 16, {{0, 24}}));
    ASSERT_EQ(reply.size(), 64u);
    const std::uint32_t status = word32(reply, 3);
    const std::uint32_t data = word32(reply, 7);
    EXPECT_EQ(data & 0x3FFFu, 0x2000u);            // -8192 in 14 bits
    EXPECT_EQ((status >> 8) & 0xFFu, 0xFFu);       // -1 in 8 bits
    EXPECT_EQ((status >> 16) & 0x3FFFu, 0x3FFEu);  // -2 in 14 bits
    EXPECT_EQ(status & 0x3Fu, 0x2Au);
    // The mask covers bits 6, 7, 30 and 31, which lie outside the three fields. A negative value
    // that was not cut to its width would spill into them.
    EXPECT_EQ(status & 0xC00000C0u, 0u);
    EXPECT_EQ(data & ~0x3FFFu, 0u);
}

TEST_F(SimHid, RegisterWordsAreWrittenAndReadThroughTheChannel) {
    struct Case {
        int kind;
        int channel;
    };
    for (const Case c : {Case{SIM_HID_KIND_A, 0}, Case{SIM_HID_KIND_B, 0}, Case{SIM_HID_KIND_B, 2}}) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.channel));
        sim_hid_reset();
        if (device_ != nullptr) {
            hid_close(device_);
        }
        const int adapter = openAdapter(c.kind, "x");
        sim_hid_set_channels(adapter, 3);
        sim_hid_set_register_status(adapter, c.channel, 0x00ABC0DE);
        // The channel word is the channel times 64, so channel 2 is 0x80; one byte is enough for
        // the channels used here.
        const auto channelWord = static_cast<std::uint8_t>(c.channel * 64);
        // Write word 0x4068 := 0x1234.
        Bytes write =
            c.kind == SIM_HID_KIND_A
                ? request(1, 16, {{0, 26}, {3, 0x34}, {4, 0x12}, {5, 0x68}, {6, 0x40}})
                : request(1, 16, {{0, 26}, {1, channelWord}, {5, 0x34}, {6, 0x12}, {7, 0x68}, {8, 0x40}});
        Bytes reply = exchange(write);
        ASSERT_EQ(reply.size(), 64u);
        // The request block starts at byte 5 and the reply block at byte 4, so the same 60 bytes
        // are compared.
        EXPECT_EQ(Bytes(reply.begin() + 4, reply.end()), Bytes(write.begin() + 5, write.end()));  // echoed
        EXPECT_EQ(sim_hid_get_word(adapter, c.channel, 0x4068), 0x1234);
        if (c.kind == SIM_HID_KIND_B) {
            // The next channel, wrapping from 2 to 0, must not have taken the write.
            EXPECT_EQ(sim_hid_get_word(adapter, (c.channel + 1) % 3, 0x4068), 0);  // another sensor's
        }

        sim_hid_set_word(adapter, c.channel, 0x0402, 0xBEEF);
        // The read request carries the address straight after the command on kind A, and after the
        // channel word and thus two bytes later on kind B.
        const Bytes read = c.kind == SIM_HID_KIND_A
                               ? request(2, 16, {{0, 25}, {1, 0x02}, {2, 0x04}})
                               : request(2, 16, {{0, 25}, {1, channelWord}, {3, 0x02}, {4, 0x04}});
        reply = exchange(read);
        ASSERT_EQ(reply.size(), 64u);
        const std::size_t shift = c.kind == SIM_HID_KIND_B ? 2 : 0;
        EXPECT_EQ(word32(reply, 3 + shift), 0x00ABC0DEu);
        // The register value sits in the upper 16 bits of the data word, with the lower half zero.
        EXPECT_EQ(word32(reply, 7 + shift), 0xBEEF0000u);
    }
}

TEST_F(SimHid, ModeThreeMeasuresOnlyAfterStartWhichCaptures) {
    const int adapter = openAdapter(SIM_HID_KIND_A);
    sim_hid_set_position(adapter, 0, 0x40, 1000);
    // 0xE8, 0x03 is 0x03E8 low byte first, which is 1000.
    exchange(request(0, 16, {{0, 11}, {1, 0xE8}, {2, 0x03}}));  // value 1000
    EXPECT_EQ(sim_hid_value(adapter), 1000u);
    exchange(request(1, 16, {{0, 10}, {1, 4}}));  // refused: mode stays 0
    EXPECT_EQ(sim_hid_mode(adapter), 0);
    exchange(request(2, 16, {{0, 10}, {1, 3}}));
    EXPECT_EQ(sim_hid_mode(adapter), 3);
    // Mode 3 alone is not enough: until the start command the data word stays 0.
    EXPECT_EQ(word32(exchange(request(3, 16, {{0, 20}})), 7), 0u);
    // Command 12 starts the measurement and captures the position of that moment, 1000.
    exchange(request(4, 16, {{0, 12}}));
    EXPECT_EQ(sim_hid_started(adapter), 1);
    // Moving on to 2000 after the start separates the live position of command 20 from the
    // captured one of command 22.
    sim_hid_set_position(adapter, 0, 0x40, 2000);
    EXPECT_EQ(word32(exchange(request(5, 16, {{0, 20}})), 7), 2000u);
    EXPECT_EQ(word32(exchange(request(6, 16, {{0, 22}})), 7), 1000u);  // captured at the start
    exchange(request(7, 16, {{0, 10}, {1, 3}}));                       // a new mode stops
    EXPECT_EQ(sim_hid_started(adapter), 0);
}

// The last argument of these calls is how many times the fault applies, here 1, so the exchange
// after a fault also shows that the adapter is back to normal. The sequence bytes differ so that a
// reply can be matched to its request.
TEST_F(SimHid, ReplyFaultsShapeTheInputReport) {
    const int adapter = openAdapter(SIM_HID_KIND_A);
    int rc = -1;

    sim_hid_fault(adapter, SIM_HID_FAULT_NO_REPLY, 1);
    EXPECT_TRUE(exchange(request(0x10, 1, {{0, 1}}), &rc).empty());
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(counters().timeouts, 1u);
    EXPECT_EQ(sim_hid_last_read_timeout(adapter), 200);

    // A late answer: the reply to the timed-out report, with its sequence byte.
    sim_hid_fault(adapter, SIM_HID_FAULT_LATE_REPLY, 1);
    // The request sets mode 1, but the reply that arrives belongs to sequence 0x10 and command 1.
    Bytes reply = exchange(request(0x11, 16, {{0, 10}, {1, 1}}));
    ASSERT_EQ(reply.size(), 64u);
    EXPECT_EQ(reply[2], 0x10);
    EXPECT_EQ(reply[4], 1);
    EXPECT_EQ(sim_hid_mode(adapter), 1);  // the report itself was taken
    // The late reply took the place of the one for 0x11, so nothing is left queued and 0x12 gets
    // its own answer.
    reply = exchange(request(0x12, 1, {{0, 1}}));
    EXPECT_EQ(reply[2], 0x12);

    sim_hid_fault(adapter, SIM_HID_FAULT_WRONG_MARKER, 1);
    reply = exchange(request(0x13, 1, {{0, 1}}));
    ASSERT_EQ(reply.size(), 64u);
    EXPECT_EQ(reply[0], 0x06);
    // Only the marker is changed; the sequence byte still matches the request.
    EXPECT_EQ(reply[2], 0x13);

    sim_hid_reply_length(adapter, 20, 1);
    EXPECT_EQ(exchange(request(0x14, 1, {{0, 1}})).size(), 20u);
    sim_hid_reply_length(adapter, 100, 1);
    // exchange() reads at most 64 bytes, so the 100-byte reply is written for and read by hand
    // with a larger buffer.
    Bytes big(100, 0);
    ASSERT_EQ(hid_write(device_, request(0x15, 1, {{0, 1}}).data(), 65), 65);
    EXPECT_EQ(hid_read_timeout(device_, big.data(), big.size(), 200), 100);
    // The long reply was taken whole, and the next one has its regular length again.
    EXPECT_EQ(exchange(request(0x16, 1, {{0, 1}})).size(), 64u);

    sim_hid_fault(adapter, SIM_HID_FAULT_FAILING_READ, 1);
    exchange(request(0x17, 1, {{0, 1}}), &rc);
    EXPECT_EQ(rc, -1);

    // A fault after two exchanges that pass: the third reply is lost, the fourth comes.
    sim_hid_fault_after(adapter, SIM_HID_FAULT_NO_REPLY, 2, 1);
    EXPECT_EQ(exchange(request(0x18, 1, {{0, 1}})).size(), 64u);
    EXPECT_EQ(exchange(request(0x19, 1, {{0, 1}})).size(), 64u);
    EXPECT_TRUE(exchange(request(0x1A, 1, {{0, 1}}), &rc).empty());
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(exchange(request(0x1B, 1, {{0, 1}})).size(), 64u);
}

// A reply that comes after its read has timed out waits in the input queue and is what the next
// read delivers, ahead of the reply to the next report.
TEST_F(SimHid, ADelayedReplyIsReadByTheNextRead) {
    const int adapter = openAdapter(SIM_HID_KIND_A);
    sim_hid_fault(adapter, SIM_HID_FAULT_DELAYED_REPLY, 1);
    int rc = -1;
    EXPECT_TRUE(exchange(request(0x20, 16, {{0, 10}, {1, 2}}), &rc).empty());
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(sim_hid_mode(adapter), 2);  // the report itself was taken
    // The queue hands out the oldest report first, so this request receives the answer to 0x20,
    // command 10.
    Bytes reply = exchange(request(0x21, 1, {{0, 1}}));
    ASSERT_EQ(reply.size(), 64u);
    EXPECT_EQ(reply[2], 0x20);
    EXPECT_EQ(reply[4], 10);
    reply.assign(64, 0);
    // Read without a new request: the answer to 0x21 is still waiting. The read after it finds the
    // queue empty and times out.
    ASSERT_EQ(hid_read_timeout(device_, reply.data(), reply.size(), 200), 64);
    EXPECT_EQ(reply[2], 0x21);
    EXPECT_EQ(reply[4], 1);
    EXPECT_EQ(hid_read_timeout(device_, reply.data(), reply.size(), 200), 0);
    // One time-out is the first exchange and the other is the read of the empty queue.
    EXPECT_EQ(counters().timeouts, 2u);
    // at() throws on an empty reply instead of reading past its end.
    EXPECT_EQ(exchange(request(0x22, 1, {{0, 1}})).at(2), 0x22);
}

// Reports the adapter sends unasked come before the reply, as many bytes as were sent.
TEST_F(SimHid, UnaskedReportsAreReadBeforeTheReply) {
    const int adapter = openAdapter(SIM_HID_KIND_A);
    // The marker is valid but the sequence byte 0x7F matches no request in this test, and the
    // report is only 5 bytes long.
    const Bytes noise{0x05, 0x00, 0x7F, 0x00, 0xAA};
    sim_hid_inject_input(adapter, noise.data(), noise.size());
    EXPECT_EQ(exchange(request(0x30, 1, {{0, 1}})), noise);
    Bytes reply(64, 0);
    // The real answer was pushed back by one read and has to be fetched before requests and
    // replies line up again.
    ASSERT_EQ(hid_read_timeout(device_, reply.data(), reply.size(), 200), 64);
    EXPECT_EQ(reply[2], 0x30);
    EXPECT_EQ(exchange(request(0x31, 1, {{0, 1}})).at(2), 0x31);
}

TEST_F(SimHid, WriteFaultsLoseTheReport) {
    const int adapter = openAdapter(SIM_HID_KIND_A);
    const Bytes mode2 = request(1, 16, {{0, 10}, {1, 2}});
    Bytes reply(64, 0);
    sim_hid_fault(adapter, SIM_HID_FAULT_SHORT_WRITE, 1);
    // 64 instead of 65 reports a short write; the report is then lost as a whole, so the read
    // times out and the mode stays 0.
    EXPECT_EQ(hid_write(device_, mode2.data(), mode2.size()), 64);
    EXPECT_EQ(hid_read_timeout(device_, reply.data(), reply.size(), 200), 0);
    // A count of -1 keeps the fault on, as the two failing writes show, until a count of 0 takes
    // it away.
    sim_hid_fault(adapter, SIM_HID_FAULT_FAILING_WRITE, -1);
    EXPECT_EQ(hid_write(device_, mode2.data(), mode2.size()), -1);
    EXPECT_EQ(hid_write(device_, mode2.data(), mode2.size()), -1);
    EXPECT_EQ(sim_hid_mode(adapter), 0);
    sim_hid_fault(adapter, SIM_HID_FAULT_FAILING_WRITE, 0);
    // The very report that was lost before now takes effect, so only the faults had stopped it.
    EXPECT_EQ(exchange(mode2).size(), 64u);
    EXPECT_EQ(sim_hid_mode(adapter), 2);
}

TEST_F(SimHid, OpenFaultAndUnplugging) {
    const int adapter = sim_hid_add_adapter(SIM_HID_KIND_A, "0007-1");
    // The fault spends itself on the first open, and the second one succeeds.
    sim_hid_fault(adapter, SIM_HID_FAULT_OPEN, 1);
    EXPECT_EQ(hid_open_path("sim-hid-0"), nullptr);
    device_ = hid_open_path("sim-hid-0");
    ASSERT_NE(device_, nullptr);
    EXPECT_EQ(counters().devices_open, 1);

    // Plugging the adapter back in does not revive a device opened before: its writes and reads
    // fail until the path is opened anew.
    sim_hid_unplug(adapter);
    sim_hid_plug(adapter);
    const Bytes report = request(0, 1, {{0, 1}});
    Bytes reply(64, 0);
    EXPECT_EQ(hid_write(device_, report.data(), report.size()), -1);  // the old device is gone
    EXPECT_EQ(hid_read_timeout(device_, reply.data(), reply.size(), 200), -1);
    // The dead device still has to be closed, or TearDown would count it as open.
    hid_close(device_);
    device_ = hid_open_path("sim-hid-0");
    ASSERT_NE(device_, nullptr);
    EXPECT_EQ(exchange(report).size(), 64u);
}

TEST_F(SimHid, AttachedSensorAnswersTheCommands) {
    // A sensor that answers each call with numbers of its own, so a reply shows which method was
    // called and which word went where. It also records writes and counts captures.
    struct Probe : sim::hid::Sensor {
        sim::hid::Reading readWord(std::uint16_t address) override { return {1, address * 2u}; }
        void writeWord(std::uint16_t address, std::uint16_t value) override { written = {address, value}; }
        sim::hid::Reading position() override { return {2, 3}; }
        void capture() override { ++captures; }
        sim::hid::Reading capturedPosition() override { return {4, 5}; }
        sim::hid::Reading normalizedAngle() override { return {6, 7}; }
        sim::hid::SignedValues signedValues() override { return {1, 2, 3, 4}; }
        std::pair<std::uint16_t, std::uint16_t> written{};
        int captures = 0;
    };
    const int adapter = openAdapter(SIM_HID_KIND_A);
    auto probe = std::make_shared<Probe>();
    // Kind A has only channel 0 here, so attaching at channel 1 is refused.
    EXPECT_FALSE(sim::hid::attachSensor(adapter, 1, probe));
    ASSERT_TRUE(sim::hid::attachSensor(adapter, 0, probe));
    EXPECT_EQ(sim::hid::sensorAt(adapter, 0), probe);
    // The position setter works on the simulator's own sensor and reports -1 once another one is
    // attached.
    EXPECT_EQ(sim_hid_set_position(adapter, 0, 1, 1), -1);  // not a word store

    // Mode 3 followed by the start command must reach capture() exactly once.
    exchange(request(0, 16, {{0, 10}, {1, 3}}));
    exchange(request(1, 16, {{0, 12}}));
    EXPECT_EQ(probe->captures, 1);
    // Address 0x10 is doubled by readWord() and comes back as the data word, 0x20.
    EXPECT_EQ(word32(exchange(request(2, 16, {{0, 25}, {1, 0x10}})), 7), 0x20u);
    // Value 0xABCD and address 0x0042, both low byte first; the upper address byte stays 0.
    exchange(request(3, 16, {{0, 26}, {3, 0xCD}, {4, 0xAB}, {5, 0x42}}));
    EXPECT_EQ(probe->written, (std::pair<std::uint16_t, std::uint16_t>{0x42, 0xABCD}));
    // Offset 3 takes the first number of a reading and offset 7 the second: 4 from the captured
    // position, 7 from the angle.
    EXPECT_EQ(word32(exchange(request(4, 16, {{0, 22}})), 3), 4u);
    EXPECT_EQ(word32(exchange(request(5, 16, {{0, 23}})), 7), 7u);
}

TEST(SimHidLibrary, DefinesTheHidapiFunctionsTheAdapterModuleCalls) {
    // nm lists the symbols the shared library exports, and --defined-only leaves out those it
    // merely imports.
    const std::string command =
        std::string(NM_PROGRAM) + " -D --defined-only " + test_support::treePath(SIM_HID_LIBRARY);
    std::set<std::string> hidapi;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::istringstream fields(line);
        std::string address, type, name;
        // A line counts if it has address, type and name and the name begins with hid_; the
        // simulator's own sim_hid_ functions do not match.
        if (fields >> address >> type >> name && name.rfind("hid_", 0) == 0) {
            hidapi.insert(name);
        }
    }
    pclose(pipe);
    // The sets must be equal, so a missing function fails the test and so does an additional one.
    // If nm prints nothing, the empty set fails as well.
    EXPECT_EQ(hidapi, (std::set<std::string>{"hid_close", "hid_enumerate", "hid_free_enumeration",
                                             "hid_open_path", "hid_read_timeout", "hid_write"}));
}

}  // namespace
