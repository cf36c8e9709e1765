// The procedures of the RV16, RV8 and RV libraries on the addressed chip of a line while the handle's
// image holds another chip's settings, through the exports of the libraries loaded as hosts load
// them, over the simulated adapters: the position preset, the gain measurement and adjustment, the
// OTP verification, the zapping of a pattern, the OTP programming of the image and, on the RU4Z and
// VO5Z, the calibration's deactivation and adjustment.
//
// A line of three chips whose configuration registers differ in every field (direction,
// resolution, offset, gain range and the bits beside each); the host reads the parameters of the
// chip at slave 2 and addresses slave 1, as a host that reads the line once and then works chip by
// chip does. Each procedure on slave 1 leaves every chip as the same procedure leaves it on a line
// whose image holds slave 1 (its parameters read last), with the same code: it takes what it keeps
// and what it computes from out of the chip it works on, never out of another one. The image stays
// as the host had it. The OTP programming of the image, which needs the chip's RAM to hold the
// image, is refused before anything is sent, with the code that tells the host to read the chip's
// parameters first, and leaves every chip as it was. A procedure whose reads of the addressed chip
// get no good answer gives a code having written nothing, the image as it was; run again, it ends
// as the run without the failure. A procedure whose last write to the addressed chip and all after
// it are lost gives a code, and what it could not give back is held for that chip with that chip's
// values: the next call that reaches the chip gives them back, and the chip is as before the
// procedure or as after the run without the loss, never another chip's.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "chip_flows.h"
#include "library_line_chips.h"
#include "sim/control.h"
#include "support/compared_state.h"
#include "support/line_chip.h"
#include "support/line_faults.h"
#include "support/sim_adapters.h"

namespace {

using test_support::LibraryCalls;
using test_support::LineChip;
using test_support::LineHandle;
using test_support::sameState;
using test_support::SimAdapter;
using test_support::State;

constexpr unsigned kChips = 3;
/// The chip the procedures run on, and the one whose parameters the host read.
constexpr unsigned kAddressed = 1;
constexpr unsigned kRead = 2;

// ---- The libraries ------------------------------------------------------------------------------

/// An RV-family library as the table drives it: its line adapter, and what its chips hold.
struct ImageLibrary {
    const LineChip* line;
    /// The position a preset asks for, and the read setting of the OTP verification.
    std::uint32_t preset;
    std::uint32_t verifyMode;
    /// The bit a chip's rules keep set in a register (the library corrects a value without it).
    unsigned fixedRegister;
    std::uint8_t fixedBit;
    /// What the OTP programming of the image gives on a chip whose settings the image does not hold
    /// (0: the library has none).
    int imageOfAnotherChip;

    const LibraryCalls& calls() const { return line->calls; }
};

const ImageLibrary kRv16{&test_lines::kRv16, 1000, eRV16_VERIFY_MODE_2, 4, 0x20, eRV16_IMAGE_OF_ANOTHER_CHIP};
const ImageLibrary kRv8{&test_lines::kRv8, 100, eRV8_VERIFY_MODE_2, 2, 0x80, eRV8_IMAGE_OF_ANOTHER_CHIP};
const ImageLibrary kRv{&test_lines::kRv, 100, 1, 2, 0x80, 0};

/// Register `address` (0 to 13) of the chip at `slave`: the chips differ in every field. Registers
/// 1 to 3 keep small corrections (an adjustment stays within their ranges), register 10 a small
/// fourth-harmonic correction beside its other bits; register 5 sends BiSS; the bit the chip's
/// rules keep is set. Registers 14 and 15 (test mode, OTP read level and programming) keep the 0
/// of a fresh chip.
std::uint8_t chipRegister(const ImageLibrary& library, unsigned slave, unsigned address) {
    auto value = static_cast<std::uint8_t>(0x35 * address + 0x5B * slave + 0x17);
    if (address >= 1 && address <= 3) {
        value = static_cast<std::uint8_t>((value & 0x80) | (0x03 + slave + address));
    } else if (address == 5) {
        value &= 0x7F;
    } else if (address == 10) {
        value = static_cast<std::uint8_t>((value & 0xE0) | (0x02 + slave));
    }
    if (address == library.fixedRegister) {
        value |= library.fixedBit;
    }
    return value;
}

// ---- The procedures -----------------------------------------------------------------------------

/// One procedure of the table on the addressed chip.
struct Procedure {
    const char* name;
    /// Runs on the RU4Z and VO5Z alone: the calibration's acquisition, the OTP programming.
    bool qz4Only;
    /// What the host made on the addressed chip before it read the other chip (null: nothing).
    int (*before)(const LibraryCalls& c, int h);
    /// The procedure: its code, and what it gave into `gave`.
    int (*run)(const ImageLibrary& library, int h, std::uint32_t* gave);
    /// Whether the library has it.
    bool (*in)(const LibraryCalls& c);
    /// Whether it needs the chip's RAM to hold the image (the OTP programming of the image): on a
    /// chip whose settings the image does not hold, it is refused before anything is sent.
    bool needsTheImage = false;
    /// Whether it writes the chip before it reads it (the deactivation gives back what it kept).
    bool writesFirst = false;
};

bool always(const LibraryCalls&) {
    return true;
}

const Procedure kProcedures[] = {
    {"Preset", false, nullptr,
     [](const ImageLibrary& l, int h, std::uint32_t*) { return l.calls().presetPos(h, l.preset); }, always},
    {"GainMeasurement", false, nullptr,
     [](const ImageLibrary& l, int h, std::uint32_t* gave) { return l.calls().optimalGainRange(h, gave); },
     [](const LibraryCalls& c) { return c.optimalGainRange != nullptr; }},
    {"GainAdjustment", false, nullptr,
     [](const ImageLibrary& l, int h, std::uint32_t*) { return l.calls().adjustGain(h); }, always},
    {"OtpVerification", false, nullptr,
     [](const ImageLibrary& l, int h, std::uint32_t*) { return l.calls().zapVerify(h, l.verifyMode); },
     always},
    {"PatternZapping", false, nullptr,
     [](const ImageLibrary& l, int h, std::uint32_t*) {
         std::vector<std::uint32_t> pattern(l.calls().otpWords);
         pattern[3] = 0x81;
         return l.calls().zapBits(h, pattern.data());
     },
     always},
    {"Zap", true, nullptr, [](const ImageLibrary& l, int h, std::uint32_t*) { return l.calls().zapImage(h); },
     [](const LibraryCalls& c) { return c.zapImage != nullptr; }, true},
    {"Deactivation", true, [](const LibraryCalls& c, int h) { return c.activate(h); },
     [](const ImageLibrary& l, int h, std::uint32_t*) { return l.calls().deactivate(h); }, always, false,
     true},
    {"CalibrationAdjustment", true, test_flows::analysedCalibration,
     [](const ImageLibrary& l, int h, std::uint32_t*) {
         return l.calls().adjust(h, test_support::kToTheChip);
     },
     always},
};

// ---- A run --------------------------------------------------------------------------------------

/// What a procedure left: its code and output, every register of each chip but those the chip
/// changes itself, and the image before and after it but the chips' readings the procedures store
/// there (the OTP copy at 16 to 32, and what the chips change themselves).
struct Outcome {
    /// With the register reads of the addressed chip failing: the code, whether a register write
    /// reached that chip, and the chips and the image after it.
    int failedCode = 0;
    bool wroteOnFailure = false;
    std::vector<State> chipsAfterFailure;
    State imageAfterFailure;

    int code = -1;
    std::uint32_t gave = 0;
    /// The register accesses that selected the addressed chip in the procedure, and, where some
    /// were lost, the code of a register read of that chip made next.
    std::vector<test_support::Access> accesses;
    int next = 0;
    std::vector<State> chipsBefore;
    std::vector<State> chips;
    State imageBefore;
    State image;
};

/// How the host runs the procedure: after reading the addressed chip's parameters too or not; once
/// before with every register read of the addressed chip answered with a corrupted CRC; with the
/// register accesses of the addressed chip lost (the chip gone from the line) from one on.
struct How {
    bool readAddressed = false;
    /// After the parameter reads, a selection of none and then of the same adapter.
    bool deselect = false;
    bool failReads = false;
    std::uint32_t loseFrom = SIM_BISS_NEVER;
};

/// The image but the chips' readings the procedures store there.
State imageOf(const LibraryCalls& c, int h) {
    State image;
    test_support::addRvImage(image, c, h, false);
    return image;
}

/// The procedure on slave 1 of a fresh line, after the host read the parameters of slave 2 (and,
/// as `how` says, those of slave 1).
Outcome run(const ImageLibrary& library, const Procedure& procedure, const SimAdapter& adapter, How how) {
    const LineChip& chip = *library.line;
    const LibraryCalls& c = library.calls();
    Outcome out;
    test_support::powerUpLine(chip, adapter, kChips);
    for (unsigned slave = 0; slave < kChips; ++slave) {
        for (unsigned address = 0; address < 14; ++address) {
            sim_biss_set_register(slave, address, chipRegister(library, slave, address));
        }
        c.setMagnet(slave, 0.0, 57 + 311 * slave + 0.5);
    }
    LineHandle handle(chip);
    const int h = handle.h;
    EXPECT_TRUE(handle.opened);
    auto step = [&](const char* what, int r, bool read = false) {
        return test_support::stepWent(c, h, what, r, read);
    };
    if (!(step("slave count", chip.detectsLine() ? 0 : c.tellSlaveCount(h, kChips)) &&
          step("addressing", c.address(h, 0)) && step("selection", c.select(h, adapter)) &&
          step("count", chip.detect(h)) && step("addressing", c.address(h, kAddressed)) &&
          step("before", procedure.before != nullptr ? procedure.before(c, h) : 0) &&
          step("addressing", c.address(h, kRead)) && step("parameter read", c.readParams(h), true) &&
          step("addressing", c.address(h, kAddressed)) &&
          step("parameter read", how.readAddressed ? c.readParams(h) : 0, true) &&
          step("selection of none", how.deselect ? c.setInterface(h, 0, nullptr) : 0) &&
          step("selection of the same adapter", how.deselect ? c.select(h, adapter) : 0))) {
        return out;
    }
    out.chipsBefore = test_support::rvLineChips(kChips);
    out.imageBefore = imageOf(c, h);
    if (how.failReads) {
        sim_biss_clear_access_log(kAddressed);
        sim_biss_set_read_crc_fault(kAddressed, 0);
        std::uint32_t gave = 0;
        out.failedCode = procedure.run(library, h, &gave);
        sim_biss_set_read_crc_fault(kAddressed, -1);
        out.wroteOnFailure = test_support::writtenTo(kAddressed);
        out.chipsAfterFailure = test_support::rvLineChips(kChips);
        out.imageAfterFailure = imageOf(c, h);
    }
    sim_biss_clear_access_log(kAddressed);
    if (how.loseFrom != SIM_BISS_NEVER) {
        sim_biss_set_vanish(kAddressed, 1);
        sim_biss_set_fault_window(kAddressed, how.loseFrom, SIM_BISS_NEVER);
    }
    out.code = procedure.run(library, h, &out.gave);
    out.accesses = test_support::accessesOf(kAddressed);
    if (how.loseFrom != SIM_BISS_NEVER) {
        sim_biss_set_vanish(kAddressed, 0);
        sim_biss_set_fault_window(kAddressed, SIM_BISS_NEVER, 0);
        std::uint32_t id = 0;
        out.next = c.readRegister(h, test_support::kIdRegister, &id);
    }
    out.chips = test_support::rvLineChips(kChips);
    out.image = imageOf(c, h);
    return out;
}

// ---- The table ----------------------------------------------------------------------------------

struct Row {
    const ImageLibrary* library;
    const Procedure* procedure;
    const SimAdapter* adapter;
};

std::string rowName(const Row& row) {
    return std::string(row.procedure->name) + "_" + row.library->line->name() + "_" + row.adapter->name;
}

void PrintTo(const Row& row, std::ostream* out) {
    *out << rowName(row);
}

class ImageOfAnotherChip : public ::testing::TestWithParam<Row> {
protected:
    void TearDown() override { sim_biss_reset(); }
};

TEST_P(ImageOfAnotherChip, TheProcedureTakesTheAddressedChipsOwnSettings) {
    const Row& row = GetParam();
    const Outcome got = run(*row.library, *row.procedure, *row.adapter, {});
    ASSERT_FALSE(got.chips.empty());
    EXPECT_TRUE(sameState(got.image, got.imageBefore)) << "the image, as the host had it";
    EXPECT_TRUE(sameState(got.chips[0], got.chipsBefore[0]));
    EXPECT_TRUE(sameState(got.chips[kRead], got.chipsBefore[kRead]));
    if (row.procedure->needsTheImage) {
        EXPECT_EQ(got.code, row.library->imageOfAnotherChip) << "the image holds another chip's settings";
        EXPECT_TRUE(got.accesses.empty())
            << "the addressed chip reached: " << test_support::shownLog(got.accesses);
        EXPECT_TRUE(sameState(got.chips[kAddressed], got.chipsBefore[kAddressed]));
        return;
    }
    const Outcome wanted = run(*row.library, *row.procedure, *row.adapter, {.readAddressed = true});
    ASSERT_FALSE(wanted.chips.empty());
    ASSERT_EQ(wanted.code, 0) << "on a line whose image holds the addressed chip";
    EXPECT_EQ(got.code, wanted.code);
    EXPECT_EQ(got.gave, wanted.gave);
    EXPECT_TRUE(sameState(got.chips[kAddressed], wanted.chips[kAddressed]))
        << "the addressed chip, against a line whose image holds it";
}

/// The procedures that read the addressed chip before they write it (not the deactivation).
class ImageOfAnotherChipUnread : public ImageOfAnotherChip {};

TEST_P(ImageOfAnotherChipUnread, AFailedReadOfTheChipWritesNothing) {
    const Row& row = GetParam();
    const Outcome got = run(*row.library, *row.procedure, *row.adapter, {.failReads = true});
    ASSERT_FALSE(got.chips.empty());
    EXPECT_NE(got.failedCode, 0) << "a read of the chip that got no good answer";
    EXPECT_FALSE(got.wroteOnFailure) << "a register write reached the addressed chip";
    for (unsigned slave = 0; slave < kChips; ++slave) {
        EXPECT_TRUE(sameState(got.chipsAfterFailure[slave], got.chipsBefore[slave]));
    }
    EXPECT_TRUE(sameState(got.imageAfterFailure, got.imageBefore)) << "the image, as the host had it";
    EXPECT_TRUE(sameState(got.image, got.imageBefore)) << "the image after the run again";
    if (row.procedure->needsTheImage) {
        EXPECT_TRUE(sameState(got.chips[kAddressed], got.chipsBefore[kAddressed]));
        return;
    }
    const Outcome wanted = run(*row.library, *row.procedure, *row.adapter, {.readAddressed = true});
    ASSERT_FALSE(wanted.chips.empty());
    EXPECT_EQ(got.code, wanted.code);
    EXPECT_EQ(got.gave, wanted.gave);
    EXPECT_TRUE(sameState(got.chips[kAddressed], wanted.chips[kAddressed]))
        << "the addressed chip after the run again, against a line whose image holds it";
}

// The addressed chip leaves the line from the procedure's last write to it on (that write, its
// retry, and what follows), as a run without the loss counts the chip's accesses.
TEST_P(ImageOfAnotherChip, WhatALostGiveBackHoldsIsTheChipsOwn) {
    const Row& row = GetParam();
    const Outcome whole = run(*row.library, *row.procedure, *row.adapter, {});
    if (row.procedure->needsTheImage) {
        // Refused before anything is sent: there is no give-back to lose.
        EXPECT_TRUE(whole.accesses.empty()) << test_support::shownLog(whole.accesses);
        EXPECT_TRUE(sameState(whole.chips[kAddressed], whole.chipsBefore[kAddressed]));
        return;
    }
    const std::vector<std::size_t> writes = test_support::writesIn(whole.accesses);
    ASSERT_FALSE(writes.empty()) << "the procedure wrote nothing";
    const auto loseFrom = static_cast<std::uint32_t>(writes.back());
    const Outcome got = run(*row.library, *row.procedure, *row.adapter, {.loseFrom = loseFrom});
    ASSERT_FALSE(got.chips.empty());
    EXPECT_NE(got.code, 0) << "its last write lost";
    EXPECT_EQ(got.next, 0) << "the next read of the chip, which gives back what is held for it";
    EXPECT_TRUE(sameState(got.image, got.imageBefore)) << "the image, as the host had it";
    EXPECT_TRUE(sameState(got.chips[0], got.chipsBefore[0]));
    EXPECT_TRUE(sameState(got.chips[kRead], got.chipsBefore[kRead]));
    // The addressed chip as before the procedure, or as after one without the loss.
    if (sameState(got.chips[kAddressed], got.chipsBefore[kAddressed])) {
        return;
    }
    const Outcome wanted = run(*row.library, *row.procedure, *row.adapter, {.readAddressed = true});
    ASSERT_FALSE(wanted.chips.empty());
    EXPECT_TRUE(sameState(got.chips[kAddressed], wanted.chips[kAddressed]))
        << "the addressed chip, neither as before the procedure nor as after one without the loss";
}

// A selection of none and then of the adapter the handle was on leaves it on the same line: the image
// still holds the addressed chip's settings, and a procedure that needs them runs as without the
// two selections.
class ImageAfterADeselection : public ImageOfAnotherChip {};

TEST_P(ImageAfterADeselection, StillHoldsTheChipsSettings) {
    const Row& row = GetParam();
    const Outcome got =
        run(*row.library, *row.procedure, *row.adapter, {.readAddressed = true, .deselect = true});
    const Outcome wanted = run(*row.library, *row.procedure, *row.adapter, {.readAddressed = true});
    ASSERT_FALSE(got.chips.empty());
    ASSERT_FALSE(wanted.chips.empty());
    EXPECT_EQ(got.code, 0);
    EXPECT_EQ(got.code, wanted.code);
    EXPECT_TRUE(sameState(got.image, wanted.image)) << "the image";
    for (unsigned slave = 0; slave < kChips; ++slave) {
        EXPECT_TRUE(sameState(got.chips[slave], wanted.chips[slave])) << "slave " << slave;
    }
}

std::vector<Row> rows() {
    std::vector<Row> table;
    for (const ImageLibrary* library : {&kRv16, &kRv8, &kRv}) {
        for (const Procedure& procedure : kProcedures) {
            if (!procedure.in(library->calls())) {
                continue;
            }
            for (const SimAdapter& adapter : test_support::kSimAdapters) {
                if (!(procedure.qz4Only && adapter.interfaceNumber == test_support::kZi3v.interfaceNumber)) {
                    table.push_back({library, &procedure, &adapter});
                }
            }
        }
    }
    return table;
}

std::vector<Row> readingRows() {
    std::vector<Row> table = rows();
    std::erase_if(table, [](const Row& row) { return row.procedure->writesFirst; });
    return table;
}

/// The procedures that need the image to hold the chip's settings, over the RU4Z.
std::vector<Row> imageRows() {
    std::vector<Row> table = rows();
    std::erase_if(table, [](const Row& row) {
        return !row.procedure->needsTheImage ||
               row.adapter->interfaceNumber != test_support::kRu4z.interfaceNumber;
    });
    return table;
}

std::string nameOf(const ::testing::TestParamInfo<Row>& info) {
    return rowName(info.param);
}

INSTANTIATE_TEST_SUITE_P(Lines, ImageOfAnotherChip, ::testing::ValuesIn(rows()), nameOf);
INSTANTIATE_TEST_SUITE_P(Lines, ImageAfterADeselection, ::testing::ValuesIn(imageRows()), nameOf);
INSTANTIATE_TEST_SUITE_P(Lines, ImageOfAnotherChipUnread, ::testing::ValuesIn(readingRows()), nameOf);

}  // namespace
