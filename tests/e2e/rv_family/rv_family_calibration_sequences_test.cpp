// Sequences of the calibration steps through the RV16, RV8 and RV libraries (each loaded as a host
// loads it) over the RU4Z and VO5Z, on a line of three chips with the middle one addressed:
// activations accepted and refused (a frame code the calibration does not take, a frame too long
// for its period), changes of the calibration's frame code between them, acquisitions, and the
// deactivation, one that failed among them, and the host's own settings made between them.
// Whatever came before, the deactivation gives back the host's settings: every register of every
// chip, the library's register image, and the link's clock and frame-rate codes are as the host
// last set them. Where the activation refuses before it keeps or forces anything (RV8), a
// deactivation after refused activations alone has nothing to give back: it sends what one with
// nothing active sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "rv_family_libraries.h"
#include "sim/control.h"
#include "support/line_chip.h"
#include "support/sim_adapters.h"

namespace {

using namespace rv_family;
using test_support::SimAdapter;

/// The line: three chips, the middle one addressed.
constexpr unsigned kChips = 3;
constexpr unsigned kAddressed = 1;
/// The host's frame-rate code of its position reads, and the one it changes to in the middle of a
/// sequence.
constexpr std::uint32_t kHostFrameRate = 77;
constexpr std::uint32_t kChangedFrameRate = 66;
/// Frame codes of the calibration: one that fits, one the RV16 and RV8 refuse for a calibration,
/// and one whose period (2 µs) no frame fits.
constexpr std::int32_t kFits = 49;
constexpr std::int32_t kFreeRunning = 124;
constexpr std::int32_t kTooShort = 1;
constexpr std::uint32_t kSamples = 256;
/// Another chip of the line, and the host's second clock code.
constexpr unsigned kOther = 2;
constexpr std::uint32_t kChangedClock = 5;
/// The position a preset asks for: one every library takes.
constexpr std::uint32_t kPresetPosition = 100;

/// A host setting of a parameter, made with read-back before the sequence.
using HostParam = ParamValue;

/// One library as this table drives it.
struct ChipLibrary {
    const LibraryCalls* calls;
    /// The host's settings of the parameters the calibration forces, each different from its
    /// calibration value; and the host's frame-rate code.
    std::vector<HostParam> hostParams;
    /// The activation's codes for a frame code the calibration refuses and for a frame too long.
    int refusedCode;
    int tooLongCode;
    /// The deactivation's code when no activation is left to give back.
    int nothingActiveCode;
    /// Whether the activation checks the calibration's timing before it keeps or forces anything
    /// (RV8): a deactivation after refused activations alone has nothing to give back, and sends
    /// what one with nothing active sends.
    bool refusalKeepsNothing;
    /// A parameter the calibration forces and a second host value of it, which the host sets in
    /// the middle of a sequence.
    HostParam changed;
    /// The parameters that share a register with a forced one without being forced themselves.
    std::vector<std::uint32_t> neighbours;
    /// The registers of the position offset a preset sets.
    std::vector<std::uint32_t> offsetRegisters;
};

const ChipLibrary kRv16{
    &kRv16Calls,
    // Calibration values: 1, 0, 0, 0, 1023, 1.
    {{eRV16_PARAM_3, 0},
     {eRV16_PARAM_21, 1},
     {eRV16_PARAM_22, 0x123},
     {eRV16_PARAM_20, 1},
     {eRV16_PARAM_17, 511},
     {eRV16_PARAM_9, 0}},
    eRV16_CAL_INVALID_FREQUENCY,
    eRV16_CAL_FAILED,
    eRV16_INVALID_PARAMETER,
    false,
    {eRV16_PARAM_22, 0x200},
    {eRV16_PARAM_2, eRV16_PARAM_8, eRV16_PARAM_10, eRV16_PARAM_11, eRV16_PARAM_18, eRV16_PARAM_19,
     eRV16_PARAM_23},
    {8, 9},
};

const ChipLibrary kRv8{
    &kRv8Calls,
    // Calibration values: 1, 0, 0, 0, 0.
    {{eRV8_PARAM_2, 0}, {eRV8_PARAM_19, 2}, {eRV8_PARAM_18, 0x5A}, {eRV8_PARAM_20, 1}, {eRV8_PARAM_17, 3}},
    eRV8_CAL_INVALID_FREQUENCY,
    eRV8_CAL_SENSOR_ERROR,
    eRV8_OK,  // the RV8's deactivation only reads the status then
    true,
    {eRV8_PARAM_18, 0x33},
    {eRV8_PARAM_3, eRV8_PARAM_21, eRV8_PARAM_22, eRV8_PARAM_23, eRV8_PARAM_24, eRV8_PARAM_25},
    {7},
};

const ChipLibrary kRv{
    &kRvCalls,
    // Calibration values: 1, 0, 0, 0, 130.
    {{eRV_PARAM_2, 0}, {eRV_PARAM_18, 2}, {eRV_PARAM_17, 0x5A}, {eRV_PARAM_19, 1}, {eRV_PARAM_16, 200}},
    eRV_OK,  // the RV takes the free-running frame codes for a calibration
    eRV_CAL_FAILED,
    eRV_INVALID_PARAMETER,
    false,
    {eRV_PARAM_17, 0x33},
    {eRV_PARAM_3, eRV_PARAM_20, eRV_PARAM_21, eRV_PARAM_22, eRV_PARAM_23},
    {7},
};

/// A step of a sequence.
enum class Step {
    kFits,         ///< the calibration's frame code set to one that fits
    kFreeRunning,  ///< ... to a free-running one
    kTooShort,     ///< ... to one whose period no frame fits
    kActivate,
    kAcquire,
    kDeactivate,
    /// The deactivation with every USB write lost: a code; the calibration ends, and what did not
    /// go back is held for the chip.
    kDeactivateLost,
    /// The host sets a forced parameter (`ChipLibrary::changed`) and its frame-rate code anew.
    kHostSets,
    /// The host sets its clock code (configuration value) anew.
    kClockSets,
    /// The host sets each parameter that shares a register with a forced one to a value of its own
    /// (its lowest bit turned over), with read-back.
    kNeighboursSet,
    /// The host presets the addressed chip's position: its new offset is the host's.
    kPreset,
    /// The host addresses the chip at another slave and reads its parameters; or the first chip
    /// again.
    kAddressOther,
    kAddressBack,
};

struct Sequence {
    const char* name;
    std::vector<Step> steps;
};

const Sequence kSequences[] = {
    {"ActivatedAgainAtAnotherRate",
     {Step::kActivate, Step::kAcquire, Step::kFits, Step::kActivate, Step::kAcquire, Step::kDeactivate}},
    {"RefusedRateThenCorrected",
     {Step::kFreeRunning, Step::kActivate, Step::kFits, Step::kActivate, Step::kAcquire, Step::kDeactivate}},
    {"FrameTooLongThenCorrected",
     {Step::kTooShort, Step::kActivate, Step::kFits, Step::kActivate, Step::kAcquire, Step::kDeactivate}},
    {"AcceptedThenRefused",
     {Step::kActivate, Step::kAcquire, Step::kTooShort, Step::kActivate, Step::kFreeRunning, Step::kActivate,
      Step::kDeactivate}},
    {"RefusedTwice",
     {Step::kTooShort, Step::kActivate, Step::kFreeRunning, Step::kActivate, Step::kDeactivate}},
    {"DeactivatedTwice", {Step::kActivate, Step::kAcquire, Step::kDeactivate, Step::kDeactivate}},
    // What the host sets between a refused activation and the next activation or deactivation,
    // and after a deactivation that failed, is what the deactivation leaves.
    {"RefusedThenHostSets", {Step::kTooShort, Step::kActivate, Step::kHostSets, Step::kDeactivate}},
    {"RefusedRateThenHostSetsThenActivated",
     {Step::kFreeRunning, Step::kActivate, Step::kHostSets, Step::kFits, Step::kActivate, Step::kAcquire,
      Step::kDeactivate}},
    {"FailedDeactivationThenHostSets",
     {Step::kActivate, Step::kAcquire, Step::kDeactivateLost, Step::kHostSets, Step::kActivate,
      Step::kDeactivate}},
    // A host write during the calibration replaces what is kept of what it wrote, and only that:
    // the clock code, and every parameter beside a forced one in its register.
    {"ActivatedThenClockSet", {Step::kActivate, Step::kClockSets, Step::kAcquire, Step::kDeactivate}},
    {"ActivatedThenNeighboursSet",
     {Step::kActivate, Step::kNeighboursSet, Step::kAcquire, Step::kDeactivate}},
    // A preset between a refused activation and the next activation or deactivation: its offset
    // is the host's.
    {"RefusedThenPreset", {Step::kTooShort, Step::kActivate, Step::kPreset, Step::kDeactivate}},
    {"RefusedThenPresetThenActivated",
     {Step::kTooShort, Step::kActivate, Step::kPreset, Step::kFits, Step::kActivate, Step::kAcquire,
      Step::kDeactivate}},
    // The deactivation gives each chip's kept settings back into that chip, whichever one is
    // addressed: also after a failed one, followed by another chip's own calibration.
    {"DeactivatedWithAnotherChipAddressed",
     {Step::kActivate, Step::kAcquire, Step::kAddressOther, Step::kDeactivate, Step::kAddressBack}},
    {"FailedDeactivationThenAnotherChipsCalibration",
     {Step::kActivate, Step::kAcquire, Step::kDeactivateLost, Step::kAddressOther, Step::kActivate,
      Step::kAcquire, Step::kDeactivate, Step::kAddressBack}},
};

const SimAdapter kQz4Adapters[] = {test_support::kRu4z, test_support::kVo5z};

struct Row {
    const ChipLibrary* library;
    SimAdapter adapter;
    const Sequence* sequence;
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.library->calls->name << " over " << row.adapter.name << ": " << row.sequence->name;
}

/// What the host set and the tables compare: every register of every chip on the line, the
/// library's image, the link's codes in the library and in the master.
struct HostState {
    std::vector<std::uint8_t> chips;
    std::vector<std::uint32_t> image;
    std::array<std::uint32_t, 2> linkConfig{};
    test_support::MasterTiming master;
};

/// Every USB write to the adapter lost from now on (`lost`), or none.
void loseEveryWrite(bool lost) {
    sim_usb_fail_out(test_support::sim_adapters::usbAdapter, lost ? -1 : 0, lost ? 1000000 : 0);
}

class CalibrationSequence : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        const SimAdapter& adapter = GetParam().adapter;
        sim_biss_reset();
        test_support::prepareForLoadedLibrary(adapter);
        if (lib.calls->prepareAdapter != nullptr) {
            lib.calls->prepareAdapter(adapter);
        }
        for (unsigned id = 0; id < kChips; ++id) {
            ASSERT_EQ(lib.calls->attachChip(id), 0);
        }
        ASSERT_EQ(lib.calls->open(&h), 0);
        // The line (three chips, the middle one addressed), told before the selection.
        ASSERT_EQ(tellLine(*lib.calls, h, kChips), 0) << lib.calls->lastError(h);
        ASSERT_EQ(lib.calls->address(h, kAddressed), 0) << lib.calls->lastError(h);
        ASSERT_EQ(lib.calls->select(h, adapter), 0) << lib.calls->lastError(h);
        const int read = readParamsCounting(*lib.calls, h);
        ASSERT_TRUE(read == 0 || read == 20 || read == 24 || read == 25) << lib.calls->lastError(h);
        for (const HostParam& p : lib.hostParams) {
            ASSERT_EQ(lib.calls->setParam(h, p.id, p.value, test_support::kReadBack), 0)
                << "parameter " << p.id << ": " << lib.calls->lastError(h);
        }
        ASSERT_EQ(lib.calls->setLinkCode(h, kFrameRate, kHostFrameRate), 0) << lib.calls->lastError(h);
    }

    /// The host's settings as the sequence must leave them: those of the set-up, or with the
    /// host's change in the middle those after it (made, taken and undone here).
    HostState expected() {
        const std::vector<Step>& steps = GetParam().sequence->steps;
        const auto has = [&steps](Step step) {
            return std::find(steps.begin(), steps.end(), step) != steps.end();
        };
        std::uint32_t old = 0;
        for (const HostParam& p : lib.hostParams) {
            old = p.id == lib.changed.id ? p.value : old;
        }
        const std::uint32_t clock = lib.calls->linkCodes(h)[kClock];
        EXPECT_NE(clock, kChangedClock);
        const std::vector<HostParam> neighbours = neighbourValues();
        if (has(Step::kHostSets)) {
            EXPECT_EQ(hostSets(lib.changed.value, kChangedFrameRate), 0) << lib.calls->lastError(h);
        }
        if (has(Step::kClockSets)) {
            EXPECT_EQ(lib.calls->setLinkCode(h, kClock, kChangedClock), 0) << lib.calls->lastError(h);
        }
        if (has(Step::kNeighboursSet)) {
            EXPECT_EQ(setNeighbours(true), 0) << lib.calls->lastError(h);
        }
        const HostState changed = state();
        if (has(Step::kHostSets)) {
            EXPECT_EQ(hostSets(old, kHostFrameRate), 0) << lib.calls->lastError(h);
        }
        EXPECT_EQ(lib.calls->setLinkCode(h, kClock, clock), 0) << lib.calls->lastError(h);
        EXPECT_EQ(setNeighbours(false), 0) << lib.calls->lastError(h);
        EXPECT_EQ(neighbourValues().size(), neighbours.size());
        return changed;
    }
    /// The host's values of the neighbours of the forced parameters.
    std::vector<HostParam> neighbourValues() {
        std::vector<HostParam> values;
        for (const std::uint32_t id : lib.neighbours) {
            std::uint64_t value = 0;
            EXPECT_EQ(lib.calls->getParam(h, id, &value), 0);
            values.push_back({id, static_cast<std::uint32_t>(value)});
        }
        return values;
    }
    /// Each neighbour with its lowest bit turned over (`changed`), or as set up.
    int setNeighbours(bool changed) {
        if (changed) {
            setUpNeighbours_ = neighbourValues();
        }
        for (const HostParam& p : setUpNeighbours_) {
            if (const int r =
                    lib.calls->setParam(h, p.id, changed ? p.value ^ 1u : p.value, test_support::kReadBack);
                r != 0) {
                return r;
            }
        }
        return 0;
    }
    int hostSets(std::uint32_t value, std::uint32_t frameRate) {
        const int r = lib.calls->setParam(h, lib.changed.id, value, test_support::kReadBack);
        return r != 0 ? r : lib.calls->setLinkCode(h, kFrameRate, frameRate);
    }
    void TearDown() override {
        EXPECT_EQ(lib.calls->close(h), 0);
        sim_biss_reset();
    }

    /// The host's state as it is now, after a position read that puts the link's codes into the
    /// master.
    HostState state() {
        HostState s;
        EXPECT_EQ(lib.calls->readSens(h), 0) << lib.calls->lastError(h);
        s.master = test_support::masterTiming(GetParam().adapter);
        s.linkConfig = lib.calls->linkCodes(h);
        for (unsigned id = 0; id < kChips; ++id) {
            for (std::uint32_t address = 0; address < 128; ++address) {
                std::uint8_t value = 0;
                sim_biss_get_register(id, static_cast<std::uint8_t>(address), &value);
                s.chips.push_back(test_support::changesItself(address) ? 0 : value);
            }
        }
        for (std::uint32_t address = 0; address < 128; ++address) {
            s.image.push_back(test_support::changesItself(address) ? 0 : lib.calls->image(h, address));
        }
        return s;
    }

    const ChipLibrary& lib = *GetParam().library;
    int h = 0;
    std::vector<HostParam> setUpNeighbours_;
};

// The row's sequence from the host's settings, each step with the code it must give, then the
// state against the host's.
TEST_P(CalibrationSequence, TheDeactivationGivesBackTheHostsSettings) {
    ASSERT_EQ(state().linkConfig[0], kHostFrameRate);
    const HostState host = expected();

    std::int32_t frameCode = 99;  // the calibration's by default
    bool activated = false;       // since the last deactivation
    bool forced = false;          // by an activation since the last deactivation
    // Where a refused activation keeps nothing: the USB writes of a deactivation that follows a
    // position read (which leaves the link set up for it, whatever came before), and of one with
    // nothing active.
    const SimAdapter& adapter = GetParam().adapter;
    const auto deactivationWrites = [&](int expected) {
        EXPECT_EQ(lib.calls->readSens(h), 0) << lib.calls->lastError(h);
        adapter.clearCounters();
        EXPECT_EQ(lib.calls->deactivate(h), expected) << lib.calls->lastError(h);
        return adapter.traffic().writes;
    };
    // (The first position read after the set-up leaves the link set up another way: the second
    // deactivation gives the figure every later one sends.)
    std::uint64_t idleDeactivation = 0;
    for (int k = 0; k < 2 && lib.refusalKeepsNothing; ++k) {
        idleDeactivation = deactivationWrites(lib.nothingActiveCode);
    }
    std::vector<std::uint32_t> presetOffset;
    for (const Step step : GetParam().sequence->steps) {
        switch (step) {
            case Step::kFits:
            case Step::kFreeRunning:
            case Step::kTooShort:
                frameCode = step == Step::kFits          ? kFits
                            : step == Step::kFreeRunning ? kFreeRunning
                                                         : kTooShort;
                ASSERT_EQ(lib.calls->setCalCode(h, kFrameRate, frameCode), 0) << lib.calls->lastError(h);
                break;
            case Step::kActivate: {
                SCOPED_TRACE(testing::Message() << "activation at frame code " << frameCode);
                const int expected = frameCode == kFreeRunning ? lib.refusedCode
                                     : frameCode == kTooShort  ? lib.tooLongCode
                                                               : 0;
                EXPECT_EQ(lib.calls->activate(h), expected) << lib.calls->lastError(h);
                activated = true;
                forced = forced || expected == 0 || !lib.refusalKeepsNothing;
                break;
            }
            case Step::kAcquire:
                EXPECT_EQ(lib.calls->acquire(h, kSamples), 0) << lib.calls->lastError(h);
                break;
            case Step::kDeactivate:
                if (lib.refusalKeepsNothing && !forced) {
                    EXPECT_EQ(deactivationWrites(activated ? 0 : lib.nothingActiveCode), idleDeactivation)
                        << "a deactivation after refused activations alone gave something back";
                } else {
                    EXPECT_EQ(lib.calls->deactivate(h), activated ? 0 : lib.nothingActiveCode)
                        << lib.calls->lastError(h);
                }
                activated = false;
                forced = false;
                break;
            case Step::kDeactivateLost:
                loseEveryWrite(true);
                EXPECT_NE(lib.calls->deactivate(h), 0);
                loseEveryWrite(false);
                activated = false;
                forced = false;
                break;
            case Step::kHostSets:
                ASSERT_EQ(hostSets(lib.changed.value, kChangedFrameRate), 0) << lib.calls->lastError(h);
                break;
            case Step::kClockSets:
                ASSERT_EQ(lib.calls->setLinkCode(h, kClock, kChangedClock), 0) << lib.calls->lastError(h);
                break;
            case Step::kNeighboursSet:
                ASSERT_EQ(setNeighbours(true), 0) << lib.calls->lastError(h);
                break;
            case Step::kPreset: {
                ASSERT_EQ(lib.calls->presetPos(h, kPresetPosition), 0) << lib.calls->lastError(h);
                presetOffset.clear();
                for (const std::uint32_t address : lib.offsetRegisters) {
                    presetOffset.push_back(lib.calls->image(h, address));
                }
                break;
            }
            case Step::kAddressOther:
            case Step::kAddressBack: {
                ASSERT_EQ(lib.calls->address(h, step == Step::kAddressOther ? kOther : kAddressed), 0);
                const int read = readParamsCounting(*lib.calls, h);
                ASSERT_TRUE(read == 0 || read == 20 || read == 24 || read == 25) << lib.calls->lastError(h);
                break;
            }
        }
    }
    // A preset's offset is the host's from then on, in the addressed chip and the image.
    HostState wanted = host;
    for (std::size_t k = 0; k < presetOffset.size(); ++k) {
        const std::uint32_t address = lib.offsetRegisters[k];
        wanted.chips[kAddressed * 128 + address] = static_cast<std::uint8_t>(presetOffset[k]);
        wanted.image[address] = presetOffset[k];
    }

    const HostState after = state();
    for (unsigned id = 0; id < kChips; ++id) {
        for (std::uint32_t address = 0; address < 128; ++address) {
            const std::size_t i = id * 128 + address;
            EXPECT_EQ(after.chips[i], wanted.chips[i]) << "chip " << id << ", register " << address;
        }
    }
    for (std::uint32_t address = 0; address < 128; ++address) {
        EXPECT_EQ(after.image[address], wanted.image[address]) << "image register " << address;
    }
    EXPECT_EQ(after.linkConfig, wanted.linkConfig) << "frame-rate and clock codes";
    EXPECT_EQ(after.master, wanted.master);
}

std::vector<Row> rows() {
    std::vector<Row> rows;
    for (const ChipLibrary* library : {&kRv16, &kRv8, &kRv}) {
        for (const SimAdapter& adapter : kQz4Adapters) {
            for (const Sequence& sequence : kSequences) {
                rows.push_back({library, adapter, &sequence});
            }
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(LibrariesAndAdapters, CalibrationSequence, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.library->calls->name) + "_" +
                                    info.param.adapter.name + "_" + info.param.sequence->name;
                         });

}  // namespace
