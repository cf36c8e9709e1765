// The libraries whose count of a line's slaves the count tables run: each library's line adapter,
// the exports that count, and what a count leaves (the slave count, the addressed slave and the
// register image as the host reads them).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "library_line_chips.h"
#include "support/compared_state.h"
#include "support/line_chip.h"
#include "support/loaded_library.h"
#include "support/lost_usb_transfer.h"
#include "support/sim_adapters.h"

namespace test_lines::counted {

using test_support::LineChip;
using test_support::State;

/// The slave positions a BiSS line offers.
inline constexpr unsigned kSlavePositions = 8;

/// How far the USB writes and reads of one count over the ZI3V spread from run to run: the status
/// polls of its QZ3 take as many turns as the host time that passes between them lets the master
/// need (measured over repeated runs, alone and beside others: at most 10).
inline constexpr int kZi3vPollSpread = 10;

/// A library whose count the table runs: its line adapter, the addressed slave and the register
/// image as its host reads them, and the exports that count (the line adapter's detection first).
struct CountedLibrary {
    const LineChip* chip;
    unsigned (*addressed)(int h);
    void (*image)(State& state, int h);
    /// The host changes every value of the image it can, in the image only (no transfer).
    void (*changeImage)(int h);
    struct Count {
        const char* name;
        int (*call)(int h);
    };
    std::vector<Count> counts;
    /// The exports that read many registers of the addressed chip into the image, each a count
    /// and the parameter read after it where the library counts there.
    std::vector<Count> reads;
    /// The slave positions, from 0, at which the count passes a slave that gives no good answer and
    /// goes on to the next, leaving a gap (GX29 and GX39 at 0 to 2, NL at every one); at any other
    /// position the line ends there.
    unsigned gapsBelow;
    /// The slaves the last count found, a bit each, where the library tells them beside the slave
    /// count (NL's slave mask); null where the slave count alone tells the line.
    unsigned (*found)(int h);
    /// What the library's counts give where they find no slave: 0, or 13 of the GX parameter read,
    /// which then reads no parameters (the slave count 0 stands).
    int noSlaveFound;
};

using test_support::LibraryCalls;

/// The group of the values of the slave at `slave` in a state (`slaveOf` reads it back).
inline std::string slaveGroup(unsigned slave) {
    return "slave " + std::to_string(slave);
}

/// The slave position a value of a state belongs to (its group, `slaveGroup`), or -1 for a value of
/// the handle or of the addressed slave's image.
inline int slaveOf(const test_support::Value& value) {
    for (unsigned slave = 0; slave < kSlavePositions; ++slave) {
        if (value.group == slaveGroup(slave)) {
            return static_cast<int>(slave);
        }
    }
    return -1;
}

/// Registers 0..127 of an RV-family image.
template <const LibraryCalls& C>
void rvImage(State& state, int h) {
    for (std::uint32_t address = 0; address < C.imageRegisters; ++address) {
        std::uint32_t value = 0xDEAD;
        C.getRegister(h, address, &value);
        state.add("image register " + std::to_string(address), value);
    }
}

/// Registers 0..127 of an RV-family image, each with its lowest bit flipped, in the image only.
template <const LibraryCalls& C>
void rvChangeImage(int h) {
    for (std::uint32_t address = 0; address < C.imageRegisters; ++address) {
        std::uint32_t value = 0;
        if (C.getRegister(h, address, &value) == 0) {
            C.setRegister(h, address, value ^ 1u, test_support::kImageOnly);
        }
    }
}

/// Every parameter of a GX image.
template <const LibraryCalls& C>
void gxImage(State& state, int h) {
    test_support::addImageParams(state, C, h);
}

/// Every parameter of a GX image the image takes with its lowest bit flipped, in the image only,
/// but the one that puts the chip in SSI mode, which refuses the parameter read.
template <const LibraryCalls& C>
void gxChangeImage(int h) {
    for (std::uint32_t p = 0; p < C.paramCount; ++p) {
        std::uint64_t value = 0;
        if (p != C.ssiParam && C.getParam(h, p, &value) == 0) {
            C.setParam(h, p, value ^ 1u, test_support::kImageOnly);
        }
    }
}

/// The image of every slave position, each made the current one in turn, each in its slave's group.
inline void nlImage(State& state, int h) {
    const LibraryCalls& nl = test_support::kNlCalls;
    const std::uint32_t current = nl.config(h, nl.slaveConfig);
    for (unsigned slave = 0; slave < kSlavePositions; ++slave) {
        nl.address(h, slave);
        state.group = slaveGroup(slave);
        for (std::uint32_t index = 0; index < nl.imageRegisters; ++index) {
            std::uint32_t value = 0xDEAD;
            nl.getRegister(h, index, &value);
            state.add("image " + std::to_string(index), value);
        }
    }
    state.group.clear();
    nl.address(h, current);
}

/// Every register of every slave position's image with its lowest bit flipped, in the image only.
inline void nlChangeImage(int h) {
    const LibraryCalls& nl = test_support::kNlCalls;
    const std::uint32_t current = nl.config(h, nl.slaveConfig);
    for (unsigned slave = 0; slave < kSlavePositions; ++slave) {
        nl.address(h, slave);
        for (std::uint32_t index = 0; index < nl.imageRegisters; ++index) {
            std::uint32_t value = 0;
            if (nl.getRegister(h, index, &value) == 0) {
                nl.setRegister(h, index, value ^ 1u, test_support::kImageOnly);
            }
        }
    }
    nl.address(h, current);
}

/// The count of the line adapter `Chip` (its detection).
template <const auto& Chip>
int detectOf(int h) {
    return Chip.detect(h);
}
template <const LibraryCalls& C>
int readParamsOf(int h) {
    return C.readParams(h);
}
/// The addressed slave as its host reads it.
template <const LibraryCalls& C>
unsigned addressedOf(int h) {
    return C.config(h, C.slaveConfig, 0xDEAD);
}

/// A library of the RV family or a GX library: its line adapter `Chip`, its calls `C`, its image
/// (`image`, `changeImage`), the counts beside its detection (`alsoCounts`: RV's parameter read),
/// and how its counts meet a slave that gives no good answer (CountedLibrary).
template <const auto& Chip, const LibraryCalls& C>
CountedLibrary countedLibrary(void (*image)(State&, int), void (*changeImage)(int),
                              std::vector<CountedLibrary::Count> alsoCounts, unsigned gapsBelow,
                              int noSlaveFound) {
    std::vector<CountedLibrary::Count> counts = {{C.countLineName, detectOf<Chip>}};
    counts.insert(counts.end(), alsoCounts.begin(), alsoCounts.end());
    return {&Chip,     addressedOf<C>, image,       changeImage, counts, {{"ReadParams", readParamsOf<C>}},
            gapsBelow, nullptr,        noSlaveFound};
}

using test_support::kGx29Calls;
using test_support::kGx39Calls;
using test_support::kNlCalls;
using test_support::kRv16Calls;
using test_support::kRv8Calls;
using test_support::kRvCalls;

inline const CountedLibrary kRv16 =
    countedLibrary<test_lines::kRv16, kRv16Calls>(rvImage<kRv16Calls>, rvChangeImage<kRv16Calls>, {}, 0, 0);
inline const CountedLibrary kRv8 =
    countedLibrary<test_lines::kRv8, kRv8Calls>(rvImage<kRv8Calls>, rvChangeImage<kRv8Calls>, {}, 0, 0);
/// The RV library's parameter read counts the slaves too.
inline const CountedLibrary kRv = countedLibrary<test_lines::kRv, kRvCalls>(
    rvImage<kRvCalls>, rvChangeImage<kRvCalls>, {{"ReadParams", readParamsOf<kRvCalls>}}, 0, 0);
/// The GX libraries pass a slave that gives no good answer at positions 0 to 2, and their parameter
/// read gives 13 where it found no slave.
inline const CountedLibrary kGx29 =
    countedLibrary<test_lines::kGx29, kGx29Calls>(gxImage<kGx29Calls>, gxChangeImage<kGx29Calls>, {}, 3, 13);
inline const CountedLibrary kGx39 =
    countedLibrary<test_lines::kGx39, kGx39Calls>(gxImage<kGx39Calls>, gxChangeImage<kGx39Calls>, {}, 3, 13);
/// NL passes a slave that gives no good answer at every position, and tells the slaves it found.
inline const CountedLibrary kNl{&test_lines::kNl,
                                addressedOf<kNlCalls>,
                                nlImage,
                                nlChangeImage,
                                {{kNlCalls.countLineName, detectOf<test_lines::kNl>}},
                                {{"ReadParams", readParamsOf<kNlCalls>},
                                 {"ReadChecksums",
                                  [](int h) {
                                      std::vector<std::uint64_t> checksums(kNlCalls.checksumWords);
                                      return kNlCalls.readChecksums(h, checksums.data());
                                  }}},
                                kSlavePositions,
                                [](int) -> unsigned { return test_lines::kNl.foundMask(); },
                                0};

inline const CountedLibrary* const kLibraries[] = {&kRv16, &kRv8, &kRv, &kGx29, &kGx39, &kNl};

/// The slave count, the addressed slave and the image of handle `h`.
inline State stateOf(const CountedLibrary& library, int h) {
    State s;
    s.add("slave count", library.chip->slaveCount(h));
    s.add("addressed slave", library.addressed(h));
    library.image(s, h);
    return s;
}

// ---- The rows of the count tables -------------------------------------------------------------

/// One of a library's calls (of its `counts` or its `reads`) on a BiSS adapter the library drives.
struct CallOnAdapter {
    const CountedLibrary* library;
    const CountedLibrary::Count* call;
    const test_support::SimAdapter* adapter;
};

/// Each call of `calls` (`&CountedLibrary::counts` or `&CountedLibrary::reads`) of every library,
/// on every BiSS adapter the library drives.
inline std::vector<CallOnAdapter> callsOnAdapters(std::vector<CountedLibrary::Count> CountedLibrary::*calls) {
    std::vector<CallOnAdapter> all;
    for (const CountedLibrary* library : kLibraries) {
        for (const CountedLibrary::Count& call : library->*calls) {
            for (const test_support::SimAdapter& adapter : test_support::kSimAdapters) {
                if (library->chip->drives(adapter)) {
                    all.push_back({library, &call, &adapter});
                }
            }
        }
    }
    return all;
}

/// Whether the library counts a line of `chips` on the row's adapter: NL searches positions 0 to 2
/// only on the ZI3V, so it counts no line of more chips there.
inline bool countsLineOf(const CallOnAdapter& row, unsigned chips) {
    return !(row.library == &kNl && row.adapter == &test_support::kZi3v && chips > 3);
}

/// Whether a count sends tens of thousands of USB writes: GX29's parameter read over the ZI3V,
/// whose bit-level register access sends some 26 000 writes on a line of one chip.
inline bool sendsThousands(const CallOnAdapter& row) {
    return row.library == &kGx29 && row.adapter == &test_support::kZi3v;
}

/// Whether a table loses the call's transfers in direction `lost` (USB writes, or reads of
/// answers): in both, but for a count that sends thousands of writes, writes only.
inline bool losesIn(const CallOnAdapter& row, test_support::UsbDirection lost) {
    return !(sendsThousands(row) && lost != test_support::UsbDirection::kWrite);
}

/// "<chip>_<call>_<adapter>".
inline std::string nameOf(const CallOnAdapter& row) {
    return std::string(row.library->chip->name()) + "_" + row.call->name + "_" + row.adapter->name;
}

/// "_WritesLost" or "_AnswersLost".
inline const char* lossName(test_support::UsbDirection lost) {
    return lost == test_support::UsbDirection::kWrite ? "_WritesLost" : "_AnswersLost";
}

/// With `chips` chips powered up on the adapter and handle `h` of the library open: the line told
/// to a library that does not detect it, slave `slave` addressed, the adapter selected and the line
/// learnt by the library's detection.
inline void learnLine(const CallOnAdapter& row, int h, unsigned chips, unsigned slave) {
    const LineChip& chip = *row.library->chip;
    if (!chip.detectsLine()) {
        ASSERT_EQ(chip.calls.tellSlaveCount(h, chips), 0);
    }
    ASSERT_EQ(chip.calls.address(h, slave), 0);
    ASSERT_EQ(chip.calls.select(h, *row.adapter), 0) << chip.calls.lastError(h);
    ASSERT_EQ(chip.detect(h), 0) << chip.calls.lastError(h);
}

}  // namespace test_lines::counted
