// The handle object on the stand-in BiSS layer: connection, interface selection with the master
// check, configuration values, re-initialisation and interface information.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "library/nl_1sl/nl_handle.h"
#include "sim/biss/bus.h"
#include "support/bus_biss.h"

namespace {

using test_support::BusBiss;

class NLHandleTest : public ::testing::Test {
protected:
    NLHandleTest() : link(std::make_shared<BusBiss::Shared>()) {
        handle = std::make_unique<Handle>(std::make_unique<BusBiss>(sim::biss::defaultBus(), link));
        EXPECT_EQ(handle->iOpenConnection(), 0);
    }
    void master(std::uint32_t version, std::uint32_t revision) {
        link->master[0xEB] = version;
        link->master[0xEA] = revision;
    }
    std::uint32_t config(std::uint32_t id) const {
        std::uint32_t value = 0;
        EXPECT_EQ(handle->eGetConfig(id, &value), eNL_OK);
        return value;
    }

    std::shared_ptr<BusBiss::Shared> link;
    std::unique_ptr<Handle> handle;
};

TEST_F(NLHandleTest, ConnectionOpenSetsTheLinkParameters) {
    EXPECT_EQ(link->log,
              (std::vector<std::string>{"Open", "SetComParam 3 0", "SetComParam 4 4", "SetComParam 19 0"}));
    auto failing = std::make_shared<BusBiss::Shared>();
    failing->failCalls("Open", 27);
    Handle h(std::make_unique<BusBiss>(sim::biss::defaultBus(), failing));
    EXPECT_EQ(h.iOpenConnection(), 27);
    EXPECT_EQ(failing->log, std::vector<std::string>{"Open"});
}

TEST_F(NLHandleTest, MasterCheckDecidesTheSelection) {
    struct Case {
        std::uint32_t version;
        std::uint32_t revision;
        NL_ErrorEnum result;
        std::uint32_t revisionValue;
    };
    const Case cases[] = {
        {0x00, 0, eNL_INTERFACE_NOT_FOUND, 0},
        {0x83, 0, eNL_MASTER_NOT_SUPPORTED, 0},
        {0x83, 1, eNL_OK, 1},
        {0x84, 0, eNL_OK, 0},
        {0x45, 3, eNL_OK, 1},
        {0x11, 2, eNL_MASTER_NOT_SUPPORTED, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        ASSERT_EQ(handle->eSetInterface(eNL_INTERFACE_NONE, ""), eNL_OK);
        master(c.version, c.revision);
        EXPECT_EQ(handle->eSetInterface(eNL_INTERFACE_RU4Z, ""), c.result);
        EXPECT_EQ(handle->ulCurrentInterface(), c.result == eNL_OK ? 3u : 0u);
        EXPECT_EQ(link->interfaceNumber, 5u);  // a refused master stays attached
        EXPECT_EQ(config(eNL_MASTER_VERSION), c.version);
        EXPECT_EQ(config(eNL_MASTER_REVISION), c.revisionValue);
        EXPECT_TRUE(handle->bConfigChanged());
    }
}

TEST_F(NLHandleTest, SelectionFailures) {
    // The register test of 0xE2 does not read back.
    link->failCalls("WriteMasterRegister E2 17", 5);
    EXPECT_EQ(handle->eSetInterface(eNL_INTERFACE_VO5Z, ""), eNL_MASTER_COMM_FAILED);
    EXPECT_EQ(handle->ulCurrentInterface(), 0u);
    // The adapter is not there: detached again, 3.
    link->failCalls("SetInterface 4", 3);
    EXPECT_EQ(handle->eSetInterface(eNL_INTERFACE_ZI3V, ""), eNL_INTERFACE_NOT_FOUND);
    EXPECT_EQ(link->calls("SetInterface").back(), "SetInterface 0 ");
    link->failCalls("SetInterface 5", 12);
    EXPECT_EQ(handle->eSetInterface(eNL_INTERFACE_RU4Z, ""), eNL_INTERFACE_NOT_FOUND);
    link->failCalls("SetInterface 5", 2);
    EXPECT_EQ(handle->eSetInterface(eNL_INTERFACE_RU4Z, ""), eNL_DRIVER_NOT_FOUND);
    // A failed detach keeps the current interface.
    link->fault = nullptr;
    ASSERT_EQ(handle->eSetInterface(eNL_INTERFACE_RU4Z, ""), eNL_OK);
    link->failCalls("SetInterface 0", 8);
    EXPECT_EQ(handle->eSetInterface(eNL_INTERFACE_VO5Z, ""), eNL_BISS_COMM_FAILED);
    EXPECT_EQ(handle->ulCurrentInterface(), 3u);
    // Selecting the current interface again sends nothing.
    const std::size_t before = link->log.size();
    EXPECT_EQ(handle->eSetInterface(eNL_INTERFACE_RU4Z, ""), eNL_OK);
    EXPECT_EQ(link->log.size(), before);
}

// A selection of the interface in use opens the adapter again only after a call failed with a code
// of the adapter or of its USB connection (3, 8, 16), logged with its standard text or with a text of
// the call's own; any other failure (a busy chip, a read-back that differs, a fault of the line, a
// wrong use) leaves the adapter as it is, and the selection sends nothing.
TEST_F(NLHandleTest, OnlyAFailureOfTheAdapterMakesTheSelectionOpenItAgain) {
    ASSERT_EQ(handle->eSetInterface(eNL_INTERFACE_RU4Z, ""), eNL_OK);
    const auto reopens = [&](int code, std::string_view ownText) {
        handle->logFailure(code, ownText);
        link->log.clear();
        EXPECT_EQ(handle->eSetInterface(eNL_INTERFACE_RU4Z, ""), eNL_OK);
        EXPECT_EQ(handle->ring().newest().code, code);
        return !link->calls("SetInterface").empty();
    };
    for (int code = 1; code <= eNL_INVALID_PROFILE_CONFIG; ++code) {
        SCOPED_TRACE(code);
        const bool adapter =
            code == eNL_INTERFACE_NOT_FOUND || code == eNL_USB_ERROR || code == eNL_MASTER_COMM_FAILED;
        EXPECT_EQ(reopens(code, ""), adapter);
        EXPECT_EQ(reopens(code, "the call's own words"), adapter);
        EXPECT_FALSE(reopens(eNL_SLAVE_BUSY, "")) << "the mark outlived the selection that opened anew";
    }
}

// Over BiSS the mark is taken from the statuses the failing call met, whatever code it gives: the
// re-initialisation gives 17 for each, and only a failure of the adapter or of its USB connection
// makes the next selection open it again. A status of an earlier call does not count.
TEST_F(NLHandleTest, TheMarkIsTakenFromWhatTheAdapterDidInTheFailingCall) {
    struct Row {
        int status;
        bool adapter;
    };
    const Row rows[] = {
        {8, true},    // a USB transfer lost or failed, the adapter gone
        {15, true},   // an answer that did not come in time
        {12, true},   // the master does not answer
        {3, true},    // no adapter found
        {13, false},  // no start bit from the line
        {14, false},  // the access rejected: a busy chip, a corrupted header or answer
        {24, false},  // no register bytes came
        {5, false},   // refused before anything was sent
    };
    ASSERT_EQ(handle->eSetInterface(eNL_INTERFACE_RU4Z, ""), eNL_OK);
    const auto reopens = [&] {
        link->log.clear();
        EXPECT_EQ(handle->eSetInterface(eNL_INTERFACE_RU4Z, ""), eNL_OK);
        return !link->calls("SetInterface").empty();
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.status);
        handle->callStarts();
        link->failCalls("InitBissComm", row.status);
        const NL_ErrorEnum code = handle->eInitialize();
        EXPECT_EQ(code, eNL_BISS_COMM_FAILED);
        handle->logFailure(code);
        EXPECT_EQ(reopens(), row.adapter);
    }
    handle->callStarts();
    link->failCalls("InitBissComm", 8);
    EXPECT_EQ(handle->eInitialize(), eNL_BISS_COMM_FAILED);
    handle->callStarts();
    handle->logFailure(eNL_SLAVE_BUSY);
    EXPECT_FALSE(reopens()) << "a lost transfer of a call before marked a busy chip";
}

// A selection that fails before it lets the interface go (the detach refused) keeps the mark: the
// next one still opens the adapter again.
TEST_F(NLHandleTest, ASelectionRefusedBeforeTheDetachKeepsTheAdapterDueForOpening) {
    ASSERT_EQ(handle->eSetInterface(eNL_INTERFACE_RU4Z, ""), eNL_OK);
    handle->logFailure(eNL_USB_ERROR);
    link->failCalls("SetInterface 0", 8);
    EXPECT_EQ(handle->eSetInterface(eNL_INTERFACE_RU4Z, ""), eNL_BISS_COMM_FAILED);
    EXPECT_EQ(handle->ulCurrentInterface(), 3u);
    link->log.clear();
    EXPECT_EQ(handle->eSetInterface(eNL_INTERFACE_RU4Z, ""), eNL_OK);
    EXPECT_EQ(link->calls("SetInterface"), (std::vector<std::string>{"SetInterface 0 ", "SetInterface 5 "}));
}

TEST_F(NLHandleTest, ConfigurationValues) {
    EXPECT_EQ(config(3), 4u);
    EXPECT_EQ(config(4), 124u);
    EXPECT_EQ(config(6), 23u);
    EXPECT_EQ(config(7), 20u);
    std::uint32_t value = 9;
    for (const std::uint32_t bad : {5u, 9u, 100u}) {
        EXPECT_EQ(handle->eSetConfig(bad, 1), eNL_INVALID_PARAMETER) << bad;
        EXPECT_EQ(handle->eGetConfig(bad, &value), eNL_INVALID_PARAMETER) << bad;
    }
    EXPECT_EQ(handle->eSetConfig(eNL_CURRENT_SLAVE, 8), eNL_INVALID_VALUE);
    EXPECT_EQ(handle->eSetConfig(eNL_CURRENT_SLAVE, 7), eNL_OK);
    EXPECT_FALSE(handle->bConfigChanged());
    // With interface 0 a divisor is only stored.
    EXPECT_EQ(handle->eSetConfig(eNL_SPI_DIVISOR, 100), eNL_OK);
    EXPECT_EQ(config(eNL_SPI_DIVISOR), 100u);
    EXPECT_EQ(handle->eSetConfig(eNL_FREQ_SCD_BISS, 3), eNL_OK);
    EXPECT_TRUE(handle->bConfigChanged());
    // Each slave position has its own chip data.
    handle->data().eSetRegister(5, 0x77);
    ASSERT_EQ(handle->eSetConfig(eNL_CURRENT_SLAVE, 2), eNL_OK);
    EXPECT_EQ(handle->data().image()[5], 0u);
    EXPECT_EQ(handle->eExtendedParametersOn(), eNL_OK);
    EXPECT_TRUE(handle->data().bExtendedMode());
}

// The configuration values walked whole: each one's default, and whether setting it asks for a
// new link set-up (the clocks, the frame repetition and the TTL enable do).
TEST_F(NLHandleTest, EveryConfigurationValue) {
    struct Case {
        std::uint32_t id;
        std::uint32_t value;
        bool changesTheLink;
    };
    const Case cases[] = {{0, 0, false},  {1, 0, false},  {2, 0, false}, {3, 4, true},
                          {4, 124, true}, {6, 23, false}, {7, 20, true}, {8, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Handle fresh(std::make_unique<BusBiss>(sim::biss::defaultBus()));
        std::uint32_t value = 99;
        EXPECT_EQ(fresh.eGetConfig(c.id, &value), eNL_OK);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(fresh.eSetConfig(c.id, 1), eNL_OK);
        EXPECT_EQ(fresh.bConfigChanged(), c.changesTheLink);
        EXPECT_EQ(fresh.eGetConfig(c.id, &value), eNL_OK);
        EXPECT_EQ(value, 1u);
    }
}

TEST_F(NLHandleTest, InitializeAndInterfaceInformation) {
    char text[NL_INTERFACE_INFO_SIZE] = "";
    EXPECT_EQ(handle->eInitialize(), eNL_NO_INTERFACE);
    EXPECT_EQ(handle->eGetInterfaceInfo(0, text), eNL_INVALID_INTERFACE);
    ASSERT_EQ(handle->eSetInterface(eNL_INTERFACE_RU4Z, ""), eNL_OK);
    EXPECT_EQ(handle->eInitialize(), eNL_OK);
    link->failCalls("InitBissComm", 13);
    EXPECT_EQ(handle->eInitialize(), eNL_BISS_COMM_FAILED);
    EXPECT_EQ(handle->eGetInterfaceInfo(0, text), eNL_OK);
    EXPECT_STREQ(text, "RU4Z-0042");
    EXPECT_EQ(handle->eGetInterfaceInfo(1, text), eNL_OK);
    EXPECT_STREQ(text, "libusb 1.0.26");
    EXPECT_EQ(handle->eGetInterfaceInfo(2, text), eNL_INVALID_PARAMETER);
    ASSERT_EQ(handle->eSetInterface(eNL_INTERFACE_ZI3V, ""), eNL_OK);
    EXPECT_EQ(handle->eGetInterfaceInfo(0, text), eNL_INVALID_PARAMETER);
}

}  // namespace
