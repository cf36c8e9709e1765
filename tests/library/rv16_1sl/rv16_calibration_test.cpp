// The RV16 calibration procedure against a simulated RV16 chip whose turning magnet carries
// offset, gain and fourth-harmonic errors.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "library/rv16_1sl/chip_fixture.h"

namespace {

using test_support::ChipTest;

// Starts each calibration test with an opened chip, the RU4Z interface selected and the parameters
// read. A fatal failure inside select() only leaves that helper, but GoogleTest then skips the
// test body.
class CalibrationTest : public ChipTest {
protected:
    CalibrationTest() { select(); }
    void calCfg(RV16_CalCfgEnum id, std::int32_t value) { ASSERT_EQ(chip->eSetCalCfg(id, value), eRV16_OK); }
    // Uses EXPECT because ASSERT needs a function returning void. A call that leaves the output
    // untouched shows up as -999.
    std::int32_t calParam(std::uint32_t id) {
        std::int32_t value = -999;
        EXPECT_EQ(chip->eGetCalParam(static_cast<Cal_AdjEnum>(id), &value), eRV16_OK);
        return value;
    }
    // Asks the simulated chip for its remaining error instead of the library, so the calibration
    // isn't judged by its own results.
    double residual() { return sim0.residualError(*bus.slave(0)); }
    // Puts the magnet back at the same start angle along with the new speed, so a run doesn't
    // depend on how far an earlier one turned.
    void turn(double countsPerFrame) {
        sim0.magnet().countsPerFrame = countsPerFrame;
        sim0.magnet().angle = 100.5;
    }
    void signalErrors() {
        sim0.magnet().sineOffset = 0.012;
        sim0.magnet().cosineOffset = -0.008;
        sim0.magnet().gainMismatch = 0.006;
        sim0.magnet().fourthHarmonicDegrees = 0.3;
    }
};

// The ZI3V refusals come from the interface check. Once VO5Z is selected, the same deactivation
// gets past it and is refused for having nothing to restore.
TEST_F(CalibrationTest, NeedsARu4zOrVo5z) {
    ASSERT_EQ(chip->eSetInterface(eRV16_INTERFACE_ZI3V, ""), eRV16_OK);
    EXPECT_EQ(chip->eActivateCalCfg(), eRV16_INVALID_INTERFACE);
    EXPECT_EQ(chip->eAcquire(64), eRV16_INVALID_INTERFACE);
    EXPECT_EQ(chip->eDeactivateCalCfg(), eRV16_INVALID_INTERFACE);
    ASSERT_EQ(chip->eSetInterface(eRV16_INTERFACE_VO5Z, ""), eRV16_OK);
    EXPECT_EQ(chip->eDeactivateCalCfg(), eRV16_INVALID_PARAMETER);  // not active
}

TEST_F(CalibrationTest, ActivationForcesTheCalibrationSettingsAndDeactivationRestoresThem) {
    // These values differ from the ones activation forces, so both the forcing and the restoring
    // become visible in the registers.
    chip->eSetParam(eRV16_PARAM_22, 0x123, eRV16_WRITE_CHIP);
    chip->eSetParam(eRV16_PARAM_20, 1, eRV16_WRITE_CHIP);
    chip->eSetParam(eRV16_PARAM_17, 255, eRV16_WRITE_CHIP);
    chip->eSetParam(eRV16_PARAM_25, 0x11, eRV16_WRITE_CHIP);
    chip->data().eSetCfgValue(eRV16_CFG_FREQ_AGS, 124);
    // The snapshot has to be taken after the user's writes and before activation, as it is what
    // deactivation must bring back.
    std::array<std::uint8_t, 16> before{};
    for (std::uint8_t r = 0; r < 16; ++r) {
        before[r] = chipRegister(r);
    }
    ASSERT_EQ(chip->eActivateCalCfg(), eRV16_OK);
    EXPECT_TRUE(chip->calibrationActive());
    EXPECT_EQ(chipRegister(1) & 0x80, 0x80);  // 3
    EXPECT_EQ(chipRegister(4) & 0x10, 0x10);  // 9
    EXPECT_EQ(chipRegister(6), 0xFF);         // 17
    // Parameter 17 is forced to 0x3FF: its low eight bits fill register 6 and its top two bits are
    // bits 1..0 here. Parameters 20 and 21 share this register and must read 0.
    EXPECT_EQ(chipRegister(7), 0x03);         // 17, 20, 21
    EXPECT_EQ(chipRegister(8), 0x00);         // 22
    // The mask leaves out bits 7..4, which belong to parameter 23 and not to parameter 22.
    EXPECT_EQ(chipRegister(9) & 0x0F, 0x00);
    EXPECT_EQ(chipRegister(14), 0x00);  // 25
    EXPECT_EQ(cfg(eRV16_CFG_FREQ_AGS), 99u);
    EXPECT_EQ(cfg(eRV16_CFG_FREQ_SCD), 4u);

    ASSERT_EQ(chip->eDeactivateCalCfg(), eRV16_OK);
    EXPECT_FALSE(chip->calibrationActive());
    for (std::uint8_t r = 0; r < 16; ++r) {
        EXPECT_EQ(chipRegister(r), before[r]) << int(r);
    }
    EXPECT_EQ(cfg(eRV16_CFG_FREQ_AGS), 124u);
    // The first deactivation used up the saved settings, so a second one is refused.
    EXPECT_EQ(chip->eDeactivateCalCfg(), eRV16_INVALID_PARAMETER);
}

TEST_F(CalibrationTest, FrameMustFitTheRepetitionPeriod) {
    struct Case {
        std::int32_t clock, repetition;
        RV16_ErrorEnum result;
    };
    // Repetition code 12 stands for 12 + 1 = 13 us, too short for the 14 us frame, while code 14
    // gives 15 us and fits. The last two rows share the 31.25 us period, so only the slower clock
    // code 20 makes the final one fail.
    const Case cases[] = {
        {4, 12, eRV16_CAL_FAILED},  // 0.5 us clock: a 14 us frame, a 13 us period
        {4, 14, eRV16_OK},
        {4, 124, eRV16_CAL_INVALID_FREQUENCY},
        {4, 127, eRV16_CAL_INVALID_FREQUENCY},
        {4, 128, eRV16_OK},  // 31.25 us
        {20, 128, eRV16_CAL_FAILED},
    };
    // The last row leaves codes 20 and 128 stored. The checks after the loop expect exactly these
    // to survive the refused stores, so a row added at the end changes what they must compare
    // with.
    for (const Case& c : cases) {
        calCfg(eRV16_CAL_FREQ_SCD, c.clock);
        calCfg(eRV16_CAL_FREQ_AGS, c.repetition);
        EXPECT_EQ(chip->eActivateCalCfg(), c.result) << c.clock << " " << c.repetition;
        EXPECT_EQ(chip->eDeactivateCalCfg(), eRV16_OK);  // settings stay active after a refusal
    }
    // Codes no master takes are refused where they are given, the codes before kept.
    EXPECT_EQ(chip->eSetCalCfg(eRV16_CAL_FREQ_AGS, 256), eRV16_INVALID_VALUE);
    EXPECT_EQ(chip->eSetCalCfg(eRV16_CAL_FREQ_SCD, 32), eRV16_INVALID_VALUE);
    EXPECT_EQ(chip->eSetCalCfg(eRV16_CAL_FREQ_SCD, 16), eRV16_INVALID_VALUE);
    std::int32_t clock = 0;
    std::int32_t repetition = 0;
    EXPECT_EQ(chip->eGetCalCfg(eRV16_CAL_FREQ_SCD, &clock), eRV16_OK);
    EXPECT_EQ(chip->eGetCalCfg(eRV16_CAL_FREQ_AGS, &repetition), eRV16_OK);
    EXPECT_EQ(clock, 20);
    EXPECT_EQ(repetition, 128);
}

TEST_F(CalibrationTest, ActivationWriteThatFailsRestoresTheUsersSettings) {
    chip->eSetParam(eRV16_PARAM_22, 0x123, eRV16_WRITE_CHIP);
    chip->eSetParam(eRV16_PARAM_20, 1, eRV16_WRITE_CHIP);
    // Read after the user's writes, so it holds bit 5 set by parameter 20, which activation clears
    // before the failing write.
    const std::uint8_t reg7 = chipRegister(7);
    // The failure happens once, so writes that put the settings back can reach the chip.
    failCalls("WriteSlaveRegister 0 0 14 ", 8);  // parameter 25, after 3, 21, 22 and 20
    EXPECT_EQ(chip->eActivateCalCfg(), eRV16_USB_ERROR);
    EXPECT_FALSE(chip->calibrationActive());
    // Both sides must be back: the library's value and the chip's registers, where 0x23 is the low
    // byte of 0x123.
    EXPECT_EQ(chip->valueOf(eRV16_PARAM_22), 0x123u);
    EXPECT_EQ(chipRegister(8), 0x23);
    EXPECT_EQ(chipRegister(7), reg7);
    EXPECT_EQ(chipRegister(1) & 0x80, 0);
}

TEST_F(CalibrationTest, AcquisitionStoresTheRawPositionsOfAtLeast64Frames) {
    // The smallest count is 64, and kMaxSamples itself is already too many. Both are refused
    // before a frame is read, as the empty call list shows.
    EXPECT_EQ(chip->eAcquire(63), eRV16_INVALID_VALUE);
    EXPECT_EQ(chip->eAcquire(RV16::kMaxSamples), eRV16_INVALID_VALUE);
    EXPECT_TRUE(calls("ReadSCDFrames").empty());
    turn(5.0);
    ASSERT_EQ(chip->eAcquire(64), eRV16_OK);
    EXPECT_EQ(calls("ReadSCDFrames"), (std::vector<std::string>{"ReadSCDFrames 64"}));
    std::vector<std::int32_t> raw(64);
    // One entry fewer than the 64 stored samples: the count passed in is the room in the caller's
    // array, and too little room is refused.
    std::uint32_t count = 63;
    EXPECT_EQ(chip->eGetCalData(eRV16_CALDATA_RAW, &count, raw.data()), eRV16_INVALID_VALUE);
    count = 64;
    ASSERT_EQ(chip->eGetCalData(eRV16_CALDATA_RAW, &count, raw.data()), eRV16_OK);
    for (std::size_t i = 1; i < raw.size(); ++i) {
        // Adding 4096 before the remainder handles the wrap at the end of a revolution: from 4093
        // to 2 gives (2 - 4093 + 4096) % 4096 = 5.
        EXPECT_EQ((raw[i] - raw[i - 1] + 4096) % 4096, 5) << i;
    }
    // Arrays of the analysis have no samples before an analysis.
    count = 64;
    EXPECT_EQ(chip->eGetCalData(eRV16_CALDATA_DEVIATION, &count, raw.data()), eRV16_INVALID_VALUE);
    EXPECT_EQ(chip->eGetCalData(static_cast<RV16_CalDataEnum>(6), &count, raw.data()),
              eRV16_INVALID_PARAMETER);
    EXPECT_EQ(chip->eSetCalData(eRV16_CALDATA_RAW, 0, raw.data()), eRV16_INVALID_VALUE);
}

TEST_F(CalibrationTest, AnalysisRefusesAnUnknownReferenceModeAndMeasuresTheSpeed) {
    turn(0.41);  // 4100 counts in 10000 frames of 100 us: one revolution per second
    calCfg(eRV16_CAL_STEP_CHECK, 0);
    // Mode 6 is accepted when stored and refused only by eAnalyzeData. The samples outlive both
    // the deactivation and that refusal, so the analysis succeeds after the mode alone is changed.
    calCfg(eRV16_CAL_REF_MODE, 6);
    EXPECT_EQ(chip->eActivateCalCfg(), eRV16_OK);
    ASSERT_EQ(chip->eAcquire(10000), eRV16_OK);
    EXPECT_EQ(chip->eDeactivateCalCfg(), eRV16_OK);
    EXPECT_EQ(chip->eAnalyzeData(), eRV16_INVALID_VALUE);
    calCfg(eRV16_CAL_REF_MODE, 0);
    ASSERT_EQ(chip->eAnalyzeData(), eRV16_OK);
    // 4100 counts in one second are 4100 / 4096 * 60 = 60.06 revolutions per minute, reported as
    // 60.
    EXPECT_EQ(calParam(11), 60);
    std::vector<std::int32_t> curve(10000);
    std::uint32_t count = 10000;
    EXPECT_EQ(chip->eGetCalData(eRV16_CALDATA_ADJUST_CURVE, &count, curve.data()), eRV16_OK);
    // Too slow: less than a revolution.
    turn(0.1);
    ASSERT_EQ(chip->eFullAcquisition(10000), eRV16_CAL_TOO_SLOW);
}

TEST(Rv16Adjust, CorrectionsMoveTheCodesAndClampAtTheirRange) {
    struct Case {
        std::uint32_t code;
        std::int64_t correction;
        unsigned signBit;
        std::uint32_t adjusted;
        bool clamped;
    };
    // The sign bit stands above the magnitude: with sign bit 6, 0x45 is -5, and 5 - 7 = -2 becomes
    // 0x42. With sign bit 4 the range is -15 to 15. Reaching the limit exactly, as 0 + 63 does,
    // doesn't count as clamped.
    const Case signMagnitude[] = {
        {0x45, -60, 6, 0x7F, true},  // -5 - 60 = -65 -> -63
        {0x05, -7, 6, 0x42, false}, {0x00, 63, 6, 0x3F, false}, {0x13, 20, 4, 0x0F, true},  // -3 + 20 -> 15
        {0x1F, 0, 4, 0x1F, false},
    };
    for (const Case& c : signMagnitude) {
        const RV16::Adjusted a = RV16::adjustSignMagnitude(c.code, c.correction, c.signBit);
        EXPECT_EQ(a.code, c.adjusted) << std::hex << c.code << " " << std::dec << c.correction;
        EXPECT_EQ(a.clamped, c.clamped);
    }
    // Seven-bit two's complement runs from -64 to 63, one step further down than sign and
    // magnitude. So 0x40 - 1 = -65 stays at 0x40 and is clamped, while 0 - 5 becomes 128 - 5 =
    // 0x7B. The signBit column isn't used here.
    const Case twos[] = {
        {0x7F, 70, 0, 0x3F, true},  // -1 + 70 -> 63
        {0x40, -1, 0, 0x40, true},
        {0x3F, -64, 0, 0x7F, false},
        {0x00, -5, 0, 0x7B, false},
    };
    for (const Case& c : twos) {
        const RV16::Adjusted a = RV16::adjustTwosComplement7(c.code, c.correction);
        EXPECT_EQ(a.code, c.adjusted) << std::hex << c.code << " " << std::dec << c.correction;
        EXPECT_EQ(a.clamped, c.clamped);
    }
}

TEST_F(CalibrationTest, FullCalibrationCorrectsTheSignalErrorsAndKeepsTheUsersSettings) {
    signalErrors();
    turn(2.1);
    chip->eSetParam(eRV16_PARAM_22, 0x123, eRV16_WRITE_CHIP);
    chip->eSetParam(eRV16_PARAM_17, 255, eRV16_WRITE_CHIP);
    const double before = residual();
    // Without a clear error at the start, the comparison with an eighth of it would say little.
    ASSERT_GT(before, 10.0);
    ASSERT_EQ(chip->eFullCalibration(20000), eRV16_OK);
    const double after = residual();
    EXPECT_LT(after, before / 8) << before << " -> " << after;
    // Sign and magnitude again: 0x40 for minus plus 0x0C gives -12, against the sine offset of
    // 0.012. The cosine offset of -0.008 gets +8 in the same way.
    EXPECT_EQ(chip->valueOf(eRV16_PARAM_4), 0x4Cu);  // -12
    EXPECT_EQ(chip->valueOf(eRV16_PARAM_6), 0x08u);  // +8
    EXPECT_EQ(chip->valueOf(eRV16_PARAM_2), 0x04u);
    EXPECT_EQ(chip->valueOf(eRV16_PARAM_24), 0x0Au);
    EXPECT_EQ(chipRegister(2), 0x4C);
    EXPECT_EQ(chip->valueOf(eRV16_PARAM_22), 0x123u);
    EXPECT_EQ(chip->valueOf(eRV16_PARAM_17), 255u);
    EXPECT_EQ(chipRegister(8), 0x23);
    // A second run finds (almost) nothing left to correct.
    ASSERT_EQ(chip->eFullAcquisition(20000), eRV16_OK);
    // The corrections are in the chip by now, so this run measures only what they leave over, and
    // one step either way is tolerated.
    for (std::uint32_t id : {0u, 1u, 3u, 6u}) {
        EXPECT_LE(std::abs(calParam(id)), 1) << id;
    }
}

TEST_F(CalibrationTest, AdjustWriteThatFailsPutsTheParametersBack) {
    signalErrors();
    turn(2.1);
    // The acquisition comes first because eAdjust works from its results.
    ASSERT_EQ(chip->eFullAcquisition(20000), eRV16_OK);
    failCalls("WriteSlaveRegister 0 0 3 ", 8);  // parameter 6, after parameter 4
    EXPECT_EQ(chip->eAdjust(eRV16_WRITE_CHIP), eRV16_USB_ERROR);
    // Parameter 4 had already reached register 2 when the write for parameter 6 failed, so it must
    // be undone in the image and in the chip.
    EXPECT_EQ(chip->valueOf(eRV16_PARAM_4), 0u);
    EXPECT_EQ(chipRegister(2), 0);
    EXPECT_EQ(chip->valueOf(eRV16_PARAM_6), 0u);
}

}  // namespace
