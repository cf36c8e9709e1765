// Run against a D2XX library that lacks FT_SetChars.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "interface/usb/ftdi/ftdi.h"

namespace {

// Checks that a library lacking one function stays usable: only the call that needs it throws, and
// it does so when called, not on construction.
TEST(FtdiMissingSymbol, OnlyTheMissingEntryPointThrowsAndKeepsThrowing) {
    Ftdi ftdi;
    ASSERT_EQ(ftdi.open("ZI3V A"), 0u);
    // The second round shows that a failed lookup is reported again on the next call.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            ftdi.setChars(0, 0, 0, 0);
            FAIL() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), " dynamicLibSym error: FT_SetChars");
        }
    }
    std::uint32_t version = 0;
    EXPECT_EQ(ftdi.getLibraryVersion(&version), 0u);
    EXPECT_EQ(ftdi.setLatencyTimer(16), 0u);
    EXPECT_EQ(ftdi.close(), 0u);
}

}  // namespace
