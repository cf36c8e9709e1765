// A USB write of a simulated BiSS adapter that fails and moves nothing, and a read of the ZI3V's
// bridge that hands out nothing, for the tables that lose each transfer of an operation in turn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/control.h"
#include "support/sim_adapters.h"

namespace test_support {

/// Makes write `index` (from 0, counted from now) of the adapter fail and move nothing: an FT_Write
/// of the ZI3V's bridge, an OUT transfer of the RU4Z or VO5Z (the one prepared last). `index` -1
/// lets every write pass.
inline void loseWrite(const SimAdapter& adapter, int index) {
    constexpr std::uint32_t kFtIoError = 4;
    constexpr int kLibusbIo = -1;
    if (adapter.prepare == kZi3v.prepare) {
        sim_ftdi_fail_call("FT_Write", index < 0 ? 0 : static_cast<unsigned>(index), index < 0 ? 0 : 1,
                           kFtIoError);
        return;
    }
    std::vector<int> codes(index < 0 ? 0 : static_cast<std::size_t>(index) + 1, 0);
    if (!codes.empty()) {
        codes.back() = kLibusbIo;
    }
    sim_usb_out_sequence(sim_adapters::usbAdapter, codes.data(), codes.size());
}

/// Makes read `index` (from 0, counted from now) of the ZI3V's bridge fail and hand out nothing: an
/// FT_Read whose answer is lost to the host. `index` -1 lets every read pass. (The simulated RU4Z and
/// VO5Z lose an answer only at the next request, not at a chosen one.)
inline void loseZi3vRead(int index) {
    constexpr std::uint32_t kFtIoError = 4;
    sim_ftdi_fail_call("FT_Read", index < 0 ? 0 : static_cast<unsigned>(index), index < 0 ? 0 : 1,
                       kFtIoError);
}

/// The reads (FT_Read) of the ZI3V's bridge since its counters were last cleared.
inline std::uint64_t zi3vReads() {
    sim_ftdi_counters counters{};
    sim_ftdi_get_counters(&counters);
    return counters.reads;
}

/// Clears the adapter's counters and its log of writes: the writes from now on are numbered from 0.
inline void clearWriteLog(const SimAdapter& adapter) {
    adapter.clearCounters();
    if (adapter.prepare != kZi3v.prepare) {
        sim_usb_clear_requests(sim_adapters::usbAdapter);
    }
}

/// The master registers that write `index` (since clearWriteLog) reached, in order: the QZ3's of an
/// FT_Write of the ZI3V, the QZ4's of an OUT transfer of the RU4Z or VO5Z.
inline std::vector<std::uint8_t> writeRegisters(const SimAdapter& adapter, int index) {
    const auto at = static_cast<std::size_t>(index);
    const bool zi3v = adapter.prepare == kZi3v.prepare;
    const std::size_t count = zi3v ? sim_qz3_write_registers(at, nullptr, 0)
                                   : sim_usb_request_registers(sim_adapters::usbAdapter, at, nullptr, 0);
    std::vector<std::uint8_t> registers(count);
    if (zi3v) {
        sim_qz3_write_registers(at, registers.data(), count);
    } else {
        sim_usb_request_registers(sim_adapters::usbAdapter, at, registers.data(), count);
    }
    return registers;
}

}  // namespace test_support
