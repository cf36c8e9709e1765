// The simulated RV16 chip: its sensor word on the line, its register map, OTP programming by
// the pulse register, and the signal errors that its calibration parameters correct.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "interface/biss/controlCommunication/control_communication_emulation.h"
#include "sim/biss/bus.h"
#include "sim/biss/personalities/rv16/rv16_chip.h"
#include "sim/control_rv16.h"
#include "support/reference_crc.h"
#include "support/sim_bus_master.h"

namespace {

using sim::biss::Bus;
using sim::biss::Rv16Chip;
using sim::biss::ScdWord;
using sim::biss::Slave;

// x^6 + x + 1, coefficient of x^k at index k.
const std::vector<bool> kPoly43 = {true, true, false, false, false, false, true};

// Computes the expected CRC independently of the chip. The data bits enter the reference highest
// first; the remainder comes back with the coefficient of x^k at index k, which becomes bit k of
// the result. The last step inverts the six CRC bits.
std::uint16_t invertedCrc43(std::uint64_t data, unsigned length) {
    std::vector<bool> stream;
    // The test comes before the decrement, so i runs from length - 1 down to 0 and the unsigned
    // counter ends the loop without being used after it wraps.
    for (unsigned i = length; i-- > 0;) {
        stream.push_back((data >> i) & 1u);
    }
    const std::vector<bool> crc = test_support::referenceCrc(kPoly43, stream, {});
    std::uint16_t value = 0;
    for (std::size_t k = 0; k < crc.size(); ++k) {
        value |= static_cast<std::uint16_t>(crc[k] ? 1u << k : 0u);
    }
    return value ^ 0x3F;
}

// Each test gets a fresh bus with one chip at place 0. The members are initialised in the order of
// their declaration, and this order matters: the chip must be attached before its slave is looked
// up, and the link needs the master, which needs the bus.
class Rv16ChipTest : public ::testing::Test {
protected:
    // Every call runs a frame on the bus, so it also advances a turning magnet and any pending
    // output change.
    ScdWord sensorWord() { return bus.frame(false).slaves.at(0).scd; }
    // A failed assertion leaves this helper but not the test that called it, which goes on with
    // the registers as they are.
    void write(std::uint8_t address, std::vector<std::uint8_t> bytes) {
        ASSERT_EQ(link.writeSlaveRegisters(0, address, bytes), bytes.size());
    }
    std::vector<std::uint8_t> read(std::uint8_t address, std::uint8_t count) {
        return link.readSlaveRegisters(0, address, count);
    }
    // An access that yields no byte makes at() throw, which fails the test instead of returning a
    // made-up value.
    std::uint8_t read1(std::uint8_t address) { return read(address, 1).at(0); }
    // This replaces the whole of register 15, so a high read level chosen earlier through bit 7 is
    // switched off by the pulse.
    void pulse() { write(15, {0x01}); }

    Bus bus;
    Rv16Chip& chip = sim::biss::attachRv16(bus, 0);
    Slave& slave = *bus.slave(0);
    test_support::SimBusMaster master{bus};
    biss::ControlCommunicationEmulation link{&master};
};

TEST_F(Rv16ChipTest, BissWordIsPositionErrorAndWarningWithTheInvertedCrc43) {
    struct Case {
        double angle;
        bool error, warning;
        std::uint64_t data;
    };
    const Case cases[] = {
        {4095.5, true, true, 0x3FFF},
        {0.2, false, false, 0x0000},
        {1234.7, true, false, 1234u << 2 | 2},
        {2048.0, false, true, 2048u << 2 | 1},
    };
    for (const Case& c : cases) {
        chip.magnet().angle = c.angle;
        chip.setSensorFlags(c.error, c.warning);
        const ScdWord word = sensorWord();
        EXPECT_EQ(word.dataLength, 14u);
        EXPECT_EQ(word.data, c.data) << c.angle;
        EXPECT_EQ(word.crcLength, 6u);
        // The CRC covers the 14 data bits, flags included, so a changed flag alone needs a new
        // CRC.
        EXPECT_EQ(word.crc, invertedCrc43(c.data, 14)) << c.angle;
    }
}

TEST_F(Rv16ChipTest, SsiWordIsTheTwelveBitPositionInGrayCode) {
    // This switches the slave at once, without the delay that follows a write of register 5.
    chip.setOutputSsi(slave, true);
    const std::pair<double, std::uint64_t> cases[] = {
        {4095.5, 0x800}, {0.0, 0}, {1.0, 1}, {2.0, 3}, {5.0, 7}};
    for (const auto& [angle, gray] : cases) {
        chip.magnet().angle = angle;
        const ScdWord word = sensorWord();
        EXPECT_EQ(word.dataLength, 12u);
        EXPECT_EQ(word.crcLength, 0u);
        // The Gray code of p is p ^ (p >> 1): position 5 gives 5 ^ 2 = 7, and position 2 gives 2 ^
        // 1 = 3.
        EXPECT_EQ(word.data, gray) << angle;
    }
}

// Resolution 255 leaves steps of 4 counts, so 4095 reads 4092 while 8 stays 8. The offset counts
// single positions and is subtracted before mirroring: angle 100 with offset 4000 wraps to 196,
// and 4095 - 196 = 3899.
TEST_F(Rv16ChipTest, ResolutionOffsetAndDirectionShapeThePosition) {
    struct Case {
        unsigned resolution, offset;
        bool mirrored;
        double angle;
        std::uint64_t position;  // the 12-bit field
    };
    const Case cases[] = {
        {1023, 0, false, 4095.5, 4095},  {255, 0, false, 4095.5, 0xFFC}, {255, 0, false, 8.0, 8},
        {1023, 10, false, 110.5, 100},   {1023, 60, false, 110.5, 50},   {1023, 0, true, 0.5, 4095},
        {1023, 4000, true, 100.0, 3899},
    };
    for (const Case& c : cases) {
        // Four registers go out in one write: 6 and 7 hold the resolution, low byte first, with
        // the mirror flag in bit 5 of register 7, and 8 and 9 hold the offset, low byte first.
        write(6, {static_cast<std::uint8_t>(c.resolution & 0xFF),
                  static_cast<std::uint8_t>((c.resolution >> 8) | (c.mirrored ? 0x20 : 0)),
                  static_cast<std::uint8_t>(c.offset & 0xFF), static_cast<std::uint8_t>(c.offset >> 8)});
        chip.magnet().angle = c.angle;
        EXPECT_EQ(sensorWord().data >> 2, c.position) << c.resolution << " " << c.offset << " " << c.angle;
    }
}

TEST_F(Rv16ChipTest, MagnetTurnsWithEveryFrame) {
    chip.magnet() = {};
    chip.magnet().countsPerFrame = 10.0;
    chip.magnet().angle = 4090.5;
    // 4090.5 + 10 passes the end of the turn at 4096 and leaves 4.5, which reads as 4.
    EXPECT_EQ(sensorWord().data >> 2, 4);  // the frame moves the magnet before it answers
    EXPECT_EQ(sensorWord().data >> 2, 14);
}

TEST_F(Rv16ChipTest, OutputChangesToSsiAfterTheWriteOfRegisterFiveEnds) {
    write(5, {0x80});
    // The first frame after the write is still a BiSS word; the change shows after the further
    // idle frames.
    EXPECT_EQ(sensorWord().dataLength, 14u);
    for (int i = 0; i < 20; ++i) {
        bus.frame(false);
    }
    EXPECT_EQ(sensorWord().dataLength, 12u);
    // No CDS in SSI: the access gets no byte.
    std::vector<std::uint8_t> answer{0xEE};
    // The failed access may throw or return nothing, and both count as no answer. The starting
    // byte 0xEE keeps the final check from passing on an answer that was never replaced.
    try {
        answer = read(0, 1);
    } catch (const std::exception&) {
        answer.clear();
    }
    EXPECT_TRUE(answer.empty());
}

TEST_F(Rv16ChipTest, RegisterMapKeepsReadOnlyRegistersAndDerivesGainStatusAndId) {
    EXPECT_EQ(read(0, 16),
              (std::vector<std::uint8_t>{0, 0, 0, 0, 0x20, 0, 0xFF, 0x03, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(read(120, 4), (std::vector<std::uint8_t>{0x52, 0x56, 0x31, 0x36}));
    write(120, {1, 2, 3, 4});
    write(16, {0xFF});
    write(118, {0x00});
    write(119, {0xFF});
    // Gain, status, identification and the OTP copy keep their values although all of them were
    // just written.
    EXPECT_EQ(read(118, 6), (std::vector<std::uint8_t>{180, 0, 0x52, 0x56, 0x31, 0x36}));
    EXPECT_EQ(read1(16), 0);
    // The gain register reads less at the higher gain ranges (register 0 bits 7..6).
    chip.magnet().fieldStrength = 200;
    const std::pair<std::uint8_t, std::uint8_t> ranges[] = {{0x00, 200}, {0x40, 110}, {0x80, 60}, {0xC0, 60}};
    for (const auto& [reg0, gain] : ranges) {
        write(0, {reg0});
        EXPECT_EQ(read1(118), gain) << int(reg0);
    }
    // A field beyond the register's range saturates at 255 instead of wrapping.
    chip.magnet().fieldStrength = 1000;
    write(0, {0x00});
    EXPECT_EQ(read1(118), 255);
    // Register 124 keeps just bit 0 of what is written, whereas register 117 stores the full byte.
    write(124, {0xFF});
    EXPECT_EQ(read1(124), 0x01);
    write(117, {0xA5});
    EXPECT_EQ(read1(117), 0xA5);
}

TEST_F(Rv16ChipTest, PulseBurnsTheRamBitsIntoTheOtpAndReportsSuccess) {
    std::vector<std::uint8_t> patterns(14);
    for (unsigned i = 0; i < 14; ++i) {
        // The fourteen patterns differ, from 0x01 up to 0xDE, so a byte burnt into the wrong
        // element would show.
        patterns[i] = static_cast<std::uint8_t>(0x11 * i + 1);
    }
    write(0, patterns);
    write(125, {0xA1, 0xB2, 0xC3});
    pulse();
    EXPECT_EQ(read1(15), 0x00);  // the fire bit clears itself
    EXPECT_EQ(read1(119), 0x01);
    std::vector<std::uint8_t> expected = patterns;
    // Registers 125..127 are elements 14..16, which makes seventeen copies, at registers 16..32.
    expected.insert(expected.end(), {0xA1, 0xB2, 0xC3});
    EXPECT_EQ(read(16, 17), expected);
    // Bit 7 selects the high read level, where fully burnt bits must read the same. Bit 0 is
    // clear, so this is no pulse and the count below stays at 2.
    write(15, {0x80});
    EXPECT_EQ(read(16, 17), expected);
    // Burnt bits stay when the RAM changes; a pulse only adds bits.
    write(0, std::vector<std::uint8_t>(14, 0x00));
    write(125, {0x0C, 0, 0});
    write(15, {0x01});
    // Element 14 keeps its earlier bits: 0xA1 | 0x0C = 0xAD.
    expected[14] |= 0x0C;
    EXPECT_EQ(read(16, 17), expected);
    EXPECT_EQ(chip.pulseCount(), 2u);
}

// Bit 0 burns with one pulse and serves as the reference beside bit 3, which needs three. Register
// 2 keeps 0x09 throughout, so every pulse works on bit 3 again.
TEST_F(Rv16ChipTest, WeakBitReadsOneAtTheHighLevelOnlyAfterEnoughPulses) {
    chip.setPulsesNeeded(2, 3, 3);  // register 2 bit 3
    write(2, {0x09});
    pulse();
    // Both levels used here have bit 0 clear, so choosing one does not fire a further pulse that
    // would upset the count.
    auto otp18 = [&](std::uint8_t level) {
        write(15, {level});
        return read1(18);
    };
    EXPECT_EQ(otp18(0x00), 0x09);
    EXPECT_EQ(otp18(0x80), 0x01);
    pulse();
    EXPECT_EQ(otp18(0x80), 0x01);
    pulse();
    EXPECT_EQ(otp18(0x80), 0x09);
}

TEST_F(Rv16ChipTest, SupplyFaultsShowInTheStatusAndBurnNothing) {
    write(3, {0xFF});
    chip.zap().voltageOk = false;
    pulse();
    EXPECT_EQ(read1(119), 0x80);
    // The fault is reset before the next one is set, so each status comes from one cause: 0x80 for
    // the bad voltage, 0x00 for the lost pulse.
    chip.zap() = {};
    chip.zap().pulseLost = true;
    pulse();
    EXPECT_EQ(read1(119), 0x00);
    EXPECT_EQ(read1(19), 0x00);
    chip.zap() = {};
    pulse();
    EXPECT_EQ(read1(119), 0x01);
    EXPECT_EQ(read1(19), 0xFF);

    chip.zap().testModeLocked = true;
    write(14, {0x5A});
    write(15, {0x80});
    // The lock holds back register 15 as well as 14. Register 15 was already 0, since the last
    // pulse cleared its fire bit.
    EXPECT_EQ(read(14, 2), (std::vector<std::uint8_t>{0x00, 0x00}));
}

TEST_F(Rv16ChipTest, CalibrationParametersCancelTheSignalErrors) {
    chip.magnet().sineOffset = 0.012;
    chip.magnet().cosineOffset = -0.008;
    chip.magnet().gainMismatch = 0.006;
    chip.magnet().fourthHarmonicDegrees = 0.3;
    const double before = chip.residualError(slave);
    EXPECT_GT(before, 10.0);
    // Offsets -12 and +8 (sign-magnitude), GCC +4 (two's complement), HARMCAL +10.
    write(1, {0x04, 0x4C, 0x08});
    write(10, {0x0A});
    EXPECT_LT(chip.residualError(slave), 0.05);
    // The opposite corrections double the errors.
    write(1, {0x7C, 0x0C, 0x48});
    // 0x1A is -10, with the sign in bit 4. The bound of 1.8 leaves some room below an exact
    // doubling.
    write(10, {0x1A});
    EXPECT_GT(chip.residualError(slave), 1.8 * before);
}

TEST(Rv16ControlSurface, ReachesTheChipOnTheProcessBusAndRefusesBadArguments) {
    ASSERT_EQ(sim_rv16_attach(3), 0);
    EXPECT_EQ(sim_rv16_set_otp(3, 16, 0x5A), 0);
    std::uint8_t value = 0;
    EXPECT_EQ(sim_rv16_get_otp(3, 16, 1, &value), 0);
    EXPECT_EQ(value, 0x5A);
    EXPECT_EQ(sim_rv16_set_weak_bit(3, 0, 0, 4), 0);
    const std::uint8_t id[4] = {1, 2, 3, 4};
    EXPECT_EQ(sim_rv16_set_device_id(3, id), 0);
    double residual = -1;
    EXPECT_EQ(sim_rv16_residual_error(3, &residual), 0);
    EXPECT_LT(residual, 1.0);
    EXPECT_EQ(sim_rv16_set_status_bits(3, 0x7C), 0);

    EXPECT_EQ(sim_rv16_attach(8), -1);
    EXPECT_EQ(sim_rv16_set_magnet(2, 1.0, 0.0), -1);  // no chip there
    // This chip has seventeen elements, so index 16 was accepted above and 17 is the first
    // refused.
    EXPECT_EQ(sim_rv16_set_otp(3, 17, 0), -1);
    EXPECT_EQ(sim_rv16_get_otp(3, 0, 0, nullptr), -1);
    EXPECT_EQ(sim_rv16_set_weak_bit(3, 0, 8, 2), -1);
    EXPECT_EQ(sim_rv16_set_weak_bit(3, 0, 0, 0), -1);
    EXPECT_EQ(sim_rv16_residual_error(3, nullptr), -1);
    // Status bits 0, 1 and 7 cannot be set by hand, while 0x7C, which covers bits 2..6, was
    // accepted above.
    for (const std::uint8_t pulseResult : {0x01, 0x02, 0x80}) {
        EXPECT_EQ(sim_rv16_set_status_bits(3, pulseResult), -1) << int(pulseResult);
    }
    sim::biss::defaultBus().reset();
}

}  // namespace
