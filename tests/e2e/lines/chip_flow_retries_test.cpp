// The procedures that change a host's settings for their own work and give them back, in all six
// chip libraries on the BiSS adapters each drives, on a line of three chips with the middle one
// addressed: each run once with none of its USB writes lost, then again from the same start with
// one write lost (every one in turn, or a sample of them where there are many), and then once more
// with none lost, as a host retries after a failure. After the retry every register of every chip,
// the library's register image and the link are as after the one run without a loss: nothing of
// the host's settings is lost to the failure, and nothing the procedure changes is changed twice.
//   RV16, RV8, RV  position preset, gain measurement and adjustment, the OTP verification, the
//                  zapping of a pattern, the zap run (RV16, RV8), and on the RU4Z and VO5Z the
//                  calibration (activation, acquisition, deactivation) and its adjustment;
//   GX29, GX39     the parameter write of a chip in SSI mode (which switches it to BiSS and back),
//                  GX29's I2C write (which moves the bank register and gives it back);
//   NL             the command unlock (register 103 given back) and the multiturn raw-data mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "compared_state.h"
#include "library_line_chips.h"
#include "line_chip.h"
#include "lost_usb_write.h"
#include "sim/control.h"
#include "support/loaded_library.h"
#include "support/sim_adapters.h"

namespace {

using test_support::kRu4z;
using test_support::kVo5z;
using test_support::kZi3v;
using test_support::LineChip;
using test_support::LineHandle;
using test_support::SimAdapter;

/// The line: three chips, the middle one addressed.
constexpr unsigned kChips = 3;
constexpr unsigned kAddressed = 1;
/// Lost writes of a run: every one where a run has no more than its sample, else the first two
/// (where the procedure changes the host's settings), the last ones (where it gives them back) and
/// the rest of the sample spread between. The sample: as many writes as a budget of writes allows,
/// within limits; the ZI3V, whose bit-level simulation makes a run costly (the pattern zapping sends
/// some 2000 writes there), gets a smaller one than the RU4Z and VO5Z.
struct Sample {
    int budget;
    int least;
    int most;
    /// Of them, the last writes of the run (at most half of the sample but the first two).
    int last;
};
constexpr Sample kZi3vSample{3000, 6, 10, 4};
constexpr Sample kQz4Sample{20000, 8, 40, 24};

// ---- The libraries' exports -----------------------------------------------------------------------

/// An export of a library loaded as hosts load it (once per program and kept), typed by the public
/// header.
#define EXPORT(path, name) test_support::boundExport<decltype(&::name)>(path, #name)

using test_support::add;
using test_support::sameState;
using test_support::State;

/// A position read through the line adapter, then the master's clock and frame-rate codes: the
/// link as the library sets it up for the host's position reads.
void addLink(State& state, const LineChip& chip, int h, const SimAdapter& adapter) {
    const test_support::MarkedRead read = chip.markedRead(h, true);
    add(state, "position read", read.result);
    const test_support::MasterTiming timing = test_support::masterTiming(adapter);
    add(state, "master clock code", timing.clock);
    add(state, "master frame-rate code", timing.frameRate);
}

/// Every register of every RV-family chip on the line but those the chip changes itself (117 to
/// 119: ports, gain, status).
void addRvChips(State& state) {
    for (unsigned id = 0; id < kChips; ++id) {
        for (unsigned address = 0; address < 128; ++address) {
            if (address >= 117 && address <= 119) {
                continue;
            }
            std::uint8_t value = 0;
            sim_biss_get_register(id, static_cast<std::uint8_t>(address), &value);
            add(state, "chip " + std::to_string(id) + " register " + std::to_string(address), value);
        }
    }
}

/// The image of an RV-family library (its GetRegister) but registers 117 to 119.
template <class GetRegister>
void addRvImage(State& state, GetRegister getRegister, int h) {
    for (std::uint32_t address = 0; address < 128; ++address) {
        if (address >= 117 && address <= 119) {
            continue;
        }
        std::uint32_t value = 0xDEAD;
        getRegister(h, address, &value);
        add(state, "image register " + std::to_string(address), value);
    }
}

// ---- The flows ------------------------------------------------------------------------------------

/// One procedure of one library as a host runs it.
struct Flow {
    const char* name;
    /// Only over the RU4Z and VO5Z: the calibration's acquisition; the zap run and GX29's parameter
    /// write, whose runs over the ZI3V's bit-level simulation (some 5000 and 28000 writes) would
    /// take most of the table's time for the same give-back.
    bool qz4Only;
    /// What the host set before, on the learnt line (the line's first chip count known, slave 1
    /// addressed, parameters read); 0 when all went well.
    int (*setUp)(int h);
    /// The procedure; its code.
    int (*run)(int h);
    /// Brings the start back before the next run, for a procedure that does not end where it
    /// started (null: it does).
    int (*restart)(int h);
};

/// One library: its line adapter, what the table compares, its procedures.
struct FlowLibrary {
    const LineChip* chip;
    State (*state)(int h, const SimAdapter& adapter);
    std::vector<Flow> flows;
    /// Whether the library drives the adapter here (the GX HID adapter is not a BiSS adapter).
    bool (*drives)(const SimAdapter& adapter);
};

// RV16 ---------------------------------------------------------------------------------------------

int rv16SetParams(int h, std::initializer_list<std::pair<RV16_ParamEnum, std::uint32_t>> params,
                  RV16_WriteVerifyEnum mode = eRV16_WRITE_VERIFY) {
    for (const auto& [id, value] : params) {
        if (const int r = EXPORT(RV16_LIBRARY, RV16_SetParam)(h, id, value, mode); r != 0) {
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
    if (const int r = EXPORT(RV16_LIBRARY, RV16_SetConfig)(h, eRV16_CFG_FREQ_AGS, 77); r != 0) {
        return r;
    }
    std::uint32_t value = 0;
    std::uint32_t count = 1;
    return EXPORT(RV16_LIBRARY, RV16_ReadRegister)(h, test_support::kIdRegister, &count, &value);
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
    int r = EXPORT(RV16_LIBRARY, RV16_ActivateCalCfg)(h);
    if (r == 0) {
        r = EXPORT(RV16_LIBRARY, RV16_Acquire)(h, 4000);
    }
    const int d = EXPORT(RV16_LIBRARY, RV16_DeactivateCalCfg)(h);
    sim_rv16_set_magnet(kAddressed, 0.0, 200.5);
    if (r == 0) {
        r = d != 0 ? d : EXPORT(RV16_LIBRARY, RV16_AnalyzeData)(h);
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
    if (const int r = EXPORT(RV16_LIBRARY, RV16_SetRegister)(h, 127, 0x34, eRV16_WRITE_IMAGE); r != 0) {
        return r;
    }
    std::array<std::uint32_t, RV16_WRITE_PARAMS_FLAGS> flags{};
    return EXPORT(RV16_LIBRARY, RV16_WriteParams)(h, 0, flags.data());
}

State rv16State(int h, const SimAdapter& adapter) {
    State s;
    addLink(s, test_lines::kRv16, h, adapter);
    for (const RV16_ConfigDataEnum id : {eRV16_CFG_FREQ_AGS, eRV16_CFG_FREQ_SCD}) {
        std::uint32_t value = 0;
        EXPORT(RV16_LIBRARY, RV16_GetConfig)(h, id, &value);
        add(s, "configuration value " + std::to_string(id), value);
    }
    addRvImage(s, EXPORT(RV16_LIBRARY, RV16_GetRegister), h);
    addRvChips(s);
    return s;
}

const FlowLibrary kRv16Flows{
    &test_lines::kRv16,
    rv16State,
    {
        {"Preset", false, rv16Host, [](int h) { return EXPORT(RV16_LIBRARY, RV16_PresetPos)(h, 100); }, rv16Offset},
        {"GainMeasurement", false, rv16Host,
         [](int h) {
             std::uint32_t range = 0;
             return EXPORT(RV16_LIBRARY, RV16_DetermineOptimalGainRange)(h, &range);
         },
         nullptr},
        {"GainAdjustment", false, rv16Host, [](int h) { return EXPORT(RV16_LIBRARY, RV16_AdjustGain)(h); }, nullptr},
        {"OtpVerification", false, rv16Host,
         [](int h) {
             std::array<std::uint32_t, RV16_ZAP_REGISTERS> ram{}, otp{};
             return EXPORT(RV16_LIBRARY, RV16_ZapVerify)(h, eRV16_VERIFY_MODE_2, ram.data(), otp.data());
         },
         nullptr},
        {"PatternZapping", false, rv16Host,
         [](int h) {
             std::array<std::uint32_t, RV16_ZAP_REGISTERS> pattern{};
             pattern[3] = 0x81;
             pattern[15] = 0x02;
             return EXPORT(RV16_LIBRARY, RV16_ZapEx)(h, pattern.data());
         },
         nullptr},
        {"Zap", true,
         [](int h) {
             const int r = rv16Host(h);
             return r != 0 ? r : rv16FreshChip(h);
         },
         [](int h) {
             std::array<std::uint32_t, RV16_ZAP_RESULTS> results{};
             return EXPORT(RV16_LIBRARY, RV16_Zap)(h, results.data());
         },
         rv16FreshChip},
        {"Calibration", true, rv16Host,
         [](int h) {
             int r = EXPORT(RV16_LIBRARY, RV16_ActivateCalCfg)(h);
             if (r == 0) {
                 r = EXPORT(RV16_LIBRARY, RV16_Acquire)(h, 64);
             }
             const int d = EXPORT(RV16_LIBRARY, RV16_DeactivateCalCfg)(h);
             return r != 0 ? r : d;
         },
         nullptr},
        {"CalibrationAdjustment", true, rv16Analysis,
         [](int h) { return EXPORT(RV16_LIBRARY, RV16_Adjust)(h, eRV16_WRITE_CHIP); }, rv16Corrections},
    },
    [](const SimAdapter&) { return true; },
};

// RV8 ----------------------------------------------------------------------------------------------

int rv8SetParams(int h, std::initializer_list<std::pair<RV8_ParamEnum, std::uint32_t>> params,
                 RV8_WriteVerifyEnum mode = eRV8_WRITE_VERIFY) {
    for (const auto& [id, value] : params) {
        if (const int r = EXPORT(RV8_LIBRARY, RV8_SetParam)(h, id, value, mode); r != 0) {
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
    if (const int r = EXPORT(RV8_LIBRARY, RV8_SetRegister)(h, 4, 0x15, eRV8_WRITE_VERIFY); r != 0) {
        return r;
    }
    if (const int r = EXPORT(RV8_LIBRARY, RV8_SetConfig)(h, eRV8_FREQ_AGS, 77); r != 0) {
        return r;
    }
    std::uint32_t value = 0;
    std::uint32_t count = 1;
    return EXPORT(RV8_LIBRARY, RV8_ReadRegister)(h, test_support::kIdRegister, &count, &value);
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
    int r = EXPORT(RV8_LIBRARY, RV8_ActivateCalCfg)(h);
    if (r == 0) {
        r = EXPORT(RV8_LIBRARY, RV8_Acquire)(h, 4000);
    }
    const int d = EXPORT(RV8_LIBRARY, RV8_DeactivateCalCfg)(h);
    sim_rv8_set_magnet(kAddressed, 0.0, 200.5);
    if (r == 0) {
        r = d != 0 ? d : EXPORT(RV8_LIBRARY, RV8_AnalyzeData)(h);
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
    if (const int r = EXPORT(RV8_LIBRARY, RV8_SetRegister)(h, 127, 0x34, eRV8_WRITE_IMAGE); r != 0) {
        return r;
    }
    std::array<std::uint32_t, RV8_WRITE_PARAMS_FLAGS> flags{};
    return EXPORT(RV8_LIBRARY, RV8_WriteParams)(h, 0, flags.data());
}

State rv8State(int h, const SimAdapter& adapter) {
    State s;
    addLink(s, test_lines::kRv8, h, adapter);
    for (const RV8_ConfigDataEnum id : {eRV8_FREQ_AGS, eRV8_FREQS}) {
        std::uint32_t value = 0;
        EXPORT(RV8_LIBRARY, RV8_GetConfig)(h, id, &value);
        add(s, "configuration value " + std::to_string(id), value);
    }
    addRvImage(s, EXPORT(RV8_LIBRARY, RV8_GetRegister), h);
    addRvChips(s);
    return s;
}

const FlowLibrary kRv8Flows{
    &test_lines::kRv8,
    rv8State,
    {
        {"GainMeasurement", false, rv8Host,
         [](int h) {
             std::uint32_t range = 0;
             return EXPORT(RV8_LIBRARY, RV8_DetermineOptimalGainRange)(h, &range);
         },
         nullptr},
        {"GainAdjustment", false, rv8Host, [](int h) { return EXPORT(RV8_LIBRARY, RV8_AdjustGain)(h); }, nullptr},
        {"Preset", false, rv8Host, [](int h) { return EXPORT(RV8_LIBRARY, RV8_PresetPos)(h, 100); }, rv8Offset},
        // Register 4 and the high read level go back on every exit, also after a failed read.
        {"OtpVerification", false, rv8Host,
         [](int h) {
             std::array<std::uint32_t, RV8_ZAP_REGISTERS> toZap{}, against{};
             return EXPORT(RV8_LIBRARY, RV8_ZapVerify)(h, eRV8_VERIFY_MODE_2, toZap.data(), against.data());
         },
         nullptr},
        {"PatternZapping", false, rv8Host,
         [](int h) {
             std::array<std::uint32_t, RV8_ZAP_REGISTERS> pattern{};
             pattern[3] = 0x81;
             pattern[14] = 0x02;
             return EXPORT(RV8_LIBRARY, RV8_ZapEx)(h, pattern.data());
         },
         nullptr},
        {"Zap", true,
         [](int h) {
             const int r = rv8Host(h);
             return r != 0 ? r : rv8FreshChip(h);
         },
         [](int h) {
             std::array<std::uint32_t, RV8_ZAP_RESULTS> results{};
             return EXPORT(RV8_LIBRARY, RV8_Zap)(h, results.data());
         },
         rv8FreshChip},
        {"Calibration", true, rv8Host,
         [](int h) {
             int r = EXPORT(RV8_LIBRARY, RV8_ActivateCalCfg)(h);
             if (r == 0) {
                 r = EXPORT(RV8_LIBRARY, RV8_Acquire)(h, 64);
             }
             const int d = EXPORT(RV8_LIBRARY, RV8_DeactivateCalCfg)(h);
             return r != 0 ? r : d;
         },
         nullptr},
        {"CalibrationAdjustment", true, rv8Analysis,
         [](int h) { return EXPORT(RV8_LIBRARY, RV8_Adjust)(h, eRV8_WRITE_CHIP); }, rv8Corrections},
    },
    [](const SimAdapter&) { return true; },
};

// RV -----------------------------------------------------------------------------------------------

int rvSetParams(int h, std::initializer_list<std::pair<RV_ParamEnum, std::uint32_t>> params,
                RV_WriteVerifyEnum mode = eRV_WRITE_VERIFY) {
    for (const auto& [id, value] : params) {
        if (const int r = EXPORT(RV_LIBRARY, RV_SetParam)(h, id, value, mode); r != 0) {
            return r;
        }
    }
    return 0;
}

/// The host's settings: the chip's parameters read, direction 1, resolution 200, an offset, gain
/// range 1, register 4 bits 3..0 at 5, the frame-rate code 77, then a register read.
int rvHost(int h) {
    if (const int r = EXPORT(RV_LIBRARY, RV_ReadParams)(h); r != 0 && r != eRV_CORRECTED_REGISTERS) {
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
    if (const int r = EXPORT(RV_LIBRARY, RV_SetConfig)(h, eRV_FREQ_AGS, 77); r != 0) {
        return r;
    }
    std::uint32_t value = 0;
    std::uint32_t count = 1;
    return EXPORT(RV_LIBRARY, RV_ReadRegister)(h, test_support::kIdRegister, &count, &value);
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
    int r = EXPORT(RV_LIBRARY, RV_ActivateCalCfg)(h);
    if (r == 0) {
        r = EXPORT(RV_LIBRARY, RV_Acquire)(h, 4000);
    }
    const int d = EXPORT(RV_LIBRARY, RV_DeactivateCalCfg)(h);
    sim_rv_set_magnet(kAddressed, 0.0, 200.5);
    if (r == 0) {
        r = d != 0 ? d : EXPORT(RV_LIBRARY, RV_AnalyzeData)(h);
    }
    return r != 0 ? r : rvCorrections(h);
}

State rvState(int h, const SimAdapter& adapter) {
    State s;
    addLink(s, test_lines::kRv, h, adapter);
    for (const RV_ConfigDataEnum id : {eRV_FREQ_AGS, eRV_FREQS}) {
        std::uint32_t value = 0;
        EXPORT(RV_LIBRARY, RV_GetConfig)(h, id, &value);
        add(s, "configuration value " + std::to_string(id), value);
    }
    addRvImage(s, EXPORT(RV_LIBRARY, RV_GetRegister), h);
    addRvChips(s);
    return s;
}

const FlowLibrary kRvFlows{
    &test_lines::kRv,
    rvState,
    {
        {"Preset", false, rvHost, [](int h) { return EXPORT(RV_LIBRARY, RV_PresetPos)(h, 100); }, rvOffset},
        {"GainAdjustment", false, rvHost, [](int h) { return EXPORT(RV_LIBRARY, RV_AdjustGain)(h); }, nullptr},
        {"OtpVerification", false, rvHost,
         [](int h) {
             std::array<std::uint32_t, RV_ZAP_WORDS> toZap{}, conflicts{};
             return EXPORT(RV_LIBRARY, RV_ZapVerify)(h, 1, toZap.data(), conflicts.data());
         },
         nullptr},
        {"PatternZapping", false, rvHost,
         [](int h) {
             std::array<std::uint32_t, RV_ZAP_WORDS> pattern{};
             pattern[3] = 0x81;
             pattern[14] = 0x02;
             return EXPORT(RV_LIBRARY, RV_ZapEx)(h, pattern.data());
         },
         nullptr},
        {"Calibration", true, rvHost,
         [](int h) {
             int r = EXPORT(RV_LIBRARY, RV_ActivateCalCfg)(h);
             if (r == 0) {
                 r = EXPORT(RV_LIBRARY, RV_Acquire)(h, 64);
             }
             const int d = EXPORT(RV_LIBRARY, RV_DeactivateCalCfg)(h);
             return r != 0 ? r : d;
         },
         nullptr},
        {"CalibrationAdjustment", true, rvAnalysis,
         [](int h) { return EXPORT(RV_LIBRARY, RV_Adjust)(h, eRV_WRITE_CHIP); }, rvCorrections},
    },
    [](const SimAdapter&) { return true; },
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

/// Every parameter-block word of every chip of the line and its bank register, and the
/// library's parameters (its image).
template <class GetParam>
State gxState(int h, GetParam getParam, unsigned params) {
    State s;
    for (unsigned id = 0; id < kChips; ++id) {
        for (const std::uint16_t address : gxWords()) {
            std::uint16_t value = 0;
            sim_gx_get_word(static_cast<int>(id), address, &value);
            add(s, "chip " + std::to_string(id) + " word " + std::to_string(address), value);
        }
        std::uint8_t bank = 0;
        sim_gx_get_bank(static_cast<int>(id), &bank);
        add(s, "chip " + std::to_string(id) + " bank register", bank);
    }
    for (unsigned p = 0; p < params; ++p) {
        unsigned high = 0, low = 0;
        getParam(h, p, &high, &low);
        add(s, "parameter " + std::to_string(p), (std::int64_t{high} << 32) | low);
    }
    return s;
}

/// The chip's SSI mode set by the host (the line's detection read its parameters).
int gx29Ssi(int h) {
    return EXPORT(GX29_LIBRARY, GX29_SetParam)(h, 38, 0, 1, 1);
}

/// A byte written to the I2C device first: the bridge is enabled once per handle.
int gx29Bridge(int h) {
    const int value = 0x11;
    return EXPORT(GX29_LIBRARY, GX29_WriteRegister_I2C)(h, 0x10, 1, 0x50, &value);
}

const FlowLibrary kGx29Flows{
    &test_lines::kGx29,
    [](int h, const SimAdapter&) { return gxState(h, EXPORT(GX29_LIBRARY, GX29_GetParam), GX29_PARAMETER_COUNT); },
    {
        {"ParameterWriteInSsi", true, gx29Ssi, [](int h) { return EXPORT(GX29_LIBRARY, GX29_WriteParams)(h, 0, 0); },
         nullptr},
        // Four bytes over two windows of the device.
        {"I2cWrite", false, gx29Bridge,
         [](int h) {
             const int values[] = {0xA1, 0xB2, 0xC3, 0xD4};
             return EXPORT(GX29_LIBRARY, GX29_WriteRegister_I2C)(h, 0x3E, 4, 0x50, values);
         },
         nullptr},
    },
    [](const SimAdapter&) { return true; },
};

const FlowLibrary kGx39Flows{
    &test_lines::kGx39,
    [](int h, const SimAdapter&) { return gxState(h, EXPORT(GX39_LIBRARY, GX39_GetParam), GX39_PARAMETER_COUNT); },
    {
        {"ParameterWriteInSsi", false, [](int h) { return EXPORT(GX39_LIBRARY, GX39_SetParam)(h, 16, 0, 1, 1); },
         [](int h) { return EXPORT(GX39_LIBRARY, GX39_WriteParams)(h, 0, 0); }, nullptr},
    },
    [](const SimAdapter& adapter) { return adapter.interfaceNumber != kZi3v.interfaceNumber; },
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
        if (const int r = EXPORT(NL_LIBRARY, NL_SetParam)(h, p, value, 0, eNL_WRITE_AND_VERIFY); r != 0) {
            return r;
        }
    }
    EXPORT(NL_LIBRARY, NL_Mt_Delete)(&nlModel);
    return EXPORT(NL_LIBRARY, NL_Mt_FromChip)(h, &nlModel);
}

State nlState(int h, const SimAdapter& adapter) {
    State s;
    addLink(s, test_lines::kNl, h, adapter);
    for (unsigned id = 0; id < kChips; ++id) {
        for (unsigned bank = 0; bank < 16; ++bank) {
            for (unsigned address = 0; address < 64; ++address) {
                std::uint8_t value = 0;
                sim_nl_get_register(id, bank, address, &value);
                add(s,
                    "chip " + std::to_string(id) + " bank " + std::to_string(bank) + " register " +
                        std::to_string(address),
                    value);
            }
        }
        for (unsigned address = 64; address < 128; ++address) {
            std::uint8_t value = 0;
            sim_nl_get_register(id, 0, address, &value);
            add(s, "chip " + std::to_string(id) + " register " + std::to_string(address), value);
        }
    }
    for (std::uint32_t index = 0; index < NL_REGISTER_IMAGE_SIZE; ++index) {
        std::uint32_t value = 0;
        EXPORT(NL_LIBRARY, NL_GetRegister)(h, index, &value);
        add(s, "image register " + std::to_string(index), value);
    }
    return s;
}

const FlowLibrary kNlFlows{
    &test_lines::kNl,
    nlState,
    {
        {"CommandUnlock", false,
         [](int) {
             sim_nl_set_register(kAddressed, 0, 103, 0x33);
             return 0;
         },
         [](int h) { return EXPORT(NL_LIBRARY, NL_SetConfig)(h, eNL_COMMAND_UNLOCK, 0); }, nullptr},
        {"MultiturnRawData", false, nlModelSetUp,
         [](int) {
             const int r = EXPORT(NL_LIBRARY, NL_Mt_EnableRawData)(nlModel);
             const int d = EXPORT(NL_LIBRARY, NL_Mt_DisableRawData)(nlModel);
             return r != 0 ? r : d;
         },
         nullptr},
    },
    [](const SimAdapter&) { return true; },
};

const FlowLibrary* const kLibraries[] = {&kRv16Flows, &kRv8Flows,  &kRvFlows,
                                         &kGx29Flows, &kGx39Flows, &kNlFlows};

// ---- The table ------------------------------------------------------------------------------------

struct Row {
    const FlowLibrary* library;
    const Flow* flow;
    const SimAdapter* adapter;
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.library->chip->name() << " " << row.flow->name << " on the " << row.adapter->name;
}

/// The writes of a run to lose: all of them, or a sample over the run and its last two.
std::vector<int> lostWrites(int writes, const Sample& sample) {
    std::vector<int> lost;
    const int samples = std::clamp(sample.budget / writes, sample.least, sample.most);
    if (writes <= samples) {
        for (int i = 0; i < writes; ++i) {
            lost.push_back(i);
        }
        return lost;
    }
    lost = {0, 1};
    const int last = std::min(sample.last, (samples - 2) / 2);
    const int between = writes - 2 - last;
    const int spread = samples - 2 - last;
    for (int j = 0; j < spread; ++j) {
        lost.push_back(2 + static_cast<int>((2 * j + 1) * static_cast<std::int64_t>(between) / (2 * spread)));
    }
    for (int i = writes - last; i < writes; ++i) {
        lost.push_back(i);
    }
    return lost;
}

class FlowRetry : public ::testing::TestWithParam<Row> {
protected:
    void TearDown() override {
        if (nlModel != nullptr) {
            EXPORT(NL_LIBRARY, NL_Mt_Delete)(&nlModel);
        }
        sim_biss_reset();
    }

    /// The adapter as powered up, a fresh line on the bus; a QZ3 of version 0x84 on the ZI3V, whose
    /// sensor set-up clears no memory banks.
    [[nodiscard]] testing::AssertionResult powerUp() {
        const SimAdapter& adapter = *GetParam().adapter;
        test_support::prepareForLoadedLibrary(adapter);
        chip().prepareAdapter(adapter);
        if (&adapter == &kZi3v) {
            kZi3v.setIdentity(0x84, 1);
        }
        sim_biss_reset();
        chip().attachLine(kChips);
        if (testing::Test::HasFatalFailure()) {
            return testing::AssertionFailure() << "the line not attached";
        }
        return testing::AssertionSuccess();
    }

    /// The handle learns the line (the slave count told or detected) with the middle chip
    /// addressed, and the host makes its settings.
    [[nodiscard]] testing::AssertionResult learnTheLine(int h) {
        auto failed = [&](const char* step) {
            return testing::AssertionFailure() << step << ": " << chip().lastError(h);
        };
        if (!chip().detectsLine() && chip().setSlaveCount(h, kChips) != 0) {
            return failed("slave count");
        }
        if (chip().setSlave(h, kAddressed) != 0) {
            return failed("addressing");
        }
        if (chip().select(h, *GetParam().adapter) != 0) {
            return failed("selection");
        }
        if (chip().detect(h) != 0) {
            return failed("parameter read");
        }
        if (chip().setSlave(h, kAddressed) != 0) {
            return failed("addressing after the detection");
        }
        if (GetParam().flow->setUp != nullptr && GetParam().flow->setUp(h) != 0) {
            return failed("the host's settings");
        }
        return testing::AssertionSuccess();
    }

    const LineChip& chip() const { return *GetParam().library->chip; }
    State state(int h) const { return GetParam().library->state(h, *GetParam().adapter); }
};

// The run without a loss gives the state to come back to. Then, from the start again each time,
// one write of the run lost, and the run again: the state after it is that state.
TEST_P(FlowRetry, ARetryAfterALostWriteEndsAsOneRunDoes) {
    const Row& row = GetParam();
    const SimAdapter& adapter = *row.adapter;
    ASSERT_TRUE(powerUp());
    LineHandle handle(chip());
    ASSERT_TRUE(handle.opened);
    const int h = handle.h;
    ASSERT_TRUE(learnTheLine(h));
    state(h);  // the position read before each run

    adapter.clearCounters();
    const int code = row.flow->run(h);
    ASSERT_EQ(code, 0) << chip().lastError(h);
    const auto writes = static_cast<int>(adapter.traffic().writes);
    ASSERT_GT(writes, 0);
    const State once = state(h);

    int codes = 0;
    for (const int lost : lostWrites(writes, &adapter == &kZi3v ? kZi3vSample : kQz4Sample)) {
        SCOPED_TRACE(testing::Message() << "write " << lost << " of " << writes << " lost");
        if (row.flow->restart != nullptr) {
            ASSERT_EQ(row.flow->restart(h), 0) << chip().lastError(h);
            state(h);
        }
        test_support::loseWrite(adapter, lost);
        const int failed = row.flow->run(h);
        test_support::loseWrite(adapter, -1);
        // A host retries a run that failed; one that gave its code despite the loss is not run
        // again.
        if (failed != 0) {
            ++codes;
            EXPECT_EQ(row.flow->run(h), code) << "the retry after " << failed << ": " << chip().lastError(h);
        } else {
            EXPECT_EQ(failed, code);
        }
        EXPECT_TRUE(sameState(state(h), once));
        if (HasFailure()) {
            break;  // one lost write is enough to show a fault
        }
    }
    EXPECT_GT(codes, 0) << "no lost write gave a code";
}

std::vector<Row> rows() {
    std::vector<Row> rows;
    for (const FlowLibrary* library : kLibraries) {
        for (const Flow& flow : library->flows) {
            for (const SimAdapter& adapter : test_support::kSimAdapters) {
                if (!library->chip->drives(adapter) || !library->drives(adapter) ||
                    (flow.qz4Only && &adapter == &kZi3v)) {
                    continue;
                }
                rows.push_back({library, &flow, &adapter});
            }
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Lines, FlowRetry, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.library->chip->name()) + "_" +
                                    info.param.flow->name + "_" + info.param.adapter->name;
                         });

}  // namespace
