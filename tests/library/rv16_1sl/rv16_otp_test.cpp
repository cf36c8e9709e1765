// OTP programming of the RV16 chip object against simulated RV16 chips with their OTP cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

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
    EXPECT_GE(time.slept(), std::chrono::milliseconds(20));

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
