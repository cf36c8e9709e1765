// The simulated slave against the literal frame sequences of BiSS C control communication.
#include <gtest/gtest.h>

#include <string>

#include "sim/biss/bus.h"
#include "support/biss_cdm_pattern.h"

namespace {

using sim::biss::Bus;
using sim::biss::controlCrc;
using test_support::binary;
using test_support::bits;
using test_support::drive;
using test_support::kLeadIn;

// Start bit and header of a register access, CRC from the slave's own CRC code.
std::string header(unsigned id, unsigned address) {
    const std::uint32_t covered = 1u << 10 | id << 7 | address;
    return "1 1 " + binary(id, 3) + " " + binary(address, 7) + " " + binary(controlCrc(covered, 11), 4);
}

// Slave 0, register 0x42: start bit, CTS, slave id, address, header CRC.
const std::string kHeader42 = "1  1 000 1000010 0111";
// Answers of slave 0 to that header: nothing to the start bit, IDL bit 0, then silence.
const std::string kHeader42Cds = "0  1 000 0000000 0000";

TEST(ControlCrc, MatchesTheTableOfHeadersCommandsAndBytes) {
    struct Case {
        std::uint32_t bits;
        std::uint32_t length;
        std::uint8_t crc;
    };
    // Header: CTS 1, id, address. Command: CTS 0, IDA bit 0 first, command bit 1, bit 0.
    const Case cases[] = {
        {0b1'000'0000000, 11, 0x6},
        {0b1'000'1000010, 11, 0x7},
        {0b1'111'1111111, 11, 0x0},
        {0b0'00000000'00, 11, 0xF},
        {0b0'00000000'01, 11, 0xC},
        {0b0'00000000'10, 11, 0x9},
        {0b0'10100000'11, 11, 0x9},
        {0x00, 8, 0xF},
        {0xA5, 8, 0x4},
        {0x12, 8, 0xC},
        {0xFF, 8, 0xB},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(controlCrc(c.bits, c.length), c.crc) << std::hex << c.bits;
    }
}

class SlaveTest : public ::testing::Test {
protected:
    Bus bus;
    sim::biss::Slave& slave0 = bus.attach(0);
};

TEST_F(SlaveTest, WriteWithCdsIgnoredIsTheLiteral32FrameSequence) {
    const std::string cds = drive(bus, kLeadIn + "1 1 000 100 0010 0111 0 1 1 1010 0101 0100 0");
    EXPECT_EQ(slave0.registers().read(0x42), 0xA5);
    // IDL, echo of read bit 0 and write bit 1, start bit, data bits 7..1, bit 0 and CRC 3..1, CRC 0.
    EXPECT_EQ(cds.substr(14), bits(kHeader42Cds + " 0 0 1 1 1010010 1010 0"));
}

TEST_F(SlaveTest, WriteOfTwoBytesContinuesAfterTheFrameWithCdm1) {
    drive(bus, kLeadIn + kHeader42 + " 0 1 1 1010 0101 0100 0  1  0001 0010 1100 0");
    EXPECT_EQ(slave0.registers().read(0x42), 0xA5);
    EXPECT_EQ(slave0.registers().read(0x43), 0x12);
}

TEST_F(SlaveTest, ReadAnswersStartBitDataAndCrcAfterTheBusyFrames) {
    slave0.registers().write(0x42, 0xA5);
    for (std::uint32_t busy : {0u, 1u, 2u, 19u}) {
        slave0.faults().busyFrames = busy;
        // Read bit, write bit, start of byte; CDM 1 while busy, 0 from the start bit on; CDM 0 ends.
        const std::string cdm =
            kLeadIn + kHeader42 + " 1 0 1" + std::string(busy, '1') + " 0 000000000000 0 0";
        const std::string expected =
            kHeader42Cds + " 0 1 0" + std::string(busy, '0') + " 1 10100101 0100 0 0";
        EXPECT_EQ(drive(bus, cdm).substr(14), bits(expected)) << busy << " busy frames";
    }
}

TEST_F(SlaveTest, ReadOfTwoBytesNextByteAfterCdm1) {
    slave0.registers().write(0x42, 0xA5);
    slave0.registers().write(0x43, 0x12);
    const std::string cds = drive(bus, kLeadIn + kHeader42 + " 1 0 1  0 000000000000 1  0 000000000000 0 0");
    EXPECT_EQ(cds.substr(14), bits(kHeader42Cds + " 0 1 0  1 10100101 0100 0  1 00010010 1100 0 0"));
}

TEST_F(SlaveTest, CommandToAllSlavesIsTheLiteral19FrameSequence) {
    auto& slave2 = bus.attach(2);
    const std::string cds = drive(bus, kLeadIn + "1 0 0000 0000 00 1111 1 1 0");
    EXPECT_EQ(cds.substr(14), bits("0 101000000 00 0000 0 0 0"));
    EXPECT_EQ(slave0.commandCount(), 1u);
    EXPECT_EQ(slave2.commandCount(), 1u);
    EXPECT_EQ(slave2.lastCommand(), 0);
}

TEST_F(SlaveTest, CommandWithIdaIsAnsweredBySelectedSlavesInTheirFrames) {
    auto& slave1 = bus.attach(1);
    auto& slave2 = bus.attach(2);
    // IDA 0x05 (bit 0 first), command 3, CRC 0x9; frames 17 to 24 carry the IDA answers.
    const std::string cds = drive(bus, kLeadIn + "1 0 10100000 11 1001 1 0000000 1 0");
    EXPECT_EQ(cds.substr(14), bits("0 111 000000 00 0000 0 1010000 0 0"));
    EXPECT_EQ(slave0.commandCount(), 1u);
    EXPECT_EQ(slave1.commandCount(), 0u);
    EXPECT_EQ(slave2.commandCount(), 1u);
    EXPECT_EQ(slave2.lastCommand(), 3);
}

TEST_F(SlaveTest, StartBitNeedsFourteenFramesWithCdm0) {
    slave0.registers().write(0x42, 0x00);
    drive(bus, std::string(13, '0') + "1 1 000 100 0010 0111 0 1 1 1010 0101 0100 0");
    EXPECT_EQ(slave0.registers().read(0x42), 0x00);
    drive(bus, kLeadIn + "1 1 000 100 0010 0111 0 1 1 1010 0101 0100 0");
    EXPECT_EQ(slave0.registers().read(0x42), 0xA5);
}

TEST_F(SlaveTest, LeadInEndsAnAccessThatIsStuck) {
    slave0.faults().busyFrames = sim::biss::SlaveFaults::kNever;
    const std::string cds = drive(bus, kLeadIn + kHeader42 + " 1 0 1" + std::string(40, '1'));
    EXPECT_EQ(cds.substr(14 + 19), std::string(40, '0'));
    slave0.faults().busyFrames = 0;
    drive(bus, kLeadIn + "1 1 000 100 0010 0111 0 1 1 1010 0101 0100 0");
    EXPECT_EQ(slave0.registers().read(0x42), 0xA5);
}

// Accesses the slave ignores: nothing after the IDL bit, no register changed.
TEST_F(SlaveTest, IgnoresHeadersThatAreNotItsOwnOrAreCorrupted) {
    auto& slave3 = bus.attach(3);
    struct Case {
        const char* name;
        std::string cdm;
    };
    const Case cases[] = {
        {"header CRC wrong", "1 1 000 1000010 0110 0 1 1 1010 0101 0100 0"},
        {"other slave id", header(1, 0x42) + " 0 1 1 1010 0101 0100 0"},
        {"read and write bit both 1", "1 1 000 1000010 0111 1 1 1 1010 0101 0100 0"},
    };
    for (const Case& c : cases) {
        const std::string cds = drive(bus, kLeadIn + c.cdm).substr(14);
        EXPECT_EQ(slave0.registers().read(0x42), 0x00) << c.name;
        EXPECT_EQ(slave3.registers().read(0x42), 0x00) << c.name;
        // IDL of slaves 0 and 3, then at most the echoes of read and write bit.
        EXPECT_EQ(cds.substr(0, 17), bits("0 1001 00000000000 0")) << c.name;
        EXPECT_EQ(cds.substr(19), std::string(cds.size() - 19, '0')) << c.name;
    }
}

TEST_F(SlaveTest, OnlyTheAddressedSlaveOfAChainAnswers) {
    auto& slave3 = bus.attach(3);
    slave3.registers().write(0x10, 0x5A);
    const std::string cds = drive(bus, kLeadIn + header(3, 0x10) + " 1 0 1 0 000000000000 0 0").substr(14);
    const std::string crc5A = binary(controlCrc(0x5A, 8), 4);
    EXPECT_EQ(cds, bits("0 1001 00000000000 0 1 0 1 01011010 " + crc5A + " 0 0"));
}

TEST_F(SlaveTest, FaultKnobsChangeExactlyTheirFrame) {
    slave0.registers().write(0x42, 0xA5);
    slave0.registers().write(0x43, 0x12);
    const std::string read2 = kLeadIn + kHeader42 + " 1 0 1  0 000000000000 1  0 000000000000 0 0";
    const std::string write1 = kLeadIn + kHeader42 + " 0 1 1 1010 0101 0100 0 0";
    struct Case {
        const char* name;
        void (*set)(sim::biss::SlaveFaults&);
        const std::string* cdm;
        std::string cds;
    };
    const Case cases[] = {
        {"flipped CRC of byte 1", [](auto& f) { f.flipReadCrcOfByte = 1; }, &read2,
         kHeader42Cds + " 0 1 0  1 10100101 0100 0  1 00010010 1101 0 0"},
        {"flipped CRC at register 0x43", [](auto& f) { f.flipReadCrcAtAddress = 0x43; }, &read2,
         kHeader42Cds + " 0 1 0  1 10100101 0100 0  1 00010010 1101 0 0"},
        {"read-bit echo wrong", [](auto& f) { f.invertReadBitEcho = true; }, &read2,
         kHeader42Cds + " 0 0 0  1 10100101 0100 0  1 00010010 1100 0 0"},
        {"stop after one byte", [](auto& f) { f.stopAfterBytes = 1; }, &read2,
         kHeader42Cds + " 0 1 0  1 10100101 0100 1  0 000000000000 0 0"},
        {"write-bit echo wrong", [](auto& f) { f.invertWriteBitEcho = true; }, &write1,
         kHeader42Cds + " 0 0 0 1 1010010 1010 0 0"},
        {"write echo 3 of byte 0 wrong",
         [](auto& f) {
             f.flipWriteEcho = {{0, 3}};
         },
         &write1, kHeader42Cds + " 0 0 1 1 1011010 1010 0 0"},
    };
    for (const Case& c : cases) {
        slave0.faults() = {};
        c.set(slave0.faults());
        EXPECT_EQ(drive(bus, *c.cdm).substr(14), bits(c.cds)) << c.name;
    }
}

// What each slave counts as a register read asked of it, with the address it started at.
TEST_F(SlaveTest, RegisterReadsAreCountedBySlaveWithTheirStartAddress) {
    auto& slave3 = bus.attach(3);
    std::string wrongCrc = header(0, 0x10);
    wrongCrc.back() = wrongCrc.back() == '0' ? '1' : '0';
    struct Case {
        const char* name;
        std::string cdm;
        std::uint32_t reads0, reads3;
        std::uint8_t last0, last3;
    };
    const Case cases[] = {
        {"nothing yet", "", 0, 0, 0, 0},
        {"read of slave 0 at 0x42", kHeader42 + " 1 0 1 0 000000000000 0 0", 1, 0, 0x42, 0},
        {"write to slave 0", kHeader42 + " 0 1 1 1010 0101 0100 0 0", 1, 0, 0x42, 0},
        {"read with read and write bit 1", header(0, 0x10) + " 1 1 1 0 0", 1, 0, 0x42, 0},
        {"read of slave 3 at 0x10", header(3, 0x10) + " 1 0 1 0 000000000000 0 0", 1, 1, 0x42, 0x10},
        {"read of slave 0 with a wrong header CRC", wrongCrc + " 1 0 1 0 0", 1, 1, 0x42, 0x10},
        {"command to all slaves", "1 0 0000 0000 00 1111 1 1 0", 1, 1, 0x42, 0x10},
        {"two bytes of slave 0 from 0x10", header(0, 0x10) + " 1 0 1 0 000000000000 1 0 000000000000 0 0", 2,
         1, 0x10, 0x10},
    };
    for (const Case& c : cases) {
        drive(bus, kLeadIn + c.cdm);
        EXPECT_EQ(slave0.readCount(), c.reads0) << c.name;
        EXPECT_EQ(slave3.readCount(), c.reads3) << c.name;
        EXPECT_EQ(slave0.lastReadAddress(), c.last0) << c.name;
        EXPECT_EQ(slave3.lastReadAddress(), c.last3) << c.name;
    }
}

TEST_F(SlaveTest, WrittenByteWithWrongCrcIsDroppedAndTheSlaveStops) {
    slave0.registers().write(0x42, 0x11);
    const std::string cds = drive(bus, kLeadIn + kHeader42 + " 0 1 1 1010 0101 0101 0 1 0000000000000");
    EXPECT_EQ(slave0.registers().read(0x42), 0x11);
    EXPECT_EQ(cds.substr(14 + 32, 1), "1");  // stop bit in the frame before a further byte
    EXPECT_EQ(slave0.registers().read(0x43), 0x00);
}

TEST_F(SlaveTest, AbsentSlaveAnswersNothingAndForgetsItsAccess) {
    slave0.registers().write(0x42, 0xA5);
    drive(bus, kLeadIn + kHeader42);
    slave0.setAbsent(true);
    EXPECT_EQ(drive(bus, kLeadIn + kHeader42 + " 1 0 1 0 000000000000 0 0").find('1'), std::string::npos);
    EXPECT_TRUE(bus.frame(false).slaves.empty());
    slave0.setAbsent(false);
    EXPECT_EQ(drive(bus, kLeadIn + kHeader42 + " 1 0 1 0 000000000000 0 0").substr(14),
              bits(kHeader42Cds + " 0 1 0 1 10100101 0100 0 0"));
}

// Faults for a moment: the window picks the accesses of the slave they apply to, counted from when
// it is set; the log tells each access's kind; a corrupted header and a vanished slave leave the
// access unanswered, and the access after them is answered again.
TEST_F(SlaveTest, FaultWindowPicksTheAccessesAndTheLogTellsEachOne) {
    slave0.registers().write(0x42, 0xA5);
    const std::string read = kLeadIn + kHeader42 + " 1 0 1 0 000000000000 0 0";
    const std::string answered = bits(kHeader42Cds + " 0 1 0 1 10100101 0100 0 0");
    const std::string unanswered = bits(kHeader42Cds + " 0 0 0 0 000000000000 0 0");
    const std::string noStart = bits(kHeader42Cds + " 0 1 0 0 000000000000 0 0");
    struct Case {
        const char* name;
        void (*set)(sim::biss::SlaveFaults&);
        const std::string* faulted;
        sim::biss::LoggedAccess::Kind kind;
    };
    const Case cases[] = {
        {"busy", [](auto& f) { f.busyFrames = sim::biss::SlaveFaults::kNever; }, &noStart,
         sim::biss::LoggedAccess::Kind::read},
        {"corrupted header", [](auto& f) { f.corruptHeader = true; }, &unanswered,
         sim::biss::LoggedAccess::Kind::dropped},
        {"gone", [](auto& f) { f.vanish = true; }, &unanswered, sim::biss::LoggedAccess::Kind::dropped},
    };
    for (const Case& c : cases) {
        slave0.faults() = {};
        c.set(slave0.faults());
        slave0.setFaultWindow(sim::biss::SlaveFaults::Window{1, 2});
        slave0.clearAccessLog();
        for (int access = 0; access < 4; ++access) {
            const bool faulted = access == 1 || access == 2;
            EXPECT_EQ(drive(bus, read).substr(14), faulted ? *c.faulted : answered)
                << c.name << " " << access;
        }
        ASSERT_EQ(slave0.accessLog().size(), 4u) << c.name;
        EXPECT_EQ(slave0.accessLog()[0].kind, sim::biss::LoggedAccess::Kind::read) << c.name;
        EXPECT_EQ(slave0.accessLog()[1].kind, c.kind) << c.name;
        EXPECT_EQ(slave0.accessLog()[1].address, 0x42) << c.name;
    }
    // A vanished slave sends no single-cycle data either, until the next access starts.
    slave0.faults() = {};
    slave0.faults().vanish = true;
    slave0.setFaultWindow(sim::biss::SlaveFaults::Window{0, 1});
    drive(bus, kLeadIn + kHeader42);
    EXPECT_TRUE(bus.frame(false).slaves.empty());
    drive(bus, kLeadIn + kHeader42 + " 0 1 1 1010 0101 0100 0 0");
    EXPECT_EQ(bus.frame(false).slaves.size(), 1u);
    EXPECT_EQ(slave0.accessLog().back().kind, sim::biss::LoggedAccess::Kind::write);
}

// A chip that stops answering for good: from the access the lasting fault names on (counted as the
// window counts), busy or gone whatever the window, while the window's fault still meets the access
// before it: a write taken whose echo comes back corrupted, then no answer for the rest.
TEST_F(SlaveTest, LastingFaultFollowsTheWindowsFaultForGood) {
    const std::string write = kLeadIn + kHeader42 + " 0 1 1 1010 0101 0100 0 0";
    const std::string read = kLeadIn + kHeader42 + " 1 0 1 0 000000000000 0 0";
    const std::string answered = bits(kHeader42Cds + " 0 1 0 1 10100101 0100 0 0");
    const std::string unanswered = bits(kHeader42Cds + " 0 0 0 0 000000000000 0 0");
    const std::string noStart = bits(kHeader42Cds + " 0 1 0 0 000000000000 0 0");
    struct Case {
        const char* name;
        bool gone;
        const std::string* after;
        sim::biss::LoggedAccess::Kind kind;
    };
    const Case cases[] = {
        {"busy", false, &noStart, sim::biss::LoggedAccess::Kind::read},
        {"gone", true, &unanswered, sim::biss::LoggedAccess::Kind::dropped},
    };
    for (const Case& c : cases) {
        slave0.registers().write(0x42, 0xA5);
        slave0.faults() = {};
        slave0.faults().flipWriteEcho = sim::biss::SlaveFaults::EchoFault{0, 2};
        slave0.faults().lasting = sim::biss::SlaveFaults::Lasting{2, c.gone};
        slave0.setFaultWindow(sim::biss::SlaveFaults::Window{1, 1});
        slave0.clearAccessLog();
        EXPECT_EQ(drive(bus, read).substr(14), answered) << c.name;
        // The write lands; the echo of data bit 5 comes back flipped.
        slave0.registers().write(0x42, 0x11);
        EXPECT_EQ(drive(bus, write).substr(14), bits(kHeader42Cds + " 0 0 1 1 1000010 1010 0 0")) << c.name;
        EXPECT_EQ(slave0.registers().read(0x42), 0xA5) << c.name;
        for (int access = 2; access < 5; ++access) {
            EXPECT_EQ(drive(bus, read).substr(14), *c.after) << c.name << " " << access;
        }
        ASSERT_EQ(slave0.accessLog().size(), 5u) << c.name;
        EXPECT_EQ(slave0.accessLog()[1].kind, sim::biss::LoggedAccess::Kind::write) << c.name;
        EXPECT_EQ(slave0.accessLog()[4].kind, c.kind) << c.name;
        slave0.faults().lasting.reset();
        EXPECT_EQ(drive(bus, read).substr(14), answered) << c.name;
    }
}

}  // namespace
