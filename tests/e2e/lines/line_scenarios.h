// The scenarios of lines of several chips that every library's line chip runs: long lines, of
// more chips than the ZI3V's master decodes data channels, and lines moved between adapters.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "support/line_chip.h"
#include "sim/control.h"
#include "support/sim_adapters.h"

namespace test_support {

// ---- Long lines -------------------------------------------------------------------------------

/// A line of chips on one adapter: the slave count detected by the library, or set by the host.
struct LongLine {
    unsigned chips;
    bool detected;
};
inline constexpr LongLine kLongLines[] = {{3, false}, {3, true},  {4, false},
                                          {4, true},  {8, false}, {8, true}};

/// The master-configuration dump of a line the master carries, asked right after a register access
/// (which puts the register-access frame into the master): the export sets the sensor frame of the
/// line up for the dump, as the position reads before it did (dumpShowsSensorSetup).
inline void expectMasterDump(const LineChip& chip, int h, const SimAdapter& adapter, unsigned chips,
                             const SensorChannel& channel) {
    SCOPED_TRACE("master-configuration dump");
    const MasterTiming timing = masterTiming(adapter);
    std::uint32_t id = 0;
    ASSERT_EQ(chip.calls.readRegister(h, chip.idRegister(), &id), 0) << chip.calls.lastError(h);
    TempFolder folder;
    const std::string dump = folder.file("master.txt");
    ASSERT_EQ(chip.calls.saveMasterConfig(h, dump.c_str()), 0) << chip.calls.lastError(h);
    EXPECT_TRUE(dumpShowsSensorSetup(readFile(dump), adapter, chips, channel, timing));
}

/// On a line the master cannot carry, what needs its sensor frame is refused with 4 as the position
/// read is: the preset from the addressed chip's position (with nothing sent, unless the preset
/// writes the chip around its read), and the master-configuration dump of a library with one,
/// before any traffic and with no file written.
inline void expectRefusedWhereNotCarried(const LineChip& chip, int h, const SimAdapter& adapter) {
    {
        SCOPED_TRACE("preset");
        adapter.clearCounters();
        EXPECT_EQ(chip.presetFromPosition(h), kNotCarried);
        EXPECT_EQ(chip.calls.lastError(h), kNotCarriedText);
        if (!chip.presetWritesAroundTheRead()) {
            EXPECT_EQ(adapter.traffic().writes, 0u);
            EXPECT_EQ(adapter.traffic().roundTrips, 0u);
        }
    }
    if (chip.masterDumpChannel()) {
        SCOPED_TRACE("master-configuration dump");
        TempFolder folder;
        const std::string dump = folder.file("master.txt");
        adapter.clearCounters();
        EXPECT_EQ(chip.calls.saveMasterConfig(h, dump.c_str()), kNotCarried);
        EXPECT_EQ(chip.calls.lastError(h), kNotCarriedText);
        EXPECT_FALSE(std::filesystem::exists(dump));
        EXPECT_EQ(adapter.traffic().writes, 0u);
    }
}

/// A line on a fresh handle over `adapter`, as the master carries it or not: the selection takes
/// it (selecting again after the slaves were detected leaves the new master with the handle's
/// clock and frame rate, as the handle set up the first), every chip answers its registers, every
/// chip's position read and the master's configuration dump give their results (what needs the
/// frame the master cannot carry refused with 4 before any traffic, the preset too, and no dump
/// written), a register write that the chip fails leaves the others working, and so do a
/// re-initialisation and a new selection after the adapter was given up.
inline void runLongLine(const LineChip& chip, const SimAdapter& adapter, LongLine line) {
    const unsigned chips = line.chips;
    ASSERT_NO_FATAL_FAILURE(powerUpLine(chip, adapter, chips));
    LineHandle handle(chip);
    ASSERT_TRUE(handle.opened);
    const int h = handle.h;
    ASSERT_EQ(chip.calls.address(h, 0), 0);
    ASSERT_EQ(chip.calls.tellSlaveCount(h, line.detected ? 1 : chips), 0);
    MasterTiming first;
    if (line.detected) {
        ASSERT_EQ(chip.calls.select(h, adapter), 0) << chip.calls.lastError(h);
        if (chip.firstSelectionTimesTheMaster()) {
            first = masterTiming(adapter);
        }
        ASSERT_EQ(chip.detect(h), 0) << chip.calls.lastError(h);
        ASSERT_EQ(chip.slaveCount(h), chips);
        if (!chip.firstSelectionTimesTheMaster()) {
            first = masterTiming(adapter);
        }
    }
    ASSERT_EQ(chip.calls.select(h, adapter), 0) << chip.calls.lastError(h);
    EXPECT_EQ(chip.calls.selected(h), adapter.interfaceNumber);
    if (line.detected) {
        // Every selection builds a new master, which only the master-parameter write gives the
        // handle's clock and frame rate.
        EXPECT_EQ(masterTiming(adapter), first);
    }
    ASSERT_NO_FATAL_FAILURE(expectEveryChipAnswers(chip, h, chips, 0x10));

    // Every chip's position, the last on the line (the first data channel of the frame) last.
    for (unsigned slave = 0; slave < chips; ++slave) {
        ASSERT_NO_FATAL_FAILURE(checkedPositionRead(chip, h, adapter, chips, slave, line.detected));
    }
    if (!carries(adapter, chips)) {
        ASSERT_NO_FATAL_FAILURE(expectRefusedWhereNotCarried(chip, h, adapter));
    } else if (const std::optional<SensorChannel> channel = chip.masterDumpChannel()) {
        ASSERT_NO_FATAL_FAILURE(expectMasterDump(chip, h, adapter, chips, *channel));
    }

    // The last chip on the line answers one register write with a wrong echo.
    ASSERT_EQ(chip.calls.address(h, chips - 1), 0);
    sim_biss_set_write_echo_fault(chips - 1, 0, 0);
    EXPECT_NE(chip.writeVerified(h, 0x5A), 0);
    sim_biss_set_write_echo_fault(chips - 1, -1, 0);
    ASSERT_NO_FATAL_FAILURE(expectEveryChipAnswers(chip, h, chips, 0x20));

    EXPECT_EQ(chip.calls.initialize(h), 0) << chip.calls.lastError(h);
    ASSERT_NO_FATAL_FAILURE(expectEveryChipAnswers(chip, h, chips, 0x30));

    // The adapter given up and selected again: the handle keeps its line.
    ASSERT_EQ(chip.calls.deselect(h), 0) << chip.calls.lastError(h);
    EXPECT_EQ(chip.calls.selected(h), 0u);
    ASSERT_EQ(chip.calls.select(h, adapter), 0) << chip.calls.lastError(h);
    ASSERT_NO_FATAL_FAILURE(expectPositionRead(chip, h, adapter, chips, line.detected));
    ASSERT_NO_FATAL_FAILURE(expectEveryChipAnswers(chip, h, chips, 0x40));
}

// ---- Lines moved between adapters ----------------------------------------------------------------

/// A line moved from a QZ4 adapter (RU4Z or VO5Z) to the ZI3V and back.
struct Move {
    const LineChip* chip;
    unsigned chips;
    const SimAdapter* from;
};

inline void PrintTo(const Move& move, std::ostream* out) {
    *out << move.chip->name() << ", " << move.chips << " chips, from the " << move.from->name;
}

/// What a handle met on one adapter: the selection's result, every chip's registers reached (else
/// why not), the result of the position read of the last chip.
struct Visit {
    int selection = -1;
    bool registers = false;
    int read = -1;
    std::string why;
    bool operator==(const Visit& o) const {
        return selection == o.selection && registers == o.registers && read == o.read;
    }
};

inline void PrintTo(const Visit& v, std::ostream* out) {
    *out << "{selection " << v.selection << ", registers " << (v.registers ? "reached" : v.why) << ", read "
         << v.read << "}";
}

/// What a handle meets on `adapter` with a line of `chips` as every library should: the selection
/// succeeds, every chip's registers are within reach, and the position read gives 0 where the
/// master carries the line's frame and 4 where it does not.
inline Visit expectedVisit(const SimAdapter& adapter, unsigned chips) {
    return {0, true, carries(adapter, chips) ? 0 : kNotCarried, ""};
}

/// Selects `adapter` on handle `h` (a fresh handle learns its line of `chips` first, or by a
/// detection right after the selection), reaches every chip's registers and reads the positions of
/// the last chip on the line and of slave 0, whose data channels are the first and the last of the
/// frame (each read checked as checkedPositionRead checks it; the visit's read is the last chip's).
inline Visit visitLine(const LineChip& chip, int h, const SimAdapter& adapter, unsigned chips, bool fresh) {
    SCOPED_TRACE(std::string(fresh ? "a fresh handle" : "the handle") + " on the " + adapter.name);
    Visit v;
    if (fresh && !chip.detectsLine()) {
        EXPECT_EQ(chip.calls.tellSlaveCount(h, chips), 0) << chip.calls.lastError(h);
    }
    v.selection = chip.calls.select(h, adapter);
    if (v.selection != 0) {
        v.why = "not selected: " + chip.calls.lastError(h);
    } else {
        EXPECT_EQ(chip.calls.selected(h), adapter.interfaceNumber);
    }
    // A fresh handle learns its line by its detection; so does a GX handle that moved to another
    // adapter, which reads no position there before it counts the line again.
    if ((fresh || chip.countsAfterAMove()) && chip.detectsLine()) {
        EXPECT_EQ(chip.detect(h), 0) << chip.calls.lastError(h);
        EXPECT_EQ(chip.slaveCount(h), chips);
    }
    const testing::AssertionResult answers = everyChipAnswers(chip, h, chips, 0x10);
    v.registers = answers;
    if (!answers) {
        v.why = answers.message();
    }
    v.read = checkedPositionRead(chip, h, adapter, chips, chips - 1, chip.detectsLine());
    checkedPositionRead(chip, h, adapter, chips, 0, chip.detectsLine());
    return v;
}

/// The line of a move read over the QZ4 adapter, then selected on the ZI3V and back on one handle:
/// on each adapter the handle meets what a fresh handle meets there (expectedVisit), and its visit
/// of the ZI3V is the one a fresh handle makes on a ZI3V just powered up, which leaves the master's
/// data channels set up as the moved handle leaves them.
inline void runMove(const Move& move) {
    const LineChip& chip = *move.chip;
    for (const SimAdapter* adapter : {move.from, &kZi3v}) {
        prepareForLoadedLibrary(*adapter);
        chip.prepareAdapter(*adapter);
    }
    sim_biss_reset();
    ASSERT_NO_FATAL_FAILURE(chip.attachLine(move.chips));
    Visit moved;
    std::vector<std::uint8_t> movedChannels;
    {
        LineHandle handle(chip);
        ASSERT_TRUE(handle.opened);
        EXPECT_EQ(visitLine(chip, handle.h, *move.from, move.chips, true),
                  expectedVisit(*move.from, move.chips));
        moved = visitLine(chip, handle.h, kZi3v, move.chips, false);
        movedChannels = zi3vDataChannels();
        EXPECT_EQ(visitLine(chip, handle.h, *move.from, move.chips, false),
                  expectedVisit(*move.from, move.chips))
            << "back";
    }
    prepareForLoadedLibrary(kZi3v);
    chip.prepareAdapter(kZi3v);
    LineHandle handle(chip);
    ASSERT_TRUE(handle.opened);
    EXPECT_EQ(moved, visitLine(chip, handle.h, kZi3v, move.chips, true));
    EXPECT_EQ(movedChannels, zi3vDataChannels()) << "the ZI3V master's data channels";
    EXPECT_EQ(moved, expectedVisit(kZi3v, move.chips));
}

}  // namespace test_support
