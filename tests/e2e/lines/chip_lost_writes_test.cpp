// The first position read of a line of several chips, with each of its USB writes lost in turn, in
// all six chip libraries on every BiSS adapter each drives: made after the selection and a register
// read, after a verified register write, or after a move from another adapter. Where the step
// before left the master without the sensor frames the read sets them up, so a lost write falls in
// the set-up or in the frame read: the read gives the chips' positions with 0, or a code with every
// output as it was; either way the read after it gives the positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "library_line_chips.h"
#include "line_chip.h"
#include "lost_usb_write.h"
#include "support/sim_adapters.h"

namespace {

using test_lines::kSixLibraries;
using test_support::kRu4z;
using test_support::kVo5z;
using test_support::kZi3v;
using test_support::LineChip;
using test_support::LineHandle;
using test_support::MarkedRead;
using test_support::SimAdapter;

enum class Before { kSelection, kVerifiedWrite, kMove };

struct LostWriteRow {
    const LineChip* chip;
    /// The adapter of the first read.
    const SimAdapter* adapter;
    Before before;
    /// Where the line was read before the move (kMove only).
    const SimAdapter* from;
    unsigned chips;
    /// The ZI3V's master: a QZ3 of version 0x84, whose sensor set-up clears no memory banks, or a
    /// QZ3Z (0x83, revision 1), whose set-up clears them in some hundreds of writes more: of that
    /// one only the last writes of the read, after the banks, are lost one at a time.
    std::uint8_t qz3Version;
    /// Lost writes: every write of the read (0), or the last `tail` of them.
    int tail;
};

const char* beforeName(Before before) {
    switch (before) {
        case Before::kSelection:
            return "AfterSelection";
        case Before::kVerifiedWrite:
            return "AfterVerifiedWrite";
        case Before::kMove:
            return "AfterMove";
    }
    return "";
}

void PrintTo(const LostWriteRow& row, std::ostream* out) {
    *out << row.chip->name() << ", " << row.chips << " chips on the " << row.adapter->name << ", "
         << beforeName(row.before);
}

/// The adapters of the row as powered up, with a fresh line of chips on the bus: the adapter of the
/// first read prepared last, so that the simulator's controls (and a lost write) reach it.
[[nodiscard]] testing::AssertionResult powerUp(const LostWriteRow& row) {
    const LineChip& chip = *row.chip;
    if (row.before == Before::kMove && row.from != &kZi3v && row.adapter != &kZi3v) {
        // Both QZ4 adapters on the desk at once.
        test_support::prepareForLoadedLibrary(*row.from);
        if (row.adapter == &kRu4z) {
            test_support::sim_adapters::addRu4z();
        } else {
            test_support::sim_adapters::addVo5z();
        }
    } else {
        if (row.before == Before::kMove) {
            test_support::prepareForLoadedLibrary(*row.from);
        }
        test_support::prepareForLoadedLibrary(*row.adapter);
    }
    for (const SimAdapter* adapter : {row.from, row.adapter}) {
        if (adapter != nullptr) {
            chip.prepareAdapter(*adapter);
        }
    }
    // The row's master, whatever the library's stands put on the ZI3V.
    if (row.adapter == &kZi3v) {
        kZi3v.setIdentity(row.qz3Version, 1);
    }
    sim_biss_reset();
    chip.attachLine(row.chips);
    if (testing::Test::HasFatalFailure()) {
        return testing::AssertionFailure() << "the line not attached";
    }
    return testing::AssertionSuccess();
}

/// A read that must give the chips' positions with 0.
testing::AssertionResult rightRead(const LineChip& chip, int h, const MarkedRead& read) {
    if (read.result != 0) {
        return testing::AssertionFailure() << "result " << read.result << ": " << chip.lastError(h);
    }
    return test_support::rightPositions(read);
}

/// A new handle on the powered-up line learns it on the first adapter of the row, addressing the
/// last chip: it is told the slave count (or counts the slaves by its detection) and reads the
/// chip's parameters.
[[nodiscard]] testing::AssertionResult learnTheLine(const LostWriteRow& row, int h) {
    const LineChip& chip = *row.chip;
    auto failed = [&](const char* step) {
        return testing::AssertionFailure() << step << ": " << chip.lastError(h);
    };
    if (!chip.detectsLine() && chip.setSlaveCount(h, row.chips) != 0) {
        return failed("slave count");
    }
    // The parameters read are the addressed chip's.
    if (chip.setSlave(h, row.chips - 1) != 0) {
        return failed("addressing");
    }
    if (chip.select(h, row.before == Before::kMove ? *row.from : *row.adapter) != 0) {
        return failed("selection");
    }
    if (chip.detect(h) != 0) {
        return failed("parameter read");
    }
    if (chip.slaveCount(h) != row.chips) {
        return testing::AssertionFailure() << "a line of " << chip.slaveCount(h) << " chips";
    }
    return testing::AssertionSuccess();
}

/// What the row makes before the first read, which then sets the sensor frames up anew: the
/// adapter selected and a register of the chip read; or a read and then `value` written to a
/// register of the chip with read-back; or a read on the other adapter and the move to this one.
[[nodiscard]] testing::AssertionResult beforeTheFirstRead(const LostWriteRow& row, int h,
                                                          std::uint8_t value) {
    const LineChip& chip = *row.chip;
    auto failed = [&](const char* step) {
        return testing::AssertionFailure() << step << ": " << chip.lastError(h);
    };
    auto readFirst = [&]() {
        testing::AssertionResult read = rightRead(chip, h, chip.markedRead(h, true));
        if (!read) {
            read << " (the read before)";
        }
        return read;
    };
    switch (row.before) {
        case Before::kSelection: {
            if (chip.select(h, *row.adapter) != 0) {
                return failed("selection");
            }
            std::uint32_t id = 0;
            if (chip.read(h, chip.idRegister(), &id) != 0) {
                return failed("register read");
            }
            if (id != 0x50 + row.chips - 1) {
                return testing::AssertionFailure() << "id register read as " << id;
            }
            return testing::AssertionSuccess();
        }
        case Before::kVerifiedWrite: {
            if (testing::AssertionResult read = readFirst(); !read) {
                return read;
            }
            if (chip.writeVerified(h, value) != 0) {
                return failed("verified register write");
            }
            if (chip.holds(row.chips - 1, chip.verifiedRegister()) != value) {
                return testing::AssertionFailure() << "the verified register write did not reach the chip";
            }
            return testing::AssertionSuccess();
        }
        case Before::kMove:
            if (chip.select(h, *row.from) != 0) {
                return failed("selection before the move");
            }
            if (testing::AssertionResult read = readFirst(); !read) {
                return read;
            }
            return chip.select(h, *row.adapter) == 0 ? testing::AssertionSuccess() : failed("the move");
    }
    return testing::AssertionFailure() << "no such row";
}

class FirstReadWithALostWrite : public ::testing::TestWithParam<LostWriteRow> {};

// One handle on the line: the row's step before the read, then the read with one write lost, then
// the read after it; again for the next write.
TEST_P(FirstReadWithALostWrite, GivesThePositionsOrACodeAndTheNextReadIsRight) {
    const LostWriteRow& row = GetParam();
    const LineChip& chip = *row.chip;
    const SimAdapter& adapter = *row.adapter;
    ASSERT_TRUE(powerUp(row));
    LineHandle handle(chip);
    ASSERT_TRUE(handle.opened);
    const int h = handle.h;
    ASSERT_TRUE(learnTheLine(row, h));

    // The writes of a first read with none lost.
    ASSERT_TRUE(beforeTheFirstRead(row, h, 0xA5));
    adapter.clearCounters();
    ASSERT_TRUE(rightRead(chip, h, chip.markedRead(h, true)));
    const auto writes = static_cast<int>(adapter.traffic().writes);
    ASSERT_GT(writes, 0);

    int codes = 0;
    for (int lost = row.tail == 0 ? 0 : std::max(0, writes - row.tail); lost < writes; ++lost) {
        SCOPED_TRACE(testing::Message() << "write " << lost << " of " << writes << " lost");
        ASSERT_TRUE(beforeTheFirstRead(row, h, static_cast<std::uint8_t>(lost)));
        test_support::loseWrite(adapter, lost);
        const MarkedRead read = chip.markedRead(h, true);
        test_support::loseWrite(adapter, -1);
        if (read.result == 0) {
            EXPECT_TRUE(test_support::rightPositions(read));
        } else {
            ++codes;
            EXPECT_EQ(read.written, 0u)
                << "outputs written by a read that gave " << read.result << ": " << chip.lastError(h);
        }
        EXPECT_TRUE(rightRead(chip, h, chip.markedRead(h, true))) << "the read after it";
    }
    // The writes of the frame read and of the master's parameters cannot be lost unseen: a table
    // where no lost write gives a code has lost no write.
    EXPECT_GT(codes, 0) << "no lost write gave a code";
}

std::vector<LostWriteRow> rows() {
    std::vector<LostWriteRow> rows;
    for (const LineChip* chip : kSixLibraries) {
        for (const SimAdapter& adapter : test_support::kSimAdapters) {
            if (!chip->drives(adapter)) {
                continue;
            }
            const unsigned chips = chip->severalChips(adapter);
            for (const Before before : {Before::kSelection, Before::kVerifiedWrite}) {
                rows.push_back({chip, &adapter, before, nullptr, chips, 0x84, 0});
            }
            // To the ZI3V from the RU4Z; between the RU4Z and the VO5Z.
            const SimAdapter* from = &adapter == &kRu4z ? &kVo5z : &kRu4z;
            rows.push_back({chip, &adapter, Before::kMove, from, chips, 0x84, 0});
        }
        if (chip->drives(kZi3v)) {
            rows.push_back({chip, &kZi3v, Before::kSelection, nullptr, 3, 0x83, 16});
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Lines, FirstReadWithALostWrite, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<LostWriteRow>& info) {
                             const LostWriteRow& row = info.param;
                             std::string name = std::string(row.chip->name()) + "_" + row.adapter->name;
                             if (row.adapter == &kZi3v && row.qz3Version == 0x83) {
                                 name += "_QZ3Z";
                             }
                             return name + "_" + beforeName(row.before);
                         });

}  // namespace
