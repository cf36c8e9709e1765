/*
 * Exercises the platform layer on the running system: the path of the current module, the clock
 * and sleeps, and the lock. The clock is tested once with a substitute, which makes long sleeps
 * free and exact, and once for real.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "common/platform/platform.h"
#include "support/fake_time_source.h"

namespace {

TEST(Platform, ModulePathIsThisProgramWhenLinkedStatically) {
    const auto path = platform::currentModulePath();
    // Stops here on an empty path, since the file comparison below would throw on it.
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(path.is_absolute());
    EXPECT_TRUE(std::filesystem::equivalent(path, std::filesystem::read_symlink("/proc/self/exe")));
}

TEST(Platform, SubstitutedClockRunsTimeoutsWithoutWaiting) {
    test_support::FakeTimeSource time;
    const auto start = platform::now();
    platform::sleepMs(1000);
    platform::sleepUs(250);
    // Both sleeps and both clock readings went to the substitute: the sleeps and one tick of the
    // second reading, nothing else.
    EXPECT_EQ(time.slept(), std::chrono::microseconds(1000250));
    EXPECT_EQ(platform::now() - start, std::chrono::microseconds(1000251));
}

TEST(Platform, SystemClockIsMonotonicAndSleeps) {
    const auto start = platform::now();
    platform::sleepUs(2000);
    // Only a lower bound, as a real sleep may run longer than asked.
    EXPECT_GE(platform::now() - start, std::chrono::microseconds(2000));
}

TEST(Platform, LockSerialises) {
    platform::Lock lock;
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                // Without the guard the four threads would race on counter and could lose
                // increments.
                std::lock_guard<platform::Lock> guard(lock);
                ++counter;
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(counter, 40000);
}

}  // namespace
