// Run with no D2XX library on the search path.
#include <gtest/gtest.h>

#include <string>

#include "interface/dynamic_library/dynamic_library.h"
#include "interface/usb/ftdi/ftdi.h"
#include "interface/usb/ftdi/ftdi_mpsse.h"

namespace {

// Checks what a caller sees when the D2XX library cannot be loaded: constructing the wrapper or
// the engine throws, and the message names the first entry of the search list, however many
// entries it has.
TEST(FtdiWithoutLibrary, ConstructionThrowsWithTheFirstFileName) {
    ASSERT_FALSE(Ftdi::_ftd2xxLibPath.empty());
    try {
        Ftdi ftdi;
        FAIL() << "no exception";
    } catch (const dynamic_library::LibraryFileNotFoundException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Unable to open dynamic library file: " + Ftdi::_ftd2xxLibPath.front());
        EXPECT_EQ(std::string(e.what()), "Unable to open dynamic library file: libftd2xx.so");
    }
}

TEST(FtdiWithoutLibrary, NoEngineAndNoVersion) {
    EXPECT_THROW(usb::FtdiMPSSE(), dynamic_library::LibraryFileNotFoundException);
    // Asked on the class, without an engine, so it answers with a placeholder instead of throwing.
    EXPECT_EQ(usb::FtdiMPSSE::getDriverVersionString(), "-");
}

}  // namespace
