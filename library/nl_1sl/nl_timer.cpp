/*
 * Measures a time-out: expired() compares the time passed since start() with the limit.
 */
#include "library/nl_1sl/nl_timer.h"

#include <chrono>

Timer::Timer(std::int32_t milliseconds) : limit_(std::chrono::milliseconds(milliseconds)) {}

void Timer::start() {
    start_ = platform::now();
}

bool Timer::expired() const {
    return platform::now() - start_ >= limit_;
}
