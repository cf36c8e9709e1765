// Single-cycle data, the register file, the bus and the C control surface of the simulated BiSS line.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "sim/biss/bus.h"
#include "sim/control.h"
#include "support/biss_cdm_pattern.h"

namespace {

using namespace sim::biss;
using test_support::bits;
using test_support::drive;
using test_support::kLeadIn;

// Tests the simulated BiSS line from the bits of a single slave's word up to the C functions that
// control the whole bus. The first tests call the encoder, validator and register file directly.
// The bus tests feed a CDM pattern through drive, one frame per bit, and look at the returned CDS
// string, the slaves' registers or the next frame. They each build their own Bus; the control
// surface test works on the process-wide default bus instead, and therefore resets it at its start
// and end.
TEST(SingleCycleData, CrcMatchesWorkedValues) {
    // Shift register started at the start value, data MSB first, no final XOR.
    EXPECT_EQ(crcOfBits(0b1011, 0, 0b1101, 4), 0b001);
    // The polynomial is written with its leading term, so 1011 gives a three-bit CRC. From start
    // value 001 the data bits 1, 1, 0, 1 take the register through 001, 001, 010 and 111.
    EXPECT_EQ(crcOfBits(0b1011, 0b001, 0b1101, 4), 0b111);
    EXPECT_EQ(crcOfBits(0x13, 0, 1, 1), 0b0011);

    struct Case {
        std::uint32_t positionBits;
        std::uint64_t position;
        bool inverted;
        std::uint16_t crc;
    };
    // The first two rows differ only in the inversion: 0x34 is 110100, and its six-bit complement
    // 001011 is 0x0B.
    const Case cases[] = {{6, 0x2D, false, 0x34}, {6, 0x2D, true, 0x0B}, {24, 0x123456, true, 0x2C}};
    for (const Case& c : cases) {
        ScdFormat format;
        format.positionBits = c.positionBits;
        format.errorBit = format.warningBit = false;
        format.crcInverted = c.inverted;
        const ScdWord word = encodeScd(format, c.position, false, false);
        EXPECT_EQ(word.data, c.position);
        EXPECT_EQ(word.crcLength, 6u);
        EXPECT_EQ(word.crc, c.crc) << c.positionBits << " " << c.inverted;
    }
}

TEST(SingleCycleData, StatusBitsGrayAndSsi) {
    ScdFormat format;
    format.positionBits = 3;
    // 0x13 has degree 4, so this word carries a four-bit CRC instead of the default format's six.
    format.crcPolynomial = 0x13;
    format.crcInverted = false;
    // nE active (0), nW inactive (1) after the position.
    ScdWord word = encodeScd(format, 0b101, true, false);
    EXPECT_EQ(word.data, 0b10101u);
    EXPECT_EQ(word.dataLength, 5u);
    EXPECT_EQ(word.crc, crcOfBits(0x13, 0, 0b10101, 5));
    std::vector<std::uint8_t> expected{1, 0, 1, 0, 1};
    // On the line the CRC follows the data, highest bit first, just as the data itself is sent.
    for (int i = 3; i >= 0; --i) {
        expected.push_back((word.crc >> i) & 1);
    }
    EXPECT_EQ(word.bits(), expected);

    format.gray = true;
    format.errorBit = format.warningBit = false;
    // Gray coding is the value XOR itself shifted right by one: 100 ^ 010 = 110.
    EXPECT_EQ(encodeScd(format, 0b100, false, false).data, 0b110u);
    // Bits above the position length are not sent.
    EXPECT_EQ(encodeScd(format, 0b1100, false, false).data, 0b110u);

    format.ssi = true;
    word = encodeScd(format, 0b100, false, false);
    EXPECT_EQ(word.crcLength, 0u);
    // The Gray setting is still on, so position 100 goes out as 1, 1, 0, and with SSI no CRC bits
    // follow.
    EXPECT_EQ(word.bits(), (std::vector<std::uint8_t>{1, 1, 0}));
}

TEST(SingleCycleData, AdditionalFieldFollowsTheStatusBits) {
    ScdFormat format;
    format.positionBits = 3;
    format.additionalBits = 6;
    format.crcPolynomial = 0x43;
    format.crcStartValue = 0x15;
    // Position 101, nE 1, nW 0, then the field cut to six bits.
    ScdWord word = encodeScd(format, 0b101, false, true, 0x1EA);
    // 0x1EA is 1 1110 1010; its low six bits 101010 are kept, so the word reads 101, 1, 0, 101010.
    EXPECT_EQ(word.data, 0b10110101010u);
    EXPECT_EQ(word.dataLength, 11u);
    // The format leaves the inversion at its default, which is on, so the plain CRC is XORed with
    // six ones.
    EXPECT_EQ(word.crc, crcOfBits(0x43, 0x15, word.data, 11) ^ 0x3F);
    // SSI frames drop the CRC unless the format keeps it.
    format.ssi = true;
    EXPECT_EQ(encodeScd(format, 0b101, false, true, 0x2A).crcLength, 0u);
    format.ssiCrc = true;
    EXPECT_EQ(encodeScd(format, 0b101, false, true, 0x2A).crcLength, 6u);

    ScdFormat tooLong;
    // Neither field is too long by itself; the limit of 64 bits holds for position, status bits
    // and additional field together: 57 + 2 + 6 = 65.
    tooLong.positionBits = 57;
    tooLong.additionalBits = 6;  // with nE and nW 65 bits
    EXPECT_THROW(validate(tooLong), std::invalid_argument);
}

TEST(SingleCycleData, RejectsFormatsTheSlaveCannotSend) {
    ScdFormat tooLong;
    tooLong.positionBits = 63;  // with nE and nW 65 bits
    ScdFormat empty;
    empty.positionBits = 0;
    ScdFormat wideCrc;
    wideCrc.crcPolynomial = 0x20001;  // 17-bit CRC
    // Each bad format breaks one rule: more than 64 data bits, no position bits, or a CRC wider
    // than 16 bits.
    for (const ScdFormat& f : {tooLong, empty, wideCrc}) {
        EXPECT_THROW(validate(f), std::invalid_argument);
        Slave slave(0);
        EXPECT_THROW(slave.setScdFormat(f), std::invalid_argument);
        // A rejected format must leave the slave with the one it had, so the check has to come
        // before the assignment.
        EXPECT_EQ(slave.scdFormat().positionBits, ScdFormat{}.positionBits);
    }
    // Exactly 64 bits is still allowed. It is also the case where a mask built as (1 << length) -
    // 1 would shift by the full width of the type, which C++ leaves undefined.
    ScdFormat full;
    full.positionBits = 64;
    full.errorBit = full.warningBit = false;
    EXPECT_EQ(encodeScd(full, ~std::uint64_t{0}, false, false).data, ~std::uint64_t{0});
}

// Addresses 0x00 to 0x3F go through the bank named by the value in the bank register; addresses
// from 0x40 up are the same in every bank. The test writes 0x11 to bank 0 and 0x33 to bank 3 at
// the same address, then switches between them.
TEST(RegisterFile, BankRegisterSelectsTheLowRegisters) {
    RegisterFile file;
    file.write(0x10, 0x11);
    file.write(0x50, 0x55);
    file.setBankRegister(0x40);
    EXPECT_EQ(file.read(0x10), 0x11);  // what was there is bank 0
    file.write(0x40, 3);
    EXPECT_EQ(file.currentBank(), 3);
    EXPECT_EQ(file.read(0x10), 0x00);
    file.write(0x10, 0x33);
    EXPECT_EQ(file.read(0x50), 0x55);  // not banked
    file.write(0x40, 0);
    EXPECT_EQ(file.read(0x10), 0x11);
    EXPECT_EQ(file.readBanked(3, 0x10), 0x33);
    // Banked access names its bank directly, so it neither needs nor changes the current one: a
    // plain read of 0x3F still sees bank 0.
    file.writeBanked(7, 0x3F, 0x77);
    EXPECT_EQ(file.readBanked(7, 0x3F), 0x77);
    EXPECT_EQ(file.read(0x3F), 0x00);

    // Without a bank register the low addresses show bank 0 again.
    file.setBankRegister(std::nullopt);
    EXPECT_EQ(file.read(0x10), 0x11);
    // 0x3F lies inside the switched range, where the register would move with its own bank, and
    // 0x80 is past the seven-bit address space. Both are refused without setting a bank register.
    EXPECT_THROW(file.setBankRegister(0x3F), std::invalid_argument);
    EXPECT_THROW(file.setBankRegister(0x80), std::invalid_argument);
    EXPECT_FALSE(file.bankRegister().has_value());
}

TEST(Bus, FrameListsSlavesHighestIdFirstAndOrsTheirCds) {
    Bus bus;
    // Slave ids have three bits on the line, so 7 is the highest.
    EXPECT_THROW(bus.attach(8), std::invalid_argument);
    bus.attach(0).setPosition(0x10);
    bus.attach(5).setPosition(0x50);
    drive(bus, kLeadIn + "1");             // start bit: IDL bits follow
    FrameResult frame = bus.frame(false);  // frame 1: IDL bit of slave 0
    ASSERT_EQ(frame.slaves.size(), 2u);
    EXPECT_EQ(frame.slaves[0].id, 5);
    // The default format puts nE and nW below the position; the shift by two drops them.
    EXPECT_EQ(frame.slaves[0].scd.data >> 2, 0x50u);
    EXPECT_EQ(frame.slaves[1].id, 0);
    // The line carries the OR of the slaves' CDS bits. In this frame only slave 0 sends its IDL
    // bit; slave 5's turn comes five frames later.
    EXPECT_TRUE(frame.cds);
    EXPECT_TRUE(frame.slaves[1].cds);
    EXPECT_FALSE(frame.slaves[0].cds);
    // 14 lead-in frames, the start bit and the frame just read make 16.
    EXPECT_EQ(bus.frameCount(), 16u);

    bus.detach(5);
    EXPECT_EQ(bus.slave(5), nullptr);
    EXPECT_EQ(bus.frame(false).slaves.size(), 1u);
    bus.reset();
    // Reset removes the slaves along with the count, so a Slave reference from attach must not be
    // used after it.
    EXPECT_EQ(bus.slave(0), nullptr);
    EXPECT_EQ(bus.frameCount(), 0u);
}

TEST(Bus, FrameBitReaderTakesTheSlavesBitsAsTheyCameOffTheLine) {
    // Slave 5 with a 26-bit word and a CRC-6, slave 2 with a 62-bit word and a CRC-16: the bits
    // of the frame are slave 5's data and CRC, then slave 2's, then the idle line (0).
    Bus bus;
    ScdFormat wide;
    wide.positionBits = 60;
    wide.crcPolynomial = 0x18005;
    bus.attach(2).setScdFormat(wide);
    bus.slave(2)->setPosition(0x0ABCDEF012345678);
    bus.attach(5).setPosition(0xC3A5F1);
    const FrameResult frame = bus.frame(false);
    ASSERT_EQ(frame.slaves.size(), 2u);
    std::vector<std::uint8_t> line;
    for (const SlaveAnswer& answer : frame.slaves) {
        const std::vector<std::uint8_t> bits = answer.scd.bits();
        line.insert(line.end(), bits.begin(), bits.end());
    }
    // Both words carry nE and nW, so 24 + 2 and 60 + 2 data bits, with CRCs of 6 and 16 bits: 110
    // bits in all.
    ASSERT_EQ(line.size(), 26u + 6u + 62u + 16u);

    // Pieces that end inside a field, on a field's end, across two slaves, of 64 bits and of
    // more, and past the last bit.
    const std::vector<std::vector<std::uint32_t>> cuts = {
        {1, 25, 6, 62, 16, 3}, {7, 40, 64, 10}, {64, 64}, {100, 20}, {0, 110, 1}, {109, 2}};
    for (const auto& pieces : cuts) {
        FrameBitReader reader(frame.slaves);
        std::size_t position = 0;
        for (const std::uint32_t count : pieces) {
            std::uint64_t expected = 0;
            for (std::uint32_t i = 0; i < count; ++i, ++position) {
                // The shift drops old bits off the top, so for a piece of 100 bits the expected
                // value is its last 64. Positions from 110 on read as the idle 0.
                expected = (expected << 1) | (position < line.size() ? line[position] : 0u);
            }
            EXPECT_EQ(reader.take(count), expected) << "piece of " << count << " ending at " << position;
            // Taking exactly the last bit does not count as running out. With {0, 110, 1} the flag
            // stays false after the 110 and turns true with the one bit more; with {109, 2} it
            // turns true inside the piece.
            EXPECT_EQ(reader.ranOut(), position > line.size())
                << "piece of " << count << " ending at " << position;
        }
    }
}

TEST(Bus, CdmChoiceFollowsTheCdsOfTheSameFrame) {
    Bus bus;
    // One busy frame delays the read's start bit by one, which gives the test a frame with CDS 0
    // and then one with CDS 1.
    bus.attach(0).faults().busyFrames = 1;
    drive(bus, kLeadIn + "1 1 000 1000010 0111 1 0 1");
    // Waiting for the start bit: CDM 1 while the CDS is 0, CDM 0 in the frame of the start bit.
    FrameResult busy = bus.frame(true, false);
    EXPECT_FALSE(busy.cds);
    EXPECT_TRUE(busy.cdm);
    // The two arguments are the CDM for CDS 0 and the CDM for CDS 1. The same call therefore
    // yields 1 in the busy frame and 0 here, since the choice is made after the slaves have set
    // this frame's CDS.
    FrameResult start = bus.frame(true, false);
    EXPECT_TRUE(start.cds);
    EXPECT_FALSE(start.cdm);
}

// Gives each hook an effect the test can tell from the default behaviour: reads return the
// inverted address, writes store one more than was sent, commands are listed and every frame moves
// the position on by one.
class RecordingPersonality : public Personality {
public:
    std::uint8_t readRegister(Slave&, std::uint8_t address) override { return address ^ 0xFF; }
    void writeRegister(Slave& slave, std::uint8_t address, std::uint8_t value) override {
        slave.registers().write(address, static_cast<std::uint8_t>(value + 1));
    }
    void command(Slave&, std::uint8_t command) override { commands.push_back(command); }
    void frame(Slave& slave) override { slave.setPosition(slave.position() + 1); }
    std::vector<std::uint8_t> commands;
};

TEST(Bus, PersonalityHooksSeeReadsWritesCommandsAndFrames) {
    Bus bus;
    Slave& slave = bus.attach(0);
    auto personality = std::make_unique<RecordingPersonality>();
    // The reference is taken before the pointer is moved away; the object itself stays where it
    // is, owned by the slave from then on.
    RecordingPersonality& hooks = *personality;
    slave.setPersonality(std::move(personality));

    drive(bus, kLeadIn + "1 1 000 100 0010 0111 0 1 1 1010 0101 0100 0");
    // This reads the register file directly, past readRegister, and so shows what writeRegister
    // stored: 0xA5 + 1.
    EXPECT_EQ(slave.registers().read(0x42), 0xA6);
    const std::string cds = drive(bus, kLeadIn + "1 1 000 1000010 0111 1 0 1 0 000000000000 0 0");
    // After the 14 lead-in frames come start bit, CTS, three id bits, seven address bits, four CRC
    // bits, the R, W and S bits and the slave's own start bit: 20 frames before the first data
    // bit.
    EXPECT_EQ(cds.substr(14 + 20, 8), "10111101");  // 0x42 ^ 0xFF
    drive(bus, kLeadIn + "1 0 0000 0000 00 1111 1 1 0");
    EXPECT_EQ(hooks.commands, std::vector<std::uint8_t>{0});
    // The position starts at 0 and the frame hook adds one per frame, so it matches the count over
    // all three sequences.
    EXPECT_EQ(slave.position(), bus.frameCount());
}

TEST(Bus, SsiSlaveSendsNoCdsButTakesAWriteWithCdsIgnored) {
    Bus bus;
    Slave& slave = bus.attach(0);
    ScdFormat ssi;
    ssi.ssi = true;
    slave.setScdFormat(ssi);
    const std::string cds = drive(bus, kLeadIn + "1 1 000 100 0010 0111 0 1 1 1010 0101 0100 0");
    // Not even the IDL bit appears, so a host cannot find an SSI slave by its CDS; the write still
    // lands because the master sends it blind.
    EXPECT_EQ(cds.find('1'), std::string::npos);
    EXPECT_EQ(slave.registers().read(0x42), 0xA5);
}

TEST(ControlSurface, WorksOnTheProcessBusAndRejectsBadArguments) {
    ASSERT_EQ(sim_biss_reset(), 0);
    ASSERT_EQ(sim_biss_attach_slave(2), 0);
    EXPECT_EQ(sim_biss_set_register(2, 0x42, 0xA5), 0);
    std::uint8_t value = 0;
    EXPECT_EQ(sim_biss_get_register(2, 0x42, &value), 0);
    EXPECT_EQ(value, 0xA5);
    EXPECT_EQ(defaultBus().slave(2)->registers().read(0x42), 0xA5);
    EXPECT_EQ(sim_biss_set_busy_frames(2, SIM_BISS_NEVER), 0);
    EXPECT_EQ(defaultBus().slave(2)->faults().busyFrames, SlaveFaults::kNever);
    // An echo index runs from 0 to 11, for eight data bits and four CRC bits; 12 is among the
    // rejected calls below.
    EXPECT_EQ(sim_biss_set_write_echo_fault(2, 1, 11), 0);
    EXPECT_EQ(defaultBus().slave(2)->faults().flipWriteEcho->echo, 11u);
    EXPECT_EQ(sim_biss_set_early_stop(2, -1), 0);
    EXPECT_EQ(sim_biss_set_position(2, 7), 0);
    EXPECT_EQ(defaultBus().slave(2)->position(), 7u);
    // The outputs start at 1 so that the zeros prove they were written. Register access through
    // the control functions bypasses the line and is not counted as a read.
    std::uint32_t reads = 1;
    std::uint8_t lastRead = 1;
    EXPECT_EQ(sim_biss_register_reads(2, &reads, &lastRead), 0);
    EXPECT_EQ(reads, 0u);
    EXPECT_EQ(lastRead, 0);
    EXPECT_EQ(sim_biss_set_fault_window(2, 3, SIM_BISS_NEVER), 0);
    EXPECT_EQ(defaultBus().slave(2)->faults().window->first, 3u);
    // SIM_BISS_NEVER as the first access removes the window; the same value removes the lasting
    // fault further down.
    EXPECT_EQ(sim_biss_set_fault_window(2, SIM_BISS_NEVER, 0), 0);
    EXPECT_FALSE(defaultBus().slave(2)->faults().window.has_value());
    EXPECT_EQ(sim_biss_set_lasting_fault(2, 4, 1), 0);
    EXPECT_TRUE(defaultBus().slave(2)->faults().lasting->gone);
    EXPECT_EQ(sim_biss_set_lasting_fault(2, SIM_BISS_NEVER, 0), 0);
    EXPECT_FALSE(defaultBus().slave(2)->faults().lasting.has_value());
    EXPECT_EQ(sim_biss_set_header_fault(2, 1), 0);
    EXPECT_EQ(sim_biss_set_vanish(2, 1), 0);
    EXPECT_TRUE(defaultBus().slave(2)->faults().corruptHeader && defaultBus().slave(2)->faults().vanish);
    std::uint32_t accesses = 1;
    EXPECT_EQ(sim_biss_access_count(2, &accesses), 0);
    EXPECT_EQ(accesses, 0u);
    int kind = 0;

    // The calls run while the array is being filled, in this order. They cover ids out of range or
    // not attached, addresses and echo indexes past their end, a bank register inside the banked
    // range, a format without position bits, null outputs, and an entry asked of an empty log.
    const int rejected[] = {
        sim_biss_attach_slave(8),
        sim_biss_detach_slave(3),
        sim_biss_set_register(3, 0, 0),
        sim_biss_set_register(2, 0x80, 0),
        sim_biss_get_register(2, 0x42, nullptr),
        sim_biss_set_bank_register(2, 0x20),
        sim_biss_set_scd_format(2, 0, 1, 1, 0x43, 0, 1, 0, 0),
        sim_biss_set_write_echo_fault(2, 0, 12),
        sim_biss_command_count(9, nullptr),
        sim_biss_register_reads(3, &reads, &lastRead),
        sim_biss_register_reads(2, nullptr, &lastRead),
        sim_biss_register_reads(2, &reads, nullptr),
        sim_biss_set_fault_window(3, 0, 1),
        sim_biss_set_lasting_fault(3, 0, 0),
        sim_biss_access_count(2, nullptr),
        sim_biss_access_at(2, 0, &kind, &lastRead),
        sim_biss_clear_access_log(3),
    };
    for (int result : rejected) {
        EXPECT_EQ(result, -1);
    }
    EXPECT_EQ(defaultBus().slave(2)->scdFormat().positionBits, 24u);
    // The default bus outlives the test, so its slaves and faults are cleared for whatever runs
    // next in the process.
    EXPECT_EQ(sim_biss_reset(), 0);
    EXPECT_EQ(sim_biss_frame_count(), 0u);
}

}  // namespace
