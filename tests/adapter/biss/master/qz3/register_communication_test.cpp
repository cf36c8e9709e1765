// The QZ3 register protocol over an SPI slave that is not the bridge's own (the plain path), and
// the frame builders. The single-stream path is pinned on the wire in the ZI3V tests.
#include <gtest/gtest.h>

#include <stdexcept>

#include "adapter/biss/master/qz3/fake_spi_slave.h"
#include "adapter/biss/master/qz3/ftdi_mpsse_qz3_register_communication.h"
#include "common/communication_exceptions.h"
#include "support/fake_time_source.h"

namespace {

using biss::master::FtdiMpsseQz3RegisterCommunication;
using biss::master::Qz3RegisterMap;
using qz3_test::FakeQz3SpiSlave;
using Words = std::vector<unsigned char>;

// Drives the register channel against a fake SPI slave that records what it is sent and answers
// from a register table, a status byte and an adjustable reply length that the tests set. Each
// test calls the channel, then compares the recorded calls and message bytes, and for reads the
// returned values, with literals. Recorded calls accumulate within a test, so later expectations
// count the earlier traffic too. The frame builders are static and are tested at the end without a
// slave.
class Qz3RegisterProtocol : public ::testing::Test {
protected:
    FakeQz3SpiSlave slave;
    // Bound to the slave above, so it must be declared after it: members are constructed in this
    // order and destroyed in reverse.
    FtdiMpsseQz3RegisterCommunication channel{slave};
};

Qz3RegisterMap image(std::initializer_list<std::pair<const unsigned char, unsigned char>> entries) {
    Qz3RegisterMap m;
    for (const auto& [a, v] : entries) {
        m.setRegisterValue(a, v);
    }
    return m;
}

TEST_F(Qz3RegisterProtocol, WritesOneFramePerRunInOneCall) {
    // Address 0x12 is missing, so the run 0x10 to 0x11 ends there and 0x13 starts a second frame;
    // both frames still travel in a single call.
    channel.writeRegisters(image({{0x10, 0xA1}, {0x11, 0xA2}, {0x13, 0xA3}}));
    ASSERT_EQ(slave.calls.size(), 1u);
    EXPECT_EQ(slave.calls[0].kind, "transfers");
    EXPECT_EQ(slave.calls[0].frequency, -1);
    EXPECT_EQ(slave.calls[0].messages, (std::vector<Words>{{0x02, 0x10, 0xA1, 0xA2}, {0x02, 0x13, 0xA3}}));
    channel.writeRegisters({});
    EXPECT_EQ(slave.calls.size(), 1u) << "an empty image sends nothing";
}

TEST_F(Qz3RegisterProtocol, ReadsSortedAddressesWithoutRepeats) {
    slave.registers[0xF3] = 0x40;
    slave.registers[0xF4] = 0x04;
    // Unsorted input with a repeat: 0xF4, 0xF3, 0xF4 reduces to the run 0xF3 to 0xF4, hence one
    // frame with two zero bytes that clock out the two answers.
    const Qz3RegisterMap values = channel.readRegisters({0xF4, 0xF3, 0xF4});
    EXPECT_EQ(slave.messages(), (std::vector<Words>{{0x03, 0xF3, 0x00, 0x00}}));
    EXPECT_EQ(values.registers(), (std::map<unsigned char, unsigned char>{{0xF3, 0x40}, {0xF4, 0x04}}));
    EXPECT_TRUE(channel.readRegisters({}).empty());
    EXPECT_EQ(slave.calls.size(), 1u);
}

TEST_F(Qz3RegisterProtocol, ReplyOfWrongLengthIsRefused) {
    // One byte short and one byte long: the reply length must match exactly, as surplus bytes are
    // refused like missing ones.
    for (int error : {-1, 1}) {
        slave.replyLengthError = error;
        try {
            channel.readRegisters({0x00, 0x01});
            // Without this line a read that returned normally would let the test pass.
            ADD_FAILURE() << "no exception for a reply off by " << error;
        } catch (const usb::exception::CommunicationFailed& e) {
            EXPECT_STREQ(e.what(), "Unexpected response massage length");
        }
        EXPECT_THROW(channel.comReadData(0x00, 2), usb::exception::CommunicationFailed);
    }
}

TEST_F(Qz3RegisterProtocol, SingleFrames) {
    channel.init();
    channel.comWriteData(0x20, {0x01, 0x02});
    slave.status = 0xA5;
    EXPECT_EQ(channel.comReadStatus(), 0xA5);
    EXPECT_EQ(channel.comReadData(0x20, 2), (Words{0x01, 0x02}));
    // The messages of four separate calls, in call order; the zero bytes in the last two make room
    // for the one status byte and the two data bytes.
    EXPECT_EQ(
        slave.messages(),
        (std::vector<Words>{{0x07, 0x80}, {0x02, 0x20, 0x01, 0x02}, {0x05, 0x00}, {0x03, 0x20, 0x00, 0x00}}));
}

TEST_F(Qz3RegisterProtocol, MultiCycleReadsWaitForNewDataWithABound) {
    // Zero cycles give an empty result without touching the bus, not even to ask for the status.
    EXPECT_TRUE(channel.readMultiCycleRegisters({0xF0}, 0).empty());
    EXPECT_TRUE(slave.calls.empty());
    slave.registers[0xF0] = 0x11;
    const auto images = channel.readMultiCycleRegisters({0xF0}, 2);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[1].getRegisterValue(0xF0), 0x11);

    test_support::FakeTimeSource time;
    // The wait is bounded by time, so the fake clock has to move for the Timeout to be reached.
    time.setTick(std::chrono::milliseconds(1));
    slave.status = 0x00;  // the chip never reports new data
    EXPECT_THROW(channel.readMultiCycleRegisters({0xF0}, 1), usb::exception::Timeout);
}

TEST_F(Qz3RegisterProtocol, SequencesGoOutWriteOnlyPacedByFrame) {
    // Both images write 0xF4, yet they stay separate frames in their given order, since merging
    // them would lose the first value. The period of 0.0005 s becomes a frequency of 1 / 0.0005 =
    // 2000.
    channel.writeRegistersSequence({image({{0xF4, 0x04}}), image({{0xF4, 0x02}})}, 0.0005);
    channel.writeRegistersSequence({image({{0xF5, 0x00}})});
    channel.writeRegistersSequence(std::vector<Qz3RegisterMap>{});
    // Two calls from three requests: the empty sequence sends nothing. The second call, given no
    // period, is recorded with frequency -1.
    ASSERT_EQ(slave.calls.size(), 2u);
    EXPECT_EQ(slave.calls[0].kind, "writeOnly");
    EXPECT_DOUBLE_EQ(slave.calls[0].frequency, 2000.0);
    EXPECT_EQ(slave.calls[0].messages, (std::vector<Words>{{0x02, 0xF4, 0x04}, {0x02, 0xF4, 0x02}}));
    EXPECT_EQ(slave.calls[1].frequency, -1);
}

TEST_F(Qz3RegisterProtocol, CombinedAccessOnAPlainSlavePausesWithZeroBytes) {
    slave.registers[0xF3] = 0x40;
    // 20 us at 6 MHz: 120 clocks, 15 bytes, half of them as a filler message.
    const Qz3RegisterMap read = channel.writeAndReadRegisters(image({{0xF4, 0x06}}), {0xF3, 0xF4}, 20e-6);
    // Half of 15 bytes is rounded down, which gives the 7 zero bytes between the write and the
    // read.
    EXPECT_EQ(slave.messages(),
              (std::vector<Words>{{0x02, 0xF4, 0x06}, Words(7, 0x00), {0x03, 0xF3, 0x00, 0x00}}));
    // 0xF4 reads back as the 0x06 just written, so the write has taken effect before the read.
    EXPECT_EQ(read.registers(), (std::map<unsigned char, unsigned char>{{0xF3, 0x40}, {0xF4, 0x06}}));
}

TEST_F(Qz3RegisterProtocol, RawSequencesNeedTheBridgeSlave) {
    const unsigned char address = 0xF4;
    const unsigned char value = 0x04;
    unsigned char readBack[2];
    try {
        channel.writeAndReadRegistersSequence(&address, &value, 1, &address, readBack, 1, 1, 0.0);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "only FtdiMPSSESpiModeSlave");
    }
    EXPECT_THROW(channel.writeRegistersSequence(&address, &value, 1, 1, 0.0), std::runtime_error);
    // The refusal comes before any transfer, so neither call leaves a partial sequence on the bus.
    EXPECT_TRUE(slave.calls.empty());
}

TEST(Qz3Frames, BufferFormsAreBounded) {
    const unsigned char values[3] = {1, 2, 3};
    // A null buffer of size 0 asks for the length needed: command, address and 3 data bytes make
    // 5.
    EXPECT_EQ(
        FtdiMpsseQz3RegisterCommunication::generateWriteDataTransferRequest(nullptr, 0, 0x10, values, 3), 5u);
    EXPECT_EQ(FtdiMpsseQz3RegisterCommunication::generateReadDataTransferRequest(nullptr, 0, 0x10, 3), 5u);
    unsigned char buffer[5] = {};
    // One byte too few is refused with an exception instead of being cut short; exactly 5 bytes
    // are accepted below.
    EXPECT_THROW(
        FtdiMpsseQz3RegisterCommunication::generateWriteDataTransferRequest(buffer, 4, 0x10, values, 3),
        std::overflow_error);
    EXPECT_THROW(FtdiMpsseQz3RegisterCommunication::generateReadDataTransferRequest(buffer, 4, 0x10, 3),
                 std::overflow_error);
    EXPECT_EQ(FtdiMpsseQz3RegisterCommunication::generateWriteDataTransferRequest(buffer, 5, 0x10, values, 3),
              5u);
    EXPECT_EQ(Words(buffer, buffer + 5), (Words{0x02, 0x10, 1, 2, 3}));
    // The buffer still holds 1, 2, 3 from the write frame, so the zeros expected next show that
    // the read builder clears the data bytes itself.
    EXPECT_EQ(FtdiMpsseQz3RegisterCommunication::generateReadDataTransferRequest(buffer, 5, 0x11, 3), 5u);
    EXPECT_EQ(Words(buffer, buffer + 5), (Words{0x03, 0x11, 0, 0, 0}));
}

}  // namespace
