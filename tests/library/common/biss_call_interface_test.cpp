// The library's binding of the BISS_ calls (biss_call_interface.cpp) over the core it links: what
// a register read that fails reports in its count.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "library/common/biss_calls.h"

namespace {

constexpr std::uint32_t kMark = 0xA5A5A5A5u;

// A read refused before it ran (a connection never opened) delivered none of the registers, as
// does one that ran and failed (a connection without an adapter): a count of 0, the array as it was.
TEST(BissCallInterface, AFailedRegisterReadCountsTheRegistersItDelivered) {
    const auto calls = chip_library::makeBissCallInterface();
    std::array<std::uint32_t, 4> values{};
    values.fill(kMark);
    std::uint32_t count = 4;
    EXPECT_NE(calls->ReadSlaveRegister(4242, 0, 0, 40, &count, values.data()), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(values, (std::array<std::uint32_t, 4>{kMark, kMark, kMark, kMark}));

    int h = 0;
    ASSERT_EQ(calls->Open(&h), 0);
    count = 4;
    EXPECT_NE(calls->ReadSlaveRegister(h, 0, 0, 40, &count, values.data()), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(values, (std::array<std::uint32_t, 4>{kMark, kMark, kMark, kMark}));
    EXPECT_EQ(calls->Close(h), 0);
}

}  // namespace
