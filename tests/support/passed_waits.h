// The long waits of the chip libraries an end-to-end test program loads, passed at once and
// recorded. A library waits for the hardware: 300 ms after a GX selection of a BiSS adapter or of
// none, 100 ms for the ZI3V's bridge to settle after it opened, 1 s for GX29's boot loader to
// start, NL's one-second command. The simulated adapters and chips need none of it, and a host
// that only sleeps through such a wait checks nothing about it. So the program points the imports
// of the system's sleep of each library it loads (`LoadedLibrary`) at a wait of its own, which
// lets a wait of at least `kLongWait` asked on the host's thread pass at once and records it, and
// sleeps every other wait for real: the libraries stay as a host loads them, byte for byte.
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

/// The shortest wait passed at once. Shorter waits pace what runs for real and stay real: the
/// ZI3V's polls of its bridge (1 ms), the event loop of the libusb binding (100 us), a QZ4 frame
/// (its duration), a QZ3 burst of frames (their time, a few milliseconds at the lines' clocks),
/// the programming pulses of the RV family's OTP (10 and 20 ms) and NL's settling after a switch
/// (5 ms). The long ones, from 100 ms up, are a settling or start-up time of the hardware. A wait
/// on a thread of the library's own (the libusb binding's watchdog, its event threads) stays
/// real whatever its length: it times work that runs beside it.
inline constexpr std::chrono::milliseconds kLongWait{100};

/// Points the sleep imports of the loaded library `library` (none where it has none) at the
/// program's wait, with the calling thread as the host's thread.
void passLongWaitsOf(platform::LibraryHandle library);

/// The waits passed at once since the last call (the latest 64), in the order the libraries asked
/// for them.
std::vector<std::chrono::microseconds> takeAsked();

}  // namespace test_support::passed_waits
