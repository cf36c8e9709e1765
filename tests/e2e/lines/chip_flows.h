// The procedures that change a host's settings for their own work and give them back, in all six
// chip libraries on the BiSS adapters each drives, as the tables of failed procedures run them: a
// line of three chips with the middle one addressed, the host's settings made, the procedure run.
// With them what the tables compare after a run: every register of every chip, the library's
// register image and the link.
//   RV16, RV8, RV  position preset, gain measurement and adjustment, the OTP verification, the
//                  zapping of a pattern, the zap run (RV16, RV8), and on the RU4Z and VO5Z the
//                  calibration (activation, acquisition, deactivation) and its adjustment;
//   GX29, GX39     the parameter write of a chip in SSI mode (which switches it to BiSS and back),
//                  GX29's I2C write (which moves the bank register and gives it back);
//   NL             the command unlock (register 103 given back) and the multiturn raw-data mode.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/compared_state.h"
#include "support/line_chip.h"
#include "support/loaded_library.h"
#include "support/sim_adapters.h"

namespace test_flows {

using test_support::LineChip;
using test_support::SimAdapter;

/// The line: three chips, the middle one addressed.
inline constexpr unsigned kChips = 3;
inline constexpr unsigned kAddressed = 1;

// ---- The lost transfers of a run ------------------------------------------------------------------

/// Lost transfers of a run: every one where a run has no more than its sample, else the first two
/// (where the procedure changes the host's settings), the last ones (where it gives them back) and
/// the rest of the sample spread between. The sample: as many transfers as a budget allows, within
/// limits; the ZI3V, whose bit-level simulation makes a run costly (the pattern zapping sends some
/// 2000 writes there), gets a smaller one than the RU4Z and VO5Z.
struct Sample {
    int budget;
    int least;
    int most;
    /// Of them, the last transfers of the run (at most half of the sample but the first two).
    int last;
};
inline constexpr Sample kZi3vSample{3000, 6, 10, 4};
inline constexpr Sample kQz4Sample{20000, 8, 40, 24};

inline const Sample& sampleOf(const SimAdapter& adapter) {
    return adapter.interfaceNumber == test_support::kZi3v.interfaceNumber ? kZi3vSample : kQz4Sample;
}

/// The transfers of a run of `transfers` to lose, by their index from 0, in order.
std::vector<int> lostTransfers(int transfers, const Sample& sample);

// ---- What the tables compare ----------------------------------------------------------------------

using test_support::same;
using test_support::sameState;
using test_support::shown;
using test_support::State;
using test_support::Value;

// ---- The flows ------------------------------------------------------------------------------------

/// One procedure of one library as a host runs it.
struct Flow {
    const char* name;
    /// Only over the RU4Z and VO5Z: the calibration's acquisition; the zap run and GX29's parameter
    /// write, whose runs over the ZI3V's bit-level simulation (some 5000 and 28000 writes) would
    /// take most of the tables' time for the same give-back.
    bool qz4Only;
    /// What the host set before, on the learnt line (the line's first chip count known, slave 1
    /// addressed, parameters read); 0 when all went well.
    int (*setUp)(int h);
    /// The procedure; its code.
    int (*run)(int h);
    /// Brings the start back before the next run, for a procedure that does not end where it
    /// started (null: it does).
    int (*restart)(int h);
    /// The host's own write to the chip of a new value of a setting the procedure changes for its
    /// work (or, where it changes none, of the one it computes); its code.
    int (*hostWrite)(int h);
    /// Whether the procedure's change is one: a run that fails leaves each chip, the image and the
    /// link as before it or as one run without a failure leaves them, never a part of each. Not so
    /// for the procedures that write many registers one by one (a parameter write, the zapping).
    bool whole;
};

/// One library: its line adapter (and through it the library's calls), what the tables compare,
/// and its procedures.
struct FlowLibrary {
    const LineChip* chip;
    /// The link as the library sets it up for the host's position reads: a position read and the
    /// master's clock and frame-rate codes (null: not compared).
    void (*link)(State& state, int h, const SimAdapter& adapter);
    /// The library's image (and configuration values), without any traffic.
    void (*image)(State& state, int h);
    /// Every register of every chip of the line, from the simulation.
    void (*chips)(State& state);
    std::vector<Flow> flows;

    /// The link, the image and the chips.
    State state(int h, const SimAdapter& adapter) const;
    /// Whether the flow runs on the adapter.
    bool runs(const Flow& flow, const SimAdapter& adapter) const;
};

/// The six libraries: RV16, RV8, RV, GX29, GX39, NL.
extern const FlowLibrary* const kFlowLibraries[6];

/// What a table of a library's flows made beside the handle (NL's multiturn raw-data object),
/// released: the end of each run of a flow.
void releaseFlowObjects();

/// The adapter as powered up, a fresh line of the library's chips on the bus; a QZ3 of version 0x84
/// on the ZI3V, whose sensor set-up clears no memory banks.
[[nodiscard]] testing::AssertionResult powerUpFlowLine(const FlowLibrary& library, const SimAdapter& adapter);

/// The handle learns the line (the slave count told or detected) with the middle chip addressed.
[[nodiscard]] testing::AssertionResult learnLine(const FlowLibrary& library, const SimAdapter& adapter,
                                                 int h);

/// The handle learns the line (learnLine), and the host makes the flow's settings.
[[nodiscard]] testing::AssertionResult learnFlowLine(const FlowLibrary& library, const Flow& flow,
                                                     const SimAdapter& adapter, int h);

// ---- What the fault tables share ------------------------------------------------------------------

/// The values of `state` of the group `group` ("chip 1", "image", ...).
State groupOf(const State& state, const std::string& group);

/// Whether a value of a chip is a setting of the host's: NL's bank register (register 64), which
/// every banked access moves, is the library's.
bool hostSetting(const FlowLibrary& library, const Value& value);
/// `state` without the values that are no host settings (hostSetting).
State settingsOnly(const FlowLibrary& library, const State& state);
/// Every chip of the line, from the simulation without traffic: the host's settings in them.
State chipSettings(const FlowLibrary& library);

/// A calibration of the addressed chip (activation, acquisition, deactivation) with its magnet
/// turning for the acquisition and at rest again, then analysed: the first code.
int analysedCalibration(const test_support::LibraryCalls& calls, int h);

/// Whether a procedure forces nothing that it gives back when it goes right: RV8's preset, which
/// computes the new offset from the position as the chip reads it, and the calibration's
/// adjustment, which gives back only what a part-way failure left.
bool forcesNothing(const FlowLibrary& library, const Flow& flow);

}  // namespace test_flows
