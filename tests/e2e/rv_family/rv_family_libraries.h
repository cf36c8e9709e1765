// The RV16, RV8 and RV libraries as the tables of this folder drive them: each loaded as a host
// loads it, once per program and kept, as a host keeps its chip library; the calls of each stand
// (support/rv_family_session.h) and the library's calls the tables make, each declared once for
// every table; and the rows of a table, one library over one adapter each.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "rv16_api.h"
#include "rv8_api.h"
#include "rv_api.h"
#include "support/loaded_library.h"
#include "support/rv_family_session.h"
#include "support/sim_adapters.h"

namespace rv_family {

inline test_support::Rv16Api& rv16() {
    return test_support::loadedOnce<test_support::Rv16Api>(RV16_LIBRARY);
}
inline test_support::Rv8Api& rv8() {
    return test_support::loadedOnce<test_support::Rv8Api>(RV8_LIBRARY);
}
inline test_support::RvApi& rv() {
    return test_support::loadedOnce<test_support::RvApi>(RV_LIBRARY);
}

/// The calls every library's stand offers, on the library as `Api()` loaded it.
template <class Library, auto Api>
struct Stand {
    using Calls = test_support::StandCalls<Library>;
    static int prepare(const test_support::SimAdapter& adapter) {
        return test_support::prepareStand<Library>(adapter);
    }
    static int open(int* h) { return Calls::open(Api(), h); }
    static int close(int h) { return Calls::close(Api(), h); }
    static int select(int h, const test_support::SimAdapter& adapter) {
        return Library::select(Api(), h, adapter);
    }
    static bool readParams(int h) { return Library::paramsRead(Calls::readParams(Api(), h)); }
    static std::string lastError(int h) {
        std::string text;
        const int code = Calls::lastError(Api(), h, text);
        return std::to_string(code) + " " + text;
    }
};

using Rv16Stand = Stand<test_support::Rv16Library, rv16>;
using Rv8Stand = Stand<test_support::Rv8Library, rv8>;
using RvStand = Stand<test_support::RvLibrary, rv>;

/// The calls of a library's stand as a table's description of the library holds them (its
/// `stand`), beside the calls of its own.
struct LibraryStand {
    /// Puts the stand on the desk with a chip at slave 0.
    int (*prepare)(const test_support::SimAdapter& adapter);
    int (*open)(int* h);
    int (*close)(int h);
    int (*select)(int h, const test_support::SimAdapter& adapter);
    bool (*readParams)(int h);
    /// "<code> <text>".
    std::string (*lastError)(int h);
};

/// The calls of a `Stand`.
template <class S>
constexpr LibraryStand libraryStand() {
    return {S::prepare, S::open, S::close, S::select, S::readParams, S::lastError};
}

inline constexpr LibraryStand kRv16Stand = libraryStand<Rv16Stand>();
inline constexpr LibraryStand kRv8Stand = libraryStand<Rv8Stand>();
inline constexpr LibraryStand kRvStand = libraryStand<RvStand>();

/// The link codes a host sets as configuration values: the frame rate of the position reads and the
/// master clock. The same pair of the calibration settings: the codes the acquisition runs at.
enum LinkCode : unsigned { kFrameRate = 0, kClock = 1 };

/// A parameter of a library and a value of it.
struct ParamValue {
    std::uint32_t id;
    std::uint32_t value;
};

/// The calls of a library that the tables of this folder make beyond its stand, each with the
/// library's own enumerations and outputs behind it: described once per library here.
struct RvCalls {
    /// Addresses the chip at `slave` (configuration value of the slave id).
    int (*address)(int h, unsigned slave);
    /// A parameter into image and chip, read back.
    int (*setParam)(int h, std::uint32_t id, std::uint32_t value);
    /// A parameter into image and chip, not read back.
    int (*writeParam)(int h, std::uint32_t id, std::uint32_t value);
    int (*getParam)(int h, std::uint32_t id, std::uint32_t* value);
    /// One register of the image.
    std::uint32_t (*image)(int h, std::uint32_t address);
    /// One register of the addressed chip.
    int (*readRegister)(int h, std::uint32_t address, std::uint32_t* value);
    /// Registers of the addressed chip from `address` on: `*count` asked, `*count` read.
    int (*readRegisters)(int h, std::uint32_t address, std::uint32_t* count, std::uint32_t* values);
    /// A position read (the addressed chip's, RV16's of every chip).
    int (*readSens)(int h);
    int (*readStatus)(int h);
    int (*preset)(int h, std::uint32_t position);
    /// A link code of the calibration settings (`LinkCode`).
    int (*setCalCode)(int h, LinkCode code, std::int32_t value);
    int (*activate)(int h);
    int (*acquire)(int h, std::uint32_t samples);
    int (*deactivate)(int h);
    /// The link's codes as configuration values, by `LinkCode`.
    std::array<std::uint32_t, 2> (*linkCodes)(int h);
    int (*setLinkCode)(int h, LinkCode code, std::uint32_t value);
};

inline const RvCalls kRv16Calls{
    [](int h, unsigned slave) { return rv16().RV16_SetConfig(h, eRV16_CFG_SLAVE_ID, slave); },
    [](int h, std::uint32_t id, std::uint32_t value) {
        return rv16().RV16_SetParam(h, static_cast<RV16_ParamEnum>(id), value, eRV16_WRITE_VERIFY);
    },
    [](int h, std::uint32_t id, std::uint32_t value) {
        return rv16().RV16_SetParam(h, static_cast<RV16_ParamEnum>(id), value, eRV16_WRITE_CHIP);
    },
    [](int h, std::uint32_t id, std::uint32_t* value) {
        return rv16().RV16_GetParam(h, static_cast<RV16_ParamEnum>(id), value);
    },
    [](int h, std::uint32_t address) {
        std::uint32_t value = 0;
        EXPECT_EQ(rv16().RV16_GetRegister(h, address, &value), 0);
        return value;
    },
    [](int h, std::uint32_t address, std::uint32_t* value) {
        std::uint32_t count = 1;
        return rv16().RV16_ReadRegister(h, address, &count, value);
    },
    [](int h, std::uint32_t address, std::uint32_t* count, std::uint32_t* values) {
        return rv16().RV16_ReadRegister(h, address, count, values);
    },
    [](int h) {
        std::array<std::uint32_t, RV16_MAX_SLAVES> positions{}, errors{}, warnings{};
        std::uint32_t status = 0, ports = 0, gain = 0;
        return rv16().RV16_ReadSens(h, positions.data(), errors.data(), warnings.data(), &status, &ports,
                                    &gain);
    },
    [](int h) { return rv16().RV16_ReadStatusParams(h); },
    [](int h, std::uint32_t position) { return rv16().RV16_PresetPos(h, position); },
    [](int h, LinkCode code, std::int32_t value) {
        return rv16().RV16_SetCalCfg(h, code == kClock ? eRV16_CAL_FREQ_SCD : eRV16_CAL_FREQ_AGS, value);
    },
    [](int h) { return rv16().RV16_ActivateCalCfg(h); },
    [](int h, std::uint32_t samples) { return rv16().RV16_Acquire(h, samples); },
    [](int h) { return rv16().RV16_DeactivateCalCfg(h); },
    [](int h) {
        std::array<std::uint32_t, 2> codes{};
        EXPECT_EQ(rv16().RV16_GetConfig(h, eRV16_CFG_FREQ_AGS, &codes[kFrameRate]), 0);
        EXPECT_EQ(rv16().RV16_GetConfig(h, eRV16_CFG_FREQ_SCD, &codes[kClock]), 0);
        return codes;
    },
    [](int h, LinkCode code, std::uint32_t value) {
        return rv16().RV16_SetConfig(h, code == kClock ? eRV16_CFG_FREQ_SCD : eRV16_CFG_FREQ_AGS, value);
    },
};

inline const RvCalls kRv8Calls{
    [](int h, unsigned slave) { return rv8().RV8_SetConfig(h, eRV8_SENSID, slave); },
    [](int h, std::uint32_t id, std::uint32_t value) {
        return rv8().RV8_SetParam(h, static_cast<RV8_ParamEnum>(id), value, eRV8_WRITE_VERIFY);
    },
    [](int h, std::uint32_t id, std::uint32_t value) {
        return rv8().RV8_SetParam(h, static_cast<RV8_ParamEnum>(id), value, eRV8_WRITE_CHIP);
    },
    [](int h, std::uint32_t id, std::uint32_t* value) {
        return rv8().RV8_GetParam(h, static_cast<RV8_ParamEnum>(id), value);
    },
    [](int h, std::uint32_t address) {
        std::uint32_t value = 0;
        EXPECT_EQ(rv8().RV8_GetRegister(h, address, &value), 0);
        return value;
    },
    [](int h, std::uint32_t address, std::uint32_t* value) {
        std::uint32_t count = 1;
        return rv8().RV8_ReadRegister(h, address, &count, value);
    },
    [](int h, std::uint32_t address, std::uint32_t* count, std::uint32_t* values) {
        return rv8().RV8_ReadRegister(h, address, count, values);
    },
    [](int h) {
        std::uint32_t position = 0, status = 0;
        return rv8().RV8_ReadSens(h, &position, &status);
    },
    [](int h) { return rv8().RV8_ReadStatusParams(h); },
    [](int h, std::uint32_t position) { return rv8().RV8_PresetPos(h, position); },
    [](int h, LinkCode code, std::int32_t value) {
        return rv8().RV8_SetCalCfg(h, code == kClock ? eRV8_CAL_FREQS : eRV8_CAL_FREQ_AGS, value);
    },
    [](int h) { return rv8().RV8_ActivateCalCfg(h); },
    [](int h, std::uint32_t samples) { return rv8().RV8_Acquire(h, samples); },
    [](int h) { return rv8().RV8_DeactivateCalCfg(h); },
    [](int h) {
        std::array<std::uint32_t, 2> codes{};
        EXPECT_EQ(rv8().RV8_GetConfig(h, eRV8_FREQ_AGS, &codes[kFrameRate]), 0);
        EXPECT_EQ(rv8().RV8_GetConfig(h, eRV8_FREQS, &codes[kClock]), 0);
        return codes;
    },
    [](int h, LinkCode code, std::uint32_t value) {
        return rv8().RV8_SetConfig(h, code == kClock ? eRV8_FREQS : eRV8_FREQ_AGS, value);
    },
};

inline const RvCalls kRvCalls{
    [](int h, unsigned slave) { return rv().RV_SetConfig(h, eRV_SENSID, slave); },
    [](int h, std::uint32_t id, std::uint32_t value) {
        return rv().RV_SetParam(h, static_cast<RV_ParamEnum>(id), value, eRV_WRITE_VERIFY);
    },
    [](int h, std::uint32_t id, std::uint32_t value) {
        return rv().RV_SetParam(h, static_cast<RV_ParamEnum>(id), value, eRV_WRITE_CHIP);
    },
    [](int h, std::uint32_t id, std::uint32_t* value) {
        return rv().RV_GetParam(h, static_cast<RV_ParamEnum>(id), value);
    },
    [](int h, std::uint32_t address) {
        std::uint32_t value = 0;
        EXPECT_EQ(rv().RV_GetRegister(h, address, &value), 0);
        return value;
    },
    [](int h, std::uint32_t address, std::uint32_t* value) {
        std::uint32_t count = 1;
        return rv().RV_ReadRegister(h, address, &count, value);
    },
    [](int h, std::uint32_t address, std::uint32_t* count, std::uint32_t* values) {
        return rv().RV_ReadRegister(h, address, count, values);
    },
    [](int h) {
        std::uint32_t position = 0, status = 0;
        return rv().RV_ReadSens(h, &position, &status);
    },
    [](int h) { return rv().RV_ReadStatusParams(h); },
    [](int h, std::uint32_t position) { return rv().RV_PresetPos(h, position); },
    [](int h, LinkCode code, std::int32_t value) {
        return rv().RV_SetCalCfg(h, code == kClock ? eRV_CAL_FREQS : eRV_CAL_FREQ_AGS, value);
    },
    [](int h) { return rv().RV_ActivateCalCfg(h); },
    [](int h, std::uint32_t samples) { return rv().RV_Acquire(h, samples); },
    [](int h) { return rv().RV_DeactivateCalCfg(h); },
    [](int h) {
        std::array<std::uint32_t, 2> codes{};
        EXPECT_EQ(rv().RV_GetConfig(h, eRV_FREQ_AGS, &codes[kFrameRate]), 0);
        EXPECT_EQ(rv().RV_GetConfig(h, eRV_FREQS, &codes[kClock]), 0);
        return codes;
    },
    [](int h, LinkCode code, std::uint32_t value) {
        return rv().RV_SetConfig(h, code == kClock ? eRV_FREQS : eRV_FREQ_AGS, value);
    },
};

/// A row of a table: one library as the table describes it (a `ChipLibrary` with a `name`), over
/// one adapter.
template <class ChipLibrary>
struct OnAdapter {
    const ChipLibrary* library;
    test_support::SimAdapter adapter;

    friend void PrintTo(const OnAdapter& row, std::ostream* out) {
        *out << row.library->name << " over " << row.adapter.name;
    }
};

/// Every library of `libraries` over every adapter of `adapters`, in that order.
template <class ChipLibrary, class Adapters>
std::vector<OnAdapter<ChipLibrary>> rowsOver(std::initializer_list<const ChipLibrary*> libraries,
                                             const Adapters& adapters) {
    std::vector<OnAdapter<ChipLibrary>> rows;
    for (const ChipLibrary* library : libraries) {
        for (const test_support::SimAdapter& adapter : adapters) {
            rows.push_back({library, adapter});
        }
    }
    return rows;
}

/// A row's test name: the library's, then the adapter's.
template <class ChipLibrary>
std::string rowName(const ::testing::TestParamInfo<OnAdapter<ChipLibrary>>& info) {
    return std::string(info.param.library->name) + "_" + info.param.adapter.name;
}

}  // namespace rv_family
