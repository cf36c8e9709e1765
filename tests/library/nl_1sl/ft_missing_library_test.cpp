// Without any FTDI driver library on the search path.
#include <gtest/gtest.h>

#include "library/nl_1sl/nl_handle.h"

namespace {

TEST(FTClassWithoutDriver, OpenGives20AndSpiSelectionGives2) {
    FTClass ft;
    EXPECT_EQ(ft.open(""), FTClass::kLibraryMissing);
    Handle handle(nullptr);
    EXPECT_EQ(handle.eSetInterface(eNL_INTERFACE_SPI, ""), eNL_DRIVER_NOT_FOUND);
    EXPECT_EQ(handle.ulCurrentInterface(), 0u);
}

}  // namespace
