// The simulated NL chip model: its banked registers, the command engine on register 119, the
// settings it acts on, the sensor frames it builds and the raw multiturn data of its stages.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/biss/personalities/nl/nl_chip.h"
#include "support/reference_crc.h"

namespace {

using sim::nl::Front;
using sim::nl::NlChip;
using Bytes = std::vector<std::uint8_t>;

// Reads register 119 until it leaves `code`, at most `limit` reads; the reads that still gave the code.
std::uint32_t busyReads(NlChip& chip, std::uint8_t code, std::uint32_t limit = 100) {
    std::uint32_t reads = 0;
    while (reads < limit && chip.read(NlChip::kCommandRegister, Front::Biss) == code) {
        ++reads;
    }
    return reads;
}

TEST(NlChip, BankRegisterSelectsTheLowRegistersAndTheLogNamesTheBank) {
    NlChip chip;
    chip.write(64, 2, Front::Biss);
    chip.write(8, 0x5A, Front::Biss);
    chip.write(64, 79, Front::Spi);
    chip.write(8, 0x33, Front::Spi);
    chip.write(100, 0x44, Front::Spi);
    EXPECT_EQ(chip.registerAt(2, 8), 0x5A);
    EXPECT_EQ(chip.registerAt(79, 8), 0x33);
    EXPECT_EQ(chip.registerAt(0, 8), 0x00);
    EXPECT_EQ(chip.registerAt(5, 100), 0x44);  // unbanked: the same in every bank
    EXPECT_EQ(chip.read(64, Front::Biss), 79);
    // Over SPI an address above 127 reaches address - 128.
    chip.write(250, 0x77, Front::Spi);
    EXPECT_EQ(chip.registerAt(0, 122), 0x77);

    ASSERT_EQ(chip.log().size(), 7u);
    EXPECT_EQ(chip.log()[1].bank, 2);
    EXPECT_EQ(chip.log()[1].address, 8);
    EXPECT_TRUE(chip.log()[1].write);
    EXPECT_EQ(chip.log()[3].bank, 79);
    EXPECT_EQ(chip.log()[3].front, Front::Spi);
    EXPECT_FALSE(chip.log()[5].write);
    EXPECT_EQ(chip.log()[6].address, 250);
    EXPECT_EQ(chip.counters.registerWrites, 6u);
    EXPECT_EQ(chip.counters.registerReads, 1u);
    chip.clearLog();
    EXPECT_TRUE(chip.log().empty());
    EXPECT_EQ(chip.counters.registerWrites, 0u);
}

TEST(NlChip, SettingsLieInTheirRegisters) {
    NlChip chip;
    // Power-on frames: 19 single-turn and 12 multiturn bits on both links.
    EXPECT_EQ(chip.param(75), 19u);
    EXPECT_EQ(chip.param(76), 12u);
    EXPECT_EQ(chip.param(87), 19u);
    EXPECT_EQ(chip.param(88), 12u);
    EXPECT_EQ(chip.registerAt(6, 8), 19);
    EXPECT_EQ(chip.eeprom(6, 8), 19);

    struct Case {
        unsigned number;
        std::uint64_t value;
        std::uint8_t bank;
        std::uint8_t address;
        std::uint8_t registerValue;
    };
    const Case cases[] = {
        {82, 1, 6, 10, 0x40}, {78, 1, 6, 10, 0x02}, {83, 63, 6, 11, 0x3F},   {89, 1, 7, 10, 0x01},
        {23, 7, 0, 11, 0xE0}, {21, 2, 0, 11, 0x02}, {20, 0x14, 0, 10, 0xA0}, {32, 1, 0, 13, 0x01},
    };
    for (const Case& c : cases) {
        NlChip fresh;
        fresh.setRegisterAt(c.bank, c.address, 0);
        ASSERT_TRUE(fresh.setParam(c.number, c.value)) << c.number;
        EXPECT_EQ(fresh.registerAt(c.bank, c.address), c.registerValue) << c.number;
        EXPECT_EQ(fresh.param(c.number), c.value) << c.number;
    }
    // The 32-bit single-turn offset: bank 11 registers 0..3, least significant byte first.
    ASSERT_TRUE(chip.setParam(117, 0x12345678));
    EXPECT_EQ(chip.registerAt(11, 0), 0x78);
    EXPECT_EQ(chip.registerAt(11, 3), 0x12);
    EXPECT_FALSE(chip.setParam(75, 64));  // one bit too wide
    EXPECT_FALSE(chip.setParam(100, 0));  // not a setting the chip acts on
    EXPECT_FALSE(chip.ssi());
    chip.setSsi(true);
    EXPECT_EQ(chip.param(82), 1u);
}

TEST(NlChip, CommandRegisterReadsTheCodeWhileBusyThenTheOutcome) {
    struct Case {
        const char* what;
        std::uint8_t code;
        std::uint32_t busy;
        bool fault;
        std::uint32_t expectedBusy;
        std::uint8_t outcome;
    };
    const Case cases[] = {
        {"done at once", 0x40, 0, false, 0, 0x00},
        {"three busy reads", 0x40, 3, false, 3, 0x00},
        {"failed", 0x41, 2, true, 2, 0xFF},
        {"unlock missing", 0xA3, 0, false, 0, 0xFF},
        {"finishes at once", 0xB1, 5, false, 0, 0x00},
        {"one second command", 0x10, 5, false, 0, 0x00},
        {"switch to SSI", 0xC2, 5, false, 0, 0x00},
        {"unknown code", 0x55, 1, false, 1, 0x00},
    };
    for (const Case& c : cases) {
        NlChip chip;
        chip.commandBusyReads = c.busy;
        chip.commandFault = c.fault;
        chip.write(NlChip::kCommandRegister, c.code, Front::Biss);
        EXPECT_EQ(busyReads(chip, c.code), c.expectedBusy) << c.what;
        EXPECT_EQ(chip.read(NlChip::kCommandRegister, Front::Biss), c.outcome) << c.what;
        EXPECT_EQ(chip.commands(), Bytes{c.code}) << c.what;
    }

    NlChip stuck;
    stuck.commandNeverCompletes = true;
    stuck.write(NlChip::kCommandRegister, 0xC1, Front::Biss);
    EXPECT_EQ(busyReads(stuck, 0xC1, 50), 50u);
}

TEST(NlChip, CommandsMoveSettingsBetweenRegistersAndEeprom) {
    NlChip chip;
    chip.setRegisterAt(3, 5, 0x11);
    chip.setRegisterAt(32, 63, 0x22);
    chip.setRegisterAt(40, 0, 0x33);  // bank 40: not stored
    chip.write(NlChip::kCommandRegister, 0x41, Front::Biss);
    EXPECT_EQ(chip.eeprom(3, 5), 0x11);
    EXPECT_EQ(chip.eeprom(32, 63), 0x22);

    chip.setEeprom(15, 1, 0x44);
    chip.setRegisterAt(3, 5, 0x00);
    chip.write(NlChip::kCommandRegister, 0x40, Front::Spi);
    EXPECT_EQ(chip.registerAt(15, 1), 0x44);
    EXPECT_EQ(chip.registerAt(3, 5), 0x11);
    EXPECT_EQ(chip.registerAt(40, 0), 0x33);

    // A failing command changes nothing.
    chip.commandFault = true;
    chip.setEeprom(3, 5, 0x99);
    chip.write(NlChip::kCommandRegister, 0x40, Front::Biss);
    EXPECT_EQ(chip.registerAt(3, 5), 0x11);
    EXPECT_EQ(chip.read(NlChip::kCommandRegister, Front::Biss), 0xFF);
}

TEST(NlChip, DetectionUnlockAndProtocolCommands) {
    NlChip chip;
    chip.write(NlChip::kCommandRegister, 0xE0, Front::Biss);
    EXPECT_EQ(chip.registerAt(0, NlChip::kCommandStatus), 1);
    chip.detectAnswer = 7;
    chip.write(NlChip::kCommandRegister, 0xE0, Front::Biss);
    EXPECT_EQ(chip.registerAt(0, NlChip::kCommandStatus), 7);

    chip.write(NlChip::kUnlockRegister, NlChip::kUnlockValue, Front::Biss);
    chip.write(NlChip::kCommandRegister, 0xA3, Front::Biss);
    EXPECT_EQ(chip.read(NlChip::kCommandRegister, Front::Biss), 0x00);
    chip.write(NlChip::kUnlockRegister, 0x00, Front::Biss);
    chip.write(NlChip::kCommandRegister, 0xA3, Front::Biss);
    EXPECT_EQ(chip.read(NlChip::kCommandRegister, Front::Biss), 0xFF);

    chip.write(NlChip::kCommandRegister, 0xC2, Front::Biss);
    EXPECT_TRUE(chip.ssi());
    EXPECT_EQ(chip.registerAt(6, 10) & 0x40, 0x40);
    chip.write(NlChip::kCommandRegister, 0xC1, Front::Biss);
    EXPECT_FALSE(chip.ssi());
}

// The data word the master takes in before the CRC: L - C bits.
struct BissCase {
    const char* what;
    unsigned p75, p76, p77, p78, p81, p82, p83;
    std::uint32_t dataBits;
    std::uint32_t crcBits;
    std::uint32_t polynomial;
    std::uint64_t data;  // multiturn 0x5A5, single-turn 0x2BCDE, error 1, warning 0, additional 0x2A
};

TEST(NlChip, BissFrameFollowsTheChipsSettings) {
    const BissCase cases[] = {
        // L = 45: additional bits 0..5, warning bit 6, error bit 7, single-turn 8..26, multiturn 27..38.
        {"BiSS, additional field, 6-bit CRC", 19, 12, 1, 0, 0, 0, 0, 39, 6, 0x43,
         (0x5A5ull << 27) | (0x2BCDEull << 8) | (1u << 7) | 0x2A},
        {"BiSS, 16-bit CRC", 19, 12, 0, 1, 0, 0, 5, 33, 16, 0x190D9,
         (0x5A5ull << 21) | (0x2BCDEull << 2) | 2},
        {"plain SSI", 19, 12, 1, 1, 0, 1, 0, 31, 0, 0, (0x5A5ull << 19) | 0x2BCDE},
        {"SSI with extras", 19, 12, 1, 0, 1, 1, 0, 39, 6, 0x43,
         (0x5A5ull << 27) | (0x2BCDEull << 8) | (1u << 7) | 0x2A},
    };
    for (const BissCase& c : cases) {
        NlChip chip;
        chip.setParam(75, c.p75);
        chip.setParam(76, c.p76);
        chip.setParam(77, c.p77);
        chip.setParam(78, c.p78);
        chip.setParam(81, c.p81);
        chip.setParam(82, c.p82);
        chip.setParam(83, c.p83);
        chip.sensor = {0x5A5, 0x2BCDE, true, false, 0x2A};
        const auto frame = chip.bissFrame();
        ASSERT_TRUE(frame) << c.what;
        const sim::biss::ScdWord word = sim::biss::encodeScd(frame->format, frame->position, !frame->errorBit,
                                                             !frame->warningBit, frame->additional);
        EXPECT_EQ(word.dataLength, c.dataBits) << c.what;
        EXPECT_EQ(word.data, c.data) << c.what;
        EXPECT_EQ(word.crcLength, c.crcBits) << c.what;
        EXPECT_EQ(frame->format.crcPolynomial, c.polynomial) << c.what;
        EXPECT_EQ(frame->format.ssi, c.p82 == 1) << c.what;
        if (c.crcBits > 0) {
            // Sent inverted, the register preloaded with P83.
            std::vector<bool> poly(c.crcBits + 1);
            for (std::size_t k = 0; k <= c.crcBits; ++k) {
                poly[k] = ((c.polynomial >> k) & 1u) != 0;
            }
            std::vector<bool> stream;
            for (std::uint32_t i = c.dataBits; i-- > 0;) {
                stream.push_back(((c.data >> i) & 1u) != 0);
            }
            std::vector<bool> start;
            for (std::uint32_t k = 0; k < c.crcBits; ++k) {
                start.push_back(((c.p83 >> k) & 1u) != 0);
            }
            const std::vector<bool> remainder = test_support::referenceCrc(poly, stream, start);
            std::uint32_t expected = 0;
            for (std::size_t k = 0; k < remainder.size(); ++k) {
                expected |= (remainder[k] ? 0u : 1u) << k;
            }
            EXPECT_EQ(word.crc, expected) << c.what;
        }
    }

    NlChip empty;
    empty.setParam(75, 0);
    empty.setParam(76, 0);
    EXPECT_FALSE(empty.bissFrame());  // no data bits: nothing the chip could send
}

TEST(NlChip, SpiFrameIsPaddedToWholeBytes) {
    NlChip chip;
    // P88 12, P87 19, P89 0, P90 0: 39 bits in 5 bytes, CRC remainder 0x09 sent as 0x36.
    chip.sensor = {0x123, 0x45678, true, false, 0};
    EXPECT_EQ(chip.spiFrameBits(), 39u);
    EXPECT_EQ(chip.spiFrame(), (Bytes{0x12, 0x38, 0xAC, 0xF1, 0x6C}));
    // The CRC fault sends the true remainder.
    chip.crcFault = true;
    EXPECT_EQ(chip.spiFrame(), (Bytes{0x12, 0x38, 0xAC, 0xF1, 0x12}));
    chip.crcFault = false;

    // P89 = 1: the additional field and a 16-bit CRC, 16 bits more.
    chip.setParam(89, 1);
    chip.sensor.additional = 0x3F;
    EXPECT_EQ(chip.spiFrameBits(), 55u);
    const Bytes frame = chip.spiFrame();
    ASSERT_EQ(frame.size(), 7u);
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 3), (Bytes{0x12, 0x38, 0xAC}));
    // Byte 3: the last seven single-turn bits and the error bit; byte 4: the warning bit, the
    // additional field and the top CRC bit.
    EXPECT_EQ(frame[3], 0xF1);
    EXPECT_EQ(frame[4] & 0xFE, 0x7E);
    EXPECT_EQ(frame[6] & 0x01, 0x00);  // the pad bit
}

TEST(NlChip, RawStagesComposeInTheirLayout) {
    sim::nl::RawStages raw;
    // K 3, V 5, S 1, F 2 (interleaved), G 1, H 0: bits 0..2 repeat, 3..5 extra, then 6 bits a stage.
    raw.layout = {3, 5, 1, 2, 1, 0};
    raw.stage[0] = {0x15, 1, 1, 0};
    raw.stage[1] = {0x0A, 0, 0, 1};
    raw.stage[2] = {0x1F, 1, 1, 1};
    EXPECT_EQ(raw.layout.stageBits(), 8u);
    const std::uint64_t expected =
        0b110 | (0b101ull << 3) | (0b101011ull << 6) | (0b010100ull << 12) | (0b111111ull << 18);
    EXPECT_EQ(raw.compose(), expected);

    // Gray coded, S 1, V 2: data 1 and low bits 1 are binary 011, sent as 010.
    raw = {};
    raw.layout = {1, 2, 1, 0, 0, 1};
    raw.stage[0] = {1, 1, 0, 0};
    EXPECT_EQ(raw.compose(), 0b010u);

    // Not interleaved: K 2, V 8, S 2, F 1, G 0: stage k at k * 11.
    raw = {};
    raw.layout = {2, 8, 2, 1, 0, 0};
    raw.stage[0] = {0xAB, 2, 1, 0};
    raw.stage[1] = {0x01, 3, 0, 1};  // no repeat bits: dropped
    EXPECT_EQ(raw.compose(), ((0xABull << 3) | (2u << 1) | 1u) | (((1ull << 3) | (3u << 1)) << 11));
}

TEST(NlChip, RawDataModeCarriesTheLowMtPdlBitsOfTheStages) {
    NlChip chip;
    chip.sensor.multiturn = 0x123;
    chip.raw.layout = {2, 8, 2, 1, 0, 0};
    chip.raw.stage[0] = {0xAB, 2, 1, 0};
    chip.raw.stage[1] = {0x01, 3, 0, 1};
    EXPECT_FALSE(chip.rawDataMode());
    EXPECT_EQ(chip.multiturnField(), 0x123u);

    // The forced raw-data settings with MT_PDL 16.
    for (const auto& [number, value] : std::vector<std::pair<unsigned, std::uint64_t>>{
             {23, 0}, {19, 0}, {21, 0}, {29, 0}, {32, 0}, {27, 1}, {26, 0}, {18, 16}, {76, 16}, {88, 16}}) {
        ASSERT_TRUE(chip.setParam(number, value));
    }
    EXPECT_TRUE(chip.rawDataMode());
    EXPECT_EQ(chip.multiturnField(), chip.raw.compose() & 0xFFFF);
    const auto frame = chip.bissFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->position >> 19, chip.raw.compose() & 0xFFFF);
    chip.setParam(27, 0);
    EXPECT_EQ(chip.multiturnField(), 0x123u);
}

}  // namespace
