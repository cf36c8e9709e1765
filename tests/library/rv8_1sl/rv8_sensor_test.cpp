// Position reads, preset and gain of the RV8 chip object against simulated RV8 chips.
#include <string>
#include <vector>

#include "library/rv8_1sl/chip_fixture.h"

namespace {

using test_support::Rv8ChipTest;

TEST(RV8PositionDecode, RawWordsGrayAndClearedBits) {
    // The reference decoding of 12-bit Gray code, bit by bit from the top.
    auto reference = [](std::uint32_t g) {
        std::uint32_t b = g & 0xF000u;
        std::uint32_t prev = (g >> 12) & 1u;
        for (int k = 11; k >= 0; --k) {
            prev ^= (g >> k) & 1u;
            b |= prev << k;
        }
        return b;
    };
    for (std::uint32_t n = 0; n < 4096; n += 37) {
        const std::uint32_t gray = n ^ (n >> 1);
        EXPECT_EQ(RV8::grayToBinary12(gray), n) << n;
        EXPECT_EQ(RV8::grayToBinary12(gray | 0x5000u), reference(gray | 0x5000u)) << n;
        EXPECT_EQ(RV8::grayToBinary12(gray | 0xA000u), reference(gray | 0xA000u)) << n;
    }
    EXPECT_EQ(RV8::grayToBinary12(0x30000u), 0u);  // bits above 15 dropped
    const std::uint32_t cleared[16] = {0, 1, 0, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 0, 0, 0};
    for (std::uint32_t k = 0; k < 16; ++k) {
        EXPECT_EQ(RV8::ssiClearedBits(k), cleared[k]) << k;
    }
}

TEST_F(Rv8ChipTest, PositionsOfBiSSAndSsiReads) {
    select();
    sim_rv8_set_magnet(0, 0, 1000);
    std::uint32_t position = 0;
    std::uint32_t status = 0;
    ASSERT_EQ(chip->eReadSens(&position, &status), eRV8_OK);
    EXPECT_NEAR(static_cast<double>(position), 1000.0, 2.0);  // 12 position bits above the status bits
    EXPECT_EQ(status, 0u);
    // The word's two low bits, error (bit 1) and warning (bit 0), come out in swapped order.
    struct Flags {
        int error;
        int warning;
        std::uint32_t status;
    };
    for (const Flags f : {Flags{1, 0, 1}, Flags{0, 1, 2}, Flags{1, 1, 3}, Flags{0, 0, 0}}) {
        sim_rv8_set_sensor_flags(0, f.error, f.warning);
        ASSERT_EQ(chip->eReadSens(&position, &status), eRV8_OK);
        EXPECT_EQ(status, f.status) << f.error << f.warning;
        EXPECT_NEAR(static_cast<double>(position), 1000.0, 2.0);
    }

    // SSI: the chip answers no register access then, so parameter 17 is set over BiSS first.
    for (const std::uint32_t k : {0u, 1u, 2u, 3u, 4u, 10u, 11u, 15u}) {
        SCOPED_TRACE(k);
        sim_rv8_set_ssi_output(0, 0);
        ASSERT_EQ(chip->eSetParam(eRV8_PARAM_12, 0, eRV8_WRITE_IMAGE), eRV8_OK);
        ASSERT_EQ(chip->eSetParam(eRV8_PARAM_17, k, eRV8_WRITE_CHIP), eRV8_OK);
        ASSERT_EQ(chip->eSetParam(eRV8_PARAM_12, 1, eRV8_WRITE_CHIP), eRV8_OK);
        sim_rv8_set_ssi_output(0, 1);  // without waiting for the output stage to follow
        ASSERT_EQ(chip->eReadSens(&position, &status), eRV8_OK);
        const std::uint32_t bits = RV8::ssiClearedBits(k);
        EXPECT_EQ(position & ((1u << bits) - 1u), 0u);
        EXPECT_NEAR(static_cast<double>(position), 1000.0, (1u << bits) + 2.0);
        EXPECT_EQ(status, 0u);
    }
}

TEST_F(Rv8ChipTest, CarriedRegisterReadsRotateAsTheEnablesAllow) {
    select();
    sim_rv8_set_field_strength(0, 120);
    sim_rv8_set_status_bits(0, 0x10);
    struct Row {
        std::uint32_t statusEnable;
        std::uint32_t gainEnable;
        std::vector<std::string> addresses;  // register addresses the reads carry, in order
    };
    const Row rows[] = {
        {1, 1, {"118", "119", "118", "119"}},
        {1, 0, {"119", "119", "119"}},
        {0, 1, {"118", "118", "118"}},
        {0, 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.statusEnable) + std::to_string(row.gainEnable));
        chip->data().eSetCfgValue(eRV8_READ_STATUS_ENABLE, row.statusEnable);
        chip->data().eSetCfgValue(eRV8_READ_GAIN_ENABLE, row.gainEnable);
        chip->eReadRegister(0, std::vector<std::uint32_t>(1).data(), std::vector<std::uint32_t>{1}.data());
        clearLog();
        std::uint32_t position = 0;
        std::uint32_t status = 0;
        for (int i = 0; i < 12; ++i) {
            ASSERT_EQ(chip->eReadSens(&position, &status), eRV8_OK);
        }
        std::vector<std::string> carried;
        const auto log = calls();
        for (std::size_t i = 0; i + 1 < log.size(); ++i) {
            if (log[i].rfind("SetComParam 8 ", 0) == 0 && log[i + 1] == "ReadSCD 1") {
                carried.push_back(log[i].substr(14));
            }
        }
        carried.resize(std::min(carried.size(), row.addresses.size()));
        EXPECT_EQ(carried, row.addresses);
        if (row.addresses.empty()) {
            EXPECT_TRUE(calls("ReadSCD 1").empty());
        }
    }
    EXPECT_EQ(image(118), 120u);  // the field strength at gain range 0
    EXPECT_EQ(image(119) & 0x78u, 0x10u);
}

TEST_F(Rv8ChipTest, ARegisterAccessAfterACarryingReadReinitialisesTheLinkFirst) {
    select();
    struct Row {
        std::uint32_t enables;  // status and gain register reads carried in the control bits
        bool reinitialised;
    };
    for (const Row row : {Row{1, true}, Row{0, false}}) {
        SCOPED_TRACE(row.enables);
        chip->data().eSetCfgValue(eRV8_READ_STATUS_ENABLE, row.enables);
        chip->data().eSetCfgValue(eRV8_READ_GAIN_ENABLE, row.enables);
        std::uint32_t position = 0;
        std::uint32_t status = 0;
        ASSERT_EQ(chip->eReadSens(&position, &status), eRV8_OK);
        for (const bool first : {true, false}) {
            clearLog();
            std::uint32_t value = 0;
            std::uint32_t count = 1;
            EXPECT_EQ(chip->eReadRegister(5, &value, &count), eRV8_OK);
            const auto log = calls();
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.back(), "ReadSlaveRegister 0 0 5 1");
            // Only the first access after the read, right before its register traffic.
            const bool reinitialised = log.size() >= 2 && log[log.size() - 2] == "InitBissComm";
            EXPECT_EQ(reinitialised, first && row.reinitialised) << first;
            EXPECT_EQ(calls("InitBissComm").size(), reinitialised ? 1u : 0u);
        }
    }
}

TEST_F(Rv8ChipTest, AReadThatNeverCompletesIsAskedForAgainAfter100) {
    select();
    link->asyncFrames = 1000;  // the carried read never completes
    std::uint32_t position = 0;
    std::uint32_t status = 0;
    clearLog();
    for (int i = 0; i < 102; ++i) {
        ASSERT_EQ(chip->eReadSens(&position, &status), eRV8_OK);
    }
    // The first read asks, reads 2..101 do not, the 102nd asks again.
    const auto log = calls("ReadSCD");
    ASSERT_EQ(log.size(), 102u);
    EXPECT_EQ(log[0], "ReadSCD 1");
    EXPECT_EQ(std::count(log.begin(), log.end(), "ReadSCD 1"), 2);
    EXPECT_EQ(log[101], "ReadSCD 1");
}

TEST_F(Rv8ChipTest, ChannelOfTheAddressedSlave) {
    sim_rv8_attach(1);
    sim_rv8_attach(2);
    select();
    ASSERT_EQ(cfg(eRV8_SLAVECOUNT), 3u);
    const double angles[3] = {100, 1500, 3000};
    for (unsigned id = 0; id < 3; ++id) {
        sim_rv8_set_magnet(id, 0, angles[id]);
    }
    for (std::uint32_t id = 0; id < 3; ++id) {
        chip->data().eSetCfgValue(eRV8_SENSID, id);
        std::uint32_t position = 0;
        std::uint32_t status = 0;
        ASSERT_EQ(chip->eReadSens(&position, &status), eRV8_OK);
        EXPECT_NEAR(static_cast<double>(position), angles[id], 2.0) << id;
    }
    // An id that names no channel on the line reads nothing; a line without slaves gives 13.
    chip->data().eSetCfgValue(eRV8_SENSID, 3);
    std::uint32_t position = 77;
    std::uint32_t status = 77;
    EXPECT_EQ(chip->eReadSens(&position, &status), eRV8_INVALID_VALUE);
    EXPECT_EQ(position, 77u);
    chip->data().eSetCfgValue(eRV8_SLAVECOUNT, 0);
    EXPECT_EQ(chip->eReadSens(&position, &status), eRV8_COMM_FAILED);
    std::uint32_t positions[8] = {};
    std::uint32_t statuses[8] = {};
    EXPECT_EQ(chip->eReadSensCycles(positions, statuses, 8), eRV8_COMM_FAILED);
    chip->data().eSetCfgValue(eRV8_SLAVECOUNT, 3);
    EXPECT_EQ(chip->eReadSensCycles(positions, statuses, 8), eRV8_INVALID_VALUE);
    // A failed set-up writes no outputs.
    chip->data().eSetCfgValue(eRV8_SENSID, 0);
    failCalls("WriteMasterParams", 4);
    chip->data().eSetCfgValue(eRV8_FREQS, 4);
    EXPECT_EQ(chip->eReadSens(&position, &status), eRV8_COMM_FAILED);
    EXPECT_EQ(position, 77u);
}

TEST_F(Rv8ChipTest, PresetWritesTheOffsetOfTheFormula) {
    select();
    sim_rv8_set_magnet(0, 0, 2345);
    EXPECT_EQ(chip->ePresetPos(256), eRV8_INVALID_VALUE);
    for (const std::uint32_t v : {100u, 0u, 255u}) {
        SCOPED_TRACE(v);
        std::uint32_t x = 0;
        std::uint32_t st = 0;
        ASSERT_EQ(chip->eReadSens(&x, &st), eRV8_OK);
        const std::uint32_t offset = param(eRV8_PARAM_18);
        ASSERT_EQ(chip->ePresetPos(v), eRV8_OK);
        EXPECT_EQ(param(eRV8_PARAM_18), (v + offset - (x >> 4) - 1) & 0xFFu);
        EXPECT_EQ(chipRegister(7), param(eRV8_PARAM_18));
    }
}

// A preset whose offset write failed leaves the image ahead of the chip: the next preset moves
// the offset the chip measures with, read from the chip, not the one the image was given.
TEST_F(Rv8ChipTest, APresetAfterAFailedOffsetWriteMovesTheChipsOffset) {
    select();
    sim_rv8_set_magnet(0, 0, 2345);
    failCalls("WriteSlaveRegister 0 0 7 ", 8);
    const std::uint32_t before = chipRegister(7);
    EXPECT_NE(chip->ePresetPos(100), eRV8_OK);
    // The preset puts the old offset back where its write failed: image and chip agree on it.
    EXPECT_EQ(chipRegister(7), before);
    EXPECT_EQ(param(eRV8_PARAM_18), before);
    // A host write that fails leaves the image ahead of the chip.
    failCalls("WriteSlaveRegister 0 0 7 ", 8);
    EXPECT_NE(chip->eSetParam(eRV8_PARAM_18, (before + 0x40) & 0xFFu, eRV8_WRITE_CHIP), eRV8_OK);
    const std::uint32_t held = chipRegister(7);
    ASSERT_NE(param(eRV8_PARAM_18), held);
    std::uint32_t x = 0;
    std::uint32_t st = 0;
    ASSERT_EQ(chip->eReadSens(&x, &st), eRV8_OK);
    ASSERT_EQ(chip->ePresetPos(100), eRV8_OK);
    EXPECT_EQ(param(eRV8_PARAM_18), (100 + held - (x >> 4) - 1) & 0xFFu);
    EXPECT_EQ(chipRegister(7), param(eRV8_PARAM_18));
}

TEST(RV8Gain, RangeThresholds) {
    const std::pair<std::uint32_t, std::uint32_t> rows[] = {{153, 0}, {154, 1}, {188, 1},
                                                            {189, 2}, {212, 2}, {213, 3}};
    for (const auto& [gain, range] : rows) {
        EXPECT_EQ(RV8::optimalGainRangeSetting(gain), range) << gain;
    }
    EXPECT_FALSE(RV8::isGainWithinLimits(7));
    EXPECT_TRUE(RV8::isGainWithinLimits(8));
    EXPECT_TRUE(RV8::isGainWithinLimits(245));
    EXPECT_FALSE(RV8::isGainWithinLimits(246));
}

TEST_F(Rv8ChipTest, CurrentGainAndItsMeasurement) {
    select();
    ASSERT_EQ(chip->eSetParam(eRV8_PARAM_0, 2, eRV8_WRITE_CHIP), eRV8_OK);
    sim_rv8_set_field_strength(0, 200);
    // The gain as the chip reads it at its present range (2: 0.3 of the field); nothing written.
    clearLog();
    std::uint32_t gain = 0;
    ASSERT_EQ(chip->currentGain(&gain), eRV8_OK);
    EXPECT_EQ(gain, 60u);
    EXPECT_EQ(image(118), 60u);
    EXPECT_EQ(calls("ReadSlaveRegister"), (std::vector<std::string>{"ReadSlaveRegister 0 0 118 1"}));
    EXPECT_TRUE(calls("WriteSlaveRegister").empty());
    // The measurement: parameter 2 := 1 and the range := 0 written to the chip first.
    clearLog();
    ASSERT_EQ(chip->measureCurrentGain(&gain), eRV8_OK);
    EXPECT_EQ(gain, 200u);
    EXPECT_EQ(calls("WriteSlaveRegister"),
              (std::vector<std::string>{"WriteSlaveRegister 0 0 1 128", "WriteSlaveRegister 0 0 0 0"}));
    EXPECT_EQ(calls("ReadSlaveRegister"), (std::vector<std::string>{"ReadSlaveRegister 0 0 118 1"}));
    EXPECT_EQ(param(eRV8_PARAM_2), 1u);
    EXPECT_EQ(param(eRV8_PARAM_0), 0u);
    // A failed write ends the measurement before the read.
    failCalls("WriteSlaveRegister 0 0 0 ", 15);
    clearLog();
    EXPECT_EQ(chip->measureCurrentGain(&gain), eRV8_COMM_FAILED);
    EXPECT_TRUE(calls("ReadSlaveRegister 0 0 118").empty());
    // Without an interface neither reads.
    ASSERT_EQ(chip->eSetInterface(eRV8_INTERFACE_NONE, ""), eRV8_OK);
    clearLog();
    EXPECT_EQ(chip->currentGain(&gain), eRV8_NO_INTERFACE);
    EXPECT_EQ(chip->measureCurrentGain(&gain), eRV8_NO_INTERFACE);
    EXPECT_TRUE(calls("ReadSlaveRegister").empty());
}

TEST_F(Rv8ChipTest, GainMeasurementAndAdjustment) {
    select();
    ASSERT_EQ(chip->eSetParam(eRV8_PARAM_0, 2, eRV8_WRITE_CHIP), eRV8_OK);
    // A strong field at range 0 asks for a higher range, which reads lower.
    sim_rv8_set_field_strength(0, 230);
    std::uint32_t range = 9;
    ASSERT_EQ(chip->determineOptimalGainRange(&range), eRV8_OK);
    EXPECT_EQ(range, 3u);
    EXPECT_EQ(param(eRV8_PARAM_0), 2u);  // restored
    EXPECT_EQ(param(eRV8_PARAM_2), 0u);
    EXPECT_EQ(chip->eAdjustGain(), eRV8_OK);
    EXPECT_EQ(param(eRV8_PARAM_0), 3u);
    EXPECT_EQ(chipRegister(0) >> 6, 3);
    // A field too weak for any range: 24, the range stays written.
    sim_rv8_set_field_strength(0, 4);
    EXPECT_EQ(chip->eAdjustGain(), eRV8_CAL_GAIN_LIMIT);
    EXPECT_EQ(param(eRV8_PARAM_0), 0u);
    EXPECT_EQ(param(eRV8_PARAM_2), 0u);

    // A failed read after parameter 2 was written: parameters 2 and 0 go back, the read's code.
    ASSERT_EQ(chip->eSetParam(eRV8_PARAM_0, 1, eRV8_WRITE_CHIP), eRV8_OK);
    failCalls("ReadSlaveRegister 0 0 118", 15);
    EXPECT_EQ(chip->determineOptimalGainRange(&range), eRV8_COMM_FAILED);
    EXPECT_EQ(chipRegister(1) >> 7, 0);
    EXPECT_EQ(chipRegister(0) >> 6, 1);
    failCalls("ReadSlaveRegister 0 0 118", 15);
    EXPECT_EQ(chip->eAdjustGain(), eRV8_COMM_FAILED);
    EXPECT_EQ(chipRegister(1) >> 7, 0);
}

}  // namespace
