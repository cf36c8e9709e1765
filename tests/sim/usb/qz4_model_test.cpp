// The simulated QZ4 chip, driven register by register as the adapter drives it, pinned to the
// literal frame patterns and register layouts of the chip and the BiSS line.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "sim/biss/bus.h"
#include "support/bit_text.h"
#include "usb/qz4_model.h"

namespace {

using sim::usb::Qz4Model;
using test_support::bits;

const std::string kLeadIn(14, '0');

constexpr std::uint8_t kStatusOk = 0xFD;  // nERR, four flags, REGEND, EOT

class Qz4ModelTest : public ::testing::Test {
protected:
    void SetUp() override { bus.reset(); }
    void TearDown() override { bus.reset(); }

    void write(std::initializer_list<std::pair<std::uint8_t, std::uint8_t>> registers) {
        for (const auto& [address, value] : registers) {
            chip.writeRegister(address, value);
        }
    }
    std::uint8_t read(std::uint8_t address) { return chip.readRegister(address); }

    /// Register access of `count` bytes: WNR and REGADR, REGNUM, CTS/REGVERS/SLAVEID, INSTR 4 + AGS.
    void access(bool write_, std::uint8_t slave, std::uint8_t address, unsigned count) {
        write({{0xE2, static_cast<std::uint8_t>((write_ ? 0x80 : 0) | address)},
               {0xE3, static_cast<std::uint8_t>(count - 1)},
               {0xE5, static_cast<std::uint8_t>(0xC0 | slave << 3)},
               {0xF4, 0x09}});
    }
    void command(std::uint8_t ids, std::uint8_t cmd) {
        write({{0x80, ids}, {0xE5, static_cast<std::uint8_t>(0x40 | cmd << 4)}, {0xF4, 0x09}});
    }

    sim::biss::Bus& bus = sim::biss::defaultBus();
    Qz4Model chip;
};

TEST_F(Qz4ModelTest, PowerOnStateAndIdentity) {
    EXPECT_EQ(read(0xF0), 0xF9);  // no error, EOT
    EXPECT_EQ(read(0xEA), Qz4Model::kDefaultRevision);
    EXPECT_EQ(read(0xEB), Qz4Model::kDefaultVersion);
    // Identity, status and results are the chip's: host writes do not change them.
    write({{0xEA, 0x77}, {0xF0, 0x00}, {0x00, 0x55}, {0xE6, 0x04}});
    EXPECT_EQ(read(0xEA), Qz4Model::kDefaultRevision);
    EXPECT_EQ(read(0xF0), 0xF9);
    EXPECT_EQ(read(0x00), 0x00);
    EXPECT_EQ(read(0xE6), 0x04);
    // A damaged register reads its stuck bits whatever was written.
    chip.setStuckBits(0xE2, 0xF0, 0xA0);
    write({{0xE2, 0x11}});
    EXPECT_EQ(read(0xE2), 0xA1);
    chip.setStuckBits(0xE2, 0x00, 0x00);
    EXPECT_EQ(read(0xE2), 0x11);
}

TEST_F(Qz4ModelTest, RegisterWriteRunsTheLiteralFrameSequence) {
    bus.attach(0);
    write({{0x80, 0xA5}});
    access(true, 0, 0x42, 1);
    // Lead-in, start bit, CTS 1, slave 0, address 0x42, CRC 0x7, read 0, write 1, start of
    // byte, 0xA5 with its CRC 0x4, and a 0.
    EXPECT_EQ(chip.cdmTrace(), kLeadIn + bits("1 1 000 100 0010 0111 0 1 1 1010 0101 0100 0"));
    EXPECT_EQ(bus.slave(0)->registers().read(0x42), 0xA5);
    EXPECT_EQ(read(0xF4), 0x01);  // INSTR done, AGS still on
    EXPECT_EQ(read(0xF0), kStatusOk);
    EXPECT_EQ(read(0xF3), 1);  // REGBYTES
}

TEST_F(Qz4ModelTest, RegisterReadRunsTheLiteralFrameSequence) {
    bus.attach(0).registers().write(0x42, 0xA5);
    bus.attach(3).registers().write(0x10, 0x3C);
    bus.slave(3)->registers().write(0x11, 0xC3);
    access(false, 0, 0x42, 1);
    // Read 1, write 0, start of byte, 0 with the start bit, 12 bits in, then two frames of 0.
    EXPECT_EQ(chip.cdmTrace(), kLeadIn + bits("1 1 000 100 0010 0111 1 0 1 0 000000000000 0 0"));
    EXPECT_EQ(read(0x80), 0xA5);
    EXPECT_EQ(read(0xF0), kStatusOk);

    access(false, 3, 0x10, 2);
    EXPECT_EQ(read(0x80), 0x3C);
    EXPECT_EQ(read(0x81), 0xC3);
    EXPECT_EQ(read(0xF3), 2);
    write({{0xF4, 0x04}});  // a single frame ends the count
    EXPECT_EQ(read(0xF3), 0);
}

TEST_F(Qz4ModelTest, AccessOfSixtyFourBytesWrapsRegBytesToZero) {
    auto& slave = bus.attach(5);
    for (unsigned i = 0; i < 64; ++i) {
        write({{static_cast<std::uint8_t>(0x80 + i), static_cast<std::uint8_t>(i * 3)}});
    }
    access(true, 5, 0x40, 64);
    EXPECT_EQ(read(0xF0), kStatusOk);
    EXPECT_EQ(read(0xF3), 0);
    EXPECT_EQ(slave.registers().read(0x40 + 63), 189);
}

TEST_F(Qz4ModelTest, CommandsRunTheLiteralFrameSequences) {
    bus.attach(0);
    bus.attach(2);
    command(0x00, 0);  // IDA 0: all slaves
    EXPECT_EQ(chip.cdmTrace(), kLeadIn + bits("1 0 0000 0000 00 1111 1 1 0"));
    EXPECT_EQ(read(0xF0), kStatusOk);
    EXPECT_EQ(bus.slave(0)->commandCount(), 1u);
    EXPECT_EQ(bus.slave(2)->commandCount(), 1u);

    // IDS 0x20 is IDA 0x04 in reverse bit order: slave 2 alone, answering its IDA bit.
    command(0x20, 3);
    EXPECT_EQ(chip.cdmTrace(), kLeadIn + bits("1 0 0010 0000 11 0100 1 0000000 1 0"));
    EXPECT_EQ(read(0xF0), kStatusOk);
    EXPECT_EQ(bus.slave(2)->commandCount(), 2u);
    EXPECT_EQ(bus.slave(2)->lastCommand(), 3);
    EXPECT_EQ(bus.slave(0)->commandCount(), 1u);

    command(0x40, 1);  // IDA 0x02: slave 1 is not there
    EXPECT_EQ(read(0xF0), 0x75);
}

TEST_F(Qz4ModelTest, FailedAccessesReportTheirFlags) {
    struct Case {
        const char* name;
        void (*fault)(sim::biss::Slave&);
        bool write;
        std::uint8_t status;
        std::uint8_t regStatus;
    };
    const Case cases[] = {
        {"no slave at that id", [](sim::biss::Slave& s) { s.setAbsent(true); }, false, 0x75, 0x00},
        {"refused read", [](sim::biss::Slave& s) { s.faults().invertReadBitEcho = true; }, false, 0x55, 0x00},
        {"busy slave", [](sim::biss::Slave& s) { s.faults().busyFrames = sim::biss::SlaveFaults::kNever; },
         true, 0x55, 0x80},
        {"read CRC wrong in byte 2", [](sim::biss::Slave& s) { s.faults().flipReadCrcOfByte = 1; }, false,
         0x75, 0x01},
        {"write echo wrong in byte 3",
         [](sim::biss::Slave& s) {
             s.faults().flipWriteEcho = sim::biss::SlaveFaults::EchoFault{2, 4};
         },
         true, 0x75, 0x02},
        {"slave stops after 2 bytes", [](sim::biss::Slave& s) { s.faults().stopAfterBytes = 2; }, false,
         kStatusOk, 0x02},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bus.reset();
        c.fault(bus.attach(1));
        access(c.write, 1, 0x00, 4);
        EXPECT_EQ(read(0xF0), c.status);
        EXPECT_EQ(read(0xF3), c.regStatus);
    }
}

TEST_F(Qz4ModelTest, BissBRegisterAccessReachesNoSlave) {
    bus.attach(0);
    write({{0xE2, 0x00}, {0xE3, 0x00}, {0xE5, 0x80}, {0xF4, 0x08}});  // REGVERS 0
    EXPECT_EQ(read(0xF0), 0x75);
    EXPECT_EQ(read(0xF3), 0);
}

TEST_F(Qz4ModelTest, InstructionsRunUntilReadOrBreak) {
    bus.attach(0);
    chip.setBusyReads(3);
    write({{0xF4, 0x10}});  // INIT
    EXPECT_EQ(read(0xF4), 0x10);
    EXPECT_EQ(read(0xF0) & 0x01, 0);  // EOT 0 while it runs
    EXPECT_EQ(read(0xF4), 0x10);
    EXPECT_EQ(read(0xF4), 0x00);
    EXPECT_EQ(read(0xF0), 0xF9);

    chip.setBusyReads(0);
    chip.setHang(true);
    write({{0xF4, 0x04}});  // INSTR 2
    write({{0xF4, 0x02}});  // a new instruction is not taken while one runs
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(read(0xF4), 0x04);
    }
    write({{0xF4, 0x80}});  // BREAK
    EXPECT_EQ(read(0xF4), 0x00);
    EXPECT_EQ(read(0xF0) & 0x01, 0x01);
    EXPECT_EQ(chip.counters().singleFrames, 0u);
    EXPECT_EQ(chip.counters().breaks, 1u);
}

TEST_F(Qz4ModelTest, InitMeasuresTheLineDelayAndInitsEndAccesses) {
    chip.setLineDelay(12);
    write({{0xF4, 0x10}});
    EXPECT_EQ(read(0x00), 12);
    EXPECT_EQ(read(0xF0), 0x59);  // no slave answered: nDELAYERR, and so no nERR
    bus.attach(0);
    write({{0xF4, 0x10}});
    EXPECT_EQ(read(0xF0), 0xF9);
    EXPECT_EQ(chip.cdmTrace(), "0");
}

// The 26-bit channel of a slave with a 24-bit position, nE and nW and the CRC 0x43 sent inverted.
TEST_F(Qz4ModelTest, SingleCycleDataOfChannelsCheckedByPolynomialByLengthAndInline) {
    auto& slave = bus.attach(0);
    slave.setPosition(0x123456);
    const auto word = sim::biss::encodeScd(slave.scdFormat(), 0x123456, false, false);
    ASSERT_EQ(word.data, 0x48D15Bu);

    struct Case {
        const char* name;
        std::uint8_t config, crc;   // registers 0xC0 and 0xC1
        std::uint64_t low;          // registers 0x00 up
        std::uint16_t crcRegister;  // register 0x07
        std::uint8_t valid;         // register 0xF1
    };
    const Case cases[] = {
        // ENSCD1, SCDLEN1 = 25, SELCRCS1 with SCRCPOLY1 0x43 (stored 0x21).
        {"by polynomial", 0x59, 0xA1, 0x48D15B, word.crc, 0x02},
        // CRC length 6 without polynomial: the chip's polynomial of that length is 0x43.
        {"by length", 0x59, 0x06, 0x48D15B, word.crc, 0x02},
        // SCDLEN1 = 31, no CRC: the CRC arrives as the lowest 6 bits of the data.
        {"inline", 0x5F, 0x00, (0x48D15Bull << 6) | word.crc, 0x00, 0x02},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write({{0xC0, c.config}, {0xC1, c.crc}, {0xF4, 0x04}});
        std::uint64_t low = 0;
        for (unsigned k = 0; k < 4; ++k) {
            low |= static_cast<std::uint64_t>(read(static_cast<std::uint8_t>(k))) << (8 * k);
        }
        EXPECT_EQ(low, c.low);
        EXPECT_EQ(read(0x07), c.crcRegister);
        EXPECT_EQ(read(0xF1), c.valid);
        EXPECT_EQ(read(0xF0), 0xF9);
    }

    slave.setScdFormat({.crcInverted = false});
    write({{0xC0, 0x59}, {0xC1, 0xA1}, {0xF4, 0x04}});
    EXPECT_EQ(read(0xF1), 0x00);  // SVALID1: CRC bad
    EXPECT_EQ(read(0xF0), 0xF9);  // a bad CRC is no frame error
}

TEST_F(Qz4ModelTest, ChannelsShareTheBitStreamAndShortFramesAreErrors) {
    bus.attach(1).setPosition(0xABCDEF);  // sent first
    bus.attach(0).setPosition(0x000001);
    // Channel 1: 26 bits + CRC by polynomial; channel 2 actuator; channel 3: 26 bits + CRC.
    write({{0xC0, 0x59}, {0xC1, 0xA1}, {0xC4, 0x47}, {0xC8, 0x59}, {0xC9, 0xA1}, {0xEF, 0x02}, {0xF4, 0x04}});
    EXPECT_EQ(read(0x00), 0xBF);  // 0xABCDEF << 2 | 3
    EXPECT_EQ(read(0x10), 0x07);  // 1 << 2 | 3
    EXPECT_EQ(read(0x08), 0x00);
    EXPECT_EQ(read(0xF1), 0x2A);  // SVALID1, 2 (actuator) and 3
    EXPECT_EQ(read(0xF0), 0xF9);

    write({{0xCC, 0x7F}, {0xF4, 0x04}});  // channel 4 wants 64 more bits than the line carries
    EXPECT_EQ(read(0xF0), 0x69);          // nSCDERR
    EXPECT_EQ(read(0xF8), 0x01);          // SL1; no CDS outside control communication
}

TEST_F(Qz4ModelTest, SsiChannelIsGrayDecodedWhenAskedAndNeverShort) {
    auto& slave = bus.attach(0);
    slave.setScdFormat({.positionBits = 13,
                        .errorBit = false,
                        .warningBit = false,
                        .crcPolynomial = 0,
                        .gray = true,
                        .ssi = true});
    slave.setPosition(0x1234);
    write({{0xED, 0x02}, {0xC0, 0xCC}, {0xC1, 0x00}, {0xF4, 0x04}});  // SSI, GRAYS1, 13 bits
    EXPECT_EQ(read(0x00) | read(0x01) << 8, 0x1234);
    write({{0xC0, 0x4C}, {0xF4, 0x04}});
    EXPECT_EQ(static_cast<std::uint64_t>(read(0x00) | read(0x01) << 8), sim::biss::toGray(0x1234));
    // A second channel of 64 bits beyond the slave's data: an SSI frame has no end to check.
    write({{0xC4, 0x7F}, {0xF4, 0x04}});
    EXPECT_EQ(read(0x00) | read(0x01) << 8, sim::biss::toGray(0x1234));
    EXPECT_EQ(read(0xF0), 0xF9);
}

TEST_F(Qz4ModelTest, AutomaticFramesRunPerCycleAndFlagFramesLongerThanThePeriod) {
    auto& slave = bus.attach(0);
    write({{0xC0, 0x59}, {0xC1, 0xA1}, {0xE6, 0x04}, {0xE8, 124}});
    chip.runCycle();  // AGS off: nothing runs
    EXPECT_EQ(chip.counters().automaticFrames, 0u);

    write({{0xF4, 0x01}});
    slave.setPosition(7);
    chip.runCycle();
    EXPECT_EQ(read(0x00), 0x1F);
    slave.setPosition(8);
    chip.runCycle();
    EXPECT_EQ(read(0x00), 0x23);
    EXPECT_EQ(read(0xF0), 0xF9);

    // 38 line bits at 62.5 kHz (FREQS 31) take 608 us; 2 kHz (FREQAGS 143) gives 500 us.
    write({{0xE6, 31}, {0xE8, 143}});
    chip.runCycle();
    EXPECT_EQ(read(0xF0), 0x39);
    write({{0xE8, 125}});  // a rate of 0 runs no frame
    chip.runCycle();
    EXPECT_EQ(read(0xF0), 0x39);
    EXPECT_EQ(chip.counters().automaticFrames, 3u);
}

TEST_F(Qz4ModelTest, ForcedErrorsLastForTheGivenJobs) {
    bus.attach(0);
    chip.forceErrors(0x20, 2);
    write({{0xF4, 0x04}});
    EXPECT_EQ(read(0xF0), 0x59);
    write({{0xF4, 0x02}});  // INSTR 1
    EXPECT_EQ(read(0xF0), 0x59);
    EXPECT_EQ(chip.cdmTrace(), "1");
    write({{0xF4, 0x06}});  // INSTR 3: CDM the inverse of the CDS
    EXPECT_EQ(read(0xF0), 0xF9);
}

}  // namespace
