// The procedures of the six chip libraries that change a host's settings for their own work, as
// the tables of failed procedures run them (chip_flows.h), and what those tables compare.
#include "chip_flows.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "library_line_chips.h"
#include "sim/control.h"

namespace test_flows {

using test_support::kZi3v;

std::vector<int> lostTransfers(int transfers, const Sample& sample) {
    std::vector<int> lost;
    const int samples = std::clamp(sample.budget / transfers, sample.least, sample.most);
    if (transfers <= samples) {
        for (int i = 0; i < transfers; ++i) {
            lost.push_back(i);
        }
        return lost;
    }
    lost = {0, 1};
    const int last = std::min(sample.last, (samples - 2) / 2);
    const int between = transfers - 2 - last;
    const int spread = samples - 2 - last;
    for (int j = 0; j < spread; ++j) {
        lost.push_back(2 + static_cast<int>((2 * j + 1) * static_cast<std::int64_t>(between) / (2 * spread)));
    }
    for (int i = transfers - last; i < transfers; ++i) {
        lost.push_back(i);
    }
    return lost;
}

State FlowLibrary::state(int h, const SimAdapter& adapter) const {
    State s;
    if (link != nullptr) {
        s.group = "link";
        link(s, h, adapter);
    }
    image(s, h);
    chips(s);
    return s;
}

bool FlowLibrary::runs(const Flow& flow, const SimAdapter& adapter) const {
    return chip->drives(adapter) && drives(adapter) && !(flow.qz4Only && &adapter == &kZi3v);
}

namespace {

/// A position read through the line adapter and the addressed chip's position it gave, then the
/// master's clock and frame-rate codes: the link as the library sets it up for the host's position reads.
void addLink(State& state, const LineChip& chip, int h, const SimAdapter& adapter) {
    const test_support::MarkedRead read = chip.markedRead(h, true);
    state.add("position read", read.result);
    state.add("position", read.position);
    const test_support::MasterTiming timing = test_support::masterTiming(adapter);
    state.add("master clock code", timing.clock);
    state.add("master frame-rate code", timing.frameRate);
}

/// Every register of every RV-family chip on the line but those the chip changes itself (117 to
/// 119: ports, gain, status).
void addRvChips(State& state) {
    for (unsigned id = 0; id < kChips; ++id) {
        state.group = "chip " + std::to_string(id);
        for (unsigned address = 0; address < 128; ++address) {
            if (address >= 117 && address <= 119) {
                continue;
            }
            std::uint8_t value = 0;
            sim_biss_get_register(id, static_cast<std::uint8_t>(address), &value);
            state.add("register " + std::to_string(address), value);
        }
    }
}

/// The configuration values `ids` of an RV-family library (its GetConfig) and its image (its
/// GetRegister) but registers 117 to 119.
template <class GetConfig, class Id, class GetRegister>
void addRvImage(State& state, GetConfig getConfig, std::initializer_list<Id> ids, GetRegister getRegister,
                int h) {
    state.group = "configuration";
    for (const Id id : ids) {
        std::uint32_t value = 0;
        getConfig(h, id, &value);
        state.add("value " + std::to_string(id), value);
    }
    state.group = "image";
    for (std::uint32_t address = 0; address < 128; ++address) {
        if (address >= 117 && address <= 119) {
            continue;
        }
        std::uint32_t value = 0xDEAD;
        getRegister(h, address, &value);
        state.add("register " + std::to_string(address), value);
    }
}

/// The parameter write of an RV-family library: the configuration registers from the image.
template <std::size_t Flags, class WriteParams>
int writeRvParams(WriteParams writeParams, int h) {
    std::array<std::uint32_t, Flags> flags{};
    return writeParams(h, 0, flags.data());
}

// ---- The flows ------------------------------------------------------------------------------------

// RV16 ---------------------------------------------------------------------------------------------

int rv16SetParams(int h, std::initializer_list<std::pair<RV16_ParamEnum, std::uint32_t>> params,
                  RV16_WriteVerifyEnum mode = eRV16_WRITE_VERIFY) {
    for (const auto& [id, value] : params) {
        if (const int r = BOUND_EXPORT(RV16_LIBRARY, RV16_SetParam)(h, id, value, mode); r != 0) {
            return r;
        }
    }
    return 0;
}

/// The host's settings: direction 1, resolution 511, an offset, gain range 1, the read level of
/// register 4 (bits 3..0) 5, the frame-rate code 77, then a register read.
int rv16Host(int h) {
    if (const int r = rv16SetParams(h, {{eRV16_PARAM_20, 1},
                                        {eRV16_PARAM_17, 511},
                                        {eRV16_PARAM_22, 0x12D},
                                        {eRV16_PARAM_21, 1},
                                        {eRV16_PARAM_1, 1},
                                        {eRV16_PARAM_8, 5}});
        r != 0) {
        return r;
    }
    if (const int r = BOUND_EXPORT(RV16_LIBRARY, RV16_SetConfig)(h, eRV16_CFG_FREQ_AGS, 77); r != 0) {
        return r;
    }
    std::uint32_t value = 0;
    std::uint32_t count = 1;
    return BOUND_EXPORT(RV16_LIBRARY, RV16_ReadRegister)(h, test_support::kIdRegister, &count, &value);
}

/// The host's offset, which a preset moves.
int rv16Offset(int h) {
    return rv16SetParams(h, {{eRV16_PARAM_22, 0x12D}}, eRV16_WRITE_CHIP);
}

/// The corrections the adjustment adds to: their host values.
int rv16Corrections(int h) {
    return rv16SetParams(
        h, {{eRV16_PARAM_4, 0x05}, {eRV16_PARAM_6, 0x43}, {eRV16_PARAM_2, 0x10}, {eRV16_PARAM_24, 2}},
        eRV16_WRITE_CHIP);
}

/// An analysis of a turning magnet with signal errors, whose corrections the adjustment adds.
int rv16Analysis(int h) {
    if (const int r = rv16Host(h); r != 0) {
        return r;
    }
    sim_rv16_set_signal_errors(kAddressed, 0.012, -0.008, 0.006, 0.3);
    sim_rv16_set_magnet(kAddressed, 2.1, 0.5);
    int r = BOUND_EXPORT(RV16_LIBRARY, RV16_ActivateCalCfg)(h);
    if (r == 0) {
        r = BOUND_EXPORT(RV16_LIBRARY, RV16_Acquire)(h, 4000);
    }
    const int d = BOUND_EXPORT(RV16_LIBRARY, RV16_DeactivateCalCfg)(h);
    sim_rv16_set_magnet(kAddressed, 0.0, 200.5);
    if (r == 0) {
        r = d != 0 ? d : BOUND_EXPORT(RV16_LIBRARY, RV16_AnalyzeData)(h);
    }
    return r != 0 ? r : rv16Corrections(h);
}

/// A fresh addressed chip given the image's configuration, its OTP empty but for some bits of
/// register 127 (0x34 in the image), which the zap run's patterns there therefore leave out: the
/// RAM registers hold something else than the image until the run gives them back.
int rv16FreshChip(int h) {
    sim_rv16_attach(kAddressed);
    sim_rv16_set_otp(kAddressed, 16, 0x30);
    sim_biss_set_register(kAddressed, test_support::kIdRegister, 0x50 + kAddressed);
    sim_rv16_set_magnet(kAddressed, 0.0, 200.5);
    if (const int r = BOUND_EXPORT(RV16_LIBRARY, RV16_SetRegister)(h, 127, 0x34, eRV16_WRITE_IMAGE); r != 0) {
        return r;
    }
    return writeRvParams<RV16_WRITE_PARAMS_FLAGS>(BOUND_EXPORT(RV16_LIBRARY, RV16_WriteParams), h);
}

/// The host's own write of a new value of parameter `id` to the chip.
int rv16Write(int h, RV16_ParamEnum id, std::uint32_t value) {
    return rv16SetParams(h, {{id, value}}, eRV16_WRITE_CHIP);
}

const FlowLibrary kRv16Flows{
    &test_lines::kRv16,
    [](State& s, int h, const SimAdapter& adapter) { addLink(s, test_lines::kRv16, h, adapter); },
    [](State& s, int h) {
        addRvImage(s, BOUND_EXPORT(RV16_LIBRARY, RV16_GetConfig), {eRV16_CFG_FREQ_AGS, eRV16_CFG_FREQ_SCD},
                   BOUND_EXPORT(RV16_LIBRARY, RV16_GetRegister), h);
    },
    addRvChips,
    {
        // Direction and resolution forced for the read, the new offset over registers 8 and 9.
        {"Preset", false, rv16Host, [](int h) { return BOUND_EXPORT(RV16_LIBRARY, RV16_PresetPos)(h, 100); },
         rv16Offset, [](int h) { return rv16Write(h, eRV16_PARAM_17, 255); }, true},
        // Parameters 3 and 1 forced for the measurement.
        {"GainMeasurement", false, rv16Host,
         [](int h) {
             std::uint32_t range = 0;
             return BOUND_EXPORT(RV16_LIBRARY, RV16_DetermineOptimalGainRange)(h, &range);
         },
         nullptr, [](int h) { return rv16Write(h, eRV16_PARAM_1, 2); }, true},
        {"GainAdjustment", false, rv16Host, [](int h) { return BOUND_EXPORT(RV16_LIBRARY, RV16_AdjustGain)(h); },
         nullptr, [](int h) { return rv16Write(h, eRV16_PARAM_1, 2); }, true},
        // Register 4 at a read level, and the test bit.
        {"OtpVerification", false, rv16Host,
         [](int h) {
             std::array<std::uint32_t, RV16_ZAP_REGISTERS> ram{}, otp{};
             return BOUND_EXPORT(RV16_LIBRARY, RV16_ZapVerify)(h, eRV16_VERIFY_MODE_2, ram.data(), otp.data());
         },
         nullptr, [](int h) { return rv16Write(h, eRV16_PARAM_8, 6); }, true},
        {"PatternZapping", false, rv16Host,
         [](int h) {
             std::array<std::uint32_t, RV16_ZAP_REGISTERS> pattern{};
             pattern[3] = 0x81;
             pattern[15] = 0x02;
             return BOUND_EXPORT(RV16_LIBRARY, RV16_ZapEx)(h, pattern.data());
         },
         nullptr, [](int h) { return rv16Write(h, eRV16_PARAM_8, 6); }, false},
        {"Zap", true,
         [](int h) {
             const int r = rv16Host(h);
             return r != 0 ? r : rv16FreshChip(h);
         },
         [](int h) {
             std::array<std::uint32_t, RV16_ZAP_RESULTS> results{};
             return BOUND_EXPORT(RV16_LIBRARY, RV16_Zap)(h, results.data());
         },
         rv16FreshChip, [](int h) { return rv16Write(h, eRV16_PARAM_8, 6); }, false},
        // The calibration settings: parameters 3, 21, 22, 20, 25, 17 and 9, clock and frame rate.
        {"Calibration", true, rv16Host,
         [](int h) {
             int r = BOUND_EXPORT(RV16_LIBRARY, RV16_ActivateCalCfg)(h);
             if (r == 0) {
                 r = BOUND_EXPORT(RV16_LIBRARY, RV16_Acquire)(h, 64);
             }
             const int d = BOUND_EXPORT(RV16_LIBRARY, RV16_DeactivateCalCfg)(h);
             return r != 0 ? r : d;
         },
         nullptr, [](int h) { return rv16Write(h, eRV16_PARAM_17, 255); }, true},
        {"CalibrationAdjustment", true, rv16Analysis,
         [](int h) { return BOUND_EXPORT(RV16_LIBRARY, RV16_Adjust)(h, eRV16_WRITE_CHIP); }, rv16Corrections,
         [](int h) { return rv16Write(h, eRV16_PARAM_4, 0x07); }, true},
    },
    [](const SimAdapter&) { return true; },
    [](int h) { return BOUND_EXPORT(RV16_LIBRARY, RV16_ReadParams)(h); },
    [](int h) { return writeRvParams<RV16_WRITE_PARAMS_FLAGS>(BOUND_EXPORT(RV16_LIBRARY, RV16_WriteParams), h); },
    [](int h, const char* file) { return BOUND_EXPORT(RV16_LIBRARY, RV16_SaveParams)(h, file); },
};

// RV8 ----------------------------------------------------------------------------------------------

int rv8SetParams(int h, std::initializer_list<std::pair<RV8_ParamEnum, std::uint32_t>> params,
                 RV8_WriteVerifyEnum mode = eRV8_WRITE_VERIFY) {
    for (const auto& [id, value] : params) {
        if (const int r = BOUND_EXPORT(RV8_LIBRARY, RV8_SetParam)(h, id, value, mode); r != 0) {
            return r;
        }
    }
    return 0;
}

/// The host's settings: an offset, gain range 1, register 4 with bits 3..0 at 5, the frame-rate
/// code 77, then a register read.
int rv8Host(int h) {
    if (const int r = rv8SetParams(
            h, {{eRV8_PARAM_18, 0x5A}, {eRV8_PARAM_0, 1}, {eRV8_PARAM_17, 3}, {eRV8_PARAM_19, 2}});
        r != 0) {
        return r;
    }
    if (const int r = BOUND_EXPORT(RV8_LIBRARY, RV8_SetRegister)(h, 4, 0x15, eRV8_WRITE_VERIFY); r != 0) {
        return r;
    }
    if (const int r = BOUND_EXPORT(RV8_LIBRARY, RV8_SetConfig)(h, eRV8_FREQ_AGS, 77); r != 0) {
        return r;
    }
    std::uint32_t value = 0;
    std::uint32_t count = 1;
    return BOUND_EXPORT(RV8_LIBRARY, RV8_ReadRegister)(h, test_support::kIdRegister, &count, &value);
}

/// The host's offset, which a preset moves.
int rv8Offset(int h) {
    return rv8SetParams(h, {{eRV8_PARAM_18, 0x5A}}, eRV8_WRITE_CHIP);
}

int rv8Corrections(int h) {
    return rv8SetParams(h, {{eRV8_PARAM_4, 0x05}, {eRV8_PARAM_6, 0x43}, {eRV8_PARAM_3, 0x10}},
                        eRV8_WRITE_CHIP);
}

int rv8Analysis(int h) {
    if (const int r = rv8Host(h); r != 0) {
        return r;
    }
    sim_rv8_set_signal_errors(kAddressed, 0.02, -0.015, 0.012);
    sim_rv8_set_magnet(kAddressed, 2.1, 0.5);
    int r = BOUND_EXPORT(RV8_LIBRARY, RV8_ActivateCalCfg)(h);
    if (r == 0) {
        r = BOUND_EXPORT(RV8_LIBRARY, RV8_Acquire)(h, 4000);
    }
    const int d = BOUND_EXPORT(RV8_LIBRARY, RV8_DeactivateCalCfg)(h);
    sim_rv8_set_magnet(kAddressed, 0.0, 200.5);
    if (r == 0) {
        r = d != 0 ? d : BOUND_EXPORT(RV8_LIBRARY, RV8_AnalyzeData)(h);
    }
    return r != 0 ? r : rv8Corrections(h);
}

/// As rv16FreshChip (register 2 holding bit 7 whatever is written).
int rv8FreshChip(int h) {
    sim_rv8_attach(kAddressed);
    sim_rv8_set_otp(kAddressed, 2, 0x80);
    sim_rv8_set_otp(kAddressed, 15, 0x30);
    sim_biss_set_register(kAddressed, test_support::kIdRegister, 0x50 + kAddressed);
    sim_rv8_set_magnet(kAddressed, 0.0, 200.5);
    if (const int r = BOUND_EXPORT(RV8_LIBRARY, RV8_SetRegister)(h, 127, 0x34, eRV8_WRITE_IMAGE); r != 0) {
        return r;
    }
    return writeRvParams<RV8_WRITE_PARAMS_FLAGS>(BOUND_EXPORT(RV8_LIBRARY, RV8_WriteParams), h);
}

/// The host's own write of a new value of parameter `id` to the chip.
int rv8Write(int h, RV8_ParamEnum id, std::uint32_t value) {
    return rv8SetParams(h, {{id, value}}, eRV8_WRITE_CHIP);
}

/// The host's own write of a new read level into register 4.
int rv8Register4(int h) {
    return BOUND_EXPORT(RV8_LIBRARY, RV8_SetRegister)(h, 4, 0x16, eRV8_WRITE_CHIP);
}

const FlowLibrary kRv8Flows{
    &test_lines::kRv8,
    [](State& s, int h, const SimAdapter& adapter) { addLink(s, test_lines::kRv8, h, adapter); },
    [](State& s, int h) {
        addRvImage(s, BOUND_EXPORT(RV8_LIBRARY, RV8_GetConfig), {eRV8_FREQ_AGS, eRV8_FREQS},
                   BOUND_EXPORT(RV8_LIBRARY, RV8_GetRegister), h);
    },
    addRvChips,
    {
        // Parameters 2 and 0 forced for the measurement.
        {"GainMeasurement", false, rv8Host,
         [](int h) {
             std::uint32_t range = 0;
             return BOUND_EXPORT(RV8_LIBRARY, RV8_DetermineOptimalGainRange)(h, &range);
         },
         nullptr, [](int h) { return rv8Write(h, eRV8_PARAM_0, 2); }, true},
        {"GainAdjustment", false, rv8Host, [](int h) { return BOUND_EXPORT(RV8_LIBRARY, RV8_AdjustGain)(h); },
         nullptr, [](int h) { return rv8Write(h, eRV8_PARAM_0, 2); }, true},
        // Nothing forced: the new offset computed.
        {"Preset", false, rv8Host, [](int h) { return BOUND_EXPORT(RV8_LIBRARY, RV8_PresetPos)(h, 100); },
         rv8Offset, [](int h) { return rv8Write(h, eRV8_PARAM_18, 0x33); }, true},
        // Register 4 and the high read level go back on every exit, also after a failed read.
        {"OtpVerification", false, rv8Host,
         [](int h) {
             std::array<std::uint32_t, RV8_ZAP_REGISTERS> toZap{}, against{};
             return BOUND_EXPORT(RV8_LIBRARY, RV8_ZapVerify)(h, eRV8_VERIFY_MODE_2, toZap.data(), against.data());
         },
         nullptr, rv8Register4, true},
        {"PatternZapping", false, rv8Host,
         [](int h) {
             std::array<std::uint32_t, RV8_ZAP_REGISTERS> pattern{};
             pattern[3] = 0x81;
             pattern[14] = 0x02;
             return BOUND_EXPORT(RV8_LIBRARY, RV8_ZapEx)(h, pattern.data());
         },
         nullptr, rv8Register4, false},
        {"Zap", true,
         [](int h) {
             const int r = rv8Host(h);
             return r != 0 ? r : rv8FreshChip(h);
         },
         [](int h) {
             std::array<std::uint32_t, RV8_ZAP_RESULTS> results{};
             return BOUND_EXPORT(RV8_LIBRARY, RV8_Zap)(h, results.data());
         },
         rv8FreshChip, rv8Register4, false},
        // The calibration settings: parameters 2, 19, 18, 20, 31 and 17, clock and frame rate.
        {"Calibration", true, rv8Host,
         [](int h) {
             int r = BOUND_EXPORT(RV8_LIBRARY, RV8_ActivateCalCfg)(h);
             if (r == 0) {
                 r = BOUND_EXPORT(RV8_LIBRARY, RV8_Acquire)(h, 64);
             }
             const int d = BOUND_EXPORT(RV8_LIBRARY, RV8_DeactivateCalCfg)(h);
             return r != 0 ? r : d;
         },
         nullptr, [](int h) { return rv8Write(h, eRV8_PARAM_17, 1); }, true},
        {"CalibrationAdjustment", true, rv8Analysis,
         [](int h) { return BOUND_EXPORT(RV8_LIBRARY, RV8_Adjust)(h, eRV8_WRITE_CHIP); }, rv8Corrections,
         [](int h) { return rv8Write(h, eRV8_PARAM_4, 0x07); }, true},
    },
    [](const SimAdapter&) { return true; },
    [](int h) { return BOUND_EXPORT(RV8_LIBRARY, RV8_ReadParams)(h); },
    [](int h) { return writeRvParams<RV8_WRITE_PARAMS_FLAGS>(BOUND_EXPORT(RV8_LIBRARY, RV8_WriteParams), h); },
    [](int h, const char* file) { return BOUND_EXPORT(RV8_LIBRARY, RV8_SaveParams)(h, file); },
};

// RV -----------------------------------------------------------------------------------------------

int rvSetParams(int h, std::initializer_list<std::pair<RV_ParamEnum, std::uint32_t>> params,
                RV_WriteVerifyEnum mode = eRV_WRITE_VERIFY) {
    for (const auto& [id, value] : params) {
        if (const int r = BOUND_EXPORT(RV_LIBRARY, RV_SetParam)(h, id, value, mode); r != 0) {
            return r;
        }
    }
    return 0;
}

/// The host's settings: the chip's parameters read, direction 1, resolution 200, an offset, gain
/// range 1, register 4 bits 3..0 at 5, the frame-rate code 77, then a register read.
int rvHost(int h) {
    if (const int r = BOUND_EXPORT(RV_LIBRARY, RV_ReadParams)(h); r != 0 && r != eRV_CORRECTED_REGISTERS) {
        return r;
    }
    if (const int r = rvSetParams(h, {{eRV_PARAM_19, 1},
                                      {eRV_PARAM_16, 200},
                                      {eRV_PARAM_17, 0x5A},
                                      {eRV_PARAM_18, 2},
                                      {eRV_PARAM_0, 1},
                                      {eRV_PARAM_10, 5}});
        r != 0) {
        return r;
    }
    if (const int r = BOUND_EXPORT(RV_LIBRARY, RV_SetConfig)(h, eRV_FREQ_AGS, 77); r != 0) {
        return r;
    }
    std::uint32_t value = 0;
    std::uint32_t count = 1;
    return BOUND_EXPORT(RV_LIBRARY, RV_ReadRegister)(h, test_support::kIdRegister, &count, &value);
}

int rvOffset(int h) {
    return rvSetParams(h, {{eRV_PARAM_17, 0x5A}}, eRV_WRITE_CHIP);
}

int rvCorrections(int h) {
    return rvSetParams(h, {{eRV_PARAM_4, 0x05}, {eRV_PARAM_6, 0x43}, {eRV_PARAM_3, 0x10}}, eRV_WRITE_CHIP);
}

int rvAnalysis(int h) {
    if (const int r = rvHost(h); r != 0) {
        return r;
    }
    sim_rv_set_signal_errors(kAddressed, 0.012, -0.008, 0.006);
    sim_rv_set_magnet(kAddressed, 2.1, 0.5);
    int r = BOUND_EXPORT(RV_LIBRARY, RV_ActivateCalCfg)(h);
    if (r == 0) {
        r = BOUND_EXPORT(RV_LIBRARY, RV_Acquire)(h, 4000);
    }
    const int d = BOUND_EXPORT(RV_LIBRARY, RV_DeactivateCalCfg)(h);
    sim_rv_set_magnet(kAddressed, 0.0, 200.5);
    if (r == 0) {
        r = d != 0 ? d : BOUND_EXPORT(RV_LIBRARY, RV_AnalyzeData)(h);
    }
    return r != 0 ? r : rvCorrections(h);
}

/// The host's own write of a new value of parameter `id` to the chip.
int rvWrite(int h, RV_ParamEnum id, std::uint32_t value) {
    return rvSetParams(h, {{id, value}}, eRV_WRITE_CHIP);
}

const FlowLibrary kRvFlows{
    &test_lines::kRv,
    [](State& s, int h, const SimAdapter& adapter) { addLink(s, test_lines::kRv, h, adapter); },
    [](State& s, int h) {
        addRvImage(s, BOUND_EXPORT(RV_LIBRARY, RV_GetConfig), {eRV_FREQ_AGS, eRV_FREQS},
                   BOUND_EXPORT(RV_LIBRARY, RV_GetRegister), h);
    },
    addRvChips,
    {
        // Direction and resolution forced for the read.
        {"Preset", false, rvHost, [](int h) { return BOUND_EXPORT(RV_LIBRARY, RV_PresetPos)(h, 100); }, rvOffset,
         [](int h) { return rvWrite(h, eRV_PARAM_16, 150); }, true},
        // Parameters 2 and 0 forced for the measurement.
        {"GainAdjustment", false, rvHost, [](int h) { return BOUND_EXPORT(RV_LIBRARY, RV_AdjustGain)(h); }, nullptr,
         [](int h) { return rvWrite(h, eRV_PARAM_0, 2); }, true},
        // Register 4 at a read level.
        {"OtpVerification", false, rvHost,
         [](int h) {
             std::array<std::uint32_t, RV_ZAP_WORDS> toZap{}, conflicts{};
             return BOUND_EXPORT(RV_LIBRARY, RV_ZapVerify)(h, 1, toZap.data(), conflicts.data());
         },
         nullptr, [](int h) { return rvWrite(h, eRV_PARAM_10, 6); }, true},
        {"PatternZapping", false, rvHost,
         [](int h) {
             std::array<std::uint32_t, RV_ZAP_WORDS> pattern{};
             pattern[3] = 0x81;
             pattern[14] = 0x02;
             return BOUND_EXPORT(RV_LIBRARY, RV_ZapEx)(h, pattern.data());
         },
         nullptr, [](int h) { return rvWrite(h, eRV_PARAM_10, 6); }, false},
        // The calibration settings: parameters 2, 18, 17, 19, 30 and 16, clock and frame rate.
        {"Calibration", true, rvHost,
         [](int h) {
             int r = BOUND_EXPORT(RV_LIBRARY, RV_ActivateCalCfg)(h);
             if (r == 0) {
                 r = BOUND_EXPORT(RV_LIBRARY, RV_Acquire)(h, 64);
             }
             const int d = BOUND_EXPORT(RV_LIBRARY, RV_DeactivateCalCfg)(h);
             return r != 0 ? r : d;
         },
         nullptr, [](int h) { return rvWrite(h, eRV_PARAM_16, 150); }, true},
        {"CalibrationAdjustment", true, rvAnalysis,
         [](int h) { return BOUND_EXPORT(RV_LIBRARY, RV_Adjust)(h, eRV_WRITE_CHIP); }, rvCorrections,
         [](int h) { return rvWrite(h, eRV_PARAM_4, 0x07); }, true},
    },
    [](const SimAdapter&) { return true; },
    [](int h) { return BOUND_EXPORT(RV_LIBRARY, RV_ReadParams)(h); },
    [](int h) { return writeRvParams<RV_WRITE_PARAMS_FLAGS>(BOUND_EXPORT(RV_LIBRARY, RV_WriteParams), h); },
    [](int h, const char* file) { return BOUND_EXPORT(RV_LIBRARY, RV_SaveParams)(h, file); },
};

// GX29 and GX39 ------------------------------------------------------------------------------------

/// The words of the GX chips' parameter blocks.
std::vector<std::uint16_t> gxWords() {
    std::vector<std::uint16_t> words;
    for (const auto& [first, count] : {std::pair{0x0000, 47}, std::pair{0x0100, 14}, std::pair{0x0200, 2},
                                       std::pair{0x0400, 11}, std::pair{0x0700, 12}, std::pair{0x4000, 81}}) {
        for (int i = 0; i < count; ++i) {
            words.push_back(static_cast<std::uint16_t>(first + 2 * i));
        }
    }
    return words;
}

/// Every parameter-block word of every chip of the line and its bank register.
void addGxChips(State& s) {
    for (unsigned id = 0; id < kChips; ++id) {
        s.group = "chip " + std::to_string(id);
        for (const std::uint16_t address : gxWords()) {
            std::uint16_t value = 0;
            sim_gx_get_word(static_cast<int>(id), address, &value);
            s.add("word " + std::to_string(address), value);
        }
        std::uint8_t bank = 0;
        sim_gx_get_bank(static_cast<int>(id), &bank);
        s.add("bank register", bank);
    }
}

/// The library's parameters (its image).
template <class GetParam>
void addGxImage(State& s, GetParam getParam, unsigned params, int h) {
    s.group = "image";
    for (unsigned p = 0; p < params; ++p) {
        unsigned high = 0, low = 0;
        getParam(h, p, &high, &low);
        s.add("parameter " + std::to_string(p), (std::int64_t{high} << 32) | low);
    }
}

/// The chip's SSI mode set by the host (the line's detection read its parameters).
int gx29Ssi(int h) {
    return BOUND_EXPORT(GX29_LIBRARY, GX29_SetParam)(h, 38, 0, 1, eGX29_WRITE);
}

/// A byte written to the I2C device first: the bridge is enabled once per handle.
int gx29Bridge(int h) {
    const int value = 0x11;
    return BOUND_EXPORT(GX29_LIBRARY, GX29_WriteRegister_I2C)(h, 0x10, 1, 0x50, &value);
}

const FlowLibrary kGx29Flows{
    &test_lines::kGx29,
    nullptr,
    [](State& s, int h) { addGxImage(s, BOUND_EXPORT(GX29_LIBRARY, GX29_GetParam), GX29_PARAMETER_COUNT, h); },
    addGxChips,
    {
        // The chip switched to BiSS for the write and back to SSI; the host sets BiSS mode itself.
        {"ParameterWriteInSsi", true, gx29Ssi,
         [](int h) { return BOUND_EXPORT(GX29_LIBRARY, GX29_WriteParams)(h, 0, 0); }, nullptr,
         [](int h) { return BOUND_EXPORT(GX29_LIBRARY, GX29_SetParam)(h, 38, 0, 0, eGX29_WRITE); }, false},
        // Four bytes over two windows of the device, the bank register moved and given back; the
        // host's own word write moves it too.
        {"I2cWrite", false, gx29Bridge,
         [](int h) {
             const int values[] = {0xA1, 0xB2, 0xC3, 0xD4};
             return BOUND_EXPORT(GX29_LIBRARY, GX29_WriteRegister_I2C)(h, 0x3E, 4, 0x50, values);
         },
         nullptr, [](int h) { return test_lines::kGx29.writeVerified(h, 0x5C); }, true},
    },
    [](const SimAdapter&) { return true; },
    [](int h) { return BOUND_EXPORT(GX29_LIBRARY, GX29_ReadParams)(h); },
    [](int h) { return BOUND_EXPORT(GX29_LIBRARY, GX29_WriteParams)(h, 0, 0); },
    [](int h, const char* file) { return BOUND_EXPORT(GX29_LIBRARY, GX29_SaveParams)(h, file, nullptr); },
};

const FlowLibrary kGx39Flows{
    &test_lines::kGx39,
    nullptr,
    [](State& s, int h) { addGxImage(s, BOUND_EXPORT(GX39_LIBRARY, GX39_GetParam), GX39_PARAMETER_COUNT, h); },
    addGxChips,
    {
        {"ParameterWriteInSsi", false,
         [](int h) { return BOUND_EXPORT(GX39_LIBRARY, GX39_SetParam)(h, 16, 0, 1, eGX39_WRITE); },
         [](int h) { return BOUND_EXPORT(GX39_LIBRARY, GX39_WriteParams)(h, 0, 0); }, nullptr,
         [](int h) { return BOUND_EXPORT(GX39_LIBRARY, GX39_SetParam)(h, 16, 0, 0, eGX39_WRITE); }, false},
    },
    [](const SimAdapter& adapter) { return adapter.interfaceNumber != kZi3v.interfaceNumber; },
    [](int h) { return BOUND_EXPORT(GX39_LIBRARY, GX39_ReadParams)(h); },
    [](int h) { return BOUND_EXPORT(GX39_LIBRARY, GX39_WriteParams)(h, 0, 0); },
    [](int h, const char* file) { return BOUND_EXPORT(GX39_LIBRARY, GX39_SaveParams)(h, file, nullptr); },
};

// NL -----------------------------------------------------------------------------------------------

/// The multiturn raw-data object of the table's handle.
NL_Mt* nlModel = nullptr;

/// A chip with two external stages (parameter 23 = 1), 2 low bits, 1 extra bit, no repeat bits,
/// its ADI on and a multiturn length of 16, and the raw-data object made on it.
int nlModelSetUp(int h) {
    const std::pair<std::uint32_t, std::uint32_t> params[] = {
        {18, 16}, {19, 2}, {20, 3}, {21, 1}, {22, 1}, {23, 1},  {25, 1},  {26, 1},      {27, 0},
        {28, 1},  {29, 0}, {30, 1}, {31, 1}, {32, 0}, {76, 16}, {88, 16}, {117, 0x1234}};
    for (const auto& [p, value] : params) {
        if (const int r = BOUND_EXPORT(NL_LIBRARY, NL_SetParam)(h, p, value, 0, eNL_WRITE_AND_VERIFY); r != 0) {
            return r;
        }
    }
    BOUND_EXPORT(NL_LIBRARY, NL_Mt_Delete)(&nlModel);
    return BOUND_EXPORT(NL_LIBRARY, NL_Mt_FromChip)(h, &nlModel);
}

/// The host's settings: the unlock register 103 of the addressed chip at 0x33, the multiturn
/// settings and the raw-data object (nlModelSetUp).
int nlHost(int h) {
    sim_nl_set_register(kAddressed, 0, 103, 0x33);
    return nlModelSetUp(h);
}

/// Every register of every chip of the line: banks 0 to 15 and the unbanked ones.
void addNlChips(State& s) {
    for (unsigned id = 0; id < kChips; ++id) {
        s.group = "chip " + std::to_string(id);
        for (unsigned bank = 0; bank < 16; ++bank) {
            for (unsigned address = 0; address < 64; ++address) {
                std::uint8_t value = 0;
                sim_nl_get_register(id, bank, address, &value);
                s.add("bank " + std::to_string(bank) + " register " + std::to_string(address), value);
            }
        }
        for (unsigned address = 64; address < 128; ++address) {
            std::uint8_t value = 0;
            sim_nl_get_register(id, 0, address, &value);
            s.add("register " + std::to_string(address), value);
        }
    }
}

const FlowLibrary kNlFlows{
    &test_lines::kNl,
    [](State& s, int h, const SimAdapter& adapter) { addLink(s, test_lines::kNl, h, adapter); },
    [](State& s, int h) {
        s.group = "image";
        for (std::uint32_t index = 0; index < NL_REGISTER_IMAGE_SIZE; ++index) {
            std::uint32_t value = 0;
            BOUND_EXPORT(NL_LIBRARY, NL_GetRegister)(h, index, &value);
            s.add("register " + std::to_string(index), value);
        }
    },
    addNlChips,
    {
        // Register 103 at the unlock value for the command.
        {"CommandUnlock", false, nlHost,
         [](int h) { return BOUND_EXPORT(NL_LIBRARY, NL_SetConfig)(h, eNL_COMMAND_UNLOCK, 0); }, nullptr,
         [](int h) { return BOUND_EXPORT(NL_LIBRARY, NL_SetRegister)(h, 103, 0x44, eNL_WRITE_CHIP); }, true},
        // One stage of no low, extra or repeat bits, the frame lengths of the raw bits.
        {"MultiturnRawData", false, nlHost,
         [](int) {
             const int r = BOUND_EXPORT(NL_LIBRARY, NL_Mt_EnableRawData)(nlModel);
             const int d = BOUND_EXPORT(NL_LIBRARY, NL_Mt_DisableRawData)(nlModel);
             return r != 0 ? r : d;
         },
         nullptr, [](int h) { return BOUND_EXPORT(NL_LIBRARY, NL_SetParam)(h, 19, 1, 0, eNL_WRITE_CHIP); }, true},
    },
    [](const SimAdapter&) { return true; },
    [](int h) { return BOUND_EXPORT(NL_LIBRARY, NL_ReadParams)(h); },
    [](int h) { return BOUND_EXPORT(NL_LIBRARY, NL_WriteParams)(h, 0, 0); },
    [](int h, const char* file) { return BOUND_EXPORT(NL_LIBRARY, NL_SaveParams)(h, file); },
};

}  // namespace

const FlowLibrary* const kFlowLibraries[6] = {&kRv16Flows, &kRv8Flows,  &kRvFlows,
                                              &kGx29Flows, &kGx39Flows, &kNlFlows};

void releaseFlowObjects() {
    if (nlModel != nullptr) {
        BOUND_EXPORT(NL_LIBRARY, NL_Mt_Delete)(&nlModel);
    }
}

testing::AssertionResult powerUpFlowLine(const FlowLibrary& library, const SimAdapter& adapter) {
    test_support::prepareForLoadedLibrary(adapter);
    library.chip->prepareAdapter(adapter);
    if (&adapter == &kZi3v) {
        kZi3v.setIdentity(0x84, 1);
    }
    sim_biss_reset();
    library.chip->attachLine(kChips);
    if (testing::Test::HasFatalFailure()) {
        return testing::AssertionFailure() << "the line not attached";
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult learnLine(const FlowLibrary& library, const SimAdapter& adapter, int h) {
    const LineChip& chip = *library.chip;
    auto failed = [&](const char* step) {
        return testing::AssertionFailure() << step << ": " << chip.calls.lastError(h);
    };
    if (!chip.detectsLine() && chip.calls.tellSlaveCount(h, kChips) != 0) {
        return failed("slave count");
    }
    if (chip.calls.address(h, kAddressed) != 0) {
        return failed("addressing");
    }
    if (chip.calls.select(h, adapter) != 0) {
        return failed("selection");
    }
    if (chip.detect(h) != 0) {
        return failed("parameter read");
    }
    if (chip.calls.address(h, kAddressed) != 0) {
        return failed("addressing after the detection");
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult learnFlowLine(const FlowLibrary& library, const Flow& flow,
                                       const SimAdapter& adapter, int h) {
    if (testing::AssertionResult learnt = learnLine(library, adapter, h); !learnt) {
        return learnt;
    }
    if (flow.setUp != nullptr && flow.setUp(h) != 0) {
        return testing::AssertionFailure() << "the host's settings: " << library.chip->calls.lastError(h);
    }
    return testing::AssertionSuccess();
}

}  // namespace test_flows
