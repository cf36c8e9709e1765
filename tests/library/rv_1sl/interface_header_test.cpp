/*
 * Compares the public header as seen from C and from C++, and pins the numbers and signatures
 * callers depend on. Two functions compiled as C return sums of enumeration sizes and values,
 * which the first test compares with sums written out here. The other tests fix single enumerators
 * and array sizes, the parameter types of some exports, and the packed version constants.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include "RV_1SL_interface.h"
#include "library/rv_1sl/rv_version.h"

extern "C" int rvHeaderSizesFromC(void);
extern "C" int rvHeaderValuesFromC(void);

namespace {

TEST(RVInterfaceHeader, CAndCppSeeTheSameEnumerations) {
    // Eight enumerations, each passed as a 32-bit value.
    EXPECT_EQ(rvHeaderSizesFromC(), 8 * 4);
    // The C side also adds RV_ERROR_TEXT_SIZE - 104, so the total 34501006 also requires that size
    // to be 104.
    EXPECT_EQ(rvHeaderValuesFromC(), 34 * 1000000 + 50 * 10000 + 10 * 100 + 6);
}

TEST(RVInterfaceHeader, EnumerationValuesAndSizes) {
    EXPECT_EQ(eRV_INTERFACE_ZI3V, 4);
    EXPECT_EQ(eRV_INTERFACE_RU4Z, 5);
    EXPECT_EQ(eRV_INTERFACE_VO5Z, 6);
    EXPECT_EQ(eRV_WRITE_VERIFY, 2);
    EXPECT_EQ(eRV_SENSID, 5);
    EXPECT_EQ(eRV_FREQ_AGS, 8);
    EXPECT_EQ(eRV_CAL_STEP_CHECK, 5);
    EXPECT_EQ(eRV_CALDATA_REFERENCE, 5);
    EXPECT_EQ(eRV_ERRTYPE_NOTICE, 2);
    EXPECT_EQ(eRV_ERRTYPE_COMMUNICATION, 5);
    EXPECT_EQ(eRV_CORRECTED_REGISTERS, 24);
    EXPECT_EQ(RV_INTERFACE_INFO_SIZE, 100);
    EXPECT_EQ(RV_CORRECTED_FLAGS, 128);
    EXPECT_EQ(RV_WRITE_PARAMS_FLAGS, 20);
    EXPECT_EQ(RV_ZAP_WORDS, 16);
    EXPECT_EQ(RV_DEVICE_ID_WORDS, 4);
    EXPECT_EQ(RV_VERSION_WORDS, 2);
    EXPECT_EQ(RV_REGISTER_COUNT, 128);
}

TEST(RVInterfaceHeader, ExportsTakeThirtyTwoBitIntegers) {
    // A changed parameter type stops the build here; at run time the test has nothing left to
    // check.
    static_assert(std::is_same_v<decltype(&RV_ReadRegister),
                                 int (*)(int, std::uint32_t, std::uint32_t*, std::uint32_t*)>);
    static_assert(std::is_same_v<decltype(&RV_GetCalCfg), int (*)(int, RV_CalCfgEnum, std::int32_t*)>);
    static_assert(std::is_same_v<decltype(&RV_GetDLLVersion), int (*)(std::uint32_t*)>);
    SUCCEED();
}

TEST(RVVersion, PackedAsTheLibraryReportsIt) {
    EXPECT_EQ(rv_1sl::Version::kPackedMinor, 0x60101u);
    EXPECT_EQ(rv_1sl::Version::kMajor, 4u);
}

}  // namespace
