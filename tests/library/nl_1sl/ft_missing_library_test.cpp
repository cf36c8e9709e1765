// Without any FTDI driver library on the search path.
#include <gtest/gtest.h>

#include <memory>

#include "library/nl_1sl/nl_handle.h"
#include "sim/biss/bus.h"
#include "support/bus_biss.h"

namespace {

// The driver class reports its own code, while the handle translates the failure into an NL error
// and stays without an interface, number 0.
TEST(FTClassWithoutDriver, OpenGives20AndSpiSelectionGives2) {
    FTClass ft;
    EXPECT_EQ(ft.open(""), FTClass::kLibraryMissing);
    Handle handle(nullptr);
    EXPECT_EQ(handle.eSetInterface(eNL_INTERFACE_SPI, ""), eNL_DRIVER_NOT_FOUND);
    EXPECT_EQ(handle.ulCurrentInterface(), 0u);
}

TEST(FTClassWithoutDriver, ARefusedSpiSelectionKeepsTheBissInterface) {
    auto link = std::make_shared<test_support::BusBiss::Shared>();
    Handle handle(std::make_unique<test_support::BusBiss>(sim::biss::defaultBus(), link));
    ASSERT_EQ(handle.iOpenConnection(), 0);
    ASSERT_EQ(handle.eSetInterface(eNL_INTERFACE_RU4Z, ""), eNL_OK);
    // The test keeps its own reference to the shared log, since the adapter itself now belongs to
    // the handle. An unchanged length shows that the refused selection made no logged call.
    const std::size_t before = link->log.size();
    EXPECT_EQ(handle.eSetInterface(eNL_INTERFACE_SPI, ""), eNL_DRIVER_NOT_FOUND);
    EXPECT_EQ(handle.ulCurrentInterface(), 3u);
    EXPECT_EQ(link->log.size(), before);  // the adapter was not released
}

}  // namespace
