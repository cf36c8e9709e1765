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

    // The host's other writes and the procedures; null where the library has no such export.
    /// A parameter by write mode: 0 the image alone, 1 image and chip, 2 image and chip read back.
    int (*setParamBy)(int h, std::uint32_t id, std::uint32_t value, std::uint32_t mode);
    /// One register of the image, and of the addressed chip by write mode.
    int (*setRegister)(int h, std::uint32_t address, std::uint32_t value, std::uint32_t mode);
    /// Registers of the addressed chip (not of the image) from `address` on: `*count` asked,
    /// `*count` written.
    int (*writeRegisters)(int h, std::uint32_t address, std::uint32_t* count, const std::uint32_t* values);
    /// The addressed chip's configuration registers into the image: the export alone.
    int (*readParams)(int h);
    /// The image's configuration registers into the addressed chip, read back with `verify` 1.
    int (*writeParams)(int h, std::uint32_t verify);
    int (*saveParams)(int h, const char* file);
    int (*loadParams)(int h, const char* file);
    int (*initialize)(int h);
    int (*readZapParams)(int h);
    int (*readGain)(int h);
    int (*readDevId)(int h);
    int (*adjustGain)(int h);
    /// The gain measurement that gives the best gain range and changes nothing.
    int (*optimalGainRange)(int h);
    /// Raw positions of an acquisition for the analysis.
    int (*setRawPositions)(int h, std::uint32_t count, const std::int32_t* positions);
    int (*analyze)(int h);
    /// The analysis's corrections added to the parameters, by write mode.
    int (*adjust)(int h, std::uint32_t mode);
    int (*fullCalibration)(int h, std::uint32_t samples);
    int (*fullAcquisition)(int h, std::uint32_t samples);
    /// The comparison of RAM and OTP in read setting `mode`.
    int (*zapVerify)(int h, std::uint32_t mode);
    /// The OTP programming of `pattern`, one word per OTP register of the library.
    int (*zapBits)(int h, const std::uint32_t* pattern);
    /// The OTP programming of the image.
    int (*zapImage)(int h);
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
    [](int h, std::uint32_t id, std::uint32_t value, std::uint32_t mode) {
        return rv16().RV16_SetParam(h, static_cast<RV16_ParamEnum>(id), value,
                                    static_cast<RV16_WriteVerifyEnum>(mode));
    },
    [](int h, std::uint32_t address, std::uint32_t value, std::uint32_t mode) {
        return rv16().RV16_SetRegister(h, address, value, static_cast<RV16_WriteVerifyEnum>(mode));
    },
    [](int h, std::uint32_t address, std::uint32_t* count, const std::uint32_t* values) {
        return rv16().RV16_WriteRegister(h, address, count, values);
    },
    [](int h) { return rv16().RV16_ReadParams(h); },
    [](int h, std::uint32_t verify) {
        std::array<std::uint32_t, RV16_WRITE_PARAMS_FLAGS> flags{};
        return rv16().RV16_WriteParams(h, verify, flags.data());
    },
    [](int h, const char* file) { return rv16().RV16_SaveParams(h, file); },
    [](int h, const char* file) { return rv16().RV16_LoadParams(h, file); },
    [](int h) { return rv16().RV16_Initialize(h); },
    [](int h) { return rv16().RV16_ReadZapParams(h); },
    [](int h) { return rv16().RV16_ReadGainRegister(h); },
    [](int h) {
        std::array<std::uint32_t, RV16_DEVICE_ID_WORDS> id{};
        return rv16().RV16_ReadDevId(h, id.data());
    },
    [](int h) { return rv16().RV16_AdjustGain(h); },
    [](int h) {
        std::uint32_t range = 0;
        return rv16().RV16_DetermineOptimalGainRange(h, &range);
    },
    [](int h, std::uint32_t count, const std::int32_t* positions) {
        return rv16().RV16_SetCalData(h, eRV16_CALDATA_RAW, count, positions);
    },
    [](int h) { return rv16().RV16_AnalyzeData(h); },
    [](int h, std::uint32_t mode) { return rv16().RV16_Adjust(h, static_cast<RV16_WriteVerifyEnum>(mode)); },
    [](int h, std::uint32_t samples) { return rv16().RV16_FullCalibration(h, samples); },
    [](int h, std::uint32_t samples) { return rv16().RV16_FullAcquisition(h, samples); },
    [](int h, std::uint32_t mode) {
        std::array<std::uint32_t, RV16_ZAP_REGISTERS> ramOnly{}, otpOnly{};
        return rv16().RV16_ZapVerify(h, static_cast<RV16_VerifyEnum>(mode), ramOnly.data(), otpOnly.data());
    },
    [](int h, const std::uint32_t* pattern) { return rv16().RV16_ZapEx(h, pattern); },
    [](int h) {
        std::array<std::uint32_t, RV16_ZAP_RESULTS> results{};
        return rv16().RV16_Zap(h, results.data());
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
    [](int h, std::uint32_t id, std::uint32_t value, std::uint32_t mode) {
        return rv8().RV8_SetParam(h, static_cast<RV8_ParamEnum>(id), value,
                                  static_cast<RV8_WriteVerifyEnum>(mode));
    },
    [](int h, std::uint32_t address, std::uint32_t value, std::uint32_t mode) {
        return rv8().RV8_SetRegister(h, address, value, static_cast<RV8_WriteVerifyEnum>(mode));
    },
    [](int h, std::uint32_t address, std::uint32_t* count, const std::uint32_t* values) {
        return rv8().RV8_WriteRegister(h, address, count, values);
    },
    [](int h) { return rv8().RV8_ReadParams(h); },
    [](int h, std::uint32_t verify) {
        std::array<std::uint32_t, RV8_WRITE_PARAMS_FLAGS> flags{};
        return rv8().RV8_WriteParams(h, verify, flags.data());
    },
    [](int h, const char* file) { return rv8().RV8_SaveParams(h, file); },
    [](int h, const char* file) { return rv8().RV8_LoadParams(h, file); },
    [](int h) { return rv8().RV8_Initialize(h); },
    [](int h) { return rv8().RV8_ReadZapParams(h); },
    [](int h) { return rv8().RV8_ReadGainRegister(h); },
    [](int h) {
        std::array<std::uint32_t, RV8_DEVICE_ID_WORDS> id{};
        return rv8().RV8_ReadDevId(h, id.data());
    },
    [](int h) { return rv8().RV8_AdjustGain(h); },
    [](int h) {
        std::uint32_t range = 0;
        return rv8().RV8_DetermineOptimalGainRange(h, &range);
    },
    [](int h, std::uint32_t count, const std::int32_t* positions) {
        return rv8().RV8_SetCalData(h, eRV8_CALDATA_RAW, count, positions);
    },
    [](int h) { return rv8().RV8_AnalyzeData(h); },
    [](int h, std::uint32_t mode) { return rv8().RV8_Adjust(h, static_cast<RV8_WriteVerifyEnum>(mode)); },
    [](int h, std::uint32_t samples) { return rv8().RV8_FullCalibration(h, samples); },
    [](int h, std::uint32_t samples) { return rv8().RV8_FullAcquisition(h, samples); },
    [](int h, std::uint32_t mode) {
        std::array<std::uint32_t, RV8_ZAP_REGISTERS> toZap{}, against{};
        return rv8().RV8_ZapVerify(h, static_cast<RV8_VerifyEnum>(mode), toZap.data(), against.data());
    },
    [](int h, const std::uint32_t* pattern) { return rv8().RV8_ZapEx(h, pattern); },
    [](int h) {
        std::array<std::uint32_t, RV8_ZAP_RESULTS> results{};
        return rv8().RV8_Zap(h, results.data());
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
    [](int h, std::uint32_t id, std::uint32_t value, std::uint32_t mode) {
        return rv().RV_SetParam(h, static_cast<RV_ParamEnum>(id), value,
                                static_cast<RV_WriteVerifyEnum>(mode));
    },
    [](int h, std::uint32_t address, std::uint32_t value, std::uint32_t mode) {
        return rv().RV_SetRegister(h, address, value, static_cast<RV_WriteVerifyEnum>(mode));
    },
    [](int h, std::uint32_t address, std::uint32_t* count, const std::uint32_t* values) {
        return rv().RV_WriteRegister(h, address, count, values);
    },
    [](int h) { return rv().RV_ReadParams(h); },
    [](int h, std::uint32_t verify) {
        std::array<std::uint32_t, RV_WRITE_PARAMS_FLAGS> flags{};
        return rv().RV_WriteParams(h, verify, flags.data());
    },
    [](int h, const char* file) { return rv().RV_SaveParams(h, file); },
    [](int h, const char* file) { return rv().RV_LoadParams(h, file); },
    [](int h) { return rv().RV_Initialize(h); },
    [](int h) { return rv().RV_ReadZapParams(h); },
    [](int h) { return rv().RV_ReadGainRegister(h); },
    [](int h) {
        std::array<std::uint32_t, RV_DEVICE_ID_WORDS> id{};
        return rv().RV_ReadDevId(h, id.data());
    },
    [](int h) { return rv().RV_AdjustGain(h); },
    nullptr,  // the RV library measures the gain within its adjustment alone
    [](int h, std::uint32_t count, const std::int32_t* positions) {
        return rv().RV_SetCalData(h, eRV_CALDATA_RAW, count, positions);
    },
    [](int h) { return rv().RV_AnalyzeData(h); },
    [](int h, std::uint32_t mode) { return rv().RV_Adjust(h, static_cast<RV_WriteVerifyEnum>(mode)); },
    [](int h, std::uint32_t samples) { return rv().RV_FullCalibration(h, samples); },
    [](int h, std::uint32_t samples) { return rv().RV_FullAcquisition(h, samples); },
    [](int h, std::uint32_t mode) {
        std::array<std::uint32_t, RV_ZAP_WORDS> toZap{}, conflicts{};
        return rv().RV_ZapVerify(h, mode, toZap.data(), conflicts.data());
    },
    [](int h, const std::uint32_t* pattern) { return rv().RV_ZapEx(h, pattern); },
    nullptr,  // the RV library programs patterns alone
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
