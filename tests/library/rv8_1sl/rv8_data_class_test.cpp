#include "library/rv8_1sl/rv8_data_class.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using Image = std::array<std::uint32_t, 128>;

Image imageOf(const RV8DataClass& d) {
    Image out{};
    for (std::uint32_t a = 0; a < 128; ++a) {
        d.eGetRamValue(a, &out[a]);
    }
    return out;
}

/// A zero image (register 2 holds the 0x80 the chip's rule forces).
RV8DataClass zeroImage() {
    RV8DataClass d;
    return d;
}

struct Field {
    int param;
    // register → bits of the field in that register
    std::vector<std::pair<int, std::uint32_t>> bits;
};

// Each parameter by the bits it owns (the table of the register image).
const Field kFields[] = {
    {0, {{0, 0xC0}}},
    {1, {{0, 0x3F}}},
    {2, {{1, 0x80}}},
    {3, {{1, 0x7F}}},
    {4, {{2, 0x7F}}},
    {5, {{3, 0x80}}},
    {6, {{3, 0x7F}}},
    {7, {{4, 0x80}}},
    {8, {{4, 0x40}}},
    {9, {{4, 0x20}}},
    {10, {{4, 0x10}}},
    {11, {{4, 0x0F}}},
    {12, {{5, 0x80}}},
    {13, {{5, 0x40}}},
    {14, {{5, 0x30}}},
    {15, {{5, 0x0C}}},
    {16, {{5, 0x03}}},
    {17, {{6, 0x0F}}},
    {18, {{7, 0xFF}}},
    {19, {{8, 0xC0}}},
    {20, {{8, 0x20}}},
    {21, {{6, 0x80}}},
    {22, {{6, 0x70}}},
    {23, {{8, 0x10}}},
    {24, {{8, 0x0C}}},
    {25, {{8, 0x03}}},
    {26, {{9, 0xFF}}},
    {27, {{10, 0xFF}}},
    {28, {{11, 0xFF}}},
    {29, {{12, 0xFF}}},
    {30, {{13, 0xFF}}},
    {31, {{14, 0xFF}}},
    {32, {}},
    {33, {}},
    {34, {{15, 0x80}}},
    {35, {{118, 0xFF}}},
    {36, {{119, 0x80}}},
    {37, {{119, 0x40}}},
    {38, {{119, 0x20}}},
    {39, {{119, 0x10}}},
    {40, {{119, 0x08}}},
    {41, {}},
    {42, {}},
    {43, {{119, 0x01}}},
    {44, {{124, 0x01}}},
    {45, {{125, 0xFF}}},
    {46, {{127, 0xFF}, {126, 0xFF}}},
};

TEST(RV8Image, EveryDefinitionOwnsExactlyItsBits) {
    for (const Field& f : kFields) {
        SCOPED_TRACE(f.param);
        RV8DataClass d = zeroImage();
        const RV8_ParamEnum id = static_cast<RV8_ParamEnum>(f.param);
        const std::uint8_t width = d.paramDef(id).width;
        const std::uint32_t ones = (std::uint32_t{1} << width) - 1u;
        std::uint8_t first = 99;
        std::uint8_t count = 99;
        ASSERT_EQ(d.eSetParam(id, ones, &first, &count), eRV8_OK);
        Image expected = imageOf(zeroImage());
        for (const auto& [reg, mask] : f.bits) {
            expected[reg] |= mask;
        }
        EXPECT_EQ(imageOf(d), expected);
        std::uint32_t value = 0;
        EXPECT_EQ(d.eGetParam(id, &value), eRV8_OK);
        EXPECT_EQ(value, ones);
        if (f.bits.empty()) {
            // Empty definitions accept only 0, report register 0 with count 1.
            EXPECT_EQ(first, 0);
            EXPECT_EQ(count, 1);
            EXPECT_EQ(d.eSetParam(id, 1, &first, &count), eRV8_INVALID_VALUE);
        } else {
            EXPECT_EQ(count, f.bits.size());
            EXPECT_EQ(first, f.bits.back().first);
            EXPECT_EQ(d.eSetParam(id, ones + 1, &first, &count), eRV8_INVALID_VALUE);
            EXPECT_EQ(imageOf(d), expected);
        }
    }
    RV8DataClass d;
    std::uint32_t v = 0;
    EXPECT_EQ(d.eSetParam(static_cast<RV8_ParamEnum>(47), 0, nullptr, nullptr), eRV8_INVALID_PARAMETER);
    EXPECT_EQ(d.eGetParam(static_cast<RV8_ParamEnum>(47), &v), eRV8_INVALID_PARAMETER);
}

TEST(RV8Image, EdgeCasesOfTheParameters) {
    RV8DataClass d;
    std::uint8_t first = 0;
    std::uint8_t count = 0;
    ASSERT_EQ(d.eSetParam(eRV8_PARAM_46, 0x1234, &first, &count), eRV8_OK);
    EXPECT_EQ(imageOf(d)[127], 0x12u);
    EXPECT_EQ(imageOf(d)[126], 0x34u);
    EXPECT_EQ(first, 126);
    EXPECT_EQ(count, 2);

    d.eSetRamValue(4, 0xA0, false);
    EXPECT_EQ(d.eSetParam(eRV8_PARAM_11, 16, &first, &count), eRV8_INVALID_VALUE);
    ASSERT_EQ(d.eSetParam(eRV8_PARAM_11, 15, &first, &count), eRV8_OK);
    EXPECT_EQ(imageOf(d)[4], 0xAFu);
    EXPECT_EQ(first, 4);
    EXPECT_EQ(count, 1);

    EXPECT_EQ(d.eSetParam(eRV8_PARAM_4, 0, &first, &count), eRV8_OK);
    EXPECT_EQ(imageOf(d)[2], 0x80u);  // bit 7 forced

    d.eSetRamValue(15, 0x01, false);
    EXPECT_EQ(d.eSetParam(eRV8_PARAM_34, 1, &first, &count), eRV8_OK);
    EXPECT_EQ(imageOf(d)[15], 0x81u);
}

TEST(RV8Image, CorrectionsAndTheirMarks) {
    RV8DataClass d;
    std::uint32_t flags[128];
    EXPECT_EQ(d.eSetRamValue(2, 0x00, true), eRV8_CORRECTED_REGISTERS);
    EXPECT_EQ(d.eSetRamValue(15, 0xFF, true), eRV8_CORRECTED_REGISTERS);
    EXPECT_EQ(imageOf(d)[2], 0x80u);
    EXPECT_EQ(imageOf(d)[15], 0x81u);
    d.eGetCorrectedRegisters(flags);
    for (int r = 0; r < 128; ++r) {
        EXPECT_EQ(flags[r], (r == 2 || r == 15) ? 1u : 0u) << r;
    }
    // An unmarked correction touches no flag; a marked correct store clears it.
    EXPECT_EQ(d.eSetRamValue(15, 0x02, false), eRV8_CORRECTED_REGISTERS);
    EXPECT_EQ(d.eSetRamValue(2, 0x85, true), eRV8_OK);
    d.eGetCorrectedRegisters(flags);
    EXPECT_EQ(flags[2], 0u);
    EXPECT_EQ(flags[15], 1u);
}

TEST(RV8Image, AddressesAndValuesAreCheckedWhole) {
    RV8DataClass d;
    const Image before = imageOf(d);
    std::uint32_t v = 77;
    // 261 would be register 5 if the address were narrowed to a byte; the address is checked first.
    for (const std::uint32_t address : {128u, 261u, 0xFFFFFFFFu}) {
        EXPECT_EQ(d.eSetRamValue(address, 1, true), eRV8_INVALID_ADDRESS);
        EXPECT_EQ(d.eSetRamValue(address, 0x100, true), eRV8_INVALID_ADDRESS);
        EXPECT_EQ(d.eGetRamValue(address, &v), eRV8_INVALID_ADDRESS);
    }
    EXPECT_EQ(v, 77u);
    // Image values are bytes: a wider value is refused and nothing stored.
    EXPECT_EQ(d.eSetRamValue(5, 0x100, false), eRV8_INVALID_VALUE);
    EXPECT_EQ(imageOf(d), before);
}

TEST(RV8Image, ZapParametersReadTheOtpCopy) {
    RV8DataClass d;
    d.eSetRamValue(16, 0x2A, false);  // OTP copy of register 0
    d.eSetRamValue(28, 0x5C, false);  // of register 12
    d.eSetRamValue(29, 0x11, false);  // of register 125
    d.eSetRamValue(30, 0x34, false);  // of register 126
    d.eSetRamValue(31, 0x12, false);  // of register 127
    d.eSetRamValue(30, 0x34, false);
    d.eSetRamValue(15, 0x80, false);  // register 15: no OTP cells
    std::uint32_t v = 0;
    EXPECT_EQ(d.eGetZapParam(eRV8_PARAM_1, &v), eRV8_OK);
    EXPECT_EQ(v, 0x2Au);
    EXPECT_EQ(d.eGetZapParam(eRV8_PARAM_29, &v), eRV8_OK);
    EXPECT_EQ(v, 0x5Cu);
    // Registers 125..127 read their copies through the zap register index (29..31).
    EXPECT_EQ(d.eGetZapParam(eRV8_PARAM_45, &v), eRV8_OK);
    EXPECT_EQ(v, 0x11u);
    EXPECT_EQ(d.eGetZapParam(eRV8_PARAM_46, &v), eRV8_OK);
    EXPECT_EQ(v, 0x1234u);
    // Registers without OTP cells (13..15, 118..124) read 0.
    for (const auto p : {eRV8_PARAM_30, eRV8_PARAM_34, eRV8_PARAM_35, eRV8_PARAM_43, eRV8_PARAM_44}) {
        v = 9;
        EXPECT_EQ(d.eGetZapParam(p, &v), eRV8_OK);
        EXPECT_EQ(v, 0u) << p;
    }
    EXPECT_EQ(d.eGetZapParam(static_cast<RV8_ParamEnum>(47), &v), eRV8_INVALID_PARAMETER);
}

TEST(RV8Image, EveryZapParameterReadsTheOtpCopyOfItsRegisters) {
    // The OTP copy of register r lies at r + 16 for registers 0..12 and at the zap register index
    // + 16 for 125..127 (29..31); the parameters of registers without OTP cells read 0. The
    // registers with OTP cells hold 0, every other register 0x55 or 0xAA, neighbours the other
    // one; then the other way round: a bit read from another register than its own shows in one of
    // the two.
    for (const std::uint32_t odd : {0xAAu, 0x55u}) {
        SCOPED_TRACE(testing::Message() << "odd registers " << odd);
        RV8DataClass d;
        for (std::uint32_t a = 0; a < 128; ++a) {
            d.eSetRamValue(a, a <= 12 || a >= 125 ? 0 : (a % 2 != 0 ? odd : 0xFF ^ odd), false);
        }
        const Image img = imageOf(d);
        for (const Field& f : kFields) {
            SCOPED_TRACE(testing::Message() << "parameter " << f.param);
            std::uint32_t expected = 0;
            for (const auto& [reg, mask] : f.bits) {
                for (int b = 7; b >= 0; --b) {
                    if ((mask >> b) & 1u) {
                        const bool cells = reg <= 12 || reg >= 125;
                        const int copy = reg <= 12 ? reg + 16 : reg - 96;
                        expected = expected << 1 | (cells ? (img[copy] >> b) & 1u : 0u);
                    }
                }
            }
            std::uint32_t value = 0xDEADBEEF;
            EXPECT_EQ(d.eGetZapParam(static_cast<RV8_ParamEnum>(f.param), &value), eRV8_OK);
            EXPECT_EQ(value, expected);
        }
    }
}

TEST(RV8Image, ConfigurationDefaultsStoresAndBackups) {
    RV8DataClass d;
    const std::uint32_t defaults[14] = {0, 0, 0, 0, 0, 0, 1, 4, 99, 10, 0, 0, 1, 1};
    for (std::uint32_t id = 0; id < 14; ++id) {
        std::uint32_t v = 12345;
        EXPECT_EQ(d.eGetCfgValue(static_cast<RV8_ConfigDataEnum>(id), &v), eRV8_OK);
        EXPECT_EQ(v, defaults[id]) << id;
    }
    std::uint32_t v = 12345;
    EXPECT_EQ(d.eGetCfgValue(static_cast<RV8_ConfigDataEnum>(14), &v), eRV8_INVALID_PARAMETER);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(d.eSetCfgValue(static_cast<RV8_ConfigDataEnum>(14), 1), eRV8_INVALID_PARAMETER);

    const std::int32_t calDefaults[6] = {4, 99, 0, 4096, 1, 1};
    for (std::uint32_t id = 0; id < 6; ++id) {
        std::int32_t c = 0;
        EXPECT_EQ(d.eGetCalCfg(static_cast<RV8_CalCfgEnum>(id), &c), eRV8_OK);
        EXPECT_EQ(c, calDefaults[id]);
    }
    EXPECT_EQ(d.eSetCalCfg(static_cast<RV8_CalCfgEnum>(6), 1), eRV8_INVALID_PARAMETER);

    // Slave id and count select data channels: bounded at the store, the old value kept.
    EXPECT_EQ(d.eSetCfgValue(eRV8_SENSID, 8), eRV8_INVALID_VALUE);
    EXPECT_EQ(d.eSetCfgValue(eRV8_SLAVECOUNT, 9), eRV8_INVALID_VALUE);
    EXPECT_EQ(d.eSetCfgValue(eRV8_SENSID, 7), eRV8_OK);
    EXPECT_EQ(d.eSetCfgValue(eRV8_SLAVECOUNT, 8), eRV8_OK);
    d.eGetCfgValue(eRV8_SENSID, &v);
    EXPECT_EQ(v, 7u);

    // Storing value 8 (or 7) asks for a full set-up: internal value 1.
    std::uint32_t pending = 0;
    EXPECT_EQ(d.eSetCfgValue(eRV8_FREQ_AGS, 40), eRV8_OK);
    d.eGetInternalValue(eConfigPending, &pending);
    EXPECT_EQ(pending, 1u);

    // The backup of ids 7 and 8 sets internal value 0 (the recorded mode), not internal value 1,
    // as the chip library always did.
    RV8DataClass b;
    std::uint32_t mode = 0;
    EXPECT_EQ(b.eSetCfgBck(eRV8_FREQS, 9), eRV8_OK);
    b.eGetInternalValue(eConfigMode, &mode);
    b.eGetInternalValue(eConfigPending, &pending);
    EXPECT_EQ(mode, 1u);
    EXPECT_EQ(pending, 0u);
    EXPECT_EQ(b.eGetCfgBck(eRV8_FREQS, &v), eRV8_OK);
    EXPECT_EQ(v, 9u);
    // The backups start at 0.
    EXPECT_EQ(b.eGetCfgBck(eRV8_FREQ_AGS, &v), eRV8_OK);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(b.eGetParamBck(eRV8_PARAM_18, &v), eRV8_OK);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(b.eSetInternalValue(static_cast<InternalValueEnum>(6), 1), eRV8_INVALID_PARAMETER);
}

}  // namespace
