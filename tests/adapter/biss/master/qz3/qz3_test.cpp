// The QZ3 driver on a recording register channel: what it writes and reads, and how it decodes.
#include "adapter/biss/master/qz3/qz3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "adapter/biss/master/qz3/fake_register_channel.h"
#include "interface/biss/crc.h"
#include "support/fake_time_source.h"

namespace {

using biss::master::Qz3;
using biss::master::Qz3ParameterMap;
using qz3_test::FakeRegisterChannel;
using qz3_test::Image;
using Written = std::vector<std::pair<unsigned, unsigned>>;

biss::DataChannel channel(std::uint32_t length, std::uint32_t polynomial, std::uint16_t postXor,
                          std::uint16_t start = 0) {
    biss::DataChannel c;
    c.setDataLength(length).setCrcPolynomial(polynomial).setCrcPostXor(postXor).setCrcStartValue(start);
    return c;
}

// Packs the bits into a number with element 0 as the least significant bit. The vector may hold at
// most 64 bits, as a larger shift would be undefined.
std::uint64_t value(const BitVector<>& bits) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (bits[i]) {
            v |= 1ull << i;
        }
    }
    return v;
}

class Qz3Driver : public ::testing::Test {
protected:
    // Building the driver already writes to the channel, so the record is emptied and each test
    // sees just its own operations.
    Qz3Driver() : qz3(fake) { fake.ops.clear(); }

    // Copies the tail of the record into a fresh channel, so that writtenRegisters() can flatten
    // that part alone. Passing 0 covers everything since the last clear.
    Written writesSince(std::size_t firstOp) const {
        FakeRegisterChannel copy;
        copy.ops.assign(fake.ops.begin() + static_cast<std::ptrdiff_t>(firstOp), fake.ops.end());
        return copy.writtenRegisters();
    }

    FakeRegisterChannel fake;
    // Must stay declared after fake: members are built in declaration order and destroyed in
    // reverse, and the driver is constructed on the channel.
    Qz3 qz3;
};

// Uses its own channel instead of the fixture, which discards exactly the operations examined
// here. The first write, 0x04 to 0xE6, holds clock code 4 for 2 MHz in FREQS and 0 in FREQR, and
// 159 in 0xE8 stands for 1000 frames per second. Both writes to 0xED set BISSMOD1 and leave
// SELSSI1 clear.
TEST(Qz3Construction, WritesDefaultsThenInitThenDisabledChannels) {
    FakeRegisterChannel fake;
    Qz3 qz3(fake);
    std::vector<std::string> kinds;
    for (const auto& op : fake.ops) {
        kinds.push_back(op.kind);
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"write", "write", "write", "write", "init", "write"}));
    EXPECT_EQ(fake.ops[0].images[0].registers(), (std::map<unsigned char, unsigned char>{{0xE6, 0x04}}));
    EXPECT_EQ(fake.ops[1].images[0].registers(), (std::map<unsigned char, unsigned char>{{0xE8, 159}}));
    EXPECT_EQ(fake.ops[2].images[0].registers(), (std::map<unsigned char, unsigned char>{{0xED, 0x01}}));
    EXPECT_EQ(fake.ops[3].images[0].registers(), (std::map<unsigned char, unsigned char>{{0xED, 0x01}}));
    std::map<unsigned char, unsigned char> disabled;
    // Covers the four registers of each of the three channels; all must be written as 0 so that no
    // channel starts out enabled.
    for (unsigned a = 0xC0; a <= 0xCB; ++a) {
        disabled[static_cast<unsigned char>(a)] = 0;
    }
    EXPECT_EQ(fake.ops[5].images[0].registers(), disabled);
    EXPECT_EQ(qz3.getMasterClock(), 2000000.0);
    EXPECT_EQ(qz3.getFrameRate(), 1000.0);
}

TEST_F(Qz3Driver, RoundsToTheCodeItsRangeProposes) {
    struct Case {
        const char* map;
        double wanted;
        unsigned code;
        double value;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The clock codes below 16 fit 10000000 / (code + 1), and 17 and 31 fit 1000000 / (code - 15).
    // 2900000 shows that the distance in hertz does not decide: 10000000 / 2900000 is about 3.45,
    // which rounds to 3 and so gives code 2, although code 3 would by that formula give 2500000,
    // which is closer. Rate codes up to 124 fit 1000000 / (code + 1), and those from 129 fit 32000
    // / (code - 127). The divisors are 2 to the power of code + 1.
    const Case cases[] = {
        {"clock", 2000000, 4, 2000000}, {"clock", 1000000, 9, 1000000}, {"clock", 500000, 17, 500000},
        {"clock", 600000, 15, 625000},  {"clock", 62500, 31, 62500},    {"clock", 2900000, 2, 10000000.0 / 3},
        {"rate", 1000, 159, 1000},      {"rate", 8000, 124, 8000},      {"rate", 16000, 129, 16000},
        {"rate", inf, 0, 1000000},      {"rate", 0, 255, 250},          {"divisor", 2, 0, 2},
        {"divisor", 3, 1, 4},           {"divisor", 256, 7, 256},
    };
    for (const Case& c : cases) {
        const std::string map = c.map;
        const auto it = map == "clock" ? qz3.nearestPossibleMasterClockValueIterator(c.wanted)
                        : map == "rate"
                            ? qz3.nearestPossibleFrameRateValueIterator(c.wanted)
                            : qz3.nearestPossibleBissBRegisterCommunicationClockDivisorIterator(c.wanted);
        const double rounded = map == "clock"  ? qz3.roundMasterClock(c.wanted)
                               : map == "rate" ? qz3.roundFrameRate(c.wanted)
                                               : qz3.roundBissBRegisterCommunicationClockDivisor(c.wanted);
        EXPECT_EQ(it.getCode(), c.code) << c.map << " " << c.wanted;
        EXPECT_DOUBLE_EQ(rounded, c.value) << c.map << " " << c.wanted;
    }
    // Without a wanted value the search ends on the same code as for rate 0, the slowest rate of
    // 250.
    EXPECT_EQ(qz3.nearestPossibleFrameRateValueIterator().getCode(), 255u);
    EXPECT_TRUE(fake.ops.empty()) << "rounding touches no register";
}

TEST_F(Qz3Driver, SettingsOutOfReachAreRefusedAndChangeNothing) {
    try {
        // 600000 would round to 625000, and a setter takes a value only if it can be met. The same
        // goes for rate 0, which rounds to 250, and divisor 3, which rounds to 4.
        qz3.setMasterClock(600000);
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "setMasterClock frequency not supported");
    }
    EXPECT_THROW(qz3.setFrameRate(0), std::invalid_argument);
    EXPECT_THROW(qz3.setBissBRegisterCommunicationClockDivisor(3), std::invalid_argument);
    EXPECT_TRUE(fake.ops.empty());
    EXPECT_EQ(qz3.getMasterClock(), 2000000.0);

    // Infinity is the exception to the exact match: it is accepted as a request for the fastest
    // rate and reads back as 1000000.
    qz3.setFrameRate(std::numeric_limits<double>::infinity());
    qz3.setBissBRegisterCommunicationClockDivisor(4);
    // Divisor and clock share register 0xE6, so setting the divisor must send the clock code
    // again: divisor 4 is code 1, or 0x20 in FREQR, and clock code 4 makes it 0x24.
    EXPECT_EQ(writesSince(0), (Written{{0xE8, 0x00}, {0xE6, 0x24}}));
    EXPECT_EQ(qz3.getFrameRate(), 1000000.0);
    EXPECT_EQ(qz3.getBissBRegisterCommunicationClockDivisor(), 4.0);
}

TEST_F(Qz3Driver, ASettingIsKeptOnlyOnceTheChipHasIt) {
    // With 0 the very next channel access throws, and -1 further down lets accesses succeed again.
    // The getters must still report the old values after the failures, so the driver may store a
    // setting only after its write has returned.
    fake.failAfter = 0;
    EXPECT_THROW(qz3.setMasterClock(1000000), usb::exception::CommunicationFailed);
    EXPECT_THROW(qz3.setFrameRate(16000), usb::exception::CommunicationFailed);
    EXPECT_THROW(qz3.setBissBRegisterCommunicationClockDivisor(8), usb::exception::CommunicationFailed);
    EXPECT_EQ(qz3.getMasterClock(), 2000000.0);
    EXPECT_EQ(qz3.getFrameRate(), 1000.0);
    fake.failAfter = -1;
    qz3.setMasterClock(1000000);
    EXPECT_EQ(qz3.getMasterClock(), 1000000.0);
}

TEST_F(Qz3Driver, ProtocolsAndPhysicalInterface) {
    qz3.setProtocol(biss::Protocol::BISS_B);
    EXPECT_THROW(qz3.setRegisterProtocol(biss::RegisterProtocol::BISS_C),
                 biss::exception::ProtocolNotSupported);
    EXPECT_THROW(qz3.setRegisterProtocol(static_cast<biss::RegisterProtocol>(2)),
                 biss::exception::ProtocolNotSupported);
    // A refused register protocol leaves the stored one alone, although BiSS B is the active
    // protocol at this point.
    EXPECT_EQ(qz3.getRegisterProtocol(), biss::RegisterProtocol::BISS_C);
    qz3.setProtocol(biss::Protocol::SSI);
    qz3.setRegisterProtocol(biss::RegisterProtocol::BISS_B);
    // SELSSI1 is bit 1 and BISSMOD1 bit 0. BiSS B clears both, SSI with the BiSS C register
    // protocol sets both, and changing that register protocol to BiSS B clears bit 0 again. The
    // two refused calls add no write.
    EXPECT_EQ(writesSince(0), (Written{{0xED, 0x00}, {0xED, 0x03}, {0xED, 0x02}}));

    fake.ops.clear();
    qz3.configurePhysicalInterface(biss::PhysicalInterface::RS422);
    qz3.configurePhysicalInterface(biss::PhysicalInterface::TTL);
    try {
        qz3.configurePhysicalInterface(biss::PhysicalInterface::CMOS);
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "configure physical interface to a not supported type (CMOS)");
    }
    EXPECT_EQ(qz3.getPhysicalInterface(), biss::PhysicalInterface::TTL);
    // The physical interface is just remembered by the driver: neither the accepted types nor the
    // refused CMOS lead to an operation on the channel.
    EXPECT_TRUE(fake.ops.empty());
}

TEST_F(Qz3Driver, ChannelPlansDecideWhoChecksTheCrc) {
    struct Case {
        const char* name;
        std::vector<biss::DataChannel> channels;
        bool ssi;
        Written config;  // non-zero registers of 0xC0-0xCB
    };
    // The first register is ENSENS (0x40) plus the length minus 1: 24 bits give 0x40 + 0x17 =
    // 0x57. The second is the polynomial without its constant term, 0x43 >> 1 = 0x21, plus 0x80
    // when the CRC is inverted. If software checks, the second stays 0 and the 6 CRC bits count as
    // data: 30 bits give 0x5D. With 60 data bits a 16-bit CRC would pass the limit of 64, so it
    // occupies the next channel with 0x40 + 15 = 0x4F.
    const Case cases[] = {
        {"checked by the chip, inverted", {channel(24, 0x43, 0xFFFF)}, false, {{0xC0, 0x57}, {0xC1, 0xA1}}},
        {"checked by the chip, plain", {channel(24, 0x43, 0)}, false, {{0xC0, 0x57}, {0xC1, 0x21}}},
        {"odd post-XOR: software, CRC behind the data", {channel(24, 0x43, 0x15)}, false, {{0xC0, 0x5D}}},
        {"SSI: software", {channel(24, 0x43, 0xFFFF)}, true, {{0xC0, 0x5D}}},
        {"64 bits checked by the chip", {channel(64, 0x43, 0xFFFF)}, false, {{0xC0, 0x7F}, {0xC1, 0xA1}}},
        {"16-bit CRC in its own channel", {channel(60, 0x18005, 0)}, false, {{0xC0, 0x7B}, {0xC4, 0x4F}}},
        {"length 0 takes no channel",
         {channel(8, 0, 0), channel(0, 0x43, 0), channel(12, 0, 0)},
         false,
         {{0xC0, 0x47}, {0xC4, 0x4B}}},
    };
    for (const Case& c : cases) {
        qz3.setProtocol(c.ssi ? biss::Protocol::SSI : biss::Protocol::BISS_C);
        qz3.getDataChannels() = c.channels;
        // Must come after setProtocol(), which writes 0xED itself, or the count of one operation
        // below would not hold.
        fake.ops.clear();
        qz3.initPhysicalDataChannel();
        ASSERT_EQ(fake.ops.size(), 1u) << c.name;
        Written nonZero;
        for (const auto& [a, v] : fake.ops[0].images[0]) {
            if (v != 0) {
                nonZero.emplace_back(a, v);
            }
        }
        // All twelve registers go out even when most are 0, so channels used by the previous plan
        // are switched off.
        EXPECT_EQ(fake.ops[0].images[0].size(), 12u) << c.name;
        EXPECT_EQ(nonZero, c.config) << c.name;
    }
}

TEST_F(Qz3Driver, ImpossiblePlansWriteNothing) {
    // Each entry needs one channel for its data and one for its CRC, so the two ask for four where
    // the chip has three.
    qz3.getDataChannels() = {channel(60, 0x18005, 0), channel(60, 0x18005, 0)};
    EXPECT_THROW(qz3.initPhysicalDataChannel(), biss::exception::UnsupportedCountOfDataChannels);
    qz3.getDataChannels() = {channel(65, 0, 0)};
    EXPECT_THROW(qz3.initPhysicalDataChannel(), biss::exception::UnsupportedDataChannelLength);
    EXPECT_TRUE(fake.ops.empty());
    // The failed plans must leave no half-built result: the parameters still equal a
    // default-constructed set.
    EXPECT_EQ(qz3.getDataChannelParameters(), Qz3::DataChannelParameters{});
    EXPECT_THROW(qz3.getDataChannel(2), std::out_of_range);
}

TEST_F(Qz3Driver, FrameDurationCountsEveryBit) {
    qz3.getDataChannels() = {channel(24, 0x43, 0xFFFF), channel(16, 0, 0)};
    // Of the 53 clock periods, 24 + 6 + 16 = 46 carry data and CRC bits, and the other 7 come on
    // top. They are divided by the default clock of 2 MHz, and 40 microseconds are added.
    EXPECT_DOUBLE_EQ(qz3.approximateFrameDuration(), 53.0 / 2000000 + 0.00004);
}

class Qz3Decoding : public Qz3Driver {
protected:
    // Decoding relies on the plan made by initPhysicalDataChannel(), so changing the channel list
    // alone is not enough. The record is cleared afterwards so that tests see only the frame
    // traffic.
    void useChannels(std::vector<biss::DataChannel> channels) {
        qz3.getDataChannels() = std::move(channels);
        qz3.initPhysicalDataChannel();
        fake.ops.clear();
    }
};

TEST_F(Qz3Decoding, SingleFrameReadsStatusDataAndCrcBytes) {
    useChannels({channel(24, 0x43, 0xFFFF)});
    // 0xD1 sets nERR, nWDERR, nSENSERR and EOT. The names with a leading n are active low, so this
    // is a finished frame without errors.
    fake.registers[0xF0] = 0xD1;
    fake.registers[0x00] = 0x56;
    fake.registers[0x01] = 0x34;
    fake.registers[0x02] = 0x12;
    // The CRC occupies the top six bits of the highest data byte and is inverted: 0xB0 >> 2 is
    // 0x2C, and 0x2C ^ 0x3F gives the expected 0x13.
    fake.registers[0x07] = 0xB0;
    const biss::SingleCycleDataFrame frame = qz3.readSingleCycleDataFrame();
    EXPECT_EQ(fake.ops.front().images[0].registers(), (std::map<unsigned char, unsigned char>{{0xF4, 0x04}}));
    // Only the three bytes holding the 24 data bits are fetched, plus 0x07 for the CRC that the
    // chip leaves there.
    EXPECT_EQ(fake.ops.back().addresses, (std::vector<unsigned char>{0xF0, 0xF1, 0x00, 0x01, 0x02, 0x07}));
    ASSERT_EQ(frame.getDataChannels().size(), 1u);
    const auto& d = frame.getDataChannels()[0];
    EXPECT_EQ(d.data.size(), 24u);
    EXPECT_EQ(value(d.data), 0x123456u);
    EXPECT_EQ(d.crc, 0x13);
    EXPECT_TRUE(d.crcOk);
    EXPECT_FALSE(d.error);
}

TEST_F(Qz3Decoding, SensorErrorAndValidBitDecideCrcOk) {
    useChannels({channel(24, 0x43, 0xFFFF)});
    struct Case {
        unsigned char status;
        unsigned char valid;
        bool crcOk;
        bool error;
    };
    // The error flag follows nSENSERR alone, which is clear in 0xC1 and set in 0xD1. For crcOk
    // either sign is enough: SVALID1 (0x02) is set, or no sensor error is reported. It is false
    // only in the first case, where both are missing.
    for (const Case c :
         {Case{0xC1, 0x00, false, true}, Case{0xC1, 0x02, true, true}, Case{0xD1, 0x00, true, false}}) {
        Image image;
        image.setRegisterValue(0xF0, c.status);
        image.setRegisterValue(0xF1, c.valid);
        const biss::SingleCycleDataFrame frame = qz3.evaluateSingleCycleResults(image);
        const auto& d = frame.getDataChannels()[0];
        EXPECT_EQ(d.crcOk, c.crcOk) << int(c.status) << "/" << int(c.valid);
        EXPECT_EQ(d.error, c.error) << int(c.status) << "/" << int(c.valid);
    }
}

TEST_F(Qz3Decoding, SoftwareCheckedCrcsBehindTheDataOrInTheirOwnChannel) {
    // 24 data bits and a 6-bit CRC with start value 5: 30 bits in channel 1, CRC lowest.
    const biss::DataChannel inlineCrc = channel(24, 0x43, 0, 5);
    BitVector<> data;
    data.push_back<std::uint32_t, 24>(0xABCDEF);
    // The last two arguments are the start value and the post-XOR, matching the channel above.
    // With a start value of 5 the check is left to software.
    const std::uint16_t crc = biss::calculateCRC(0x43, data, 5, 0);
    // 60 data bits and a 16-bit CRC: the CRC arrives in channel 2.
    const biss::DataChannel ownChannel = channel(60, 0x18005, 0);
    BitVector<> wide;
    wide.push_back<std::uint64_t, 60>(0x0123456789ABCDEull);
    const std::uint16_t wideCrc = biss::calculateCRC(0x18005, wide, 0, 0);
    useChannels({inlineCrc, ownChannel});
    // 30 bits need registers 0 to 3, 60 bits need 8 to 15 and the separate CRC needs 16 and 17.
    // Register 7 is absent because the chip does not check channel 1 here.
    EXPECT_EQ(qz3.genSingleCycleRegReadAddresses(),
              (std::vector<unsigned char>{0xF0, 0xF1, 0, 1, 2, 3, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}));

    for (const bool corrupt : {false, true}) {
        // Neither 0xF0 nor 0xF1 is put into this image, so the verdicts below have to come from
        // the CRC comparison.
        Image image;
        // Places the data above the six CRC bits. The corrupt round flips the lowest CRC bit, so
        // the data must still decode correctly and the second channel must stay valid while crcOk
        // turns false for the first.
        const std::uint64_t first = (std::uint64_t{0xABCDEF} << 6) | (crc ^ (corrupt ? 1u : 0u));
        for (unsigned b = 0; b < 4; ++b) {
            image.setRegisterValue(static_cast<unsigned char>(b),
                                   static_cast<unsigned char>(first >> (8 * b)));
        }
        for (unsigned b = 0; b < 8; ++b) {
            image.setRegisterValue(static_cast<unsigned char>(8 + b),
                                   static_cast<unsigned char>(0x0123456789ABCDEull >> (8 * b)));
        }
        image.setRegisterValue(16, static_cast<unsigned char>(wideCrc));
        image.setRegisterValue(17, static_cast<unsigned char>(wideCrc >> 8));
        const auto frame = qz3.evaluateSingleCycleResults(image);
        ASSERT_EQ(frame.getDataChannels().size(), 2u);
        EXPECT_EQ(value(frame.getDataChannels()[0].data), 0xABCDEFu);
        EXPECT_EQ(frame.getDataChannels()[0].crcOk, !corrupt);
        EXPECT_EQ(value(frame.getDataChannels()[1].data), 0x0123456789ABCDEull);
        EXPECT_EQ(frame.getDataChannels()[1].crc, wideCrc);
        EXPECT_TRUE(frame.getDataChannels()[1].crcOk);
    }
}

TEST_F(Qz3Decoding, QueuedReadStartsAfterFourteenZeroFrames) {
    useChannels({channel(24, 0x43, 0xFFFF)});
    // The call only queues the access; the frames read below carry it, one control bit each.
    qz3.startAsynchronousReadSlaveRegisters(0, 0x42, 2, [](std::vector<unsigned char>) {});
    std::vector<unsigned> instructions;
    for (int i = 0; i < 15; ++i) {
        fake.ops.clear();
        qz3.readSingleCycleDataFrame();
        instructions.push_back(fake.ops.front().images[0].getRegisterValue(0xF4));
        const auto& read = fake.ops.back().addresses;
        // REG in 0xF3 delivers the slave's answer bit, so while an access is queued each frame has
        // to read that register as well.
        EXPECT_NE(std::find(read.begin(), read.end(), 0xF3), read.end()) << "frame " << i;
    }
    EXPECT_EQ(std::vector<unsigned>(instructions.begin(), instructions.begin() + 14),
              std::vector<unsigned>(14, 0x04));
    // The fifteenth frame has GETSENS1 set without GETSENS0, which sends a control bit of 1. The
    // access is still queued then, as its remaining bits have yet to go out.
    EXPECT_EQ(instructions.back(), 0x02u);
    EXPECT_EQ(qz3.queuedAccesses(), 1u);
}

TEST_F(Qz3Decoding, AutomaticRunReadsOneImageMoreAndAlwaysStops) {
    useChannels({channel(24, 0x43, 0xFFFF)});
    EXPECT_TRUE(qz3.readSingleCycleDataFrames(0).empty());
    fake.ops.clear();
    EXPECT_EQ(qz3.readSingleCycleDataFrames(3).size(), 3u);
    EXPECT_EQ(fake.ops[1].kind, "multi");
    EXPECT_EQ(fake.ops[1].seconds, 4.0);
    // 0x21 is AGS together with SWRAMBANK, which starts the run, and 0x00 ends it.
    EXPECT_EQ(writesSince(0), (Written{{0xF4, 0x21}, {0xF4, 0x00}}));

    // A failing run still switches the automatic frames off and cancels the chip's activity.
    fake.ops.clear();
    fake.failMultiCycle = true;
    // The timeout of the channel reaches the caller unchanged, whereas a failed start write below
    // arrives as the driver's own CommunicationFailed. The extra 0x80 is BREAK, which is not sent
    // after a successful run.
    EXPECT_THROW(qz3.readSingleCycleDataFrames(1), usb::exception::Timeout);
    EXPECT_EQ(writesSince(0), (Written{{0xF4, 0x21}, {0xF4, 0x00}, {0xF4, 0x80}}));
    // An adapter that fails the start write: the same clean-up, then "starting AGS fail".
    fake.failMultiCycle = false;
    fake.failAfter = 0;
    try {
        qz3.readSingleCycleDataFrames(1);
        ADD_FAILURE();
    } catch (const biss::exception::CommunicationFailed& e) {
        EXPECT_STREQ(e.what(), "starting AGS fail");
    }
}

TEST_F(Qz3Decoding, FrameThatNeverEndsIsCancelled) {
    // It is not handed to the driver, so constructing it must be what replaces the clock. The
    // driver's timeout then passes in fake steps instead of real waiting.
    test_support::FakeTimeSource time;
    time.setTick(std::chrono::milliseconds(5));
    fake.instructionsRun = true;  // GETSENS0 stays set
    try {
        qz3.readSingleCycleDataFrame();
        ADD_FAILURE();
    } catch (const biss::exception::CommunicationFailed& e) {
        EXPECT_STREQ(e.what(),
                     "send command: wait for reset parameter INSTR (in the BiSS Master IP) has a timeout");
    }
    // BREAK has to be the last write, so that the chip is not left busy with the abandoned frame.
    EXPECT_EQ(fake.writtenRegisters().back(), (std::pair<unsigned, unsigned>{0xF4, 0x80}));
}

TEST_F(Qz3Driver, ControlBitWithCdsAndBurstsOfControlBits) {
    fake.registers[0xF3] = 0x40;  // REG: the frame's CDS
    qz3.sendCDSDependentedCDM(true, false);
    // Different choices for the two answers need both GETSENS bits, 0x06, and equal choices need
    // one: 0x04 for a fixed 0 and 0x02 for a fixed 1. The remaining pair, false and true, has no
    // instruction and is refused.
    EXPECT_EQ(writesSince(0), (Written{{0xF4, 0x06}}));
    // One read brings both the answer bit in 0xF3 and the instruction bits in 0xF4, which show
    // whether the frame is done.
    EXPECT_EQ(fake.ops.back().addresses, (std::vector<unsigned char>{0xF3, 0xF4}));
    EXPECT_TRUE(qz3.getLastCDS());
    EXPECT_THROW(qz3.sendCDSDependentedCDM(false, true), biss::exception::CommunicationFailed);

    fake.ops.clear();
    std::tuple<bool, bool> choices[3] = {{false, false}, {true, true}, {true, false}};
    qz3.sendCDMBurst(choices, 3);
    // The burst goes to the channel as one timed sequence of three images, spaced by the duration
    // of a frame, rather than as three separate writes.
    ASSERT_EQ(fake.ops.size(), 1u);
    EXPECT_EQ(fake.ops[0].kind, "sequence");
    EXPECT_DOUBLE_EQ(fake.ops[0].seconds, qz3.approximateFrameDuration());
    EXPECT_EQ(writesSince(0), (Written{{0xF4, 0x04}, {0xF4, 0x02}, {0xF4, 0x06}}));
}

TEST_F(Qz3Driver, StartUpPerProtocol) {
    qz3.initCommunication();  // BiSS C: BREAK, EOT read, one frame, then 13 frames with CDM 0
    Written expected{{0xF4, 0x80}, {0xF4, 0x04}};
    // With the single frame before them, these make 14 frames with control bit 0, as many as a
    // queued access sends before its first 1.
    expected.insert(expected.end(), 13, {0xF4, 0x04});
    EXPECT_EQ(writesSince(0), expected);

    qz3.setProtocol(biss::Protocol::BISS_B);
    fake.ops.clear();
    qz3.initCommunication();
    // BiSS B needs no frames for its start-up: BREAK is followed by INIT (0x10).
    EXPECT_EQ(writesSince(0), (Written{{0xF4, 0x80}, {0xF4, 0x10}}));

    test_support::FakeTimeSource time;
    time.setTick(std::chrono::milliseconds(10));
    fake.instructionsRun = true;  // INIT never ends
    fake.ops.clear();
    EXPECT_THROW(qz3.initCommunication(), biss::exception::Timeout);
    EXPECT_EQ(writesSince(0).back(), (std::pair<unsigned, unsigned>{0xF4, 0x80}));
}

TEST_F(Qz3Driver, WaitWithoutTimeReadsOnceThenGivesUp) {
    fake.registers[0xF0] = 0x00;
    // The register is read before the time is checked, so even a wait of zero gives the parameter
    // one chance to match.
    EXPECT_THROW(qz3.waitForParameter(Qz3ParameterMap::EOT, 1, 0, 0), Qz3::WaitForParameterTimeout);
    EXPECT_EQ(fake.ops.size(), 1u);
}

TEST_F(Qz3Driver, BissBWriteDrivesTheRegisterEngine) {
    qz3.setRegisterProtocol(biss::RegisterProtocol::BISS_B);
    fake.ops.clear();
    fake.registers[0xF3] = 2;  // REGBYTES
    EXPECT_EQ(qz3.writeSlaveRegisters(2, 0x10, {0xAA, 0xBB}), 2u);
    // 0x90 is WNR with register address 0x10, 0x01 is the byte count minus 1, and 0x10 in 0xE5 is
    // slave 2 shifted to bit 3. The access goes out once by itself and then again together with
    // 0x09, which is REGCMD plus AGS. The data must already be in 0x80 and 0x81 by then.
    EXPECT_EQ(writesSince(0), (Written{{0x80, 0xAA},
                                       {0x81, 0xBB},  // data
                                       {0xE2, 0x90},
                                       {0xE3, 0x01},
                                       {0xE5, 0x10},
                                       {0xE8, 159},  // access
                                       {0xE2, 0x90},
                                       {0xE3, 0x01},
                                       {0xE5, 0x10},
                                       {0xE8, 159},
                                       {0xF4, 0x09},
                                       {0xF4, 0x00}}));  // AGS off
}

TEST_F(Qz3Driver, BissBOutcomesFromCountAndStatus) {
    qz3.setRegisterProtocol(biss::RegisterProtocol::BISS_B);
    const std::vector<unsigned char> data(32, 0x5A);
    // REGBYTES has five bits and cannot hold 32. A count of 0 therefore means a complete transfer
    // when the status shows no error.
    fake.registers[0xF3] = 0;
    fake.registers[0xF0] = 0x49;  // nWDERR, nREGERR
    EXPECT_EQ(qz3.writeSlaveRegisters(0, 0, data), 32u);
    EXPECT_EQ(qz3.readSlaveRegisters(0, 0, 32).size(), 32u);
    EXPECT_EQ(fake.ops.back().addresses.front(), 0x80);
    EXPECT_EQ(fake.ops.back().addresses.back(), 0x9F);
    // 0x41 clears nREGERR but keeps nWDERR. With a count of 0 this means nothing was transferred:
    // the write throws, while the read returns an empty vector.
    fake.registers[0xF0] = 0x41;  // register error
    EXPECT_THROW(qz3.writeSlaveRegisters(0, 0, data), biss::exception::RegisterCommunicationFailed);
    EXPECT_TRUE(qz3.readSlaveRegisters(0, 0, 4).empty());
    // Now nWDERR is clear too, so a read also throws, which tells a silent slave apart from one
    // that refused.
    fake.registers[0xF0] = 0x01;  // no reaction
    try {
        qz3.readSlaveRegisters(0, 0, 4);
        ADD_FAILURE();
    } catch (const biss::exception::RegisterCommunicationFailed& e) {
        EXPECT_STREQ(e.what(), "No reaction from BiSS-B slave (timeout)");
    }
}

TEST_F(Qz3Driver, BissBLongReadsGoInPiecesOf32) {
    qz3.setRegisterProtocol(biss::RegisterProtocol::BISS_B);
    fake.registers[0xF3] = 0;
    fake.registers[0xF0] = 0x49;
    fake.ops.clear();
    EXPECT_EQ(qz3.readSlaveRegisters(0, 0, 40).size(), 40u);
    Written starts;
    for (const auto& op : fake.ops) {
        // Picks the writes that start an access by their instruction, REGCMD (0x08), and notes
        // start address and count from the same image.
        if (op.kind == "write" && op.images[0].getRegisterValue(0xF4) == 0x08) {
            starts.emplace_back(op.images[0].getRegisterValue(0xE2), op.images[0].getRegisterValue(0xE3));
        }
    }
    // The count register holds the length minus 1, so 40 registers become 32 from address 0 and 8
    // from address 32.
    EXPECT_EQ(starts, (Written{{0, 31}, {32, 7}}));
    // 100 + 40 runs past the 128 registers of a slave, so the request is refused as a whole rather
    // than cut off.
    EXPECT_THROW(qz3.readSlaveRegisters(0, 100, 40), std::invalid_argument);
    fake.registers[0xF3] = 5;  // the first piece comes back short: no second piece
    fake.ops.clear();
    // A second piece would have added its own 5 bytes and made 10.
    EXPECT_EQ(qz3.readSlaveRegisters(0, 0, 40).size(), 5u);
}

TEST_F(Qz3Driver, RequestsThatCannotSucceedAreRefusedBeforeAnythingIsSent) {
    qz3.setRegisterProtocol(biss::RegisterProtocol::BISS_B);
    fake.ops.clear();
    EXPECT_THROW(qz3.writeSlaveRegisters(0, 0, {}), std::invalid_argument);
    // One byte more than the 32 RDATA registers can take. Unlike a long read, a long write is not
    // split into pieces.
    EXPECT_THROW(qz3.writeSlaveRegisters(0, 0, std::vector<unsigned char>(33, 0)), std::invalid_argument);
    EXPECT_THROW(qz3.readSlaveRegisters(0, 0, 0), std::invalid_argument);
    EXPECT_THROW(qz3.sendReducedFrameCDM(false), biss::exception::ProtocolNotSupported);
    EXPECT_THROW(qz3.writeSlaveRegistersViaReducedBissFrames(0, 0, {1}),
                 biss::exception::ProtocolNotSupported);
    EXPECT_THROW(qz3.sendCommandViaReducedBissFrames(0, 1), std::runtime_error);
    try {
        // SLAVEID has three bits, so 7 is the highest slave and 8 the first to be refused.
        // Likewise 128 is the first register address beyond the seven bits of REGADR.
        qz3.readSlaveRegisters(8, 0, 1);
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Invalid BiSS slave ID (is 8)");
    }
    EXPECT_THROW(qz3.readSlaveRegisters(0, 128, 1), std::invalid_argument);
    EXPECT_THROW(qz3.startAsynchronousSendCommand(0, 1, [](unsigned short) {}), std::runtime_error);
    // A refused asynchronous command must not stay in the queue, where later frames would try to
    // send it.
    EXPECT_EQ(qz3.queuedAccesses(), 0u);
    EXPECT_THROW(qz3.sendCdsIndependentCDMBurst(nullptr, nullptr, 1), std::runtime_error);
    EXPECT_THROW(qz3.sendCdmWithSsi(true), std::runtime_error);
    // A run reads one image more than asked for, and adding 1 to the largest unsigned value would
    // wrap to 0.
    EXPECT_THROW(qz3.readSingleCycleDataFrames(std::numeric_limits<unsigned>::max()), std::invalid_argument);
    EXPECT_TRUE(fake.ops.empty());
}

TEST_F(Qz3Driver, MasterRegistersByAddressWrappingAtTheTop) {
    qz3.readMasterRegister(0xF0, 20);
    std::vector<unsigned char> expected;
    for (unsigned a = 0xF0; a < 0xF0 + 20; ++a) {
        // The cast wraps at 256: 20 registers from 0xF0 are 0xF0 to 0xFF followed by 0x00 to 0x03.
        expected.push_back(static_cast<unsigned char>(a));
    }
    EXPECT_EQ(fake.ops.back().addresses, expected);
    try {
        qz3.readMasterRegister(0, 129);
        ADD_FAILURE();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "register count to height (is 129)");
    }
    qz3.writeMasterRegister({{0x20, 1}, {0x21, 2}});
    // Both registers have to travel in one image, so a caller's set goes out as a single write.
    EXPECT_EQ(fake.ops.back().images[0].size(), 2u);
}

}  // namespace
