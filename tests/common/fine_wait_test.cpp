#include "common/platform/fine_wait.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using platform::detail::fineWait;

/// A system that records the calls of a wait, with the faults a case asks for.
struct RecordingSystem {
    bool hasTimer = true;
    bool setWorks = true;
    bool waitWorks = true;
    bool periodWorks = true;
    std::vector<std::string> calls;

    // The address of a member serves as the handle, so the later calls can check that they get the
    // same one back. Null stands for a system without such a timer.
    int* createTimer() {
        calls.push_back("create");
        return hasTimer ? &timer : nullptr;
    }
    // The due time is recorded as a negative count of 100 ns units: 1000 microseconds become
    // -10000.
    bool setTimer(int* t, std::int64_t due) {
        EXPECT_EQ(t, &timer);
        calls.push_back("set " + std::to_string(due));
        return setWorks;
    }
    bool waitTimer(int*) {
        calls.push_back("wait");
        return waitWorks;
    }
    void closeTimer(int* t) {
        EXPECT_EQ(t, &timer);
        calls.push_back("close");
    }
    // The attempt is recorded even when it is refused, but a refusal must not be followed by
    // restorePeriod.
    bool raisePeriod() {
        calls.push_back("raise");
        return periodWorks;
    }
    void restorePeriod() { calls.push_back("restore"); }
    void sleep(std::uint32_t milliseconds) { calls.push_back("sleep " + std::to_string(milliseconds)); }

    int timer = 0;
};

TEST(FineWait, TimerWhereOfferedElsePeriodRaisedAroundTheSleepAndAlwaysReleased) {
    struct Case {
        const char* name;
        std::uint64_t microseconds;
        // The rows fill these by position, in this order, and the loop copies them into the
        // system.
        bool hasTimer, setWorks, waitWorks, periodWorks;
        std::vector<std::string> calls;
    };
    // The longest wait, 4294967295 ms, comes to 42949672950000 units, which needs a 64-bit due
    // time. On the sleep path 1001 microseconds become 2 ms, so the wait is not cut short.
    const Case cases[] = {
        {"1 ms by the timer, in 100 ns units",
         1000,
         true,
         true,
         true,
         true,
         {"create", "set -10000", "wait", "close"}},
        {"longest wait",
         4294967295ull * 1000,
         true,
         true,
         true,
         true,
         {"create", "set -42949672950000", "wait", "close"}},
        {"no timer", 1000, false, true, true, true, {"create", "raise", "sleep 1", "restore"}},
        {"timer refuses the time",
         1000,
         true,
         false,
         true,
         true,
         {"create", "set -10000", "close", "raise", "sleep 1", "restore"}},
        {"wait fails",
         2000,
         true,
         true,
         false,
         true,
         {"create", "set -20000", "wait", "close", "raise", "sleep 2", "restore"}},
        {"period refused: plain sleep, nothing to restore",
         1000,
         false,
         true,
         true,
         false,
         {"create", "raise", "sleep 1"}},
        {"microseconds round up to whole milliseconds",
         1001,
         false,
         true,
         true,
         true,
         {"create", "raise", "sleep 2", "restore"}},
        {"zero yields", 0, true, true, true, true, {"sleep 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new system for each case starts with an empty call list.
        RecordingSystem system;
        system.hasTimer = c.hasTimer;
        system.setWorks = c.setWorks;
        system.waitWorks = c.waitWorks;
        system.periodWorks = c.periodWorks;
        fineWait(system, c.microseconds);
        EXPECT_EQ(system.calls, c.calls);
    }
}

}  // namespace
