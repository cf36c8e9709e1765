// The simulated RV8 chip: the sensor word the host decodes, the position offset its preset
// computes, the register map with its OTP copy and status, OTP programming, the gain ranges and
// the calibration corrections.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/biss/personalities/rv8/rv8_chip.h"
#include "sim/control_rv16.h"
#include "sim/control_rv8.h"
#include "support/rv_chip_link.h"

namespace {

using sim::biss::Rv8Chip;

using Rv8ChipTest = test_support::RvChipLinkTest<Rv8Chip>;

TEST_F(Rv8ChipTest, BissWordCarriesThePositionAndTheTwoFlagsInItsLowBits) {
    // The host reads a raw word 0x00003 as position 0 with status 3, and 0x00006 as position 1
    // with status 1 (the two low bits swapped).
    struct Case {
        double angle;
        bool error, warning;
        std::uint64_t data;
    };
    const Case cases[] = {
        {0.5, true, true, 0x00003},
        {1.5, true, false, 0x00006},
        {4095.5, false, false, 0x3FFC},
    };
    for (const Case& c : cases) {
        chip.magnet().angle = c.angle;
        chip.setSensorFlags(c.error, c.warning);
        const sim::biss::ScdWord word = sensorWord();
        EXPECT_EQ(word.dataLength, 14u);
        EXPECT_EQ(word.crcLength, 6u);
        EXPECT_EQ(word.data, c.data) << c.angle;
    }
    chip.setOutputSsi(slave, true);
    const std::pair<double, std::uint64_t> gray[] = {{4095.5, 0x800}, {2.0, 3}, {5.0, 7}};
    for (const auto& [angle, data] : gray) {
        chip.magnet().angle = angle;
        const sim::biss::ScdWord word = sensorWord();
        EXPECT_EQ(word.dataLength, 12u);
        EXPECT_EQ(word.data, data) << angle;
    }
}

TEST_F(Rv8ChipTest, PositionOffsetAddsSixteenCountsPerUnit) {
    // Register 7 counts 1/256 revolution: one unit is 16 counts of the 12-bit position.
    struct Case {
        double angle;
        std::uint8_t offset;
        std::uint64_t position;
    };
    const Case cases[] = {
        {100.5, 0, 100}, {100.5, 1, 116}, {4095.5, 1, 15}, {0.5, 255, 4080}, {57.5, 0x80, 2105}};
    for (const Case& c : cases) {
        write(7, {c.offset});
        chip.magnet().angle = c.angle;
        EXPECT_EQ(sensorWord().data >> 2, c.position) << c.angle << " " << int(c.offset);
    }
}

TEST_F(Rv8ChipTest, PresetOffsetMakesTheNextReadTheValueMinusOne) {
    // The host's preset: offset := (value + offset - (x >> 4) - 1) & 0xFF, x the 12-bit position
    // of the BiSS word (the word shifted right by 2); with the magnet at rest the next position's
    // upper eight bits are value - 1 and its lower four bits stay.
    struct Case {
        double angle;
        std::uint8_t offset;
        std::uint32_t value;
    };
    const Case cases[] = {{0.5, 0, 0},       {0.5, 0, 1},       {1234.5, 200, 255},
                          {4095.5, 17, 128}, {3000.2, 255, 77}, {2047.9, 3, 200}};
    for (const Case& c : cases) {
        chip.magnet().angle = c.angle;
        write(7, {c.offset});
        const std::uint64_t x = sensorWord().data >> 2;
        write(7, {static_cast<std::uint8_t>((c.value + c.offset - (x >> 4) - 1) & 0xFF)});
        const std::uint64_t after = sensorWord().data >> 2;
        EXPECT_EQ(after >> 4, (c.value - 1) & 0xFF) << c.angle << " " << c.value;
        EXPECT_EQ(after & 0xF, x & 0xF) << c.angle << " " << c.value;
    }
}

TEST_F(Rv8ChipTest, RegisterMapStoresConfigurationAndDerivesOtpGainStatusAndId) {
    // A fresh chip: register 2 bit 7 set, the rest of the configuration 0.
    std::vector<std::uint8_t> config(16, 0);
    config[2] = 0x80;
    EXPECT_EQ(read(0, 16), config);
    EXPECT_EQ(read(118, 6), (std::vector<std::uint8_t>{180, 0, 0x52, 0x56, 0x30, 0x38}));
    write(124, {0xFF, 0x12, 0x34, 0x56});
    EXPECT_EQ(read(124, 4), (std::vector<std::uint8_t>{0xFF, 0x12, 0x34, 0x56}));
    // Read-only: the OTP copy 16..31, gain, status and id. 32..117 are plain storage.
    write(16, std::vector<std::uint8_t>(17, 0xA5));
    write(118, {1, 2, 3, 4, 5, 6});
    std::vector<std::uint8_t> otpAndPlain(16, 0x00);
    otpAndPlain.push_back(0xA5);
    EXPECT_EQ(read(16, 17), otpAndPlain);
    EXPECT_EQ(read(118, 6), (std::vector<std::uint8_t>{180, 0, 0x52, 0x56, 0x30, 0x38}));
    write(117, {0x5A});
    EXPECT_EQ(read1(117), 0x5A);
    // Register 15 keeps bits 7..1 as written; bit 0 fires a pulse and reads 0.
    write(15, {0x7E});
    EXPECT_EQ(read1(15), 0x7E);
    write(15, {0x7F});
    EXPECT_EQ(read1(15), 0x7E);
    EXPECT_EQ(chip.pulseCount(), 1u);
    // A value the host must correct stays as it was planted.
    slave.registers().write(2, 0x05);
    EXPECT_EQ(read1(2), 0x05);
}

TEST_F(Rv8ChipTest, PulseBurnsRegistersZeroToTwelveAndTheUpperThreeIntoTheirCopies) {
    std::vector<std::uint8_t> ram(16);
    for (unsigned i = 0; i < 16; ++i) {
        ram[i] = static_cast<std::uint8_t>(0x11 * i + 1);
    }
    write(0, std::vector<std::uint8_t>(ram.begin(), ram.begin() + 15));
    write(125, {0xA1, 0xB2, 0xC3});
    pulse();
    EXPECT_EQ(read1(119), 0x01);
    std::vector<std::uint8_t> expected(ram.begin(), ram.begin() + 13);  // register 13 has no cells
    expected.insert(expected.end(), {0xA1, 0xB2, 0xC3});
    EXPECT_EQ(read(16, 16), expected);
    EXPECT_EQ(read1(30), 0xB2);  // the copy of register 126
    EXPECT_EQ(read1(32), 0x00);  // plain storage, not a copy

    // OTP 0x82 under RAM 0x83: only bit 0 is added.
    chip.setOtp(2, 0x82);
    write(0, std::vector<std::uint8_t>(13, 0x00));
    write(125, {0, 0, 0});
    write(2, {0x01});
    pulse();
    EXPECT_EQ(read1(18), 0x83);
}

TEST_F(Rv8ChipTest, WeakBitReadsOneAtTheHighLevelOnlyAfterEnoughPulses) {
    chip.setPulsesNeeded(13, 2, 3);  // register 125 bit 2
    write(125, {0x05});
    pulse();
    auto copyAt = [&](std::uint8_t reg15, std::uint8_t reg4) {
        write(4, {reg4});
        write(15, {reg15});
        return read1(29);
    };
    EXPECT_EQ(copyAt(0x00, 0x00), 0x05);
    EXPECT_EQ(copyAt(0x00, 0x0F), 0x05);  // register 4 does not choose the level
    EXPECT_EQ(copyAt(0x80, 0x00), 0x01);
    pulse();
    pulse();
    EXPECT_EQ(copyAt(0x80, 0x00), 0x05);
}

TEST_F(Rv8ChipTest, StatusShowsTheConditionBitsBesideThePulseResult) {
    chip.setStatusBits(0x78);
    EXPECT_EQ(read1(119), 0x78);
    struct Case {
        bool voltageOk, pulseLost;
        std::uint8_t status, burnt;
    };
    const Case cases[] = {{false, false, 0xF8, 0x00}, {true, true, 0x78, 0x00}, {true, false, 0x79, 0x3C}};
    write(3, {0x3C});
    for (const Case& c : cases) {
        chip.zap() = {c.voltageOk, c.pulseLost, false};
        pulse();
        EXPECT_EQ(read1(119), c.status);
        EXPECT_EQ(read1(19), c.burnt);
    }
    chip.zap().testModeLocked = true;
    write(14, {0x5A});
    write(15, {0x80});
    EXPECT_EQ(read(14, 2), (std::vector<std::uint8_t>{0x00, 0x00}));
}

TEST_F(Rv8ChipTest, GainRangeThresholdsLeadToLowerReadings) {
    // The host reads the gain at range 0 and picks range 3 above 212, 2 above 188, 1 above 153;
    // its adjustment fails unless the reading at that range lies within 8..245.
    struct Case {
        double field;
        std::uint8_t atRange0, range, atRange;
    };
    const Case cases[] = {
        {5, 5, 0, 5},      {153, 153, 0, 153}, {154, 154, 1, 85},
        {189, 189, 2, 57}, {213, 213, 3, 64},  {1000, 255, 3, 255},
    };
    for (const Case& c : cases) {
        chip.magnet().fieldStrength = c.field;
        write(0, {0x00});
        EXPECT_EQ(read1(118), c.atRange0) << c.field;
        write(0, {static_cast<std::uint8_t>(c.range << 6)});
        EXPECT_EQ(read1(118), c.atRange) << c.field;
    }
}

TEST_F(Rv8ChipTest, OffsetAndGainParametersCancelTheSignalErrors) {
    chip.magnet().sineOffset = 0.012;
    chip.magnet().cosineOffset = -0.008;
    chip.magnet().gainMismatch = 0.006;
    const double before = chip.residualError(slave);
    EXPECT_GT(before, 10.0);
    // GCC +4 (two's complement), offsets -12 and +8 (sign-magnitude, register 2 keeping bit 7).
    write(1, {0x04, 0xCC, 0x08});
    EXPECT_LT(chip.residualError(slave), 0.05);
    write(1, {0x7C, 0x8C, 0x48});
    EXPECT_GT(chip.residualError(slave), 1.8 * before);
}

TEST(Rv8ControlSurface, ReachesTheChipOnTheProcessBusAndRefusesBadArguments) {
    ASSERT_EQ(sim_rv8_attach(2), 0);
    EXPECT_EQ(sim_rv8_set_otp(2, 15, 0x5A), 0);
    EXPECT_EQ(sim_rv8_set_weak_bit(2, 15, 0, 4), 0);
    std::uint8_t value = 0;
    EXPECT_EQ(sim_rv8_get_otp(2, 15, 1, &value), 0);
    EXPECT_EQ(value, 0x5A);
    EXPECT_EQ(sim_rv8_set_signal_errors(2, 0.01, 0.0, 0.0), 0);
    double residual = 0;
    EXPECT_EQ(sim_rv8_residual_error(2, &residual), 0);
    EXPECT_GT(residual, 1.0);
    EXPECT_EQ(sim_rv8_set_status_bits(2, 0x78), 0);
    std::uint32_t pulses = 1;
    EXPECT_EQ(sim_rv8_pulse_count(2, &pulses), 0);
    EXPECT_EQ(pulses, 0u);

    EXPECT_EQ(sim_rv8_attach(8), -1);
    EXPECT_EQ(sim_rv8_set_magnet(3, 1.0, 0.0), -1);  // no chip there
    EXPECT_EQ(sim_rv8_set_otp(2, 16, 0), -1);
    EXPECT_EQ(sim_rv8_set_weak_bit(2, 0, 0, 256), -1);
    EXPECT_EQ(sim_rv8_set_status_bits(2, 0x01), -1);
    EXPECT_EQ(sim_rv8_set_status_bits(2, 0x80), -1);
    EXPECT_EQ(sim_rv8_pulse_count(2, nullptr), -1);
    // An RV16 chip is not an RV8 chip, and the other way round.
    ASSERT_EQ(sim_rv16_attach(3), 0);
    EXPECT_EQ(sim_rv8_set_field_strength(3, 100), -1);
    EXPECT_EQ(sim_rv16_set_field_strength(2, 100), -1);
    sim::biss::defaultBus().reset();
}

}  // namespace
