/*
 * Checks the SPI master and its slave on top of the engine by comparing the command bytes sent to
 * a simulated bridge, whose selected device loops data back. A slave keeps its own clock, which
 * reaches the bus with its next transfer, while the mode is written to the pins at once. Messages
 * go out singly, paced to a frequency, in two groups with a pause between, write-only, or as an
 * array of descriptors. Pauses are made of dummy clocks, so their lengths follow from the bus
 * clock. Input that is refused must leave nothing sent.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/communication_exceptions.h"
#include "interface/usb/ftdi/spi_fixture.h"

namespace {

using namespace ftdi_test;
using Words = std::vector<unsigned char>;

// Joins all writes, for tests that care about the order of the bytes but not about how they were
// split into USB writes.
Bytes allWritten() {
    Bytes out;
    for (const auto& w : writes()) {
        out.insert(out.end(), w.begin(), w.end());
    }
    return out;
}

TEST(SpiBusSetUp, ClockAndDataOutLowOutputsDataInAnInputAt6MHz) {
    test_support::FakeTimeSource time;
    sim_ftdi_reset();
    {
        // The inner scope ends the master before the engine, and both before the simulated device
        // is reset.
        usb::FtdiMPSSE engine;
        sim_ftdi_clear_counters();
        usb::FtdiMPSSESpiMode master(engine);
        // Direction 0x03 makes bits 0 and 1 outputs, clock and data out, and leaves bit 2, data
        // in, an input.
        const Bytes pinsLow{0x80, 0x00, 0x03, 0x87};
        EXPECT_EQ(writes(),
                  (std::vector<Bytes>{pinsLow, pinsLow, pinsLow, {0x86, 0x00, 0x00, 0x85}, pinsLow}));
        EXPECT_EQ(master.clockDivisor(), 0);
        EXPECT_THROW(master.getSlave(0), std::out_of_range);
    }
    sim_ftdi_reset();
}

TEST_F(SpiBus, ClockDivisorTable) {
    // The bus runs at 6 MHz / (divisor + 1): 1 MHz gives 5, and 65535 gives the slowest clock,
    // about 91.55 Hz. The last entry is half a hertz off and still accepted.
    const std::pair<double, unsigned> table[] = {
        {6000000, 0}, {3000000, 1}, {1000000, 5}, {91.552734375, 65535}, {6000000.5, 0},
    };
    for (const auto& [hertz, divisor] : table) {
        SCOPED_TRACE(hertz);
        master->setClockFrequency(hertz);
        EXPECT_EQ(master->clockDivisor(), divisor);
        EXPECT_EQ(state().clock_divisor, divisor);
    }
    sim_ftdi_clear_counters();
    // 5 MHz lies between the steps of 6 and 3 MHz. The other two miss a step by 1 Hz and 1.5 Hz,
    // so a deviation of a full hertz is already too much.
    for (double refused : {5000000.0, 6000001.0, 2000000.0 + 1.5}) {
        SCOPED_TRACE(refused);
        try {
            master->setClockFrequency(refused);
            FAIL();
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "setMasterClock frequency not supported");
        }
        // The slave refuses when the value is set, not later when a transfer would use it.
        EXPECT_THROW(slave->setClockFrequency(refused), std::invalid_argument);
    }
    master->setClockFrequency(6000000);  // already so: nothing is sent
    // Also covers the refused values above: none of them sent a command.
    EXPECT_TRUE(writes().empty());
    // Rounding goes to the nearest step, 6 MHz being 1 MHz away and 3 MHz being 2 MHz away.
    EXPECT_EQ(master->roundClockFrequency(5000000), 6000000);
    EXPECT_EQ(master->nearestPossibleClockFrequencyValueIterator(1000000).getCode(), 5u);

    sim_ftdi_fail_call("FT_Write", 0, 1, FT_IO_ERROR);
    EXPECT_THROW(master->setClockFrequency(1000000), usb::exception::CommunicationFailed);
    // The divisor is recorded only after the write succeeded, so a later call with the same
    // frequency tries again instead of taking it as done.
    EXPECT_EQ(master->clockDivisor(), 0);
}

TEST_F(SpiBus, ASlaveClockReachesTheBusWithItsNextTransfer) {
    slave->setClockFrequency(1000000);
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(slave->getClockFrequency(), 1000000);
    slave->transfer(Words{0x42}, true);
    // The divisor command is a write of its own ahead of the message, low byte first.
    EXPECT_EQ(writes().front(), (Bytes{0x86, 0x05, 0x00}));
    EXPECT_EQ(master->clockDivisor(), 5);
}

TEST_F(SpiBus, SingleMessage) {
    EXPECT_TRUE(slave->transfer(Words{}, true).empty());
    EXPECT_TRUE(writes().empty());

    EXPECT_EQ(slave->transfer(Words{0xA1, 0xB2}, true), (Words{0xA1, 0xB2}));
    // The send-immediate stands before the deselect: the answers are complete once the data is
    // clocked, and deselecting produces none.
    EXPECT_EQ(writes(),
              (std::vector<Bytes>{concat({kSelect, {0x35, 0x01, 0x00, 0xA1, 0xB2, 0x87}, kDeselect})}));
    EXPECT_FALSE(slave->isSlaveSelected());

    Words longest(65535);
    for (std::size_t i = 0; i < longest.size(); ++i) {
        // A step of 7 makes neighbouring bytes differ, so a lost or swapped byte in the long reply
        // would be noticed.
        longest[i] = static_cast<unsigned char>(i * 7);
    }
    EXPECT_EQ(slave->transfer(longest, true), longest);
    sim_ftdi_clear_counters();
    try {
        // This call stops at 65535 bytes, one less than the length field could express.
        slave->transfer(Words(65536), true);
        FAIL();
    } catch (const usb::exception::CommunicationFailed& e) {
        EXPECT_STREQ(e.what(), "SPI frame to large");
    }
    EXPECT_TRUE(writes().empty());
}

TEST_F(SpiBus, PacedMessages) {
    const std::vector<Words> messages{{1, 2, 3, 4}, {5, 6, 7, 8}};
    // A negative frequency means no pacing. The result also serves as the reference for the other
    // unpaced cases below.
    EXPECT_EQ(slave->transfers(messages, -1), messages);
    const Bytes unpaced = allWritten();
    EXPECT_EQ(unpaced, concat({kSelect,
                               {0x35, 0x03, 0x00, 1, 2, 3, 4, 0x87},
                               kDeselect,
                               kSelect,
                               {0x35, 0x03, 0x00, 5, 6, 7, 8, 0x87},
                               kDeselect}));

    // 1000 messages a second at 6 MHz: 5932 clocks between them.
    sim_ftdi_clear_counters();
    // A period is 6000 clocks; 32 go to the 4 data bytes and 36 to selecting and deselecting,
    // which leaves 5932.
    const auto clocksBefore = sim_ftdi_bus_clocks();
    EXPECT_EQ(slave->transfers(messages, 1000), messages);
    EXPECT_EQ(allWritten(), concat({kSelect,
                                    {0x35, 0x03, 0x00, 1, 2, 3, 4, 0x87},
                                    kDeselect,
                                    pauseCommands(5932),
                                    kSelect,
                                    {0x35, 0x03, 0x00, 5, 6, 7, 8, 0x87},
                                    kDeselect}));
    // 5932 clocks are 741 whole bytes and 4 bits: a 3-byte header with its 741 bytes, then one
    // 3-byte command for the remaining bits.
    EXPECT_EQ(pauseCommands(5932).size(), 3u + 741u + 3u);
    // The two messages take 64 clocks. The pause comes once, between them and not after the last.
    EXPECT_EQ(sim_ftdi_bus_clocks() - clocksBefore, 64u + 5932u);
    EXPECT_EQ(state().read_timeout_ms, 100u);

    // No pause for a frequency of 0, an infinite one, or a period shorter than the message.
    for (double frequency : {0.0, 1.0 / 0.0, 1e6}) {
        SCOPED_TRACE(frequency);
        sim_ftdi_clear_counters();
        slave->transfers(messages, frequency);
        EXPECT_EQ(allWritten(), unpaced);
    }
}

TEST_F(SpiBus, WriteOnlyMessagesReadNothingAndLeaveTheReadTimeoutAtZero) {
    slave->writeOnlyTransfers({{1, 2}, {3}});
    // 0x11 clocks data out without reading any in, so no answer is due and no 0x87 is needed.
    EXPECT_EQ(
        allWritten(),
        concat({kSelect, {0x11, 0x01, 0x00, 1, 2}, kDeselect, kSelect, {0x11, 0x00, 0x00, 3}, kDeselect}));
    EXPECT_EQ(counters().reads, 0u);
    // A read time-out still at 0 shows that this path does not set one, while the write time-out
    // is set as usual.
    EXPECT_EQ(state().read_timeout_ms, 0u);
    EXPECT_EQ(state().write_timeout_ms, 100u);

    slave->setSpiMode(spi::Mode::Mode2);
    sim_ftdi_clear_counters();
    slave->writeOnlyTransfers({{1}, {2}}, 1000);
    const Bytes w = allWritten();
    // Mode 2 (clock idling high): data and pause bytes with 0x10, pause bits with 0x12;
    // 6000 - 8 - 36 = 5956 clocks.
    const Bytes select2{0x80, 0x01, 0x0B};
    // Bit 0 is the clock, high in both states for mode 2; bit 3 is the select line, high when
    // released.
    const Bytes deselect2{0x80, 0x09, 0x0B};
    EXPECT_EQ(w, concat({select2,
                         {0x10, 0x00, 0x00, 1},
                         deselect2,
                         pauseCommands(5956, 0x10, 0x12),
                         select2,
                         {0x10, 0x00, 0x00, 2},
                         deselect2}));
}

TEST_F(SpiBus, TransfersWithPause) {
    // The pause stands only between the two groups: 20 us at 6 MHz are 120 clocks, with nothing
    // taken off for select and deselect. Replies come back as one list, first group first.
    const auto replies = slave->transfersWithPause({{1}, {2, 3}}, 20e-6, {{4}});
    EXPECT_EQ(replies, (std::vector<Words>{{1}, {2, 3}, {4}}));
    EXPECT_EQ(allWritten(), concat({kSelect,
                                    {0x35, 0x00, 0x00, 1, 0x87},
                                    kDeselect,
                                    kSelect,
                                    {0x35, 0x01, 0x00, 2, 3, 0x87},
                                    kDeselect,
                                    pauseCommands(120),
                                    kSelect,
                                    {0x35, 0x00, 0x00, 4, 0x87},
                                    kDeselect}));
}

TEST_F(SpiBus, DelayClockCommands) {
    // 20 us are 120 clocks or 15 bytes: 3 bytes of header plus 15 of zeros. The length field says
    // 0x0E, one less than 15.
    EXPECT_EQ(slave->calculateMinimumBufferSizeForDelayClocksCommandsFromTime(20e-6), 18u);
    unsigned char buffer[32];
    EXPECT_EQ(slave->generateDelayClocksCommandsFromTime(buffer, sizeof buffer, 20e-6), 18u);
    Bytes expected{0x15, 0x0E, 0x00};
    expected.resize(18, 0x00);
    EXPECT_EQ(Bytes(buffer, buffer + 18), expected);

    // 126 clocks: 15 bytes and 6 bits.
    EXPECT_EQ(slave->generateDelayClocksCommandsFromTime(buffer, sizeof buffer, 21e-6), 21u);
    // The 6 bits left over need a second command, whose length field again holds the count minus
    // one.
    EXPECT_EQ(Bytes(buffer + 18, buffer + 21), (Bytes{0x17, 0x05, 0x00}));

    // 1 ns is 0.006 of a clock and rounds to none. With nothing to write, a null buffer of size 0
    // is accepted.
    for (double none : {0.0, -1.0, 1e-9}) {
        EXPECT_EQ(slave->calculateMinimumBufferSizeForDelayClocksCommandsFromTime(none), 0u);
        EXPECT_EQ(slave->generateDelayClocksCommandsFromTime(nullptr, 0, none), 0u);
    }
    try {
        // One byte less than the 18 needed: the call throws rather than write part of a command.
        slave->generateDelayClocksCommandsFromTime(buffer, 17, 20e-6);
        FAIL();
    } catch (const std::overflow_error& e) {
        EXPECT_STREQ(e.what(), "Buffer size to small");
    }
    // Longer than one length field holds: split, never cut.
    const unsigned size = slave->calculateMinimumBufferSizeForDelayClocksCommandsFromTime(0.1);
    // 0.1 s are 600000 clocks or 75000 bytes. One command holds at most 65536, so two headers of 3
    // bytes are needed.
    EXPECT_EQ(size, 75000u + 2 * 3u);
    std::vector<unsigned char> big(size);
    EXPECT_EQ(slave->generateDelayClocksCommandsFromTime(big.data(), size, 0.1), size);
    EXPECT_EQ(Bytes(big.begin(), big.begin() + 3), (Bytes{0x15, 0xFF, 0xFF}));
    // The second header follows 3 + 65536 bytes in. It covers the other 9464 bytes, and 9463 is
    // 0x24F7.
    EXPECT_EQ(Bytes(big.begin() + 65539, big.begin() + 65542), (Bytes{0x15, 0xF7, 0x24}));
}

TEST_F(SpiBus, MessageArray) {
    const unsigned char tx1[] = {0x0A, 0x0B};
    const unsigned char tx2[] = {0x0C};
    unsigned char rx2[1] = {0};
    unsigned char rx3[2] = {0, 0};
    spi::Transfer transfers[4];
    transfers[0].txData = tx1;
    transfers[0].length = 2;
    transfers[0].toggleSlaveSelect = true;
    transfers[0].pauseAfter = 20e-6;
    transfers[1] = {};  // neither buffer: skipped, not counted
    transfers[1].length = 5;
    transfers[2].txData = tx2;
    transfers[2].rxData = rx2;
    transfers[2].length = 1;
    transfers[2].toggleSlaveSelect = true;
    transfers[3].rxData = rx3;
    transfers[3].length = 2;
    transfers[3].toggleSlaveSelect = true;

    EXPECT_EQ(slave->transferMessage(transfers, 4), 3u);
    Bytes delay{0x15, 0x0E, 0x00};
    delay.resize(18, 0x00);
    // The buffers that are set pick the command: tx alone gives 0x15, both give 0x35, rx alone
    // gives 0x25 with no data bytes behind it. The pause of the first entry follows its deselect,
    // and one 0x87 closes the whole array.
    EXPECT_EQ(allWritten(), concat({kSelect,
                                    {0x15, 0x01, 0x00, 0x0A, 0x0B},
                                    kDeselect,
                                    delay,
                                    kSelect,
                                    {0x35, 0x00, 0x00, 0x0C},
                                    kDeselect,
                                    kSelect,
                                    {0x25, 0x01, 0x00},
                                    kDeselect,
                                    {0x87}}));
    EXPECT_EQ(rx2[0], 0x0C);
    // Read-only: the data-out line stays low, so the loop-back device answers 0.
    EXPECT_EQ(rx3[0], 0x00);

    // Only sends: nothing is read.
    sim_ftdi_clear_counters();
    // Entry 0 is sent and entry 1 skipped, hence a count of 1.
    EXPECT_EQ(slave->transferMessage(transfers, 2), 1u);
    EXPECT_EQ(counters().reads, 0u);
}

TEST_F(SpiBus, RefusedMessageArraysQueueNothing) {
    const unsigned char tx[] = {1};
    struct Case {
        std::uint32_t wordLength;
        std::uint8_t wordSize;
        std::uint8_t rxWordSize;
        std::uint32_t length;
        const char* text;
    };
    // Each row breaks one property of the second entry. The first entry is valid, so an
    // implementation that checked and queued entry by entry would leave it behind in the queue.
    const Case cases[] = {
        {16, 1, 1, 1, "SPI word length not supported"},
        {8, 2, 1, 1, "SPI word size not supported"},
        {8, 1, 2, 1, "SPI word size not supported"},
        {8, 1, 1, 65537, "SPI frame to large"},
    };
    unsigned char rx[1];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        spi::Transfer transfers[2];
        transfers[0].txData = tx;
        transfers[0].length = 1;
        transfers[0].toggleSlaveSelect = true;
        transfers[1].txData = tx;
        transfers[1].rxData = rx;
        transfers[1].length = c.length;
        transfers[1].wordLength = c.wordLength;
        transfers[1].wordSize = c.wordSize;
        transfers[1].rxWordSize = c.rxWordSize;
        try {
            slave->transferMessage(transfers, 2);
            FAIL();
        } catch (const usb::exception::CommunicationFailed& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
        // The flush would send whatever the refused call had queued, so an empty result proves the
        // queue was untouched.
        engine->flushWriteBuffer();
        EXPECT_TRUE(writes().empty());
    }
}

TEST_F(SpiBus, ModesZeroAndTwo) {
    slave->setSpiMode(spi::Mode::Mode2);
    // Mode 2 idles the clock high, so bit 0 joins bit 3, the released select line, to give 0x09.
    EXPECT_EQ(writes(), (std::vector<Bytes>{{0x80, 0x09, 0x0B, 0x87}}));
    EXPECT_EQ(slave->getSpiModeOpCodePart(), 0x00);
    sim_ftdi_clear_counters();
    // Setting the mode already in use sends nothing.
    slave->setSpiMode(spi::Mode::Mode2);
    EXPECT_TRUE(writes().empty());
    slave->transfer(Words{0x5A}, false);
    // The mode's part is combined with the base command 0x30: 0x00 for mode 2 gives 0x30, and 0x05
    // for mode 0 gives the 0x35 seen in the other tests. Passing false leaves the select line
    // alone, so the data command comes first.
    EXPECT_EQ(writes().front(), (Bytes{0x30, 0x00, 0x00, 0x5A, 0x87}));
    for (spi::Mode refused : {spi::Mode::Mode1, spi::Mode::Mode3}) {
        try {
            slave->setSpiMode(refused);
            FAIL();
        } catch (const usb::exception::CommunicationFailed& e) {
            EXPECT_STREQ(e.what(), "SPI mode not supported");
        }
    }
    // Set on the master and read back through the slave: the mode belongs to the bus they share.
    master->setSpiMode(spi::Mode::Mode0);
    EXPECT_EQ(slave->getSpiModeOpCodePart(), 0x05);
    EXPECT_EQ(state().low_value & 0x01, 0);
}

TEST_F(SpiBus, SelectPolarity) {
    // Not inverted means active high: selecting raises bit 3 (0x08) and deselecting clears it.
    slave->setSlaveSelectInverted(false);
    EXPECT_FALSE(slave->isSlaveSelectInverse());
    slave->selectSlave();
    EXPECT_TRUE(slave->isSlaveSelected());
    EXPECT_EQ(writes().back(), (Bytes{0x80, 0x08, 0x0B, 0x87}));
    slave->deselectSlave();
    EXPECT_EQ(writes().back(), (Bytes{0x80, 0x00, 0x0B, 0x87}));
    master->setSlaveSelectInverted(true);
    EXPECT_TRUE(slave->isSlaveSelectInverse());
    EXPECT_EQ(master->getSlaves(), (std::vector<spi::Slave<unsigned char, 8u, true>*>{slave}));
    EXPECT_EQ(slave->getSlaveSelectPin(), selectPin.get());
}

TEST_F(SpiBus, ResetKeepsTheBusAtTheSlavesClock) {
    slave->setClockFrequency(1000000);
    slave->setSpiMode(spi::Mode::Mode2);
    // This transfer brings the slave's clock to the bus, so there is a divisor other than the
    // default to restore after the reset.
    slave->transfer(Words{1}, true);
    slave->resetDevice();
    EXPECT_EQ(state().clock_divisor, 5);
    EXPECT_EQ(master->clockDivisor(), 5);
    EXPECT_EQ(state().low_value & 0x01, 0x01);  // clock idles high in mode 2
    EXPECT_EQ(state().bit_mode, 2);
    EXPECT_EQ(slave->transfer(Words{7, 8}, false), (Words{0xFF, 0xFF}));  // select released by the reset
}

}  // namespace
