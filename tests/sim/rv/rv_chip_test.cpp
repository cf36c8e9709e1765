// The simulated RV chip: the sensor word the host decodes, the zero offset and direction its
// preset relies on, OTP programming with the read level of register 4, the status, the test
// mode, the gain readings and the calibration corrections.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/biss/personalities/rv/rv_chip.h"
#include "sim/control_rv.h"
#include "sim/control_rv16.h"
#include "sim/control_rv8.h"
#include "support/rv_chip_link.h"

namespace {

using sim::biss::RvChip;

using RvChipTest = test_support::RvChipLinkTest<RvChip>;

// Position fills bits 13..2 of the word, the error flag bit 1 and the warning flag bit 0, so angle
// 3.5 with a warning gives 3 << 2 | 1 = 0b1101. The fraction of the angle is dropped.
TEST_F(RvChipTest, SensorWordCarriesPositionErrorAndWarning) {
    // The host reads a raw word 0b1101 as position 3 and status 2; an SSI word 0x0800 converts
    // to 0x0FFF.
    struct Case {
        double angle;
        bool error, warning;
        std::uint64_t data;
    };
    const Case cases[] = {
        {3.5, false, true, 0b1101}, {3.5, true, false, 0b1110}, {4095.5, false, false, 0x3FFC}};
    for (const Case& c : cases) {
        chip.magnet().angle = c.angle;
        chip.setSensorFlags(c.error, c.warning);
        const sim::biss::ScdWord word = sensorWord();
        EXPECT_EQ(word.dataLength, 14u);
        EXPECT_EQ(word.crcLength, 6u);
        EXPECT_EQ(word.data, c.data) << c.angle;
    }
    write(6, {0x00});  // the host's SSI table changes nothing in the word
    write(5, {0x80});
    // Bit 7 of register 5 selects SSI, but the output changes some frames after the write, so idle
    // frames must pass before the next word can be judged as SSI.
    for (int i = 0; i < 21; ++i) {
        bus.frame(false);
    }
    chip.magnet().angle = 4095.5;
    const sim::biss::ScdWord word = sensorWord();
    EXPECT_EQ(word.dataLength, 12u);
    // Position 4095 in Gray code is 4095 ^ (4095 >> 1) = 0x800. The 12-bit word has no room for
    // the two flags, so it is compared without a shift.
    EXPECT_EQ(word.data, 0x800u);
}

// One offset unit is 16 counts of the 12-bit position, and the difference wraps at 4096. With
// angle 10.5, offset 1 and reversed counting, 10 - 16 wraps to 4090 and the reversal gives 4095 -
// 4090 = 5. Reversing first would give 4085 - 16 = 4069, so this row pins the order of the two
// steps.
TEST_F(RvChipTest, ZeroOffsetIsSubtractedBeforeTheDirectionReverses) {
    struct Case {
        double angle;
        std::uint8_t offset;
        bool reversed;
        std::uint64_t position;
    };
    const Case cases[] = {
        {100.5, 0, false, 100}, {100.5, 1, false, 84},    {10.5, 1, true, 4095 - 4090},
        {0.5, 0, true, 4095},   {4095.5, 255, false, 15},
    };
    for (const Case& c : cases) {
        // One write fills two registers: 7 takes the offset and 8 the direction, in bit 5.
        write(7, {c.offset, static_cast<std::uint8_t>(c.reversed ? 0x20 : 0x00)});
        chip.magnet().angle = c.angle;
        EXPECT_EQ(sensorWord().data >> 2, c.position) << c.angle << " " << int(c.offset);
    }
}

TEST_F(RvChipTest, PresetArithmeticLandsOnThePreset) {
    // The host's preset: direction off, read, offset := ((position >> 4) + offset - q) & 0xFF
    // with q the preset (255 - preset when counting reversed), direction restored; the next
    // read's position >> 4 is the preset.
    struct Case {
        double angle;
        std::uint8_t offset;
        bool reversed;
        std::uint32_t preset;
    };
    const Case cases[] = {{0.5, 0, false, 0},     {1234.5, 3, false, 200}, {4095.5, 255, false, 255},
                          {1234.5, 3, true, 200}, {77.2, 0, true, 255},    {3000.9, 128, true, 0}};
    for (const Case& c : cases) {
        chip.magnet().angle = c.angle;
        // The measuring read needs the direction off, because the formula works on the position
        // before reversal. The old offset stays in force and is added back below.
        write(7, {c.offset, 0x00});
        const std::uint64_t position = sensorWord().data >> 2;
        // Reversal turns position p into 4095 - p, whose upper eight bits are 255 - (p >> 4).
        // Aiming the unreversed position at 255 - preset therefore lands the reversed one on the
        // preset.
        const std::uint32_t q = c.reversed ? 255 - c.preset : c.preset;
        // For angle 1234.5, offset 3, reversed, preset 200: the read gives 1234 - 48 = 1186, whose
        // upper bits are 74, and q is 55, so the new offset is 74 + 3 - 55 = 22. The next position
        // is 1234 - 352 = 882, reversed 3213, and 3213 >> 4 = 200. A negative sum, as with preset
        // 200 unreversed, wraps in unsigned arithmetic and the mask keeps the right byte.
        write(7, {static_cast<std::uint8_t>(((position >> 4) + c.offset - q) & 0xFF),
                  static_cast<std::uint8_t>(c.reversed ? 0x20 : 0x00)});
        EXPECT_EQ(sensorWord().data >> 2 >> 4, c.preset) << c.angle << " " << c.reversed;
    }
}

// The sixteen OTP elements read back at registers 16..31: elements 0..12 belong to registers
// 0..12, and elements 13..15 to registers 125..127. A pulse takes whatever these registers hold,
// so the unused ones are zeroed first to keep stray bits out of the copies.
TEST_F(RvChipTest, OnePulseBurnsThePresentedBitsIntoTheCopies) {
    // Pattern bit 0x01 in element 3: registers 0..12 zero but register 3, 125..127 zero, then 1
    // into register 15.
    std::vector<std::uint8_t> ram(13, 0x00);
    ram[3] = 0x01;
    write(0, ram);
    write(125, {0, 0, 0});
    pulse();
    // The fire bit does not stay set: register 15 reads 0 again after the pulse, while register
    // 119 reports the success as 0x01.
    EXPECT_EQ(read1(15), 0x00);
    EXPECT_EQ(read1(119), 0x01);
    std::vector<std::uint8_t> expected(16, 0x00);
    expected[3] = 0x01;
    EXPECT_EQ(read(16, 16), expected);
    EXPECT_EQ(chip.pulseCount(), 1u);
    // An OTP bit that the RAM lacks reads in the copy all the same.
    chip.setOtp(5, 0x04);
    EXPECT_EQ(read1(21), 0x04);
    // Register 127 is element 15, so its burnt bit shows in the last copy, register 31.
    write(127, {0x80});
    pulse();
    EXPECT_EQ(read1(31), 0x80);
}

// Register 4 has two roles here: bit 6 is the pattern bit being burnt, and the low bits choose the
// level at which the copies are read. Values 0x40 and 0x47 read at the normal level, while 0x4F
// reads at the stricter one, where a bit that has had too few pulses still shows 0.
TEST_F(RvChipTest, RegisterFourChoosesTheOtpReadLevel) {
    chip.setPulsesNeeded(4, 6, 2);  // register 4 bit 6
    write(4, {0x40});
    pulse();
    struct Case {
        std::uint8_t reg4;
        std::uint8_t copy;  // register 20
    };
    // After one pulse the weak bit reads 1 at the normal level only.
    const Case onePulse[] = {{0x40, 0x40}, {0x47, 0x40}, {0x4F, 0x00}};
    for (const Case& c : onePulse) {
        write(4, {c.reg4});
        EXPECT_EQ(read1(20), c.copy) << int(c.reg4);
    }
    // The loop left 0x4F in register 4. Without this write the second pulse would also be offered
    // bits 0..3, and the copy would no longer be compared against bit 6 alone.
    write(4, {0x40});
    pulse();
    write(4, {0x4F});
    EXPECT_EQ(read1(20), 0x40);
}

// The rows run in order on one chip. A forced status serves a single pulse: after the forced 0x81
// the unforced third row reports the lost pulse as 0x00, and the last row reports an ordinary
// success as 0x01.
TEST_F(RvChipTest, StatusHoldsUntilTheNextPulseAndCanBeForced) {
    struct Case {
        std::optional<std::uint8_t> forced;
        bool pulseLost;
        std::uint8_t status;
    };
    const Case cases[] = {{0x80, false, 0x80},
                          {0x81, false, 0x81},
                          {std::nullopt, true, 0x00},
                          {0x01, false, 0x01},
                          {std::nullopt, false, 0x01}};
    write(9, {0xFF});
    for (const Case& c : cases) {
        chip.zap().pulseLost = c.pulseLost;
        if (c.forced) {
            chip.forceStatusAfterNextPulse(*c.forced);
        }
        pulse();
        // The second read shows that reading the status does not clear it.
        EXPECT_EQ(read1(119), c.status);
        EXPECT_EQ(read1(119), c.status);
    }
    // The forced statuses replaced only the report: the pulses burnt.
    EXPECT_EQ(read1(25), 0xFF);
}

// While the test mode is locked, a write to register 14 is dropped and the earlier value stays, so
// 0x12 survives the write of 0x00.
TEST_F(RvChipTest, TestModeChangesOnlyWhileTheSupplyAllowsIt) {
    write(14, {0x12});
    EXPECT_EQ(read1(14), 0x12);
    chip.zap().testModeLocked = true;
    write(14, {0x00});
    EXPECT_EQ(read1(14), 0x12);
}

TEST_F(RvChipTest, RegisterFifteenReadsTheOverrideOnce) {
    write(15, {0x80});
    chip.overrideNextRegister15Read(0x03);
    // The read spans register 15 and the sixteen OTP copies, and the override must land on its
    // first byte. The next read of register 15 returns the stored 0x80 again.
    const std::vector<std::uint8_t> first = read(15, 17);
    EXPECT_EQ(first.at(0), 0x03);
    EXPECT_EQ(read1(15), 0x80);
    // Neither the written 0x80, with bit 0 clear, nor the override value 0x03, with bit 0 set,
    // fires a pulse.
    EXPECT_EQ(chip.pulseCount(), 0u);
}

TEST_F(RvChipTest, GainReadsTheScriptThenTheFieldAtTheSelectedRange) {
    chip.magnet().fieldStrength = 200;
    chip.scriptGain({200, 250});
    EXPECT_EQ(read(118, 1), std::vector<std::uint8_t>{200});
    // Bits 7..6 of register 0 select range 2. The remaining scripted reading, 250, comes back
    // unscaled; once the script is used up, a field of 200 reads 60 at this range.
    write(0, {0x80});
    EXPECT_EQ(read1(118), 250);
    EXPECT_EQ(read1(118), 60);
    const std::pair<double, std::uint8_t> atRange0[] = {{100, 100}, {160, 160}, {230, 230}};
    write(0, {0x00});
    for (const auto& [field, reading] : atRange0) {
        chip.magnet().fieldStrength = field;
        EXPECT_EQ(read1(118), reading);
    }
}

// Each offset step corrects 0.001 and each GCC step 0.0015: a sine offset of -0.020 needs +20, a
// cosine offset of 0.005 needs -5, and a gain mismatch of -0.009 needs -6. In the offset registers
// bit 6 is the sign, so 0x45 is -5, and 0x94 is +20 with bit 7 set beside it.
TEST_F(RvChipTest, OffsetAndGainParametersCancelTheSignalErrors) {
    chip.magnet().sineOffset = -0.020;
    chip.magnet().cosineOffset = 0.005;
    chip.magnet().gainMismatch = -0.009;
    const double before = chip.residualError(slave);
    EXPECT_GT(before, 10.0);
    // GCC -6 (two's complement 0x7A), offsets +20 and -5 (sign-magnitude, register 2 keeping bit 7).
    write(1, {0x7A, 0x94, 0x45});
    EXPECT_LT(chip.residualError(slave), 0.05);
}

TEST(RvControlSurface, ReachesTheChipOnTheProcessBusAndRefusesBadArguments) {
    ASSERT_EQ(sim_rv_attach(1), 0);
    const std::uint8_t readings[] = {10, 20};
    EXPECT_EQ(sim_rv_script_gain(1, readings, 2), 0);
    // A null script is accepted with length 0, but refused below with length 1, where a reading
    // would have to be fetched through it.
    EXPECT_EQ(sim_rv_script_gain(1, nullptr, 0), 0);
    EXPECT_EQ(sim_rv_force_status(1, 0x81), 0);
    EXPECT_EQ(sim_rv_override_register15(1, 0x7F), 0);
    EXPECT_EQ(sim_rv_set_otp(1, 15, 0xA5), 0);
    std::uint8_t value = 0;
    EXPECT_EQ(sim_rv_get_otp(1, 15, 1, &value), 0);
    EXPECT_EQ(value, 0xA5);
    EXPECT_EQ(sim_rv_set_signal_errors(1, 0.0, 0.01, 0.0), 0);
    double residual = 0;
    EXPECT_EQ(sim_rv_residual_error(1, &residual), 0);
    EXPECT_GT(residual, 1.0);

    EXPECT_EQ(sim_rv_attach(8), -1);
    EXPECT_EQ(sim_rv_script_gain(1, nullptr, 1), -1);
    // Elements run from 0 to 15, so 16 is the first index refused.
    EXPECT_EQ(sim_rv_set_otp(1, 16, 0), -1);
    EXPECT_EQ(sim_rv_get_otp(1, 0, 0, nullptr), -1);
    EXPECT_EQ(sim_rv_set_weak_bit(1, 0, 8, 2), -1);
    EXPECT_EQ(sim_rv_force_status(2, 0), -1);  // no chip there
    ASSERT_EQ(sim_rv8_attach(2), 0);
    EXPECT_EQ(sim_rv_override_register15(2, 0), -1);  // an RV8 chip is not an RV chip
    // The bus is shared by the whole process, so chips left on it would still be there for a later
    // test.
    sim::biss::defaultBus().reset();
}

// The control functions each chip of the family exports reach only a chip of their own kind: a
// slave of another RV-family chip is refused like an empty place.
TEST(RvFamilyControlSurface, EachChipsFunctionsRefuseTheOtherChipsOfTheFamily) {
    // A row gathers one chip's functions behind common signatures, so that the same calls can run
    // for every pairing of functions and chip.
    struct Surface {
        const char* name;
        int (*attach)(unsigned);
        int (*setMagnet)(unsigned, double, double);
        int (*setFieldStrength)(unsigned, double);
        int (*residualError)(unsigned, double*);
        int (*setSensorFlags)(unsigned, int, int);
        int (*setSsiOutput)(unsigned, int);
        int (*setDeviceId)(unsigned, const std::uint8_t*);
        int (*setOtp)(unsigned, unsigned, std::uint8_t);
        int (*getOtp)(unsigned, unsigned, int, std::uint8_t*);
        int (*setWeakBit)(unsigned, unsigned, unsigned, unsigned);
        int (*setZapSupply)(unsigned, int, int, int);
        int (*pulseCount)(unsigned, std::uint32_t*);
    };
    const Surface surfaces[] = {
        {"RV16", sim_rv16_attach, sim_rv16_set_magnet, sim_rv16_set_field_strength, sim_rv16_residual_error,
         sim_rv16_set_sensor_flags, sim_rv16_set_ssi_output, sim_rv16_set_device_id, sim_rv16_set_otp,
         sim_rv16_get_otp, sim_rv16_set_weak_bit, sim_rv16_set_zap_supply, sim_rv16_pulse_count},
        {"RV8", sim_rv8_attach, sim_rv8_set_magnet, sim_rv8_set_field_strength, sim_rv8_residual_error,
         sim_rv8_set_sensor_flags, sim_rv8_set_ssi_output, sim_rv8_set_device_id, sim_rv8_set_otp,
         sim_rv8_get_otp, sim_rv8_set_weak_bit, sim_rv8_set_zap_supply, sim_rv8_pulse_count},
        {"RV", sim_rv_attach, sim_rv_set_magnet, sim_rv_set_field_strength, sim_rv_residual_error,
         sim_rv_set_sensor_flags, sim_rv_set_ssi_output, sim_rv_set_device_id, sim_rv_set_otp, sim_rv_get_otp,
         sim_rv_set_weak_bit, sim_rv_set_zap_supply, sim_rv_pulse_count},
    };
    const std::uint8_t id[4] = {1, 2, 3, 4};
    for (const Surface& own : surfaces) {
        for (const Surface& other : surfaces) {
            SCOPED_TRACE(std::string(own.name) + " functions on a " + other.name + " chip");
            // Place 4 is used for every pairing, so the previous chip has to go before the next
            // one is attached.
            sim::biss::defaultBus().reset();
            ASSERT_EQ(other.attach(4), 0);
            // Both loops refer to elements of the same array, so equal addresses mean that
            // functions and chip belong together.
            const int expected = &own == &other ? 0 : -1;
            double residual = 0;
            std::uint8_t value = 0;
            std::uint32_t pulses = 0;
            // The arguments below are the same for every pairing. They succeed on the matching
            // chip, so a -1 elsewhere comes from the kind of chip and not from a bad value.
            EXPECT_EQ(own.setMagnet(4, 1.0, 0.0), expected);
            EXPECT_EQ(own.setFieldStrength(4, 100.0), expected);
            EXPECT_EQ(own.residualError(4, &residual), expected);
            EXPECT_EQ(own.setSensorFlags(4, 0, 0), expected);
            EXPECT_EQ(own.setSsiOutput(4, 0), expected);
            EXPECT_EQ(own.setDeviceId(4, id), expected);
            EXPECT_EQ(own.setOtp(4, 0, 0x01), expected);
            EXPECT_EQ(own.getOtp(4, 0, 0, &value), expected);
            EXPECT_EQ(own.setWeakBit(4, 0, 0, 2), expected);
            EXPECT_EQ(own.setZapSupply(4, 1, 0, 0), expected);
            EXPECT_EQ(own.pulseCount(4, &pulses), expected);
        }
    }
    sim::biss::defaultBus().reset();
}

}  // namespace
