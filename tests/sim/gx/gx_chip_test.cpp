// The simulated GX chip on the BiSS bus, driven by control communication frame by frame: its word
// window, bank register, identification and command registers, I2C bridge, ADC, boot loader and
// position frames, each pinned to the register traffic as the chip documents it.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "interface/biss/controlCommunication/control_communication_emulation.h"
#include "sim/biss/bus.h"
#include "sim/biss/personalities/gx/gx_chip.h"
#include "sim/control_gx29.h"
#include "sim/control_gx39.h"
#include "support/sim_bus_master.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using sim::biss::Bus;
using sim::biss::GxChip;
using sim::biss::ScdWord;

// Each test drives a simulated chip at slave 0 through register reads and writes, then checks the
// effect in the chip's word model, its public state or the next position frame. Every test gets
// its own bus, chip, master and link, so nothing carries over between fixture tests. A chip can
// also be changed directly through its model, which skips the bus and its access rules. The last
// test goes through the C functions on the process-wide bus instead, and has to reset that shared
// state itself.
class GxChipTest : public ::testing::Test {
protected:
    void write(std::uint8_t address, Bytes bytes) {
        // A failed assertion here leaves only this helper; the calling test runs on.
        ASSERT_EQ(link.writeSlaveRegisters(0, address, bytes), bytes.size());
    }
    Bytes read(std::uint8_t address, std::uint8_t count) {
        const auto bytes = link.readSlaveRegisters(0, address, count);
        return Bytes(bytes.begin(), bytes.end());
    }
    ScdWord frame() { return bus.frame(false).slaves.at(0).scd; }

    Bus bus;
    // Members are built in declaration order: the chip attaches to the bus, and the link needs the
    // master, so this order must stay.
    GxChip& chip = sim::biss::attachGx(
        bus, 0, std::make_shared<sim::gx::WordModel>(SIM_GX29_ID, SIM_GX29_REVISION), {true, true});
    test_support::SimBusMaster master{bus};
    biss::ControlCommunicationEmulation link{&master};
};

// Registers 0x5C and 0x5D hold the word address, low byte first, and 0x5E and 0x5F the data of
// that word. Writing 0x02 and 0x04 therefore selects word 0x0402.
TEST_F(GxChipTest, WindowCarriesWordsLowByteFirst) {
    chip.model().setWord(0x0402, 0xBEEF);
    write(0x5C, {0x02});
    write(0x5D, {0x04});
    EXPECT_EQ(read(0x5E, 2), (Bytes{0xEF, 0xBE}));

    // The data low byte waits for the high byte.
    write(0x5C, {0x6A, 0x40, 0x34});
    // The three bytes landed in 0x5C to 0x5E: address 0x406A and data low byte 0x34. The word
    // stays unchanged until 0x5F is written.
    EXPECT_EQ(chip.model().word(0x406A), 0x0000);
    write(0x5F, {0x12});
    EXPECT_EQ(chip.model().word(0x406A), 0x1234);

    // The identification words are read only through the window too.
    write(0x5C, {0x00, 0xE0, 0x00, 0x00});
    // That write was complete, address 0xE000 with data 0x0000, and still left the word as it was.
    EXPECT_EQ(chip.model().word(0xE000), SIM_GX29_ID);
    EXPECT_EQ(read(0x5E, 2), (Bytes{0x1D, 0x29}));
}

TEST_F(GxChipTest, BankRegisterMapsTheBankTable) {
    write(0x40, {14});
    write(0x00, {0x34});
    write(0x01, {0x12});
    EXPECT_EQ(chip.model().word(0x406A), 0x1234);
    EXPECT_EQ(read(0x40, 1), (Bytes{14}));

    struct Case {
        std::uint8_t bank;
        std::uint16_t word;
        std::uint8_t reg;
    };
    // Word minus register gives the word address where a bank starts: 0x0042 - 0x2A puts bank 3 at
    // 0x0018, and 0x4068 - 0x20 puts bank 13 at 0x4048.
    const Case cases[] = {{0, 0x0006, 0x06}, {1, 0x0008, 0x00},  {3, 0x0042, 0x2A}, {4, 0x005C, 0x08},
                          {7, 0x0414, 0x14}, {13, 0x4068, 0x20}, {15, 0x40A0, 0x0C}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        // The bank number in the low byte makes a read that lands in another case's word show up
        // as a wrong value.
        chip.model().setWord(c.word, static_cast<std::uint16_t>(0xA500 | c.bank));
        write(0x40, {c.bank});
        EXPECT_EQ(read(c.reg, 2), (Bytes{c.bank, 0xA5}));
    }
    // Bank 16: the identification words, read only.
    write(0x40, {16});
    EXPECT_EQ(read(0x00, 4), (Bytes{0x1D, 0x29, 0x41, 0x90}));
    write(0x00, {0x00, 0x00});
    EXPECT_EQ(chip.model().word(0xE000), SIM_GX29_ID);
    // Past the end of a bank nothing is there.
    write(0x40, {6});
    // Such a read still succeeds and delivers zeros; it is not refused.
    EXPECT_EQ(read(0x04, 2), (Bytes{0, 0}));
}

TEST_F(GxChipTest, IdentityAccessByteAndCommandRegisters) {
    EXPECT_EQ(read(0x48, 4), (Bytes{0x1D, 0x29, 0x41, 0x90}));
    // Setting the word through the model does change the identification, unlike a write over the
    // bus. Registers 0x4A and 0x4B follow it without any bank being selected.
    chip.model().setWord(0xE002, 0x9121);
    EXPECT_EQ(read(0x4A, 2), (Bytes{0x21, 0x91}));

    write(0x61, {SIM_GX_ACCESS_CODE});
    EXPECT_EQ(chip.model().word(0x0042), SIM_GX_ACCESS_CODE);
    EXPECT_EQ(read(0x61, 1), (Bytes{SIM_GX_ACCESS_CODE}));

    write(0x77, {0xE0});
    // Repeated reads of 0x76 deliver the answer to command 0xE0 one byte after another.
    EXPECT_EQ(read(0x76, 1), (Bytes{0x01}));
    EXPECT_EQ(read(0x76, 1), (Bytes{0x06}));
    chip.firmwareRevision = 0x37;
    write(0x77, {0xE1});
    EXPECT_EQ(read(0x76, 1), (Bytes{0x37}));

    // A window-only chip refuses register 0x77 and has no bank register.
    chip.bankCapable = false;
    // The refusal reaches the caller as an exception, whereas the bank writes below are accepted
    // and merely map to no word.
    EXPECT_THROW(link.writeSlaveRegisters(0, 0x77, {0xE0}), std::exception);
    write(0x40, {14});
    write(0x00, {0x34});
    EXPECT_EQ(chip.model().word(0x406A), 0x0000);
}

TEST_F(GxChipTest, RefusedRegistersNeverStart) {
    chip.refusedReads.insert(0x5E);
    chip.refusedWrites.insert(0x5C);
    EXPECT_THROW(link.readSlaveRegisters(0, 0x5E, 2), std::exception);
    EXPECT_THROW(link.writeSlaveRegisters(0, 0x5C, {0x02}), std::exception);
    // Refusal is set per register and per direction, so the neighbouring register still takes its
    // write.
    write(0x5D, {0x04});
}

TEST_F(GxChipTest, I2cWindowsReachTheDeviceBehindTheBridge) {
    chip.i2cAddress = 0x21;
    write(0x40, {0x18});
    write(0x10, {0x02});
    write(0x11, {0x02});
    // The device address goes into register 0x00 of bank 0x18 and must match the chip's i2cAddress
    // for the windows to reach the memory.
    write(0x00, {0x21});
    // Offsets 150..209: 42 bytes at registers 0x16..0x3F of bank 0x42, 18 at 0x00..0x11 of 0x43.
    write(0x40, {0x42});
    // Each window bank covers 64 bytes, so the offset is (bank - 0x40) * 64 + register: bank 0x42
    // at 0x16 gives 128 + 22 = 150.
    EXPECT_EQ(read(0x40, 1), (Bytes{0x42}));
    for (std::uint8_t r = 0x16; r <= 0x3F; ++r) {
        write(r, {r});
    }
    write(0x40, {0x43});
    for (std::uint8_t r = 0x00; r <= 0x11; ++r) {
        write(r, {static_cast<std::uint8_t>(0x80 | r)});
    }
    // Offsets 149 and 210 lie just outside the written range and show that nothing spilled over.
    EXPECT_EQ(chip.i2c[149], 0);
    EXPECT_EQ(chip.i2c[150], 0x16);
    EXPECT_EQ(chip.i2c[191], 0x3F);
    EXPECT_EQ(chip.i2c[192], 0x80);
    EXPECT_EQ(chip.i2c[209], 0x91);
    EXPECT_EQ(chip.i2c[210], 0);
    EXPECT_EQ(read(0x00, 2), (Bytes{0x80, 0x81}));

    // Another device address, or a window bank that reads back wrong.
    write(0x40, {0x18});
    write(0x00, {0x22});
    write(0x40, {0x43});
    // With no device at address 0x22 the window reads 0xFF instead of failing.
    EXPECT_EQ(read(0x00, 1), (Bytes{0xFF}));
    chip.mismatchBank = 0x41;
    write(0x40, {0x41});
    EXPECT_EQ(read(0x40, 1), (Bytes{0x43}));
}

TEST_F(GxChipTest, AdcValuesComeHighByteFirst) {
    chip.adc[0] = 0x1234;
    chip.adc[1] = 0x5678;
    chip.adc[2] = 0x9ABC;
    write(0x75, {0x14});
    Bytes bytes;
    for (int i = 0; i < 6; ++i) {
        // The bytes are fetched singly because all six come from the same register; a longer read
        // would run on into 0x76 and 0x77.
        bytes.push_back(read(0x75, 1).at(0));
    }
    EXPECT_EQ(bytes, (Bytes{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}));
    write(0x75, {0x20});
    EXPECT_EQ(chip.commands75(), (Bytes{0x14, 0x20}));
}

TEST_F(GxChipTest, BootLoaderCollectsTheTextUpToTheEndRecord) {
    const std::string text = ":0400000001020304F2\r\n:00000001FF\r\n";
    write(0x75, {0xFE});
    EXPECT_TRUE(chip.bootLoader());
    // The first 30 characters stop just before the final FF of the end record, so the loader must
    // keep waiting.
    write(0x00, Bytes(text.begin(), text.begin() + 30));
    EXPECT_TRUE(chip.bootLoader());
    write(0x00, Bytes(text.begin() + 30, text.begin() + 32));
    // The loader leaves as soon as the FF is complete, without waiting for the line end; hence 32
    // of the 34 characters are collected.
    EXPECT_FALSE(chip.bootLoader());
    EXPECT_EQ(chip.firmwareText(), text.substr(0, 32));
    // Hex digits in lower case.
    const std::string lower = ":0400000001020304f2\n:00000001ff\n";
    // Entering the loader again starts with an empty text, as the comparison below expects only
    // the new one.
    write(0x75, {0xFE});
    write(0x00, Bytes(lower.begin(), lower.end() - 1));
    EXPECT_FALSE(chip.bootLoader());
    EXPECT_EQ(chip.firmwareText(), lower.substr(0, lower.size() - 1));

    // A boot loader that stops taking chunks.
    chip.bootChunkLimit = 1;
    write(0x75, {0xFE});
    write(0x00, {':', '0'});
    // The first chunk after entry used up the limit of one. The refused chunk adds nothing, and
    // the text taken so far is kept.
    EXPECT_THROW(link.writeSlaveRegisters(0, 0x00, {'0'}), std::exception);
    EXPECT_EQ(chip.firmwareText(), ":0");
}

TEST_F(GxChipTest, PositionFrameFieldsFollowTheWords) {
    struct Case {
        const char* name;
        std::uint16_t w18, w1a, w1c, w1e, w28;
        std::uint32_t singleturn, multiturn;
        bool error, warning;
        std::uint8_t field6, variantBits;
        std::uint64_t data;
        std::uint32_t length, crcLength;
        bool ssi;
    };
    // Word 0x0028 holds the index of the top data bit, so 39 gives a length of 40. The error and
    // warning bits are active low: a warning without an error leaves 0b10.
    const Case cases[] = {
        // Multiturn 12 bits, 26-bit singleturn: nW bit 0, nE bit 1, singleturn 27..2, multiturn 39..28.
        {"plain", 0x0003, 0x0000, 0, 0, 39, 0x2ABCDEF, 0x123, false, true, 0, 0,
         (0x123ull << 28) | (0x2ABCDEFull << 2) | 0x2, 40, 6, false},
        // 16-bit CRC: the 6-bit field below everything else.
        {"crc16", 0x0003, 0x0010, 0, 0, 45, 0x0000001, 0x001, true, false, 0x2A, 0,
         (0x001ull << 34) | (0x1ull << 8) | (0x1ull << 6) | 0x2A, 46, 16, false},
        // Variant 2: six bits after the 6-bit field; N = 1000 gives 10 singleturn bits.
        {"variant2", 0x0001, 0x0018, 1000, 0, 31, 999, 0xF, false, false, 0x01, 0x28,
         (0xFull << 24) | (999ull << 14) | (0x3ull << 12) | (0x28ull << 6) | 0x01, 32, 16, false},
        // SSI: singleturn from bit 0, the data length shortened by 2.
        {"ssi", 0x0102, 0x0000, 0, 0, 35, 0x1234567, 0xAB, false, false, 0, 0, (0xABull << 26) | 0x1234567,
         34, 0, true},
    };
    // All cases share one chip, so every word and input is set again each time; a value left out
    // would leak in from the previous case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& m = chip.model();
        m.setWord(0x0018, c.w18);
        m.setWord(0x001A, c.w1a);
        m.setWord(0x001C, c.w1c);
        m.setWord(0x001E, c.w1e);
        m.setWord(0x0028, c.w28);
        m.setPosition(c.singleturn, c.multiturn);
        m.setFlags(c.error, c.warning);
        m.setField6(c.field6);
        m.setVariantBits(c.variantBits);
        const ScdWord word = frame();
        EXPECT_EQ(word.data, c.data);
        EXPECT_EQ(word.dataLength, c.length);
        EXPECT_EQ(word.crcLength, c.crcLength);
    }
}

TEST_F(GxChipTest, PositionTurnsAndCountsTurns) {
    auto& m = chip.model();
    m.setWord(0x001C, 100);  // 100 steps per revolution
    m.setPosition(98, 5);
    m.setSpeed(1);
    frame();
    frame();
    frame();
    // Each frame moves the position by the speed: 98 goes to 99, then 0 with the turn count rising
    // to 6, then 1.
    EXPECT_EQ(m.singleturn(), 1u);
    EXPECT_EQ(m.multiturn(), 6u);
    m.setSpeed(-2);
    frame();
    // 1 - 2 wraps below zero to 99 and takes the turn back.
    EXPECT_EQ(m.singleturn(), 99u);
    EXPECT_EQ(m.multiturn(), 5u);
    m.setWord(0x0018, 0x0043);  // counting backwards
    m.setSpeed(0);
    // The reversal applies when the position is read, without a frame: 99 of 100 steps reads as
    // 100 - 99 = 1.
    EXPECT_EQ(m.singleturn(), 1u);
}

TEST_F(GxChipTest, InSsiModeTheChipTakesWritesButAnswersNoRead) {
    chip.model().setSsi(true);
    frame();
    bool answered = false;
    try {
        // An empty reply and an exception both count as no answer.
        answered = !link.readSlaveRegisters(0, 0x48, 1).empty();
    } catch (const std::exception&) {
    }
    EXPECT_FALSE(answered);
    biss::ControlCommunicationEmulation ssiLink{&master, true};
    ssiLink.writeSlaveRegisters(0, 0x61, {0x5A});
    EXPECT_EQ(chip.model().word(0x0042), 0x005A);
    // Command 0xC1 takes the chip out of SSI mode, after which the ordinary link can read back
    // what was written meanwhile.
    ssiLink.writeSlaveRegisters(0, 0x77, {0xC1});
    EXPECT_FALSE(chip.model().ssi());
    frame();
    EXPECT_EQ(read(0x61, 1), (Bytes{0x5A}));
}

TEST_F(GxChipTest, WithoutCommandRegistersTheyAreStorage) {
    GxChip& gx39 = sim::biss::attachGx(
        bus, 1, std::make_shared<sim::gx::WordModel>(SIM_GX39_ID, SIM_GX39_REVISION), {false, false});
    // The bytes land in 0x75, 0x76 and 0x77. On a chip with command registers 0xFE would start the
    // boot loader; here they just read back.
    ASSERT_EQ(link.writeSlaveRegisters(1, 0x75, {0xFE, 0x00, 0xE0}), 3u);
    EXPECT_FALSE(gx39.bootLoader());
    EXPECT_EQ(link.readSlaveRegisters(1, 0x75, 3), (std::vector<unsigned char>{0xFE, 0x00, 0xE0}));
    EXPECT_EQ(link.readSlaveRegisters(1, 0x48, 4), (std::vector<unsigned char>{0x1D, 0x39, 0x31, 0x10}));
    ASSERT_EQ(link.writeSlaveRegisters(1, 0x40, {14}), 1u);
    ASSERT_EQ(link.writeSlaveRegisters(1, 0x00, {0x34}), 1u);
    EXPECT_EQ(gx39.model().word(0x406A), 0x0000);
}

TEST(GxControl, ChipsByNumberOnTheProcessBus) {
    // Numbering restarts at 0, which the count below relies on.
    sim_gx_reset();
    struct Case {
        int (*attach)(unsigned);
        std::uint16_t id, revision, fixedWord, fixedValue;
        // Doubles as the expected return value: 0 where the command register functions apply, -1
        // where they are refused.
        int commandRegisters;
    };
    const Case cases[] = {{sim_gx29_attach_biss, SIM_GX29_ID, SIM_GX29_REVISION, 0x0008, 0x0800, 0},
                          {sim_gx39_attach_biss, SIM_GX39_ID, SIM_GX39_REVISION, 0x0000, 0x0825, -1}};
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Both chips attach at the same bus position, so the second takes the place of the first
        // while the numbers keep counting.
        const int chip = c.attach(2);
        EXPECT_EQ(chip, number++);
        std::uint16_t word = 0;
        ASSERT_EQ(sim_gx_get_word(chip, c.fixedWord, &word), 0);
        EXPECT_EQ(word, c.fixedValue);
        ASSERT_EQ(sim_gx_get_word(chip, 0xE000, &word), 0);
        EXPECT_EQ(word, c.id);
        ASSERT_EQ(sim_gx_get_word(chip, 0xE002, &word), 0);
        EXPECT_EQ(word, c.revision);
        // An odd word address is refused.
        EXPECT_EQ(sim_gx_get_word(chip, 0x0003, &word), -1);
        EXPECT_EQ(sim_gx_set_configuration_error(chip, 3), 0);
        ASSERT_EQ(sim_gx_get_word(chip, 0x0112, &word), 0);
        // The error value sits from bit 2 upwards: 3 << 2 = 0x000C.
        EXPECT_EQ(word, 0x000C);
        EXPECT_EQ(sim_gx_set_bank_capable(chip, 0), c.commandRegisters);
        EXPECT_EQ(sim_gx_set_adc(chip, 1, 2, 3), c.commandRegisters);
    }
    EXPECT_EQ(sim_gx29_attach_biss(8), -1);
    EXPECT_EQ(sim_gx_set_bank_capable(5, 0), -1);
    // Another chip put in the place of chip 1 makes both numbers stale.
    sim::biss::defaultBus().attach(2);
    EXPECT_EQ(sim_gx_set_word(0, 0x0000, 1), -1);
    EXPECT_EQ(sim_gx_set_word(1, 0x0000, 1), -1);
    // The bus and the chip numbers outlive this test, so both are cleared for whatever runs next
    // in the process.
    sim::biss::defaultBus().reset();
    sim_gx_reset();
}

}  // namespace
