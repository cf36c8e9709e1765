#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "library/nl_1sl/nl_data_class.h"

namespace {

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

TEST(NLDataClass, NumbersNamingNoBits) {
    for (const std::uint32_t n : {10u, 11u, 12u, 13u, 24u, 34u, 129u, 159u}) {
        SCOPED_TRACE(n);
        NL_DataClass data;
        ASSERT_EQ(data.eSetRegister(0, 0xA5), eNL_OK);
        std::uint64_t value = 99;
        EXPECT_EQ(data.eGetParam(n, &value), eNL_OK);
        EXPECT_EQ(value, 0u);
        std::uint32_t first = 77;
        std::uint8_t count = 77;
        EXPECT_EQ(data.eSetParam(n, 0, &first, &count), eNL_OK);
        EXPECT_EQ(first, 0u);
        EXPECT_EQ(count, 1u);
        EXPECT_EQ(data.image()[0], 0xA5u);
        EXPECT_EQ(data.eSetParam(n, 1, &first, &count), eNL_INVALID_VALUE);
    }
}

TEST(NLDataClass, ValidNumbersAndTheExtendedSet) {
    NL_DataClass data;
    std::uint64_t value = 5;
    for (const std::uint32_t n : {160u, 499u, 500u, 544u, 545u}) {
        EXPECT_EQ(data.eGetParam(n, &value), eNL_INVALID_PARAMETER) << n;
    }
    EXPECT_EQ(value, 5u);
    EXPECT_EQ(data.ulRegisterCount(), 1024u);
    data.vSetExtendedMode();
    EXPECT_EQ(data.ulRegisterCount(), 1088u);
    data.eSetRegister(2, 0x3C);
    EXPECT_EQ(data.eGetParam(500, &value), eNL_OK);
    EXPECT_EQ(value, 0xCu);
    EXPECT_EQ(data.eGetParam(545, &value), eNL_INVALID_PARAMETER);
}

TEST(NLDataClass, FieldsSpanningRegisters) {
    NL_DataClass data;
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
    EXPECT_EQ(data.eSetParam(540, top + 1, &first, &count), eNL_INVALID_VALUE);
    ASSERT_EQ(data.eSetParam(541, 0x123456789ABC, &first, &count), eNL_OK);
    EXPECT_EQ(first, 230u);
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(data.image()[230], 0xBCu);
    EXPECT_EQ(data.image()[235], 0x12u);
    EXPECT_EQ(data.ullParamValue(541), 0x123456789ABCu);
}

TEST(NLDataClass, Parameter126IsMirroredInRegister65) {
    NL_DataClass data;
    std::uint32_t first = 0;
    std::uint8_t count = 0;
    ASSERT_EQ(data.eSetParam(126, 0x9D, &first, &count), eNL_OK);
    EXPECT_EQ(data.image()[961], 0x9Du);
    EXPECT_EQ(data.image()[65], 0x9Du);
    EXPECT_EQ(first, 961u);
    EXPECT_EQ(count, 1u);
    data.vSetParamSilent(126, 0x11);
    EXPECT_EQ(data.image()[65], 0x11u);
}

TEST(NLDataClass, RegisterBoundsAndValues) {
    NL_DataClass data;
    std::uint32_t value = 0;
    EXPECT_EQ(data.eSetRegister(1087, 0xFF), eNL_OK);
    EXPECT_EQ(data.eGetRegister(1087, &value), eNL_OK);
    EXPECT_EQ(value, 0xFFu);
    EXPECT_EQ(data.eSetRegister(1088, 1), eNL_INVALID_ADDRESS);
    EXPECT_EQ(data.eGetRegister(1088, &value), eNL_INVALID_ADDRESS);
    EXPECT_EQ(data.eSetRegister(3, 0x100), eNL_INVALID_VALUE);
    EXPECT_EQ(data.image()[3], 0u);
    std::vector<std::uint32_t> marks(NL_REGISTER_IMAGE_SIZE, 7);
    EXPECT_EQ(data.eGetCorrectedRegisters(marks.data()), eNL_OK);
    EXPECT_TRUE(std::all_of(marks.begin(), marks.end(), [](std::uint32_t m) { return m == 0; }));
    std::uint32_t f = 0;
    std::uint32_t l = 0;
    data.vGetBankRange(14, &f, &l);
    EXPECT_EQ(f, 1u);
    EXPECT_EQ(l, 16u);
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
        while (width < 64 && data.eSetParam(n, std::uint64_t{1} << width, &first, &count) == eNL_OK) {
            ++width;
        }
        NL_DataClass fresh;
        fresh.vSetExtendedMode();
        const std::uint64_t ones = width == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
        ASSERT_EQ(fresh.eSetParam(n, ones, &first, &count), eNL_OK);
        EXPECT_EQ(fresh.ullParamValue(n), ones);
        if (width == 0) {
            continue;
        }
        std::vector<std::uint32_t> changed;
        for (std::uint32_t i = 0; i < NL_DataClass::kImageSize; ++i) {
            if (fresh.image()[i] != 0 && !(n == 126 && i == 65)) {
                changed.push_back(i);
            }
        }
        ASSERT_FALSE(changed.empty());
        EXPECT_EQ(first, changed.front());
        EXPECT_EQ(count, changed.size());
        EXPECT_EQ(changed.back() - changed.front() + 1, changed.size());
    }
}

}  // namespace
