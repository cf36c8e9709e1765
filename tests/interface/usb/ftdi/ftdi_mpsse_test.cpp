/*
 * Tests the engine that turns queued command bytes into USB writes and collects the answers.
 * Callers queue commands with the number of answer bytes they expect, a flush sends them in
 * portions and reads those answers into a buffer, and the caller then takes them out in order of
 * arrival. After a failure the queue, the buffer and the bridge must be empty, or a late answer
 * would be taken for that of the next request. To detect this, many tests give the low and high
 * pins different levels, so the answer itself tells which read it came from.
 */
#include "interface/usb/ftdi/ftdi_mpsse.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "common/communication_exceptions.h"
#include "interface/usb/ftdi/ftdi_mpsse_pin.h"
#include "interface/usb/ftdi/sim_helpers.h"
#include "support/fake_time_source.h"

namespace {

using namespace ftdi_test;
using usb::FtdiMPSSE;
using usb::FtdiMPSSEPin;

// Builds the engine on demand, because several tests have to prepare the simulated device before
// it is opened.
class Engine : public ::testing::Test {
protected:
    void SetUp() override {
        sim_ftdi_reset();
        sim_ftdi_set_strict_send_immediate(1);
    }
    void TearDown() override {
        // Destroyed while the simulated device still has the handle open, and only then is the
        // device reset.
        engine.reset();
        sim_ftdi_reset();
    }
    FtdiMPSSE& open() {
        engine = std::make_unique<FtdiMPSSE>();
        // Drops the record of the opening sequence, so tests count only what they cause
        // themselves.
        sim_ftdi_clear_counters();
        return *engine;
    }
    /// Puts answer bytes into the bridge: pin reads of inputs (all pins inputs).
    void bridgeAnswers(FtdiMPSSE& e, std::size_t count, bool sendImmediate = true) {
        Bytes command(count, 0x81);
        if (sendImmediate) {
            command.push_back(0x87);
        }
        std::uint32_t written = 0;
        ASSERT_EQ(e.ftdi().write(command.data(), static_cast<std::uint32_t>(command.size()), &written), 0u);
    }

    test_support::FakeTimeSource time;
    std::unique_ptr<FtdiMPSSE> engine;
};

TEST_F(Engine, OpensTheBridgeInMpsseModeInTheFixedOrderAndDropsStaleBytes) {
    const Bytes stale{0x11, 0x22, 0x33};
    sim_ftdi_set_stale_bytes(stale.data(), stale.size());
    engine = std::make_unique<FtdiMPSSE>();
    // The order is part of the contract: purge first, then latency and bit mode, and last a lone
    // 0x87 with a read to collect anything still left.
    EXPECT_EQ(callLog(),
              "FT_OpenEx,FT_GetDeviceInfo,FT_Purge,FT_Purge,FT_SetLatencyTimer,FT_SetBitMode,FT_SetBitMode,"
              "FT_Write,FT_SetTimeouts,FT_Read,FT_SetTimeouts");
    EXPECT_EQ(writes(), (std::vector<Bytes>{{0x87}}));
    const auto s = state();
    EXPECT_EQ(s.bit_mode, 2);
    EXPECT_EQ(s.latency_ms, 16);
    EXPECT_EQ(s.read_timeout_ms, 100u);
    EXPECT_EQ(s.write_timeout_ms, 100u);
    // Neither waiting nor held back: the three stale bytes are gone from the bridge, and the next
    // line shows that they did not end up in the engine's buffer.
    EXPECT_EQ(s.readable + s.held, 0u);
    EXPECT_EQ(engine->bufferedResponseBytes(), 0u);
}

TEST_F(Engine, OpenFailures) {
    sim_ftdi_set_present(0);
    try {
        FtdiMPSSE e;
        FAIL() << "opened";
    } catch (const usb::exception::OpenFail& e) {
        EXPECT_STREQ(e.what(), "ZI3V connection fail");
    }
    // An absent device is tried twice before giving up.
    EXPECT_EQ(callLog(), "FT_OpenEx,FT_OpenEx");

    // One busy answer: the second attempt at once succeeds.
    sim_ftdi_set_present(1);
    sim_ftdi_fail_open(1);
    EXPECT_NO_THROW(FtdiMPSSE());

    sim_ftdi_fail_call("FT_GetDeviceInfo", 0, 1, FT_IO_ERROR);
    try {
        FtdiMPSSE e;
        FAIL() << "opened";
    } catch (const communication_interface::Exception& e) {
        EXPECT_STREQ(e.what(), "Ftdi error: 4");
    }
    // A constructor that throws gets no call of its destructor, so the handle opened before the
    // failure has to be released on the way out.
    EXPECT_EQ(state().open, 0);
}

TEST_F(Engine, FlushWriteBufferPortions) {
    struct Entry {
        std::size_t bytes;
        unsigned answers;
        bool sendImmediate;
    };
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        std::vector<std::size_t> writeSizes;
    };
    // Entries are joined until a portion is large enough, and a command is not split. With 60
    // bytes pending another entry is still added, giving 70 or 90; with 70 pending the portion is
    // closed and the next entry starts a new one. No size grows by a byte, so without expected
    // answers the send-immediate flag adds no 0x87.
    const std::vector<Case> cases = {
        {"empty", {}, {}},
        {"30+30+30", {{30, 0, true}, {30, 0, true}, {30, 0, true}}, {90}},
        {"60+10", {{60, 0, true}, {10, 0, true}}, {70}},
        {"70+10", {{70, 0, true}, {10, 0, true}}, {70, 10}},
        {"three of 3", {{3, 0, true}, {3, 0, true}, {3, 0, true}}, {9}},
    };
    // All cases share one engine, so bytes left over by one would show up in the next.
    FtdiMPSSE& e = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim_ftdi_clear_counters();
        for (const auto& entry : c.entries) {
            const Bytes command = writeOnlyCommand(entry.bytes);
            e.writeToBuffer(command.data(), static_cast<unsigned>(command.size()), entry.answers,
                            entry.sendImmediate);
        }
        e.flushWriteBuffer();
        EXPECT_EQ(writeSizes(), c.writeSizes);
        EXPECT_EQ(counters().reads, 0u);
        e.flushWriteBuffer();  // the queue is empty afterwards
        EXPECT_EQ(writeSizes(), c.writeSizes);
    }
}

TEST_F(Engine, TwelveBufferedPinCommandsGoOutInOneWriteWithoutSendImmediate) {
    FtdiMPSSE& e = open();
    for (int pin = 0; pin < 12; ++pin) {
        FtdiMPSSEPin(e, pin).set_buffered(true);
    }
    e.flushWriteBuffer();
    const auto w = writes();
    ASSERT_EQ(w.size(), 1u);
    // Twelve commands of 3 bytes each. Every command carries the level of its whole byte, so the
    // last one for each half decides: pins 0 to 7 give 0xFF, pins 8 to 11 give 0x0F.
    EXPECT_EQ(w[0].size(), 36u);
    EXPECT_EQ(std::count(w[0].begin(), w[0].end(), 0x87), 0);
    EXPECT_EQ(counters().reads, 0u);
    EXPECT_EQ(state().low_value, 0xFF);
    EXPECT_EQ(state().high_value, 0x0F);
}

TEST_F(Engine, AnAnswerWithSendImmediateIsReadRightAfterItsPortion) {
    sim_ftdi_set_input_pins(0x5A, 0xA5);
    FtdiMPSSE& e = open();
    e.writeToBuffer(Bytes{0x81, 0x83}, 2);
    e.flushWriteBuffer();
    EXPECT_EQ(writes(), (std::vector<Bytes>{{0x81, 0x83, 0x87}}));
    // The bytes are already in the engine before anyone asks for them, so the flush itself read
    // them.
    EXPECT_EQ(e.bufferedResponseBytes(), 2u);
    EXPECT_EQ(e.readNextResponse(2), (Bytes{0x5A, 0xA5}));
}

TEST_F(Engine, FlushInOneStream) {
    FtdiMPSSE& e = open();
    // 5 bytes with 3 answers: 6 bytes written, exactly 3 read.
    const Bytes five{0x81, 0x83, 0x81, 0x85, 0x85};
    // Three of the five commands read pins; 0x85 answers nothing. The sixth byte written is the
    // closing 0x87.
    e.writeToBuffer(five.data(), 5, 3, false);
    e.flushWriteBufferInOneStream();
    EXPECT_EQ(writeSizes(), (std::vector<std::size_t>{6}));
    EXPECT_EQ(writes()[0].back(), 0x87);
    EXPECT_EQ(e.bufferedResponseBytes(), 3u);
    e.readNextResponse(3);

    sim_ftdi_clear_counters();
    const Bytes hundred = writeOnlyCommand(100);
    const Bytes forty = writeOnlyCommand(40);
    e.writeToBuffer(hundred.data(), 100, 0, false);
    e.writeToBuffer(forty.data(), 40, 0, false);
    e.flushWriteBufferInOneStream();
    // The first entry fills a portion by itself. Only the last portion gets the send-immediate,
    // which makes it 41 instead of 40.
    EXPECT_EQ(writeSizes(), (std::vector<std::size_t>{100, 41}));

    // More than 384 answer bytes: a send-immediate closes the portion that crosses, and its
    // answers are read before the next portion goes out.
    sim_ftdi_clear_counters();
    // The answers add up to 200, then 400, which crosses 384 in the second portion, so that one is
    // closed with 0x87 and read. The last 10 get their own 0x87, and all 410 answers end up in the
    // buffer.
    const Bytes reads200(200, 0x81);
    e.writeToBuffer(reads200.data(), 200, 200, false);
    e.writeToBuffer(reads200.data(), 200, 200, false);
    e.writeToBuffer(reads200.data(), 10, 10, false);
    e.flushWriteBufferInOneStream();
    const auto w = writes();
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0].size(), 200u);
    EXPECT_EQ(w[1].size(), 201u);
    EXPECT_EQ(w[1].back(), 0x87);
    EXPECT_EQ(w[2].size(), 11u);
    EXPECT_EQ(e.bufferedResponseBytes(), 410u);
}

TEST_F(Engine, ReadNextResponseHandsOutBytesInArrivalOrder) {
    sim_ftdi_set_input_pins(0x01, 0);
    FtdiMPSSE& e = open();
    bridgeAnswers(e, 5);
    e.readInBuffer(5);
    EXPECT_EQ(e.readNextResponse(2).size(), 2u);
    EXPECT_EQ(e.bufferedResponseBytes(), 3u);
    e.purgeReadBuffer();

    // 1 buffered, 4 waiting in the bridge: returns the buffered and the first waiting byte.
    bridgeAnswers(e, 1);
    e.readInBuffer(1);
    // The level changes between the two reads, so each byte tells whether it came from the buffer
    // or from the bridge.
    sim_ftdi_set_input_pins(0x02, 0);
    bridgeAnswers(e, 4);
    EXPECT_EQ(e.readNextResponse(2), (Bytes{0x01, 0x02}));
    // All four waiting bytes were fetched although only one was needed; the other three stay
    // buffered for later calls.
    EXPECT_EQ(e.bufferedResponseBytes(), 3u);
    e.purgeReadBuffer();

    // 0 bytes with an empty buffer: what waits in the bridge moves into the buffer.
    bridgeAnswers(e, 4);
    EXPECT_TRUE(e.readNextResponse(0).empty());
    EXPECT_EQ(e.bufferedResponseBytes(), 4u);
    EXPECT_EQ(e.readLastResponse().size(), 4u);
}

TEST_F(Engine, ResponseTimeoutWaitsFiveHundredPollsAndNoLateAnswerReachesTheNextRequest) {
    sim_ftdi_set_input_pins(0x11, 0x22);
    FtdiMPSSE& e = open();
    bridgeAnswers(e, 1, false);  // held: no send-immediate
    const auto before = time.slept();
    try {
        e.readNextResponse(1);
        FAIL() << "no time-out";
    } catch (const usb::exception::Timeout& ex) {
        EXPECT_STREQ(ex.what(), "Ftdi wait for response data timeout");
    }
    // 500 polls with a sleep of 1 ms between them make 499 sleeps. The fake time source lets the
    // test measure this without really waiting.
    EXPECT_EQ(time.slept() - before, std::chrono::milliseconds(499));
    // The late answer of the failed request is gone; the next one gets its own.
    const Bytes next{0x87, 0x83, 0x87};
    std::uint32_t written = 0;
    e.ftdi().write(next.data(), 3, &written);
    EXPECT_EQ(e.readNextResponse(1), (Bytes{0x22}));

    // Answers that never come: after the first full wait, later waits give the bridge only a
    // little more than its latency period, until it answers again.
    sim_ftdi_drop_answers(1);
    // The wait starts at its full length again because the request above was answered in between.
    // The second one is cut to 19 ms, just above the 16 ms latency set on opening, so a silent
    // bridge does not cost half a second per request.
    for (const auto wait : {std::chrono::milliseconds(499), std::chrono::milliseconds(19)}) {
        e.writeToBuffer(Bytes{0x81}, 1);
        e.flushWriteBuffer();
        const auto start = time.slept();
        EXPECT_THROW(e.readNextResponse(1), communication_interface::Exception);
        EXPECT_EQ(time.slept() - start, wait);
    }
    sim_ftdi_drop_answers(0);
    e.writeToBuffer(Bytes{0x83}, 1);
    e.flushWriteBuffer();
    // One answer is enough to bring back the full wait, which the timing at the end confirms.
    EXPECT_EQ(e.readNextResponse(1), (Bytes{0x22}));
    bridgeAnswers(e, 1, false);
    const auto start = time.slept();
    EXPECT_THROW(e.readNextResponse(1), communication_interface::Exception);
    EXPECT_EQ(time.slept() - start, std::chrono::milliseconds(499));
}

TEST_F(Engine, FailedOrShortFlushEmptiesTheQueueAndForgetsEarlierAnswers) {
    sim_ftdi_set_input_pins(0x11, 0x22);
    FtdiMPSSE& e = open();
    for (int fault = 0; fault < 2; ++fault) {
        SCOPED_TRACE(fault);
        // The first portion (with an answer) goes out, the second write fails.
        e.writeToBuffer(writeOnlyCommand(70), 0);
        e.writeToBuffer(Bytes{0x81}, 1);
        e.writeToBuffer(writeOnlyCommand(70), 0);
        if (fault == 0) {
            // The first argument after the name is the number of calls let through, so the first
            // write succeeds and the second fails.
            sim_ftdi_fail_call("FT_Write", 1, 1, FT_IO_ERROR);
        } else {
            sim_ftdi_short_write(1, 1, 2);  // the answered command goes out, the rest not
        }
        sim_ftdi_clear_counters();
        EXPECT_THROW(e.flushWriteBuffer(), usb::exception::CommunicationFailed);
        // The bridge's transmit side is purged, so no part of a command waits for its rest.
        EXPECT_NE(callLog().find("FT_Purge"), std::string::npos);
        // Cleared so that the flush below is judged alone: it must not send the part of the queue
        // that failed.
        sim_ftdi_clear_counters();
        e.flushWriteBuffer();
        EXPECT_TRUE(writes().empty());
        EXPECT_EQ(e.bufferedResponseBytes(), 0u);
        e.writeToBuffer(Bytes{0x83}, 1);
        e.flushWriteBuffer();
        // 0x22 comes from the high pins. A leftover answer of the failed 0x81 would be 0x11.
        EXPECT_EQ(e.readNextResponse(1), (Bytes{0x22}));
    }
}

TEST_F(Engine, AFailedQueueStatusOrAFailedOrShortReadIsAUsbFailureAndLeavesNoAnswerForTheNextRequest) {
    sim_ftdi_set_input_pins(0x11, 0x22);
    FtdiMPSSE& e = open();
    // The fault is a plain function pointer, which the lambdas in the table convert to because
    // they capture nothing.
    struct Case {
        const char* name;
        void (*fault)();
        const char* text;
    };
    const Case cases[] = {
        {"queue status fails", [] { sim_ftdi_fail_call("FT_GetQueueStatus", 0, 1, FT_IO_ERROR); },
         "Ftdi error: 4"},
        {"read fails", [] { sim_ftdi_fail_call("FT_Read", 0, 1, FT_OTHER_ERROR); }, "Ftdi error: 18"},
        // Fewer bytes than were reported waiting: no answer is made up of the bytes that did not come.
        {"read hands out 1 of 2 bytes", [] { sim_ftdi_short_read(0, 1, 1); }, "Ftdi read fail"},
        {"read hands out no byte", [] { sim_ftdi_short_read(0, 1, 0); }, "Ftdi read fail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two answers of 0x11 wait in the bridge before the fault strikes, so there is something
        // to lose or to mix up.
        bridgeAnswers(e, 2);
        c.fault();
        try {
            e.readNextResponse(2);
            FAIL();
        } catch (const usb::exception::CommunicationFailed& ex) {
            EXPECT_STREQ(ex.what(), c.text);
        }
        // The answers of the failed request were purged: the next request gets its own.
        e.writeToBuffer(Bytes{0x83}, 1);
        e.flushWriteBuffer();
        EXPECT_EQ(e.readNextResponse(1), (Bytes{0x22}));
    }
}

TEST_F(Engine, AnExchangeLeftByAnExceptionLeavesNothingForTheNextOne) {
    sim_ftdi_set_input_pins(0x11, 0x22);
    FtdiMPSSE& e = open();
    const FtdiMPSSE::PortBytes before = e.ports();
    for (const bool sent : {false, true}) {
        SCOPED_TRACE(sent ? "answers waiting in the bridge" : "commands still queued");
        try {
            // The guard needs a name: an unnamed temporary would end with this statement. It is
            // destroyed while the exception unwinds the block, so its clean-up is done before the
            // checks after the catch.
            const FtdiMPSSE::Exchange exchange(e);
            // Changes direction and level in the recorded port bytes, which must return to
            // `before` since the commands may never have reached the pins.
            FtdiMPSSEPin(e, 3).configAsOutput(true);
            FtdiMPSSEPin(e, 3).set_buffered(true);
            e.writeToBuffer(Bytes{0x81}, 1);
            if (sent) {
                e.flushWriteBuffer();
            }
            // Stands for a failure that does not come from USB: the guard has to clean up for
            // exceptions of other kinds too.
            throw std::bad_alloc();
        } catch (const std::bad_alloc&) {
        }
        EXPECT_EQ(e.ports().lowByteValue, before.lowByteValue);
        EXPECT_EQ(e.ports().lowByteDirection, before.lowByteDirection);
        EXPECT_EQ(e.bufferedResponseBytes(), 0u);
        sim_ftdi_clear_counters();
        e.flushWriteBuffer();
        EXPECT_TRUE(writes().empty());
        e.writeToBuffer(Bytes{0x83}, 1);
        e.flushWriteBuffer();
        EXPECT_EQ(e.readNextResponse(1), (Bytes{0x22}));
    }
}

TEST_F(Engine, ResetReturnsToTheOpenedState) {
    FtdiMPSSE& e = open();
    FtdiMPSSEPin(e, 4).configAsOutput(true);
    // Left in the queue on purpose; the flush after the reset shows that it was dropped.
    FtdiMPSSEPin(e, 4).set_buffered(true);
    bridgeAnswers(e, 2);
    e.readInBuffer(2);
    e.resetDevice();
    EXPECT_EQ(e.ports().lowByteValue, 0);
    EXPECT_EQ(e.ports().lowByteDirection, 0);
    EXPECT_EQ(e.bufferedResponseBytes(), 0u);
    // The first write and read come from the test's own preparation. The reset starts at
    // FT_ResetDevice and repeats the opening steps without FT_OpenEx, so the handle stays open.
    EXPECT_EQ(callLog(),
              "FT_Write,FT_Read,FT_ResetDevice,FT_Purge,FT_SetLatencyTimer,FT_SetBitMode,"
              "FT_SetBitMode,FT_Write,FT_SetTimeouts,FT_Read,FT_SetTimeouts");
    sim_ftdi_clear_counters();
    e.flushWriteBuffer();
    EXPECT_TRUE(writes().empty());

    // If the reset call itself fails, the error is that of a failed opening and not the numbered
    // text used for other calls.
    sim_ftdi_fail_call("FT_ResetDevice", 0, 1, FT_IO_ERROR);
    try {
        e.resetDevice();
        FAIL();
    } catch (const usb::exception::OpenFail& ex) {
        EXPECT_STREQ(ex.what(), "Device reset failed");
    }
}

TEST_F(Engine, VersionAndSerialTexts) {
    sim_ftdi_set_versions(0x00030215, 0x00021214);
    sim_ftdi_set_serial("ZI3V4711");
    FtdiMPSSE& e = open();
    // The two versions are formatted differently. The library version prints each byte in decimal,
    // so 0x15 becomes 21; the driver version prints the hexadecimal digits as they are, so 0x14
    // stays 14.
    EXPECT_EQ(FtdiMPSSE::getDriverVersionString(), "3.2.21");
    EXPECT_EQ(e.getCurrentDriverVersionString(), "02.12.14");
    EXPECT_EQ(e.getSerialString(), "ZI3V4711");
    // The serial number was read successfully just before, so an exception now shows that every
    // call asks the device again.
    sim_ftdi_fail_call("FT_GetDeviceInfo", 0, 1, FT_IO_ERROR);
    EXPECT_THROW(e.getSerialString(), communication_interface::Exception);
}

TEST(EngineClock, DivisorsAndDelays) {
    EXPECT_EQ(FtdiMPSSE::clockFrequencyForClockDivisorParameter(0), 6e6);
    EXPECT_EQ(FtdiMPSSE::clockFrequencyForClockDivisorParameter(5), 1e6);
    // The nearest step is measured in hertz: 2.4 MHz is 0.4 from 2 MHz and 0.6 from 3 MHz, hence
    // divisor 2. Values beyond the range end at 0 or 65535, and zero, negative and infinite input
    // gives 0.
    const std::pair<double, unsigned short> nearest[] = {
        {1e6, 5}, {6e6, 0}, {3e6, 1}, {0, 0}, {-1e6, 0}, {50, 65535}, {12e6, 0}, {2.4e6, 2}, {1.0 / 0.0, 0},
    };
    for (const auto& [frequency, divisor] : nearest) {
        SCOPED_TRACE(frequency);
        EXPECT_EQ(FtdiMPSSE::nearestClockDivisorParameter(frequency), divisor);
    }
    // The first value is the divisor, the second the number of clocks; no delay means no clocks.
    EXPECT_EQ(FtdiMPSSE::optimalDelayClockParameter(0), std::make_tuple(0, 0u));
    // 0.1 s is beyond the slowest clock: the most cycles of it come nearest.
    EXPECT_EQ(FtdiMPSSE::optimalDelayClockParameter(0.1), std::make_tuple(65535, 8u));
}

}  // namespace
