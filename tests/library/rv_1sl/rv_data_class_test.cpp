/*
 * Tests the in-memory image of the chip's 128 registers and the 51 parameters laid over it as bit
 * fields. A table written out here is the yardstick for the parameter definitions, for the proof
 * that no two parameters share a bit, and for the reads of the OTP copies. Tests start from a
 * fresh RVDataClass and judge a call by its status and by the image read back afterwards.
 * Configuration and calibration values, which are addressed by id and not by register, are tested
 * last.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "library/rv_1sl/rv_data_class.h"

namespace {

// Takes the image as a value, so a test can hold a copy from before a call and compare it with one
// from after. The status is ignored because addresses 0 to 127 are valid.
std::array<std::uint32_t, 128> imageOf(const RVDataClass& d) {
    std::array<std::uint32_t, 128> out{};
    for (std::uint32_t a = 0; a < 128; ++a) {
        d.eGetRamValue(a, &out[a]);
    }
    return out;
}

// The parameter table: register, most significant bit, width (0: no bits).
struct Def {
    // Register that holds the most significant bit. A field that runs past bit 0 goes on at bit 7
    // of the next lower register, so {127, 7, 16} covers 127 and then 126.
    int reg;
    int msb;
    int width;
};
// The row index is the numeric value of RV_ParamEnum, so rows must stay in enum order and the ones
// without bits must keep their place.
constexpr Def kTable[51] = {
    {0, 7, 2},   {0, 5, 6},   {1, 7, 1},    {1, 6, 7},   {2, 6, 7},  {3, 7, 1},   {3, 6, 7},   {4, 7, 1},
    {4, 6, 1},   {4, 4, 1},   {4, 3, 4},    {5, 7, 1},   {5, 6, 1},  {5, 5, 2},   {5, 3, 2},   {5, 1, 2},
    {6, 7, 8},   {7, 7, 8},   {8, 7, 2},    {8, 5, 1},   {8, 4, 1},  {8, 3, 1},   {8, 2, 1},   {8, 1, 2},
    {9, 7, 8},   {10, 7, 7},  {10, 0, 1},   {11, 7, 8},  {12, 7, 8}, {13, 7, 8},  {14, 7, 8},  {0, 0, 0},
    {0, 0, 0},   {15, 0, 1},  {0, 0, 0},    {0, 0, 0},   {0, 0, 0},  {118, 7, 8}, {119, 7, 1}, {119, 6, 1},
    {119, 5, 1}, {119, 4, 1}, {119, 3, 1},  {119, 0, 1}, {0, 0, 0},  {0, 0, 0},   {0, 0, 0},   {0, 0, 0},
    {124, 0, 1}, {125, 7, 8}, {127, 7, 16},
};

// Compares the class's own definitions with the table, so the tests below can work out their
// expectations from the table alone.
TEST(RVDataClass, ParameterDefinitionsAreThoseOfTheChip) {
    const RVDataClass d;
    for (int p = 0; p < 51; ++p) {
        const auto& def = d.paramDef(static_cast<RV_ParamEnum>(p));
        EXPECT_EQ(def.reg, kTable[p].reg) << p;
        EXPECT_EQ(def.msb, kTable[p].msb) << p;
        EXPECT_EQ(def.width, kTable[p].width) << p;
    }
}

TEST(RVDataClass, EveryParameterTouchesItsOwnBitsOnly) {
    // Collects the bits claimed so far, per register. A bit claimed twice shows up at the later of
    // the two parameters.
    std::array<std::uint32_t, 128> owned{};
    for (int p = 0; p < 51; ++p) {
        // A new image per parameter, so the bits that are set afterwards come from this one store.
        RVDataClass d;
        // The largest value that fits the field: width 7 gives 0x7F, width 16 gives 0xFFFF, and no
        // bits give 0.
        const std::uint32_t ones = kTable[p].width == 0 ? 0 : (std::uint32_t{1} << kTable[p].width) - 1;
        std::uint8_t first = 0;
        std::uint8_t count = 0;
        ASSERT_EQ(d.eSetParam(static_cast<RV_ParamEnum>(p), ones, &first, &count), eRV_OK) << p;
        std::uint32_t back = 0;
        d.eGetParam(static_cast<RV_ParamEnum>(p), &back);
        EXPECT_EQ(back, ones) << p;
        auto img = imageOf(d);
        img[2] &= 0x7F;  // the fixed bit of register 2 is set by every store into it
        for (std::uint32_t a = 0; a < 128; ++a) {
            EXPECT_EQ(owned[a] & img[a], 0u) << "parameter " << p << " shares bits of register " << a;
            owned[a] |= img[a];
        }
    }
    // Register 2 bit 7 and register 15 bits 7-1 belong to no parameter.
    EXPECT_EQ(owned[2], 0x7Fu);
    EXPECT_EQ(owned[15], 0x01u);
}

TEST(RVDataClass, GetAfterSetRoundTrips) {
    RVDataClass d;
    // Values for parameters 0 to 30, each within its width. They are all stored before the first
    // is read back, so a store that disturbs a neighbour in the same register is noticed.
    const std::uint32_t values[] = {2, 0x2A, 1,    0x55, 0x3F, 1,    0x41, 1,    0,   1, 9,
                                    1, 0,    3,    2,    1,    130,  0xA5, 2,    1,   0, 1,
                                    1, 3,    0x99, 0x5A, 1,    0x12, 0x34, 0x56, 0x78};
    for (std::uint32_t p = 0; p < std::size(values); ++p) {
        ASSERT_EQ(d.eSetParam(static_cast<RV_ParamEnum>(p), values[p], nullptr, nullptr), eRV_OK) << p;
    }
    for (std::uint32_t p = 0; p < std::size(values); ++p) {
        EXPECT_EQ(d.valueOf(static_cast<RV_ParamEnum>(p)), values[p]) << p;
    }
}

TEST(RVDataClass, EdgeCases) {
    RVDataClass d;
    std::uint8_t first = 0;
    std::uint8_t count = 0;
    // Parameter 50 spans registers 127 (high byte) and 126.
    ASSERT_EQ(d.eSetParam(eRV_PARAM_50, 0x1234, &first, &count), eRV_OK);
    EXPECT_EQ(imageOf(d)[127], 0x12u);
    EXPECT_EQ(imageOf(d)[126], 0x34u);
    // The reported range starts at the lowest register touched, although the parameter is defined
    // by its highest one, 127.
    EXPECT_EQ(first, 126);
    EXPECT_EQ(count, 2);
    // Register 1 bit 7 stays when parameter 3 is set.
    d.eSetRamValue(1, 0x80, false);
    d.eSetParam(eRV_PARAM_3, 0x55, nullptr, nullptr);
    // 0x80 was there before and 0x55 fills the seven bits below it, which together give 0xD5.
    EXPECT_EQ(imageOf(d)[1], 0xD5u);
    // Register 2 keeps bit 7.
    d.eSetParam(eRV_PARAM_4, 0, nullptr, nullptr);
    EXPECT_EQ(imageOf(d)[2], 0x80u);
    // Register 15 keeps bits 7 and 0 only.
    d.eSetRamValue(15, 0x7E, false);
    d.eSetParam(eRV_PARAM_33, 1, nullptr, nullptr);
    EXPECT_EQ(imageOf(d)[15], 0x01u);
    // Widths.
    EXPECT_EQ(d.eSetParam(eRV_PARAM_10, 15, nullptr, nullptr), eRV_OK);
    // Parameter 10 is four bits wide, so 15 is the largest value and 16 is refused instead of
    // being cut down to 0.
    EXPECT_EQ(d.eSetParam(eRV_PARAM_10, 16, nullptr, nullptr), eRV_INVALID_VALUE);
    // A parameter without bits reads 0 and takes only 0, touching nothing.
    const auto before = imageOf(d);
    EXPECT_EQ(d.valueOf(eRV_PARAM_31), 0u);
    EXPECT_EQ(d.eSetParam(eRV_PARAM_31, 1, nullptr, nullptr), eRV_INVALID_VALUE);
    EXPECT_EQ(d.eSetParam(eRV_PARAM_31, 0, &first, &count), eRV_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(imageOf(d), before);
    // 51 is the first id past the table, and it is refused even with the value 0.
    EXPECT_EQ(d.eSetParam(static_cast<RV_ParamEnum>(51), 0, nullptr, nullptr), eRV_INVALID_PARAMETER);
}

TEST(RVDataClass, RegisterStoresAndCorrections) {
    RVDataClass d;
    std::uint32_t flags[128] = {};
    // Register 15 keeps only the bits of mask 0x81, so 0x83 is stored as 0x81. The status reports
    // a correction, not a refusal: the value is in the image.
    EXPECT_EQ(d.eSetRamValue(15, 0x83, true), eRV_CORRECTED_REGISTERS);
    EXPECT_EQ(imageOf(d)[15], 0x81u);
    d.eGetCorrectedRegisters(flags);
    EXPECT_EQ(flags[15], 1u);
    // Storing a value that needs no correction takes the mark of the earlier store away again.
    EXPECT_EQ(d.eSetRamValue(15, 0x81, true), eRV_OK);
    d.eGetCorrectedRegisters(flags);
    EXPECT_EQ(flags[15], 0u);
    // Bit 7 of register 2 is forced on, so 0x12 becomes 0x92. With false as the last argument the
    // status still reports the correction, but no mark is left.
    EXPECT_EQ(d.eSetRamValue(2, 0x12, false), eRV_CORRECTED_REGISTERS);
    EXPECT_EQ(imageOf(d)[2], 0x92u);
    d.eGetCorrectedRegisters(flags);
    EXPECT_EQ(flags[2], 0u);  // not marked
    // Addresses above 127 and values wider than a byte change nothing.
    const auto before = imageOf(d);
    EXPECT_EQ(d.eSetRamValue(128, 5, true), eRV_INVALID_ADDRESS);
    EXPECT_EQ(d.eSetRamValue(300, 5, false), eRV_INVALID_ADDRESS);
    EXPECT_EQ(d.eSetRamValue(3, 0x100, false), eRV_INVALID_VALUE);
    EXPECT_EQ(imageOf(d), before);
    std::uint32_t v = 7;
    EXPECT_EQ(d.eGetRamValue(128, &v), eRV_INVALID_ADDRESS);
    // A refused read leaves the caller's variable alone, unlike eGetCfgValue, which sets it to 0.
    EXPECT_EQ(v, 7u);
}

TEST(RVDataClass, ZapParametersReadTheOtpCopies) {
    RVDataClass d;
    d.eSetRamValue(29, 0xAB, false);  // copy of register 125
    d.eSetRamValue(31, 0x12, false);  // copy of register 127
    d.eSetRamValue(30, 0x34, false);  // copy of register 126
    d.eSetRamValue(22, 0x20, false);  // copy of register 6
    std::uint32_t v = 0;
    // Parameter 49 lies in register 125, whose copy is at 125 - 96 = 29. Parameter 16 lies in
    // register 6, whose copy is at 6 + 16 = 22.
    EXPECT_EQ(d.eGetZapParam(eRV_PARAM_49, &v), eRV_OK);
    EXPECT_EQ(v, 0xABu);
    EXPECT_EQ(d.eGetZapParam(eRV_PARAM_50, &v), eRV_OK);
    EXPECT_EQ(v, 0x1234u);
    EXPECT_EQ(d.eGetZapParam(eRV_PARAM_16, &v), eRV_OK);
    EXPECT_EQ(v, 0x20u);
    // Parameters of registers 13, 15, 118 and 124, which have no copy, and the first id past the
    // table.
    for (const int p : {29, 33, 37, 48, 51}) {
        EXPECT_EQ(d.eGetZapParam(static_cast<RV_ParamEnum>(p), &v), eRV_INVALID_PARAMETER) << p;
    }
}

TEST(RVDataClass, EveryZapParameterReadsTheOtpCopyOfItsRegisters) {
    // Parameters 0..28 read the OTP copy of their registers at register + 16, parameters 49 and 50
    // at register - 96 (125 at 29, 127 and 126 at 31 and 30); every other parameter has none: 5.
    // The registers with OTP cells hold 0, every other register 0x55 or 0xAA, neighbours the other
    // one; then the other way round: a bit read from another register than its own shows in one of
    // the two.
    for (const std::uint32_t odd : {0xAAu, 0x55u}) {
        SCOPED_TRACE(testing::Message() << "odd registers " << odd);
        RVDataClass d;
        for (std::uint32_t a = 0; a < 128; ++a) {
            // With odd = 0xAA the odd registers hold 0xAA and the even ones 0x55. The registers
            // set to 0 are the ones the plain parameters live in, so a read that goes there
            // instead of to the copy gives 0.
            d.eSetRamValue(a, a <= 12 || a >= 125 ? 0 : (a % 2 != 0 ? odd : 0xFF ^ odd), false);
        }
        // Read back instead of computed, because stores correct registers 2 and 15: 0xAA in
        // register 15, for example, ends up as 0x80.
        const auto img = imageOf(d);
        for (int p = 0; p < 52; ++p) {
            SCOPED_TRACE(testing::Message() << "parameter " << p);
            // A start value that no parameter can hold, so a call that reports success without
            // writing its result fails the comparison.
            std::uint32_t value = 0xDEADBEEF;
            if (!(p <= 28 || p == 49 || p == 50)) {
                EXPECT_EQ(d.eGetZapParam(static_cast<RV_ParamEnum>(p), &value), eRV_INVALID_PARAMETER);
                continue;
            }
            const Def& def = kTable[p];
            std::uint32_t expected = 0;
            int reg = p >= 49 ? def.reg - 96 : def.reg + 16;
            int bit = def.msb;
            // Gathers the field bit by bit from the top. With odd = 0xAA, parameter 50 takes 0xAA
            // from register 31, steps down to register 30 for 0x55 and expects 0xAA55.
            for (int left = def.width; left > 0; --left) {
                expected = expected << 1 | ((img[reg] >> bit) & 1u);
                if (bit-- == 0) {
                    bit = 7;
                    --reg;
                }
            }
            EXPECT_EQ(d.eGetZapParam(static_cast<RV_ParamEnum>(p), &value), eRV_OK);
            EXPECT_EQ(value, expected);
        }
    }
}

TEST(RVDataClass, ConfigurationValues) {
    RVDataClass d;
    // Indexed by configuration id. The non-zero ones are slave count 1, sensor clock 2 and frame
    // rate 99.
    const std::uint32_t defaults[] = {0, 0, 0, 0, 0, 0, 1, 2, 99, 0, 0};
    for (std::uint32_t id = 0; id < 11; ++id) {
        std::uint32_t v = 12345;
        EXPECT_EQ(d.eGetCfgValue(static_cast<RV_ConfigDataEnum>(id), &v), eRV_OK);
        EXPECT_EQ(v, defaults[id]) << id;
    }
    std::uint32_t v = 12345;
    EXPECT_EQ(d.eSetCfgValue(static_cast<RV_ConfigDataEnum>(11), 0), eRV_INVALID_PARAMETER);
    EXPECT_EQ(d.eGetCfgValue(static_cast<RV_ConfigDataEnum>(11), &v), eRV_INVALID_PARAMETER);
    EXPECT_EQ(v, 0u);
    // Slave number and count index per-slave tables.
    EXPECT_EQ(d.eSetCfgValue(eRV_SENSID, 8), eRV_INVALID_VALUE);
    EXPECT_EQ(d.eSetCfgValue(eRV_SLAVECOUNT, 9), eRV_INVALID_VALUE);
    EXPECT_EQ(d.config(eRV_SENSID), 0u);
    EXPECT_EQ(d.config(eRV_SLAVECOUNT), 1u);
    EXPECT_EQ(d.eSetCfgValue(eRV_SENSID, 7), eRV_OK);
    EXPECT_EQ(d.eSetCfgValue(eRV_SLAVECOUNT, 8), eRV_OK);
    // The sensor clock and frame rate ask for a new set-up.
    for (const RV_ConfigDataEnum id : {eRV_FREQS, eRV_FREQ_AGS}) {
        // Cleared first, so the 1 found afterwards can only come from the store.
        d.eSetInternalValue(eConfigPending, 0);
        d.eSetCfgValue(id, 5);
        EXPECT_EQ(d.internal(eConfigPending), 1u) << id;
    }
    d.eSetInternalValue(eConfigPending, 0);
    d.eSetCfgValue(eRV_CHIPVERSION, 5);
    EXPECT_EQ(d.internal(eConfigPending), 0u);
    const std::int32_t calDefaults[] = {2, 99, 0, 4096, 1, 1};
    for (std::uint32_t id = 0; id < 6; ++id) {
        std::int32_t c = 0;
        EXPECT_EQ(d.eGetCalCfg(static_cast<RV_CalCfgEnum>(id), &c), eRV_OK);
        EXPECT_EQ(c, calDefaults[id]);
    }
    EXPECT_EQ(d.eSetCalCfg(static_cast<RV_CalCfgEnum>(6), 1), eRV_INVALID_PARAMETER);
}

}  // namespace
