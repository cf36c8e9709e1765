// OTP programming of the RV16 chip object against simulated RV16 chips with their OTP cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "library/rv16_1sl/chip_fixture.h"
#include "library/rv16_1sl/rv16_zap_class.h"

namespace {

using test_support::ChipTest;
using Zap = std::array<std::uint32_t, RV16ZapClass::kZapRegisters>;

class OtpTest : public ChipTest {
protected:
    OtpTest() { select(); }

    /// A freshly powered chip in place of the simulated one, read into the image.
    sim::biss::Rv16Chip& freshChip() {
        sim = &sim::biss::attachRv16(bus, 0);
        chip->eReadParams(false);
        return *sim;
    }
    /// The image values by zap register index.
    Zap imageZap() {
        Zap out{};
        for (std::uint32_t i = 0; i < out.size(); ++i) {
            out[i] = image(RV16ZapClass::ramAddress(i));
        }
        return out;
    }
    Zap otp(bool high) {
        Zap out{};
        for (std::uint32_t i = 0; i < out.size(); ++i) {
            out[i] = sim->otp(i, high);
        }
        return out;
    }
    Zap ram() {
        Zap out{};
        for (std::uint32_t i = 0; i < out.size(); ++i) {
            out[i] = chipRegister(static_cast<std::uint8_t>(RV16ZapClass::ramAddress(i)));
        }
        return out;
    }
    /// Puts the image (as it is) into the OTP cells, so that nothing is left to burn.
    void otpHoldsTheImage() {
        const Zap wanted = imageZap();
        for (std::uint32_t i = 0; i < wanted.size(); ++i) {
            sim->setOtp(i, static_cast<std::uint8_t>(wanted[i]));
        }
    }
    RV16_ErrorEnum zap(std::uint32_t maxCycles = 10, bool bitwise = false) {
        chip->data().eSetCfgValue(eRV16_CFG_ZAP_MAX_CYCLES, maxCycles);
        chip->data().eSetCfgValue(eRV16_CFG_ZAP_BITWISE, bitwise ? 1 : 0);
        results.fill(0xEEEE);
        return chip->eZap(results.data());
    }

    sim::biss::Rv16Chip* sim = &sim0;
    std::array<std::uint32_t, RV16ZapClass::kResults> results{};
};

TEST_F(OtpTest, BurnsTheImageIntoTheOtpAndRestoresTheRam) {
    chip->eSetParam(eRV16_PARAM_4, 0x45, eRV16_WRITE_CHIP);
    chip->eSetParam(eRV16_PARAM_49, 0x1234, eRV16_WRITE_CHIP);
    chip->eSetParam(eRV16_PARAM_50, 7, eRV16_WRITE_CHIP);  // register 10 bits 7..5: burnt, not compared
    const Zap wanted = imageZap();
    ASSERT_EQ(zap(), eRV16_OK);
    EXPECT_EQ(otp(false), wanted);
    EXPECT_EQ(otp(true), wanted);
    EXPECT_EQ(ram(), wanted);
    EXPECT_EQ(chipRegister(15), 0);
    EXPECT_EQ(chipRegister(4), wanted[4]);
    EXPECT_EQ(cfg(eRV16_CFG_ZAP_CYCLES), 1u);
    EXPECT_EQ(sim->pulseCount(), 1u);
    for (std::uint32_t i = 0; i < RV16ZapClass::kZapRegisters; ++i) {
        EXPECT_EQ(results[i], wanted[i]) << i;  // the final low verify
        EXPECT_EQ(results[17 + i], wanted[i]) << i;
    }
}

TEST_F(OtpTest, NothingToBurnFiresNoPulse) {
    otpHoldsTheImage();
    ASSERT_EQ(zap(), eRV16_OK);
    EXPECT_EQ(sim->pulseCount(), 0u);
    EXPECT_EQ(cfg(eRV16_CFG_ZAP_CYCLES), 1u);
}

TEST_F(OtpTest, WeakBitsTakeFurtherCyclesUpToTheLimit) {
    struct Case {
        std::uint8_t pulsesNeeded;
        std::uint32_t maxCycles;
        RV16_ErrorEnum result;
        std::uint32_t cycles, pulses;
    };
    const Case cases[] = {
        {1, 10, eRV16_OK, 1, 1},
        {3, 10, eRV16_OK, 3, 3},
        {3, 2, eRV16_ROM_VERIFY_FAILED, 2, 2},  // the low verify passes, the high one never did
        {1, 0, eRV16_ROM_VERIFY_FAILED, 0, 0},  // no cycle: the low verify decides
    };
    for (const Case& c : cases) {
        freshChip().setPulsesNeeded(6, 0, c.pulsesNeeded);  // register 6 bit 0
        EXPECT_EQ(zap(c.maxCycles), c.result) << int(c.pulsesNeeded) << " " << c.maxCycles;
        EXPECT_EQ(cfg(eRV16_CFG_ZAP_CYCLES), c.cycles);
        EXPECT_EQ(sim->pulseCount(), c.pulses);
        EXPECT_EQ(ram(), imageZap());
    }
}

TEST_F(OtpTest, PreZapCheckRefusesTargetsThatWouldNeedABurntBitCleared) {
    struct Case {
        std::uint8_t imageValue, otpValue;
        RV16_ErrorEnum result;
    };
    const Case cases[] = {
        {0x01, 0x02, eRV16_ZAPPED_BITS_IN_RAM},
        {0x04, 0x02, eRV16_ZAPPED_BITS_IN_RAM},  // numerically larger, yet bit 1 cannot go
        {0x03, 0x02, eRV16_OK},
    };
    for (const Case& c : cases) {
        freshChip();
        otpHoldsTheImage();
        sim->setOtp(2, c.otpValue);
        chip->eSetRegister(2, c.imageValue, eRV16_WRITE_CHIP);
        EXPECT_EQ(zap(), c.result) << int(c.imageValue);
        EXPECT_EQ(sim->pulseCount(), c.result == eRV16_OK ? 1u : 0u);
        EXPECT_EQ(sim->otp(2, true), c.result == eRV16_OK ? c.imageValue : c.otpValue);
    }
    // Register 4 bit 5 is not compared.
    freshChip();
    otpHoldsTheImage();
    sim->setOtp(4, 0x00);
    EXPECT_EQ(zap(), eRV16_OK);
}

TEST_F(OtpTest, CompareIgnoresRegister4Bit5AndRegister10Bits7To5AndNoOtherBit) {
    // A row per bit of registers 4 and 10. Each run differs from one with the OTP holding the image
    // in that bit alone, in each of the three comparisons of a run: the OTP holds the bit and the
    // image does not (the pre-zap check: 23 where it counts; the image always holds register 4
    // bit 5); the image holds it and its cell never reads 1 at the high read level (the high
    // verify: 19 after the last cycle where it counts); the image holds it and no cycle is run
    // (the low verify alone: 19 where it counts).
    struct Row {
        std::uint32_t index;
        std::uint32_t bit;
        bool ignored;
    };
    std::vector<Row> rows;
    for (std::uint32_t bit = 0; bit < 8; ++bit) {
        rows.push_back({4, bit, bit == 5});
        rows.push_back({10, bit, bit >= 5});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "register " << row.index << " bit " << row.bit);
        const std::uint32_t bit = 1u << row.bit;
        const std::uint32_t address = RV16ZapClass::ramAddress(row.index);
        if (!(row.index == 4 && row.bit == 5)) {
            freshChip();
            ASSERT_EQ(chip->eSetRegister(address, image(address) & ~bit, eRV16_WRITE_CHIP), eRV16_OK);
            otpHoldsTheImage();
            sim->setOtp(row.index, static_cast<std::uint8_t>(image(address) | bit));
            EXPECT_EQ(zap(2), row.ignored ? eRV16_OK : eRV16_ZAPPED_BITS_IN_RAM) << "OTP only";
            EXPECT_EQ(sim->pulseCount(), 0u);
        }
        freshChip();
        ASSERT_EQ(chip->eSetRegister(address, image(address) | bit, eRV16_WRITE_CHIP), eRV16_OK);
        otpHoldsTheImage();
        sim->setOtp(row.index, static_cast<std::uint8_t>(image(address) & ~bit));
        sim->setPulsesNeeded(row.index, row.bit, 255);
        EXPECT_EQ(zap(2), row.ignored ? eRV16_OK : eRV16_ROM_VERIFY_FAILED) << "weak at the high level";
        EXPECT_EQ(cfg(eRV16_CFG_ZAP_CYCLES), row.ignored ? 1u : 2u);
        EXPECT_EQ(sim->otp(row.index, false), image(address));  // burnt all the same

        freshChip();
        ASSERT_EQ(chip->eSetRegister(address, image(address) | bit, eRV16_WRITE_CHIP), eRV16_OK);
        otpHoldsTheImage();
        sim->setOtp(row.index, static_cast<std::uint8_t>(image(address) & ~bit));
        EXPECT_EQ(zap(0), row.ignored ? eRV16_OK : eRV16_ROM_VERIFY_FAILED) << "no cycle";
        EXPECT_EQ(sim->pulseCount(), 0u);
    }
}

TEST_F(OtpTest, EachZapRegisterIsComparedWithItsOwnOtpCopy) {
    // Image and OTP copy of zap registers 0..16 (registers 0..13 and 125..127; OTP copies 16..32).
    // Every OTP value differs from every other, and each register still needs a bit that its
    // neighbours' OTP copies hold: a copy read from a neighbour's address would give another
    // pattern, and bits left to a second cycle.
    constexpr std::array<std::uint8_t, RV16ZapClass::kZapRegisters> kImage = {
        0x03, 0x17, 0x2E, 0x3D, 0x6B, 0x57, 0x6E, 0x7D, 0x8B, 0x97, 0xAE, 0xBD, 0xCB, 0xD7, 0xEE, 0xFD, 0x19};
    constexpr std::array<std::uint8_t, RV16ZapClass::kZapRegisters> kOtp = {
        0x01, 0x12, 0x24, 0x38, 0x61, 0x52, 0x64, 0x78, 0x81, 0x92, 0xA4, 0xB8, 0xC1, 0xD2, 0xE4, 0xF8, 0x11};
    for (const bool bitwise : {false, true}) {
        SCOPED_TRACE(bitwise ? "bit by bit" : "whole bytes");
        freshChip();
        for (std::uint32_t i = 0; i < kImage.size(); ++i) {
            ASSERT_EQ(chip->eSetRegister(RV16ZapClass::ramAddress(i), kImage[i], eRV16_WRITE_CHIP), eRV16_OK);
            sim->setOtp(i, kOtp[i]);
        }
        link->log.clear();
        ASSERT_EQ(zap(10, bitwise), eRV16_OK);
        EXPECT_EQ(cfg(eRV16_CFG_ZAP_CYCLES), 1u);
        if (!bitwise) {
            // The patterns written: RAM AND NOT OTP, registers 0..13 in one access, then 125..127.
            std::string low = "WriteSlaveRegister 0 0 0";
            std::string high = "WriteSlaveRegister 0 0 125";
            for (std::uint32_t i = 0; i < kImage.size(); ++i) {
                (i < 14 ? low : high) += " " + std::to_string(kImage[i] & ~kOtp[i] & 0xFF);
            }
            std::vector<std::string> blocks;
            for (const std::string& c : calls("WriteSlaveRegister 0 0 ")) {
                if (std::count(c.begin(), c.end(), ' ') > 4) {
                    blocks.push_back(c);
                }
            }
            EXPECT_EQ(blocks, (std::vector<std::string>{low, high}));
        }
        for (std::uint32_t i = 0; i < kImage.size(); ++i) {
            EXPECT_EQ(sim->otp(i, true), kImage[i]) << i;
            EXPECT_EQ(results[i], kImage[i]) << i;
            EXPECT_EQ(results[17 + i], kImage[i]) << i;
        }
        EXPECT_EQ(ram(), imageZap());
    }
}

TEST_F(OtpTest, ChipRamThatDiffersFromTheImageStopsTheRunBeforeAnyPattern) {
    setChipRegister(12, 0x55);
    link->log.clear();
    EXPECT_EQ(zap(), eRV16_RAM_VERIFY_FAILED);
    EXPECT_EQ(chipRegister(12), 0x55);
    EXPECT_EQ(sim->pulseCount(), 0u);
    EXPECT_TRUE(calls("WriteSlaveRegister 0 0 0 ").empty());
}

TEST_F(OtpTest, SupplyFaultsStopTheRunAndRestoreTheRam) {
    chip->eSetParam(eRV16_PARAM_46, 0x3C, eRV16_WRITE_CHIP);
    sim->zap().voltageOk = false;
    EXPECT_EQ(zap(), eRV16_ZAP_VOLTAGE);
    EXPECT_EQ(ram(), imageZap());
    sim->zap() = {};
    sim->zap().pulseLost = true;
    EXPECT_EQ(zap(), eRV16_ZAP_WRITE_FAILED);
    EXPECT_EQ(ram(), imageZap());
    EXPECT_EQ(otp(false), Zap{});
}

TEST_F(OtpTest, TheStatusAfterAPulseDecides) {
    // The status after a pulse: bit 0 (parameter 37) success, bit 7 (parameter 43) zap-voltage
    // fault. The run takes a pulse with bit 0 as a success whatever bit 7 says; the pattern zap only
    // one without the fault.
    struct Row {
        std::uint8_t status;
        RV16_ErrorEnum run;
        RV16_ErrorEnum pattern;
    };
    const Row rows[] = {
        {0x01, eRV16_OK, eRV16_OK},
        {0x81, eRV16_OK, eRV16_ZAP_WRITE_FAILED},
        {0x80, eRV16_ZAP_VOLTAGE, eRV16_ZAP_VOLTAGE},
        {0x00, eRV16_ZAP_WRITE_FAILED, eRV16_ZAP_WRITE_FAILED},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "status " << int{row.status});
        freshChip();
        otpHoldsTheImage();
        ASSERT_EQ(chip->eSetRegister(3, 0x11, eRV16_WRITE_CHIP), eRV16_OK);
        sim->forceStatusAfterNextPulse(row.status);
        EXPECT_EQ(zap(1), row.run);
        EXPECT_EQ(sim->pulseCount(), 1u);
        EXPECT_EQ(ram(), imageZap());

        Zap pattern{};
        pattern[3] = 0x81;  // two passes: bit 7 and bit 0
        sim->forceStatusAfterNextPulse(row.status);
        const std::uint32_t before = sim->pulseCount();
        EXPECT_EQ(chip->eZapping(pattern.data()), row.pattern);
        EXPECT_EQ(sim->pulseCount() - before, row.pattern == eRV16_OK ? 2u : 1u);
        EXPECT_EQ(ram(), imageZap());
    }
}

TEST_F(OtpTest, PatternWriteThatFailsPartWayRestoresTheRamAndReportsTheFailure) {
    failCalls("WriteSlaveRegister 0 0 125 ", 8);
    EXPECT_EQ(zap(), eRV16_USB_ERROR);
    EXPECT_EQ(ram(), imageZap());
    EXPECT_EQ(sim->pulseCount(), 0u);
}

TEST_F(OtpTest, BitwiseVariantFiresOnePulsePerBitFromTheFirstBitToBurn) {
    otpHoldsTheImage();
    chip->eSetRegister(2, 0x08, eRV16_WRITE_CHIP);
    ASSERT_EQ(zap(10, true), eRV16_OK);
    EXPECT_EQ(sim->pulseCount(), 4u);  // bits 3, 2, 1 and 0: the flag stays set once raised
    EXPECT_EQ(sim->otp(2, true), 0x08);

    freshChip();
    otpHoldsTheImage();
    chip->eSetRegister(2, 0x08, eRV16_WRITE_CHIP);
    sim->setPulsesNeeded(2, 3, 2);
    ASSERT_EQ(zap(10, true), eRV16_OK);
    EXPECT_EQ(sim->pulseCount(), 4u + 8u);
    EXPECT_EQ(cfg(eRV16_CFG_ZAP_CYCLES), 2u);
}

TEST_F(OtpTest, StepsOfTheProcedureThatTheChipObjectLeavesToItsCaller) {
    RV16ZapClass procedure(&chip->data(), chip.get());
    std::uint32_t cycles = 77;
    EXPECT_EQ(procedure.eGetNumberOfZapCycles(&cycles), eRV16_INVALID_VALUE);  // no run yet
    EXPECT_EQ(cycles, 77u);
    // A cell that needs three pulses, and two cycles: the high verify fails.
    sim->setPulsesNeeded(6, 0, 3);
    results.fill(0xEEEE);
    std::uint32_t used = 0;
    ASSERT_EQ(procedure.eZap_Disposer(results.data(), 2, &used), eRV16_ROM_VERIFY_FAILED);
    EXPECT_EQ(procedure.eGetNumberOfZapCycles(&cycles), eRV16_OK);
    EXPECT_EQ(cycles, 2u);

    // The bits that the last high verify did not find go into the RAM registers.
    link->log.clear();
    ASSERT_EQ(procedure.eZap_ConfigureFailedBits(), eRV16_OK);
    Zap failed{};
    failed[6] = 0x01;
    EXPECT_EQ(ram(), failed);
    EXPECT_EQ(calls("WriteSlaveRegister"),
              (std::vector<std::string>{"WriteSlaveRegister 0 0 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0",
                                        "WriteSlaveRegister 0 0 125 0 0 0"}));

    // The verify reads the OTP copy at the level the chip is set to, and sets no level itself.
    struct Level {
        std::uint8_t register15;
        RV16_ErrorEnum result;
        Zap read;
    };
    Zap highRead = imageZap();
    highRead[6] &= ~0x01u;
    for (const Level& level :
         {Level{0x00, eRV16_OK, imageZap()}, Level{0x80, eRV16_ROM_VERIFY_FAILED, highRead}}) {
        SCOPED_TRACE(int{level.register15});
        setChipRegister(15, level.register15);
        results.fill(0xEEEE);
        link->log.clear();
        EXPECT_EQ(procedure.eZap_Verify(), level.result);
        Zap read{};
        std::copy_n(results.begin(), read.size(), read.begin());
        EXPECT_EQ(read, level.read);
        EXPECT_TRUE(calls("WriteSlaveRegister").empty());
        EXPECT_EQ(chipRegister(15), level.register15);
    }
}

TEST_F(OtpTest, ZappingBurnsAPatternBitByBitAndRestoresTheRam) {
    const Zap before = ram();
    Zap pattern{};
    ASSERT_EQ(chip->eZapping(pattern.data()), eRV16_OK);
    EXPECT_EQ(sim->pulseCount(), 0u);
    pattern[3] = 0x81;
    pattern[15] = 0x02;  // register 126
    ASSERT_EQ(chip->eZapping(pattern.data()), eRV16_OK);
    EXPECT_EQ(sim->pulseCount(), 3u);  // the passes of bits 7, 1 and 0
    EXPECT_EQ(sim->otp(3, true), 0x81);
    EXPECT_EQ(sim->otp(15, true), 0x02);
    EXPECT_EQ(ram(), before);
    EXPECT_EQ(time.slept(), std::chrono::milliseconds(30));  // 10 ms after each of the three pulses

    sim->zap().voltageOk = false;
    pattern[3] = 0x40;
    EXPECT_EQ(chip->eZapping(pattern.data()), eRV16_ZAP_VOLTAGE);
    EXPECT_EQ(ram(), before);
    failCalls("WriteSlaveRegister 0 0 15 1", 8);
    sim->zap() = {};
    EXPECT_EQ(chip->eZapping(pattern.data()), eRV16_USB_ERROR);
    EXPECT_EQ(ram(), before);  // restored also after a failed access
}

TEST_F(OtpTest, ZapVerifyComparesRamAndOtpUnderAReadSetting) {
    Zap ramOnly{};
    Zap otpOnly{};
    EXPECT_EQ(chip->eZapVerify(static_cast<RV16_VerifyEnum>(4), ramOnly.data(), otpOnly.data()),
              eRV16_INVALID_PARAMETER);
    otpHoldsTheImage();
    // Bits 3..0 and 5 of register 4 are not compared, on either side.
    struct Register4 {
        const char* name;
        std::uint8_t ram;
        std::uint8_t otp;
    };
    for (const Register4 c :
         {Register4{"bit 5 in the RAM only", 0x20, 0x05}, Register4{"bit 5 in the OTP only", 0x00, 0x25}}) {
        SCOPED_TRACE(c.name);
        setChipRegister(4, c.ram);
        sim->setOtp(4, c.otp);
        ASSERT_EQ(chip->eZapVerify(eRV16_VERIFY_MODE_1, ramOnly.data(), otpOnly.data()), eRV16_OK);
        EXPECT_EQ(ramOnly, Zap{});
        EXPECT_EQ(otpOnly, Zap{});
        EXPECT_EQ(image(20), c.otp);  // the OTP copy lands in the image
        EXPECT_EQ(chipRegister(4), c.ram);
        EXPECT_EQ(chipRegister(15), 0);
    }
    setChipRegister(4, 0x20);

    sim->setOtp(0, 0x01);
    chip->eSetRegister(7, 0x07, eRV16_WRITE_CHIP);
    EXPECT_EQ(chip->eZapVerify(eRV16_VERIFY_MODE_3, ramOnly.data(), otpOnly.data()),
              eRV16_ZAPPED_BITS_IN_RAM);
    EXPECT_EQ(otpOnly[0], 0x01u);
    EXPECT_EQ(ramOnly[7], 0x04u);
    // A weak bit reads 0 at the high level of mode 2.
    sim->setOtp(0, 0x00);
    chip->eSetRegister(7, 0x03, eRV16_WRITE_CHIP);
    chip->eSetRegister(1, 0x10, eRV16_WRITE_CHIP);
    sim->setPulsesNeeded(1, 4, 2);
    Zap pattern{};
    pattern[1] = 0x10;
    ASSERT_EQ(chip->eZapping(pattern.data()), eRV16_OK);
    EXPECT_EQ(chip->eZapVerify(eRV16_VERIFY_MODE_3, ramOnly.data(), otpOnly.data()), eRV16_OK);
    EXPECT_EQ(ramOnly[1], 0u);
    EXPECT_EQ(chip->eZapVerify(eRV16_VERIFY_MODE_2, ramOnly.data(), otpOnly.data()), eRV16_OK);
    EXPECT_EQ(ramOnly[1], 0x10u);
    EXPECT_EQ(chip->valueOf(eRV16_PARAM_27), 0u);
}

TEST_F(OtpTest, ZapVerifyReadsUnderTheSettingOfItsMode) {
    // Register 4 and the test-mode bit (parameter 27, register 15 bit 7) by mode while the verify
    // reads, and as they were afterwards.
    struct Row {
        RV16_VerifyEnum mode;
        std::uint32_t register4;
        std::uint32_t testMode;
    };
    constexpr std::uint32_t r4 = 0x35;
    const Row rows[] = {
        {eRV16_VERIFY_MODE_0, r4 | 0x0F, 0},
        {eRV16_VERIFY_MODE_1, r4 & 0xF0, 0},
        {eRV16_VERIFY_MODE_2, (r4 & 0xF0) | 0x08, 1},
        {eRV16_VERIFY_MODE_3, r4 & 0xF0, 0},
    };
    auto written = [&](std::uint32_t address) {
        std::vector<std::uint32_t> values;
        for (const std::string& c : calls("WriteSlaveRegister 0 0 " + std::to_string(address) + " ")) {
            values.push_back(static_cast<std::uint32_t>(std::stoul(c.substr(c.rfind(' ') + 1))));
        }
        return values;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << row.mode);
        setChipRegister(4, r4);
        link->log.clear();
        Zap ramOnly{};
        Zap otpOnly{};
        chip->eZapVerify(row.mode, ramOnly.data(), otpOnly.data());
        const std::vector<std::uint32_t> register4 = written(4);
        ASSERT_FALSE(register4.empty());
        EXPECT_EQ(register4.front(), row.register4);
        EXPECT_EQ(register4.back(), r4);
        const std::vector<std::uint32_t> register15 = written(15);
        ASSERT_FALSE(register15.empty());
        EXPECT_EQ(register15.front() >> 7, row.testMode);
        EXPECT_EQ(register15.back() >> 7, 0u);
        EXPECT_EQ(chipRegister(4), r4);
        EXPECT_EQ(chipRegister(15) & 0x80, 0);
    }
}

TEST_F(OtpTest, ZapVerifyComparesEveryBitButRegister4Bits5And3To0) {
    // The chip's RAM registers as the verify reads them, after it set register 4 for the mode:
    // bits 3..0 set in mode 0, cleared in mode 1.
    auto readRam = [&](std::uint32_t index, RV16_VerifyEnum mode) -> std::uint32_t {
        const std::uint32_t value = chipRegister(static_cast<std::uint8_t>(RV16ZapClass::ramAddress(index)));
        if (index != 4) {
            return value;
        }
        return mode == eRV16_VERIFY_MODE_0 ? value | 0x0F : value & 0xF0;
    };
    // A row per bit of registers 2 and 4, and one bit of every other zap register: the bit in the RAM
    // alone (mode 0) and in the OTP alone (mode 1), the OTP holding the RAM everywhere else.
    struct Row {
        std::uint32_t index;
        std::uint32_t bit;
    };
    std::vector<Row> rows;
    for (std::uint32_t index = 0; index < RV16ZapClass::kZapRegisters; ++index) {
        for (std::uint32_t bit = 0; bit < 8; ++bit) {
            if (index == 2 || index == 4 || bit == index % 8) {
                rows.push_back({index, bit});
            }
        }
    }
    for (const Row& row : rows) {
        const bool compared = !(row.index == 4 && (row.bit == 5 || row.bit < 4));
        const std::uint32_t bit = 1u << row.bit;
        const auto address = static_cast<std::uint8_t>(RV16ZapClass::ramAddress(row.index));
        for (const bool inRam : {true, false}) {
            SCOPED_TRACE(testing::Message() << "register " << int{address} << " bit " << row.bit
                                            << (inRam ? " in the RAM only" : " in the OTP only"));
            const RV16_VerifyEnum mode = inRam ? eRV16_VERIFY_MODE_0 : eRV16_VERIFY_MODE_1;
            setChipRegister(address, static_cast<std::uint8_t>(inRam ? chipRegister(address) | bit
                                                                     : chipRegister(address) & ~bit));
            for (std::uint32_t i = 0; i < RV16ZapClass::kZapRegisters; ++i) {
                sim->setOtp(i, static_cast<std::uint8_t>(readRam(i, mode)));
            }
            sim->setOtp(row.index, static_cast<std::uint8_t>(inRam ? readRam(row.index, mode) & ~bit
                                                                   : readRam(row.index, mode) | bit));
            Zap ramOnly{};
            Zap otpOnly{};
            Zap wantedRam{};
            Zap wantedOtp{};
            (inRam ? wantedRam : wantedOtp)[row.index] = compared ? bit : 0;
            EXPECT_EQ(chip->eZapVerify(mode, ramOnly.data(), otpOnly.data()),
                      compared && !inRam ? eRV16_ZAPPED_BITS_IN_RAM : eRV16_OK);
            EXPECT_EQ(ramOnly, wantedRam);
            EXPECT_EQ(otpOnly, wantedOtp);
        }
    }

    // A different value in every RAM register and every OTP copy: each register is compared with
    // its own copy.
    Zap ram{};
    Zap otp{};
    for (std::uint32_t i = 0; i < RV16ZapClass::kZapRegisters; ++i) {
        ram[i] = 0x40 | i;
        otp[i] = 0x20 | (16 - i);
        setChipRegister(static_cast<std::uint8_t>(RV16ZapClass::ramAddress(i)),
                        static_cast<std::uint8_t>(ram[i]));
        sim->setOtp(i, static_cast<std::uint8_t>(otp[i]));
    }
    Zap wantedRam{};
    Zap wantedOtp{};
    for (std::uint32_t i = 0; i < RV16ZapClass::kZapRegisters; ++i) {
        const std::uint32_t read = readRam(i, eRV16_VERIFY_MODE_1);
        const std::uint32_t mask = i == 4 ? 0xD0 : 0xFF;
        wantedRam[i] = read & ~otp[i] & mask;
        wantedOtp[i] = otp[i] & ~read & mask;
    }
    Zap ramOnly{};
    Zap otpOnly{};
    EXPECT_EQ(chip->eZapVerify(eRV16_VERIFY_MODE_1, ramOnly.data(), otpOnly.data()),
              eRV16_ZAPPED_BITS_IN_RAM);
    EXPECT_EQ(ramOnly, wantedRam);
    EXPECT_EQ(otpOnly, wantedOtp);
    for (std::uint32_t i = 0; i < RV16ZapClass::kZapRegisters; ++i) {
        EXPECT_EQ(image(16 + i), otp[i]) << i;  // the OTP copy lands in the image
    }
}

TEST_F(OtpTest, AutomaticZappingBurnsUntilBothReadSettingsAgree) {
    Zap pattern{};
    Zap otpOnly{};
    sim->setPulsesNeeded(0, 0, 1);
    chip->eSetRegister(0, 0x01, eRV16_WRITE_CHIP);
    sim->setPulsesNeeded(0, 0, 3);
    ASSERT_EQ(chip->eAutomaticZapping(pattern.data(), otpOnly.data()), eRV16_OK);
    EXPECT_EQ(cfg(eRV16_CFG_ZAP_CYCLES), 3u);
    EXPECT_EQ(sim->otp(0, true), 0x01);
    EXPECT_EQ(sim->otp(6, true), 0xFF);
    EXPECT_EQ(chip->eAutomaticZapping(pattern.data(), otpOnly.data()), eRV16_OK);
    EXPECT_EQ(cfg(eRV16_CFG_ZAP_CYCLES), 0u);
    EXPECT_EQ(chip->eAutomaticZapping(nullptr, otpOnly.data()), eRV16_INVALID_VALUE);
}

}  // namespace
