/*
 * Tests the transfers function that a slave inherits from spi::Slave, using a fake slave in place
 * of hardware. The inherited function takes a list of messages and a frequency and hands each
 * message to the virtual transfer, which the fake overrides to log it and make up a reply. The
 * tests then compare the replies and the log with what was passed in.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "interface/spi/spi_master.h"
#include "interface/spi/spi_slave.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A slave that answers each message with its bytes inverted and records how it was sent.
class EchoSlave : public spi::Slave<unsigned char, 8u, true> {
public:
    // These overrides do nothing or return fixed values; the tests look at none of them. What they
    // check is recorded in transfer below.
    ClockIterator nearestPossibleClockFrequencyValueIterator(double) const override { return {}; }
    double roundClockFrequency(double hertz) const override { return hertz; }
    void setClockFrequency(double) override {}
    double getClockFrequency() const override { return 0; }
    void setSpiMode(spi::Mode) override {}
    void setSlaveSelectInverted(bool) override {}
    bool isSlaveSelectInverse() const override { return false; }
    void selectSlave() override {}
    void deselectSlave() override {}
    bool isSlaveSelected() const override { return false; }
    Bytes transfer(const Bytes& message, bool select) override {
        sent.push_back(message);
        selects.push_back(select);
        Bytes reply;
        for (unsigned char b : message) {
            // The ~ operator promotes to int, so the cast is needed to get back to one byte: 0x01
            // becomes 0xFE.
            reply.push_back(static_cast<unsigned char>(~b));
        }
        return reply;
    }
    void writeOnlyTransfers(const std::vector<Bytes>&) override {}
    void writeOnlyTransfers(const std::vector<Bytes>&, double) override {}
    gpio::OutputPin* getSlaveSelectPin() const override { return nullptr; }
    int transferFirstMessageMultiple(spi::Master_Transfer*, unsigned) override { return 0; }
    int transfer(spi::Master_Transfer*) override { return 0; }

    std::vector<Bytes> sent;
    std::vector<bool> selects;
};

TEST(SpiSlaveTransfers, SendsEachMessageSelectedAndReturnsRepliesInOrder) {
    // A negative frequency is accepted just like a positive one; zero is the value that gets
    // refused.
    for (double frequency : {-1.0, 1000.0}) {
        EchoSlave slave;
        const std::vector<Bytes> messages{{0x01, 0x02}, {}, {0xF0}};
        spi::Slave<unsigned char, 8u, true>& base = slave;
        // The empty message in the middle must give an empty reply in its place, so that replies
        // still match messages by index.
        EXPECT_EQ(base.transfers(messages, frequency), (std::vector<Bytes>{{0xFE, 0xFD}, {}, {0x0F}}));
        EXPECT_EQ(slave.sent, messages);
        // Three entries show that the empty message was passed on too, and that each one was sent
        // with select set.
        EXPECT_EQ(slave.selects, (std::vector<bool>{true, true, true}));
    }
    EchoSlave slave;
    EXPECT_TRUE(slave.transfers({}, 1.0).empty());
}

TEST(SpiSlaveTransfers, ZeroFrequencyIsRefusedBeforeAnythingIsSent) {
    EchoSlave slave;
    try {
        static_cast<void>(slave.transfers({{0x01}}, 0.0));
        ADD_FAILURE() << "zero frequency accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Wrong SPI transfers frequency, 0.000000");
    }
    // The log must be empty, so the frequency has to be checked before the first message goes out.
    EXPECT_TRUE(slave.sent.empty());
}

}  // namespace
