// The D2XX library over libftdi1, driven through the simulated libusb's FTDI bridge: open by
// serial number, device information, reads with and without a time-out, queue status, purges,
// bit mode and latency timer as the bridge receives them, bounded writes, an unplugged bridge,
// close and reopen.
#include <gtest/gtest.h>

#include <libusb.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "interface/usb/ftdi/d2xx.h"
#include "sim/control.h"
#include "support/loaded_library.h"

namespace {

// Table of the library's entry points, each bound by its exported name, so the tests call through
// the same interface as a program that loads the library at run time. A pointer's type and its
// export name must match, as the name is a plain string.
struct D2xx {
    explicit D2xx(const test_support::LoadedLibrary& lib)
        : openEx(lib.bind<FT_OpenEx_t>("FT_OpenEx")),
          close(lib.bind<FT_Close_t>("FT_Close")),
          read(lib.bind<FT_Read_t>("FT_Read")),
          write(lib.bind<FT_Write_t>("FT_Write")),
          purge(lib.bind<FT_Purge_t>("FT_Purge")),
          setTimeouts(lib.bind<FT_SetTimeouts_t>("FT_SetTimeouts")),
          getQueueStatus(lib.bind<FT_GetQueueStatus_t>("FT_GetQueueStatus")),
          setLatencyTimer(lib.bind<FT_SetLatencyTimer_t>("FT_SetLatencyTimer")),
          setBitMode(lib.bind<FT_SetBitMode_t>("FT_SetBitMode")),
          getBitMode(lib.bind<FT_GetBitMode_t>("FT_GetBitMode")),
          getDeviceInfo(lib.bind<FT_GetDeviceInfo_t>("FT_GetDeviceInfo")),
          resetDevice(lib.bind<FT_ResetDevice_t>("FT_ResetDevice")),
          getStatus(lib.bind<FT_GetStatus_t>("FT_GetStatus")),
          setBaudRate(lib.bind<FT_SetBaudRate_t>("FT_SetBaudRate")),
          setDataCharacteristics(lib.bind<FT_SetDataCharacteristics_t>("FT_SetDataCharacteristics")),
          setFlowControl(lib.bind<FT_SetFlowControl_t>("FT_SetFlowControl")),
          setChars(lib.bind<FT_SetChars_t>("FT_SetChars")),
          getModemStatus(lib.bind<FT_GetModemStatus_t>("FT_GetModemStatus")),
          setRts(lib.bind<FT_SetRts_t>("FT_SetRts")),
          clrRts(lib.bind<FT_ClrRts_t>("FT_ClrRts")) {}

    FT_OpenEx_t openEx;
    FT_Close_t close;
    FT_Read_t read;
    FT_Write_t write;
    FT_Purge_t purge;
    FT_SetTimeouts_t setTimeouts;
    FT_GetQueueStatus_t getQueueStatus;
    FT_SetLatencyTimer_t setLatencyTimer;
    FT_SetBitMode_t setBitMode;
    FT_GetBitMode_t getBitMode;
    FT_GetDeviceInfo_t getDeviceInfo;
    FT_ResetDevice_t resetDevice;
    FT_GetStatus_t getStatus;
    FT_SetBaudRate_t setBaudRate;
    FT_SetDataCharacteristics_t setDataCharacteristics;
    FT_SetFlowControl_t setFlowControl;
    FT_SetChars_t setChars;
    FT_GetModemStatus_t getModemStatus;
    FT_SetRts_t setRts;
    FT_ClrRts_t clrRts;
};

// Built on the first call and then shared by the tests of this program, so the library is loaded
// and its names looked up once.
D2xx& d2xx() {
    static D2xx functions(test_support::loadedOnce(FTD2XX_LIBRARY));
    return functions;
}

// SetUp gives this serial number to the simulated bridge, so opening with another one must find
// nothing.
constexpr const char* kSerial = "ZI000001";

/// MPSSE commands whose answers are `bytes`: internal loop-back on, clock them out and in, send.
std::vector<std::uint8_t> echoCommands(const std::vector<std::uint8_t>& bytes) {
    // Four bytes of header, the payload and one closing command: three payload bytes make eight.
    std::vector<std::uint8_t> commands(4 + bytes.size() + 1);
    commands[0] = 0x84;
    commands[1] = 0x31;
    // The length field holds the count less one, low byte first: 20000 bytes give 19999 = 0x4E1F,
    // so 0x1F, then 0x4E. An empty payload would wrap to 0xFFFF and announce 65536 bytes, so
    // callers must pass at least one byte and at most 65536.
    commands[2] = static_cast<std::uint8_t>((bytes.size() - 1) & 0xFF);
    commands[3] = static_cast<std::uint8_t>((bytes.size() - 1) >> 8);
    std::copy(bytes.begin(), bytes.end(), commands.begin() + 4);
    // Send immediate: the bridge passes its answers on at once instead of waiting for a full
    // packet or the latency timer.
    commands.back() = 0x87;
    return commands;
}

// Gives 3, 10, 17 and so on, modulo 256. As 7 is odd, no value recurs within 256 bytes, so bytes
// swapped or shifted by less than that show up in a comparison.
std::vector<std::uint8_t> pattern(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    return bytes;
}

// Gives each test a freshly reset simulation with one bridge and checks afterwards that the
// library released what it took from libusb. A test that stores its open bridge in the handle
// member leaves closing to TearDown; one that closes it itself must set the member to null or open
// it again.
class Ftd2xxOverUsbBridge : public ::testing::Test {
protected:
    // The table tests call this again for each case to get a fresh bridge. It replaces the adapter
    // number but leaves the handle member alone, so a handle of the case before must be closed by
    // then.
    void SetUp() override {
        sim_ftdi_reset();
        sim_ftdi_set_serial(kSerial);
        sim_usb_reset();
        adapter = sim_usb_add_ftdi_bridge();
    }
    void TearDown() override {
        // Closing comes before the counters are read, as a handle still open would count as a leak
        // below.
        if (handle != nullptr) {
            EXPECT_EQ(ft.close(handle), FT_OK);
        }
        sim_usb_counters counters{};
        sim_usb_get_counters(&counters);
        EXPECT_EQ(counters.handles_open, 0);
        EXPECT_EQ(counters.interfaces_claimed, 0);
        EXPECT_EQ(counters.device_lists_open, 0);
    }

    // The cast is needed because FT_OpenEx takes a pointer to non-const for the serial number as
    // well.
    FT_STATUS openBySerial(const char* serial, FT_HANDLE* out) {
        return ft.openEx(const_cast<char*>(serial), FT_OPEN_BY_SERIAL_NUMBER, out);
    }
    /// Opens the bridge and puts it into MPSSE mode as the MPSSE engine does.
    void openInMpsseMode(std::uint32_t readTimeoutMs) {
        // A failed ASSERT leaves this helper but not the test that called it; the test goes on
        // with whatever was set up by then.
        ASSERT_EQ(openBySerial(kSerial, &handle), FT_OK);
        ASSERT_EQ(ft.setLatencyTimer(handle, 16), FT_OK);
        ASSERT_EQ(ft.setBitMode(handle, 0, FT_BITMODE_RESET), FT_OK);
        // The mode is reset first, then MPSSE is switched on. The mask is 0 in both calls: in
        // MPSSE mode the pin directions come from commands such as 0x80.
        ASSERT_EQ(ft.setBitMode(handle, 0, FT_BITMODE_MPSSE), FT_OK);
        ASSERT_EQ(ft.setTimeouts(handle, readTimeoutMs, 100), FT_OK);
    }
    // Besides the status it checks the count, so a write cut short fails here rather than later as
    // missing answers.
    void send(const std::vector<std::uint8_t>& bytes) {
        FT_DWORD written = 0;
        ASSERT_EQ(ft.write(handle, const_cast<std::uint8_t*>(bytes.data()),
                           static_cast<FT_DWORD>(bytes.size()), &written),
                  FT_OK);
        ASSERT_EQ(written, bytes.size());
    }
    // Returns a copy of the log as it stands at the call. Calling it again after another library
    // call gives a longer list, unless the log was cleared in between.
    std::vector<sim_usb_ftdi_request> requests() const {
        std::vector<sim_usb_ftdi_request> log(sim_usb_ftdi_request_count(adapter));
        for (std::size_t i = 0; i < log.size(); ++i) {
            sim_usb_ftdi_request_entry(adapter, i, &log[i]);
        }
        return log;
    }

    D2xx& ft = d2xx();
    int adapter = -1;
    FT_HANDLE handle = nullptr;
};

TEST_F(Ftd2xxOverUsbBridge, OpenBySerialFindsTheBridgeOnlyWhenPresentAndFree) {
    struct Case {
        const char* name;
        const char* serial;
        bool unplugged;
        bool openedBefore;
        FT_STATUS status;
    };
    const Case cases[] = {
        {"found", kSerial, false, false, FT_OK},
        {"other serial", "ZI000002", false, false, FT_DEVICE_NOT_FOUND},
        {"empty serial", "", false, false, FT_DEVICE_NOT_FOUND},
        {"unplugged", kSerial, true, false, FT_DEVICE_NOT_FOUND},
        {"busy", kSerial, false, true, FT_DEVICE_NOT_OPENED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh bridge for each case: without it the one unplugged in one case would be missing
        // in the busy case after it.
        SetUp();
        FT_HANDLE first = nullptr;
        // The first handle stays open during the second attempt, so the bridge is present but
        // taken: the status must be FT_DEVICE_NOT_OPENED, not FT_DEVICE_NOT_FOUND.
        if (c.openedBefore) {
            ASSERT_EQ(openBySerial(kSerial, &first), FT_OK);
        }
        if (c.unplugged) {
            sim_usb_unplug(adapter);
        }
        FT_HANDLE second = nullptr;
        EXPECT_EQ(openBySerial(c.serial, &second), c.status);
        EXPECT_EQ(second != nullptr, c.status == FT_OK);
        // These handles are locals that TearDown does not know, so they are closed here. In the
        // busy case that is the first one, as the second must have stayed null.
        for (FT_HANDLE h : {first, second}) {
            if (h != nullptr) {
                EXPECT_EQ(ft.close(h), FT_OK);
            }
        }
    }
}

TEST_F(Ftd2xxOverUsbBridge, DeviceInfoNamesTheDualChannelBridgeAndItsChannel) {
    ASSERT_EQ(ft.openEx(const_cast<char*>("ZI3V A"), FT_OPEN_BY_DESCRIPTION, &handle), FT_OK);
    FT_ULONG type = 0;
    FT_DWORD id = 0;
    char serial[FT_SERIAL_NUMBER_SIZE] = {};
    char description[FT_DESCRIPTION_SIZE] = {};
    ASSERT_EQ(ft.getDeviceInfo(handle, &type, &id, serial, description, nullptr), FT_OK);
    EXPECT_EQ(type, 6u);  // high-speed dual channel
    // The USB vendor number 0x0403 is in the upper half, the product number 0x6010 in the lower.
    EXPECT_EQ(id, 0x04036010u);
    EXPECT_STREQ(serial, kSerial);
    EXPECT_STREQ(description, "ZI3V A");
}

TEST_F(Ftd2xxOverUsbBridge, SettingsReachTheBridgeAsVendorRequestsOfChannelA) {
    ASSERT_EQ(openBySerial(kSerial, &handle), FT_OK);
    // Opening resets channel A (wIndex 1).
    ASSERT_FALSE(requests().empty());
    EXPECT_EQ(requests().front().request_type, 0x40);
    EXPECT_EQ(requests().front().request, 0x00);
    EXPECT_EQ(requests().front().value, 0x0000);
    EXPECT_EQ(requests().front().index, 1);

    // The expected list is the whole log of the call, in order, so an additional request fails the
    // case just as a missing one does.
    struct Case {
        const char* name;
        FT_STATUS (*call)(D2xx&, FT_HANDLE);
        std::vector<sim_usb_ftdi_request> expected;  // type, request, value, index, length
    };
    // How some values come about: the bit mode goes into the high byte and the pin mask into the
    // low one, so mode 2 with mask 0 is 0x0200. The event character 0x0D with its enable flag 1 is
    // 0x010D. For RTS the high byte selects the line and the low byte gives its level, so on is
    // 0x0202 and off 0x0200.
    const Case cases[] = {
        {"purge receive",
         [](D2xx& f, FT_HANDLE h) { return f.purge(h, FT_PURGE_RX); },
         {{0x40, 0x00, 2, 1, 0}}},
        {"purge transmit",
         [](D2xx& f, FT_HANDLE h) { return f.purge(h, FT_PURGE_TX); },
         {{0x40, 0x00, 1, 1, 0}}},
        {"latency 16 ms",
         [](D2xx& f, FT_HANDLE h) { return f.setLatencyTimer(h, 16); },
         {{0x40, 0x09, 16, 1, 0}}},
        {"latency 2 ms",
         [](D2xx& f, FT_HANDLE h) { return f.setLatencyTimer(h, 2); },
         {{0x40, 0x09, 2, 1, 0}}},
        {"bit mode reset",
         [](D2xx& f, FT_HANDLE h) { return f.setBitMode(h, 0, 0); },
         {{0x40, 0x0B, 0x0000, 1, 0}}},
        {"bit mode MPSSE",
         [](D2xx& f, FT_HANDLE h) { return f.setBitMode(h, 0, 2); },
         {{0x40, 0x0B, 0x0200, 1, 0}}},
        {"read pins",
         [](D2xx& f, FT_HANDLE h) {
             // This case checks just the request; the value of the pins is checked at the end of
             // the test.
             FT_UCHAR pins = 0;
             return f.getBitMode(h, &pins);
         },
         {{0xC0, 0x0C, 0, 1, 1}}},
        {"reset", [](D2xx& f, FT_HANDLE h) { return f.resetDevice(h); }, {{0x40, 0x00, 0, 1, 0}}},
        {"event and error characters",
         [](D2xx& f, FT_HANDLE h) { return f.setChars(h, 0x0D, 1, 0x00, 0); },
         {{0x40, 0x06, 0x010D, 1, 0}, {0x40, 0x07, 0x0000, 1, 0}}},
        {"no flow control",
         [](D2xx& f, FT_HANDLE h) { return f.setFlowControl(h, 0, 0x11, 0x13); },
         {{0x40, 0x02, 0, 1, 0}}},
        {"8 data bits, 1 stop bit, no parity",
         [](D2xx& f, FT_HANDLE h) { return f.setDataCharacteristics(h, 8, 0, 0); },
         {{0x40, 0x04, 0x0008, 1, 0}}},
        {"RTS on", [](D2xx& f, FT_HANDLE h) { return f.setRts(h); }, {{0x40, 0x01, 0x0202, 1, 0}}},
        {"RTS off", [](D2xx& f, FT_HANDLE h) { return f.clrRts(h); }, {{0x40, 0x01, 0x0200, 1, 0}}},
        {"modem status",
         [](D2xx& f, FT_HANDLE h) -> FT_STATUS {
             FT_ULONG status = 0;
             const FT_STATUS result = f.getModemStatus(h, &status);
             // The case table compares nothing but the status, so a wrong modem status value is
             // turned into an error code here to make the case fail.
             return result == FT_OK && status == 0x6030 ? FT_OK : FT_OTHER_ERROR;
         },
         {{0xC0, 0x05, 0, 1, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the requests of opening and of the case before, so the log holds this call's
        // alone.
        sim_usb_ftdi_clear_requests(adapter);
        ASSERT_EQ(c.call(ft, handle), FT_OK);
        const auto log = requests();
        // Must be fatal: the loop below indexes the expected list by the log's size.
        ASSERT_EQ(log.size(), c.expected.size());
        for (std::size_t i = 0; i < log.size(); ++i) {
            EXPECT_EQ(log[i].request_type, c.expected[i].request_type);
            EXPECT_EQ(log[i].request, c.expected[i].request);
            EXPECT_EQ(log[i].value, c.expected[i].value);
            EXPECT_EQ(log[i].index, c.expected[i].index);
            EXPECT_EQ(log[i].length, c.expected[i].length);
        }
    }
    // A baud rate goes to channel A as a divisor (its upper bits in wIndex's high byte).
    sim_usb_ftdi_clear_requests(adapter);
    ASSERT_EQ(ft.setBaudRate(handle, 115200), FT_OK);
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(requests()[0].request, 0x03);
    EXPECT_EQ(requests()[0].index & 0xFF, 1);

    // The bridge's state follows.
    ASSERT_EQ(ft.setLatencyTimer(handle, 16), FT_OK);
    ASSERT_EQ(ft.setBitMode(handle, 0, FT_BITMODE_MPSSE), FT_OK);
    sim_ftdi_state state{};
    sim_ftdi_get_state(&state);
    EXPECT_EQ(state.open, 1);
    EXPECT_EQ(state.bit_mode, FT_BITMODE_MPSSE);
    EXPECT_EQ(state.latency_ms, 16);
    // The pins as the bridge reads them: what the engine drives, inputs pulled high.
    send({0x80, 0x0A, 0x0B});
    FT_UCHAR pins = 0;
    ASSERT_EQ(ft.getBitMode(handle, &pins), FT_OK);
    // Direction 0x0B drives pins 0, 1 and 3, and value 0x0A sets 1 and 3 high and 0 low. The
    // inputs 2 and 4 to 7 read high, which is 0xF4; with 0x0A that makes 0xFE.
    EXPECT_EQ(pins, 0xFE);
}

TEST_F(Ftd2xxOverUsbBridge, ReadsWaitForTheirCountOrTheTimeOut) {
    // The bridge is made to answer with a number of bytes, then a single read asks for its own
    // number. A read that gets fewer than it asked for is still FT_OK, so callers must look at the
    // returned count.
    struct Case {
        const char* name;
        std::uint32_t readTimeoutMs;
        std::size_t answered;
        FT_DWORD asked;
        FT_DWORD returned;
    };
    // With a time-out of 0 a read gives what is there and does not wait for the rest: 8 asked with
    // 5 there returns 5. With 30 ms the same read ends with the same 5 once the time is up.
    const Case cases[] = {
        {"all, no time-out", 0, 5, 5, 5},
        {"part of them, no time-out", 0, 5, 3, 3},
        {"more than there are, no time-out", 0, 5, 8, 5},
        {"none, no time-out", 0, 0, 4, 0},
        {"all, time-out", 30, 5, 5, 5},
        {"more than there are, time-out", 30, 5, 8, 5},
        {"none, time-out", 30, 0, 4, 0},
        // Answers longer than one USB packet come back whole, without the status bytes.
        {"several packets", 30, 1500, 1500, 1500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        openInMpsseMode(c.readTimeoutMs);
        const auto bytes = pattern(c.answered);
        // No commands are sent for zero answers, as echoCommands cannot express an empty payload.
        if (c.answered > 0) {
            send(echoCommands(bytes));
        }
        // One byte more than asked for, filled with 0xEE, shows a read that writes past its count.
        // The returned count starts at 99 so that a call that never sets it is noticed.
        std::vector<std::uint8_t> buffer(c.asked + 1, 0xEE);
        FT_DWORD returned = 99;
        EXPECT_EQ(ft.read(handle, buffer.data(), c.asked, &returned), FT_OK);
        ASSERT_EQ(returned, c.returned);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + returned, buffer.begin()));
        EXPECT_EQ(buffer[c.asked], 0xEE);
        EXPECT_EQ(ft.close(handle), FT_OK);
        // Keeps TearDown from closing the last case's handle a second time.
        handle = nullptr;
    }
}

// The linked-list SPI transfers read on a thread of their own while one long write runs.
TEST_F(Ftd2xxOverUsbBridge, AReaderOnAnotherThreadCollectsTheAnswersOfALongWriteInOrder) {
    // The read may start before anything is written, so it needs a time-out long enough for the
    // whole transfer.
    openInMpsseMode(5000);
    const auto bytes = pattern(20000);
    // The lambda refers to the payload and the fixture's handle. Both outlive the thread: the
    // result is collected below, and a future from std::async waits for its thread when destroyed.
    auto reading = std::async(std::launch::async, [&] {
        std::vector<std::uint8_t> buffer(bytes.size());
        FT_DWORD returned = 0;
        const FT_STATUS status =
            ft.read(handle, buffer.data(), static_cast<FT_DWORD>(buffer.size()), &returned);
        // Cut to what arrived, so a short read makes the comparison with the payload fail.
        buffer.resize(returned);
        return std::make_pair(status, buffer);
    });
    // Runs while the other thread may be waiting in its read. If that read kept the write out, no
    // answers could come and the read would end short at its time-out.
    send(echoCommands(bytes));
    const auto [status, received] = reading.get();
    EXPECT_EQ(status, FT_OK);
    EXPECT_EQ(received, bytes);
}

TEST_F(Ftd2xxOverUsbBridge, QueueStatusCountsWhatPartialReadsLeaveAndPurgeEmptiesIt) {
    openInMpsseMode(0);
    const auto bytes = pattern(10);
    send(echoCommands(bytes));
    FT_DWORD waiting = 0;
    ASSERT_EQ(ft.getQueueStatus(handle, &waiting), FT_OK);
    EXPECT_EQ(waiting, 10u);
    std::uint8_t buffer[4] = {};
    FT_DWORD returned = 0;
    ASSERT_EQ(ft.read(handle, buffer, 4, &returned), FT_OK);
    ASSERT_EQ(returned, 4u);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 4),
              std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 4));
    ASSERT_EQ(ft.getQueueStatus(handle, &waiting), FT_OK);
    EXPECT_EQ(waiting, 6u);
    // The transmit count starts at 9, so the 0 expected below must have been written by the call.
    FT_DWORD rx = 0, tx = 9, events = 9;
    ASSERT_EQ(ft.getStatus(handle, &rx, &tx, &events), FT_OK);
    EXPECT_EQ(rx, 6u);
    EXPECT_EQ(tx, 0u);
    // The rest follows in order.
    ASSERT_EQ(ft.read(handle, buffer, 2, &returned), FT_OK);
    EXPECT_EQ(buffer[0], bytes[4]);
    EXPECT_EQ(buffer[1], bytes[5]);

    // Four of the ten answers are still unread here, after reads of 4 and 2, so the purge has
    // something to remove.
    ASSERT_EQ(ft.purge(handle, FT_PURGE_RX), FT_OK);
    ASSERT_EQ(ft.getQueueStatus(handle, &waiting), FT_OK);
    EXPECT_EQ(waiting, 0u);
    // Answers that the bridge held back are gone as well.
    sim_ftdi_set_strict_send_immediate(1);
    send({0x81, 0x81});
    // Each 0x81 asks for one byte of pin states, and no 0x87 has followed yet. Had the purge
    // missed the two answers, the 0x87 sent next would bring them into the queue.
    ASSERT_EQ(ft.purge(handle, FT_PURGE_RX | FT_PURGE_TX), FT_OK);
    send({0x87});
    ASSERT_EQ(ft.getQueueStatus(handle, &waiting), FT_OK);
    EXPECT_EQ(waiting, 0u);
}

TEST_F(Ftd2xxOverUsbBridge, WritesThatTheBridgeDoesNotTakeEndWithinTheWriteTimeOut) {
    struct Case {
        const char* name;
        int code;
    };
    const Case cases[] = {
        {"time-out", LIBUSB_ERROR_TIMEOUT}, {"i/o error", LIBUSB_ERROR_IO}, {"pipe", LIBUSB_ERROR_PIPE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        openInMpsseMode(0);
        // Makes one outgoing transfer fail with this code, so the write after it can show that the
        // handle is still usable.
        sim_usb_fail_out(adapter, c.code, 1);
        std::uint8_t bytes[3] = {0x80, 0x00, 0x0B};
        FT_DWORD written = 99;
        const FT_STATUS status = ft.write(handle, bytes, 3, &written);
        // libftdi reports every failed piece alike; the engine takes it as a failed write.
        EXPECT_EQ(status, FT_IO_ERROR);
        // Starting from 99, this shows that a failed write sets the count to 0 too.
        EXPECT_EQ(written, 0u);
        // The next write goes through.
        send({0x80, 0x00, 0x0B});
        EXPECT_EQ(ft.close(handle), FT_OK);
        handle = nullptr;
    }
}

TEST_F(Ftd2xxOverUsbBridge, ABridgeUnpluggedDuringAReadEndsItWithAFailure) {
    // A minute is far longer than the test should take, so the read ends because of the unplugging
    // and not because its time ran out.
    openInMpsseMode(60000);
    auto reading = std::async(std::launch::async, [&] {
        std::uint8_t buffer[8] = {};
        FT_DWORD returned = 99;
        const FT_STATUS status = ft.read(handle, buffer, 8, &returned);
        return std::make_pair(status, returned);
    });
    // Gives the other thread time to get into its read, so that the bridge disappears while the
    // read is waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sim_usb_unplug(adapter);
    const auto [status, returned] = reading.get();
    EXPECT_EQ(status, FT_IO_ERROR);
    EXPECT_EQ(returned, 0u);
    FT_DWORD waiting = 0;
    // The failure lasts: later calls on the handle report it too. The handle itself stays open,
    // and TearDown expects closing it to succeed even without the bridge.
    EXPECT_EQ(ft.getQueueStatus(handle, &waiting), FT_IO_ERROR);
}

TEST_F(Ftd2xxOverUsbBridge, CloseReleasesTheBridgeForTheNextOpen) {
    openInMpsseMode(0);
    // Three answers are left unread on purpose, so that the queue check after reopening has
    // something it could find.
    send(echoCommands(pattern(3)));
    ASSERT_EQ(ft.close(handle), FT_OK);
    // A handle that was closed is refused with a status, so closing twice is an error the caller
    // can see.
    EXPECT_EQ(ft.close(handle), FT_INVALID_HANDLE);
    sim_ftdi_state state{};
    sim_ftdi_get_state(&state);
    EXPECT_EQ(state.open, 0);

    // Reopened, the bridge starts afresh: no answers of the last session, bit mode reset.
    ASSERT_EQ(openBySerial(kSerial, &handle), FT_OK);
    sim_ftdi_get_state(&state);
    EXPECT_EQ(state.open, 1);
    // The last session left MPSSE mode on, so this shows that the mode was reset between the two
    // sessions.
    EXPECT_EQ(state.bit_mode, FT_BITMODE_RESET);
    FT_DWORD waiting = 9;
    ASSERT_EQ(ft.getQueueStatus(handle, &waiting), FT_OK);
    EXPECT_EQ(waiting, 0u);
}

}  // namespace
