/*
 * Checks results that C-compiled functions compute from the public header against fixed numbers,
 * and pins the version.
 */
#include <gtest/gtest.h>

#include "RV8_1SL_interface.h"
#include "library/rv8_1sl/rv8_version.h"

extern "C" int rv8HeaderSizesFromC(void);
extern "C" int rv8HeaderValuesFromC(void);

namespace {

TEST(RV8InterfaceHeader, CAndCppSeeTheSameEnumerations) {
    // Ten enumerations, each passed as a 32-bit value.
    EXPECT_EQ(rv8HeaderSizesFromC(), 10 * 4);
    // Decimal weights keep the enumerators apart: 37461305 in all.
    EXPECT_EQ(rv8HeaderValuesFromC(), 37 * 1000000 + 46 * 10000 + 13 * 100 + 5);
    static_assert(sizeof(RV8_ErrorEnum) == 4 && sizeof(RV8_ParamEnum) == 4);
}

TEST(RV8InterfaceHeader, VersionTextAndWords) {
    EXPECT_EQ(rv8_1sl::Version::Get(), "3.4.0.2");
    // The upper 16 bits hold the text's last number, 2, the lower its second, 4.
    EXPECT_EQ(rv8_1sl::Version::kLowWord, 0x20004u);
    EXPECT_EQ(rv8_1sl::Version::kHighWord, 3u);
}

}  // namespace
