// The simulated QZ3 chip, driven byte by byte as the bridge does, pinned to the chip's SPI frames,
// register layout and instructions.
#include "sim/qz3/qz3_chip.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using sim::qz3::Chip;
using Bytes = std::vector<std::uint8_t>;

constexpr double kSpiClock = 6e6;

class Qz3Chip : public ::testing::Test {
protected:
    Qz3Chip() : chip(bus) { chip.reset(); }

    /// One SPI frame with the select active for exactly its bytes; returns the bytes clocked in.
    Bytes frame(const Bytes& out) {
        Bytes in;
        chip.select(true);
        for (std::uint8_t b : out) {
            in.push_back(chip.exchange(b));
        }
        chip.clocked(8 * out.size(), kSpiClock);
        chip.select(false);
        return in;
    }
    void write(std::uint8_t address, const Bytes& values) {
        Bytes out{0x02, address};
        out.insert(out.end(), values.begin(), values.end());
        frame(out);
    }
    Bytes read(std::uint8_t address, std::size_t count) {
        Bytes out{0x03, address};
        out.resize(count + 2, 0x00);
        const Bytes in = frame(out);
        return Bytes(in.begin() + 2, in.end());
    }
    std::uint8_t read1(std::uint8_t address) { return read(address, 1)[0]; }
    /// Bus time passing with the chip deselected (a pause made of clocks).
    void idle(double seconds) { chip.clocked(static_cast<std::uint64_t>(seconds * kSpiClock), kSpiClock); }

    /// One slave at id 0 sending a 24-bit position with CRC 0x43, inverted, no status bits.
    sim::biss::Slave& plainSlave(std::uint64_t position) {
        sim::biss::Slave& slave = bus.attach(0);
        sim::biss::ScdFormat format;
        format.positionBits = 24;
        format.errorBit = false;
        format.warningBit = false;
        slave.setScdFormat(format);
        slave.setPosition(position);
        return slave;
    }

    sim::biss::Bus bus;
    Chip chip;
};

TEST_F(Qz3Chip, WriteAndReadFramesReachConsecutiveRegisters) {
    EXPECT_EQ(frame({0x02, 0xC4, 0x11, 0x22, 0x33}), Bytes(5, 0x00));
    // 0x03, address, zeros: two bytes not used, then the values.
    const Bytes in = frame({0x03, 0xC4, 0x00, 0x00, 0x00});
    EXPECT_EQ(in, (Bytes{0x00, 0x00, 0x11, 0x22, 0x33}));
    // Version and revision are the chip's own; writes to them are ignored.
    write(0xEA, {0x55, 0x66});
    EXPECT_EQ(read(0xEA, 2), (Bytes{Chip::kDefaultRevision, Chip::kDefaultVersion}));
    // A damaged register reads its stuck bits whatever was written, until repaired or reset.
    chip.setStuckBits(0xE2, 0x0F, 0x05);
    write(0xE2, {0x11});
    EXPECT_EQ(read1(0xE2), 0x15);
    chip.setStuckBits(0xE2, 0x00, 0x00);
    EXPECT_EQ(read1(0xE2), 0x11);
    chip.setStuckBits(0xE2, 0xFF, 0x00);
    chip.reset();
    write(0xE2, {0x11});
    EXPECT_EQ(read1(0xE2), 0x11);
}

TEST_F(Qz3Chip, InstructionFrameWritesTheInstructionRegister) {
    chip.setHang(true);
    frame({0x07, 0x04});  // GETSENS0: a frame that never ends while hanging
    EXPECT_EQ(read(0xF3, 2), (Bytes{0x00, 0x04}));
    EXPECT_EQ(read1(0xF0) & 0x01, 0x00);  // EOT 0 while the frame runs
    frame({0x07, 0x80});                  // BREAK
    EXPECT_EQ(read1(0xF4), 0x00);
    EXPECT_EQ(read1(0xF0) & 0x01, 0x01);
}

TEST_F(Qz3Chip, SingleCycleFramePlacesDataAndReceivedCrc) {
    plainSlave(0x123456);
    write(0xE6, {0x04});        // FREQS 4: 2 MHz
    write(0xC0, {0x57, 0xA1});  // ENSENS1, SDLEN1 23; INVCRCS1, polynomial 0x43
    write(0xF4, {0x04});        // GETSENS0
    EXPECT_EQ(read1(0xF4), 0x04) << "the frame takes its time";
    idle(40e-6);
    EXPECT_EQ(read1(0xF4), 0x00);
    const Bytes scd = read(0x00, 8);
    EXPECT_EQ(scd, (Bytes{0x56, 0x34, 0x12, 0x00, 0x00, 0x00, 0x00, 0xB0}));
    EXPECT_EQ(read(0xF0, 2), (Bytes{0xD9, 0x02}));  // nERR nWDERR nSENSERR nREGERR EOT; SVALID1
    EXPECT_FALSE(chip.lastCdm());
}

TEST_F(Qz3Chip, CrcMismatchClearsValidAndSensorFlag) {
    plainSlave(0x123456);
    write(0xC0, {0x57, 0x21});  // the slave sends its CRC inverted, the chip expects it plain
    write(0xF4, {0x04});
    idle(100e-6);
    EXPECT_EQ(read(0xF0, 2), (Bytes{0x49, 0x00}));
}

TEST_F(Qz3Chip, ChannelsCutTheFrameInOrderAndCrcLessChannelsKeepTheirBits) {
    sim::biss::Slave& slave = plainSlave(0xABCDEF);
    (void)slave;
    // Channel 1: the first 8 bits; channel 2: 16 bits, then the 6 CRC bits raw in channel 3.
    write(0xC0, {0x47, 0x00, 0x00, 0x00, 0x4F, 0x00, 0x00, 0x00, 0x45, 0x00});
    write(0xF4, {0x04});
    idle(100e-6);
    EXPECT_EQ(read(0x00, 1), Bytes{0xAB});
    EXPECT_EQ(read(0x08, 2), (Bytes{0xEF, 0xCD}));
    EXPECT_EQ(read(0x10, 1)[0], 0x2C);  // CRC 0x13 of 0xABCDEF as sent, inverted
    EXPECT_EQ(read1(0xF1), 0x2A);
}

TEST_F(Qz3Chip, InstructionBitsChooseTheCdm) {
    plainSlave(0);
    struct Case {
        std::uint8_t instruction;
        bool cdm;
    };
    // The idle slave answers CDS 0: GETSENS0 sends 0, GETSENS1 sends 1, both the inverse of CDS.
    for (const Case c : {Case{0x04, false}, Case{0x02, true}, Case{0x06, true}}) {
        write(0xF4, {c.instruction});
        idle(100e-6);
        EXPECT_EQ(read1(0xF4), 0x00);
        EXPECT_EQ(chip.lastCdm(), c.cdm) << int(c.instruction);
    }
}

TEST_F(Qz3Chip, RequestsWhileAFrameRunsAreQueued) {
    plainSlave(0);
    write(0xF4, {0x04});
    write(0xF4, {0x02});
    EXPECT_EQ(read1(0xF4), 0x06);
    idle(200e-6);
    EXPECT_EQ(chip.frameCount(), 2u);
    EXPECT_TRUE(chip.lastCdm());
}

TEST_F(Qz3Chip, AutomaticFramesRunAtTheFrameRateAndFlagNewData) {
    plainSlave(7);
    write(0xE8, {99});    // 10 kHz
    write(0xF4, {0x21});  // AGS with SWRAMBANK
    EXPECT_EQ(frame({0x05, 0x00})[1] & 0x01, 0x00) << "first frame still running";
    idle(50e-6);
    EXPECT_EQ(frame({0x05, 0x00})[1] & 0x01, 0x01);
    EXPECT_EQ(frame({0x05, 0x00})[1] & 0x01, 0x00) << "cleared by the status read";
    idle(300e-6);
    EXPECT_EQ(chip.frameCount(), 4u);
    write(0xF4, {0x00});  // AGS 0 stops them
    idle(1e-3);
    EXPECT_EQ(chip.frameCount(), 4u);
}

TEST_F(Qz3Chip, RegisterAccessWritesAndReadsSlaveRegisters) {
    sim::biss::Slave& slave = plainSlave(0);
    write(0x80, {0xAA, 0xBB});
    write(0xE2, {0x90, 0x01, 0x00, 0x00});  // WNR, REGADR 0x10, REGNUM 1; SLAVEID 0
    write(0xF4, {0x09});                    // REGCMD with AGS
    EXPECT_EQ(read1(0xF4) & 0x08, 0x08);
    idle(1e-3);
    EXPECT_EQ(read1(0xF4) & 0x08, 0x00);
    EXPECT_EQ(slave.registers().read(0x10), 0xAA);
    EXPECT_EQ(slave.registers().read(0x11), 0xBB);
    EXPECT_EQ(read1(0xF3) & 0x1F, 2);
    EXPECT_EQ(read1(0xF0) & 0x48, 0x48);

    // A read of all 32 registers counts 32, which the 5-bit REGBYTES shows as 0.
    for (std::uint8_t a = 0; a < 32; ++a) {
        slave.registers().write(static_cast<std::uint8_t>(0x40 + a), static_cast<std::uint8_t>(a + 1));
    }
    write(0xE2, {0x40, 0x1F});
    write(0xF4, {0x08});
    idle(2e-3);
    EXPECT_EQ(read1(0xF3) & 0x1F, 0);
    EXPECT_EQ(read1(0xF0) & 0x48, 0x48);
    const Bytes data = read(0x80, 32);
    EXPECT_EQ(data.front(), 1);
    EXPECT_EQ(data.back(), 32);
}

TEST_F(Qz3Chip, RegisterAccessFaultsShowInTheStatus) {
    sim::biss::Slave& slave = plainSlave(0);
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::uint8_t regBytes;
        std::uint8_t flags;  // nWDERR (0x40) and nREGERR (0x08)
    };
    const std::vector<Case> cases = {
        {"absent slave", [&] { slave.setAbsent(true); }, 0, 0x00},
        {"slave that never starts", [&] { slave.faults().busyFrames = sim::biss::SlaveFaults::kNever; }, 0,
         0x00},
        {"early stop", [&] { slave.faults().stopAfterBytes = 1; }, 1, 0x40},
        {"bad CRC in byte 2", [&] { slave.faults().flipReadCrcOfByte = 2; }, 2, 0x40},
    };
    for (const Case& c : cases) {
        slave.setAbsent(false);
        slave.faults() = {};
        c.arrange();
        write(0xE2, {0x00, 0x03});  // read 4 registers from 0
        write(0xF4, {0x08});
        idle(1e-3);
        EXPECT_EQ(read1(0xF3) & 0x1F, c.regBytes) << c.name;
        EXPECT_EQ(read1(0xF0) & 0x48, c.flags) << c.name;
    }
}

TEST_F(Qz3Chip, ForcedMaLineSendsOneReducedFrame) {
    plainSlave(0);
    chip.setLineStuck(true);
    EXPECT_EQ(read1(0xF8), 0x00);
    // Two clock pulses, then the line held low and released high: CDM 1.
    for (std::uint8_t v : {0x10, 0x30, 0x10, 0x30, 0x10, 0x10}) {
        write(0xF5, {v});
    }
    EXPECT_EQ(chip.reducedFrameCount(), 0u);
    write(0xF5, {0x30});
    EXPECT_EQ(chip.reducedFrameCount(), 1u);
    EXPECT_TRUE(chip.lastCdm());
    EXPECT_EQ(read1(0xF8), 0x01) << "the edges freed the slave line";
    // The line staying high after the pulses: CDM 0.
    for (std::uint8_t v : {0x10, 0x30, 0x10, 0x30, 0x30, 0x30, 0x30}) {
        write(0xF5, {v});
    }
    EXPECT_EQ(chip.reducedFrameCount(), 2u);
    EXPECT_FALSE(chip.lastCdm());
    write(0xF5, {0x00});
    EXPECT_EQ(read1(0xF5), 0x00);
}

TEST_F(Qz3Chip, NoSlaveEndsTheFrameWithASensorError) {
    write(0xC0, {0x57, 0xA1});
    write(0xF4, {0x04});
    idle(100e-6);
    EXPECT_EQ(read1(0xF4), 0x00);
    EXPECT_EQ(read(0xF0, 2), (Bytes{0x49, 0x00}));
    EXPECT_EQ(read1(0xF8), 0x00);
}

TEST_F(Qz3Chip, InitEndsWithEot) {
    write(0xF4, {0x10});
    EXPECT_EQ(read1(0xF4), 0x10);
    idle(100e-6);
    EXPECT_EQ(read1(0xF4), 0x00);
    EXPECT_EQ(read1(0xF0) & 0x01, 0x01);
}

}  // namespace
