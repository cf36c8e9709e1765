// Calibration of the RV8 chip object against simulated RV8 chips.
#include <array>
#include <string>
#include <vector>

#include "library/rv8_1sl/chip_fixture.h"

namespace {

using test_support::Rv8ChipTest;

TEST_F(Rv8ChipTest, CalibrationTimingAndRefusedActivations) {
    select();
    struct Row {
        std::int32_t ags;
        std::uint32_t parameter10;
        RV8_ErrorEnum result;
    };
    // Clock code 4: 25 periods of 0.5 µs and the 16 µs time-out (2 µs with parameter 10).
    const Row rows[] = {
        {27, 0, eRV8_CAL_SENSOR_ERROR},
        {28, 0, eRV8_OK},
        {13, 1, eRV8_CAL_SENSOR_ERROR},
        {14, 1, eRV8_OK},
        {124, 0, eRV8_CAL_INVALID_FREQUENCY},
        {127, 0, eRV8_CAL_INVALID_FREQUENCY},
        {0x80, 0, eRV8_OK},  // 31.25 µs periods
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ags);
        ASSERT_EQ(chip->eSetParam(eRV8_PARAM_10, row.parameter10, eRV8_WRITE_CHIP), eRV8_OK);
        ASSERT_EQ(chip->eSetParam(eRV8_PARAM_18, 0x42, eRV8_WRITE_CHIP), eRV8_OK);
        ASSERT_EQ(chip->eSetCalCfg(eRV8_CAL_FREQS, 4), eRV8_OK);
        ASSERT_EQ(chip->eSetCalCfg(eRV8_CAL_FREQ_AGS, row.ags), eRV8_OK);
        EXPECT_EQ(chip->eActivateCalCfg(), row.result);
        if (row.result != eRV8_OK) {
            // A refusal leaves the chip and the clock settings as they were.
            EXPECT_EQ(chipRegister(7), 0x42);
            EXPECT_EQ(cfg(eRV8_FREQ_AGS), 99u);
        } else {
            EXPECT_EQ(chipRegister(7), 0);
            EXPECT_EQ(cfg(eRV8_FREQ_AGS), static_cast<std::uint32_t>(row.ags));
        }
        EXPECT_EQ(chip->eDeactivateCalCfg(), eRV8_OK);
        EXPECT_EQ(chipRegister(7), 0x42);
        EXPECT_EQ(cfg(eRV8_FREQ_AGS), 99u);
        EXPECT_EQ(cfg(eRV8_FREQS), 4u);
    }
    // Without an activation since the last deactivation nothing is restored: only the status is read.
    ASSERT_EQ(chip->eSetParam(eRV8_PARAM_18, 0x17, eRV8_WRITE_CHIP), eRV8_OK);
    clearLog();
    EXPECT_EQ(chip->eDeactivateCalCfg(), eRV8_OK);
    EXPECT_TRUE(calls("WriteSlaveRegister").empty());
    EXPECT_EQ(calls("ReadSlaveRegister").size(), 2u);
    EXPECT_EQ(chipRegister(7), 0x17);
}

TEST_F(Rv8ChipTest, ActivationForcesEachCalibrationSettingAndNoOtherParameter) {
    select();
    // Every configuration register holds a value of its own (register 5 without the SSI switch),
    // then each forced parameter a value other than its calibration value.
    for (std::uint32_t r = 0; r < 15; ++r) {
        ASSERT_EQ(chip->eSetRegister(r, (0x11 * (r + 1) & 0xFF) | (r == 2 ? 0x80 : 0), eRV8_WRITE_CHIP),
                  eRV8_OK)
            << r;
    }
    struct Forced {
        RV8_ParamEnum id;
        std::uint32_t host;
        std::uint32_t calibration;
    };
    const Forced forced[] = {
        {eRV8_PARAM_2, 0, 1},  {eRV8_PARAM_19, 2, 0},    {eRV8_PARAM_18, 0x42, 0},
        {eRV8_PARAM_20, 1, 0}, {eRV8_PARAM_31, 0x5A, 0}, {eRV8_PARAM_17, 5, 0},
    };
    for (const Forced& f : forced) {
        ASSERT_EQ(chip->eSetParam(f.id, f.host, eRV8_WRITE_CHIP), eRV8_OK) << f.id;
    }
    std::array<std::uint32_t, 47> host{};
    for (std::uint32_t p = 0; p < host.size(); ++p) {
        host[p] = param(static_cast<RV8_ParamEnum>(p));
    }
    auto expectParameters = [&](bool calibrating) {
        for (std::uint32_t p = 0; p < host.size(); ++p) {
            std::uint32_t wanted = host[p];
            for (const Forced& f : forced) {
                if (calibrating && f.id == static_cast<RV8_ParamEnum>(p)) {
                    wanted = f.calibration;
                }
            }
            EXPECT_EQ(param(static_cast<RV8_ParamEnum>(p)), wanted) << "parameter " << p;
        }
        for (std::uint8_t r = 0; r < 16; ++r) {
            EXPECT_EQ(chipRegister(r), image(r)) << "register " << int{r};
        }
    };
    ASSERT_EQ(chip->eActivateCalCfg(), eRV8_OK);
    expectParameters(true);
    ASSERT_EQ(chip->eDeactivateCalCfg(), eRV8_OK);
    expectParameters(false);
}

TEST_F(Rv8ChipTest, AFailedWriteOfTheSettingsTakesBackTheOnesWritten) {
    select();
    ASSERT_EQ(chip->eSetParam(eRV8_PARAM_18, 0x42, eRV8_WRITE_CHIP), eRV8_OK);
    // The third setting (parameter 18) fails: parameters 2 and 19 go back.
    failCalls("WriteSlaveRegister 0 0 7", 15);
    EXPECT_EQ(chip->eActivateCalCfg(), eRV8_COMM_FAILED);
    link->fault = nullptr;
    EXPECT_EQ(chipRegister(1) >> 7, 0);
    EXPECT_EQ(chipRegister(7), 0x42);
    EXPECT_EQ(cfg(eRV8_FREQ_AGS), 99u);
}

TEST_F(Rv8ChipTest, AcquisitionNeedsAQz4AdapterAndEightSamples) {
    select(eRV8_INTERFACE_ZI3V);
    EXPECT_EQ(chip->eAcquire(100), eRV8_INVALID_INTERFACE);
    select(eRV8_INTERFACE_RU4Z);
    EXPECT_EQ(chip->eAcquire(7), eRV8_INVALID_VALUE);
    sim_rv8_set_magnet(0, 20, 0);
    ASSERT_EQ(chip->eAcquire(8), eRV8_OK);
    std::uint32_t count = 8;
    std::int32_t raw[8] = {};
    EXPECT_EQ(chip->eGetCalData(eRV8_CALDATA_RAW, &count, raw), eRV8_OK);
    count = 7;
    EXPECT_EQ(chip->eGetCalData(eRV8_CALDATA_RAW, &count, raw), eRV8_INVALID_VALUE);
    // Only data the calibration library took gets a length.
    EXPECT_EQ(chip->eSetCalData(eRV8_CALDATA_DEVIATION, 8, raw), eRV8_INVALID_PARAMETER);
    count = 8;
    EXPECT_EQ(chip->eGetCalData(eRV8_CALDATA_DEVIATION, &count, raw), eRV8_INVALID_VALUE);
    EXPECT_EQ(chip->eSetCalData(eRV8_CALDATA_REFERENCE, 8, raw), eRV8_OK);
    EXPECT_EQ(chip->eGetCalData(eRV8_CALDATA_REFERENCE, &count, raw), eRV8_OK);
}

TEST_F(Rv8ChipTest, AdjustmentRanges) {
    select();
    // Results of an analysis are needed: calibrate once on a turning magnet.
    sim_rv8_set_magnet(0, 7.3, 0);
    sim_rv8_set_signal_errors(0, 0.02, -0.015, 0.01);
    ASSERT_EQ(chip->eFullAcquisition(2000), eRV8_OK);
    std::int32_t r0 = 0;
    std::int32_t r1 = 0;
    std::int32_t r3 = 0;
    ASSERT_EQ(chip->eGetCalParam(CAL_ADJ_FIRST_COSINE, &r0), eRV8_OK);
    ASSERT_EQ(chip->eGetCalParam(CAL_ADJ_FIRST_SINE, &r1), eRV8_OK);
    ASSERT_EQ(chip->eGetCalParam(CAL_ADJ_SECOND_SINE, &r3), eRV8_OK);

    // Parameter 4 at -63 (0x7F): a negative result leaves the range, nothing is written.
    auto signMagnitude = [](std::int32_t n) {
        return static_cast<std::uint32_t>((n < 0 ? 64 : 0) | (n < 0 ? -n : n));
    };
    const std::int32_t start4 = r0 < 0 ? -63 : 63;
    ASSERT_EQ(chip->eSetParam(eRV8_PARAM_4, signMagnitude(start4), eRV8_WRITE_CHIP), eRV8_OK);
    ASSERT_EQ(chip->eSetParam(eRV8_PARAM_6, 0, eRV8_WRITE_CHIP), eRV8_OK);
    ASSERT_EQ(chip->eSetParam(eRV8_PARAM_3, 0, eRV8_WRITE_CHIP), eRV8_OK);
    ASSERT_NE(r0, 0);  // the chip's errors need an offset correction
    clearLog();
    EXPECT_EQ(chip->eAdjust(eRV8_WRITE_CHIP), eRV8_CAL_OFFSET_RANGE);
    EXPECT_TRUE(calls("WriteSlaveRegister").empty());
    // From a start inside the range, the three corrections are written together.
    ASSERT_EQ(chip->eSetParam(eRV8_PARAM_4, 0, eRV8_WRITE_CHIP), eRV8_OK);
    EXPECT_EQ(chip->eAdjust(eRV8_WRITE_VERIFY), eRV8_OK);
    EXPECT_EQ(param(eRV8_PARAM_4), signMagnitude(r0));
    EXPECT_EQ(param(eRV8_PARAM_6), signMagnitude(r1));
    EXPECT_EQ(param(eRV8_PARAM_3), static_cast<std::uint32_t>(r3) & 127u);
    // Parameter 3 pushed to the edge of its 7-bit range: 34, nothing written.
    ASSERT_NE(r3, 0);  // and a GCC correction
    ASSERT_EQ(chip->eSetParam(eRV8_PARAM_4, 0, eRV8_WRITE_CHIP), eRV8_OK);
    ASSERT_EQ(chip->eSetParam(eRV8_PARAM_6, 0, eRV8_WRITE_CHIP), eRV8_OK);
    ASSERT_EQ(chip->eSetParam(eRV8_PARAM_3, r3 < 0 ? 64u : 63u, eRV8_WRITE_CHIP), eRV8_OK);
    clearLog();
    EXPECT_EQ(chip->eAdjust(eRV8_WRITE_CHIP), eRV8_CAL_GCC_RANGE);
    EXPECT_TRUE(calls("WriteSlaveRegister").empty());
}

TEST_F(Rv8ChipTest, FullCalibrationSkipsTheAdjustmentWhenTheRestoreFails) {
    select();
    sim_rv8_set_magnet(0, 7.3, 0);
    sim_rv8_set_field_strength(0, 120);
    sim_rv8_set_signal_errors(0, 0.02, -0.015, 0.01);
    ASSERT_EQ(chip->eSetParam(eRV8_PARAM_4, 5, eRV8_WRITE_CHIP), eRV8_OK);
    // The restore of parameter 2 (the first write of the deactivation) fails, and so does the
    // write that tries it again at once.
    int writesOfRegister1 = 0;
    link->fault = [&writesOfRegister1](const std::string& call) {
        if (call.rfind("WriteSlaveRegister 0 0 1 ", 0) == 0 &&
            (++writesOfRegister1 == 4 || writesOfRegister1 == 5)) {
            return 15;
        }
        return 0;
    };
    const RV8_ErrorEnum r = chip->eFullCalibration(2000);
    link->fault = nullptr;
    EXPECT_EQ(r, eRV8_COMM_FAILED);
    EXPECT_EQ(param(eRV8_PARAM_4), 5u);  // no adjustment from an analysis of an earlier run
}

TEST_F(Rv8ChipTest, CalibrationWorksOnTheAddressedSlavesChannel) {
    sim_rv8_attach(1);
    select();
    ASSERT_EQ(cfg(eRV8_SLAVECOUNT), 2u);
    for (unsigned id = 0; id < 2; ++id) {
        sim_rv8_set_magnet(id, 7.3, 0);
        sim_rv8_set_field_strength(id, 120);
    }
    sim_rv8_set_signal_errors(1, 0.03, -0.02, 0.015);
    chip->data().eSetCfgValue(eRV8_SENSID, 1);
    chip->eReadParams(false);
    const std::uint8_t before0 = chipRegister(2, 0);
    double residualBefore = 0;
    sim_rv8_residual_error(1, &residualBefore);
    ASSERT_EQ(chip->eFullCalibration(4000), eRV8_OK);
    double residualAfter = 0;
    sim_rv8_residual_error(1, &residualAfter);
    EXPECT_LE(residualAfter, residualBefore / 2);
    EXPECT_EQ(chipRegister(2, 0), before0);  // chip 0 untouched
    std::int32_t speed = 0;
    EXPECT_EQ(chip->eGetCalParam(CAL_ADJ_PERIODS, &speed), eRV8_OK);
    EXPECT_GT(speed, 0);
}

}  // namespace
