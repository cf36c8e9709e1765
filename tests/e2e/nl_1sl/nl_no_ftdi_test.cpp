// The NL library in a host that has no FTDI driver library to load: the SPI interface is refused
// with 2 and the handle keeps its interface.
#include <gtest/gtest.h>

#include "e2e/nl_1sl/nl_api.h"
#include "support/loaded_library.h"

namespace {

TEST(NLWithoutFtdiDriver, SpiSelectionGives2) {
    test_support::NlApi& api = test_support::loadedOnce<test_support::NlApi>(E2E_LIBRARY);
    int h = 0;
    ASSERT_EQ(api.NL_Open(&h), 0);
    EXPECT_EQ(api.NL_SetInterface(h, eNL_INTERFACE_SPI), eNL_DRIVER_NOT_FOUND);
    std::uint32_t current = 9;
    EXPECT_EQ(api.NL_GetInterface(h, &current), 0);
    EXPECT_EQ(current, 0u);
    int code = 0;
    int type = 0;
    char text[NL_ERROR_TEXT_SIZE] = "";
    EXPECT_EQ(api.NL_GetLastError(h, &code, &type, text), 0);
    EXPECT_EQ(code, eNL_DRIVER_NOT_FOUND);
    EXPECT_STREQ(text, "Install FTDI interface drivers.");
    EXPECT_EQ(api.NL_Close(h), 0);
}

}  // namespace
