// The time-out of the chip polls: the SPI status poll and the polls of the command register.
// It runs on the portable layer's monotonic clock, so a poll that blocks in USB transfers ends
// after the same wall-clock time as one that does not, and tests can drive it with a fake clock.
#pragma once

#include <cstdint>

#include "common/platform/platform.h"

class Timer {
public:
    /// A time-out of `milliseconds` (0 or less: expired at the first test).
    explicit Timer(std::int32_t milliseconds);

    /// Starts measuring from now.
    void start();
    /// True once the time-out has passed since start.
    bool expired() const;

private:
    platform::Clock::time_point start_{};
    platform::Clock::duration limit_;
};

/// The poll loop of the chip: starts a timer of `milliseconds` and runs `access` (returning true
/// once the awaited state is seen or the poll must end) at least once, then again until it
/// returns true or the timer has expired. True when `access` ended the poll.
template <class Access>
bool pollUntil(std::int32_t milliseconds, Access&& access) {
    Timer timer(milliseconds);
    timer.start();
    for (;;) {
        if (access()) {
            return true;
        }
        if (timer.expired()) {
            return false;
        }
    }
}
