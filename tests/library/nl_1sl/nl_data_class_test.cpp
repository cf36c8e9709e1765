/*
 * Checks the register image of NL_DataClass: how numbered parameters are packed into its bytes,
 * which numbers, addresses and values are refused, and which registers a write reports as touched.
 * The first tests pin single cases with literal numbers. The last two sweep the full set of
 * definitions, once against a table of bit positions kept here and once by probing the class
 * itself. The numbers from 500 up are refused until vSetExtendedMode is called, so the sweeps call
 * it on each new object before using them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>
#include <vector>

#include "library/nl_1sl/nl_data_class.h"

namespace {

// Gives the 205 numbers that the extended set accepts, 0 to 159 and 500 to 544. A caller has to
// switch its object to the extended mode first, or the second group comes back as
// eNL_INVALID_PARAMETER.
std::vector<std::uint32_t> allNumbers() {
    std::vector<std::uint32_t> numbers;
    for (std::uint32_t n = 0; n < 160; ++n) {
        numbers.push_back(n);
    }
    for (std::uint32_t n = 500; n <= 544; ++n) {
        numbers.push_back(n);
    }
    return numbers;
}

// A number without bits is still a valid parameter: it reads as 0 and accepts 0, but refuses 1 as
// out of range.
TEST(NLDataClass, NumbersNamingNoBits) {
    for (const std::uint32_t n : {10u, 11u, 12u, 13u, 24u, 34u, 129u, 159u}) {
        SCOPED_TRACE(n);
        NL_DataClass data;
        // Register 0 gets a nonzero pattern because the write below reports register 0 with a
        // count of 1. The pattern shows that the report comes without any change to that register
        // and that the read does not pick up its bits.
        ASSERT_EQ(data.eSetRegister(0, 0xA5), eNL_OK);
        std::uint64_t value = 99;
        EXPECT_EQ(data.eGetParam(n, &value), eNL_OK);
        EXPECT_EQ(value, 0u);
        // Both outputs start at 77, so the 0 and 1 expected below must have been written by the
        // call.
        std::uint32_t first = 77;
        std::uint8_t count = 77;
        EXPECT_EQ(data.eSetParam(n, 0, &first, &count), eNL_OK);
        EXPECT_EQ(first, 0u);
        EXPECT_EQ(count, 1u);
        EXPECT_EQ(data.image()[0], 0xA5u);
        EXPECT_EQ(data.eSetParam(n, 1, &first, &count), eNL_INVALID_VALUE);
    }
}

// The limits are tested on both sides: 160 and 499 border the gap between the two groups, 500 and
// 544 are the ends of the extended group, and 545 lies just past it.
TEST(NLDataClass, ValidNumbersAndTheExtendedSet) {
    NL_DataClass data;
    std::uint64_t value = 5;
    for (const std::uint32_t n : {160u, 499u, 500u, 544u, 545u}) {
        EXPECT_EQ(data.eGetParam(n, &value), eNL_INVALID_PARAMETER) << n;
    }
    // A refused read leaves the caller's variable as it was.
    EXPECT_EQ(value, 5u);
    EXPECT_EQ(data.ulRegisterCount(), 1024u);
    // The mode opens the numbers from 500 and adds 64 registers to the reported count, 1024 to
    // 1088.
    data.vSetExtendedMode();
    EXPECT_EQ(data.ulRegisterCount(), 1088u);
    // Parameter 500 is the low half of register 2, so 0x3C reads back as 0xC and the upper 3 must
    // not leak in.
    data.eSetRegister(2, 0x3C);
    EXPECT_EQ(data.eGetParam(500, &value), eNL_OK);
    EXPECT_EQ(value, 0xCu);
    EXPECT_EQ(data.eGetParam(545, &value), eNL_INVALID_PARAMETER);
}

// A value that does not fit one register continues in the next lower one, so the lowest register
// holds the lowest value bits. The reported first register is therefore the low end of the field,
// not the one with its top bit.
TEST(NLDataClass, FieldsSpanningRegisters) {
    NL_DataClass data;
    // Bits 5-0 of register 128 lie outside parameter 37 and must survive the write: 0x15 with bits
    // 7-6 set gives 0xD5.
    data.eSetRegister(128, 0x15);
    std::uint32_t first = 0;
    std::uint8_t count = 0;
    // Parameter 37: register 129 as value bits 9-2, bits 7-6 of register 128 as bits 1-0.
    ASSERT_EQ(data.eSetParam(37, 0x3FF, &first, &count), eNL_OK);
    EXPECT_EQ(data.image()[129], 0xFFu);
    EXPECT_EQ(data.image()[128], 0xD5u);
    EXPECT_EQ(first, 128u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(data.ullParamValue(37), 0x3FFu);
    // Parameter 59: bits 2-0 of 323 and all of 322, 321 and 320.
    ASSERT_EQ(data.eSetParam(59, 0x5123456, &first, &count), eNL_OK);
    EXPECT_EQ(data.image()[323], 0x5u);
    EXPECT_EQ(data.image()[320], 0x56u);
    EXPECT_EQ(first, 320u);
    EXPECT_EQ(count, 4u);

    data.vSetExtendedMode();
    // Parameters 540 and 541: 48 bits in registers 224-229 and 230-235.
    const std::uint64_t top = (std::uint64_t{1} << 48) - 1;
    // One more than the largest 48-bit value is refused, not cut down to its low bits.
    EXPECT_EQ(data.eSetParam(540, top + 1, &first, &count), eNL_INVALID_VALUE);
    ASSERT_EQ(data.eSetParam(541, 0x123456789ABC, &first, &count), eNL_OK);
    EXPECT_EQ(first, 230u);
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(data.image()[230], 0xBCu);
    EXPECT_EQ(data.image()[235], 0x12u);
    EXPECT_EQ(data.ullParamValue(541), 0x123456789ABCu);
}

// A write to 126 changes two registers but reports just 961 with a count of 1. Code that relies on
// the reported range does not learn of the copy in register 65.
TEST(NLDataClass, Parameter126IsMirroredInRegister65) {
    NL_DataClass data;
    std::uint32_t first = 0;
    std::uint8_t count = 0;
    ASSERT_EQ(data.eSetParam(126, 0x9D, &first, &count), eNL_OK);
    EXPECT_EQ(data.image()[961], 0x9Du);
    EXPECT_EQ(data.image()[65], 0x9Du);
    EXPECT_EQ(first, 961u);
    EXPECT_EQ(count, 1u);
    // The silent setter returns no range and no result, yet it has to keep the copy in step too.
    data.vSetParamSilent(126, 0x11);
    EXPECT_EQ(data.image()[65], 0x11u);
}

// Register access is bounded by the image size, not by ulRegisterCount: 1087 is accepted here
// although the extended mode was never switched on.
TEST(NLDataClass, RegisterBoundsAndValues) {
    NL_DataClass data;
    std::uint32_t value = 0;
    EXPECT_EQ(data.eSetRegister(1087, 0xFF), eNL_OK);
    EXPECT_EQ(data.eGetRegister(1087, &value), eNL_OK);
    EXPECT_EQ(value, 0xFFu);
    EXPECT_EQ(data.eSetRegister(1088, 1), eNL_INVALID_ADDRESS);
    EXPECT_EQ(data.eGetRegister(1088, &value), eNL_INVALID_ADDRESS);
    // A register takes one byte, so 0x100 is the first value refused, and the image keeps its old
    // content.
    EXPECT_EQ(data.eSetRegister(3, 0x100), eNL_INVALID_VALUE);
    EXPECT_EQ(data.image()[3], 0u);
    // The marks start at 7, so a result of all zeros proves that the call filled the whole array
    // and did not merely leave it alone.
    std::vector<std::uint32_t> marks(NL_REGISTER_IMAGE_SIZE, 7);
    EXPECT_EQ(data.eGetCorrectedRegisters(marks.data()), eNL_OK);
    EXPECT_TRUE(std::all_of(marks.begin(), marks.end(), [](std::uint32_t m) { return m == 0; }));
    std::uint32_t f = 0;
    std::uint32_t l = 0;
    data.vGetBankRange(14, &f, &l);
    EXPECT_EQ(f, 1u);
    EXPECT_EQ(l, 16u);
}

// The parameter definitions, number by number: the register holding the top bits, the top bit and
// the width (0 for numbers that name no bits); every field runs down into the next lower registers.
struct Definition {
    std::uint32_t number;
    std::uint32_t reg;
    // The field spills downward when it is wider than msb + 1. The row {37, 129, 7, 10} has 8 bits
    // in register 129 and leaves 2 for the top of register 128.
    std::uint32_t msb;
    std::uint32_t width;
};
// The expected layout is written out here rather than taken from the class, so a wrong entry there
// shows up as a difference. The row count is asserted in the sweep below, so adding a parameter
// means changing both.
const Definition kDefinitions[] = {
    {0, 0, 1, 2},       {1, 0, 3, 2},       {2, 0, 5, 2},       {3, 0, 7, 2},       {4, 1, 1, 2},
    {5, 1, 4, 1},       {6, 1, 5, 1},       {7, 1, 6, 1},       {8, 3, 7, 8},       {9, 4, 2, 3},
    {10, 0, 0, 0},      {11, 0, 0, 0},      {12, 0, 0, 0},      {13, 0, 0, 0},      {14, 7, 0, 1},
    {15, 7, 1, 1},      {16, 7, 7, 4},      {17, 8, 5, 6},      {18, 9, 5, 6},      {19, 10, 2, 3},
    {20, 10, 7, 5},     {21, 11, 3, 4},     {22, 11, 4, 1},     {23, 11, 7, 3},     {24, 0, 0, 0},
    {25, 12, 1, 1},     {26, 12, 2, 1},     {27, 12, 3, 1},     {28, 12, 4, 1},     {29, 12, 5, 1},
    {30, 12, 6, 1},     {31, 12, 7, 1},     {32, 13, 0, 1},     {33, 15, 3, 4},     {34, 0, 0, 0},
    {35, 15, 7, 1},     {36, 16, 7, 8},     {37, 129, 7, 10},   {38, 131, 7, 10},   {39, 133, 7, 10},
    {40, 135, 7, 10},   {41, 137, 7, 10},   {42, 139, 7, 9},    {43, 144, 7, 8},    {44, 192, 3, 4},
    {45, 192, 7, 4},    {46, 193, 3, 4},    {47, 195, 3, 4},    {48, 195, 7, 4},    {49, 199, 7, 32},
    {50, 201, 7, 14},   {51, 202, 0, 1},    {52, 208, 7, 8},    {53, 256, 0, 1},    {54, 256, 3, 3},
    {55, 256, 4, 1},    {56, 257, 1, 2},    {57, 257, 2, 1},    {58, 272, 7, 8},    {59, 323, 2, 27},
    {60, 324, 7, 8},    {61, 325, 3, 4},    {62, 326, 3, 4},    {63, 326, 4, 1},    {64, 326, 5, 1},
    {65, 326, 6, 1},    {66, 329, 7, 16},   {67, 336, 7, 8},    {68, 384, 4, 5},    {69, 385, 0, 1},
    {70, 385, 1, 1},    {71, 387, 7, 16},   {72, 400, 7, 8},    {73, 451, 7, 32},   {74, 455, 7, 32},
    {75, 456, 5, 6},    {76, 457, 5, 6},    {77, 458, 0, 1},    {78, 458, 1, 1},    {79, 458, 2, 1},
    {80, 458, 4, 1},    {81, 458, 5, 1},    {82, 458, 6, 1},    {83, 459, 5, 6},    {84, 464, 7, 8},
    {85, 515, 7, 32},   {86, 519, 7, 32},   {87, 520, 5, 6},    {88, 521, 5, 6},    {89, 522, 0, 1},
    {90, 523, 5, 6},    {91, 528, 7, 8},    {92, 577, 6, 15},   {93, 579, 6, 15},   {94, 592, 7, 8},
    {95, 643, 7, 32},   {96, 647, 7, 32},   {97, 648, 1, 2},    {98, 648, 2, 1},    {99, 648, 3, 1},
    {100, 648, 5, 2},   {101, 648, 6, 1},   {102, 648, 7, 1},   {103, 656, 7, 8},   {104, 704, 7, 8},
    {105, 705, 7, 8},   {106, 706, 7, 8},   {107, 707, 7, 8},   {108, 708, 0, 1},   {109, 708, 7, 7},
    {110, 709, 0, 1},   {111, 709, 7, 7},   {112, 710, 0, 1},   {113, 710, 7, 7},   {114, 711, 0, 1},
    {115, 711, 7, 7},   {116, 720, 7, 8},   {117, 771, 7, 32},  {118, 784, 7, 8},   {119, 835, 7, 32},
    {120, 848, 7, 8},   {121, 897, 3, 12},  {122, 899, 3, 12},  {123, 900, 0, 1},   {124, 900, 1, 1},
    {125, 912, 7, 8},   {126, 961, 7, 8},   {127, 963, 7, 8},   {128, 962, 7, 8},   {129, 0, 0, 0},
    {130, 973, 7, 8},   {131, 972, 7, 8},   {132, 971, 7, 8},   {133, 970, 7, 8},   {134, 969, 7, 8},
    {135, 968, 7, 8},   {136, 975, 7, 8},   {137, 974, 7, 8},   {138, 976, 7, 8},   {139, 77, 1, 2},
    {140, 83, 7, 32},   {141, 87, 7, 32},   {142, 89, 7, 16},   {143, 91, 7, 16},   {144, 92, 3, 4},
    {145, 92, 7, 4},    {146, 93, 3, 4},    {147, 97, 7, 16},   {148, 99, 7, 16},   {149, 101, 7, 16},
    {150, 103, 7, 16},  {151, 107, 7, 32},  {152, 111, 7, 32},  {153, 115, 7, 32},  {154, 93, 7, 1},
    {155, 964, 7, 8},   {156, 965, 7, 8},   {157, 966, 7, 8},   {158, 967, 7, 8},   {159, 0, 0, 0},
    {500, 2, 3, 4},     {501, 2, 7, 4},     {502, 4, 3, 1},     {503, 4, 4, 1},     {504, 4, 5, 1},
    {505, 4, 7, 2},     {506, 5, 3, 4},     {507, 5, 7, 4},     {508, 6, 7, 8},     {509, 14, 3, 4},
    {510, 194, 7, 8},   {511, 326, 7, 1},   {512, 1025, 7, 16}, {513, 1026, 0, 1},  {514, 1026, 1, 1},
    {515, 1026, 2, 1},  {516, 1026, 3, 1},  {517, 1026, 4, 1},  {518, 1026, 5, 1},  {519, 1026, 7, 2},
    {520, 1027, 7, 8},  {521, 1031, 2, 27}, {522, 1035, 1, 26}, {523, 1036, 0, 1},  {524, 1037, 7, 4},
    {525, 1038, 0, 1},  {526, 1038, 1, 1},  {527, 1039, 6, 7},  {528, 1043, 7, 32}, {529, 1047, 7, 32},
    {530, 1053, 7, 12}, {531, 1054, 7, 8},  {532, 1056, 7, 8},  {533, 1058, 7, 8},  {534, 1060, 7, 8},
    {535, 1062, 7, 8},  {536, 1064, 7, 8},  {537, 1066, 7, 8},  {538, 1068, 7, 8},  {539, 1070, 7, 8},
    {540, 229, 7, 48},  {541, 235, 7, 48},  {542, 239, 7, 32},  {543, 12, 0, 1},    {544, 15, 6, 3},
};

/// The image register and bit of value bit `bit` (0 lowest) of a definition.
std::pair<std::uint32_t, std::uint32_t> placeOf(const Definition& d, std::uint32_t bit) {
    // Counts down from the top bit of the field. The bit must be below the width, since the
    // unsigned subtraction would wrap otherwise, which also rules out rows of width 0.
    const std::uint32_t fromTop = d.width - 1 - bit;
    if (fromTop <= d.msb) {
        return {d.reg, d.msb - fromTop};
    }
    // Lower registers are filled from bit 7 down. For bit 0 of parameter 59, fromTop is 26 and
    // below is 26 - 3 = 23, which gives register 323 - 1 - 2 = 320 and bit 7 - 7 = 0.
    const std::uint32_t below = fromTop - (d.msb + 1);
    return {d.reg - 1 - below / 8, 7 - below % 8};
}

// The definitions walked whole: all ones, the top bit alone and the lowest bit alone, each written
// into an empty image, set exactly the bits the definition names (parameter 126 also in its copy
// at register 65) and report the registers the field spans; a number that names no bits takes 0
// only.
TEST(NLDataClass, EveryDefinitionOfTheTable) {
    ASSERT_EQ(std::size(kDefinitions), 160u + 45u);
    for (const Definition& d : kDefinitions) {
        SCOPED_TRACE(testing::Message() << "parameter " << d.number);
        NL_DataClass data;
        data.vSetExtendedMode();
        ASSERT_TRUE(data.bValidParam(d.number));
        std::uint32_t first = 99;
        std::uint8_t count = 99;
        if (d.width == 0) {
            EXPECT_EQ(data.eSetParam(d.number, 1, &first, &count), eNL_INVALID_VALUE);
            // Leaving here also protects the shift below, which would get a wrapped count for
            // width 0.
            continue;
        }
        const std::uint64_t top = std::uint64_t{1} << (d.width - 1);
        // All ones alone would not notice bytes or bits swapped inside the field; the two
        // single-bit values do. For width 10 the values are 0x3FF, 0x200 and 1.
        for (const std::uint64_t value : {top | (top - 1), top, std::uint64_t{1}}) {
            // Each value gets an empty image, because the comparison covers the whole image and
            // not just the field.
            NL_DataClass fresh;
            fresh.vSetExtendedMode();
            ASSERT_EQ(fresh.eSetParam(d.number, value, &first, &count), eNL_OK) << value;
            std::array<std::uint8_t, NL_DataClass::kImageSize> expected{};
            for (std::uint32_t bit = 0; bit < d.width; ++bit) {
                if ((value >> bit & 1u) != 0) {
                    const auto [reg, at] = placeOf(d, bit);
                    expected[reg] |= static_cast<std::uint8_t>(1u << at);
                }
            }
            if (d.number == 126) {
                expected[65] = expected[961];
            }
            EXPECT_EQ(fresh.image(), expected) << value;
            EXPECT_EQ(fresh.ullParamValue(d.number), value);
            // Parameter 37 has its top bit in 129 and its lowest in 128, so 129 - 128 + 1 = 2
            // registers.
            const std::uint32_t spanned = placeOf(d, d.width - 1).first - placeOf(d, 0).first + 1;
            EXPECT_EQ(first, placeOf(d, 0).first);
            EXPECT_EQ(count, spanned);
        }
    }
}

// Over every definition: all ones written into a zero image read back as all ones, and the
// registers reported are exactly the registers whose bits changed.
TEST(NLDataClass, EveryDefinitionWritesAndReadsItsOwnRegisters) {
    for (const std::uint32_t n : allNumbers()) {
        SCOPED_TRACE(n);
        NL_DataClass data;
        data.vSetExtendedMode();
        std::uint64_t value = 0;
        ASSERT_EQ(data.eGetParam(n, &value), eNL_OK);
        // The widest value the parameter takes: find its width by refusals.
        int width = 0;
        std::uint32_t first = 0;
        std::uint8_t count = 0;
        // A single bit at position width is accepted as long as the field is wider than that. A
        // 2-bit parameter takes 1 and 2 and refuses 4, which ends the loop at 2. The check against
        // 64 comes first because shifting a 64-bit value by 64 is undefined.
        while (width < 64 && data.eSetParam(n, std::uint64_t{1} << width, &first, &count) == eNL_OK) {
            ++width;
        }
        // The probing has left bits in the first object, so the check of the changed registers
        // needs a new one.
        NL_DataClass fresh;
        fresh.vSetExtendedMode();
        const std::uint64_t ones = width == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
        ASSERT_EQ(fresh.eSetParam(n, ones, &first, &count), eNL_OK);
        EXPECT_EQ(fresh.ullParamValue(n), ones);
        if (width == 0) {
            // Numbers without bits change nothing but still report one register, so the comparison
            // below does not apply to them.
            continue;
        }
        std::vector<std::uint32_t> changed;
        for (std::uint32_t i = 0; i < NL_DataClass::kImageSize; ++i) {
            // The copy of parameter 126 is left out because the reported range does not include
            // it.
            if (fresh.image()[i] != 0 && !(n == 126 && i == 65)) {
                changed.push_back(i);
            }
        }
        ASSERT_FALSE(changed.empty());
        EXPECT_EQ(first, changed.front());
        EXPECT_EQ(count, changed.size());
        // First and count can describe a field only if its registers form one unbroken run.
        EXPECT_EQ(changed.back() - changed.front() + 1, changed.size());
    }
}

}  // namespace
