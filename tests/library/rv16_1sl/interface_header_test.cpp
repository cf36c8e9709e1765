/*
 * Checks that the public header means the same to C and C++ callers. Two functions compiled as C
 * return sums of sizes and enumerator values, which are compared at run time with plain numbers.
 * Signatures are compared with static_assert, so a changed parameter type stops the build instead
 * of failing a test.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include "RV16_1SL_interface.h"
#include "library/rv16_1sl/rv16_version.h"

extern "C" int rv16HeaderSizesFromC(void);
extern "C" int rv16HeaderValuesFromC(void);

namespace {

TEST(RV16InterfaceHeader, CAndCppSeeTheSameEnumerations) {
    // Nine enumerations, each passed as a 32-bit value.
    EXPECT_EQ(rv16HeaderSizesFromC(), 9 * 4);
    // With 36, 50, 15 and 5 the C side must return 36501505, and a text size of 104 would make it
    // 36501506.
    EXPECT_EQ(rv16HeaderValuesFromC(), 36 * 1000000 + 50 * 10000 + 15 * 100 + 5);
    static_assert(sizeof(RV16_ErrorEnum) == 4 && sizeof(RV16_ParamEnum) == 4);
}

TEST(RV16InterfaceHeader, EnumerationValues) {
    EXPECT_EQ(eRV16_INTERFACE_NONE, 0);
    EXPECT_EQ(eRV16_INTERFACE_ZI3V, 1);
    EXPECT_EQ(eRV16_INTERFACE_RU4Z, 2);
    EXPECT_EQ(eRV16_INTERFACE_VO5Z, 3);
    EXPECT_EQ(eRV16_WRITE_IMAGE, 0);
    EXPECT_EQ(eRV16_WRITE_CHIP, 1);
    EXPECT_EQ(eRV16_WRITE_VERIFY, 2);
    EXPECT_EQ(eRV16_CFG_SLAVE_ID, 5);
    EXPECT_EQ(eRV16_CFG_SLAVE_COUNT, 6);
    EXPECT_EQ(eRV16_CFG_FREQ_SCD, 7);
    EXPECT_EQ(eRV16_CFG_FREQ_AGS, 11);
    EXPECT_EQ(eRV16_CFG_READ_STATUS, 12);
    EXPECT_EQ(eRV16_CFG_READ_PORTS, 14);
    EXPECT_EQ(eRV16_CAL_FREQ_AGS, 1);
    EXPECT_EQ(eRV16_CAL_STEP_CHECK, 5);
    EXPECT_EQ(eRV16_CALDATA_RAW, 0);
    EXPECT_EQ(eRV16_CALDATA_REFERENCE, 5);
    EXPECT_EQ(eRV16_VERIFY_MODE_3, 3);
    EXPECT_EQ(eRV16_ERRTYPE_NOTICE, 2);
    EXPECT_EQ(eRV16_ERRTYPE_USAGE, 3);
}

TEST(RV16InterfaceHeader, ExportsTakeThirtyTwoBitIntegers) {
    // Exact pointer types are compared, because a call alone would still compile after implicit
    // integer conversions.
    static_assert(std::is_same_v<decltype(&RV16_ReadRegister),
                                 int (*)(int, std::uint32_t, std::uint32_t*, std::uint32_t*)>);
    static_assert(std::is_same_v<decltype(&RV16_GetCalCfg), int (*)(int, RV16_CalCfgEnum, std::int32_t*)>);
    static_assert(std::is_same_v<decltype(&RV16_GetDLLVersion), int (*)(std::uint32_t*)>);
    SUCCEED();
}

TEST(RV16Version, TextOfTheLibraryVersion) {
    EXPECT_EQ(rv16_1sl::Version::Get(), "4.5.0.0");
}

}  // namespace
