// Faults of the BiSS line at one simulated slave, for a moment (a window of its register accesses),
// and the log of the register accesses that selected it: what the tables of line faults put on a
// chip and how they see that the chip met them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/control_biss.h"

namespace test_support {

/// A fault of the line at one chip. None of them tells the master whether a write landed.
enum class LineFault {
    /// No start bit within the master's wait: a chip busy for a moment.
    kBusy,
    /// The header that selects the chip corrupted on the line: the chip stays idle.
    kHeader,
    /// The echo of a written data bit flipped: the chip took the byte, the master saw it go wrong.
    kAnswer,
    /// The chip gone from the line from the access's header until the next access starts.
    kVanish,
};
inline constexpr LineFault kLineFaults[] = {LineFault::kBusy, LineFault::kHeader, LineFault::kAnswer,
                                            LineFault::kVanish};

inline const char* nameOf(LineFault fault) {
    switch (fault) {
        case LineFault::kBusy:
            return "busy for a moment";
        case LineFault::kHeader:
            return "header corrupted";
        case LineFault::kAnswer:
            return "answer corrupted";
        case LineFault::kVanish:
            return "gone for a moment";
    }
    return "?";
}

inline void PrintTo(LineFault fault, std::ostream* out) {
    *out << nameOf(fault);
}

/// Every fault of chip `id` off, the chip on the line, its accesses no longer counted for a window.
inline void clearLineFaults(unsigned id) {
    sim_biss_set_busy_frames(id, 0);
    sim_biss_set_header_fault(id, 0);
    sim_biss_set_write_echo_fault(id, -1, 0);
    sim_biss_set_read_crc_fault(id, -1);
    sim_biss_set_read_crc_fault_at(id, -1);
    sim_biss_set_vanish(id, 0);
    sim_biss_set_absent(id, 0);
    sim_biss_set_fault_window(id, SIM_BISS_NEVER, 0);
    sim_biss_set_lasting_fault(id, SIM_BISS_NEVER, 0);
}

/// `fault` on chip `id`'s register accesses numbered `first` to `first + count - 1` from now on
/// (`count` SIM_BISS_NEVER: every one from `first` on), its access log cleared, so that the log
/// numbers the accesses as the window does.
inline void putLineFault(unsigned id, LineFault fault, std::uint32_t first, std::uint32_t count) {
    clearLineFaults(id);
    sim_biss_set_fault_window(id, first, count);
    sim_biss_clear_access_log(id);
    switch (fault) {
        case LineFault::kBusy:
            sim_biss_set_busy_frames(id, SIM_BISS_NEVER);
            break;
        case LineFault::kHeader:
            sim_biss_set_header_fault(id, 1);
            break;
        case LineFault::kAnswer:
            sim_biss_set_write_echo_fault(id, 0, 2);  // data bit 5 of the first byte
            break;
        case LineFault::kVanish:
            sim_biss_set_vanish(id, 1);
            break;
    }
}

/// A fault that meets one register access of a chip: a fault of the line for that access alone, or
/// one that lasts: the access's answer corrupted (a write's echo: the chip took the byte; a read's
/// answer byte), then the chip busy or gone from the next access on, until the faults are cleared.
struct AccessFault {
    enum class Then { nothing, busy, gone };
    LineFault fault;
    Then then = Then::nothing;
};
inline constexpr AccessFault kAccessFaults[] = {
    {LineFault::kAnswer, AccessFault::Then::busy},
    {LineFault::kAnswer, AccessFault::Then::gone},
    {LineFault::kBusy},
    {LineFault::kHeader},
    {LineFault::kAnswer},
    {LineFault::kVanish},
};

inline std::string nameOf(const AccessFault& f) {
    switch (f.then) {
        case AccessFault::Then::busy:
            return std::string(nameOf(f.fault)) + ", then busy for good";
        case AccessFault::Then::gone:
            return std::string(nameOf(f.fault)) + ", then gone for good";
        case AccessFault::Then::nothing:
            break;
    }
    return nameOf(f.fault);
}

/// `f` on chip `id`'s register access numbered `at` from now on, its access log cleared: the line's
/// fault on that access, an answer corrupted being a write's flipped echo (data bit 5 of its first
/// byte) or a read's flipped answer CRC (its first byte); where it lasts, the chip busy or gone from
/// the next access on.
inline void putAccessFault(unsigned id, const AccessFault& f, std::uint32_t at) {
    putLineFault(id, f.fault, at, 1);
    if (f.fault == LineFault::kAnswer) {
        sim_biss_set_read_crc_fault(id, 0);
    }
    if (f.then != AccessFault::Then::nothing) {
        sim_biss_set_lasting_fault(id, at + 1, f.then == AccessFault::Then::gone ? 1 : 0);
    }
}

/// A CRC fault on every byte chip `id` answers to a read of its register at `address` from now on
/// (not to the read-back of a write elsewhere), its access log cleared.
inline void putReadCrcFault(unsigned id, unsigned address) {
    clearLineFaults(id);
    sim_biss_set_read_crc_fault_at(id, static_cast<int>(address));
    sim_biss_clear_access_log(id);
}

/// One register access that selected a chip: its kind (SIM_BISS_ACCESS_READ, _WRITE or
/// _DROPPED) and the address it started at.
struct Access {
    int kind;
    unsigned address;
    bool operator==(const Access&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Access& a) {
    const char* kinds[] = {"read", "write", "dropped"};
    return out << (a.kind >= 0 && a.kind <= 2 ? kinds[a.kind] : "?") << " " << a.address;
}

/// The register accesses that selected chip `id` since its log was last cleared (none where no chip
/// is).
inline std::vector<Access> accessesOf(unsigned id) {
    std::uint32_t count = 0;
    sim_biss_access_count(id, &count);
    std::vector<Access> log;
    for (std::uint32_t i = 0; i < count; ++i) {
        int kind = 0;
        std::uint8_t address = 0;
        sim_biss_access_at(id, i, &kind, &address);
        log.push_back({kind, address});
    }
    return log;
}

/// A log for a failure message: each access with its number.
inline std::string shownLog(const std::vector<Access>& log) {
    std::ostringstream out;
    for (std::size_t i = 0; i < log.size(); ++i) {
        out << (i == 0 ? "" : ", ") << i << ": " << log[i];
    }
    return out.str();
}

/// The write accesses of a log, by their number in it.
inline std::vector<std::size_t> writesIn(const std::vector<Access>& log) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i].kind == SIM_BISS_ACCESS_WRITE) {
            found.push_back(i);
        }
    }
    return found;
}

inline bool writes(const std::vector<Access>& log) {
    return !writesIn(log).empty();
}

/// Whether a register write reached chip `id` since its log was last cleared.
inline bool writtenTo(unsigned id) {
    return writes(accessesOf(id));
}

/// Whether the log shows access `index` as `fault` leaves it: dropped where the chip took no
/// header (a corrupted header, the chip gone), else a write at `address`.
inline bool metAt(const std::vector<Access>& log, std::size_t index, unsigned address, LineFault fault) {
    if (index >= log.size() || log[index].address != address) {
        return false;
    }
    const bool dropped = fault == LineFault::kHeader || fault == LineFault::kVanish;
    return log[index].kind == (dropped ? SIM_BISS_ACCESS_DROPPED : SIM_BISS_ACCESS_WRITE);
}

}  // namespace test_support
