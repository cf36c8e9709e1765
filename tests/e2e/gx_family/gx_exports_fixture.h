// What the GX libraries' export tests share: a fixture that opens handles over the simulated HID
// adapters and closes what a case leaves open (no adapter may stay open), and the check that
// exports refuse bad handles with 1 and no ring entry; on the library's calls `Calls`
// (support/library_calls.h).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/control_hid.h"
#include "support/library_calls.h"

namespace test_gx {

template <const test_support::LibraryCalls& Calls>
class ExportsFixture : public ::testing::Test {
protected:
    void SetUp() override { sim_hid_reset(); }
    void TearDown() override {
        for (const int h : handles_) {
            Calls.close(h);
        }
        sim_hid_counters c{};
        sim_hid_get_counters(&c);
        EXPECT_EQ(c.devices_open, 0);
        sim_hid_reset();
    }
    int open() {
        int h = 0;
        Calls.open(&h);  // the BiSS connection may fail without a BiSS adapter; the handle stays
        EXPECT_GT(h, 0);
        handles_.push_back(h);
        return h;
    }
    void close(int h) {
        EXPECT_EQ(Calls.close(h), 0);
        std::erase(handles_, h);
    }

    /// Every call of `calls` and the getters give 1 for handles 0, 257, -1 and `closed`; the
    /// getters' outputs are 0 and the last error is code 1's.
    static void expectBadHandlesRefused(const std::vector<std::function<int(int)>>& calls, int closed) {
        for (const int h : {0, 257, -1, closed}) {
            for (std::size_t k = 0; k < calls.size(); ++k) {
                EXPECT_EQ(calls[k](h), 1) << "handle " << h << " call " << k;
            }
            int i = 5;
            EXPECT_EQ(Calls.getInterface(h, &i), 1);
            EXPECT_EQ(i, 0);
            std::uint32_t u = 5;
            EXPECT_EQ(Calls.getConfig(h, 0, &u), 1);
            EXPECT_EQ(u, 0u);
            int code = 0, type = 0;
            char text[256];
            EXPECT_EQ(Calls.getLastError(h, &code, &type, text), 1);
            EXPECT_EQ(code, 1);
            EXPECT_EQ(type, 3);
            EXPECT_STREQ(text, "Use the handle returned by the Open function.");
        }
    }

    std::vector<int> handles_;
};

}  // namespace test_gx
