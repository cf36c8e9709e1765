/*
 * Checks how StatusControlBytes packs a header into a caller-owned four-byte array and how
 * ConstStatusControlBytes reads it back. Both work on the same storage, so each step builds on the
 * bytes the previous one left.
 */
#include "adapter/biss/master/qz4/status_control_bytes.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using namespace biss::master::controller::ru4z_usb_controller;

TEST(StatusControlBytes, BitsCountFromTheLastByteUpwards) {
    std::array<std::uint8_t, 4> bytes{};
    StatusControlBytes header(bytes.data());
    header.writeBuffer(48, BissControlMode::Write, false, false, true, true, true, true);
    // Byte 2: mode 2, BiSS error flag, RS-485 power; byte 3: 12 V, 5 V, disable FIFO.
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{48, 0x00, 0x25, 0x19}));
    // A second write replaces the first completely: byte 3 goes from 0x19 to 0x81, and 0x96
    // carries mode 9 in its upper half.
    header.writeBuffer(0, BissControlMode::MultiCycleRead, true, true, false, false, false, true);
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{0, 0x00, 0x96, 0x81}));
    // Each setter adds its own bit and keeps the others: 0x81 with 0x40 and 0x20 gives 0xE1.
    header.setResetAsynchronous(true);
    header.setResetTimestampGen(true);
    EXPECT_EQ(bytes[3], 0xE1);
    const ConstStatusControlBytes view(bytes.data());
    EXPECT_TRUE(view.isTimestampOn());
    EXPECT_EQ(view.getBissControlMode(), 9);
    EXPECT_TRUE(view.getStatusControlBit(StatusControlBytes::RESET_TIMESTAMP_GEN));
    EXPECT_FALSE(view.getStatusControlBit(StatusControlBytes::RS485_MODULES_POWER));
    header.clear();
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{}));
}

}  // namespace
