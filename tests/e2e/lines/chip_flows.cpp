// The procedures of the six chip libraries that change a host's settings for their own work, as
// the tables of failed procedures run them (chip_flows.h), and what those tables compare.
#include "chip_flows.h"

#include <algorithm>
#include <array>
#include <cstdint>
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
    return chip->drives(adapter) && !(flow.qz4Only && &adapter == &kZi3v);
}

namespace {

using test_support::LibraryCalls;
using test_support::WriteMode;

/// A position read through the line adapter and the addressed chip's position it gave, then the
/// master's clock and frame-rate codes: the link as the library sets it up for the host's position reads.
template <const auto& Chip>
void addLink(State& state, int h, const SimAdapter& adapter) {
    const test_support::MarkedRead read = Chip.markedRead(h, true);
    state.add("position read", read.result);
    state.add("position", read.position);
    const test_support::MasterTiming timing = test_support::masterTiming(adapter);
    state.add("master clock code", timing.clock);
    state.add("master frame-rate code", timing.frameRate);
}

// ---- The RV family --------------------------------------------------------------------------------

/// Every register of every RV-family chip on the line but those the chip changes itself.
void addRvChips(State& state) {
    for (unsigned id = 0; id < kChips; ++id) {
        test_support::addRvChip(state, id);
    }
}

/// The link's frame-rate and clock codes of an RV-family library (configuration values) and its
/// image but the registers the chips change themselves.
template <const LibraryCalls& C>
void addRvImage(State& state, int h) {
    state.group = "configuration";
    for (const std::uint32_t id : {C.frameRateConfig, C.clockConfig}) {
        std::uint32_t value = 0;
        C.getConfig(h, id, &value);
        state.add("value " + std::to_string(id), value);
    }
    test_support::addRvImage(state, C, h);
}

/// The procedures of the RV family that the tables run.
enum class RvFlow {
    /// Direction and resolution forced for the read (RV16, RV), the new offset.
    kPreset,
    /// The gain range and the gain forced for the measurement.
    kGainMeasurement,
    kGainAdjustment,
    /// Register 4 at a read level (RV16: and the test bit; RV8: and the high read level).
    kOtpVerification,
    kPatternZapping,
    /// The OTP programming of the image, on a fresh chip.
    kZap,
    /// The calibration settings, clock and frame rate.
    kCalibration,
    kCalibrationAdjustment,
};

/// A value the host sets: of a parameter, or of a whole register (`whole`).
struct Setting {
    std::uint32_t id;
    std::uint32_t value;
    bool whole = false;
};

/// What an RV-family library's procedures start from, and the order the tables run them in.
struct RvFlowSet {
    /// The procedures in the order the tables run them, and the host's own write after each (of a
    /// setting the procedure changes for its work, or where it changes none, of the one it
    /// computes).
    std::vector<RvFlow> flows;
    std::vector<Setting> hostWrites;
    /// The host's settings, each written with read-back: after a parameter read where `readFirst`,
    /// before the frame-rate code 77 and a register read.
    bool readFirst;
    std::vector<Setting> host;
    /// The host's offset, which a preset moves, and the corrections an adjustment adds to, at
    /// their host values.
    Setting offset;
    std::vector<Setting> corrections;
    /// The OTP verification's read setting; the word of a pattern zapped beside word 3.
    std::uint32_t verifyMode;
    std::size_t patternWord;
    /// The addressed chip's signal errors for an analysis to correct, and what a fresh chip has in
    /// its OTP.
    void (*signalErrors)();
    void (*freshOtp)();
};

template <const LibraryCalls& C>
int writeSettings(int h, const std::vector<Setting>& settings, WriteMode mode) {
    for (const Setting& s : settings) {
        const int r = s.whole ? C.setRegister(h, s.id, s.value, mode) : C.setParam(h, s.id, s.value, mode);
        if (r != 0) {
            return r;
        }
    }
    return 0;
}

/// The host's settings, then a register read.
template <const LibraryCalls& C, const RvFlowSet& F>
int rvHost(int h) {
    if (F.readFirst) {
        if (const int r = C.readParams(h); !C.paramsRead(r)) {
            return r;
        }
    }
    if (const int r = writeSettings<C>(h, F.host, test_support::kReadBack); r != 0) {
        return r;
    }
    if (const int r = C.setLinkCode(h, test_support::kFrameRate, 77); r != 0) {
        return r;
    }
    std::uint32_t value = 0;
    return C.readRegister(h, test_support::kIdRegister, &value);
}

template <const LibraryCalls& C, const RvFlowSet& F>
int rvOffset(int h) {
    return writeSettings<C>(h, {F.offset}, test_support::kToTheChip);
}

template <const LibraryCalls& C, const RvFlowSet& F>
int rvCorrections(int h) {
    return writeSettings<C>(h, F.corrections, test_support::kToTheChip);
}

/// An analysis of a turning magnet with signal errors, whose corrections the adjustment adds.
template <const LibraryCalls& C, const RvFlowSet& F>
int rvAnalysis(int h) {
    if (const int r = rvHost<C, F>(h); r != 0) {
        return r;
    }
    F.signalErrors();
    const int r = analysedCalibration(C, h);
    return r != 0 ? r : rvCorrections<C, F>(h);
}

/// A fresh addressed chip given the image's configuration, its OTP empty but for some bits of
/// register 127 (0x34 in the image), which the zap run's patterns there therefore leave out: the
/// RAM registers hold something else than the image until the run gives them back.
template <const LibraryCalls& C, const RvFlowSet& F>
int rvFreshChip(int h) {
    C.attachChip(kAddressed);
    F.freshOtp();
    sim_biss_set_register(kAddressed, test_support::kIdRegister, 0x50 + kAddressed);
    C.setMagnet(kAddressed, 0.0, 200.5);
    if (const int r = C.setRegister(h, 127, 0x34, test_support::kImageOnly); r != 0) {
        return r;
    }
    return C.writeParams(h, 0);
}

/// The procedure `flow` of the library `C` with the settings `F`.
template <const LibraryCalls& C, const RvFlowSet& F>
Flow rvFlow(RvFlow flow) {
    const auto host = rvHost<C, F>;
    switch (flow) {
        case RvFlow::kPreset:
            return {"Preset",       false,   host, [](int h) { return C.presetPos(h, 100); },
                    rvOffset<C, F>, nullptr, true};
        case RvFlow::kGainMeasurement:
            return {"GainMeasurement",
                    false,
                    host,
                    [](int h) {
                        std::uint32_t range = 0;
                        return C.optimalGainRange(h, &range);
                    },
                    nullptr,
                    nullptr,
                    true};
        case RvFlow::kGainAdjustment:
            return {"GainAdjustment", false,   host, [](int h) { return C.adjustGain(h); },
                    nullptr,          nullptr, true};
        case RvFlow::kOtpVerification:
            return {"OtpVerification", false,   host, [](int h) { return C.zapVerify(h, F.verifyMode); },
                    nullptr,           nullptr, true};
        case RvFlow::kPatternZapping:
            return {"PatternZapping",
                    false,
                    host,
                    [](int h) {
                        std::vector<std::uint32_t> pattern(C.otpWords);
                        pattern[3] = 0x81;
                        pattern[F.patternWord] = 0x02;
                        return C.zapBits(h, pattern.data());
                    },
                    nullptr,
                    nullptr,
                    false};
        case RvFlow::kZap:
            return {"Zap",
                    true,
                    [](int h) {
                        const int r = rvHost<C, F>(h);
                        return r != 0 ? r : rvFreshChip<C, F>(h);
                    },
                    [](int h) { return C.zapImage(h); },
                    rvFreshChip<C, F>,
                    nullptr,
                    false};
        case RvFlow::kCalibration:
            return {"Calibration",
                    true,
                    host,
                    [](int h) {
                        int r = C.activate(h);
                        if (r == 0) {
                            r = C.acquire(h, 64);
                        }
                        const int d = C.deactivate(h);
                        return r != 0 ? r : d;
                    },
                    nullptr,
                    nullptr,
                    true};
        case RvFlow::kCalibrationAdjustment:
            return {"CalibrationAdjustment",
                    true,
                    rvAnalysis<C, F>,
                    [](int h) { return C.adjust(h, test_support::kToTheChip); },
                    rvCorrections<C, F>,
                    nullptr,
                    true};
    }
    return {};
}

/// The host's own write after the procedure at `Row` of the library's.
template <const LibraryCalls& C, const RvFlowSet& F, std::size_t Row>
int rvHostWrite(int h) {
    return writeSettings<C>(h, {F.hostWrites[Row]}, test_support::kToTheChip);
}

/// The library's procedures in the order of its rows, each with its host's own write.
template <const LibraryCalls& C, const RvFlowSet& F>
std::vector<Flow> rvFlows() {
    constexpr int (*hostWrites[])(int) = {rvHostWrite<C, F, 0>, rvHostWrite<C, F, 1>, rvHostWrite<C, F, 2>,
                                          rvHostWrite<C, F, 3>, rvHostWrite<C, F, 4>, rvHostWrite<C, F, 5>,
                                          rvHostWrite<C, F, 6>, rvHostWrite<C, F, 7>};
    std::vector<Flow> flows;
    for (std::size_t k = 0; k < F.flows.size(); ++k) {
        flows.push_back(rvFlow<C, F>(F.flows[k]));
        flows.back().hostWrite = hostWrites[k];
    }
    return flows;
}

Setting param(std::uint32_t id, std::uint32_t value) {
    return {id, value};
}
Setting wholeRegister(std::uint32_t address, std::uint32_t value) {
    return {address, value, true};
}

// RV16: direction 1, resolution 511, an offset, gain range 1, the read level of register 4 (bits
// 3..0) 5; the adjustment's corrections; register 127 in OTP partly burnt.
const RvFlowSet kRv16Set{
    {RvFlow::kPreset, RvFlow::kGainMeasurement, RvFlow::kGainAdjustment, RvFlow::kOtpVerification,
     RvFlow::kPatternZapping, RvFlow::kZap, RvFlow::kCalibration, RvFlow::kCalibrationAdjustment},
    {param(eRV16_PARAM_17, 255), param(eRV16_PARAM_1, 2), param(eRV16_PARAM_1, 2), param(eRV16_PARAM_8, 6),
     param(eRV16_PARAM_8, 6), param(eRV16_PARAM_8, 6), param(eRV16_PARAM_17, 255),
     param(eRV16_PARAM_4, 0x07)},
    false,
    {param(eRV16_PARAM_20, 1), param(eRV16_PARAM_17, 511), param(eRV16_PARAM_22, 0x12D),
     param(eRV16_PARAM_21, 1), param(eRV16_PARAM_1, 1), param(eRV16_PARAM_8, 5)},
    param(eRV16_PARAM_22, 0x12D),
    {param(eRV16_PARAM_4, 0x05), param(eRV16_PARAM_6, 0x43), param(eRV16_PARAM_2, 0x10),
     param(eRV16_PARAM_24, 2)},
    eRV16_VERIFY_MODE_2,
    15,
    [] { sim_rv16_set_signal_errors(kAddressed, 0.012, -0.008, 0.006, 0.3); },
    [] { sim_rv16_set_otp(kAddressed, 16, 0x30); },
};

// RV8: an offset, gain range 1, register 4 with bits 3..0 at 5; its preset forces nothing and
// computes the new offset; register 4 and the high read level go back on every exit of the OTP
// verification, also after a failed read; register 2 holds bit 7 whatever is written.
const RvFlowSet kRv8Set{
    {RvFlow::kGainMeasurement, RvFlow::kGainAdjustment, RvFlow::kPreset, RvFlow::kOtpVerification,
     RvFlow::kPatternZapping, RvFlow::kZap, RvFlow::kCalibration, RvFlow::kCalibrationAdjustment},
    {param(eRV8_PARAM_0, 2), param(eRV8_PARAM_0, 2), param(eRV8_PARAM_18, 0x33), wholeRegister(4, 0x16),
     wholeRegister(4, 0x16), wholeRegister(4, 0x16), param(eRV8_PARAM_17, 1), param(eRV8_PARAM_4, 0x07)},
    false,
    {param(eRV8_PARAM_18, 0x5A), param(eRV8_PARAM_0, 1), param(eRV8_PARAM_17, 3), param(eRV8_PARAM_19, 2),
     wholeRegister(4, 0x15)},
    param(eRV8_PARAM_18, 0x5A),
    {param(eRV8_PARAM_4, 0x05), param(eRV8_PARAM_6, 0x43), param(eRV8_PARAM_3, 0x10)},
    eRV8_VERIFY_MODE_2,
    14,
    [] { sim_rv8_set_signal_errors(kAddressed, 0.02, -0.015, 0.012); },
    [] {
        sim_rv8_set_otp(kAddressed, 2, 0x80);
        sim_rv8_set_otp(kAddressed, 15, 0x30);
    },
};

// RV: the chip's parameters read first; direction 1, resolution 200, an offset, gain range 1,
// register 4 bits 3..0 at 5. It has no gain measurement of its own and no OTP programming of the
// image.
const RvFlowSet kRvSet{
    {RvFlow::kPreset, RvFlow::kGainAdjustment, RvFlow::kOtpVerification, RvFlow::kPatternZapping,
     RvFlow::kCalibration, RvFlow::kCalibrationAdjustment},
    {param(eRV_PARAM_16, 150), param(eRV_PARAM_0, 2), param(eRV_PARAM_10, 6), param(eRV_PARAM_10, 6),
     param(eRV_PARAM_16, 150), param(eRV_PARAM_4, 0x07)},
    true,
    {param(eRV_PARAM_19, 1), param(eRV_PARAM_16, 200), param(eRV_PARAM_17, 0x5A), param(eRV_PARAM_18, 2),
     param(eRV_PARAM_0, 1), param(eRV_PARAM_10, 5)},
    param(eRV_PARAM_17, 0x5A),
    {param(eRV_PARAM_4, 0x05), param(eRV_PARAM_6, 0x43), param(eRV_PARAM_3, 0x10)},
    1,
    14,
    [] { sim_rv_set_signal_errors(kAddressed, 0.012, -0.008, 0.006); },
    [] {},
};

const FlowLibrary kRv16Flows{&test_lines::kRv16, addLink<test_lines::kRv16>,
                             addRvImage<test_support::kRv16Calls>, addRvChips,
                             rvFlows<test_support::kRv16Calls, kRv16Set>()};
const FlowLibrary kRv8Flows{&test_lines::kRv8, addLink<test_lines::kRv8>, addRvImage<test_support::kRv8Calls>,
                            addRvChips, rvFlows<test_support::kRv8Calls, kRv8Set>()};
const FlowLibrary kRvFlows{&test_lines::kRv, addLink<test_lines::kRv>, addRvImage<test_support::kRvCalls>,
                           addRvChips, rvFlows<test_support::kRvCalls, kRvSet>()};

// ---- GX29 and GX39 --------------------------------------------------------------------------------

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
template <const LibraryCalls& C>
void addGxImage(State& s, int h) {
    s.group = "image";
    test_support::addImageParams(s, C, h);
}

/// The parameter write of a chip in SSI mode (set by the host; the line's detection read its
/// parameters), which switches it to BiSS for the write and back to SSI; the host sets BiSS mode
/// itself. `qz4Only`: the run over the ZI3V's bit-level simulation would take most of the table's
/// time.
template <const LibraryCalls& C>
Flow parameterWriteInSsi(bool qz4Only) {
    return {"ParameterWriteInSsi",
            qz4Only,
            [](int h) { return C.setParam(h, C.ssiParam, 1, test_support::kToTheChip); },
            [](int h) { return C.writeParams(h, 0); },
            nullptr,
            [](int h) { return C.setParam(h, C.ssiParam, 0, test_support::kToTheChip); },
            false};
}

/// The I2C device behind a GX29 chip.
constexpr int kI2cDevice = 0x50;

const FlowLibrary kGx29Flows{
    &test_lines::kGx29,
    nullptr,
    addGxImage<test_support::kGx29Calls>,
    addGxChips,
    {
        parameterWriteInSsi<test_support::kGx29Calls>(true),
        // Four bytes over two windows of the device, the bank register moved and given back; the
        // host's own word write moves it too. The host wrote a byte to the device first: the
        // bridge is enabled once per handle.
        {"I2cWrite", false,
         [](int h) {
             const int value = 0x11;
             return test_support::kGx29Calls.writeI2c(h, 0x10, 1, kI2cDevice, &value);
         },
         [](int h) {
             const int values[] = {0xA1, 0xB2, 0xC3, 0xD4};
             return test_support::kGx29Calls.writeI2c(h, 0x3E, 4, kI2cDevice, values);
         },
         nullptr, [](int h) { return test_lines::kGx29.writeVerified(h, 0x5C); }, true},
    },
};

const FlowLibrary kGx39Flows{
    &test_lines::kGx39,
    nullptr,
    addGxImage<test_support::kGx39Calls>,
    addGxChips,
    {parameterWriteInSsi<test_support::kGx39Calls>(false)},
};

// ---- NL -------------------------------------------------------------------------------------------

/// The multiturn raw-data object of the table's handle.
NL_Mt* nlModel = nullptr;
const LibraryCalls& nl = test_support::kNlCalls;

/// A chip with two external stages (parameter 23 = 1), 2 low bits, 1 extra bit, no repeat bits,
/// its ADI on and a multiturn length of 16, and the raw-data object made on it.
int nlModelSetUp(int h) {
    const std::pair<std::uint32_t, std::uint32_t> params[] = {
        {18, 16}, {19, 2}, {20, 3}, {21, 1}, {22, 1}, {23, 1},  {25, 1},  {26, 1},      {27, 0},
        {28, 1},  {29, 0}, {30, 1}, {31, 1}, {32, 0}, {76, 16}, {88, 16}, {117, 0x1234}};
    for (const auto& [p, value] : params) {
        if (const int r = nl.setParam(h, p, value, test_support::kReadBack); r != 0) {
            return r;
        }
    }
    nl.mtDelete(&nlModel);
    return nl.mtFromChip(h, &nlModel);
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

/// The library's register image.
void addNlImage(State& s, int h) {
    s.group = "image";
    for (std::uint32_t index = 0; index < nl.imageRegisters; ++index) {
        std::uint32_t value = 0;
        nl.getRegister(h, index, &value);
        s.add("register " + std::to_string(index), value);
    }
}

const FlowLibrary kNlFlows{
    &test_lines::kNl,
    addLink<test_lines::kNl>,
    addNlImage,
    addNlChips,
    {
        // Register 103 at the unlock value for the command.
        {"CommandUnlock", false, nlHost, [](int h) { return nl.unlockCommands(h); }, nullptr,
         [](int h) { return nl.setRegister(h, 103, 0x44, test_support::kToTheChip); }, true},
        // One stage of no low, extra or repeat bits, the frame lengths of the raw bits.
        {"MultiturnRawData", false, nlHost,
         [](int) {
             const int r = nl.mtEnableRawData(nlModel);
             const int d = nl.mtDisableRawData(nlModel);
             return r != 0 ? r : d;
         },
         nullptr, [](int h) { return nl.setParam(h, 19, 1, test_support::kToTheChip); }, true},
    },
};

}  // namespace

const FlowLibrary* const kFlowLibraries[6] = {&kRv16Flows, &kRv8Flows,  &kRvFlows,
                                              &kGx29Flows, &kGx39Flows, &kNlFlows};

void releaseFlowObjects() {
    if (nlModel != nullptr) {
        nl.mtDelete(&nlModel);
    }
}

namespace {

/// The fatal failures the running test has met so far.
int fatalFailures() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    if (test == nullptr) {
        return testing::Test::HasFatalFailure() ? 1 : 0;
    }
    int failures = 0;
    for (int i = 0; i < test->result()->total_part_count(); ++i) {
        failures += test->result()->GetTestPartResult(i).fatally_failed() ? 1 : 0;
    }
    return failures;
}

}  // namespace

testing::AssertionResult powerUpFlowLine(const FlowLibrary& library, const SimAdapter& adapter) {
    test_support::prepareForLoadedLibrary(adapter);
    library.chip->prepareAdapter(adapter);
    if (&adapter == &kZi3v) {
        kZi3v.setIdentity(0x84, 1);
    }
    sim_biss_reset();
    // The attach's own failures: a test that runs several lines may have failed one before.
    const int before = fatalFailures();
    library.chip->attachLine(kChips);
    if (fatalFailures() != before) {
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

State groupOf(const State& state, const std::string& group) {
    State s;
    for (const Value& v : state.values) {
        if (v.group == group) {
            s.values.push_back(v);
        }
    }
    return s;
}

bool hostSetting(const FlowLibrary& library, const Value& value) {
    return !(std::string(library.chip->name()) == "NL" && value.what == "register 64");
}

State settingsOnly(const FlowLibrary& library, const State& state) {
    State s;
    for (const Value& v : state.values) {
        if (hostSetting(library, v)) {
            s.values.push_back(v);
        }
    }
    return s;
}

State chipSettings(const FlowLibrary& library) {
    State all;
    library.chips(all);
    return settingsOnly(library, all);
}

int analysedCalibration(const LibraryCalls& calls, int h) {
    calls.setMagnet(kAddressed, 2.1, 0.5);
    int r = calls.activate(h);
    if (r == 0) {
        r = calls.acquire(h, 4000);
    }
    const int d = calls.deactivate(h);
    calls.setMagnet(kAddressed, 0.0, 200.5);
    if (r == 0) {
        r = d != 0 ? d : calls.analyze(h);
    }
    return r;
}

bool forcesNothing(const FlowLibrary& library, const Flow& flow) {
    const std::string name = library.chip->name();
    const std::string procedure = flow.name;
    return (name == "RV8" && procedure == "Preset") || procedure == "CalibrationAdjustment";
}

}  // namespace test_flows
