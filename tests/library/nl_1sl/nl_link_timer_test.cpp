// The poll timer on a fake clock: its time-out and the poll loop built on it.
#include <gtest/gtest.h>

#include <chrono>

#include "library/nl_1sl/nl_timer.h"
#include "support/fake_time_source.h"

namespace {

using namespace std::chrono_literals;

TEST(NLTimer, ExpiresAfterItsTimeOut) {
    test_support::FakeTimeSource clock;
    Timer timer(100);
    timer.start();
    platform::sleepMs(99);
    EXPECT_FALSE(timer.expired());
    platform::sleepMs(1);
    EXPECT_TRUE(timer.expired());
    // Starting again measures from the new start.
    timer.start();
    EXPECT_FALSE(timer.expired());
}

TEST(NLTimer, PollMakesItsAccessAtLeastOnceAndEndsAtTheTimeOut) {
    test_support::FakeTimeSource clock;
    clock.setTick(1ms);
    int accesses = 0;
    EXPECT_FALSE(pollUntil(0, [&] { return ++accesses, false; }));
    EXPECT_EQ(accesses, 1);

    accesses = 0;
    EXPECT_TRUE(pollUntil(10000, [&] { return ++accesses == 3; }));
    EXPECT_EQ(accesses, 3);

    accesses = 0;
    const auto before = clock.elapsed();
    EXPECT_FALSE(pollUntil(10000, [&] { return ++accesses, false; }));
    EXPECT_GE(clock.elapsed() - before, 10000ms);
    EXPECT_LT(clock.elapsed() - before, 10010ms);
}

}  // namespace
