// A clock for tests: sleeping advances it at once, so time-outs run without real waiting.
#pragma once

#include <chrono>

#include "common/platform/platform.h"

namespace test_support {

class FakeTimeSource : public platform::TimeSource {
public:
    FakeTimeSource() : previous_(platform::setTimeSource(this)) {}
    ~FakeTimeSource() override { platform::setTimeSource(previous_); }
    FakeTimeSource(const FakeTimeSource&) = delete;
    FakeTimeSource& operator=(const FakeTimeSource&) = delete;

    platform::Clock::time_point now() override {
        // Each reading moves time on a little, so that a busy poll also reaches its deadline.
        current_ += tick_;
        return current_;
    }
    void sleepFor(std::chrono::microseconds duration) override {
        current_ += duration;
        slept_ += duration;
    }

    /// Time that polling alone adds per reading of the clock.
    void setTick(std::chrono::microseconds tick) { tick_ = tick; }
    std::chrono::microseconds slept() const { return slept_; }
    platform::Clock::duration elapsed() const { return current_ - start_; }

private:
    platform::Clock::time_point start_{};
    platform::Clock::time_point current_{};
    std::chrono::microseconds tick_{1};
    std::chrono::microseconds slept_{0};
    platform::TimeSource* previous_;
};

}  // namespace test_support
