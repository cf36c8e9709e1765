// The QZ4 master's data channels: the CRC decision, the plan of hardware channels, the
// settings write, and single-cycle data of single frames and bursts.
#include <limits>
#include <vector>

#include "adapter/biss/master/qz4/qz4_fixture.h"

namespace {

using biss::DataChannel;
using biss::Protocol;
using biss::master::Qz4;
using biss::master::Qz4_Vo5z;
using test_support::ChipController;
using test_support::expectThrowWithText;
using test_support::registers;
using Kind = ChipController::Kind;
using Parameter = Qz4::DataChannelParameter;
using Fixture = test_support::Qz4Fixture<>;

// Expected settings of one hardware channel in use; length is the received bits less one. With
// crcSelect 1, crc is the polynomial itself; with 0 it is the CRC's length, as 16 for 0x190D9 on
// the VO5Z, or 0 when the master checks nothing.
Parameter enabled(std::uint8_t length, std::uint8_t crcSelect = 0, std::uint8_t crc = 0) {
    Parameter p;
    p.enabled = 1;
    p.length = length;
    p.crcSelect = crcSelect;
    p.crc = crc;
    return p;
}

// One plan: logical channels in, hardware channel settings and read addresses out. Each hardware
// channel owns a block of 8 data registers, so the second starts at 8 and the third at 16. A CRC
// checked by the master sits at the end of the block, in register 7 for 6 bits and in 6 and 7 for
// 16 bits.
struct PlanCase {
    const char* name;
    bool vo5z;
    std::vector<DataChannel> channels;
    std::vector<Parameter> entries;  // the first entries; the rest stay off
    std::vector<std::uint8_t> addresses;
};

class Qz4Plan : public Fixture {
protected:
    // The channel list is replaced as a whole and the expected settings start zeroed, so a case on
    // the shared master also shows that channels left from the case before are switched off.
    void check(const PlanCase& c) {
        SCOPED_TRACE(c.name);
        Qz4_Vo5z vo5z(&controller);
        Qz4& m = c.vo5z ? static_cast<Qz4&>(vo5z) : *master;
        m.getDataChannels() = c.channels;
        m.initPhysicalDataChannel();
        Qz4::DataChannelParameters expected{};
        std::copy(c.entries.begin(), c.entries.end(), expected.begin());
        EXPECT_EQ(m.getDataChannelParameters(), expected);
        EXPECT_EQ(m.genSingleCycleRegReadAddresses(), c.addresses);
    }
};

TEST_F(Qz4Plan, ChannelsAreCheckedByTheMasterWhereItCanAndSpreadOverHardwareChannels) {
    // Data and a CRC checked here share a hardware channel while they fit in 64 bits: 24 + 16 = 40
    // gives length 39 and registers 0 to 4. 64 + 16 = 80 do not fit, so the CRC moves to a second
    // hardware channel of length 15 and the next logical channel lands in the third.
    const PlanCase cases[] = {
        // CRC length 6, odd, inverted: the master checks it by its polynomial.
        {"26 bits, CRC 0x43 inverted",
         false,
         {channel(26, 0x43)},
         {enabled(25, 1, 0x43)},
         {0xF1, 0, 1, 2, 3, 7}},
        // Not inverted: the CRC arrives as the lowest 6 of 32 bits and is checked here.
        {"26 bits, CRC 0x43 plain", false, {channel(26, 0x43, 0)}, {enabled(31)}, {0xF1, 0, 1, 2, 3}},
        {"64 bits with a 16-bit CRC checked here, then 8 bits",
         false,
         {channel(64, 0x190D9, 0), channel(8)},
         {enabled(63), enabled(15), enabled(7)},
         {0xF1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 16}},
        {"a channel of length 0 takes no hardware channel",
         false,
         {channel(0), channel(24, 0x43)},
         {enabled(23, 1, 0x43)},
         {0xF1, 0, 1, 2, 7}},
        // The VO5Z's QZ4 knows 0x190D9 by its length: 16 bits in the last two registers.
        {"VO5Z: 24 bits, CRC 0x190D9 inverted",
         true,
         {channel(24, 0x190D9)},
         {enabled(23, 0, 16)},
         {0xF1, 0, 1, 2, 6, 7}},
        {"plain QZ4: the same CRC is checked here",
         false,
         {channel(24, 0x190D9)},
         {enabled(39)},
         {0xF1, 0, 1, 2, 3, 4}},
        {"hardware channels 5 to 8 bring SVALID5-8",
         false,
         std::vector<DataChannel>(5, channel(8)),
         std::vector<Parameter>(5, enabled(7)),
         {0xF1, 0xF2, 0, 8, 16, 24, 32}},
    };
    for (const auto& c : cases) {
        check(c);
    }
}

// A hardware channel's length is its received bits less one (SCDLEN): a channel of 8k + 1 bits has
// length 8k and its last bit in register k, one register more than 8k bits need. Its neighbours
// (8k and 8k - 1 bits) fill the k registers before it.
TEST_F(Qz4Plan, EveryRegisterHoldingAReceivedBitIsRead) {
    // The number of data registers is length / 8 + 1 in whole numbers: length 31 gives 4, length
    // 32 gives 5.
    const PlanCase cases[] = {
        {"1 bit", false, {channel(1)}, {enabled(0)}, {0xF1, 0}},
        {"31 bits", false, {channel(31)}, {enabled(30)}, {0xF1, 0, 1, 2, 3}},
        {"32 bits", false, {channel(32)}, {enabled(31)}, {0xF1, 0, 1, 2, 3}},
        {"33 bits", false, {channel(33)}, {enabled(32)}, {0xF1, 0, 1, 2, 3, 4}},
        {"55 bits", false, {channel(55)}, {enabled(54)}, {0xF1, 0, 1, 2, 3, 4, 5, 6}},
        {"56 bits", false, {channel(56)}, {enabled(55)}, {0xF1, 0, 1, 2, 3, 4, 5, 6}},
        {"57 bits", false, {channel(57)}, {enabled(56)}, {0xF1, 0, 1, 2, 3, 4, 5, 6, 7}},
        // 27 data bits and a CRC checked here: 33 bits received, the CRC in the lowest 6.
        {"27 bits, CRC 0x43 plain", false, {channel(27, 0x43, 0)}, {enabled(32)}, {0xF1, 0, 1, 2, 3, 4}},
        // Checked by the master: 33 data bits, the CRC in the block's last register.
        {"33 bits, CRC 0x43 inverted",
         false,
         {channel(33, 0x43)},
         {enabled(32, 1, 0x43)},
         {0xF1, 0, 1, 2, 3, 4, 7}},
        // A 16-bit CRC checked here behind 49 data bits, 65 in all: the data in hardware channel 1
        // (49 bits, 7 registers), the CRC in channel 2 (16 bits, 2 registers).
        {"49 bits, CRC 0x190D9 plain",
         false,
         {channel(49, 0x190D9, 0)},
         {enabled(48), enabled(15)},
         {0xF1, 0, 1, 2, 3, 4, 5, 6, 8, 9}},
        // In the second hardware channel: its block from register 8.
        {"8 bits, then 33 bits",
         false,
         {channel(8), channel(33)},
         {enabled(7), enabled(32)},
         {0xF1, 0, 8, 9, 10, 11, 12}},
    };
    for (const auto& c : cases) {
        check(c);
    }
}

TEST_F(Qz4Plan, SoftwareCrcDecision) {
    EXPECT_FALSE(master->isDataChannelCrcSoftwareChecked(channel(26)));
    // 65 data bits exceed one hardware channel, so even a polynomial the master could take is
    // checked here.
    EXPECT_TRUE(master->isDataChannelCrcSoftwareChecked(channel(65, 0x43)));
    EXPECT_FALSE(master->isDataChannelCrcSoftwareChecked(channel(26, 0x43)));
    // The settings write stores a polynomial without its lowest bit, in seven bits beside the
    // select bit. 0x42 and 0x43 would both become 0x21, and 0x12F would become 0x97, which needs
    // an eighth bit.
    EXPECT_TRUE(master->isDataChannelCrcSoftwareChecked(channel(26, 0x42)));   // even
    EXPECT_TRUE(master->isDataChannelCrcSoftwareChecked(channel(26, 0x12F)));  // 8 bits
    Qz4_Vo5z vo5z(&controller);
    EXPECT_FALSE(vo5z.isDataChannelCrcSoftwareChecked(channel(26, 0x12F)));
    EXPECT_EQ(vo5z.getHardwareSupportedCrcPolynomials().at(0x190D9), 16);
    EXPECT_TRUE(master->getHardwareSupportedCrcPolynomials().empty());
}

TEST_F(Qz4Plan, ImpossiblePlansWriteNothing) {
    // Nine channels exceed the eight hardware channels, and 65 bits exceed the 64 of one. Both
    // have to be found before the settings write, and the stored parameters have to stay all off
    // instead of holding half a plan.
    master->getDataChannels() = std::vector<DataChannel>(9, channel(8));
    expectThrowWithText<biss::exception::UnsupportedCountOfDataChannels>(
        [&] { master->initPhysicalDataChannel(); }, "Unsupported count of DataChannels");
    master->getDataChannels() = {channel(65)};
    expectThrowWithText<biss::exception::UnsupportedDataChannelLength>(
        [&] { master->initPhysicalDataChannel(); }, "Unsupported DataChannel data bit count");
    EXPECT_TRUE(controller.calls().empty());
    EXPECT_EQ(master->getDataChannelParameters(), Qz4::DataChannelParameters{});
}

TEST_F(Qz4Plan, SettingsGoOutInOneWriteWithEachActuatorOnItsOwnBit) {
    DataChannel actuator = channel(8);
    actuator.configureAsActuator(true).setScdActuatorStopBit(true);
    master->getDataChannels() = {actuator, channel(26, 0x43), actuator};
    master->getDataChannel(1).setCrcStartValue(0x1234);
    master->initPhysicalDataChannel();
    const auto writes = controller.writes();
    ASSERT_EQ(writes.size(), 1u);
    const Qz4::Registers& written = writes[0];
    // Unused channels are written too, so the settings of an earlier plan cannot linger in them.
    EXPECT_EQ(written.size(), 33u);     // 4 registers for each of 8 channels, and ACTnSENS
    EXPECT_EQ(written.at(0xEF), 0x05);  // hardware channels 1 and 3
    // 0x80 for the stop bit, 0x40 for the enable bit and length 7 make 0xC7.
    EXPECT_EQ(written.at(0xC0), 0xC7);  // LSTOP1, ENSCD1, SCDLEN1 7
    EXPECT_EQ(written.at(0xC4), 0x59);  // ENSCD2, SCDLEN2 25
    // 0x80 selects the check by polynomial, and 0x43 >> 1 = 0x21 fills the other seven bits.
    EXPECT_EQ(written.at(0xC5), 0xA1);  // SELCRCS2, SCRCPOLY2 0x43
    EXPECT_EQ(written.at(0xC7) << 8 | written.at(0xC6), 0x1234);  // SCRCSTART2
    EXPECT_EQ(written.at(0xCC), 0x00);                            // channel 4 off
}

// The field is shared: Gray decoding for SSI, the stop bit for an actuator. It is worked out in
// initPhysicalDataChannel, which is therefore called again after the change of protocol.
TEST_F(Qz4Plan, SsiGrayChannelsAreDecodedByTheMaster) {
    DataChannel gray = channel(13);
    gray.setDataGrayEncoding(true);
    master->getDataChannels() = {gray};
    master->initPhysicalDataChannel();
    EXPECT_EQ(master->getDataChannelParameters()[0].grayOrStopBit, 0);
    master->setProtocol(Protocol::SSI);
    master->initPhysicalDataChannel();
    EXPECT_EQ(master->getDataChannelParameters()[0].grayOrStopBit, 1);
}

// ---- reading frames from the simulated slave ----

using Qz4Frames = Fixture;

std::uint64_t value(const biss::SingleCycleDataFrame::DataChannel& c) {
    return c.data.get<std::uint64_t, 64>(0);
}

TEST_F(Qz4Frames, SingleFrameCostsOneWriteAndOneRead) {
    bus.slave(0)->setPosition(0x123456);
    // The setup's own register traffic has to be gone from the call log after this, or the counts
    // of one write and one read below would not hold.
    useSlaveChannel();
    const auto frame = master->readSingleCycleDataFrame();
    ASSERT_EQ(frame.getDataChannels().size(), 1u);
    const auto& c = frame.getDataChannels()[0];
    // 0x123456 << 2 is 0x48D158, and the two flags are active low, so at rest they add 3. 24 + 2
    // bits give the size of 26.
    EXPECT_EQ(value(c), 0x48D15Bu);  // position, nE, nW
    EXPECT_EQ(c.data.size(), 26u);
    EXPECT_TRUE(c.isCrcOk());
    EXPECT_FALSE(c.error);
    EXPECT_EQ(controller.count(Kind::Write), 1u);
    EXPECT_EQ(controller.count(Kind::Read), 1u);
    EXPECT_EQ(controller.writes()[0], registers({{0xF4, 0x04}}));  // INSTR 2: CDM 0
}

TEST_F(Qz4Frames, CrcsAreCheckedByTheMasterOrHereAndFrameErrorsMarkEveryChannel) {
    struct Case {
        const char* name;
        sim::biss::ScdFormat format;
        DataChannel channel;
        bool crcOk;
    };
    const sim::biss::ScdFormat inverted{};
    sim::biss::ScdFormat plain{};
    plain.crcInverted = false;
    // The check fails where slave and channel disagree about inversion: channel(26, 0x43) expects
    // an inverted CRC, a third argument of 0 a plain one.
    const Case cases[] = {
        {"checked by the master", inverted, channel(26, 0x43), true},
        {"checked by the master, wrong", plain, channel(26, 0x43), false},
        {"checked here", plain, channel(26, 0x43, 0), true},
        {"checked here, wrong", inverted, channel(26, 0x43, 0), false},
    };
    bus.slave(0)->setPosition(0xABCDE);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bus.slave(0)->setScdFormat(c.format);
        master->getDataChannels() = {c.channel};
        master->initPhysicalDataChannel();
        const auto received = master->readSingleCycleDataFrame().getDataChannels().at(0);
        // Data and CRC are handed on as received even when the check fails; isCrcOk alone tells
        // the difference. The value here is 0x2AF37B.
        EXPECT_EQ(value(received), 0xABCDEull << 2 | 3);
        EXPECT_EQ(received.isCrcOk(), c.crcOk);
        const auto word = sim::biss::encodeScd(c.format, 0xABCDE, false, false);
        EXPECT_EQ(received.crc, word.crc);
        EXPECT_FALSE(received.error);
    }
    bus.slave(0)->setAbsent(true);
    // The second channel has no CRC, so its error can only come from the error flag of the frame,
    // which counts for both channels.
    master->getDataChannels() = {channel(26, 0x43), channel(8)};
    master->initPhysicalDataChannel();
    const auto frame = master->readSingleCycleDataFrame();
    for (const auto& c : frame.getDataChannels()) {
        EXPECT_TRUE(c.error);  // nSCDERR
    }
}

TEST_F(Qz4Frames, ALateMasterIsReadOnceMoreThenBroken) {
    useSlaveChannel();
    chip.setBusyReads(3);  // the write's read-back, then one read still running
    EXPECT_NO_THROW(master->readSingleCycleDataFrame());
    EXPECT_EQ(controller.count(Kind::Read), 2u);
    // One busy answer more than before, so the second read finds the master still running too. It
    // is not read a third time: the command is ended with a write of 0x80.
    chip.setBusyReads(4);
    expectThrowWithText<biss::exception::CommunicationFailed>(
        [&] { master->readSingleCycleDataFrame(); },
        "send command: wait for reset parameter INSTR (in the BiSS Master IP) has a timeout");
    EXPECT_EQ(controller.writes().back(), registers({{0xF4, 0x80}}));
}

// The controller numbers its snapshots from 0 while the returned frames begin at 1, so the first
// snapshot is dropped and 10 frames take 11 cycles.
TEST_F(Qz4Frames, BurstReadsOneSnapshotMoreThanFrames) {
    useSlaveChannel();
    auto frames = master->readSingleCycleDataFrames(10);
    ASSERT_EQ(frames.size(), 10u);
    EXPECT_EQ(frames.front().getTimestamp(), 1u);
    EXPECT_EQ(frames.back().getTimestamp(), 10u);
    EXPECT_TRUE(frames.back().getDataChannels().at(0).isCrcOk());
    // Call 0 is the write of 0x01 that starts the automatic frames; the write of 0x00 that stops
    // them comes after the burst.
    const auto& call = controller.calls()[1];
    ASSERT_EQ(call.kind, Kind::MultiCycle);
    EXPECT_EQ(call.cycles, 11u);
    EXPECT_EQ(call.addresses, (std::vector<std::uint8_t>{0xF1, 0, 1, 2, 3, 7}));
    // 11 periods of 59 us (38 bits at 2 MHz and 40 us), rounded to 1 ms, and 100 ms.
    EXPECT_EQ(call.timeoutMs, 101u);
    EXPECT_EQ(controller.writes(),
              (std::vector<Qz4::Registers>{registers({{0xF4, 0x01}}), registers({{0xF4, 0x00}})}));
    EXPECT_EQ(chip.counters().automaticFrames, 11u);
}

TEST_F(Qz4Frames, BurstsRefusedBeforeTheyStart) {
    useSlaveChannel();
    // Without a frame rate there are no automatic frames to collect, so the burst is refused.
    master->setFrameRate(0);
    controller.clearCalls();
    EXPECT_THROW(master->readSingleCycleDataFrames(10), biss::exception::FrameRateFail);
    // 38 bits at 62.5 kHz take 608 us, more than the period of 2 kHz.
    master->setMasterClock(62500);
    master->setFrameRate(2000);
    controller.clearCalls();
    EXPECT_THROW(master->readSingleCycleDataFrames(10), biss::exception::FrameRateFail);
    EXPECT_TRUE(controller.calls().empty());
    // A burst runs one cycle more than the frames asked for, and the largest unsigned value plus
    // one would wrap to 0.
    EXPECT_THROW(master->readSingleCycleDataFrames(std::numeric_limits<unsigned>::max()),
                 std::invalid_argument);
}

TEST_F(Qz4Frames, BurstFailuresStopTheMaster) {
    useSlaveChannel();
    struct Case {
        const char* name;
        std::uint8_t flags;
        bool frameRate;
    };
    // Only the frame rate error has an exception of its own. Each round starts a burst after a
    // failed one, so the stop sequence has to leave the master able to start again.
    for (const Case c :
         {Case{"nAGSERR", 0x40, true}, Case{"nDELAYERR", 0x20, false}, Case{"nSCDERR", 0x10, false}}) {
        SCOPED_TRACE(c.name);
        chip.forceErrors(c.flags, 5);
        controller.clearCalls();
        if (c.frameRate) {
            EXPECT_THROW(master->readSingleCycleDataFrames(3), biss::exception::FrameRateFail);
        } else {
            EXPECT_THROW(master->readSingleCycleDataFrames(3), biss::exception::CommunicationFailed);
        }
        const auto writes = controller.writes();
        // Keeps end() - 3 inside the vector. The order of the last three writes counts: automatic
        // frames off first, then 0x80, then 0x10.
        ASSERT_GE(writes.size(), 3u);
        EXPECT_EQ((std::vector<Qz4::Registers>(writes.end() - 3, writes.end())),
                  (std::vector<Qz4::Registers>{registers({{0xF4, 0x00}}), registers({{0xF4, 0x80}}),
                                               registers({{0xF4, 0x10}})}));
    }
}

TEST_F(Qz4Frames, AutomaticFramesThatCannotStartOrStop) {
    useSlaveChannel();
    bool failAgsOn = true;
    // The controller logs a call before it runs this hook, so the failed write is listed although
    // it did not reach the chip. The whole map is compared, which lets the 0x80 that follows
    // through.
    controller.beforeCall = [&](const ChipController::Call& call) {
        if (failAgsOn && call.kind == Kind::Write && call.written == registers({{0xF4, 0x01}})) {
            throw usb::exception::CommunicationFailed("libusb bulk transfer (OUT endpoint) error: I/O");
        }
    };
    expectThrowWithText<biss::exception::CommunicationFailed>([&] { master->readSingleCycleDataFrames(2); },
                                                              "starting AGS fail");
    EXPECT_EQ(controller.writes().back(), registers({{0xF4, 0x80}}));

    failAgsOn = false;
    int failAgsOff = 1;
    controller.beforeCall = [&](const ChipController::Call& call) {
        // The counter drops only on a matching write, as && stops before it otherwise. So the
        // first stop fails and the repeated one passes.
        if (call.kind == Kind::Write && call.written == registers({{0xF4, 0x00}}) && failAgsOff-- > 0) {
            throw usb::exception::Timeout("libusb bulk transfer (OUT endpoint) timeout");
        }
    };
    controller.clearCalls();
    // A stop that succeeds at the second try does not cost the caller the frames of the burst.
    EXPECT_EQ(master->readSingleCycleDataFrames(2).size(), 2u);
    EXPECT_EQ(controller.count(Kind::Reconnect), 1u);
    EXPECT_EQ(controller.count(Kind::ClearInput), 2u);  // the handshake after the reconnect
}

}  // namespace
