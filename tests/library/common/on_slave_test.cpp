#include "library/common/on_slave.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

namespace {

// The operation runs with the chip at its slave addressed; the host's slave is addressed again
// after it, also when it throws.
TEST(OnSlave, AddressesTheChipForTheOperationAndTheHostsSlaveAgainOnEveryExit) {
    std::uint32_t addressed = 3;
    const auto get = [&addressed] { return addressed; };
    const auto set = [&addressed](std::uint32_t s) { addressed = s; };
    std::uint32_t seen = 0;
    EXPECT_EQ(chip_library::onSlave(1, get, set,
                                    [&] {
                                        seen = addressed;
                                        return 7;
                                    }),
              7);
    EXPECT_EQ(seen, 1u);
    EXPECT_EQ(addressed, 3u);
    EXPECT_THROW(chip_library::onSlave(2, get, set, []() -> int { throw std::runtime_error("lost"); }),
                 std::runtime_error);
    EXPECT_EQ(addressed, 3u);
}

}  // namespace
