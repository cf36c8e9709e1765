// USB writes lost one at a time, in all six chip libraries on every BiSS adapter each drives.
//
// The first position read of a line of several chips, made after the selection and a register
// read, after a verified register write, or after a move from another adapter. The step before
// left the master without the sensor frames, so the read sets them up: each write the read makes
// carried a master register of the sensor set-up (on a QZ3Z also the clearing of the master's
// memory banks), the master's parameters of the sensor frame, or the frame read, told apart by the
// master registers the writes of a read with none lost reached. Each library has its rule for each:
//   - a master register that did not answer: RV16 and NL give a code; RV8, RV, GX29 and GX39 give
//     the positions with 0, the frame alone deciding the read;
//   - the master's parameters: a code;
//   - the frame read: a code, or the positions where the write lost was not needed (its traffic
//     follows the master's timing, so that one write of it is not pinned);
// a code always with every output as it was. Where the write lost fell in the set-up, the read
// after it makes the set-up again; either way it gives the positions.
//
// The master-configuration dump of RV16, RV8 and RV, made right after a register read: its sensor
// set-up and its register reads, each write lost in turn, give a code with no file written, and
// the read and the dump after it are right.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "library_line_chips.h"
#include "support/line_chip.h"
#include "support/lost_usb_transfer.h"
#include "support/sim_adapters.h"
#include "support/temp_folder.h"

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
    /// QZ3Z (0x83, revision 1), whose set-up clears them in some hundreds of writes more.
    std::uint8_t qz3Version;
};

/// Whether the row's read clears the master's memory banks: of those writes it loses every k-th
/// (bankStride), besides the last 16 writes of the read; a row of another master loses every write.
bool clearsBanks(const LostWriteRow& row) {
    return row.adapter == &kZi3v && row.qz3Version == 0x83;
}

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

// ---- What each write carried ------------------------------------------------------------------

/// What a write of a read carried, by the master registers it reached.
enum class Carried {
    kMasterRegister,  ///< a master register of the sensor set-up: 0xE0 to 0xE5, 0xE9, 0xEF, 0xF5
    kMemoryBank,      ///< the clearing of a QZ3Z's memory banks, within the sensor set-up
    kFrameSetUp,      ///< the master's parameters: the data channels, clock and frame rate
    kTheRead,         ///< the frame read, or the register reads of a master-configuration dump
};

const char* carriedName(Carried carried) {
    switch (carried) {
        case Carried::kMasterRegister:
            return "a master register of the sensor set-up";
        case Carried::kMemoryBank:
            return "the clearing of the master's memory banks";
        case Carried::kFrameSetUp:
            return "the master's parameters";
        case Carried::kTheRead:
            return "the read";
    }
    return "";
}

bool inTheSetUp(Carried carried) {
    return carried != Carried::kTheRead;
}

bool reaches(const std::vector<std::uint8_t>& registers, std::initializer_list<std::uint8_t> any) {
    return std::any_of(registers.begin(), registers.end(),
                       [&](std::uint8_t r) { return std::find(any.begin(), any.end(), r) != any.end(); });
}

/// What the operation after the set-up reads.
enum class Operation { kPositionRead, kMasterDump };

/// What each of the `writes` writes since the adapter's write log was cleared carried: the master
/// registers of the sensor set-up from the first that reaches 0xE0 (writes that reach other
/// registers among them clear the memory banks); the master's parameters from the first that
/// reaches the protocol, clock or frame-rate register (0xED, 0xE6, 0xE8); then the read: the
/// frame read from the first write that reaches the instruction or status register (0xF4, 0xF0),
/// the dump's register reads as its last writes, one for each register of the dump in its order.
/// A position read that makes no set-up (the step before left the sensor frames in the master) is
/// the frame read alone.
std::vector<Carried> whatEachWriteCarried(const SimAdapter& adapter, int writes, Operation operation) {
    const std::vector<std::uint8_t> dumped = test_support::masterDumpRegisters();
    const int firstDumpRead =
        operation == Operation::kMasterDump ? writes - static_cast<int>(dumped.size()) : writes;
    std::vector<Carried> carried;
    std::optional<Carried> phase;
    for (int i = 0; i < writes; ++i) {
        const std::vector<std::uint8_t> registers = test_support::writeRegisters(adapter, i);
        if (i >= firstDumpRead) {
            const std::uint8_t wanted = dumped[static_cast<std::size_t>(i - firstDumpRead)];
            EXPECT_EQ(registers, std::vector<std::uint8_t>{wanted}) << "write " << i << " of the dump";
            phase = Carried::kTheRead;
        } else if (phase != Carried::kFrameSetUp && phase != Carried::kTheRead &&
                   reaches(registers, {0xED, 0xE6, 0xE8})) {
            phase = Carried::kFrameSetUp;
        } else if (!phase && reaches(registers, {0xE0})) {
            phase = Carried::kMasterRegister;
        } else if (phase == Carried::kFrameSetUp && operation == Operation::kPositionRead &&
                   reaches(registers, {0xF4, 0xF0})) {
            phase = Carried::kTheRead;
        }
        if (!phase) {
            // No set-up (yet): the step before left the sensor frames in the master.
            carried.push_back(Carried::kTheRead);
            continue;
        }
        const bool setUpRegistersOnly = std::all_of(registers.begin(), registers.end(), [](std::uint8_t r) {
            return (r >= 0xE0 && r <= 0xE5) || r == 0xE9 || r == 0xEF || r == 0xF5;
        });
        carried.push_back(phase == Carried::kMasterRegister && !setUpRegistersOnly ? Carried::kMemoryBank
                                                                                   : *phase);
    }
    return carried;
}

/// Whether the writes since the adapter's write log was cleared made the sensor set-up (reached
/// its first master register, 0xE0).
bool madeTheSensorSetUp(const SimAdapter& adapter) {
    const auto writes = static_cast<int>(adapter.traffic().writes);
    for (int i = 0; i < writes; ++i) {
        if (reaches(test_support::writeRegisters(adapter, i), {0xE0})) {
            return true;
        }
    }
    return false;
}

/// The stride of the memory banks' writes that a row loses: about eight of them, spread over the
/// clearing; odd, so that the writes and the read-backs after them are both lost.
int bankStride(int bankWrites) {
    const int k = std::max(1, (bankWrites + 7) / 8);
    return k % 2 == 0 ? k + 1 : k;
}

/// The writes of the read that the row loses, one at a time.
std::vector<int> writesToLose(const LostWriteRow& row, const std::vector<Carried>& carried) {
    const auto writes = static_cast<int>(carried.size());
    std::vector<int> lost;
    if (!clearsBanks(row)) {
        for (int i = 0; i < writes; ++i) {
            lost.push_back(i);
        }
        return lost;
    }
    const auto banks = static_cast<int>(std::count(carried.begin(), carried.end(), Carried::kMemoryBank));
    EXPECT_GT(banks, 0) << "no memory bank cleared";
    const int stride = bankStride(banks);
    int bank = 0;
    for (int i = 0; i < writes; ++i) {
        const bool sampledBank =
            carried[static_cast<std::size_t>(i)] == Carried::kMemoryBank && bank++ % stride == 0;
        if (sampledBank || i >= writes - 16) {
            lost.push_back(i);
        }
    }
    return lost;
}

/// What a library's position read must give with a write lost.
enum class Wanted { kCode, kPositions, kEither };

Wanted wantedFromTheRead(const LineChip& chip, Carried carried) {
    switch (carried) {
        case Carried::kMasterRegister:
        case Carried::kMemoryBank:
            return chip.lostMasterRegisterFailsTheRead() ? Wanted::kCode : Wanted::kPositions;
        case Carried::kFrameSetUp:
            return Wanted::kCode;
        case Carried::kTheRead:
            return Wanted::kEither;
    }
    return Wanted::kEither;
}

// ---- The line of a row ------------------------------------------------------------------------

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
        return testing::AssertionFailure() << "result " << read.result << ": " << chip.calls.lastError(h);
    }
    return test_support::rightPositions(read);
}

/// A new handle on the powered-up line learns it on the first adapter of the row, addressing the
/// last chip: it is told the slave count (or counts the slaves by its detection) and reads the
/// chip's parameters.
[[nodiscard]] testing::AssertionResult learnTheLine(const LostWriteRow& row, int h) {
    const LineChip& chip = *row.chip;
    auto failed = [&](const char* step) {
        return testing::AssertionFailure() << step << ": " << chip.calls.lastError(h);
    };
    if (!chip.detectsLine() && chip.calls.tellSlaveCount(h, row.chips) != 0) {
        return failed("slave count");
    }
    // The parameters read are the addressed chip's.
    if (chip.calls.address(h, row.chips - 1) != 0) {
        return failed("addressing");
    }
    if (chip.calls.select(h, row.before == Before::kMove ? *row.from : *row.adapter) != 0) {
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

/// The id register of the last chip on the line read: the register-access frame in the master.
[[nodiscard]] testing::AssertionResult idRead(const LineChip& chip, int h, unsigned chips) {
    std::uint32_t id = 0;
    if (chip.calls.readRegister(h, chip.idRegister(), &id) != 0) {
        return testing::AssertionFailure() << "register read: " << chip.calls.lastError(h);
    }
    if (id != 0x50 + chips - 1) {
        return testing::AssertionFailure() << "id register read as " << id;
    }
    return testing::AssertionSuccess();
}

/// What the row makes before the first read, which then sets the sensor frames up anew: the
/// adapter selected and a register of the chip read; or a read and then `value` written to a
/// register of the chip with read-back; or a read on the other adapter and the move to this one
/// (and a count of the line there, for a library that forgets the chips at a move).
[[nodiscard]] testing::AssertionResult beforeTheFirstRead(const LostWriteRow& row, int h,
                                                          std::uint8_t value) {
    const LineChip& chip = *row.chip;
    auto failed = [&](const char* step) {
        return testing::AssertionFailure() << step << ": " << chip.calls.lastError(h);
    };
    auto readFirst = [&]() {
        testing::AssertionResult read = rightRead(chip, h, chip.markedRead(h, true));
        if (!read) {
            read << " (the read before)";
        }
        return read;
    };
    switch (row.before) {
        case Before::kSelection:
            if (chip.calls.select(h, *row.adapter) != 0) {
                return failed("selection");
            }
            return idRead(chip, h, row.chips);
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
            if (chip.calls.select(h, *row.from) != 0) {
                return failed("selection before the move");
            }
            // A GX handle reads no position of a line it moved to before it counts it.
            if (chip.countsAfterAMove() && chip.detect(h) != 0) {
                return failed("the count after the move back");
            }
            if (testing::AssertionResult read = readFirst(); !read) {
                return read;
            }
            if (chip.calls.select(h, *row.adapter) != 0) {
                return failed("the move");
            }
            // After a move the library knows nothing of the new line's chips: a GX handle reads no
            // position there before it counts the line, and RV16's, RV8's, RV's and NL's first read
            // would read what decodes each chip from it first. The host counts the line it moved to,
            // so that the read makes the sensor set-up and the frame read alone (over the ZI3V the
            // status polls of a register access move the order of the writes from one run to the
            // next).
            if (chip.detect(h) != 0) {
                return failed("the count after the move");
            }
            return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "no such row";
}

// ---- The first position read ------------------------------------------------------------------

class FirstReadWithALostWrite : public ::testing::TestWithParam<LostWriteRow> {};

// One handle on the line: the row's step before the read, then the read with one write lost, then
// the read after it; again for the next write.
TEST_P(FirstReadWithALostWrite, GivesWhatItsLibraryGivesForWhatTheWriteCarried) {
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
    test_support::clearWriteLog(adapter);
    ASSERT_TRUE(rightRead(chip, h, chip.markedRead(h, true)));
    const auto writes = static_cast<int>(adapter.traffic().writes);
    ASSERT_GT(writes, 0);
    const std::vector<Carried> carried = whatEachWriteCarried(adapter, writes, Operation::kPositionRead);
    ASSERT_FALSE(HasFailure());

    int codes = 0;
    for (const int lost : writesToLose(row, carried)) {
        const Carried what = carried[static_cast<std::size_t>(lost)];
        SCOPED_TRACE(testing::Message()
                     << "write " << lost << " of " << writes << " lost, of " << carriedName(what));
        ASSERT_TRUE(beforeTheFirstRead(row, h, static_cast<std::uint8_t>(lost)));
        test_support::loseWrite(adapter, lost);
        const MarkedRead read = chip.markedRead(h, true);
        test_support::loseWrite(adapter, -1);
        if (read.result == 0) {
            EXPECT_TRUE(test_support::rightPositions(read));
        } else {
            ++codes;
            EXPECT_EQ(read.written, 0u)
                << "outputs written by a read that gave " << read.result << ": " << chip.calls.lastError(h);
        }
        switch (wantedFromTheRead(chip, what)) {
            case Wanted::kCode:
                EXPECT_NE(read.result, 0) << chip.name() << " gives a code here";
                break;
            case Wanted::kPositions:
                EXPECT_EQ(read.result, 0)
                    << chip.name() << " gives the positions here: " << chip.calls.lastError(h);
                break;
            case Wanted::kEither:
                break;
        }
        test_support::clearWriteLog(adapter);
        EXPECT_TRUE(rightRead(chip, h, chip.markedRead(h, true))) << "the read after it";
        if (inTheSetUp(what)) {
            EXPECT_TRUE(madeTheSensorSetUp(adapter)) << "the read after it did not make the set-up again";
        }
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
                rows.push_back({chip, &adapter, before, nullptr, chips, 0x84});
            }
            // To the ZI3V from the RU4Z; between the RU4Z and the VO5Z.
            const SimAdapter* from = &adapter == &kRu4z ? &kVo5z : &kRu4z;
            rows.push_back({chip, &adapter, Before::kMove, from, chips, 0x84});
        }
        if (chip->drives(kZi3v)) {
            rows.push_back({chip, &kZi3v, Before::kSelection, nullptr, 3, 0x83});
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Lines, FirstReadWithALostWrite, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<LostWriteRow>& info) {
                             const LostWriteRow& row = info.param;
                             std::string name = std::string(row.chip->name()) + "_" + row.adapter->name;
                             if (clearsBanks(row)) {
                                 name += "_QZ3Z";
                             }
                             return name + "_" + beforeName(row.before);
                         });

// ---- The master-configuration dump ------------------------------------------------------------

/// A dump of the line's master that must give 0 and show the sensor set-up with the timing of
/// the line's position reads, right after a register read.
[[nodiscard]] testing::AssertionResult rightDump(const LineChip& chip, int h, const SimAdapter& adapter,
                                                 unsigned chips, const test_support::MasterTiming& timing,
                                                 const std::string& file) {
    if (testing::AssertionResult read = idRead(chip, h, chips); !read) {
        return read;
    }
    if (chip.calls.saveMasterConfig(h, file.c_str()) != 0) {
        return testing::AssertionFailure() << "dump: " << chip.calls.lastError(h);
    }
    return test_support::dumpShowsSensorSetup(test_support::readFile(file), adapter, chips,
                                              *chip.masterDumpChannel(), timing);
}

class MasterDumpWithALostWrite : public ::testing::TestWithParam<LostWriteRow> {};

// One handle on the line: a register read, then the dump with one write lost, then a position read
// and a dump; again for the next write.
TEST_P(MasterDumpWithALostWrite, GivesACodeAndWritesNoFileAndTheDumpAfterItIsRight) {
    const LostWriteRow& row = GetParam();
    const LineChip& chip = *row.chip;
    const SimAdapter& adapter = *row.adapter;
    ASSERT_TRUE(powerUp(row));
    LineHandle handle(chip);
    ASSERT_TRUE(handle.opened);
    const int h = handle.h;
    ASSERT_TRUE(learnTheLine(row, h));
    ASSERT_EQ(chip.calls.select(h, adapter), 0) << chip.calls.lastError(h);
    ASSERT_TRUE(rightRead(chip, h, chip.markedRead(h, true)));
    const test_support::MasterTiming timing = test_support::masterTiming(adapter);
    test_support::TempFolder folder;

    // The writes of a dump with none lost.
    ASSERT_TRUE(idRead(chip, h, row.chips));
    test_support::clearWriteLog(adapter);
    const std::string first = folder.file("first.txt");
    ASSERT_EQ(chip.calls.saveMasterConfig(h, first.c_str()), 0) << chip.calls.lastError(h);
    const auto writes = static_cast<int>(adapter.traffic().writes);
    ASSERT_GT(writes, 0);
    ASSERT_TRUE(test_support::dumpShowsSensorSetup(test_support::readFile(first), adapter, row.chips,
                                                   *chip.masterDumpChannel(), timing));
    const std::vector<Carried> carried = whatEachWriteCarried(adapter, writes, Operation::kMasterDump);
    ASSERT_FALSE(HasFailure());

    for (int lost = 0; lost < writes; ++lost) {
        const Carried what = carried[static_cast<std::size_t>(lost)];
        SCOPED_TRACE(testing::Message()
                     << "write " << lost << " of " << writes << " lost, of " << carriedName(what));
        ASSERT_TRUE(idRead(chip, h, row.chips));
        const std::string file = folder.file("lost" + std::to_string(lost) + ".txt");
        test_support::loseWrite(adapter, lost);
        const int r = chip.calls.saveMasterConfig(h, file.c_str());
        test_support::loseWrite(adapter, -1);
        // Neither a set-up that failed nor a register that was not read is dumped.
        EXPECT_NE(r, 0) << "a dump with a write lost gave 0";
        if (r == 0) {
            EXPECT_TRUE(test_support::dumpShowsSensorSetup(test_support::readFile(file), adapter, row.chips,
                                                           *chip.masterDumpChannel(), timing));
        } else {
            EXPECT_FALSE(std::filesystem::exists(file)) << "a dump that gave " << r << " wrote its file";
        }
        test_support::clearWriteLog(adapter);
        EXPECT_TRUE(rightRead(chip, h, chip.markedRead(h, true))) << "the read after it";
        if (inTheSetUp(what)) {
            EXPECT_TRUE(madeTheSensorSetUp(adapter)) << "the read after it did not make the set-up again";
        }
        EXPECT_TRUE(rightDump(chip, h, adapter, row.chips, timing, folder.file("after.txt")))
            << "the dump after it";
    }
}

std::vector<LostWriteRow> dumpRows() {
    std::vector<LostWriteRow> rows;
    for (const LineChip* chip : kSixLibraries) {
        if (!chip->masterDumpChannel()) {
            continue;
        }
        for (const SimAdapter& adapter : test_support::kSimAdapters) {
            if (chip->drives(adapter)) {
                rows.push_back(
                    {chip, &adapter, Before::kSelection, nullptr, chip->severalChips(adapter), 0x84});
            }
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Lines, MasterDumpWithALostWrite, ::testing::ValuesIn(dumpRows()),
                         [](const ::testing::TestParamInfo<LostWriteRow>& info) {
                             return std::string(info.param.chip->name()) + "_" + info.param.adapter->name;
                         });

}  // namespace
