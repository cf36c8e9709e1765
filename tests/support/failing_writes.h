// Writes of a simulated adapter that fail from one on, as on an adapter pulled out: from that
// write (counted from the call, from 0) every write fails and moves nothing, until the test lets
// them pass again. The adapters' write counters tell how many writes a call makes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/control.h"
#include "support/sim_adapters.h"

namespace test_support {

/// More writes than a call makes once its writes fail.
inline constexpr unsigned kWritesLostForGood = 100000;

/// Every FT_Write of the simulated FTDI bridge (the ZI3V's, or the one under the NL chip's SPI
/// cable) from write `first` on fails with an I/O error; -1 lets them pass again.
inline void failFtdiWritesFrom(int first) {
    constexpr std::uint32_t kFtIoError = 4;
    sim_ftdi_fail_call("FT_Write", first < 0 ? 0 : static_cast<unsigned>(first),
                       first < 0 ? 0 : kWritesLostForGood, kFtIoError);
}

/// Every OUT transfer of the RU4Z or VO5Z prepared last from transfer `first` on fails with an I/O
/// error; -1 lets them pass again.
inline void failUsbWritesFrom(int first) {
    constexpr int kLibusbIo = -1;
    std::vector<int> codes;
    if (first >= 0) {
        codes.assign(static_cast<std::size_t>(first) + kWritesLostForGood, kLibusbIo);
        std::fill_n(codes.begin(), first, 0);
    }
    sim_usb_out_sequence(sim_adapters::usbAdapter, codes.data(), codes.size());
}

/// The same for a BiSS adapter, by its kind.
inline void failWritesFrom(const SimAdapter& adapter, int first) {
    if (adapter.prepare == kZi3v.prepare) {
        failFtdiWritesFrom(first);
    } else {
        failUsbWritesFrom(first);
    }
}

}  // namespace test_support
