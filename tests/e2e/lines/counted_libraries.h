// The libraries whose count of a line's slaves the count tables run: each library's line adapter,
// the exports that count, and what a count leaves (the slave count, the addressed slave and the
// register image as the host reads them).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "compared_state.h"
#include "library_line_chips.h"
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

/// Registers 0..127 of an RV-family image, by the library's GetRegister.
template <class GetRegister>
inline void rvImage(State& state, GetRegister getRegister, int h) {
    for (std::uint32_t address = 0; address < 128; ++address) {
        std::uint32_t value = 0xDEAD;
        getRegister(h, address, &value);
        state.add("image register " + std::to_string(address), value);
    }
}

/// Every parameter of a GX image, by the library's GetParam.
template <class GetParam>
inline void gxImage(State& state, GetParam getParam, unsigned params, int h) {
    for (unsigned p = 0; p < params; ++p) {
        unsigned high = 0, low = 0;
        getParam(h, p, &high, &low);
        state.add("parameter " + std::to_string(p), (std::int64_t{high} << 32) | low);
    }
}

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

/// The image of every slave position, each made the current one in turn, each in its slave's group.
inline void nlImage(State& state, int h) {
    std::uint32_t current = 0;
    BOUND_EXPORT(NL_LIBRARY, NL_GetConfig)(h, eNL_CURRENT_SLAVE, &current);
    for (unsigned slave = 0; slave < kSlavePositions; ++slave) {
        BOUND_EXPORT(NL_LIBRARY, NL_SetConfig)(h, eNL_CURRENT_SLAVE, slave);
        state.group = slaveGroup(slave);
        for (std::uint32_t index = 0; index < NL_REGISTER_IMAGE_SIZE; ++index) {
            std::uint32_t value = 0xDEAD;
            BOUND_EXPORT(NL_LIBRARY, NL_GetRegister)(h, index, &value);
            state.add("image " + std::to_string(index), value);
        }
    }
    state.group.clear();
    BOUND_EXPORT(NL_LIBRARY, NL_SetConfig)(h, eNL_CURRENT_SLAVE, current);
}

/// Registers 0..127 of an RV-family image, each with its lowest bit flipped, in the image only.
template <class GetRegister, class SetRegister, class Mode>
inline void rvChangeImage(GetRegister getRegister, SetRegister setRegister, Mode imageOnly, int h) {
    for (std::uint32_t address = 0; address < 128; ++address) {
        std::uint32_t value = 0;
        if (getRegister(h, address, &value) == 0) {
            setRegister(h, address, value ^ 1u, imageOnly);
        }
    }
}

/// Every parameter of a GX image the image takes with its lowest bit flipped, in the image only,
/// but the one that puts the chip in SSI mode (`ssi`), which refuses the parameter read.
template <class GetParam, class SetParam>
inline void gxChangeImage(GetParam getParam, SetParam setParam, unsigned params, unsigned ssi,
                          unsigned imageOnly, int h) {
    for (unsigned p = 0; p < params; ++p) {
        unsigned high = 0, low = 0;
        if (p != ssi && getParam(h, p, &high, &low) == 0) {
            setParam(h, p, high, low ^ 1u, imageOnly);
        }
    }
}

/// Every register of every slave position's image with its lowest bit flipped, in the image only.
inline void nlChangeImage(int h) {
    std::uint32_t current = 0;
    BOUND_EXPORT(NL_LIBRARY, NL_GetConfig)(h, eNL_CURRENT_SLAVE, &current);
    for (unsigned slave = 0; slave < kSlavePositions; ++slave) {
        BOUND_EXPORT(NL_LIBRARY, NL_SetConfig)(h, eNL_CURRENT_SLAVE, slave);
        for (std::uint32_t index = 0; index < NL_REGISTER_IMAGE_SIZE; ++index) {
            std::uint32_t value = 0;
            if (BOUND_EXPORT(NL_LIBRARY, NL_GetRegister)(h, index, &value) == 0) {
                BOUND_EXPORT(NL_LIBRARY, NL_SetRegister)(h, index, value ^ 1u, eNL_WRITE_IMAGE);
            }
        }
    }
    BOUND_EXPORT(NL_LIBRARY, NL_SetConfig)(h, eNL_CURRENT_SLAVE, current);
}

inline int detect(const LineChip& chip, int h) {
    return chip.detect(h);
}

/// A configuration value of the library, by its GetConfig.
template <class GetConfig, class Id>
inline unsigned config(GetConfig getConfig, int h, Id id) {
    std::uint32_t value = 0xDEAD;
    getConfig(h, id, &value);
    return value;
}

inline const CountedLibrary kRv16{
    &test_lines::kRv16,
    [](int h) { return config(BOUND_EXPORT(RV16_LIBRARY, RV16_GetConfig), h, eRV16_CFG_SLAVE_ID); },
    [](State& s, int h) { rvImage(s, BOUND_EXPORT(RV16_LIBRARY, RV16_GetRegister), h); },
    [](int h) {
        rvChangeImage(BOUND_EXPORT(RV16_LIBRARY, RV16_GetRegister),
                      BOUND_EXPORT(RV16_LIBRARY, RV16_SetRegister), eRV16_WRITE_IMAGE, h);
    },
    {{"ReadParams", [](int h) { return detect(test_lines::kRv16, h); }}},
    {{"ReadParams", [](int h) { return BOUND_EXPORT(RV16_LIBRARY, RV16_ReadParams)(h); }}},
    0,
    nullptr,
    0};
inline const CountedLibrary kRv8{
    &test_lines::kRv8,
    [](int h) { return config(BOUND_EXPORT(RV8_LIBRARY, RV8_GetConfig), h, eRV8_SENSID); },
    [](State& s, int h) { rvImage(s, BOUND_EXPORT(RV8_LIBRARY, RV8_GetRegister), h); },
    [](int h) {
        rvChangeImage(BOUND_EXPORT(RV8_LIBRARY, RV8_GetRegister), BOUND_EXPORT(RV8_LIBRARY, RV8_SetRegister),
                      eRV8_WRITE_IMAGE, h);
    },
    {{"ReadParams", [](int h) { return detect(test_lines::kRv8, h); }}},
    {{"ReadParams", [](int h) { return BOUND_EXPORT(RV8_LIBRARY, RV8_ReadParams)(h); }}},
    0,
    nullptr,
    0};
inline const CountedLibrary kRv{
    &test_lines::kRv,
    [](int h) { return config(BOUND_EXPORT(RV_LIBRARY, RV_GetConfig), h, eRV_SENSID); },
    [](State& s, int h) { rvImage(s, BOUND_EXPORT(RV_LIBRARY, RV_GetRegister), h); },
    [](int h) {
        rvChangeImage(BOUND_EXPORT(RV_LIBRARY, RV_GetRegister), BOUND_EXPORT(RV_LIBRARY, RV_SetRegister),
                      eRV_WRITE_IMAGE, h);
    },
    {{"Initialize", [](int h) { return detect(test_lines::kRv, h); }},
     {"ReadParams", [](int h) { return BOUND_EXPORT(RV_LIBRARY, RV_ReadParams)(h); }}},
    {{"ReadParams", [](int h) { return BOUND_EXPORT(RV_LIBRARY, RV_ReadParams)(h); }}},
    0,
    nullptr,
    0};
inline const CountedLibrary kGx29{
    &test_lines::kGx29,
    [](int h) { return config(BOUND_EXPORT(GX29_LIBRARY, GX29_GetConfig), h, eGX29_CONFIG_SLAVE_INDEX); },
    [](State& s, int h) { gxImage(s, BOUND_EXPORT(GX29_LIBRARY, GX29_GetParam), GX29_PARAMETER_COUNT, h); },
    [](int h) {
        gxChangeImage(BOUND_EXPORT(GX29_LIBRARY, GX29_GetParam), BOUND_EXPORT(GX29_LIBRARY, GX29_SetParam),
                      GX29_PARAMETER_COUNT, 38, eGX29_IMAGE_ONLY, h);
    },
    {{"ReadParams", [](int h) { return detect(test_lines::kGx29, h); }}},
    {{"ReadParams", [](int h) { return BOUND_EXPORT(GX29_LIBRARY, GX29_ReadParams)(h); }}},
    3,
    nullptr,
    13};
inline const CountedLibrary kGx39{
    &test_lines::kGx39,
    [](int h) { return config(BOUND_EXPORT(GX39_LIBRARY, GX39_GetConfig), h, eGX39_CONFIG_SLAVE_INDEX); },
    [](State& s, int h) { gxImage(s, BOUND_EXPORT(GX39_LIBRARY, GX39_GetParam), GX39_PARAMETER_COUNT, h); },
    [](int h) {
        gxChangeImage(BOUND_EXPORT(GX39_LIBRARY, GX39_GetParam), BOUND_EXPORT(GX39_LIBRARY, GX39_SetParam),
                      GX39_PARAMETER_COUNT, 16, eGX39_IMAGE_ONLY, h);
    },
    {{"ReadParams", [](int h) { return detect(test_lines::kGx39, h); }}},
    {{"ReadParams", [](int h) { return BOUND_EXPORT(GX39_LIBRARY, GX39_ReadParams)(h); }}},
    3,
    nullptr,
    13};
inline const CountedLibrary kNl{
    &test_lines::kNl,
    [](int h) { return config(BOUND_EXPORT(NL_LIBRARY, NL_GetConfig), h, eNL_CURRENT_SLAVE); },
    nlImage,
    nlChangeImage,
    {{"DetectBissConfiguration", [](int h) { return detect(test_lines::kNl, h); }}},
    {{"ReadParams", [](int h) { return BOUND_EXPORT(NL_LIBRARY, NL_ReadParams)(h); }},
     {"ReadChecksums",
      [](int h) {
          std::uint64_t checksums[NL_CHECKSUM_WORDS] = {};
          return BOUND_EXPORT(NL_LIBRARY, NL_ReadChecksums)(h, checksums);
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
