// The simulated bridge, driven through its D2XX entry points and pinned to the byte streams
// of the bridge's published MPSSE command set.
#define D2XX_PROVIDER 1
#include "interface/usb/ftdi/d2xx.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ftdi/bridge.h"
#include "sim/control.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A device that records what it sees.
class RecordingDevice : public sim::ftdi::SpiDevice {
public:
    void select(bool selected) override { events.push_back(selected ? "select" : "deselect"); }
    std::uint8_t exchange(std::uint8_t mosi) override {
        received.push_back(mosi);
        // Answering the complement lets a test tell the device's reply from an echo of what was
        // sent: 0x01 comes back as 0xFE.
        return static_cast<std::uint8_t>(~mosi);
    }
    std::uint8_t exchangeBits(std::uint8_t mosi, unsigned count) override {
        // Keeps the bit count beside the byte, since the byte alone does not tell how many of its
        // bits were clocked.
        bits.push_back({mosi, count});
        return 0;
    }
    // Clocks are reported whether or not the device is selected. Time is summed per call at the
    // clock rate of that call, so a change of divisor between transfers is taken into account.
    void clocked(std::uint64_t clocks, double hertz) override {
        totalClocks += clocks;
        seconds += static_cast<double>(clocks) / hertz;
    }
    void idle(double s) override { idleSeconds += s; }
    std::vector<std::string> events;
    Bytes received;
    std::vector<std::pair<std::uint8_t, unsigned>> bits;
    std::uint64_t totalClocks = 0;
    double seconds = 0;
    double idleSeconds = 0;
};

// Drives the bridge as a host would: open it, switch it to MPSSE, write command bytes, then read
// the answers. The simulation behind the entry points is state of the whole process, so it is
// reset before and after each test; faults, attached devices and pin levels would otherwise carry
// over.
class Bridge : public ::testing::Test {
protected:
    void SetUp() override { sim_ftdi_reset(); }
    void TearDown() override { sim_ftdi_reset(); }

    FT_HANDLE openMpsse() {
        FT_HANDLE h = nullptr;
        // EXPECT is used because gtest's ASSERT macros need a function returning void. After a
        // failed open the test goes on with a null handle and further calls report errors.
        EXPECT_EQ(FT_OpenEx(const_cast<char*>("ZI3V A"), FT_OPEN_BY_DESCRIPTION, &h), FT_OK);
        EXPECT_EQ(FT_SetBitMode(h, 0, FT_BITMODE_MPSSE), FT_OK);
        return h;
    }
    // The bytes come by value because FT_Write takes a pointer to non-const data. A failed ASSERT
    // leaves only this helper, not the test that called it.
    static void write(FT_HANDLE h, Bytes bytes) {
        FT_DWORD written = 0;
        ASSERT_EQ(FT_Write(h, bytes.data(), static_cast<FT_DWORD>(bytes.size()), &written), FT_OK);
        ASSERT_EQ(written, bytes.size());
    }
    // Asks for the number of waiting bytes first and reads just those, so it does not wait for a
    // timeout when there is nothing to read.
    static Bytes readAll(FT_HANDLE h) {
        FT_DWORD waiting = 0;
        EXPECT_EQ(FT_GetQueueStatus(h, &waiting), FT_OK);
        Bytes out(waiting);
        FT_DWORD got = 0;
        EXPECT_EQ(FT_Read(h, out.data(), waiting, &got), FT_OK);
        out.resize(got);
        return out;
    }
    static sim_ftdi_state state() {
        sim_ftdi_state s{};
        sim_ftdi_get_state(&s);
        return s;
    }
};

TEST_F(Bridge, OpensOnlyAPresentDeviceByItsDescriptionOrSerial) {
    FT_HANDLE h = nullptr;
    EXPECT_EQ(FT_OpenEx(const_cast<char*>("ZI3V B"), FT_OPEN_BY_DESCRIPTION, &h), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(FT_OpenEx(const_cast<char*>("ZI3V0001"), FT_OPEN_BY_SERIAL_NUMBER, &h), FT_OK);
    FT_HANDLE second = nullptr;
    // A bridge that is present but already open reports a different error from one that is
    // missing, so a caller can tell the two apart.
    EXPECT_EQ(FT_OpenEx(const_cast<char*>("ZI3V A"), FT_OPEN_BY_DESCRIPTION, &second), FT_DEVICE_NOT_OPENED);
    EXPECT_EQ(FT_Close(h), FT_OK);
    EXPECT_EQ(FT_Close(h), FT_INVALID_HANDLE);

    sim_ftdi_set_present(0);
    EXPECT_EQ(FT_OpenEx(const_cast<char*>("ZI3V A"), FT_OPEN_BY_DESCRIPTION, &h), FT_DEVICE_NOT_FOUND);
    sim_ftdi_set_present(1);
    // Fails the next two opens; the third goes through without anything being reset.
    sim_ftdi_fail_open(2);
    EXPECT_EQ(FT_OpenEx(const_cast<char*>("ZI3V A"), FT_OPEN_BY_DESCRIPTION, &h), FT_DEVICE_NOT_OPENED);
    EXPECT_EQ(FT_OpenEx(const_cast<char*>("ZI3V A"), FT_OPEN_BY_DESCRIPTION, &h), FT_DEVICE_NOT_OPENED);
    EXPECT_EQ(FT_OpenEx(const_cast<char*>("ZI3V A"), FT_OPEN_BY_DESCRIPTION, &h), FT_OK);

    FT_ULONG type = 0;
    FT_DWORD id = 0;
    char serial[16];
    char description[64];
    EXPECT_EQ(FT_GetDeviceInfo(h, &type, &id, serial, description, nullptr), FT_OK);
    EXPECT_STREQ(serial, "ZI3V0001");
    EXPECT_STREQ(description, "ZI3V A");
}

// An unplugged bridge takes its open handle with it: every call on it fails, also once the bridge
// is back, until the host closes it and opens the bridge anew; one unplugged at a write fails that
// write and the calls after it.
TEST_F(Bridge, AnUnpluggedBridgeIsOpenedAnewOnceItIsBack) {
    FT_HANDLE h = openMpsse();
    write(h, {0x81, 0x87});
    EXPECT_EQ(readAll(h).size(), 1u);
    sim_ftdi_unplug();
    Bytes bytes{0x81, 0x87};
    // 99 is a marker: the zero expected after the failed write shows that the count is set on
    // errors too.
    FT_DWORD n = 99;
    EXPECT_EQ(FT_Write(h, bytes.data(), 2, &n), FT_IO_ERROR);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(FT_Read(h, bytes.data(), 2, &n), FT_IO_ERROR);
    EXPECT_EQ(FT_GetQueueStatus(h, &n), FT_IO_ERROR);
    EXPECT_EQ(FT_SetBitMode(h, 0, FT_BITMODE_MPSSE), FT_IO_ERROR);
    FT_HANDLE again = nullptr;
    EXPECT_EQ(FT_OpenEx(const_cast<char*>("ZI3V A"), FT_OPEN_BY_DESCRIPTION, &again), FT_DEVICE_NOT_FOUND);
    sim_ftdi_plug();
    EXPECT_EQ(FT_Write(h, bytes.data(), 2, &n), FT_IO_ERROR) << "the handle of before is gone";
    // A dead handle still counts as open until it is closed, even with the bridge plugged in
    // again.
    EXPECT_TRUE(state().open);
    EXPECT_EQ(FT_Close(h), FT_OK);
    EXPECT_FALSE(state().open);
    h = openMpsse();
    write(h, {0x81, 0x87});
    EXPECT_EQ(readAll(h).size(), 1u);

    // Gone at the third write from now; back again, opened without the old handle closed first.
    sim_ftdi_unplug_after(2);
    write(h, {0x81, 0x87});
    write(h, {0x81, 0x87});
    EXPECT_EQ(FT_Write(h, bytes.data(), 2, &n), FT_IO_ERROR);
    EXPECT_EQ(FT_GetQueueStatus(h, &n), FT_IO_ERROR);
    sim_ftdi_plug();
    h = openMpsse();
    EXPECT_TRUE(readAll(h).empty()) << "the answers of before went with the device";
    write(h, {0x81, 0x87});
    EXPECT_EQ(readAll(h).size(), 1u);
    // Disarms the countdown before the test ends its session.
    sim_ftdi_unplug_after(-1);
    EXPECT_EQ(FT_Close(h), FT_OK);
}

TEST_F(Bridge, DeviceInfoTextsAreCutToTheirFields) {
    sim_ftdi_set_serial("0123456789ABCDEFGHIJ");
    FT_HANDLE h = openMpsse();
    // One byte longer than the 16-byte serial field. The marker behind the field would be
    // overwritten by an uncut copy; 20 characters have to shrink to 15 and the terminator.
    char serial[17];
    serial[16] = 'x';
    EXPECT_EQ(FT_GetDeviceInfo(h, nullptr, nullptr, serial, nullptr, nullptr), FT_OK);
    EXPECT_STREQ(serial, "0123456789ABCDE");
    EXPECT_EQ(serial[16], 'x');
}

TEST_F(Bridge, PinCommandsSetAndReadTheDataBytes) {
    FT_HANDLE h = openMpsse();
    // 0x82 sets the value and direction of the high byte. 0x87 only flushes and adds no answer
    // byte itself, hence the empty read.
    write(h, {0x82, 0x02, 0x02, 0x87});
    EXPECT_EQ(state().high_value, 0x02);
    EXPECT_EQ(state().high_direction, 0x02);
    EXPECT_TRUE(readAll(h).empty());

    sim_ftdi_set_input_pins(0x08, 0x00);
    // With direction 0 the low pins are all inputs, so 0x81 returns the 0x08 set on the line. 0x83
    // returns the high byte, where the earlier 0x82 still drives a pin.
    write(h, {0x80, 0x00, 0x00, 0x81, 0x83, 0x87});
    EXPECT_EQ(readAll(h), (Bytes{0x08, 0x02}));  // pin 9 is an output driven high

    // Outputs read back what they drive, inputs what is on the line.
    write(h, {0x80, 0xA0, 0xF0, 0x81, 0x87});
    // The direction 0xF0 takes the upper four bits from the driven 0xA0 and the lower four from
    // the line's 0x08.
    EXPECT_EQ(readAll(h), (Bytes{0xA8}));
}

TEST_F(Bridge, ClockDivisorSetsTheBusClock) {
    auto device = std::make_shared<RecordingDevice>();
    sim::ftdi::attachSpiDevice(device, 3, true);
    FT_HANDLE h = openMpsse();
    // 1 MHz (divisor 5): one byte is 8 us; 6 MHz: 20 us is 120 clocks (15 zero bytes).
    write(h, {0x86, 0x05, 0x00, 0x11, 0x00, 0x00, 0x00});
    // The clock is 6 MHz / (divisor + 1), so divisor 5 gives 1 MHz.
    EXPECT_EQ(state().clock_divisor, 5);
    EXPECT_NEAR(sim_ftdi_bus_seconds(), 8e-6, 1e-12);
    // Back to divisor 0. The length field holds one less than the number of bytes, so 0x0E stands
    // for 15 bytes, or 120 clocks.
    Bytes delay{0x86, 0x00, 0x00, 0x15, 0x0E, 0x00};
    delay.insert(delay.end(), 15, 0x00);
    write(h, delay);
    EXPECT_EQ(sim_ftdi_bus_clocks(), 8u + 120u);
    EXPECT_NEAR(sim_ftdi_bus_seconds(), 8e-6 + 20e-6, 1e-12);
    EXPECT_NEAR(device->seconds, 28e-6, 1e-12);
    EXPECT_TRUE(device->received.empty());  // never selected
}

TEST_F(Bridge, PausesClockWithTheSelectReleased) {
    auto device = std::make_shared<RecordingDevice>();
    sim::ftdi::attachSpiDevice(device, 3, true);
    FT_HANDLE h = openMpsse();
    // 5932 clocks: 741 zero bytes and 4 bits.
    Bytes pause{0x80, 0x08, 0x0B, 0x11, 0xE4, 0x02};
    pause.insert(pause.end(), 741, 0x00);
    // 0x13 clocks single bits and also takes its count less one: 3 means four bits, for 5932
    // clocks altogether.
    pause.insert(pause.end(), {0x13, 0x03, 0x00});
    write(h, pause);
    EXPECT_EQ(sim_ftdi_bus_clocks(), 5932u);
    // The device gets no data, but it is still told of the clocks, so time passes for it during
    // the pause.
    EXPECT_EQ(device->totalClocks, 5932u);
    EXPECT_TRUE(device->received.empty());
    EXPECT_TRUE(device->bits.empty());
}

TEST_F(Bridge, HostTimeBetweenTransfersPassesForTheDevicesOnlyWhenFollowed) {
    auto device = std::make_shared<RecordingDevice>();
    sim::ftdi::attachSpiDevice(device, 3, true);
    FT_HANDLE h = openMpsse();
    const Bytes pinsOnly{0x80, 0x08, 0x0B};
    // The same two pin writes with a sleep between them, first without following the host clock
    // and then with it. Pin commands clock nothing, so any time the device sees must come from the
    // host.
    for (const bool follow : {false, true}) {
        SCOPED_TRACE(follow);
        sim_ftdi_follow_host_clock(follow ? 1 : 0);
        // One device serves both rounds, so its sum has to start from zero each time.
        device->idleSeconds = 0;
        write(h, pinsOnly);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        write(h, pinsOnly);
        if (follow) {
            // Only a lower bound can be checked: sleep_for waits at least as long as asked, but
            // may take longer on a loaded machine.
            EXPECT_GE(device->idleSeconds, 3e-3);  // the host's sleep, never less
        } else {
            EXPECT_EQ(device->idleSeconds, 0.0);
        }
        EXPECT_EQ(device->totalClocks, 0u);  // none of it is bus time
    }
    sim_ftdi_reset();  // a reset stops following
    sim::ftdi::attachSpiDevice(device, 3, true);
    h = openMpsse();
    device->idleSeconds = 0;
    write(h, pinsOnly);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    write(h, pinsOnly);
    EXPECT_EQ(device->idleSeconds, 0.0);
}

TEST_F(Bridge, SelectFramesTheBytesClockedToADevice) {
    auto device = std::make_shared<RecordingDevice>();
    sim::ftdi::attachSpiDevice(device, 3, true);
    FT_HANDLE h = openMpsse();
    // Select low, 0x35 with length n - 1 = 3, deselect, send immediate.
    write(h, {0x80, 0x00, 0x0B, 0x35, 0x03, 0x00, 0x01, 0x02, 0x03, 0x04, 0x80, 0x08, 0x0B, 0x87});
    EXPECT_EQ(device->events, (std::vector<std::string>{"select", "deselect"}));
    EXPECT_EQ(device->received, (Bytes{0x01, 0x02, 0x03, 0x04}));
    // The answers are the complements of the four bytes sent, in order.
    EXPECT_EQ(readAll(h), (Bytes{0xFE, 0xFD, 0xFC, 0xFB}));

    // Write-only and read-only byte commands; bits out and in.
    write(h, {0x80, 0x00, 0x0B, 0x11, 0x00, 0x00, 0xA5, 0x25, 0x01, 0x00, 0x13, 0x02, 0xC0, 0x26, 0x07, 0x80,
              0x08, 0x0B, 0x87});
    // After 0xA5 the device receives two zero bytes: a read-only command still clocks the bus, and
    // the device sees 0x00 for each byte.
    EXPECT_EQ(device->received, (Bytes{0x01, 0x02, 0x03, 0x04, 0xA5, 0x00, 0x00}));
    EXPECT_EQ(device->bits.size(), 2u);
    // The bits sit at the top of the byte, as they leave highest first: 0xC0 with count 3 is 1, 1,
    // 0.
    EXPECT_EQ(device->bits[0], (std::pair<std::uint8_t, unsigned>{0xC0, 3}));
    EXPECT_EQ(device->bits[1].second, 8u);
    // Only the reading commands add answers: two complements of 0x00 from 0x25, then the 0x00 that
    // exchangeBits returns for 0x26. The write-only 0x11 and 0x13 leave nothing in the queue.
    EXPECT_EQ(readAll(h), (Bytes{0xFF, 0xFF, 0x00}));
}

TEST_F(Bridge, LoopbackDeviceAnswersWhatItReceivesAndAnUndrivenLineReadsHigh) {
    sim_ftdi_attach_loopback(3, 1);
    FT_HANDLE h = openMpsse();
    // The same transfer is sent twice, once before pin 3 is pulled low and once after. The first
    // finds no selected device and reads 0xFF for both bytes; the second gets its own bytes back.
    write(h, {0x30, 0x01, 0x00, 0x12, 0x34, 0x80, 0x00, 0x08, 0x30, 0x01, 0x00, 0x12, 0x34, 0x80, 0x08, 0x08,
              0x87});
    EXPECT_EQ(readAll(h), (Bytes{0xFF, 0xFF, 0x12, 0x34}));
}

TEST_F(Bridge, LongestLengthFieldClocks65536Bytes) {
    sim_ftdi_attach_loopback(3, 1);
    FT_HANDLE h = openMpsse();
    Bytes stream{0x80, 0x00, 0x08, 0x35, 0xFF, 0xFF};
    for (int i = 0; i < 65536; ++i) {
        // The cast wraps every 256 bytes, so the last one, for i = 65535, is 0xFF. A length
        // computed in 16 bits would wrap to 0 here instead of reaching 65536.
        stream.push_back(static_cast<std::uint8_t>(i));
    }
    stream.push_back(0x87);
    write(h, stream);
    const Bytes answer = readAll(h);
    ASSERT_EQ(answer.size(), 65536u);
    EXPECT_EQ(answer[65535], 0xFF);
}

TEST_F(Bridge, CommandsMayBeSplitAcrossWrites) {
    sim_ftdi_attach_loopback(3, 1);
    FT_HANDLE h = openMpsse();
    // The cuts fall inside the pin command, inside the length field and between two data bytes.
    // The bridge has to keep an unfinished command and its progress from one write to the next.
    write(h, {0x80, 0x00});
    write(h, {0x08, 0x35, 0x01});
    write(h, {0x00, 0x55});
    write(h, {0xAA, 0x87});
    EXPECT_EQ(readAll(h), (Bytes{0x55, 0xAA}));
    EXPECT_EQ(state().low_direction, 0x08);
}

TEST_F(Bridge, UnknownCommandAnswersBadCommand) {
    FT_HANDLE h = openMpsse();
    write(h, {0xAB, 0x87});
    // The bridge answers 0xFA followed by the byte it did not know. A host can use this to check
    // that both sides are in step.
    EXPECT_EQ(readAll(h), (Bytes{0xFA, 0xAB}));
}

TEST_F(Bridge, StrictModeHoldsAnswersUntilSendImmediate) {
    sim_ftdi_set_strict_send_immediate(1);
    FT_HANDLE h = openMpsse();
    write(h, {0x81, 0x83});
    EXPECT_TRUE(readAll(h).empty());
    EXPECT_EQ(state().held, 2u);
    // Order matters within one write: 0x87 releases the two held answers, and the 0x81 behind it
    // produces a new one that is held again.
    write(h, {0x87, 0x81});
    EXPECT_EQ(readAll(h).size(), 2u);
    EXPECT_EQ(state().held, 1u);

    sim_ftdi_set_strict_send_immediate(0);  // as the latency timer would
    EXPECT_EQ(readAll(h).size(), 1u);
}

TEST_F(Bridge, PurgeBitModeAndResetClearWhatTheyShould) {
    FT_HANDLE h = openMpsse();
    // Leaves a divisor, a driven pin and one waiting answer behind, so that the purge and the
    // reset below each have something to clear.
    write(h, {0x86, 0x05, 0x00, 0x80, 0x01, 0x01, 0x81, 0x87});
    // Purging the receive side drops the waiting answer; pins, divisor and mode are not the target
    // of this call.
    EXPECT_EQ(FT_Purge(h, FT_PURGE_RX), FT_OK);
    EXPECT_TRUE(readAll(h).empty());
    EXPECT_EQ(FT_SetLatencyTimer(h, 16), FT_OK);
    EXPECT_EQ(FT_SetTimeouts(h, 100, 200), FT_OK);
    EXPECT_EQ(state().latency_ms, 16);
    EXPECT_EQ(state().read_timeout_ms, 100u);
    EXPECT_EQ(state().write_timeout_ms, 200u);
    // A reset also leaves MPSSE mode, so a host has to set the bit mode, divisor and pins again
    // before its next command.
    EXPECT_EQ(FT_ResetDevice(h), FT_OK);
    EXPECT_EQ(state().bit_mode, FT_BITMODE_RESET);
    EXPECT_EQ(state().clock_divisor, 0);
    EXPECT_EQ(state().low_direction, 0);
    // Out of MPSSE mode nothing is interpreted.
    write(h, {0x81, 0x87});
    EXPECT_TRUE(readAll(h).empty());
}

TEST_F(Bridge, FaultKnobs) {
    const Bytes stale{0xDE, 0xAD};
    // These bytes are set before the open and wait in the queue right after it, like leftovers of
    // an earlier session. A host has to purge or drain them before it trusts an answer.
    sim_ftdi_set_stale_bytes(stale.data(), stale.size());
    FT_HANDLE h = openMpsse();
    EXPECT_EQ(readAll(h), stale);

    // The numbers are calls to let through and calls to fail, so the first write passes, the
    // second fails and the third passes again.
    sim_ftdi_fail_call("FT_Write", 1, 1, FT_IO_ERROR);
    Bytes bytes{0x81, 0x87};
    FT_DWORD written = 99;
    EXPECT_EQ(FT_Write(h, bytes.data(), 2, &written), FT_OK);
    EXPECT_EQ(FT_Write(h, bytes.data(), 2, &written), FT_IO_ERROR);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(FT_Write(h, bytes.data(), 2, &written), FT_OK);
    // Two answers for three writes: the failed one never reached the bridge.
    EXPECT_EQ(readAll(h).size(), 2u);

    sim_ftdi_short_write(0, 1, 1);
    // A short write still returns FT_OK; only the count tells the caller that a byte is missing.
    EXPECT_EQ(FT_Write(h, bytes.data(), 2, &written), FT_OK);
    EXPECT_EQ(written, 1u);
    EXPECT_EQ(readAll(h).size(), 1u);  // only the 0x81 went out

    // A short read hands out fewer bytes than wait; the rest wait on.
    write(h, {0x81, 0x83, 0x81, 0x87});
    // Lets one read through, then cuts the next to a single byte.
    sim_ftdi_short_read(1, 1, 1);
    FT_DWORD waiting = 0;
    ASSERT_EQ(FT_GetQueueStatus(h, &waiting), FT_OK);
    ASSERT_EQ(waiting, 3u);
    Bytes in(3);
    FT_DWORD got = 99;
    // A read of zero bytes still counts as a call, so it uses up the one that is let through.
    EXPECT_EQ(FT_Read(h, in.data(), 0, &got), FT_OK);  // the skipped read
    EXPECT_EQ(FT_Read(h, in.data(), 3, &got), FT_OK);
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(readAll(h).size(), 2u);
    sim_ftdi_drop_answers(1);
    write(h, {0x81, 0x87});
    // Dropping is switched off before the read, which shows that the answers are lost when they
    // are produced and not merely hidden.
    sim_ftdi_drop_answers(0);
    EXPECT_TRUE(readAll(h).empty());
}

TEST_F(Bridge, CountsWritesReadsBytesAndRoundTrips) {
    FT_HANDLE h = openMpsse();
    // Opening and setting the mode are calls too; clearing here keeps them out of the numbers and
    // the log below.
    sim_ftdi_clear_counters();
    write(h, {0x81, 0x87});
    write(h, {0x83, 0x87});
    Bytes in(4);
    FT_DWORD got = 0;
    EXPECT_EQ(FT_Read(h, in.data(), 4, &got), FT_OK);
    EXPECT_EQ(got, 2u);
    // Nothing is waiting any more. This read counts as a call but adds neither bytes nor a round
    // trip.
    EXPECT_EQ(FT_Read(h, in.data(), 4, &got), FT_OK);
    sim_ftdi_counters c{};
    sim_ftdi_get_counters(&c);
    EXPECT_EQ(c.writes, 2u);
    EXPECT_EQ(c.bytes_written, 4u);
    EXPECT_EQ(c.reads, 2u);
    EXPECT_EQ(c.bytes_read, 2u);
    // Two writes followed by a read are one round trip: what counts is the change from writing to
    // reading, not the number of calls.
    EXPECT_EQ(c.round_trips, 1u);

    EXPECT_EQ(sim_ftdi_write_log_count(), 2u);
    std::uint8_t first[8];
    // Entries count from 0, so this is the second write; the return value is its length in bytes.
    EXPECT_EQ(sim_ftdi_write_log_entry(1, first, sizeof first), 2u);
    EXPECT_EQ(first[0], 0x83);
    char log[256];
    sim_ftdi_call_log(log, sizeof log);
    EXPECT_STREQ(log, "FT_Write,FT_Write,FT_Read,FT_Read");
}

TEST_F(Bridge, TheZi3vNotesTheQz3RegistersEachWriteReached) {
    sim_zi3v_reset();
    FT_HANDLE h = openMpsse();
    // The register notes are indexed by write since this point, so the first frame below is write
    // 0.
    sim_ftdi_clear_counters();
    // One SPI frame to the QZ3 (select pin 3 low, bytes out with 0x11, select high).
    auto frame = [](const Bytes& spi) {
        // Only the low length byte is filled in, which limits a frame from this helper to 256
        // bytes.
        Bytes stream{0x80, 0x00, 0x0B, 0x11, static_cast<std::uint8_t>(spi.size() - 1), 0x00};
        for (const std::uint8_t b : spi) {
            stream.push_back(b);
        }
        for (const std::uint8_t b : {0x80, 0x08, 0x0B}) {
            stream.push_back(b);
        }
        return stream;
    };
    // 0x02 0xE5 writes 0xC0 to 0xE5 and 0x07 to 0xE6.
    write(h, frame({0x02, 0xE5, 0xC0, 0x07}));
    // In one write: 0x03 0xF0 reads 0xF0 and 0xF1; the instruction frame 0x07 0x01 reaches 0xF4.
    Bytes two = frame({0x03, 0xF0, 0x00, 0x00});
    for (const std::uint8_t b : frame({0x07, 0x01})) {
        // Both frames go out in one FT_Write, so their registers share one entry, in the order
        // they were reached: 0xF0, 0xF1, then 0xF4.
        two.push_back(b);
    }
    write(h, two);
    // The status frame 0x05 reaches no register; nor do pins alone.
    write(h, frame({0x05, 0x00}));
    write(h, {0x81, 0x87});
    auto registers = [](std::size_t write) {
        // The first call has no buffer and only returns the count; the second fills a buffer of
        // that size.
        Bytes reached(sim_qz3_write_registers(write, nullptr, 0));
        EXPECT_EQ(sim_qz3_write_registers(write, reached.data(), reached.size()), reached.size());
        return reached;
    };
    EXPECT_EQ(registers(0), (Bytes{0xE5, 0xE6}));
    EXPECT_EQ(registers(1), (Bytes{0xF0, 0xF1, 0xF4}));
    EXPECT_EQ(registers(2), Bytes{});
    // A write that reaches no register still takes an index, so the numbering stays in line with
    // the writes.
    EXPECT_EQ(registers(3), Bytes{});
    EXPECT_EQ(sim_qz3_peek_register(0xE5), 0xC0);
    std::uint8_t first = 0;
    // With room for one entry the function stores one but returns the full count of 2, so a caller
    // can see that its buffer was too small.
    EXPECT_EQ(sim_qz3_write_registers(0, &first, 1), 2u);
    EXPECT_EQ(first, 0xE5);
    // Counted from the last clear of the counters.
    sim_ftdi_clear_counters();
    EXPECT_EQ(sim_qz3_write_registers(0, nullptr, 0), 0u);
    write(h, frame({0x02, 0xEF, 0x00}));
    EXPECT_EQ(registers(0), (Bytes{0xEF}));
}

TEST_F(Bridge, AReaderOnAnotherThreadWaitsForTheWriter) {
    sim_ftdi_attach_loopback(3, 1);
    FT_HANDLE h = openMpsse();
    // The long read timeout lets the reader start first and still be waiting when the write
    // arrives. It is only used up if the answer never comes.
    ASSERT_EQ(FT_SetTimeouts(h, 5000, 100), FT_OK);
    Bytes in(3);
    FT_DWORD got = 0;
    std::thread reader([&] { FT_Read(h, in.data(), 3, &got); });
    write(h, {0x80, 0x00, 0x08, 0x35, 0x02, 0x00, 0x07, 0x08, 0x09, 0x87});
    // The reader writes to in and got without a lock, so they may only be looked at after the
    // join.
    reader.join();
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(in, (Bytes{0x07, 0x08, 0x09}));
}

TEST_F(Bridge, CallsWithoutAnOpenHandleAreRefused) {
    FT_DWORD n = 0;
    std::uint8_t b = 0;
    EXPECT_EQ(FT_Read(nullptr, &b, 1, &n), FT_INVALID_HANDLE);
    EXPECT_EQ(FT_Write(nullptr, &b, 1, &n), FT_INVALID_HANDLE);
    EXPECT_EQ(FT_SetChars(nullptr, 0, 0, 0, 0), FT_INVALID_HANDLE);
    FT_DWORD version = 0;
    // The library version needs no handle, unlike the calls above.
    EXPECT_EQ(FT_GetLibraryVersion(&version), FT_OK);
    EXPECT_EQ(version, 0x00030215u);
}

}  // namespace
