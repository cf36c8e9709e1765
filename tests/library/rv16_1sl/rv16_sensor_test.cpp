// The RV16 chip object's sensor reads, gain adjustment and position preset against simulated
// RV16 chips.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "library/rv16_1sl/chip_fixture.h"

namespace {

using test_support::ChipTest;

struct Sens {
    std::array<std::uint32_t, 8> positions{}, errors{}, warnings{};
    std::uint32_t status = 99, ports = 99, gain = 99;
};

class SensorTest : public ChipTest {
protected:
    RV16_ErrorEnum read(Sens& s) {
        return chip->eReadSens(s.positions.data(), s.errors.data(), s.warnings.data(), &s.status, &s.ports,
                               &s.gain);
    }
    Sens read() {
        Sens s;
        EXPECT_EQ(read(s), eRV16_OK);
        return s;
    }
    /// The mode of every ReadSCD call so far, as a text of 0s and 1s.
    std::string scdModes() const {
        std::string out;
        for (const std::string& c : calls("ReadSCD ")) {
            out += c.back();
        }
        return out;
    }
    std::vector<std::string> registerAddresses() const { return calls("SetComParam 8 "); }
};

TEST_F(SensorTest, BissWordGivesPositionErrorAndWarningAtTheSlavesResolution) {
    select();
    struct Case {
        double angle;
        bool error, warning;
        std::uint32_t resolution, position;
    };
    const Case cases[] = {
        {4095.5, true, true, 1023, 4095}, {4095.5, true, true, 255, 1023}, {100.2, false, false, 1023, 100},
        {100.2, false, true, 255, 25},    {2048.0, true, false, 0, 2},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(chip->eSetParam(eRV16_PARAM_17, c.resolution, eRV16_WRITE_CHIP), eRV16_OK);
        sim0.magnet().angle = c.angle;
        sim0.setSensorFlags(c.error, c.warning);
        const Sens s = read();
        EXPECT_EQ(s.positions[0], c.position) << c.angle << " " << c.resolution;
        EXPECT_EQ(s.errors[0], c.error ? 1u : 0u);
        EXPECT_EQ(s.warnings[0], c.warning ? 1u : 0u);
    }
}

TEST_F(SensorTest, SsiWordIsDecodedFromGrayAtTheChipsResolution) {
    select();
    // The host switches the chip to SSI output (which it follows at once here).
    ASSERT_EQ(chip->eSetParam(eRV16_PARAM_16, 1, eRV16_WRITE_CHIP), eRV16_OK);
    sim0.setOutputSsi(*bus.slave(0), true);
    const std::pair<double, std::uint32_t> cases[] = {{4095.5, 0xFFF}, {0.0, 0}, {1234.5, 1234}};
    for (const auto& [angle, position] : cases) {
        sim0.magnet().angle = angle;
        const Sens s = read();
        EXPECT_EQ(s.positions[0], position) << angle;
        EXPECT_EQ(s.errors[0], 0u);
        EXPECT_EQ(s.status, 0u);
        EXPECT_EQ(s.gain, 0u);
    }
    sim0.magnet().angle = 4095.5;
    // A resolution in the image alone is not what the chip sends, nor is BiSS output there.
    chip->eSetParam(eRV16_PARAM_17, 255, eRV16_WRITE_IMAGE);
    EXPECT_EQ(read().positions[0], 4095u);
    chip->eSetParam(eRV16_PARAM_16, 0, eRV16_WRITE_IMAGE);
    EXPECT_EQ(read().positions[0], 4095u);
    // Written into the chip (which answers register accesses only while it sends BiSS), it is.
    sim0.setOutputSsi(*bus.slave(0), false);
    ASSERT_EQ(chip->eSetParam(eRV16_PARAM_17, 255, eRV16_WRITE_CHIP), eRV16_OK);
    sim0.setOutputSsi(*bus.slave(0), true);
    EXPECT_EQ(read().positions[0], 1023u);
    EXPECT_EQ(scdModes().find('1'), std::string::npos);  // no register read along SSI frames
}

TEST_F(SensorTest, EachChannelCarriesTheSlaveCountedFromTheEndOfTheLine) {
    sim::biss::Rv16Chip& sim1 = sim::biss::attachRv16(bus, 1);
    select();
    ASSERT_EQ(cfg(eRV16_CFG_SLAVE_COUNT), 2u);
    sim0.magnet().angle = 2000.5;
    sim1.magnet().angle = 1000.5;
    const Sens s = read();
    EXPECT_EQ(s.positions[0], 1000u);
    EXPECT_EQ(s.positions[1], 2000u);
    EXPECT_EQ(s.positions[2], 0u);
}

TEST_F(SensorTest, StatusRegistersAreReadInTurnAlongTheFrames) {
    select();
    setChipRegister(117, 0x5A);
    sim0.magnet().fieldStrength = 123;
    for (int i = 0; i < 6; ++i) {
        read();
    }
    // A read starts with a frame in mode 1 and completes two frames later.
    EXPECT_EQ(scdModes(), "101010");
    EXPECT_EQ(registerAddresses(),
              (std::vector<std::string>{"SetComParam 8 117", "SetComParam 8 117", "SetComParam 8 118",
                                        "SetComParam 8 118", "SetComParam 8 119", "SetComParam 8 119"}));
    const Sens s = read();
    EXPECT_EQ(s.ports, 0x5Au);
    EXPECT_EQ(s.gain, 123u);
    EXPECT_EQ(s.status, 0u);
    // The next register access first re-initialises the communication, which re-arms the read.
    link->log.clear();
    std::uint32_t value = 0;
    std::uint32_t count = 1;
    chip->eReadRegister(0, &value, &count);
    EXPECT_EQ(calls("InitBissComm").size(), 1u);
    read();
    EXPECT_EQ(scdModes(), "1");
}

TEST_F(SensorTest, RegisterOptionsChooseWhichRegistersAreRead) {
    select();
    chip->data().eSetCfgValue(eRV16_CFG_READ_GAIN, 0);
    chip->data().eSetCfgValue(eRV16_CFG_READ_PORTS, 0);
    for (int i = 0; i < 4; ++i) {
        read();
    }
    for (const std::string& c : registerAddresses()) {
        EXPECT_EQ(c, "SetComParam 8 119");
    }
    chip->data().eSetCfgValue(eRV16_CFG_READ_STATUS, 0);
    link->log.clear();
    chip->eSetRegister(117, 0x77, eRV16_WRITE_IMAGE);
    const Sens s = read();
    EXPECT_EQ(scdModes(), "0");
    EXPECT_EQ(s.ports, 0x77u);  // the image as it is
    link->log.clear();
    std::uint32_t value = 0;
    std::uint32_t count = 1;
    chip->eReadRegister(0, &value, &count);
    EXPECT_TRUE(calls("InitBissComm").empty());
}

TEST_F(SensorTest, EachCombinationOfTheRegisterOptionsReadsItsRegistersInTurn) {
    // Options 12 (register 119), 13 (118) and 14 (117): the register of each read started along the
    // frames, from a new chip object on. Before a read the register moves on to the next whose
    // option is set: 117 without option 14 to 118, or to 119 without option 13; 118 without option
    // 13 to 119, or to 117 without option 12; 119 without option 12 to 117, or to 118 without
    // option 14. After a completed read the next one is the register after it (117 after 119).
    struct Row {
        std::uint32_t status, gain, ports;
        std::vector<std::string> started;
    };
    const Row rows[] = {
        {0, 0, 1, {"117", "117", "117", "117"}}, {0, 1, 0, {"118", "118", "118", "118"}},
        {0, 1, 1, {"117", "118", "117", "118"}}, {1, 0, 0, {"119", "119", "119", "119"}},
        {1, 0, 1, {"117", "119", "117", "119"}}, {1, 1, 0, {"118", "119", "118", "119"}},
        {1, 1, 1, {"117", "118", "119", "117"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "options " << row.status << row.gain << row.ports);
        chip = std::make_unique<RV16>(std::make_unique<test_support::BusBiss>(bus, link));
        chip->eOpen();
        select();
        chip->data().eSetCfgValue(eRV16_CFG_READ_STATUS, row.status);
        chip->data().eSetCfgValue(eRV16_CFG_READ_GAIN, row.gain);
        chip->data().eSetCfgValue(eRV16_CFG_READ_PORTS, row.ports);
        link->log.clear();
        for (int i = 0; i < 8; ++i) {
            read();
        }
        const std::string modes = scdModes();
        const std::vector<std::string> addresses = registerAddresses();
        ASSERT_EQ(addresses.size(), modes.size());
        std::vector<std::string> started;
        for (std::size_t i = 0; i < modes.size(); ++i) {
            if (modes[i] == '1') {
                started.push_back(addresses[i].substr(addresses[i].rfind(' ') + 1));
            }
        }
        EXPECT_EQ(started, row.started);
    }
}

TEST_F(SensorTest, ARegisterReadThatNeverCompletesIsStartedAgainAfter101Frames) {
    select();
    link->asyncFrames = 100000;
    for (int i = 0; i < 103; ++i) {
        read();
    }
    EXPECT_EQ(scdModes(), "1" + std::string(100, '0') + "10");
}

TEST_F(SensorTest, ReadsNeedAnInterfaceAndSlaves) {
    Sens s;
    EXPECT_EQ(read(s), eRV16_NO_INTERFACE);
    select();
    chip->data().eSetCfgValue(eRV16_CFG_SLAVE_COUNT, 0);
    EXPECT_EQ(read(s), eRV16_COMM_FAILED);
    chip->data().eSetCfgValue(eRV16_CFG_SLAVE_COUNT, 1);
    failCalls("ReadSCD", 15);
    EXPECT_EQ(read(s), eRV16_COMM_FAILED);
}

// An RV16 chip whose sensor reports an error in its sixth frame only.
class FlaggingChip : public sim::biss::Rv16Chip {
public:
    void frame(sim::biss::Slave& slave) override {
        setSensorFlags(++frames_ == 6, false);
        Rv16Chip::frame(slave);
    }

private:
    int frames_ = 0;
};

TEST_F(SensorTest, CyclesGiveTheAddressedSlavesPositionsWithAStickyErrorFlag) {
    select();
    sim0.magnet().countsPerFrame = 3.0;
    sim0.magnet().angle = 0.5;
    auto flagging = std::make_unique<FlaggingChip>();
    flagging->magnet() = sim0.magnet();
    bus.slave(0)->setPersonality(std::move(flagging));
    std::array<std::uint32_t, 10> positions{};
    std::array<std::uint32_t, 10> errors{};
    ASSERT_EQ(chip->eReadSensCycles(positions.data(), errors.data(), 10), eRV16_OK);
    for (std::uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(positions[i], 3 * (i + 1)) << i;
        EXPECT_EQ(errors[i], i >= 5 ? 1u : 0u) << i;  // the flag stays set once seen
    }
    chip->data().eSetCfgValue(eRV16_CFG_SLAVE_ID, 1);  // beyond the line
    EXPECT_EQ(chip->eReadSensCycles(positions.data(), errors.data(), 10), eRV16_INVALID_VALUE);
}

TEST(Rv16Gain, RangeFollowsTheMeasuredGainAndLimitsAre8To245) {
    const std::pair<std::uint32_t, std::uint32_t> ranges[] = {{0, 0},   {153, 0}, {154, 1},
                                                              {212, 1}, {213, 2}, {255, 2}};
    for (const auto& [gain, range] : ranges) {
        EXPECT_EQ(RV16::optimalGainRangeSetting(gain), range) << gain;
    }
    const std::pair<std::uint32_t, bool> limits[] = {{7, false}, {8, true}, {245, true}, {246, false}};
    for (const auto& [gain, ok] : limits) {
        EXPECT_EQ(RV16::isGainWithinLimits(gain), ok) << gain;
    }
}

TEST_F(SensorTest, AdjustGainWritesTheRangeThatSuitsTheField) {
    select();
    struct Case {
        double field;
        RV16_ErrorEnum result;
        std::uint32_t range;
    };
    const Case cases[] = {{180, eRV16_OK, 1},
                          {100, eRV16_OK, 0},
                          {250, eRV16_OK, 2},
                          {5, eRV16_CAL_GAIN_LIMIT, 0},
                          {1000, eRV16_CAL_GAIN_LIMIT, 2}};
    for (const Case& c : cases) {
        sim0.magnet().fieldStrength = c.field;
        EXPECT_EQ(chip->eAdjustGain(), c.result) << c.field;
        EXPECT_EQ(chipRegister(0) >> 6, c.range) << c.field;
        EXPECT_EQ(chip->valueOf(eRV16_PARAM_1), c.range);
        EXPECT_EQ(chipRegister(1) & 0x80, 0);  // the measurement bit goes back
    }
    chip->eSetParam(eRV16_PARAM_1, 2, eRV16_WRITE_CHIP);
    chip->eSetParam(eRV16_PARAM_3, 1, eRV16_WRITE_CHIP);
    sim0.magnet().fieldStrength = 180;
    std::uint32_t range = 9;
    EXPECT_EQ(chip->determineOptimalGainRange(&range), eRV16_OK);
    EXPECT_EQ(range, 1u);
    EXPECT_EQ(chipRegister(0) >> 6, 2);  // the settings as they were
    EXPECT_EQ(chipRegister(1) >> 7, 1);
}

TEST_F(SensorTest, PresetWritesTheOffsetThatMakesTheCurrentPositionTheWantedOne) {
    select();
    EXPECT_EQ(chip->ePresetPos(4096), eRV16_INVALID_VALUE);
    struct Case {
        double angle;
        std::uint32_t offset, mirrored, wanted, newOffset;
    };
    const Case cases[] = {{110.5, 10, 0, 50, 60}, {1000.5, 0, 1, 0, 1001}, {5.5, 100, 0, 4000, 101}};
    for (const Case& c : cases) {
        chip->eSetParam(eRV16_PARAM_22, c.offset, eRV16_WRITE_CHIP);
        chip->eSetParam(eRV16_PARAM_20, c.mirrored, eRV16_WRITE_CHIP);
        chip->eSetParam(eRV16_PARAM_17, 255, eRV16_WRITE_CHIP);
        sim0.magnet().angle = c.angle;
        EXPECT_EQ(chip->ePresetPos(c.wanted), eRV16_OK) << c.angle;
        EXPECT_EQ(chip->valueOf(eRV16_PARAM_22), c.newOffset) << c.angle;
        EXPECT_EQ(chipRegister(8) | (chipRegister(9) & 0x0F) << 8, c.newOffset);
        EXPECT_EQ(chip->valueOf(eRV16_PARAM_20), c.mirrored);
        EXPECT_EQ(chip->valueOf(eRV16_PARAM_17), 255u);
        chip->eSetParam(eRV16_PARAM_17, 1023, eRV16_WRITE_CHIP);
        EXPECT_EQ(read().positions[0], c.wanted) << c.angle;
    }
}

// In SSI mode the sensor read gives the addressed chip's position alone, in entry 0, where in BiSS
// mode chip s is in entry n − 1 − s: on a line of three, each chip is preset from its own position
// and then reads the wanted one, and the other chips keep their offsets. Chips that send SSI take
// no register write here, so the stand-in's chips send SSI in the sensor frames only and take the
// preset's register traffic (and the host's write of their SSI output) in BiSS frames.
TEST_F(SensorTest, PresetInSsiModeTakesTheAddressedChipsPositionFromTheFirstEntry) {
    sim::biss::Rv16Chip& sim1 = sim::biss::attachRv16(bus, 1);
    sim::biss::Rv16Chip& sim2 = sim::biss::attachRv16(bus, 2);
    select();
    ASSERT_EQ(cfg(eRV16_CFG_SLAVE_COUNT), 3u);
    sim::biss::Rv16Chip* const sims[] = {&sim0, &sim1, &sim2};
    const std::uint32_t angles[] = {700, 1900, 3100};
    for (unsigned id = 0; id < 3; ++id) {
        sims[id]->magnet().angle = angles[id] + 0.5;
    }
    link->fault = [this, sims](const std::string& call) {
        const bool sensorFrame = call.rfind("ReadSCD", 0) == 0;
        for (unsigned id = 0; id < 3; ++id) {
            sims[id]->setOutputSsi(*bus.slave(static_cast<std::uint8_t>(id)), sensorFrame);
        }
        return 0;
    };
    auto offsetOf = [&](unsigned id) {
        const sim::biss::RegisterFile& regs = bus.slave(static_cast<std::uint8_t>(id))->registers();
        return static_cast<std::uint32_t>((regs.read(9) & 0x0F) << 8 | regs.read(8));
    };
    const std::uint32_t wanted[] = {50, 4000, 1234};
    std::uint32_t offsets[] = {0, 0, 0};
    for (unsigned s = 0; s < 3; ++s) {
        SCOPED_TRACE("slave " + std::to_string(s));
        chip->data().eSetCfgValue(eRV16_CFG_SLAVE_ID, s);
        ASSERT_EQ(chip->eReadParams(false), eRV16_OK);
        ASSERT_EQ(chip->eSetParam(eRV16_PARAM_16, 1, eRV16_WRITE_CHIP), eRV16_OK);
        ASSERT_EQ(chip->ePresetPos(wanted[s]), eRV16_OK);
        offsets[s] = (angles[s] - wanted[s]) & 0xFFF;
        for (unsigned id = 0; id < 3; ++id) {
            EXPECT_EQ(offsetOf(id), offsets[id]) << "the offset of slave " << id;
        }
        EXPECT_EQ(read().positions[0], wanted[s]);
    }
}

TEST_F(SensorTest, PresetThatFailsStillRestoresDirectionAndResolution) {
    select();
    chip->eSetParam(eRV16_PARAM_20, 1, eRV16_WRITE_CHIP);
    chip->eSetParam(eRV16_PARAM_17, 255, eRV16_WRITE_CHIP);
    failCalls("WriteSlaveRegister 0 0 8 ", 8);
    EXPECT_EQ(chip->ePresetPos(100), eRV16_USB_ERROR);
    EXPECT_EQ(chip->valueOf(eRV16_PARAM_20), 1u);
    EXPECT_EQ(chip->valueOf(eRV16_PARAM_17), 255u);
    EXPECT_EQ(chipRegister(7) & 0x23, 0x20);
    EXPECT_EQ(chipRegister(6), 0xFF);
}

}  // namespace
