// OTP programming of the RV8 chip object against simulated RV8 chips.
#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "library/rv8_1sl/chip_fixture.h"
#include "library/rv8_1sl/rv8_zap_class.h"
#include "sim/biss/personalities/rv8/rv8_chip.h"

namespace {

using test_support::Rv8ChipTest;
using Results = std::array<std::uint32_t, RV8_ZAP_RESULTS>;
using Zap = std::array<std::uint32_t, RV8ZapClass::kZapRegisters>;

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
    /// A freshly powered chip and a new chip object, prepared.
    void fresh() {
        sim_biss_reset();
        sim_rv8_attach(0);
        chip = std::make_unique<RV8>(std::make_unique<test_support::BusBiss>(sim::biss::defaultBus(), link));
        chip->eOpen();
        prepare();
    }
    /// Puts the image (as it is) into the OTP cells, so that nothing is left to burn.
    void otpHoldsTheImage() {
        for (std::uint32_t i = 0; i < RV8ZapClass::kZapRegisters; ++i) {
            sim_rv8_set_otp(0, i, static_cast<std::uint8_t>(image(RV8ZapClass::ramAddress(i))));
        }
    }
    RV8_ErrorEnum zap(std::uint32_t maxCycles, bool bitwise = false) {
        chip->data().eSetCfgValue(eRV8_ZAP_MAXCYCLES, maxCycles);
        chip->data().eSetCfgValue(eRV8_ZAP_ADVANCED, bitwise ? 1 : 0);
        results.fill(0);
        results[16] = kSentinel;
        return chip->eZap(results.data());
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

TEST_F(Rv8Otp, ZapRunComparesEveryBitOfItsRegisters) {
    // A row per bit of registers 2, 4 and 10, among them the bits the verify export leaves out
    // and those another chip of the family does not compare in its run. Each run differs from one
    // with the OTP holding the image in that bit alone, in each of the three comparisons of a run:
    // the OTP holds the bit and the image does not (the pre-zap check: 31; the image always holds
    // register 2 bit 7); the image holds it and its cell never reads 1 at the high read level (the
    // high verify: 18 after the last cycle); the image holds it and no cycle is run (the low
    // verify alone: 18).
    for (const std::uint32_t address : {2u, 4u, 10u}) {
        for (std::uint32_t n = 0; n < 8; ++n) {
            SCOPED_TRACE(testing::Message() << "register " << address << " bit " << n);
            const std::uint32_t bit = 1u << n;
            if (!(address == 2 && n == 7)) {
                fresh();
                set(address, image(address) & ~bit);
                otpHoldsTheImage();
                sim_rv8_set_otp(0, address, static_cast<std::uint8_t>(image(address) | bit));
                EXPECT_EQ(zap(2), eRV8_ZAPPED_BITS_IN_RAM) << "OTP only";
                EXPECT_EQ(pulses(), 0u);
            }
            fresh();
            set(address, image(address) | bit);
            otpHoldsTheImage();
            sim_rv8_set_otp(0, address, static_cast<std::uint8_t>(image(address) & ~bit));
            sim_rv8_set_weak_bit(0, address, n, 255);
            EXPECT_EQ(zap(2), eRV8_ROM_VERIFY_FAILED) << "weak at the high level";
            EXPECT_EQ(cycles(), 2u);
            EXPECT_EQ(otp(address, 0), image(address));  // burnt all the same

            fresh();
            set(address, image(address) | bit);
            otpHoldsTheImage();
            sim_rv8_set_otp(0, address, static_cast<std::uint8_t>(image(address) & ~bit));
            EXPECT_EQ(zap(0), eRV8_ROM_VERIFY_FAILED) << "no cycle";
            EXPECT_EQ(pulses(), 0u);
        }
    }
}

TEST_F(Rv8Otp, EachZapRegisterIsComparedWithItsOwnOtpCopy) {
    // Image and OTP copy of zap registers 0..15 (registers 0..12 and 125..127; OTP copies 16..31).
    // Every OTP value differs from every other, and each register still needs a bit that its
    // neighbours' OTP copies hold: a copy read from a neighbour's address would give another
    // pattern, and bits left to a second cycle.
    constexpr Zap kImage = {0x03, 0x17, 0x8E, 0x3D, 0x6B, 0x57, 0x6E, 0x7D,
                            0x8B, 0x97, 0xAE, 0xBD, 0xCB, 0xD7, 0xEE, 0xFC};
    constexpr Zap kOtp = {0x01, 0x12, 0x84, 0x38, 0x61, 0x52, 0x64, 0x78,
                          0x81, 0x92, 0xA4, 0xB8, 0xC1, 0xD2, 0xE4, 0xF8};
    for (const bool bitwise : {false, true}) {
        SCOPED_TRACE(bitwise ? "bit by bit" : "whole bytes");
        fresh();
        for (std::uint32_t i = 0; i < kImage.size(); ++i) {
            set(RV8ZapClass::ramAddress(i), kImage[i]);
            sim_rv8_set_otp(0, i, static_cast<std::uint8_t>(kOtp[i]));
        }
        clearLog();
        ASSERT_EQ(zap(10, bitwise), eRV8_OK);
        EXPECT_EQ(cycles(), 1u);
        if (!bitwise) {
            // The patterns written: RAM AND NOT OTP, registers 0..12 in one access, then 125..127.
            std::string low = "WriteSlaveRegister 0 0 0";
            std::string high = "WriteSlaveRegister 0 0 125";
            for (std::uint32_t i = 0; i < kImage.size(); ++i) {
                std::string& line = i < 13 ? low : high;
                line += ' ';
                line += std::to_string(kImage[i] & ~kOtp[i] & 0xFF);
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
            EXPECT_EQ(otp(i), kImage[i]) << i;
            EXPECT_EQ(results[i], kImage[i]) << i;
            EXPECT_EQ(results[17 + i], kImage[i]) << i;
            EXPECT_EQ(chipRegister(static_cast<std::uint8_t>(RV8ZapClass::ramAddress(i))), kImage[i]) << i;
        }
        EXPECT_EQ(results[16], kSentinel);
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

TEST_F(Rv8Otp, VerifyComparesEveryBitButRegister2Bit7AndRegister4Bits3To0) {
    // The chip's RAM registers as the verify reads them, after it set register 4 for the mode:
    // bits 3..0 set in mode 0, cleared in mode 1.
    auto readRam = [&](std::uint32_t index, std::uint32_t mode) -> std::uint32_t {
        const std::uint32_t value = chipRegister(static_cast<std::uint8_t>(RV8ZapClass::ramAddress(index)));
        if (index != 4) {
            return value;
        }
        return mode == 0 ? value | 0x0F : value & 0xF0;
    };
    // A row per bit of registers 2 and 4, and one bit of every other zap register: the bit in the RAM
    // alone (mode 0) and in the OTP alone (mode 1), the OTP holding the RAM everywhere else.
    struct Row {
        std::uint32_t index;
        std::uint32_t bit;
    };
    std::vector<Row> rows;
    for (std::uint32_t index = 0; index < RV8ZapClass::kZapRegisters; ++index) {
        for (std::uint32_t bit = 0; bit < 8; ++bit) {
            if (index == 2 || index == 4 || bit == index % 8) {
                rows.push_back({index, bit});
            }
        }
    }
    for (const Row& row : rows) {
        const bool compared = !(row.index == 2 && row.bit == 7) && !(row.index == 4 && row.bit < 4);
        const std::uint32_t bit = 1u << row.bit;
        const auto address = static_cast<std::uint8_t>(RV8ZapClass::ramAddress(row.index));
        for (const bool inRam : {true, false}) {
            SCOPED_TRACE(testing::Message() << "register " << int{address} << " bit " << row.bit
                                            << (inRam ? " in the RAM only" : " in the OTP only"));
            const std::uint32_t mode = inRam ? 0 : 1;
            sim_biss_set_register(0, address,
                                  static_cast<std::uint8_t>(inRam ? chipRegister(address) | bit
                                                                  : chipRegister(address) & ~bit));
            for (std::uint32_t i = 0; i < RV8ZapClass::kZapRegisters; ++i) {
                sim_rv8_set_otp(0, i, static_cast<std::uint8_t>(readRam(i, mode)));
            }
            sim_rv8_set_otp(0, row.index,
                            static_cast<std::uint8_t>(inRam ? readRam(row.index, mode) & ~bit
                                                            : readRam(row.index, mode) | bit));
            Zap toZap{};
            Zap against{};
            Zap wantedToZap{};
            Zap wantedAgainst{};
            (inRam ? wantedToZap : wantedAgainst)[row.index] = compared ? bit : 0;
            EXPECT_EQ(chip->eZapVerify(mode, toZap.data(), against.data()),
                      compared && !inRam ? eRV8_ZAPPED_BITS_IN_RAM : eRV8_OK);
            EXPECT_EQ(toZap, wantedToZap);
            EXPECT_EQ(against, wantedAgainst);
        }
    }

    // A different value in every RAM register and every OTP copy: each register is compared with
    // its own copy.
    Zap ram{};
    Zap otpCopy{};
    for (std::uint32_t i = 0; i < RV8ZapClass::kZapRegisters; ++i) {
        ram[i] = 0x40 | i;
        otpCopy[i] = 0x20 | (15 - i);
        sim_biss_set_register(0, static_cast<std::uint8_t>(RV8ZapClass::ramAddress(i)),
                              static_cast<std::uint8_t>(ram[i]));
        sim_rv8_set_otp(0, i, static_cast<std::uint8_t>(otpCopy[i]));
    }
    Zap wantedToZap{};
    Zap wantedAgainst{};
    for (std::uint32_t i = 0; i < RV8ZapClass::kZapRegisters; ++i) {
        const std::uint32_t read = readRam(i, 1);
        const std::uint32_t mask = i == 2 ? 0x7F : i == 4 ? 0xF0 : 0xFF;
        wantedToZap[i] = read & ~otpCopy[i] & mask;
        wantedAgainst[i] = otpCopy[i] & ~read & mask;
    }
    Zap toZap{};
    Zap against{};
    EXPECT_EQ(chip->eZapVerify(1, toZap.data(), against.data()), eRV8_ZAPPED_BITS_IN_RAM);
    EXPECT_EQ(toZap, wantedToZap);
    EXPECT_EQ(against, wantedAgainst);
    for (std::uint32_t i = 0; i < RV8ZapClass::kZapRegisters; ++i) {
        EXPECT_EQ(image(16 + i), otpCopy[i]) << i;  // the OTP copy lands in the image
    }
}

TEST_F(Rv8Otp, VerifyReadsUnderTheSettingOfItsMode) {
    // Register 4 and the test-mode bit (parameter 34, register 15 bit 7) by mode while the verify
    // reads, and as they were afterwards.
    struct Row {
        std::uint32_t mode;
        std::uint32_t register4;
        std::uint32_t testMode;
    };
    constexpr std::uint32_t r4 = 0x35;
    const Row rows[] = {{0, r4 | 0x0F, 0}, {1, r4 & 0xF0, 0}, {2, (r4 & 0xF0) | 0x08, 1}, {3, r4 & 0xF0, 0}};
    auto written = [&](std::uint32_t address) {
        std::vector<std::uint32_t> values;
        for (const std::string& c : calls("WriteSlaveRegister 0 0 " + std::to_string(address) + " ")) {
            values.push_back(static_cast<std::uint32_t>(std::stoul(c.substr(c.rfind(' ') + 1))));
        }
        return values;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << row.mode);
        sim_biss_set_register(0, 4, r4);
        clearLog();
        Zap toZap{};
        Zap against{};
        chip->eZapVerify(row.mode, toZap.data(), against.data());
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

TEST_F(Rv8Otp, TheRunTakesAPulseWithItsSuccessBitWhateverTheFaultBit) {
    // The status after a pulse: bit 0 (parameter 43) success, bit 7 (parameter 36) zap-voltage
    // fault.
    struct Row {
        std::uint8_t status;
        RV8_ErrorEnum result;
    };
    const Row rows[] = {
        {0x01, eRV8_OK},
        {0x81, eRV8_OK},
        {0x80, eRV8_ZAP_VOLTAGE},
        {0x00, eRV8_ZAP_WRITE_FAILED},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "status " << int{row.status});
        fresh();
        set(9, 0x11);
        auto* rv8 = sim::biss::rvChipAt<sim::biss::Rv8Chip>(sim::biss::defaultBus(), 0);
        ASSERT_NE(rv8, nullptr);
        rv8->forceStatusAfterNextPulse(row.status);
        EXPECT_EQ(zap(1), row.result);
        EXPECT_EQ(pulses(), 1u);
        EXPECT_EQ(chipRegister(9), 0x11);
    }
}

TEST_F(Rv8Otp, ZapExGoesOnOnlyAfterAPulseThatSucceededWithoutAVoltageFault) {
    // The status after a pulse: bit 0 success, bit 7 zap-voltage fault.
    struct Row {
        std::uint8_t status;
        RV8_ErrorEnum result;
        std::uint32_t pulses;
    };
    const Row rows[] = {
        {0x01, eRV8_OK, 2},
        {0x81, eRV8_ZAP_WRITE_FAILED, 1},
        {0x80, eRV8_ZAP_VOLTAGE, 1},
        {0x00, eRV8_ZAP_WRITE_FAILED, 1},
    };
    Zap pattern{};
    pattern[3] = 0x81;  // two passes: bit 7 and bit 0
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "status " << int{row.status});
        auto* rv8 = sim::biss::rvChipAt<sim::biss::Rv8Chip>(sim::biss::defaultBus(), 0);
        ASSERT_NE(rv8, nullptr);
        rv8->forceStatusAfterNextPulse(row.status);
        const std::uint32_t before = pulses();
        const auto slept = time.slept();
        EXPECT_EQ(chip->eZapping(pattern.data()), row.result);
        EXPECT_EQ(pulses() - before, row.pulses);
        EXPECT_EQ(time.slept() - slept, std::chrono::milliseconds(10) * row.pulses);  // 10 ms a pulse
        EXPECT_EQ(chipRegister(3), image(3));
    }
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
