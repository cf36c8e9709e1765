// A wait of about the asked time on a system whose plain sleep is coarse (Windows ticks every
// 15.6 ms unless a process asks for more): a high-resolution waitable timer where the system
// offers one, otherwise the timer period raised to 1 ms around a plain sleep.
#pragma once

#include <cstdint>

namespace platform::detail {

/// Due time of a relative timer wait, in the 100 ns units of the system's timers; negative means
/// "from now".
constexpr std::int64_t relativeDueTime(std::uint64_t microseconds) {
    return -static_cast<std::int64_t>(microseconds * 10);
}

/// Whole milliseconds of a plain sleep, rounded up so that a wait is never shorter than asked.
constexpr std::uint64_t sleepMilliseconds(std::uint64_t microseconds) {
    return (microseconds + 999) / 1000;
}

/// Waits `microseconds` (at most 2^32 - 1 ms) through `system`, which offers:
///   createTimer() -> a timer, null when there is none;  setTimer(timer, due) -> bool;
///   waitTimer(timer) -> bool;  closeTimer(timer);
///   raisePeriod() -> bool (timer period 1 ms);  restorePeriod();  sleep(milliseconds).
/// A created timer is always closed and a raised period always restored, whichever way the wait
/// goes. A wait of 0 yields the rest of the time slice.
template <class System>
void fineWait(System& system, std::uint64_t microseconds) {
    if (microseconds == 0) {
        system.sleep(0);
        return;
    }
    if (auto timer = system.createTimer()) {
        using Timer = decltype(timer);
        struct Close {
            System& owner;
            Timer created;
            ~Close() { owner.closeTimer(created); }
        } close{system, timer};
        if (system.setTimer(timer, relativeDueTime(microseconds)) && system.waitTimer(timer)) {
            return;
        }
    }
    struct Period {
        System& owner;
        bool raised;
        ~Period() {
            if (raised) {
                owner.restorePeriod();
            }
        }
    } period{system, system.raisePeriod()};
    system.sleep(static_cast<std::uint32_t>(sleepMilliseconds(microseconds)));
}

}  // namespace platform::detail
