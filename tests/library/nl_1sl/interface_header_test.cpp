/*
 * Checks that C and C++ agree on the public header's enumeration sizes and values, and pins the
 * version constants.
 */
#include <gtest/gtest.h>

#include <string>

#include "NL_1SL_interface.h"
#include "library/nl_1sl/nl_version.h"

extern "C" int nlHeaderSizesFromC(void);
extern "C" int nlHeaderValuesFromC(void);

namespace {

TEST(NLInterfaceHeader, CAndCppSeeTheSameEnumerations) {
    // Five enumerations, each passed as a 32-bit value.
    EXPECT_EQ(nlHeaderSizesFromC(), 5 * 4);
    // The size macros must cancel out in the C sum: NL_ERROR_TEXT_SIZE - 135 adds nothing.
    EXPECT_EQ(nlHeaderValuesFromC(), 29 * 1000000 + 101 * 1000 + 4 * 100 + 2 * 10 + 5);
    static_assert(sizeof(NL_ErrorEnum) == 4 && sizeof(NL_ConfigDataEnum) == 4);
}

TEST(NLInterfaceHeader, VersionTexts) {
    EXPECT_EQ(std::string(nl_1sl::kLibraryVersionText), "4.4.0.0");
    EXPECT_EQ(std::string(nl_1sl::kCoreVersionText), "7.7.1.0");
    EXPECT_EQ(nl_1sl::kLibraryVersion[0], 4u);
    EXPECT_EQ(nl_1sl::kLibraryVersion[3], 0u);
}

}  // namespace
