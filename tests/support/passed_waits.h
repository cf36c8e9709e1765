// The waits the chip libraries an end-to-end test program loads give the hardware, passed at once
// and recorded. A library waits for the hardware to do its part: 300 ms after a GX selection of a
// BiSS adapter or of none, 100 ms for the ZI3V's bridge to settle after it opened, 1 s for GX29's
// boot loader to start, the frames of a burst. The simulated adapters and chips need none of it
// given for real, and a host that only sleeps through such a wait checks nothing about it. So the
// program points the imports of the system's sleep of each library it loads (`LoadedLibrary`) at
// a wait of its own, which lets a wait longer than a poll's pace (`kPollPace`) asked on the host's
// thread pass at once and records it, and sleeps every other wait for real: the libraries stay as
// a host loads them, byte for byte.
//
// On Linux the libraries sleep through the C library's `nanosleep`; on Windows through a
// waitable timer (`SetWaitableTimer`) or, where the system has none, `Sleep`: each library's
// import of those is pointed at the program's own (its ELF relocations, its PE import table).
// A wait passed at once is time the host let pass: the simulated ZI3V's bridge, which lets the
// host's clock pass for its master, is told of it, so that the master runs on as it would had the
// host slept.
//
// Only the end-to-end test programs link this (biss_add_test, label e2e); in any other program
// (the daily sequences, the benchmarks, the demo) the libraries sleep every wait for real.
#pragma once

#include <chrono>
#include <vector>

#include "common/platform/platform.h"

namespace test_support::passed_waits {

/// The pace of the polls that wait for an answer of the hardware: the ZI3V's reads of its bridge's
/// receive queue, 1 ms apart. A wait of a poll's pace or shorter stays real: what a poll waits for
/// comes in its own time. A longer one is a time the hardware is given to do its part, which
/// passes at once: a settling or start-up (300 ms after a GX selection of a BiSS adapter or of
/// none, 100 ms after the ZI3V opened, 1 s before GX29's boot loader starts, NL's command of one
/// second and its 5 ms after a switch to BiSS), a programming pulse of the RV family's OTP (10 and
/// 20 ms), the frames of a QZ3 burst (their time, a few milliseconds), a QZ4 frame at a slow clock
/// (at the usual ones it lasts tens of microseconds and stays real). A wait on a thread of the
/// library's own stays real whatever its length: the libusb binding's event loop (100 us) and
/// watchdog time work that runs beside them.
inline constexpr std::chrono::milliseconds kPollPace{1};

/// Points the sleep imports of the loaded library `library` (none where it has none) at the
/// program's wait, with the calling thread as the host's thread.
void passLongWaitsOf(platform::LibraryHandle library);

/// The waits passed at once since the last call (the latest 64), in the order the libraries asked
/// for them.
std::vector<std::chrono::microseconds> takeAsked();

}  // namespace test_support::passed_waits
