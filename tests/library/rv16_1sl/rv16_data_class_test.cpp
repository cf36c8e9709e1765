/*
 * Checks the register image and settings held by RV16DataClass, with no chip or bus involved. A
 * layout table written out here serves as the second opinion: expected registers are computed from
 * it bit by bit and compared with the whole image the class reports, so a stray write to an
 * unrelated register shows too. Other tests cover the copies of the OTP registers, the rules that
 * alter a stored value, the flags for such corrections, and the defaults and ranges of the
 * settings. Each test builds its own objects, so their order doesn't matter.
 */
#include "library/rv16_1sl/rv16_data_class.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// A run of bits hi down to lo, both included, in register reg. A parameter spread over two
// registers lists the run with its upper bits first: parameter 17 takes value bits 9..8 from
// register 7 and bits 7..0 from register 6.
struct Area {
    int reg;
    int hi;
    int lo;
};

// The chip's parameter layout, area by area in value order (most significant bits first).
const std::vector<std::vector<Area>> kLayout = {
    {{0, 5, 0}},                 // 0
    {{0, 7, 6}},                 // 1
    {{1, 6, 0}},                 // 2
    {{1, 7, 7}},                 // 3
    {{2, 6, 0}},                 // 4
    {{2, 7, 7}},                 // 5
    {{3, 6, 0}},                 // 6
    {{3, 7, 7}},                 // 7
    {{4, 3, 0}},                 // 8
    {{4, 4, 4}},                 // 9
    {{4, 6, 6}},                 // 10
    {{4, 7, 7}},                 // 11
    {{5, 1, 0}},                 // 12
    {{5, 3, 2}},                 // 13
    {{5, 5, 4}},                 // 14
    {{5, 6, 6}},                 // 15
    {{5, 7, 7}},                 // 16
    {{7, 1, 0}, {6, 7, 0}},      // 17
    {{7, 3, 2}},                 // 18
    {{7, 4, 4}},                 // 19
    {{7, 5, 5}},                 // 20
    {{7, 7, 6}},                 // 21
    {{9, 3, 0}, {8, 7, 0}},      // 22
    {{9, 7, 4}},                 // 23
    {{10, 4, 0}},                // 24
    {{14, 7, 0}},                // 25
    {{15, 0, 0}},                // 26
    {{15, 7, 7}},                // 27
    {{117, 0, 0}},               // 28
    {{117, 1, 1}},               // 29
    {{117, 2, 2}},               // 30
    {{117, 3, 3}},               // 31
    {{117, 4, 4}},               // 32
    {{117, 5, 5}},               // 33
    {{117, 6, 6}},               // 34
    {{117, 7, 7}},               // 35
    {{118, 7, 0}},               // 36
    {{119, 0, 0}},               // 37
    {{119, 2, 2}},               // 38
    {{119, 3, 3}},               // 39
    {{119, 4, 4}},               // 40
    {{119, 5, 5}},               // 41
    {{119, 6, 6}},               // 42
    {{119, 7, 7}},               // 43
    {{124, 0, 0}},               // 44
    {{11, 7, 0}},                // 45
    {{12, 7, 0}},                // 46
    {{13, 7, 0}},                // 47
    {{125, 7, 0}},               // 48
    {{126, 7, 0}, {127, 7, 0}},  // 49
    {{10, 7, 5}},                // 50
};

using Image = std::array<std::uint32_t, 128>;

// Reads all 128 registers through the public getter, so whole images can be compared.
Image imageOf(const RV16DataClass& d) {
    Image out{};
    for (std::uint32_t a = 0; a < 128; ++a) {
        d.eGetRamValue(a, &out[a]);
    }
    return out;
}

// Both ends of a run count, hence the + 1: parameter 17 has 2 + 8 = 10 bits.
int widthOf(const std::vector<Area>& areas) {
    int w = 0;
    for (const Area& a : areas) {
        w += a.hi - a.lo + 1;
    }
    return w;
}

/// The registers after packing `value` into a zero image, worked out from the layout alone.
Image expectedImage(const std::vector<Area>& areas, std::uint32_t value) {
    Image out{};
    // Starts one above the top bit and is lowered before each use, so the first area receives the
    // most significant bits. For parameter 22 with 0x123, the 12 bits put 1 into register 9 and
    // 0x23 into register 8.
    int bit = widthOf(areas);
    for (const Area& a : areas) {
        for (int b = a.hi; b >= a.lo; --b) {
            --bit;
            if ((value >> bit) & 1u) {
                out[a.reg] |= 1u << b;
            }
        }
    }
    out[4] |= 0x20;  // the chip's rule for register 4 holds for every store
    return out;
}

/// The registers that differ, for a readable failure.
std::string differences(const Image& got, const Image& want) {
    std::string out;
    for (std::size_t a = 0; a < got.size(); ++a) {
        if (got[a] != want[a]) {
            out += "register " + std::to_string(a) + ": " + std::to_string(got[a]) + " instead of " +
                   std::to_string(want[a]) + "; ";
        }
    }
    return out;
}

// Lets loops count through the parameters by number, and lets a test pass 51, one past the last
// id.
RV16_ParamEnum param(std::size_t id) {
    return static_cast<RV16_ParamEnum>(id);
}

TEST(RV16Parameters, EachParameterOwnsExactlyItsBits) {
    // The position in the table is the parameter id, so a missing row would shift all rows after
    // it.
    ASSERT_EQ(kLayout.size(), 51u);
    for (std::size_t id = 0; id < kLayout.size(); ++id) {
        SCOPED_TRACE(testing::Message() << "parameter " << id);
        const auto& areas = kLayout[id];
        const int width = widthOf(areas);
        // The widest parameter has 16 bits, so this shift stays within 32 bits. For the four bits
        // of parameter 8 the values tried are 0xF, 1 and 8.
        const std::uint32_t ones = (1u << width) - 1u;
        // All ones, the lowest bit alone and the highest bit alone: the last two catch a field
        // laid out in the wrong order or direction.
        for (const std::uint32_t value : {ones, 1u, 1u << (width - 1)}) {
            RV16DataClass d;
            // A new image holds 0 in register 4, but expectedImage sets bit 5 there for every
            // parameter. Without this store, parameters outside register 4 would show a difference
            // of 0x20.
            ASSERT_EQ(d.eSetRamValue(4, 0x20, false), eRV16_OK);
            // Neither 0xEE is a right answer for any parameter, so an output that was never
            // written is noticed.
            std::uint8_t first = 0xEE;
            std::uint8_t count = 0xEE;
            ASSERT_EQ(d.eSetParam(param(id), value, &first, &count), eRV16_OK);
            EXPECT_EQ(differences(imageOf(d), expectedImage(areas, value)), "") << "value " << value;
            // The reported start is the lowest address, not the first area in value order:
            // parameter 17 lists register 7 first but must report 6 with a count of 2.
            int lowest = areas.front().reg;
            for (const Area& a : areas) {
                lowest = std::min(lowest, a.reg);
            }
            EXPECT_EQ(int{first}, lowest);
            EXPECT_EQ(std::size_t{count}, areas.size());
            std::uint32_t back = 0;
            EXPECT_EQ(d.eGetParam(param(id), &back), eRV16_OK);
            EXPECT_EQ(back, value);
        }
        RV16DataClass d;
        // ones + 1 is the smallest value that no longer fits. The refusal must come before any
        // store, so even register 4 is still 0 afterwards. The two outputs may be null.
        EXPECT_EQ(d.eSetParam(param(id), ones + 1, nullptr, nullptr), eRV16_INVALID_VALUE);
        EXPECT_EQ(imageOf(d), Image{});
    }
}

TEST(RV16Parameters, PackingKeepsTheOtherBitsOfItsRegisters) {
    RV16DataClass d;
    ASSERT_EQ(d.eSetRamValue(7, 0xA8, false), eRV16_OK);  // bits 7..2 hold 101010
    std::uint8_t first = 0;
    std::uint8_t count = 0;
    ASSERT_EQ(d.eSetParam(eRV16_PARAM_17, 0x3FF, &first, &count), eRV16_OK);
    const Image img = imageOf(d);
    EXPECT_EQ(img[6], 0xFFu);
    // 0xA8 with its two low bits set is 0xAB, so the neighbours in bits 7..2 are kept.
    EXPECT_EQ(img[7], 0xABu);
    EXPECT_EQ(first, 6);
    EXPECT_EQ(count, 2);

    ASSERT_EQ(d.eSetParam(eRV16_PARAM_49, 0x1234, &first, &count), eRV16_OK);
    // Parameter 49 has its high byte at the lower address, the opposite of parameter 17.
    EXPECT_EQ(imageOf(d)[126], 0x12u);
    EXPECT_EQ(imageOf(d)[127], 0x34u);
    EXPECT_EQ(first, 126);
    EXPECT_EQ(count, 2);
}

TEST(RV16Parameters, OutOfRangeIds) {
    RV16DataClass d;
    std::uint32_t v = 99;
    EXPECT_EQ(d.eSetParam(param(51), 0, nullptr, nullptr), eRV16_INVALID_PARAMETER);
    EXPECT_EQ(d.eGetParam(param(51), &v), eRV16_INVALID_PARAMETER);
    EXPECT_EQ(d.eGetZapParam(param(51), &v), eRV16_INVALID_PARAMETER);
    EXPECT_EQ(d.eGetParamBck(param(51), &v), eRV16_INVALID_PARAMETER);
    // A refused parameter read sets the output to 0 instead of leaving the 99.
    EXPECT_EQ(v, 0u);
}

TEST(RV16Parameters, ZapParametersReadTheOtpCopy) {
    struct Case {
        int id;
        int reg;
        std::uint32_t regValue;
        std::uint32_t expected;
    };
    // Register 23 is the copy of register 7, whose two low bits are bits 9..8 of parameter 17, so
    // 0x03 reads as 0x300. Register 30 is the copy of 125, and register 118 has no copy and is
    // read itself.
    const Case cases[] = {
        {0, 16, 0xFF, 0x3F}, {1, 16, 0xC0, 3},     {17, 23, 0x03, 0x300}, {48, 30, 0x5A, 0x5A},
        {50, 26, 0xE0, 7},   {45, 27, 0x81, 0x81}, {24, 26, 0x1F, 0x1F},  {36, 118, 0x77, 0x77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        RV16DataClass d;
        ASSERT_EQ(d.eSetRamValue(c.reg, c.regValue, false), eRV16_OK);
        std::uint32_t v = 0;
        EXPECT_EQ(d.eGetZapParam(param(c.id), &v), eRV16_OK);
        EXPECT_EQ(v, c.expected);
    }
    RV16DataClass d;
    // 126 - 95 = 31 holds the high byte and 127 - 95 = 32 the low byte.
    d.eSetRamValue(31, 0x12, false);
    d.eSetRamValue(32, 0x34, false);
    std::uint32_t v = 0;
    d.eGetZapParam(eRV16_PARAM_49, &v);
    EXPECT_EQ(v, 0x1234u);
}

TEST(RV16Parameters, EveryZapParameterReadsTheOtpCopyOfItsRegisters) {
    // The OTP copy of register r lies at r + 16 for r up to 15 and at r - 95 for 125..127; the other
    // registers are read as they are. The registers with OTP cells hold 0, every other register
    // 0x55 or 0xAA, neighbours the other one; then the other way round: a bit read from another
    // register than its own shows in one of the two.
    for (const std::uint32_t odd : {0xAAu, 0x55u}) {
        SCOPED_TRACE(testing::Message() << "odd registers " << odd);
        RV16DataClass d;
        for (std::uint32_t a = 0; a < 128; ++a) {
            // With 0xAA for odd registers, register 17 gets 0xAA and register 18 gets 0xFF ^ 0xAA
            // = 0x55.
            d.eSetRamValue(a, a <= 15 || a >= 125 ? 0 : (a % 2 != 0 ? odd : 0xFF ^ odd), false);
        }
        // Read back rather than taken from the loop above, since a store may be corrected: the 0
        // for register 4 is kept as 0x20.
        const Image img = imageOf(d);
        for (std::size_t id = 0; id < kLayout.size(); ++id) {
            SCOPED_TRACE(testing::Message() << "parameter " << id);
            std::uint32_t expected = 0;
            for (const Area& a : kLayout[id]) {
                const int copy = a.reg <= 15 ? a.reg + 16 : a.reg >= 125 ? a.reg - 95 : a.reg;
                for (int b = a.hi; b >= a.lo; --b) {
                    // The shift binds tighter than the or, so each bit read is appended below the
                    // ones before it, most significant first.
                    expected = expected << 1 | ((img[copy] >> b) & 1u);
                }
            }
            std::uint32_t value = 0xDEADBEEF;
            EXPECT_EQ(d.eGetZapParam(param(id), &value), eRV16_OK);
            EXPECT_EQ(value, expected);
        }
    }
}

// Register 4 always gets bit 5 set, so 0xDF becomes 0xFF, and register 15 keeps only bits 7 and 0,
// so 0xFF becomes 0x81. A corrected value is still stored; the result code merely reports that it
// differs from the one given. Registers 14, 0 and 127 show that other addresses take their value
// unchanged.
TEST(RV16Registers, CorrectionRules) {
    struct Case {
        std::uint32_t address;
        std::uint32_t value;
        std::uint32_t stored;
        RV16_ErrorEnum result;
    };
    const Case cases[] = {
        {4, 0x00, 0x20, eRV16_CORRECTED_REGISTERS},
        {4, 0xDF, 0xFF, eRV16_CORRECTED_REGISTERS},
        {4, 0x20, 0x20, eRV16_OK},
        {15, 0xFF, 0x81, eRV16_CORRECTED_REGISTERS},
        {15, 0x02, 0x00, eRV16_CORRECTED_REGISTERS},
        {15, 0x40, 0x00, eRV16_CORRECTED_REGISTERS},
        {15, 0x81, 0x81, eRV16_OK},
        {14, 0xFF, 0xFF, eRV16_OK},
        {0, 0x00, 0x00, eRV16_OK},
        {127, 0xFF, 0xFF, eRV16_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.address << " <- " << c.value);
        RV16DataClass d;
        EXPECT_EQ(d.eSetRamValue(c.address, c.value, false), c.result);
        std::uint32_t v = 0;
        EXPECT_EQ(d.eGetRamValue(c.address, &v), eRV16_OK);
        EXPECT_EQ(v, c.stored);
    }
}

TEST(RV16Registers, PackingFollowsTheRules) {
    RV16DataClass d;
    EXPECT_EQ(d.eSetParam(eRV16_PARAM_8, 16, nullptr, nullptr), eRV16_INVALID_VALUE);
    EXPECT_EQ(d.eSetParam(eRV16_PARAM_8, 15, nullptr, nullptr), eRV16_OK);
    std::uint32_t v = 0;
    d.eGetRamValue(4, &v);
    // 15 in the low four bits plus the forced bit 5 gives 0x2F. Unlike a direct register store,
    // packing a parameter reports plain success here.
    EXPECT_EQ(v, 0x2Fu);
    d.eSetRamValue(15, 0x81, false);
    EXPECT_EQ(d.eSetParam(eRV16_PARAM_26, 0, nullptr, nullptr), eRV16_OK);
    d.eGetRamValue(15, &v);
    // Parameter 26 is bit 0 alone, so bit 7, which is parameter 27, stays set.
    EXPECT_EQ(v, 0x80u);
}

TEST(RV16Registers, RefusedStoresChangeNothing) {
    RV16DataClass d;
    std::uint32_t v = 1234;
    // 261 must not alias register 5.
    for (const std::uint32_t address : {128u, 261u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(d.eSetRamValue(address, 0x11, true), eRV16_INVALID_ADDRESS);
        EXPECT_EQ(d.eGetRamValue(address, &v), eRV16_INVALID_ADDRESS);
        // A refused register read leaves the output as it was, whereas the parameter getters set
        // it to 0.
        EXPECT_EQ(v, 1234u);
    }
    // 0x100 is the first value beyond eight bits; it is refused rather than cut down to 0.
    EXPECT_EQ(d.eSetRamValue(5, 0x100, false), eRV16_INVALID_VALUE);
    EXPECT_EQ(imageOf(d), Image{});
}

TEST(RV16Registers, CorrectedFlagsFollowTheLastMarkedStore) {
    RV16DataClass d;
    std::array<std::uint32_t, 128> flags{};
    EXPECT_EQ(d.eSetRamValue(4, 0x00, true), eRV16_CORRECTED_REGISTERS);
    EXPECT_EQ(d.eSetRamValue(15, 0xFF, true), eRV16_CORRECTED_REGISTERS);
    // Flags are kept per register: a marked store that needs no correction at register 14 doesn't
    // clear those of 4 and 15.
    EXPECT_EQ(d.eSetRamValue(14, 0xFF, true), eRV16_OK);
    d.eGetCorrectedRegisters(flags.data());
    for (std::size_t a = 0; a < flags.size(); ++a) {
        EXPECT_EQ(flags[a], (a == 4 || a == 15) ? 1u : 0u) << a;
    }
    // An unmarked correction leaves the flags; a marked correct value clears its flag.
    d.eSetRamValue(4, 0x00, false);
    d.eGetCorrectedRegisters(flags.data());
    EXPECT_EQ(flags[4], 1u);
    d.eSetRamValue(4, 0x20, true);
    d.eGetCorrectedRegisters(flags.data());
    EXPECT_EQ(flags[4], 0u);
    EXPECT_EQ(flags[15], 1u);
}

TEST(RV16Configuration, DefaultsAndRanges) {
    RV16DataClass d;
    // Indexed by setting id: the clock code at 7 is 4, the repetition code at 11 is 124, and the
    // three read switches at 12 to 14 are on.
    const std::uint32_t defaults[16] = {0, 0, 0, 0, 0, 0, 0, 4, 10, 0, 0, 124, 1, 1, 1, 0};
    for (std::uint32_t id = 0; id < 16; ++id) {
        std::uint32_t v = 99;
        EXPECT_EQ(d.eGetCfgValue(static_cast<RV16_ConfigDataEnum>(id), &v), eRV16_OK);
        EXPECT_EQ(v, defaults[id]) << id;
    }
    // Calibration has clock and repetition codes of its own, 4 and 99, which activation puts in
    // place of the user's.
    const std::int32_t calDefaults[6] = {4, 99, 0, 4096, 1, 1};
    for (std::uint32_t id = 0; id < 6; ++id) {
        std::int32_t v = 99;
        EXPECT_EQ(d.eGetCalCfg(static_cast<RV16_CalCfgEnum>(id), &v), eRV16_OK);
        EXPECT_EQ(v, calDefaults[id]) << id;
    }
    std::uint32_t v = 99;
    EXPECT_EQ(d.eGetCfgValue(static_cast<RV16_ConfigDataEnum>(16), &v), eRV16_INVALID_PARAMETER);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(d.eSetCfgValue(static_cast<RV16_ConfigDataEnum>(16), 1), eRV16_INVALID_PARAMETER);
    std::int32_t s = 99;
    EXPECT_EQ(d.eGetCalCfg(static_cast<RV16_CalCfgEnum>(6), &s), eRV16_INVALID_PARAMETER);
    EXPECT_EQ(s, 0);
    // Calibration settings are signed, so a negative number must come back unchanged.
    EXPECT_EQ(d.eSetCalCfg(eRV16_CAL_REF_DIVISOR, -3), eRV16_OK);
    d.eGetCalCfg(eRV16_CAL_REF_DIVISOR, &s);
    EXPECT_EQ(s, -3);
    EXPECT_EQ(d.eSetInternalValue(static_cast<InternalValueEnum>(5), 1), eRV16_INVALID_PARAMETER);
    EXPECT_EQ(d.eGetCfgBck(static_cast<RV16_ConfigDataEnum>(16), &v), eRV16_INVALID_PARAMETER);

    // Slave number and slave count index per-slave tables.
    EXPECT_EQ(d.eSetCfgValue(eRV16_CFG_SLAVE_ID, 7), eRV16_OK);
    EXPECT_EQ(d.eSetCfgValue(eRV16_CFG_SLAVE_ID, 8), eRV16_INVALID_VALUE);
    EXPECT_EQ(d.eSetCfgValue(eRV16_CFG_SLAVE_COUNT, 8), eRV16_OK);
    EXPECT_EQ(d.eSetCfgValue(eRV16_CFG_SLAVE_COUNT, 9), eRV16_INVALID_VALUE);
    d.eGetCfgValue(eRV16_CFG_SLAVE_ID, &v);
    EXPECT_EQ(v, 7u);
    d.eGetCfgValue(eRV16_CFG_SLAVE_COUNT, &v);
    EXPECT_EQ(v, 8u);
}

TEST(RV16Configuration, LinkSettingsAskForANewFrameSetUp) {
    for (std::uint32_t id = 0; id < 16; ++id) {
        // A new object for each id, since a flag raised by an earlier setting would otherwise
        // still be seen.
        RV16DataClass d;
        ASSERT_EQ(d.eSetCfgValue(static_cast<RV16_ConfigDataEnum>(id), 1), eRV16_OK);
        std::uint32_t pending = 99;
        d.eGetInternalValue(eConfigPending, &pending);
        // Only the clock code (7), the repetition code (11) and setting 15 raise the flag; the
        // other ids must leave it at 0.
        EXPECT_EQ(pending, (id == 7 || id == 11 || id == 15) ? 1u : 0u) << id;
    }
}

}  // namespace
