// The count of a line's slaves where the probe of a chip that is there meets a fault of the line, in
// all six chip libraries on every BiSS adapter each counts on: the chip's answer corrupted (a CRC
// bit of the read byte flipped), the header that selects it corrupted, or the chip busy (it never
// starts a byte), each for that one access of the count alone. Lines of 1, 3 and 8 chips (NL counts
// no line of 8 on the ZI3V), the first chip addressed; the faulted chip in the middle of the line
// and at its end.
//
// A probe that gets no good answer finds no slave there, whatever the reason: the count gives 0 and
// ends the line at the faulted chip, or passes it and goes on (GX29 and GX39 at positions 0 to 2,
// NL at every one), with nothing more sent to that chip; the GX parameter read gives 13 where it
// then found no slave at all, and reads no parameters. The access log of the faulted chip shows the
// probe made and, with the corrupted header, dropped, and no access of the count after it; the
// chips past the line's end get none, those past a gap their probes. The host changed its image
// before the count: the count leaves it as a count with no fault leaves it, but for the slaves it
// did not find, whose values stay the host's; the addressed slave stays. The next count finds the
// whole line.
//
// The probe's access is found in a count with no fault before the faults, by the faulted chip's
// access log: its first access, and for the corrupted answer its first read. GX29's parameter read
// over the ZI3V, which sends tens of thousands of writes, meets one fault a row.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "counted_libraries.h"
#include "sim/control.h"
#include "support/compared_state.h"
#include "support/line_chip.h"
#include "support/line_faults.h"
#include "support/sim_adapters.h"

namespace {

using test_lines::counted::CallOnAdapter;
using test_lines::counted::CountedLibrary;
using test_lines::counted::stateOf;
using test_support::Access;
using test_support::accessesOf;
using test_support::LineChip;
using test_support::LineHandle;
using test_support::State;

constexpr unsigned kAddressed = 0;

/// What the line does to the probe's access.
enum class LineFault {
    kCorruptedAnswer,  ///< a CRC bit of the first byte read flipped
    kCorruptedHeader,  ///< the header that selects the chip corrupted: the chip stays idle
    kBusyChip,         ///< the chip never starts a byte
};
constexpr LineFault kFaults[] = {LineFault::kCorruptedAnswer, LineFault::kCorruptedHeader,
                                 LineFault::kBusyChip};

const char* faultName(LineFault fault) {
    switch (fault) {
        case LineFault::kCorruptedAnswer:
            return "CorruptedAnswer";
        case LineFault::kCorruptedHeader:
            return "CorruptedHeader";
        case LineFault::kBusyChip:
            return "BusyChip";
    }
    return "?";
}

/// The access log of every slave position, cleared.
void clearAccessLogs() {
    for (unsigned slave = 0; slave < test_lines::counted::kSlavePositions; ++slave) {
        sim_biss_clear_access_log(slave);  // -1 where no chip is
    }
}

/// `fault` on access `access` of the slave at `slave` alone, counted from now; the access log
/// cleared with it.
void putFault(unsigned slave, LineFault fault, std::uint32_t access) {
    switch (fault) {
        case LineFault::kCorruptedAnswer:
            ASSERT_EQ(sim_biss_set_read_crc_fault(slave, 0), 0);
            break;
        case LineFault::kCorruptedHeader:
            ASSERT_EQ(sim_biss_set_header_fault(slave, 1), 0);
            break;
        case LineFault::kBusyChip:
            ASSERT_EQ(sim_biss_set_busy_frames(slave, SIM_BISS_NEVER), 0);
            break;
    }
    ASSERT_EQ(sim_biss_set_fault_window(slave, access, 1), 0);
    clearAccessLogs();
}

void removeFaults(unsigned slave) {
    sim_biss_set_read_crc_fault(slave, -1);
    sim_biss_set_header_fault(slave, 0);
    sim_biss_set_busy_frames(slave, 0);
    sim_biss_set_fault_window(slave, SIM_BISS_NEVER, 0);
}

/// The probe's access in the faulted chip's log of a count with no fault: the first one, and for a
/// corrupted answer the first read; -1 for none.
int probeAccess(const std::vector<Access>& log, LineFault fault) {
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (fault != LineFault::kCorruptedAnswer || log[i].kind == SIM_BISS_ACCESS_READ) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

/// The slaves a count finds, a bit each, on a line of `chips` whose chip at `faulted` gives its
/// probe no good answer: those before it where the line ends there, else every other chip.
unsigned foundWith(const CountedLibrary& library, unsigned chips, unsigned faulted) {
    if (faulted >= library.gapsBelow) {
        return (1u << faulted) - 1u;
    }
    return ((1u << chips) - 1u) & ~(1u << faulted);
}

struct FaultRow {
    CallOnAdapter count;
    unsigned chips;
    /// The chip whose probe meets the faults.
    unsigned faulted;
    /// The faults, one count each: all three, or one where the count sends thousands of writes.
    std::vector<LineFault> faults;
};

std::string rowName(const FaultRow& row) {
    std::string name =
        nameOf(row.count) + "_Line" + std::to_string(row.chips) + "_Chip" + std::to_string(row.faulted);
    if (row.faults.size() == 1) {
        name += std::string("_") + faultName(row.faults.front());
    }
    return name;
}

void PrintTo(const FaultRow& row, std::ostream* out) {
    *out << rowName(row);
}

class LineCountWithALineFault : public ::testing::TestWithParam<FaultRow> {};

TEST_P(LineCountWithALineFault, CutsTheLineAtTheChipAndTheNextCountFindsItWhole) {
    const FaultRow& row = GetParam();
    const CountedLibrary& library = *row.count.library;
    const LineChip& chip = *library.chip;
    const auto count = row.count.call->call;
    const unsigned k = row.faulted;
    ASSERT_NO_FATAL_FAILURE(test_support::powerUpLine(chip, *row.count.adapter, row.chips));
    LineHandle handle(chip);
    ASSERT_TRUE(handle.opened);
    const int h = handle.h;
    ASSERT_NO_FATAL_FAILURE(test_lines::counted::learnLine(row.count, h, row.chips, kAddressed));
    ASSERT_EQ(chip.slaveCount(h), row.chips);

    // A count with no fault after the host changed its image: the whole line, what the count left
    // (`counted`) beside what the host had (`hosts`), and the faulted chip's access log.
    struct Counted {
        State hosts;
        State counted;
        std::vector<Access> log;
    };
    const unsigned wholeLine = (1u << row.chips) - 1u;
    auto countWhole = [&](const char* what) {
        SCOPED_TRACE(what);
        Counted c;
        library.changeImage(h);
        c.hosts = stateOf(library, h);
        clearAccessLogs();
        EXPECT_EQ(count(h), 0) << chip.calls.lastError(h);
        EXPECT_EQ(chip.slaveCount(h), row.chips);
        if (library.found) {
            EXPECT_EQ(library.found(h), wholeLine);
        }
        c.counted = stateOf(library, h);
        c.log = accessesOf(k);
        return c;
    };

    // The faulted chip's accesses in a count with no fault that follows one with no fault, as each
    // faulted count does. (A count after one that passed a chip may reach it otherwise: GX29 and
    // GX39 enable it afresh.)
    Counted whole = countWhole("the count with no fault");
    ASSERT_FALSE(HasFailure());
    const std::vector<Access> steady = whole.log;
    const unsigned found = foundWith(library, row.chips, k);
    for (const LineFault fault : row.faults) {
        SCOPED_TRACE(faultName(fault));
        const int probe = probeAccess(steady, fault);
        ASSERT_GE(probe, 0) << "no access of the probe of chip " << k;

        library.changeImage(h);
        const State hosts = stateOf(library, h);
        ASSERT_NO_FATAL_FAILURE(putFault(k, fault, static_cast<std::uint32_t>(probe)));
        const int r = count(h);
        removeFaults(k);

        const int code = found == 0 ? library.noSlaveFound : 0;
        EXPECT_EQ(r, code) << chip.calls.lastError(h);
        // The line as the count cut it.
        if (library.found) {
            EXPECT_EQ(library.found(h), found) << "the slaves found";
        } else {
            EXPECT_EQ(chip.slaveCount(h), static_cast<unsigned>(std::bit_width(found))) << "the slave count";
        }
        // The probe made, dropped with a corrupted header, and the count's last access of the
        // faulted chip; where that chip is the addressed one, the parameter read that follows the
        // count (the last accesses of a count with no fault) reads it after that.
        const std::vector<Access> log = accessesOf(k);
        std::vector<Access> wanted(steady.begin(), steady.begin() + probe + 1);
        if (fault == LineFault::kCorruptedHeader) {
            wanted.back().kind = SIM_BISS_ACCESS_DROPPED;
        }
        const std::size_t after = log.size() - std::min(log.size(), wanted.size());
        const std::size_t steadyAfter = steady.size() - wanted.size();
        if (k == kAddressed && after > 0 && after <= steadyAfter) {
            wanted.insert(wanted.end(), steady.end() - static_cast<std::ptrdiff_t>(after), steady.end());
        }
        EXPECT_EQ(log, wanted) << "the accesses of chip " << k;
        // Nothing sent past the chip where the line ends there; the chips past a gap probed.
        for (unsigned slave = k + 1; slave < row.chips; ++slave) {
            if (found >> slave & 1u) {
                EXPECT_FALSE(accessesOf(slave).empty()) << "chip " << slave << " past the gap not probed";
            } else {
                EXPECT_TRUE(accessesOf(slave).empty()) << "chip " << slave << " reached past the line's end";
            }
        }
        // What a count with no fault reads stays the host's for a slave not found; the rest as that
        // count leaves it, the addressed slave too.
        State expected = hosts;
        const State now = stateOf(library, h);
        ASSERT_EQ(expected.values.size(), whole.counted.values.size());
        ASSERT_EQ(expected.values.size(), now.values.size());
        for (std::size_t i = 0; i < expected.values.size(); ++i) {
            const test_support::Value& value = expected.values[i];
            const int slave = test_lines::counted::slaveOf(value);
            const bool reached = code == 0 && (slave < 0 || (found >> slave & 1u));
            if (value.what == "slave count") {
                expected.values[i] = now.values[i];  // checked above
            } else if (reached && !test_support::same(whole.counted.values[i], whole.hosts.values[i])) {
                expected.values[i] = whole.counted.values[i];
            }
        }
        EXPECT_TRUE(test_support::sameState(now, expected)) << "after the count that met the fault";

        // The next count finds the whole line.
        whole = countWhole("the count after the one that met the fault");
        if (HasFailure()) {
            return;
        }
    }
}

std::vector<FaultRow> rows() {
    std::vector<FaultRow> rows;
    for (const CallOnAdapter& count : test_lines::counted::callsOnAdapters(&CountedLibrary::counts)) {
        // A count of thousands of writes meets one fault a row, the three in turn over its rows.
        const bool sampled = test_lines::counted::sendsThousands(count);
        std::size_t turn = 0;
        auto add = [&](unsigned chips, unsigned faulted) {
            const std::vector<LineFault> all(std::begin(kFaults), std::end(kFaults));
            rows.push_back({count, chips, faulted, sampled ? std::vector{all[turn++ % all.size()]} : all});
        };
        for (const unsigned chips : {1u, 3u, 8u}) {
            if (!test_lines::counted::countsLineOf(count, chips)) {
                continue;
            }
            add(chips, chips / 2);
            if (chips / 2 != chips - 1) {
                add(chips, chips - 1);
            }
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Lines, LineCountWithALineFault, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<FaultRow>& info) { return rowName(info.param); });

}  // namespace
