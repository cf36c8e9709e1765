// How RV16, RV8, RV and NL decode each chip of a line of chips that differ in every setting that
// decodes a position (RV16: resolution and direction; RV8: the low bits an SSI word loses, and the
// offset; RV: resolution, offset and direction; NL: single-turn and multiturn bits and CRC), through
// the exports of the libraries loaded as hosts load them, over the RU4Z: each chip's position is
// decoded as that chip holds it, whether it sends SSI or BiSS included, as the count and the
// parameter read found it or as a write put it there, on the next read of every chip after any
// step and with no count between. What changes the image alone (a resolution, the SSI or BiSS
// choice or a register set into the image, another chip's parameter file loaded), a write that
// never reached the chip or a move to another adapter's line of other chips leaves every chip's
// read as the chip holds it; a resolution another host gave a chip is the one read from it, and
// one written into a chip is that chip's at once. The rows run with the chips sending BiSS, and
// for the RV family also sending SSI (each switched by the host, through the library).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "library_line_chips.h"
#include "sim/control.h"
#include "support/line_chip.h"
#include "support/line_faults.h"
#include "support/sim_adapters.h"
#include "support/temp_folder.h"

namespace {

using test_support::LineChip;
using test_support::LineHandle;
using test_support::TempFolder;

constexpr unsigned kChips = 3;
constexpr unsigned kAddressed = 1;
constexpr unsigned kRead = 2;  // whose parameters the image holds

/// The magnet of the chip at `slave`, in counts of 4096 a turn.
std::uint32_t countsOf(unsigned slave) {
    return 100 * (slave + 1);
}

// ---- The libraries --------------------------------------------------------------------------------

/// What a library decodes a chip's position by, and how its host reaches it.
struct Library {
    const LineChip* chip;
    /// A parameter of the resolution (NL: the single-turn bits) and a value of it that no chip of
    /// the line holds, in a field that decodes every chip differently.
    std::uint32_t resolution;
    std::uint64_t otherResolution;
    /// The register access of the addressed chip that a write of the resolution into it makes
    /// first (after its read of the bits beside the resolution, where it makes one; no row of RV8
    /// or RV writes a chip sending BiSS there).
    std::uint32_t resolutionWriteAccess;
    /// A register (as the image numbers it) that holds the resolution, and a value no chip holds
    /// there.
    std::uint32_t resolutionRegister;
    std::uint32_t otherRegisterValue;
    /// The parameter of the SSI or BiSS choice.
    std::uint32_t output;
    /// Whether a chip sending BiSS is decoded with its resolution (RV8 and RV give the BiSS word's
    /// position bits as they come: of their BiSS rows only the SSI or BiSS choice meets a fault).
    bool bissTakesResolution;
    /// Whether its chips are switched to SSI in rows of their own: not NL's, whose slave search
    /// finds no chip speaking SSI.
    bool ssiRows;
    /// Whether its register writes reach a chip sending SSI (RV writes SSI writes).
    bool writesChipsSendingSsi;
    /// The position the chip at `slave` gives a read as its registers shape it now (SSI: sending
    /// SSI; NL: multiturn above single-turn), and the one of the read's outputs.
    std::function<std::uint64_t(unsigned slave, bool ssi)> position;
    /// Whether a BiSS read gives every chip's position (RV16), chip s in output n - 1 - s.
    bool everyChipInARead;
    std::function<std::uint64_t(const std::uint32_t* outputs, unsigned slave, bool ssi)> positionOf;
    /// Settings of kind `kind` into the chip at `slave` (test_lines: the line's differing kinds).
    std::function<void(unsigned slave, unsigned kind)> giveKind;
    /// A raw read of the registers of the addressed chip that hold its resolution.
    std::function<int(int h)> readResolutionRegisters;
};

template <class Line>
Library rvFamily(const Line& line, std::uint32_t resolution, std::uint64_t otherResolution,
                 std::uint32_t resolutionWriteAccess, std::uint32_t resolutionRegister,
                 std::uint32_t otherRegisterValue, bool writesChipsSendingSsi, bool allChipsInOneRead) {
    return {&line,
            resolution,
            otherResolution,
            resolutionWriteAccess,
            resolutionRegister,
            otherRegisterValue,
            line.calls.ssiParam,
            allChipsInOneRead,
            true,
            writesChipsSendingSsi,
            [&line](unsigned slave, bool ssi) -> std::uint64_t {
                return ssi ? line.ssiPositionAt(slave, countsOf(slave))
                           : line.positionAt(slave, countsOf(slave), true);
            },
            allChipsInOneRead,
            [allChipsInOneRead](const std::uint32_t* outputs, unsigned slave, bool ssi) -> std::uint64_t {
                return allChipsInOneRead && !ssi ? outputs[kChips - 1 - slave] : outputs[0];
            },
            [&line](unsigned slave, unsigned kind) { line.differ(slave, kind); },
            [&line](int h) {
                std::uint32_t values[2] = {};
                std::uint32_t count = 2;
                return line.calls.readRegisters(h, 6, &count, values);
            }};
}

const Library kRv16 = rvFamily(test_lines::kRv16, eRV16_PARAM_17, 127, 2, 6, 0x0F, false, true);
const Library kRv8 = rvFamily(test_lines::kRv8, eRV8_PARAM_17, 10, 1, 6, 0x07, false, false);
const Library kRv = rvFamily(test_lines::kRv, eRV_PARAM_16, 16, 0, 6, 2, true, false);
const Library kNl{
    &test_lines::kNl,
    75,
    17,
    3,
    456,
    0x11,
    82,
    true,
    false,
    false,
    [](unsigned slave, bool) {
        return std::uint64_t{test_lines::NlLine::multiturn(slave)} << 32 |
               test_lines::NlLine::singleturn(slave);
    },
    false,
    [](const std::uint32_t* record, unsigned, bool) { return std::uint64_t{record[0]} << 32 | record[1]; },
    [](unsigned slave, unsigned kind) { ASSERT_TRUE(test_support::giveOwnNlFrame(slave, kind)); },
    [](int h) {
        // Bank 6 selected, then its registers 8 to 11, as a host reads them raw.
        const std::uint32_t bank = 6;
        std::uint32_t count = 1;
        if (const int r = test_lines::kNl.calls.writeRegisters(h, 64, &count, &bank); r != 0) {
            return r;
        }
        std::uint32_t values[4] = {};
        count = 4;
        return test_lines::kNl.calls.readRegisters(h, 8, &count, values);
    }};

// ---- The steps ------------------------------------------------------------------------------------

/// What the host does with slave 1 addressed and the image holding slave 2's parameters: the code
/// it gives (0 where `succeeds`).
struct Step {
    const char* name;
    std::function<int(const Library& library, int h, const TempFolder& folder, bool ssi)> run;
    bool succeeds;
    /// Whether it runs on chips sending SSI: no register read reaches them, and a library that
    /// writes no chip sending SSI cannot write one.
    bool onChipsSendingSsi = true;
    /// Whether it is the SSI or BiSS choice it changes, not a setting of the resolution.
    bool output = false;
};

const test_support::LibraryCalls& callsOf(const Library& library) {
    return library.chip->calls;
}

const Step kSteps[] = {
    {"ResolutionSetIntoTheImage",
     [](const Library& l, int h, const TempFolder&, bool) {
         return callsOf(l).setParam(h, l.resolution, l.otherResolution, test_support::kImageOnly);
     },
     true},
    {"OutputSetIntoTheImage",
     [](const Library& l, int h, const TempFolder&, bool ssi) {
         return callsOf(l).setParam(h, l.output, ssi ? 0 : 1, test_support::kImageOnly);
     },
     true, true, true},
    {"RegisterSetIntoTheImage",
     [](const Library& l, int h, const TempFolder&, bool) {
         return callsOf(l).setRegister(h, l.resolutionRegister, l.otherRegisterValue,
                                       test_support::kImageOnly);
     },
     true},
    {"ParameterFileOfAnotherChipLoaded",
     [](const Library& l, int h, const TempFolder& folder, bool) {
         // Saved with slave 2 addressed (NL keeps an image per slave), loaded with slave 1.
         const std::string file = folder.file("slave2.txt");
         if (const int r = callsOf(l).address(h, kRead); r != 0) {
             return r;
         }
         if (const int r = callsOf(l).saveParams(h, file.c_str()); r != 0) {
             return r;
         }
         if (const int r = callsOf(l).address(h, kAddressed); r != 0) {
             return r;
         }
         return callsOf(l).loadParams(h, file.c_str());
     },
     true},
    {"ResolutionWrittenIntoAChipGoneFromTheLine",
     [](const Library& l, int h, const TempFolder&, bool) {
         test_support::putLineFault(kAddressed, test_support::LineFault::kHeader, 0, SIM_BISS_NEVER);
         const int r = callsOf(l).setParam(h, l.resolution, l.otherResolution, test_support::kToTheChip);
         test_support::clearLineFaults(kAddressed);
         return r;
     },
     false, false},
    {"ResolutionWrittenIntoAChipThatDidNotTakeIt",
     [](const Library& l, int h, const TempFolder&, bool) {
         // The chip answers the read of the bits beside the resolution, and takes none of the
         // write's registers.
         test_support::putLineFault(kAddressed, test_support::LineFault::kHeader, l.resolutionWriteAccess,
                                    SIM_BISS_NEVER);
         const int r = callsOf(l).setParam(h, l.resolution, l.otherResolution, test_support::kToTheChip);
         test_support::clearLineFaults(kAddressed);
         return r;
     },
     false, false},
    {"ResolutionChangedByAnotherHostThenReadFromTheChip",
     [](const Library& l, int h, const TempFolder&, bool) {
         l.giveKind(kAddressed, kAddressed + 1);
         return l.readResolutionRegisters(h);
     },
     true, false},
    {"ResolutionWrittenIntoTheChip",
     [](const Library& l, int h, const TempFolder&, bool) {
         return callsOf(l).setParam(h, l.resolution, l.otherResolution, test_support::kToTheChip);
     },
     true},
    {"MoveToAnotherAdaptersLineOfOtherChips",
     [](const Library& l, int h, const TempFolder&, bool ssi) {
         if (const int r = callsOf(l).select(h, test_support::kVo5z); r != 0) {
             return r;
         }
         // The other line's chips send BiSS, each with settings of another kind.
         for (unsigned slave = 0; slave < kChips; ++slave) {
             if (ssi) {
                 callsOf(l).setSsiOutput(slave, 0);
             }
             l.giveKind(slave, slave + 1);
         }
         return 0;
     },
     true},
};

// ---- The table ------------------------------------------------------------------------------------

struct Row {
    const char* library;
    const Library* lib;
    const Step* step;
    bool ssi;
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.library << " " << row.step->name << (row.ssi ? " sending SSI" : "");
}

/// Every chip's position, each read with the chip addressed: each as the chip holds it now. The
/// chips the move's line has send BiSS.
void expectEveryChipsOwnPosition(const Library& l, int h, bool ssi) {
    for (unsigned slave = 0; slave < kChips; ++slave) {
        SCOPED_TRACE("slave " + std::to_string(slave));
        ASSERT_EQ(callsOf(l).address(h, slave), 0);
        std::array<std::uint32_t, test_support::kMostPositionOutputs> outputs{};
        ASSERT_EQ(callsOf(l).readPosition(h, outputs.data()), 0) << callsOf(l).lastError(h);
        EXPECT_EQ(l.positionOf(outputs.data(), slave, ssi), l.position(slave, ssi));
        for (unsigned other = 0; other < kChips && !ssi && l.everyChipInARead; ++other) {
            EXPECT_EQ(outputs[kChips - 1 - other], l.position(other, false))
                << "slave " << other << " read with it";
        }
    }
}

/// The line of three chips on the RU4Z, with a VO5Z that a move selects on the desk too.
void powerUpTheDesk(const LineChip& chip) {
    test_support::prepareForLoadedLibrary(test_support::kRu4z);
    test_support::sim_adapters::addVo5z();
    chip.prepareAdapter(test_support::kRu4z);
    chip.prepareAdapter(test_support::kVo5z);
    sim_biss_reset();
    chip.attachLine(kChips);
}

/// The handle learns the line on the RU4Z as a host does: slave 2 addressed, the line counted and
/// that chip's parameters read.
testing::AssertionResult learnTheLine(const Library& l, int h) {
    const LineChip& chip = *l.chip;
    if (callsOf(l).address(h, kRead) != 0 ||
        !(chip.detectsLine() || callsOf(l).tellSlaveCount(h, kChips) == 0) ||
        callsOf(l).select(h, test_support::kRu4z) != 0 || chip.detect(h) != 0) {
        return testing::AssertionFailure() << callsOf(l).lastError(h);
    }
    if (chip.slaveCount(h) != kChips) {
        return testing::AssertionFailure() << "a line of " << chip.slaveCount(h) << " chips";
    }
    return testing::AssertionSuccess();
}

class KeptDecoding : public ::testing::TestWithParam<Row> {};

TEST_P(KeptDecoding, EveryChipReadsAsItHoldsItsSettings) {
    const Library& l = *GetParam().lib;
    const LineChip& chip = *l.chip;
    const bool ssi = GetParam().ssi;
    powerUpTheDesk(chip);
    ASSERT_FALSE(HasFatalFailure());
    LineHandle handle(chip);
    ASSERT_TRUE(handle.opened);
    const int h = handle.h;
    ASSERT_TRUE(learnTheLine(l, h));
    if (ssi) {
        // The host switches every chip to SSI: the output written into each while it sends BiSS,
        // which it follows at once here.
        for (unsigned slave = 0; slave < kChips; ++slave) {
            ASSERT_EQ(callsOf(l).address(h, slave), 0);
            ASSERT_EQ(callsOf(l).setParam(h, l.output, 1, test_support::kToTheChip), 0)
                << callsOf(l).lastError(h);
            callsOf(l).setSsiOutput(slave, 1);
        }
    }
    ASSERT_NO_FATAL_FAILURE(expectEveryChipsOwnPosition(l, h, ssi));
    ASSERT_EQ(callsOf(l).address(h, kAddressed), 0);

    TempFolder folder;
    const int r = GetParam().step->run(l, h, folder, ssi);
    if (GetParam().step->succeeds) {
        ASSERT_EQ(r, 0) << callsOf(l).lastError(h);
    } else {
        ASSERT_NE(r, 0);
    }
    const bool moved = std::string(GetParam().step->name).rfind("Move", 0) == 0;
    expectEveryChipsOwnPosition(l, h, ssi && !moved);
}

std::vector<Row> rows() {
    struct Named {
        const char* name;
        const Library* library;
    };
    std::vector<Row> table;
    for (const Named& n :
         {Named{"RV16", &kRv16}, Named{"RV8", &kRv8}, Named{"RV", &kRv}, Named{"NL", &kNl}}) {
        for (const Step& step : kSteps) {
            if (step.output || n.library->bissTakesResolution) {
                table.push_back({n.name, n.library, &step, false});
            }
            if (n.library->ssiRows && step.onChipsSendingSsi) {
                const bool writes = std::string(step.name) == "ResolutionWrittenIntoTheChip";
                if (!writes || n.library->writesChipsSendingSsi) {
                    table.push_back({n.name, n.library, &step, true});
                }
            }
        }
    }
    return table;
}

INSTANTIATE_TEST_SUITE_P(Lines, KeptDecoding, ::testing::ValuesIn(rows()),
                         [](const testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.library) + "_" + info.param.step->name +
                                    (info.param.ssi ? "_Ssi" : "");
                         });

// ---- A chip that does not answer the read of what decodes it ---------------------------------------

/// A read of the addressed chip whose outputs carry a mark before the call: 0 with the chip's own
/// position (RV16: every chip's), or a code with no output written. Never another position.
void expectTheChipsOwnOrNone(const Library& l, int h, bool ssi) {
    constexpr std::uint32_t kMark = 0xA5A5A5A5u;
    std::array<std::uint32_t, test_support::kMostPositionOutputs> outputs{};
    outputs.fill(kMark);
    const int r = callsOf(l).readPosition(h, outputs.data());
    if (r != 0) {
        for (std::size_t i = 0; i < callsOf(l).positionOutputs; ++i) {
            EXPECT_EQ(outputs[i], kMark) << "output " << i << " written by a read that gave " << r;
        }
        return;
    }
    EXPECT_EQ(l.positionOf(outputs.data(), kAddressed, ssi), l.position(kAddressed, ssi)) << "a position with 0";
    for (unsigned other = 0; other < kChips && !ssi && l.everyChipInARead; ++other) {
        EXPECT_EQ(outputs[kChips - 1 - other], l.position(other, false)) << "slave " << other << " read with it";
    }
}

class FirstReadAfterAMove : public ::testing::TestWithParam<const Library*> {};

// After a move to another adapter's line the library knows nothing of its chips: the first read of
// the addressed chip reads what decodes it from the chip first. Where the chip does not answer
// (busy, or gone for a moment), the image saying it sends BiSS, the read gives a code and writes no
// output, or the chip's own position where its BiSS frame needs nothing the chip was to tell (RV8,
// RV: the frame's CRC checks it), never a position decoded by the image's resolution or frame. Once
// the chip answers, the next read gives every chip's own position.
TEST_P(FirstReadAfterAMove, GivesTheChipsOwnPositionOrACodeWhereTheChipDoesNotAnswer) {
    const Library& l = *GetParam();
    const LineChip& chip = *l.chip;
    powerUpTheDesk(chip);
    ASSERT_FALSE(HasFatalFailure());
    LineHandle handle(chip);
    ASSERT_TRUE(handle.opened);
    const int h = handle.h;
    ASSERT_TRUE(learnTheLine(l, h));
    ASSERT_EQ(callsOf(l).address(h, kAddressed), 0);
    ASSERT_EQ(callsOf(l).select(h, test_support::kVo5z), 0) << callsOf(l).lastError(h);
    // The other line's chips with settings unlike the image's (the first line's slave 2, of kind
    // 2): the addressed chip decoded by the image would read another position.
    for (unsigned slave = 0; slave < kChips; ++slave) {
        l.giveKind(slave, slave + 2);
    }
    for (const test_support::LineFault fault :
         {test_support::LineFault::kBusy, test_support::LineFault::kVanish}) {
        SCOPED_TRACE(fault == test_support::LineFault::kBusy ? "busy" : "gone for a moment");
        test_support::putLineFault(kAddressed, fault, 0, SIM_BISS_NEVER);
        expectTheChipsOwnOrNone(l, h, false);
        test_support::clearLineFaults(kAddressed);
    }
    expectEveryChipsOwnPosition(l, h, false);
}

INSTANTIATE_TEST_SUITE_P(Lines, FirstReadAfterAMove, ::testing::Values(&kRv16, &kRv8, &kRv, &kNl),
                         [](const testing::TestParamInfo<const Library*>& info) {
                             return std::string(info.param->chip->name());
                         });

class SendingSsiFromPowerUp : public ::testing::TestWithParam<const Library*> {};

// A chip that sends SSI from power-up (its OTP says so) answers no register read, and a handle that
// never met it has nothing but the host's word: the host puts the chip's output and resolution into
// the image (registers 5 to 7, as the chip holds them) and reads its position. It is read as the
// image says, with 0; a chip busy or gone then cannot be told from it (SSI carries no check). The
// chips of the line differ in resolution; the addressed chip's is in the image. Not NL: its slave
// search finds no chip speaking SSI, and its position reads are those of chips it found.
TEST_P(SendingSsiFromPowerUp, IsReadAsTheHostsImageSays) {
    const Library& l = *GetParam();
    const LineChip& chip = *l.chip;
    powerUpTheDesk(chip);
    ASSERT_FALSE(HasFatalFailure());
    for (unsigned slave = 0; slave < kChips; ++slave) {
        l.giveKind(slave, slave + 1);
        ASSERT_EQ(callsOf(l).setSsiOutput(slave, 1), 0);
    }
    LineHandle handle(chip);
    ASSERT_TRUE(handle.opened);
    const int h = handle.h;
    ASSERT_EQ(callsOf(l).address(h, kAddressed), 0);
    ASSERT_TRUE(chip.detectsLine() || callsOf(l).tellSlaveCount(h, kChips) == 0);
    ASSERT_EQ(callsOf(l).select(h, test_support::kRu4z), 0) << callsOf(l).lastError(h);
    for (std::uint32_t address = 5; address <= 7; ++address) {
        ASSERT_EQ(callsOf(l).setRegister(h, address, chip.holds(kAddressed, address), test_support::kImageOnly),
                  0)
            << "register " << address << ": " << callsOf(l).lastError(h);
    }
    std::array<std::uint32_t, test_support::kMostPositionOutputs> outputs{};
    ASSERT_EQ(callsOf(l).readPosition(h, outputs.data()), 0) << callsOf(l).lastError(h);
    EXPECT_EQ(l.positionOf(outputs.data(), kAddressed, true), l.position(kAddressed, true));
}

INSTANTIATE_TEST_SUITE_P(Lines, SendingSsiFromPowerUp, ::testing::Values(&kRv16, &kRv8, &kRv),
                         [](const testing::TestParamInfo<const Library*>& info) {
                             return std::string(info.param->chip->name());
                         });

}  // namespace
