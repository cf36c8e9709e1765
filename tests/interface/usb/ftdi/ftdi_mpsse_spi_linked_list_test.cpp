/*
 * Sends chains of SPI messages through a simulated bridge whose device loops data back, so a
 * correct transfer leaves rx equal to tx. One entry point follows the `next` pointers to the end,
 * the other takes the number of nodes to send. Both return 1 for success and 0 when there is no
 * message, and both collect the whole chain into one write closed by a single send-immediate. The
 * tests pin down the exact bytes, the time-outs derived from the chain's duration, and that a bad
 * chain is refused before its first byte goes out.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/communication_exceptions.h"
#include "interface/usb/ftdi/spi_fixture.h"

namespace {

using namespace ftdi_test;

/// A list of messages with their buffers; tx bytes count up from `first`.
struct List {
    // The outer vectors get their final size first, because messages and nodes keep pointers into
    // them. Each tx buffer is filled before its data() is taken, as push_back may move it. The
    // pointers refer to this object's own vectors, so a copy of a List would still point into the
    // original.
    List(const std::vector<std::size_t>& lengths, double slot, unsigned char first = 1) {
        tx.resize(lengths.size());
        rx.resize(lengths.size());
        messages.resize(lengths.size());
        nodes.resize(lengths.size());
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            for (std::size_t k = 0; k < lengths[i]; ++k) {
                tx[i].push_back(first++);
            }
            // 0xEE marks bytes that were not received; the tests look for it to prove that a
            // buffer was left alone.
            rx[i].assign(lengths[i], 0xEE);
            messages[i] = {tx[i].data(), rx[i].data(), static_cast<std::uint32_t>(lengths[i])};
            nodes[i].message = &messages[i];
            nodes[i].timeSlot = slot;
            nodes[i].next = i + 1 < lengths.size() ? &nodes[i + 1] : nullptr;
        }
    }
    spi::Master_Transfer* head() { return nodes.data(); }
    std::vector<Bytes> tx, rx;
    std::vector<spi::Message> messages;
    std::vector<spi::Master_Transfer> nodes;
};

using LinkedList = SpiBus;

TEST_F(LinkedList, NothingToSend) {
    EXPECT_EQ(slave->transfer(static_cast<spi::Master_Transfer*>(nullptr)), 0);
    spi::Master_Transfer empty;
    EXPECT_EQ(slave->transfer(&empty), 0);
    EXPECT_EQ(slave->transferFirstMessageMultiple(nullptr, 3), 0);
    List list({2}, 0);
    // A valid list with a count of 0 is a success with nothing to do, unlike the missing lists
    // above, which give 0.
    EXPECT_EQ(slave->transferFirstMessageMultiple(list.head(), 0), 1);
    EXPECT_TRUE(writes().empty());
}

TEST_F(LinkedList, MessagesWithoutGapsGoOutInOneWrite) {
    List list({2, 3}, 0);
    EXPECT_EQ(slave->transfer(list.head()), 1);
    // The length field holds the byte count minus one, low byte first: 2 bytes give 0x01 0x00 and
    // 3 bytes give 0x02 0x00.
    EXPECT_EQ(writes(), (std::vector<Bytes>{concat({kSelect,
                                                    {0x35, 0x01, 0x00, 1, 2},
                                                    kDeselect,
                                                    kSelect,
                                                    {0x35, 0x02, 0x00, 3, 4, 5},
                                                    kDeselect,
                                                    {0x87}})}));
    EXPECT_EQ(list.rx, list.tx);
    EXPECT_EQ(state().read_timeout_ms, 100u);
}

TEST_F(LinkedList, ATimeSlotLongerThanTheMessageAddsAClockedPauseWhoseAnswerNoMessageGets) {
    const double slot = 10e-6;
    List list({2, 2}, slot);
    // 2 bytes are 16 clocks, 2.67 us at 6 MHz, so the pause has to fill the remaining 7.33 us of
    // the 10 us slot.
    const auto [divisor, clocks] = usb::FtdiMPSSE::optimalDelayClockParameter(slot - 16.0 / 6e6);
    ASSERT_NE(clocks, 0u);
    EXPECT_EQ(slave->transfer(list.head()), 1);
    // The pause slows the clock, reads up to 8 bits (0x26) and then sets the divisor back to 0 for
    // the next message. Reading bits produces an answer byte, which has to be dropped or the
    // second message's data would be shifted by one.
    const Bytes pause{0x86,
                      static_cast<std::uint8_t>(divisor & 0xFF),
                      static_cast<std::uint8_t>(divisor >> 8),
                      0x26,
                      static_cast<std::uint8_t>(clocks - 1),
                      0x86,
                      0x00,
                      0x00};
    // Only the gap between the messages is filled; no pause follows the last one.
    EXPECT_EQ(writes(), (std::vector<Bytes>{concat({kSelect,
                                                    {0x35, 0x01, 0x00, 1, 2},
                                                    kDeselect,
                                                    pause,
                                                    kSelect,
                                                    {0x35, 0x01, 0x00, 3, 4},
                                                    kDeselect,
                                                    {0x87}})}));
    EXPECT_EQ(list.rx, list.tx);
    EXPECT_EQ(state().clock_divisor, 0);
}

TEST_F(LinkedList, EndlessListsAreRefusedBeforeAnythingIsSent) {
    List list({1}, 0);
    // All nodes share one message, so a million of them need no million buffers. This count is the
    // first one refused.
    std::vector<spi::Master_Transfer> nodes(1000000);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        nodes[i].message = &list.messages[0];
        nodes[i].next = i + 1 < nodes.size() ? &nodes[i + 1] : nullptr;
    }
    try {
        slave->transfer(nodes.data());
        FAIL();
    } catch (const usb::exception::CommunicationFailed& e) {
        EXPECT_STREQ(e.what(), "Endless SPI transfer not supported");
    }
    // A cycle has no end to find, so the same node limit has to stop the walk.
    nodes.back().next = nodes.data();  // a cycle
    EXPECT_THROW(slave->transfer(nodes.data()), usb::exception::CommunicationFailed);
    EXPECT_TRUE(writes().empty());

    // 999999 nodes are sent.
    nodes[nodes.size() - 2].next = nullptr;
    EXPECT_EQ(slave->transfer(nodes.data()), 1);
    // Each node costs 10 bytes: 3 to select, 3 for the command header, 1 of data and 3 to
    // deselect. The extra byte is the final 0x87.
    EXPECT_EQ(counters().bytes_written, 999999u * 10u + 1u);
}

TEST_F(LinkedList, FirstMessageMultipleSizesFromEveryNodeSent) {
    List list({1, 3, 2}, 5e-6);
    EXPECT_EQ(slave->transferFirstMessageMultiple(list.head(), 2), 1);
    // The 5 us slot adds no pause commands here; it counts only in the time-out. Each command
    // takes the length of its own node, 1 and then 3 bytes.
    EXPECT_EQ(writes(), (std::vector<Bytes>{concat({kSelect,
                                                    {0x35, 0x00, 0x00, 1},
                                                    kDeselect,
                                                    kSelect,
                                                    {0x35, 0x02, 0x00, 2, 3, 4},
                                                    kDeselect,
                                                    {0x87}})}));
    EXPECT_EQ(list.rx[0], list.tx[0]);
    EXPECT_EQ(list.rx[1], list.tx[1]);
    EXPECT_EQ(list.rx[2], (Bytes{0xEE, 0xEE}));
    // floor(2 x (8 / 6 MHz + 5 us + 6 us) x 1000) + 100 ms
    EXPECT_EQ(state().read_timeout_ms, 100u);

    sim_ftdi_clear_counters();
    // The list has three nodes, so a count of 4 would run past its end.
    EXPECT_THROW(slave->transferFirstMessageMultiple(list.head(), 4), std::invalid_argument);
    EXPECT_TRUE(writes().empty());
}

TEST_F(LinkedList, BothTimeOutsAreTheStreamsDurationPlus100Milliseconds) {
    // Durations are cut to whole milliseconds before the 100 are added: 1.017 ms gives 101. In the
    // 10.4 ms row the slot of the last message counts too, although no pause is sent after it; one
    // slot alone would give 110.
    struct Row {
        double slot;
        bool firstMessageMultiple;
        std::uint32_t timeoutMs;
    };
    // At 6 MHz two messages of 2 bytes take 2.7 us each, and selecting and deselecting 6 us.
    const Row rows[] = {
        {0, false, 100},        // 17.3 us
        {10.4e-3, false, 120},  // two pauses filling the slots: 20.8 ms and 17.3 us
        {25e-3, true, 150},     // 2 x (2.7 us + 25 ms + 6 us)
        {0.5e-3, true, 101},    // 2 x (2.7 us + 0.5 ms + 6 us)
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.slot) + (row.firstMessageMultiple ? " multiple" : " list"));
        List list({2, 2}, row.slot);
        EXPECT_EQ(row.firstMessageMultiple ? slave->transferFirstMessageMultiple(list.head(), 2)
                                           : slave->transfer(list.head()),
                  1);
        EXPECT_EQ(state().read_timeout_ms, row.timeoutMs);
        EXPECT_EQ(state().write_timeout_ms, row.timeoutMs);
    }
}

TEST_F(LinkedList, MessagesWithoutBuffersAreRefusedBeforeAnythingIsSent) {
    List list({2, 2}, 0);
    // The fault sits in the second message, so a check made while sending would already have let
    // the first one out.
    list.messages[1].rxData = nullptr;
    EXPECT_THROW(slave->transfer(list.head()), std::invalid_argument);
    EXPECT_THROW(slave->transferFirstMessageMultiple(list.head(), 2), std::invalid_argument);
    list.messages[1].rxData = list.rx[1].data();
    // One more than the 65536 bytes that a 16-bit length-minus-one field can express. The buffer
    // really holds 2 bytes, so the refusal must come before the data is touched.
    list.messages[1].length = 65537;
    EXPECT_THROW(slave->transfer(list.head()), usb::exception::CommunicationFailed);
    EXPECT_TRUE(writes().empty());
}

TEST_F(LinkedList, FailuresResetTheBridge) {
    List list({2}, 0);
    sim_ftdi_fail_call("FT_Write", 0, 1, FT_IO_ERROR);
    EXPECT_THROW(slave->transfer(list.head()), usb::exception::CommunicationFailed);
    EXPECT_NE(callLog().find("FT_ResetDevice"), std::string::npos);

    // Clears the call log as well, so the FT_ResetDevice found below belongs to the second
    // failure.
    sim_ftdi_clear_counters();
    sim_ftdi_fail_call("FT_Read", 0, 3, FT_IO_ERROR);
    try {
        slave->transferFirstMessageMultiple(list.head(), 1);
        FAIL();
    } catch (const communication_interface::Exception& e) {
        EXPECT_STREQ(e.what(), "Ftdi error: 4");
    }
    EXPECT_NE(callLog().find("FT_ResetDevice"), std::string::npos);

    // Answers that never come: no message is handed bytes.
    selectPin->configAsOutput(true);
    // The reset after the previous failure returned the pins to inputs, which is why the select
    // pin was made an output again before this.
    sim_ftdi_drop_answers(1);
    list.rx[0].assign(2, 0xEE);
    EXPECT_THROW(slave->transfer(list.head()), usb::exception::DataLoss);
    EXPECT_EQ(list.rx[0], (Bytes{0xEE, 0xEE}));
}

}  // namespace
