// The RV chip object's gain adjustment, calibration rules and OTP procedures on the stand-in
// BiSS layer.
#include <array>
#include <string>
#include <vector>

#include "library/rv_family/rv_family_calibration.h"
#include "rv_chip_fixture.h"

namespace {

using test_support::RvChipTest;
namespace rc = chip_library::rv_calibration;

// The rows show a period of frame + 1 µs: 99 stands for 100 µs and 4 for 5 µs. At clock 2 the need
// is 23.5 µs, so frame 22 (23 µs) fails and 23 (24 µs) fits. With the short gap the limit falls
// between 9 and 10 µs, and at clock 0x1F between 141 and 142 µs.
TEST(RvCalibrationRules, TimingInWholeTicks) {
    struct Row {
        std::int32_t clock;
        std::int32_t frame;
        bool shortGap;
        bool fits;
    };
    // Defaults: 7.5 µs + 16 µs against 100 µs; a 5 µs period is too short.
    for (const Row& r : {Row{2, 99, false, true}, Row{2, 4, false, false}, Row{2, 22, false, false},
                         Row{2, 23, false, true}, Row{2, 9, true, true}, Row{2, 8, true, false},
                         Row{0x1F, 0x8C, false, false}, Row{0x1F, 0x8D, false, true}}) {
        EXPECT_EQ(rc::timingFits(r.clock, r.frame, r.shortGap), r.fits) << r.clock << " " << r.frame;
    }
}

TEST(RvCalibrationRules, CorrectionArithmetic) {
    // Bit 6 is the sign and bits 5 to 0 the magnitude, so 0x45 is -5 and adding 10 gives 5. The
    // range is -63 to 63: -5 - 60 = -65 and 63 + 1 = 64 give no value instead of wrapping. 5 - 8 =
    // -3 is written 0x43.
    EXPECT_EQ(rc::addSignMagnitude(0x45, 10), 0x05u);
    EXPECT_EQ(rc::addSignMagnitude(0x45, -60), std::nullopt);
    EXPECT_EQ(rc::addSignMagnitude(0x05, -8), 0x43u);
    EXPECT_EQ(rc::addSignMagnitude(0x3F, 0), 0x3Fu);
    EXPECT_EQ(rc::addSignMagnitude(0x3F, 1), std::nullopt);
    // Seven bits in two's complement reach from -64 to 63. 0x7F is -1, so -63 just reaches -64
    // (0x40) and -64 falls outside; at the upper end 62 + 1 = 63 still fits and 63 + 1 does not.
    EXPECT_EQ(rc::addTwosComplement7(0x7F, -63), 0x40u);
    EXPECT_EQ(rc::addTwosComplement7(0x7F, -64), std::nullopt);
    EXPECT_EQ(rc::addTwosComplement7(0x3E, 1), 0x3Fu);
    EXPECT_EQ(rc::addTwosComplement7(0x3F, 1), std::nullopt);
}

/// The chip's parameters read, as a host reads the chip it works on: the image holds its settings.
class RvGain : public RvChipTest {
protected:
    void SetUp() override {
        ASSERT_EQ(select(), eRV_OK);
        const RV_ErrorEnum read = chip->eReadParams(true);
        ASSERT_TRUE(read == eRV_OK || read == eRV_CORRECTED_REGISTERS) << read;
        // Gives every test a known range of 1 to start from; the failure test below relies on
        // finding it again.
        chip->eSetParam(eRV_PARAM_0, 1, eRV_WRITE_CHIP);
    }
};

TEST_F(RvGain, RangeFromTheFieldStrength) {
    struct Row {
        std::uint8_t first;
        std::uint32_t range;
    };
    for (const Row& r : {Row{200, 2}, Row{160, 1}, Row{100, 0}, Row{230, 3}}) {
        // Successive reads of register 118 take these values in turn: the first decides the range,
        // the second is the check after the range is set, here well inside the limits.
        chip0->script[118] = {r.first, 128};
        EXPECT_EQ(chip->eAdjustGain(), eRV_OK) << int{r.first};
        EXPECT_EQ(param(eRV_PARAM_0), r.range);
        // The range sits in bits 7 and 6 of register 0, so range 2 reads back as 128. Bit 7 of
        // register 1 is the switch of parameter 2, on only while the adjustment runs.
        EXPECT_EQ(chipRegister(0) >> 6, r.range);
        EXPECT_EQ(param(eRV_PARAM_2), 0u);
        EXPECT_EQ(chipRegister(1) & 0x80, 0);
    }
    // The second reading of 250 lies above the upper limit of 245. The result reports this, yet
    // the chosen range 2 stays set and the switch still goes off.
    chip0->script[118] = {200, 250};
    EXPECT_EQ(chip->eAdjustGain(), eRV_CAL_GAIN_LIMIT);
    EXPECT_EQ(param(eRV_PARAM_0), 2u);
    EXPECT_EQ(param(eRV_PARAM_2), 0u);
}

TEST_F(RvGain, RangeAndLimitsAtTheirEdges) {
    // Range 3 above a reading of 212, 2 above 188, 1 above 153, else 0; the final reading must lie
    // in 8..245.
    struct Row {
        std::uint8_t first;
        std::uint8_t final;
        std::uint32_t range;
        RV_ErrorEnum result;
    };
    // Each pair of rows straddles one bound. The first six keep the final reading at 128 so that
    // only the range can change; the last four keep the first reading at 100, so the range is 0
    // and only the limits decide.
    const Row rows[] = {
        {153, 128, 0, eRV_OK},           {154, 128, 1, eRV_OK},
        {188, 128, 1, eRV_OK},           {189, 128, 2, eRV_OK},
        {212, 128, 2, eRV_OK},           {213, 128, 3, eRV_OK},
        {100, 7, 0, eRV_CAL_GAIN_LIMIT}, {100, 8, 0, eRV_OK},
        {100, 245, 0, eRV_OK},           {100, 246, 0, eRV_CAL_GAIN_LIMIT},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "readings " << int{r.first} << " and " << int{r.final});
        chip0->script[118] = {r.first, r.final};
        EXPECT_EQ(chip->eAdjustGain(), r.result);
        EXPECT_EQ(param(eRV_PARAM_0), r.range);
        EXPECT_EQ(chipRegister(0) >> 6, r.range);
    }
}

TEST_F(RvGain, ActivationForcesEachCalibrationSettingAndNoOtherParameter) {
    // Every configuration register holds a value of its own (register 5 without the SSI bit), then
    // each forced parameter a value other than its calibration value.
    for (std::uint32_t r = 0; r < 15; ++r) {
        // Register r gets 0x11 x (r + 1), from 0x11 for register 0 to 0xFF for register 14, and
        // register 2 also has bit 7 set, which makes it 0xB3. With no two alike, a setting written
        // to the wrong register shows up.
        ASSERT_EQ(chip->eSetRegister(r, (0x11 * (r + 1) & 0xFF) | (r == 2 ? 0x80 : 0), eRV_WRITE_CHIP),
                  eRV_OK)
            << r;
    }
    // `host` is the value set before activation, `calibration` the one expected while calibration
    // is active. They differ in each row, since otherwise a parameter that was never forced would
    // go unnoticed.
    struct Forced {
        RV_ParamEnum id;
        std::uint32_t host;
        std::uint32_t calibration;
    };
    const Forced forced[] = {
        {eRV_PARAM_2, 0, 1},  {eRV_PARAM_18, 2, 0},    {eRV_PARAM_17, 0x42, 0},
        {eRV_PARAM_19, 1, 0}, {eRV_PARAM_30, 0x5A, 0}, {eRV_PARAM_16, 9, 130},
    };
    for (const Forced& f : forced) {
        ASSERT_EQ(chip->eSetParam(f.id, f.host, eRV_WRITE_CHIP), eRV_OK) << f.id;
    }
    // The snapshot is taken after the forced parameters got their host values, so it is the exact
    // state that deactivation has to bring back.
    std::array<std::uint32_t, 51> host{};
    for (std::uint32_t p = 0; p < host.size(); ++p) {
        host[p] = param(static_cast<RV_ParamEnum>(p));
    }
    // Starts from the host value and replaces it only for a forced parameter while calibrating, so
    // a change to any of the other parameters fails as well. The register loop then requires chip
    // and image to agree, which a change made in the image alone would not pass.
    auto expectParameters = [&](bool calibrating) {
        for (std::uint32_t p = 0; p < host.size(); ++p) {
            std::uint32_t wanted = host[p];
            for (const Forced& f : forced) {
                if (calibrating && f.id == static_cast<RV_ParamEnum>(p)) {
                    wanted = f.calibration;
                }
            }
            EXPECT_EQ(param(static_cast<RV_ParamEnum>(p)), wanted) << "parameter " << p;
        }
        for (std::uint8_t r = 0; r < 16; ++r) {
            EXPECT_EQ(chipRegister(r), image(r)) << "register " << int{r};
        }
    };
    ASSERT_EQ(chip->eActivateCalCfg(), eRV_OK);
    expectParameters(true);
    ASSERT_EQ(chip->eDeactivateCalCfg(), eRV_OK);
    expectParameters(false);
    // An acquisition takes 32 frames and more.
    EXPECT_EQ(chip->eAcquire(31), eRV_INVALID_VALUE);
    // Calibration was switched off above, so the smallest accepted acquisition also runs without
    // an active calibration configuration.
    EXPECT_EQ(chip->eAcquire(32), eRV_OK);
}

TEST_F(RvGain, AFailureAtAnyStepLeavesRangeAndSwitchAsTheyWere) {
    // The steps in order: switch on, range 0, gain read, range chosen, gain read.
    const std::vector<std::string> steps = {"WriteSlaveRegister 0 0 1 128", "WriteSlaveRegister 0 0 0 0",
                                            "ReadSlaveRegister 0 0 118", "WriteSlaveRegister 0 0 0 128",
                                            "ReadSlaveRegister 0 0 118"};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // Each round gets a fresh pair of readings, because a round that fails early does not use
        // them all. The 200 selects range 2, which is the 128 written in the fourth step.
        chip0->script[118] = {200, 128};
        // The third and fifth steps have the same text, so for the fifth the first match is let
        // through and the second one fails.
        const int skip = i == 4 ? 1 : 0;  // the second gain read
        // The hook may be copied when it is stored, and the counter lives behind a shared pointer
        // so that the copies count together. One matching call fails and later ones pass, which
        // lets the writes that put the old state back succeed.
        auto seen = std::make_shared<int>(0);
        link->fault = [&, seen, skip, i](const std::string& call) {
            if (call.rfind(steps[i], 0) == 0 && (*seen)++ == skip) {
                return 15;
            }
            return 0;
        };
        EXPECT_NE(chip->eAdjustGain(), eRV_OK) << i;
        // The hook refers to `steps` by reference, so it is removed before that vector goes out of
        // scope.
        link->fault = nullptr;
        EXPECT_EQ(param(eRV_PARAM_0), 1u) << i;
        EXPECT_EQ(param(eRV_PARAM_2), 0u) << i;
        EXPECT_EQ(chipRegister(0) >> 6, 1) << i;
        EXPECT_EQ(chipRegister(1) & 0x80, 0) << i;
    }
}

TEST_F(RvGain, CalibrationNeedsTheUsbAdapters) {
    // The sample count 100 is valid and no calibration is active, yet each call reports the
    // interface: that check comes before the others.
    ASSERT_EQ(select(0x84, 1, eRV_INTERFACE_ZI3V), eRV_OK);
    EXPECT_EQ(chip->eActivateCalCfg(), eRV_INVALID_INTERFACE);
    EXPECT_EQ(chip->eAcquire(100), eRV_INVALID_INTERFACE);
    EXPECT_EQ(chip->eDeactivateCalCfg(), eRV_INVALID_INTERFACE);
    ASSERT_EQ(select(), eRV_OK);
    // On an accepted adapter, deactivating without a prior activation is an error of its own.
    EXPECT_EQ(chip->eDeactivateCalCfg(), eRV_INVALID_PARAMETER);
    EXPECT_EQ(chip->eAcquire(31), eRV_INVALID_VALUE);
    // The upper bound is exclusive: kMaxSamples itself is already refused.
    EXPECT_EQ(chip->eAcquire(RVClass::kMaxSamples), eRV_INVALID_VALUE);
    // A frame period too short for the clock: 27, and deactivation restores the user's settings.
    chip->eSetParam(eRV_PARAM_16, 9, eRV_WRITE_CHIP);
    setChipRegister(6, 9);
    // Frame value 4 means a period of 5 µs, which the timing rule above rejects.
    chip->eSetCalCfg(eRV_CAL_FREQ_AGS, 4);
    // The failed activation has already put the calibration values in place, as the 130 for
    // parameter 16 shows. It is not undone by itself: the caller still has to deactivate to get
    // the 9 back in both image and register 6.
    EXPECT_EQ(chip->eActivateCalCfg(), eRV_CAL_FAILED);
    EXPECT_EQ(param(eRV_PARAM_16), 130u);
    EXPECT_EQ(chip->eDeactivateCalCfg(), eRV_OK);
    EXPECT_EQ(param(eRV_PARAM_16), 9u);
    EXPECT_EQ(chipRegister(6), 9);
    EXPECT_FALSE(chip->calibrationActive());
}

// Gives RAM registers 0 to 12 and 125 known values on the chip, while image register 5 is set to
// 0x55 against the 0x15 on the chip. A procedure that copies its working values into the image is
// thereby noticed.
class RvOtp : public RvChipTest {
protected:
    void SetUp() override {
        ASSERT_EQ(select(), eRV_OK);
        for (std::uint8_t r = 0; r < 13; ++r) {
            setChipRegister(r, static_cast<std::uint8_t>(0x10 + r));
        }
        setChipRegister(125, 0xA5);
        chip->data().eSetRamValue(5, 0x55, false);
    }
    // Valid only while the test has not changed these registers itself, as it compares with the
    // values from SetUp.
    void expectRamRestored() {
        for (std::uint8_t r = 0; r < 13; ++r) {
            EXPECT_EQ(chipRegister(r), 0x10 + r) << int{r};
        }
        EXPECT_EQ(chipRegister(125), 0xA5);
        EXPECT_EQ(image(5), 0x55u);  // the image is left alone
    }
};

TEST_F(RvOtp, OneBitGivesOnePulse) {
    std::array<std::uint32_t, RV_ZAP_WORDS> pattern{};
    pattern[3] = 0x01;
    link->log.clear();
    EXPECT_EQ(chip->eZapping(pattern.data()), eRV_OK);
    EXPECT_EQ(chip0->pulses, 1);
    // The trailing space limits the match to writes that start at register 0. Two are expected:
    // the block with the pattern and the one that restores the RAM.
    const auto writes = calls("WriteSlaveRegister 0 0 0 ");
    ASSERT_EQ(writes.size(), 2u);
    // After channel, slave and start address come 13 values for registers 0 to 12; the 1 stands in
    // fourth place, which is register 3.
    EXPECT_EQ(writes[0], "WriteSlaveRegister 0 0 0 0 0 0 1 0 0 0 0 0 0 0 0 0");
    EXPECT_EQ(time.slept(), std::chrono::milliseconds(20));
    expectRamRestored();
    // An empty pattern succeeds without a pulse, so the count stays at the 1 from before.
    pattern = {};
    EXPECT_EQ(chip->eZapping(pattern.data()), eRV_OK);
    EXPECT_EQ(chip0->pulses, 1);
}

TEST_F(RvOtp, StatusAfterThePulseDecides) {
    struct Row {
        std::uint8_t status;
        RV_ErrorEnum result;
        int pulses;
    };
    std::array<std::uint32_t, RV_ZAP_WORDS> pattern{};
    // 0x81 has two bits set, so a full run takes two pulses. A count of 1 in a row therefore shows
    // that the procedure stopped at the first bad status instead of going on to the next bit.
    pattern[0] = 0x81;
    for (const Row& r : {Row{0x80, eRV_ZAP_VOLTAGE, 1}, Row{0x81, eRV_ZAP_WRITE_FAILED, 1},
                         Row{0x00, eRV_ZAP_WRITE_FAILED, 1}, Row{0x01, eRV_OK, 2}}) {
        chip0->pulses = 0;
        chip0->statusAfterPulse = r.status;
        EXPECT_EQ(chip->eZapping(pattern.data()), r.result) << int{r.status};
        EXPECT_EQ(chip0->pulses, r.pulses);
        expectRamRestored();
    }
    // A failed block write still restores the RAM registers.
    failCalls("WriteSlaveRegister 0 0 125", 15);
    // The error must not end the procedure before the restore: registers 0 to 12 and 125 have to
    // hold their old values here too.
    EXPECT_EQ(chip->eZapping(pattern.data()), eRV_COMM_FAILED);
    expectRamRestored();
}

TEST_F(RvOtp, VerifyComparesRamWithTheCells) {
    setChipRegister(4, 0x35);
    setChipRegister(16 + 5, 0x04);  // OTP copy of register 5 holds bit 2
    setChipRegister(5, 0x11);       // RAM register 5 lacks bit 2
    setChipRegister(16 + 2, 0x80);  // register 2 bit 7 is never reported
    setChipRegister(16 + 4, 0x2F);  // register 4 compares bits 7, 6 and 4 only
    std::array<std::uint32_t, RV_ZAP_WORDS> toZap{};
    std::array<std::uint32_t, RV_ZAP_WORDS> conflicts{};
    link->log.clear();
    EXPECT_EQ(chip->eZapVerify(true, toZap.data(), conflicts.data()), eRV_ZAPPED_BITS_IN_RAM);
    // A conflict is a bit set in the OTP copy but not in RAM, and a bit to zap is the reverse. For
    // register 5, OTP 0x04 against RAM 0x11 gives 0x04 and 0x11.
    EXPECT_EQ(conflicts[5], 0x04u);
    EXPECT_EQ(toZap[5], 0x11u);
    EXPECT_EQ(conflicts[2], 0u);
    EXPECT_EQ(conflicts[4], 0u);
    // Register 4 is read as 0x30 once its low four bits are cleared. Against the copy 0x2F that
    // leaves 0x10 to zap, and the low bits set in the copy are not compared, so there is no
    // conflict. The two writes are 48 (0x30) for the reading and 53 (0x35) to put the old value
    // back.
    EXPECT_EQ(toZap[4], 0x10u);
    EXPECT_EQ(calls("WriteSlaveRegister 0 0 4"),
              (std::vector<std::string>{"WriteSlaveRegister 0 0 4 48", "WriteSlaveRegister 0 0 4 53"}));
    EXPECT_EQ(image(21), 0x04u);
    // Mode 0 sets bits 3-0 for the reading.
    link->log.clear();
    chip->eZapVerify(false, toZap.data(), conflicts.data());
    EXPECT_EQ(calls("WriteSlaveRegister 0 0 4").front(), "WriteSlaveRegister 0 0 4 63");
    // A failed read of register 4 writes nothing.
    failCalls("ReadSlaveRegister 0 0 4", 15);
    link->log.clear();
    // Without the old value of register 4 nothing could be put back afterwards, so the procedure
    // must stop before its first write.
    EXPECT_EQ(chip->eZapVerify(true, toZap.data(), conflicts.data()), eRV_COMM_FAILED);
    EXPECT_TRUE(calls("WriteSlaveRegister").empty());
}

TEST_F(RvOtp, VerifyComparesEveryBitButRegister2Bit7AndRegister4Bits5And3To0) {
    // Pattern element i: RAM register i (0..12) or 125..127 (13..15), OTP copy 16 + i.
    auto ramAddress = [](std::uint32_t i) { return static_cast<std::uint8_t>(i < 13 ? i : i + 112); };
    auto otpAddress = [](std::uint32_t i) { return static_cast<std::uint8_t>(16 + i); };
    // The RAM registers as the verify reads them, after it set register 4 for the mode: bits 3-0
    // cleared with mode true, set with false.
    auto readRam = [&](std::uint32_t i, bool mode) -> std::uint32_t {
        const std::uint32_t value = chipRegister(ramAddress(i));
        if (i != 4) {
            return value;
        }
        return mode ? value & 0xF0 : value | 0x0F;
    };
    using Words = std::array<std::uint32_t, RV_ZAP_WORDS>;
    // A row per bit of registers 2 and 4, and one bit of every other element: the bit in the RAM
    // alone (mode false) and in the OTP alone (mode true), the OTP holding the RAM everywhere else.
    struct Row {
        std::uint32_t index;
        std::uint32_t bit;
    };
    std::vector<Row> rows;
    for (std::uint32_t index = 0; index < RV_ZAP_WORDS; ++index) {
        for (std::uint32_t bit = 0; bit < 8; ++bit) {
            // Taking bit index % 8 spreads the single bits over all positions. With 8 rows each
            // for elements 2 and 4 and one for each of the other 14, this makes 30 rows, each run
            // in both directions.
            if (index == 2 || index == 4 || bit == index % 8) {
                rows.push_back({index, bit});
            }
        }
    }
    for (const Row& row : rows) {
        const bool compared =
            !(row.index == 2 && row.bit == 7) && !(row.index == 4 && (row.bit == 5 || row.bit < 4));
        const std::uint32_t bit = 1u << row.bit;
        const std::uint8_t address = ramAddress(row.index);
        for (const bool inRam : {true, false}) {
            SCOPED_TRACE(testing::Message() << "register " << int{address} << " bit " << row.bit
                                            << (inRam ? " in the RAM only" : " in the OTP only"));
            // The mode is tied to the direction so that bits 3 to 0 of register 4 really differ in
            // the reading: set by mode false when the bit should be in RAM only, cleared by mode
            // true when it should be in OTP only. With the modes swapped, those rows would not
            // test the mask.
            const bool mode = !inRam;
            setChipRegister(address, static_cast<std::uint8_t>(inRam ? chipRegister(address) | bit
                                                                     : chipRegister(address) & ~bit));
            // The RAM changes of earlier rows remain on the chip, so all copies are rebuilt from
            // the present RAM each time. After that the row's bit is the single difference.
            for (std::uint32_t i = 0; i < RV_ZAP_WORDS; ++i) {
                setChipRegister(otpAddress(i), static_cast<std::uint8_t>(readRam(i, mode)));
            }
            setChipRegister(otpAddress(row.index),
                            static_cast<std::uint8_t>(inRam ? readRam(row.index, mode) & ~bit
                                                            : readRam(row.index, mode) | bit));
            Words toZap{};
            Words conflicts{};
            Words wantedToZap{};
            Words wantedConflicts{};
            (inRam ? wantedToZap : wantedConflicts)[row.index] = compared ? bit : 0;
            // A bit set in RAM alone is simply still to be zapped and gives eRV_OK; only a
            // compared bit that the OTP holds and the RAM lacks is an error.
            EXPECT_EQ(chip->eZapVerify(mode, toZap.data(), conflicts.data()),
                      compared && !inRam ? eRV_ZAPPED_BITS_IN_RAM : eRV_OK);
            EXPECT_EQ(toZap, wantedToZap);
            EXPECT_EQ(conflicts, wantedConflicts);
        }
    }

    // A different value in every RAM register and every OTP copy: each element is compared with
    // its own copy.
    Words ram{};
    Words otp{};
    // The RAM values count up and the OTP values count down, so a comparison with a neighbour's
    // copy gives a different result. Element 5, for example, has 0x45 against 0x2A: 0x45 is to be
    // zapped and 0x2A conflicts.
    for (std::uint32_t i = 0; i < RV_ZAP_WORDS; ++i) {
        ram[i] = 0x40 | i;
        otp[i] = 0x20 | (15 - i);
        setChipRegister(ramAddress(i), static_cast<std::uint8_t>(ram[i]));
        setChipRegister(otpAddress(i), static_cast<std::uint8_t>(otp[i]));
    }
    Words wantedToZap{};
    Words wantedConflicts{};
    for (std::uint32_t i = 0; i < RV_ZAP_WORDS; ++i) {
        const std::uint32_t read = readRam(i, true);
        // 0x7F leaves out bit 7 of register 2, and 0xD0 keeps bits 7, 6 and 4 of register 4.
        // Element 4 reads 0x40 against 0x2B, so 0x40 is to be zapped and nothing conflicts.
        const std::uint32_t mask = i == 2 ? 0x7F : i == 4 ? 0xD0 : 0xFF;
        wantedToZap[i] = read & ~otp[i] & mask;
        wantedConflicts[i] = otp[i] & ~read & mask;
    }
    Words toZap{};
    Words conflicts{};
    EXPECT_EQ(chip->eZapVerify(true, toZap.data(), conflicts.data()), eRV_ZAPPED_BITS_IN_RAM);
    EXPECT_EQ(toZap, wantedToZap);
    EXPECT_EQ(conflicts, wantedConflicts);
    for (std::uint32_t i = 0; i < RV_ZAP_WORDS; ++i) {
        // The image receives the full copy, including the bits that the comparison leaves out.
        EXPECT_EQ(image(otpAddress(i)), otp[i]) << i;  // the OTP copy lands in the image
    }
}

TEST_F(RvOtp, VerifyReadsWithBits3To0OfRegister4ClearedOrSet) {
    // Mode true clears bits 3-0 of register 4 for the reading, false sets them; register 4 goes
    // back afterwards.
    std::array<std::uint32_t, RV_ZAP_WORDS> toZap{};
    std::array<std::uint32_t, RV_ZAP_WORDS> conflicts{};
    // The two values are complements, so each bit is tried as 0 and as 1. 0x5A is read as 0x50 or
    // 0x5F and 0xA5 as 0xA0 or 0xAF, and the second write brings back the original in each case.
    for (const std::uint8_t r4 : {0x5A, 0xA5}) {
        for (const bool mode : {true, false}) {
            SCOPED_TRACE(testing::Message() << "register 4 " << int{r4} << ", mode " << mode);
            setChipRegister(4, r4);
            link->log.clear();
            chip->eZapVerify(mode, toZap.data(), conflicts.data());
            const std::uint32_t level = mode ? r4 & 0xF0u : r4 | 0x0Fu;
            EXPECT_EQ(calls("WriteSlaveRegister 0 0 4"),
                      (std::vector<std::string>{"WriteSlaveRegister 0 0 4 " + std::to_string(level),
                                                "WriteSlaveRegister 0 0 4 " + std::to_string(r4)}));
        }
    }
}

TEST_F(RvOtp, ZapParamsReadRegister15AndEveryOtpCopy) {
    // A different value in register 15 and in every OTP copy (16..31); registers 14 and 32 stay as
    // they are in the image.
    chip->data().eSetRamValue(14, 0x5A, false);
    chip->data().eSetRamValue(32, 0xA5, false);
    // Registers 14 and 32 border the range that is read. The chip holds other values there than
    // the image, so a read that goes one register too far would change the image and be seen.
    setChipRegister(14, 0x11);
    setChipRegister(32, 0x22);
    setChipRegister(15, 0x81);
    for (std::uint8_t r = 16; r < 32; ++r) {
        // The sum is cut to 8 bits: register 16 gets 0xA0, and register 31 gets 265 - 256 = 9.
        // Steps of 7 keep all sixteen values distinct, so a swapped copy cannot pass.
        setChipRegister(r, static_cast<std::uint8_t>(0x30 + 7 * r));
    }
    ASSERT_EQ(chip->eReadZapParams(), eRV_OK);
    EXPECT_EQ(image(15), 0x81u);
    for (std::uint32_t r = 16; r < 32; ++r) {
        EXPECT_EQ(image(r), (0x30u + 7 * r) & 0xFF) << r;
    }
    EXPECT_EQ(image(14), 0x5Au);
    EXPECT_EQ(image(32), 0xA5u);
}

TEST_F(RvOtp, ZapParamsStopAtACorrectedRegister15) {
    setChipRegister(16, 0x99);
    // A reading of 0x01 lets the procedure go on to the copies, and the 0x99 of register 16
    // reaches the image.
    chip0->script[15] = {0x01};
    EXPECT_EQ(chip->eReadZapParams(), eRV_OK);
    EXPECT_EQ(image(16), 0x99u);
    setChipRegister(16, 0x42);
    chip0->script[15] = {0x03};
    // With 0x03 the result reports a correction and the image holds 0x01, not the value read.
    // Image register 16 still has the earlier 0x99 although the chip now holds 0x42, so the copies
    // were not taken over.
    EXPECT_EQ(chip->eReadZapParams(), eRV_CORRECTED_REGISTERS);
    EXPECT_EQ(image(15), 0x01u);
    EXPECT_EQ(image(16), 0x99u);
}

}  // namespace
