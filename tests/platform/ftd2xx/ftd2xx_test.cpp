// The D2XX library over libftdi1, as far as it can be tested without a bridge attached.
#include <gtest/gtest.h>

#include <ftdi.h>

#include <string>

#include "device_name.h"
#include "interface/usb/ftdi/ftdi.h"

namespace {

// Checks how a D2XX description is split into product and channel, and how the Ftdi wrapper
// answers while it has no device open. The open test looks for "ZI3V A", so it needs a machine
// without such a bridge; the rest use a fresh, unopened Ftdi.
TEST(Ftd2xxDeviceName, ChannelLetterIsStrippedFromTheDescription) {
    struct Case {
        const char* description;
        const char* product;
        int channel;
    };
    // Only a space followed by A to D counts as a channel suffix: "ZI3V E" and "ZI3VA" stay whole
    // and fall back to channel 1, while " A" leaves an empty product.
    const Case cases[] = {
        {"ZI3V A", "ZI3V", 1}, {"ZI3V B", "ZI3V", 2},   {"Dual RS232-HS D", "Dual RS232-HS", 4},
        {"ZI3V", "ZI3V", 1},   {"ZI3V E", "ZI3V E", 1}, {"ZI3VA", "ZI3VA", 1},
        {"A", "A", 1},         {" A", "", 1},           {"", "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        const auto name = ftd2xx::parseDescription(c.description);
        EXPECT_EQ(name.product, c.product);
        EXPECT_EQ(name.channel, c.channel);
    }
    EXPECT_EQ(ftd2xx::channelDescription("ZI3V", 1), "ZI3V A");
}

TEST(Ftd2xxOverLibftdi, WithoutABridgeOpenReportsNotFound) {
    Ftdi ftdi;
    EXPECT_EQ(ftdi.open("ZI3V A"), static_cast<Ftdi::Status>(FT_DEVICE_NOT_FOUND));
    EXPECT_FALSE(ftdi.isOpen());
}

TEST(Ftd2xxOverLibftdi, CallsWithoutAnOpenDeviceReportAnInvalidHandle) {
    Ftdi ftdi;
    std::uint32_t n = 0, m = 0, k = 0;
    unsigned char byte = 0;
    EXPECT_EQ(ftdi.read(&byte, 1, &n), static_cast<Ftdi::Status>(FT_INVALID_HANDLE));
    EXPECT_EQ(ftdi.write(&byte, 1, &n), static_cast<Ftdi::Status>(FT_INVALID_HANDLE));
    EXPECT_EQ(ftdi.getQueueStatus(&n), static_cast<Ftdi::Status>(FT_INVALID_HANDLE));
    EXPECT_EQ(ftdi.getStatus(&n, &m, &k), static_cast<Ftdi::Status>(FT_INVALID_HANDLE));
    EXPECT_EQ(ftdi.setBitMode(0, 2), static_cast<Ftdi::Status>(FT_INVALID_HANDLE));
    EXPECT_EQ(ftdi.resetDevice(), static_cast<Ftdi::Status>(FT_INVALID_HANDLE));
}

TEST(Ftd2xxOverLibftdi, LibraryVersionIsLibftdisOwn) {
    Ftdi ftdi;
    std::uint32_t version = 0;
    EXPECT_EQ(ftdi.getLibraryVersion(&version), 0u);
    const ftdi_version_info v = ftdi_get_library_version();
    // Major, minor and micro are packed into one byte each from bit 16 down, so 1.5.0 would read
    // 0x010500.
    EXPECT_EQ(version, (static_cast<std::uint32_t>(v.major) << 16) |
                           (static_cast<std::uint32_t>(v.minor) << 8) | static_cast<std::uint32_t>(v.micro));
}

}  // namespace
