/*
 * Drives single pins of the bridge through a simulated D2XX device and compares the bytes that
 * reach it. Pins 0 to 7 are bits of the low port byte, pins from 8 on are bits of the high one.
 * Levels, directions and inputs live in the engine's port bytes and not in the pin objects, so the
 * tests look at both the commands and that shared state.
 */
#include "interface/usb/ftdi/ftdi_mpsse_pin.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "common/communication_exceptions.h"
#include "interface/usb/ftdi/sim_helpers.h"
#include "support/fake_time_source.h"

namespace {

using namespace ftdi_test;
using usb::FtdiMPSSE;
using usb::FtdiMPSSEPin;

class Pins : public ::testing::Test {
protected:
    void SetUp() override {
        sim_ftdi_reset();
        sim_ftdi_set_strict_send_immediate(1);
        engine = std::make_unique<FtdiMPSSE>();
        // Cleared last, so that the writes made while the engine opens do not show up in writes().
        sim_ftdi_clear_counters();
    }
    void TearDown() override {
        // The engine has to go while the simulated device it holds open is still in its old state;
        // only then is the device reset.
        engine.reset();
        sim_ftdi_reset();
    }
    test_support::FakeTimeSource time;
    std::unique_ptr<FtdiMPSSE> engine;
};

TEST_F(Pins, PinNumbersZeroToTwelve) {
    for (int pin : {-1, 13, 100}) {
        SCOPED_TRACE(pin);
        try {
            FtdiMPSSEPin p(*engine, pin);
            FAIL();
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Invalid pinNr");
        }
    }
    EXPECT_NO_THROW(FtdiMPSSEPin(*engine, 0));
    EXPECT_NO_THROW(FtdiMPSSEPin(*engine, 12));
}

TEST_F(Pins, SetSendsTheHalfAtOnceAndBufferedQueuesIt) {
    engine->ports().highByteDirection = 0x02;
    // Pin 9 is bit 1 of the high byte, hence the value 0x02. The unbuffered form ends with 0x87,
    // send immediate.
    FtdiMPSSEPin(*engine, 9).set(true);
    EXPECT_EQ(writes(), (std::vector<Bytes>{{0x82, 0x02, 0x02, 0x87}}));
    EXPECT_EQ(engine->ports().highByteValue, 0x02);
    EXPECT_EQ(state().high_value, 0x02);

    sim_ftdi_clear_counters();
    engine->ports().lowByteValue = 0x81;
    engine->ports().lowByteDirection = 0x0B;
    // Clearing bit 0 of 0x81 leaves 0x80: the level in bit 7 survives. The queued form carries no
    // 0x87.
    FtdiMPSSEPin(*engine, 0).set_buffered(false);
    EXPECT_TRUE(writes().empty());
    engine->flushWriteBuffer();
    EXPECT_EQ(writes(), (std::vector<Bytes>{{0x80, 0x80, 0x0B}}));
}

TEST_F(Pins, ReadTakesBothInputBytes) {
    sim_ftdi_set_input_pins(0x08, 0x00);
    FtdiMPSSEPin pin3(*engine, 3);
    EXPECT_TRUE(pin3.read());
    EXPECT_EQ(engine->ports().lowByteInput, 0x08);
    EXPECT_EQ(engine->ports().highByteInput, 0x00);
    // One read fetches both halves whichever pin asked, 0x81 for the low byte and 0x83 for the
    // high one.
    EXPECT_EQ(writes(), (std::vector<Bytes>{{0x81, 0x83, 0x87}}));
    EXPECT_FALSE(FtdiMPSSEPin(*engine, 8).get());
    // A copy and another object for the same pin see the same state.
    FtdiMPSSEPin copy = pin3;
    EXPECT_TRUE(copy.get());
    EXPECT_TRUE(static_cast<bool>(FtdiMPSSEPin(*engine, 3)));
    FtdiMPSSEPin(*engine, 3).configAsOutput(true);
    EXPECT_TRUE(copy.isOutput());
}

TEST_F(Pins, FailedUnbufferedCommandThrowsWithTheLevelAlreadyRecorded) {
    sim_ftdi_fail_call("FT_Write", 0, 1, FT_IO_ERROR);
    EXPECT_THROW(FtdiMPSSEPin(*engine, 2).set(true), usb::exception::CommunicationFailed);
    // Bit 2 is set although the write failed, so after this exception the port bytes can differ
    // from the real pins.
    EXPECT_EQ(engine->ports().lowByteValue, 0x04);
    sim_ftdi_short_write(0, 1, 2);
    EXPECT_THROW(FtdiMPSSEPin(*engine, 2).read(), usb::exception::CommunicationFailed);
}

TEST_F(Pins, WriteSetCommandFillsTheCallersBufferOnly) {
    unsigned char low = 0x01, high = 0x00;
    const unsigned char lowDirection = 0x0F, highDirection = 0x1F;
    unsigned char buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(FtdiMPSSEPin(*engine, 10).writeSetCommand(buffer, 4, true, &low, &high, &lowDirection, &highDirection),
              3u);
    EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{0x82, 0x04, 0x1F, 0xEE}));
    EXPECT_EQ(high, 0x04);
    // A size of 2 cuts the three-byte command: the 0x1F in third place is left over from the call
    // before, yet the level in `low` is still updated.
    EXPECT_EQ(FtdiMPSSEPin(*engine, 0).writeSetCommand(buffer, 2, false, &low, &high, &lowDirection, &highDirection),
              2u);
    EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{0x80, 0x00, 0x1F, 0xEE}));
    EXPECT_EQ(low, 0x00);
    EXPECT_EQ(engine->ports().highByteValue, 0);
    EXPECT_TRUE(writes().empty());
}

}  // namespace
