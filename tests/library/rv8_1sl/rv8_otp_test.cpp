// OTP programming of the RV8 chip object against simulated RV8 chips.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "library/rv8_1sl/chip_fixture.h"

namespace {

using test_support::Rv8ChipTest;
using Results = std::array<std::uint32_t, RV8_ZAP_RESULTS>;

constexpr std::uint32_t kSentinel = 0xDEADBEEF;

class Rv8Otp : public Rv8ChipTest {
public:
    void SetUp() override { prepare(); }
    /// A selected chip whose OTP already holds what the image holds after the parameter read
    /// (register 2 reads 0x80 on a fresh chip).
    void prepare() {
        sim_rv8_set_otp(0, 2, 0x80);
        select();
        results.fill(0);
        results[16] = kSentinel;
    }
    /// Writes a register of the image and the chip.
    void set(std::uint32_t address, std::uint32_t value) {
        ASSERT_EQ(chip->eSetRegister(address, value, eRV8_WRITE_CHIP), eRV8_OK) << address;
    }
    std::uint32_t pulses() const {
        std::uint32_t n = 0;
        sim_rv8_pulse_count(0, &n);
        return n;
    }
    std::uint8_t otp(unsigned index, int high = 1) const {
        std::uint8_t v = 0;
        sim_rv8_get_otp(0, index, high, &v);
        return v;
    }
    std::uint32_t cycles() {
        std::uint32_t n = 0;
        chip->eGetNumberOfZapCycles(&n);
        return n;
    }

    Results results{};
};

TEST_F(Rv8Otp, ScenarioTable) {
    struct Row {
        const char* name;
        std::function<void(Rv8Otp&)> arrange;
        std::uint32_t maxCycles;
        RV8_ErrorEnum result;
        std::uint32_t cyclesUsed;
        bool anyPulse;
    };
    const Row rows[] = {
        {"OTP equal to the image", [](Rv8Otp&) {}, 10, eRV8_OK, 1, false},
        {"maxCycles 0 with bits to burn", [](Rv8Otp& t) { t.set(9, 0x11); }, 0, eRV8_ROM_VERIFY_FAILED, 0,
         false},
        {"image 0x81 over OTP 0x82",
         [](Rv8Otp& t) {
             sim_rv8_set_otp(0, 9, 0x82);
             t.set(9, 0x81);
         },
         10, eRV8_ZAPPED_BITS_IN_RAM, 0, false},
        {"image 0x04 over OTP 0x03",
         [](Rv8Otp& t) {
             sim_rv8_set_otp(0, 9, 0x03);
             t.set(9, 0x04);
         },
         10, eRV8_ZAPPED_BITS_IN_RAM, 0, false},
        {"image 0x83 over OTP 0x82",
         [](Rv8Otp& t) {
             sim_rv8_set_otp(0, 9, 0x82);
             t.set(9, 0x83);
         },
         10, eRV8_OK, 1, true},
        {"chip register 12 differs",
         [](Rv8Otp& t) {
             t.set(12, 0x10);
             sim_biss_set_register(0, 12, 0x20);
         },
         10, eRV8_RAM_VERIFY_FAILED, 0, false},
        {"no zap voltage",
         [](Rv8Otp& t) {
             t.set(9, 0x11);
             sim_rv8_set_zap_supply(0, 0, 0, 0);
         },
         10, eRV8_ZAP_VOLTAGE, 1, true},
        {"pulse lost",
         [](Rv8Otp& t) {
             t.set(9, 0x11);
             sim_rv8_set_zap_supply(0, 1, 1, 0);
         },
         10, eRV8_ZAP_WRITE_FAILED, 1, true},
        {"weak bit of 3 pulses in 3 cycles",
         [](Rv8Otp& t) {
             t.set(9, 0x01);
             sim_rv8_set_weak_bit(0, 9, 0, 3);
         },
         3, eRV8_OK, 3, true},
        {"a bit that never burns",
         [](Rv8Otp& t) {
             t.set(9, 0x01);
             sim_rv8_set_weak_bit(0, 9, 0, 255);
         },
         3, eRV8_ROM_VERIFY_FAILED, 3, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sim_biss_reset();
        sim_rv8_attach(0);
        chip = std::make_unique<RV8>(std::make_unique<test_support::BusBiss>(sim::biss::defaultBus(), link));
        chip->eOpen();
        prepare();
        row.arrange(*this);
        chip->data().eSetCfgValue(eRV8_ZAP_MAXCYCLES, row.maxCycles);
        const std::uint32_t pulsesBefore = pulses();
        results.fill(0);
        results[16] = kSentinel;
        EXPECT_EQ(chip->eZap(results.data()), row.result);
        EXPECT_EQ(cfg(eRV8_ZAP_CYCLES), row.cyclesUsed);
        EXPECT_EQ(pulses() > pulsesBefore, row.anyPulse);
        EXPECT_EQ(results[16], kSentinel);
        if (row.cyclesUsed == 0) {
            std::uint32_t n = 99;
            EXPECT_EQ(chip->eGetNumberOfZapCycles(&n), eRV8_INVALID_VALUE);
            EXPECT_EQ(n, 99u);
        } else {
            EXPECT_EQ(cycles(), row.cyclesUsed);
        }
        if (row.result != eRV8_RAM_VERIFY_FAILED && row.result != eRV8_ZAPPED_BITS_IN_RAM) {
            // The RAM registers hold the image again, whatever happened.
            for (std::uint32_t r : {0u, 9u, 12u, 125u, 127u}) {
                EXPECT_EQ(chipRegister(static_cast<std::uint8_t>(r)), image(r)) << r;
            }
        }
    }
}

TEST_F(Rv8Otp, ProgrammingBurnsTheImageAndFillsTheResults) {
    set(9, 0x83);
    set(125, 0x5A);
    chip->data().eSetCfgValue(eRV8_ZAP_MAXCYCLES, 10);
    EXPECT_EQ(chip->eZap(results.data()), eRV8_OK);
    EXPECT_EQ(otp(9), 0x83);
    EXPECT_EQ(otp(13), 0x5A);
    // Low verify in 0..15, high verify in 17..32 by zap index; entry 16 untouched.
    EXPECT_EQ(results[9], 0x83u);
    EXPECT_EQ(results[13], 0x5Au);
    EXPECT_EQ(results[17 + 9], 0x83u);
    EXPECT_EQ(results[17 + 13], 0x5Au);
    EXPECT_EQ(results[16], kSentinel);
    std::uint32_t toZap[16] = {};
    std::uint32_t against[16] = {};
    EXPECT_EQ(chip->eZapVerify(0, toZap, against), eRV8_OK);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(toZap[i], 0u) << i;
    }
}

TEST_F(Rv8Otp, BitByBitPulseCounts) {
    set(9, 0x08);  // only bit 3 to burn
    chip->data().eSetCfgValue(eRV8_ZAP_ADVANCED, 1);
    chip->data().eSetCfgValue(eRV8_ZAP_MAXCYCLES, 2);
    sim_rv8_set_weak_bit(0, 9, 3, 2);  // needs a second cycle
    const std::uint32_t before = pulses();
    EXPECT_EQ(chip->eZap(results.data()), eRV8_OK);
    // First cycle: no pulse for bits 7..4, one for each of bits 3..0; then eight per cycle.
    EXPECT_EQ(pulses() - before, 4u + 8u);
    EXPECT_EQ(cycles(), 2u);
}

TEST_F(Rv8Otp, VerifyMasksAndZapEx) {
    set(2, 0x80);
    set(4, 0x05);
    sim_rv8_set_otp(0, 2, 0x01);  // a zapped bit the RAM does not have
    std::uint32_t toZap[16] = {};
    std::uint32_t against[16] = {};
    EXPECT_EQ(chip->eZapVerify(1, toZap, against), eRV8_ZAPPED_BITS_IN_RAM);
    EXPECT_EQ(against[2], 0x01u);
    EXPECT_EQ(chipRegister(4), 0x05);  // register 4 back
    EXPECT_EQ(param(eRV8_PARAM_34), 0u);
    // Bit 7 of register 2 and the low nibble of register 4 are not compared.
    sim_biss_reset();
    sim_rv8_attach(0);
    prepare();
    sim_rv8_set_otp(0, 4, 0x0F);
    EXPECT_EQ(chip->eZapVerify(3, toZap, against), eRV8_OK);
    EXPECT_EQ(against[4], 0u);

    // ZapEx: an all-zero pattern writes nothing and fires nothing.
    const std::uint32_t zero[16] = {};
    const std::uint32_t before = pulses();
    EXPECT_EQ(chip->eZapping(zero), eRV8_OK);
    EXPECT_EQ(pulses(), before);
    std::uint32_t pattern[16] = {};
    pattern[5] = 0x02;
    EXPECT_EQ(chip->eZapping(pattern), eRV8_OK);
    EXPECT_EQ(otp(5) & 0x02, 0x02);
    sim_rv8_set_zap_supply(0, 0, 0, 0);
    pattern[5] = 0x04;
    EXPECT_EQ(chip->eZapping(pattern), eRV8_ZAP_VOLTAGE);
    sim_rv8_set_zap_supply(0, 1, 1, 0);
    EXPECT_EQ(chip->eZapping(pattern), eRV8_ZAP_WRITE_FAILED);
    EXPECT_EQ(chipRegister(5), image(5));
}

TEST_F(Rv8Otp, APatternWriteFailingPartWayIsTakenBack) {
    set(9, 0x11);
    set(126, 0x22);
    // The second pattern write (registers 125..127) fails: registers 0..12 hold the image again.
    failCalls("WriteSlaveRegister 0 0 125", 15);
    EXPECT_EQ(chip->eZap(results.data()), eRV8_COMM_FAILED);
    link->fault = nullptr;
    EXPECT_EQ(chipRegister(9), 0x11);
    EXPECT_EQ(chipRegister(126), 0x22);
    // A failed access in ZapEx restores as well.
    std::uint32_t pattern[16] = {};
    pattern[9] = 0x01;
    failCalls("WriteSlaveRegister 0 0 15 1", 15);
    EXPECT_EQ(chip->eZapping(pattern), eRV8_COMM_FAILED);
    link->fault = nullptr;
    EXPECT_EQ(chipRegister(9), 0x11);
}

}  // namespace
