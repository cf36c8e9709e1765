// What a fault of the BiSS line at any register access of a forcing flow leaves, in the six chip
// libraries over the ZI3V, RU4Z and VO5Z: the procedures that change the host's settings for their
// own work (chip_flows.h), and the calls that meet what an earlier call forced (RV16, RV8 and RV
// over the RU4Z and VO5Z): a second activation of the addressed chip's active calibration, and
// `Close` and a selection of the same adapter with a setting held for one chip of the line and
// another chip's calibration active (held for the addressed chip and the last chip's calibration
// active, or the addressed chip's calibration active and held for the last chip). On a line of
// three chips with the middle one addressed, one register access of that chip in turn meets a fault:
//   - one that lasts: the access's answer corrupted (a write's echo: the chip took the byte; a
//     read's answer byte), then the chip busy, or gone from the line, for the rest of the call;
//   - one for that access alone: the chip busy, the header corrupted, the answer corrupted, the
//     chip gone for a moment.
// Then the faults end (the chip answers again) and one more call reaches the chip: a register read
// of it (after a count of the line whose probe of the chip met the fault, and so ended the line
// before it, the host counts again first; after a second activation the deactivation follows,
// which gives back what the first one kept); after `Close` a new handle that learns the line and
// reads the chip. Afterwards:
//   - a call that gave 0 left every chip, the image and the link as a run without a fault;
//   - one that gave a code left each chip, the image and the link as the host set them or as a run
//     without a fault (a procedure that writes many registers one by one, value by value); after
//     `Close` the addressed chip may keep what `Close` could not give back while it was gone (the
//     handle that knew it is gone), but `Close` then gives a code;
//   - the register read after it gives what it gives after a run without a fault;
//   - a selection of the adapter the handle is on selected it (0), whatever its give-backs met;
//   - no OTP cell is programmed beyond those of a run without a fault;
//   - the chip met the fault at that access (the simulated bus's log of the chip's accesses).
// The accesses: the sample of the flow tables (every one where a run has few, else the first two,
// the last ones and some spread between; fewer on the ZI3V, whose bit-level simulation makes runs
// long), six of them behind the GX selection's wait of 300 ms a run, and the first write. Where
// runs cost little, the first write takes every fault, and so does each access of a run of eight
// or fewer, else each of the first two, while the others take the two faults that last and one of
// the others, turned from one access to the next; where runs cost (the ZI3V, the GX libraries)
// each access takes one fault, turned, and the first write the two that last as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "chip_flows.h"
#include "sim/control.h"
#include "support/line_chip.h"
#include "support/line_faults.h"
#include "support/sim_adapters.h"

namespace {

using test_flows::Flow;
using test_flows::FlowLibrary;
using test_flows::forcesNothing;
using test_flows::groupOf;
using test_flows::hostSetting;
using test_flows::kAddressed;
using test_flows::kChips;
using test_flows::State;
using test_flows::Value;
using test_support::Access;
using test_support::accessesOf;
using test_support::AccessFault;
using test_support::kAccessFaults;
using test_support::LineChip;
using test_support::LineFault;
using test_support::LineHandle;
using test_support::SimAdapter;

/// The chip of the line that is not addressed whose setting is held, or whose calibration is active.
constexpr unsigned kOther = kChips - 1;

/// What a row runs: a procedure of chip_flows.h, or a call that meets what earlier calls forced.
enum class Call { procedure, secondActivation, close, select };
/// Where the setting held and the calibration active lie for `Close` and the selection.
enum class Forced { none, heldHereCalibrationThere, calibrationHereHeldThere };

struct Row {
    const FlowLibrary* library;
    /// The procedure (Call::procedure), else the flow whose host settings the row makes.
    const Flow* flow;
    Call call;
    Forced forced;
    const SimAdapter* adapter;
};

std::string nameOf(const Row& row) {
    std::string name = row.library->chip->name();
    switch (row.call) {
        case Call::procedure:
            name += std::string("_") + row.flow->name;
            break;
        case Call::secondActivation:
            name += "_SecondActivation";
            break;
        case Call::close:
        case Call::select:
            name += row.call == Call::close ? "_Close" : "_Selection";
            name += row.forced == Forced::heldHereCalibrationThere ? "_HeldHereCalibrationThere"
                                                                   : "_CalibrationHereHeldThere";
            break;
    }
    return name + "_" + row.adapter->name;
}

void PrintTo(const Row& row, std::ostream* out) {
    *out << nameOf(row);
}

const Flow* flowNamed(const FlowLibrary& library, const std::string& name) {
    for (const Flow& f : library.flows) {
        if (name == f.name) {
            return &f;
        }
    }
    return nullptr;
}

bool rvFamily(const FlowLibrary& library) {
    const std::string name = library.chip->name();
    return name == "RV16" || name == "RV8" || name == "RV";
}

// ---- What the rows compare ----------------------------------------------------------------------

constexpr unsigned kOtpCells = test_support::kRvOtpCells;

/// The OTP cells of every chip of an RV-family line, at both read levels (none for the others).
std::vector<std::uint8_t> otpCells(const FlowLibrary& library) {
    std::vector<std::uint8_t> cells;
    for (unsigned id = 0; rvFamily(library) && id < kChips; ++id) {
        const std::vector<std::uint8_t> chip = test_support::rvOtpCells(library.chip->calls, id);
        cells.insert(cells.end(), chip.begin(), chip.end());
    }
    return cells;
}

std::vector<std::string> groupsOf(const State& state) {
    std::vector<std::string> groups;
    for (const Value& v : state.values) {
        if (std::find(groups.begin(), groups.end(), v.group) == groups.end()) {
            groups.push_back(v.group);
        }
    }
    return groups;
}

/// Whether each value of `got` is one of `allowed` at its place; a failure names the others.
testing::AssertionResult eachValueOneOf(const State& got, const std::vector<const State*>& allowed) {
    for (const State* s : allowed) {
        if (s->values.size() != got.values.size()) {
            return testing::AssertionFailure() << "values of another count";
        }
    }
    testing::Message wrong;
    int wrongs = 0;
    for (std::size_t i = 0; i < got.values.size(); ++i) {
        const bool fits = std::any_of(allowed.begin(), allowed.end(), [&](const State* s) {
            return test_flows::same(got.values[i], s->values[i]);
        });
        if (!fits && ++wrongs <= 12) {
            wrong << "\n"
                  << got.values[i].group << ", " << got.values[i].what << ": "
                  << test_flows::shown(got.values[i]) << ", not " << test_flows::shown(allowed[0]->values[i])
                  << " (the host's)";
            if (allowed.size() > 1) {
                wrong << " or " << test_flows::shown(allowed[1]->values[i])
                      << " (as after a run without a fault)";
            }
        }
    }
    if (wrongs == 0) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << wrongs << " values differ:" << wrong;
}

/// Whether each bit of each value of `got` is that of one of `allowed` (a register of several
/// fields of which some went back); a failure names the values with other bits.
testing::AssertionResult eachBitOneOf(const State& got, const std::vector<const State*>& allowed) {
    testing::Message wrong;
    int wrongs = 0;
    for (std::size_t i = 0; i < got.values.size(); ++i) {
        std::int64_t other = ~std::int64_t{0};
        for (const State* s : allowed) {
            if (s->values.size() != got.values.size()) {
                return testing::AssertionFailure() << "values of another count";
            }
            other &= got.values[i].value ^ s->values[i].value;
        }
        if (other != 0 && ++wrongs <= 12) {
            wrong << "\n"
                  << got.values[i].group << ", " << got.values[i].what << ": "
                  << test_flows::shown(got.values[i]) << ", not as the host set it ("
                  << test_flows::shown(allowed[0]->values[i]) << "), nor as forced before ("
                  << test_flows::shown(allowed.back()->values[i]) << "), bit by bit";
        }
    }
    if (wrongs == 0) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << wrongs << " values differ:" << wrong;
}

/// Whether `got` is `host` or `once`, group by group (chip, image, link); a failure names the
/// values of each group that differ from the host's.
testing::AssertionResult eachGroupOneOf(const State& got, const State& host, const State& once) {
    testing::Message wrong;
    bool failed = false;
    for (const std::string& g : groupsOf(got)) {
        const State mine = groupOf(got, g);
        if (test_flows::sameState(mine, groupOf(host, g)) || test_flows::sameState(mine, groupOf(once, g))) {
            continue;
        }
        failed = true;
        const State h = groupOf(host, g);
        const State o = groupOf(once, g);
        wrong << "\n"
              << g << " neither as the host set it nor as after a run without a fault:"
              << eachValueOneOf(mine, {&h, &o}).message();
    }
    if (!failed) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << wrong;
}

/// A log around access `k`, for a failure message.
std::string logAround(const std::vector<Access>& log, std::size_t k) {
    const std::size_t first = k > 3 ? k - 3 : 0;
    const std::size_t last = std::min(log.size(), k + 4);
    std::string shown = "accesses " + std::to_string(first) + " to " + std::to_string(last) + " of " +
                        std::to_string(log.size()) + ":";
    for (std::size_t i = first; i < last; ++i) {
        shown += " " + std::to_string(i) + ": " +
                 (log[i].kind == SIM_BISS_ACCESS_READ    ? "read"
                  : log[i].kind == SIM_BISS_ACCESS_WRITE ? "write"
                                                         : "dropped") +
                 " " + std::to_string(log[i].address) + ",";
    }
    return shown;
}

// ---- The table ----------------------------------------------------------------------------------

/// What a run leaves: every chip, the image and the link (after the call that follows it), the
/// OTP cells, the call's code and the addressed chip's accesses in it.
struct Outcome {
    int code = 0;
    /// The code of the call after it (the register read, or the new handle's).
    int followed = 0;
    std::vector<Access> log;
    State state;
    std::vector<std::uint8_t> otp;
};

/// What a row starts from: the handle, the host's settings (every chip, the image and the link
/// after them), the chips and OTP cells right before the call.
struct Start {
    std::unique_ptr<LineHandle> handle;
    State host;
    State before;
    std::vector<std::uint8_t> otpBefore;
};

class FlowAccessFault : public ::testing::TestWithParam<Row> {
protected:
    void TearDown() override {
        for (unsigned id = 0; id < kChips; ++id) {
            test_support::clearLineFaults(id);
        }
        test_flows::releaseFlowObjects();
        sim_biss_reset();
    }

    const Row& row() const { return GetParam(); }
    const FlowLibrary& library() const { return *row().library; }
    const LineChip& chip() const { return *library().chip; }
    const test_support::LibraryCalls& calls() const { return chip().calls; }
    const SimAdapter& adapter() const { return *row().adapter; }
    bool whole() const { return row().call != Call::procedure || row().flow->whole; }

    State everything(int h) const {
        return test_flows::settingsOnly(library(), library().state(h, adapter()));
    }
    /// Every chip of the line, from the simulation, without traffic.
    State chips() const { return test_flows::chipSettings(library()); }

    /// Something held for the chip at `slave` (addressed by then): the OTP verification, whose first
    /// write forces register 4, run once to find that write, then again with the chip gone from
    /// the access after it on, so that its give-back fails twice. The handle addresses `slave`.
    int holdFor(int h, unsigned slave) const {
        const Flow* verification = flowNamed(library(), "OtpVerification");
        if (verification == nullptr || calls().address(h, slave) != 0) {
            return -1;
        }
        sim_biss_clear_access_log(slave);
        if (const int r = verification->run(h); r != 0) {
            return r;
        }
        const std::vector<std::size_t> written = test_support::writesIn(accessesOf(slave));
        if (written.empty()) {
            return -1;
        }
        const State before = chips();
        test_support::clearLineFaults(slave);
        sim_biss_set_lasting_fault(slave, static_cast<std::uint32_t>(written.front() + 1), 1);
        const int failed = verification->run(h);
        test_support::clearLineFaults(slave);
        if (failed == 0 || test_flows::sameState(chips(), before)) {
            ADD_FAILURE() << "nothing held for chip " << slave;
            return -1;
        }
        return 0;
    }

    /// What an earlier call forced before the row's call: 0 when it went as planned.
    int forceBefore(int h) const {
        switch (row().call) {
            case Call::procedure:
                return 0;
            case Call::secondActivation:
                return calls().activate(h);
            case Call::close:
            case Call::select:
                break;
        }
        if (row().forced == Forced::heldHereCalibrationThere) {
            if (calls().address(h, kOther) != 0) {
                return -1;
            }
            if (const int r = calls().activate(h); r != 0) {
                return r;
            }
            if (calls().address(h, kAddressed) != 0) {
                return -1;
            }
            if (const int r = calls().readParams(h); !calls().paramsRead(r)) {
                return r;
            }
            return holdFor(h, kAddressed);
        }
        if (const int r = calls().activate(h); r != 0) {
            return r;
        }
        if (const int r = holdFor(h, kOther); r != 0) {
            return r;
        }
        return calls().address(h, kAddressed);
    }

    /// From power-up: a handle that learnt the line, the host's settings made and the link read,
    /// as the flow tables start a run, then what earlier calls forced.
    Start start() const {
        Start s;
        if (!test_flows::powerUpFlowLine(library(), adapter())) {
            ADD_FAILURE() << "no line";
            return s;
        }
        s.handle = std::make_unique<LineHandle>(chip());
        if (!s.handle->opened) {
            ADD_FAILURE() << "no handle";
            s.handle.reset();
            return s;
        }
        const int h = s.handle->h;
        if (const testing::AssertionResult learnt =
                test_flows::learnFlowLine(library(), *row().flow, adapter(), h);
            !learnt) {
            ADD_FAILURE() << learnt.message();
            s.handle->close();
            s.handle.reset();
            return s;
        }
        if (row().call != Call::procedure) {
            // The last chip's read level (register 4, bits 3..0) at 5 as on the addressed chip, so
            // that the OTP verification's forcing of it shows there too.
            std::uint8_t level = 0;
            sim_biss_get_register(kOther, 4, &level);
            sim_biss_set_register(kOther, 4, static_cast<std::uint8_t>((level & 0xF0u) | 0x05u));
        }
        s.host = everything(h);
        if (const int r = forceBefore(h); r != 0) {
            ADD_FAILURE() << "what earlier calls force: " << r << " " << calls().lastError(h);
            s.handle->close();
            s.handle.reset();
            return s;
        }
        s.before = chips();
        s.otpBefore = otpCells(library());
        return s;
    }

    /// The row's call.
    int call(LineHandle& handle) const {
        switch (row().call) {
            case Call::procedure:
                return row().flow->run(handle.h);
            case Call::secondActivation:
                return calls().activate(handle.h);
            case Call::close:
                test_flows::releaseFlowObjects();
                return handle.close();
            case Call::select:
                return calls().select(handle.h, adapter());
        }
        return -1;
    }

    /// The call after it that reaches the addressed chip, and what every chip, the image and the
    /// link are then: a register read of the chip (after a second activation, the deactivation
    /// as well); after `Close` a new handle that learns the line and reads the chip.
    void follow(Start& s, Outcome& run) const {
        for (unsigned id = 0; id < kChips; ++id) {
            test_support::clearLineFaults(id);
        }
        std::uint32_t value = 0;
        if (row().call == Call::close) {
            LineHandle next(chip());
            ASSERT_TRUE(next.opened);
            const testing::AssertionResult learnt = test_flows::learnLine(library(), adapter(), next.h);
            EXPECT_TRUE(learnt) << "a new handle after Close";
            run.followed = calls().readRegister(next.h, chip().idRegister(), &value);
            run.state = everything(next.h);
            test_flows::releaseFlowObjects();
            EXPECT_EQ(next.close(), 0) << calls().lastError(next.h);
            return;
        }
        const int h = s.handle->h;
        // A count of the line whose probe of the chip met the fault ended the line before it, as
        // every count does: the host counts again.
        if (chip().slaveCount(h) <= kAddressed) {
            chip().detect(h);
            calls().address(h, kAddressed);
        }
        run.followed = calls().readRegister(h, chip().idRegister(), &value);
        if (row().call == Call::secondActivation) {
            calls().deactivate(h);
        }
        run.state = everything(h);
        test_flows::releaseFlowObjects();
        EXPECT_EQ(s.handle->close(), 0) << calls().lastError(h);
    }

    /// A run from power-up with `fault` at access `at` (none without).
    Outcome runWith(const AccessFault* fault, std::size_t at, Start* started = nullptr) const {
        Outcome run;
        Start s = start();
        if (!s.handle) {
            return run;
        }
        if (fault != nullptr) {
            test_support::putAccessFault(kAddressed, *fault, static_cast<std::uint32_t>(at));
        } else {
            test_support::clearLineFaults(kAddressed);
            sim_biss_clear_access_log(kAddressed);
        }
        run.code = call(*s.handle);
        run.log = accessesOf(kAddressed);
        test_support::clearLineFaults(kAddressed);
        run.otp = otpCells(library());
        follow(s, run);
        if (started != nullptr) {
            *started = std::move(s);
        }
        return run;
    }

    /// Whether the faulted run met its fault at access `k` of the run without a fault: the same
    /// access there, dropped where the chip took no header, and where it lasts every access after
    /// it dropped where the chip is gone.
    static testing::AssertionResult met(const Outcome& got, const Outcome& ref, std::size_t k,
                                        const AccessFault& f) {
        if (k >= got.log.size() || got.log[k].address != ref.log[k].address) {
            return testing::AssertionFailure() << "access " << k << " not met: " << logAround(got.log, k);
        }
        const bool dropped = f.fault == LineFault::kHeader || f.fault == LineFault::kVanish;
        if (got.log[k].kind != (dropped ? SIM_BISS_ACCESS_DROPPED : ref.log[k].kind)) {
            return testing::AssertionFailure()
                   << "access " << k << " not as the fault leaves it: " << logAround(got.log, k);
        }
        if (f.then == AccessFault::Then::gone) {
            for (std::size_t i = k + 1; i < got.log.size(); ++i) {
                if (got.log[i].kind != SIM_BISS_ACCESS_DROPPED) {
                    return testing::AssertionFailure()
                           << "the chip answered access " << i << " after it was gone";
                }
            }
        }
        return testing::AssertionSuccess();
    }

    /// What a faulted run left, against the host's settings, the chips right before the call and
    /// the run without a fault.
    testing::AssertionResult left(const Outcome& got, const Start& s, const Outcome& once) const {
        testing::Message wrong;
        bool failed = false;
        const auto check = [&](const testing::AssertionResult& r, const char* what) {
            if (!r) {
                failed = true;
                wrong << "\n" << what << ": " << r.message();
            }
        };
        if (row().call == Call::select) {
            check(got.code == 0 ? testing::AssertionSuccess() : testing::AssertionFailure() << got.code,
                  "the selection of the adapter the handle is on gave a code");
        }
        check(got.followed == once.followed
                  ? testing::AssertionSuccess()
                  : testing::AssertionFailure() << got.followed << ", not " << once.followed,
              "the register read of the chip after it");
        if (got.code == 0) {
            check(test_flows::sameState(got.state, once.state),
                  "gave 0, and left not what a run without a fault leaves");
        } else if (row().call == Call::close) {
            // Close gave a code: the chips the fault did not meet as the host set them, the
            // addressed one bit by bit as the host set it, as before Close or as a Close without a
            // fault left it: what Close could not give back while the chip was gone stays there.
            for (unsigned id = 0; id < kChips; ++id) {
                const std::string g = "chip " + std::to_string(id);
                const State mine = groupOf(got.state, g);
                const State h = groupOf(s.host, g);
                const State o = groupOf(once.state, g);
                const State b = groupOf(s.before, g);
                const bool asSet = test_flows::sameState(mine, h) || test_flows::sameState(mine, o);
                check(id == kAddressed ? eachBitOneOf(mine, {&h, &o, &b})
                      : asSet          ? testing::AssertionSuccess()
                                       : eachValueOneOf(mine, {&h, &o}),
                      "after Close");
            }
        } else if (whole()) {
            check(eachGroupOneOf(got.state, s.host, once.state), "gave a code");
        } else {
            check(eachValueOneOf(got.state, {&s.host, &once.state}), "gave a code");
        }
        testing::Message burnt;
        bool beyond = false;
        for (std::size_t i = 0; i < got.otp.size(); ++i) {
            if ((got.otp[i] & ~(once.otp[i] | s.otpBefore[i])) != 0) {
                beyond = true;
                burnt << " chip " << i / (2 * kOtpCells) << " cell " << i / 2 % kOtpCells << " level "
                      << i % 2 << ": 0x" << std::hex << int{got.otp[i]} << std::dec;
            }
        }
        check(beyond ? testing::AssertionFailure() << burnt : testing::AssertionSuccess(),
              "OTP cells programmed beyond a run without a fault");
        if (!failed) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure() << "code " << got.code << wrong;
    }

    /// The accesses of a run of `n` that meet faults, each with its faults.
    struct Case {
        std::size_t access;
        AccessFault fault;
    };
    std::vector<Case> cases(const std::vector<Access>& log) const {
        const int n = static_cast<int>(log.size());
        // Behind the GX selection's wait a run costs most: a sample of six.
        constexpr test_flows::Sample kGxSample{0, 6, 6, 2};
        const std::string name = library().chip->name();
        const bool gx = name == "GX29" || name == "GX39";
        std::vector<int> picked =
            test_flows::lostTransfers(n, gx ? kGxSample : test_flows::sampleOf(adapter()));
        // The GX parameter write of a chip in SSI mode gives the chip's mode word back last, as
        // the parameter write of the SSI mode sends it: as SSI writes, which no chip answers (the
        // window address, low and high, then the data, low and high). The master cannot tell
        // whether any of them landed, so a fault there is no fault a library can see: those
        // accesses are left out.
        if (gx && std::string(row().flow->name) == "ParameterWriteInSsi") {
            constexpr unsigned kWindowAddressLow = 92;
            const auto last = std::find_if(log.rbegin(), log.rend(),
                                           [](const Access& a) { return a.address == kWindowAddressLow; });
            const int ssiWritten = last == log.rend() ? n : static_cast<int>(log.rend() - last) - 1;
            std::erase_if(picked, [&](int k) { return k >= ssiWritten; });
        }
        const std::vector<std::size_t> written = test_support::writesIn(log);
        const int firstWrite = written.empty() ? -1 : static_cast<int>(written.front());
        if (firstWrite >= 0 && std::find(picked.begin(), picked.end(), firstWrite) == picked.end()) {
            picked.insert(std::upper_bound(picked.begin(), picked.end(), firstWrite), firstWrite);
        }
        // Where runs cost little, the first write takes every fault, and so does each access of a
        // run of few, else each of the first two; the others take the two faults that last and one
        // of the others, turned. Where runs cost (over the ZI3V, and behind the GX selection's
        // wait) each access takes one fault, turned, and the first write the two that last too.
        constexpr int kFew = 8;
        const bool costly = &adapter() == &test_support::kZi3v || gx;
        std::vector<Case> all;
        for (std::size_t i = 0; i < picked.size(); ++i) {
            const int k = picked[i];
            for (std::size_t f = 0; f < std::size(kAccessFaults); ++f) {
                const bool lasting = kAccessFaults[f].then != AccessFault::Then::nothing;
                const bool taken = costly
                                       ? f == i % std::size(kAccessFaults) || (k == firstWrite && lasting)
                                       : k == firstWrite || n <= kFew || k < 2 || lasting || f == 2 + i % 4;
                if (taken) {
                    all.push_back({static_cast<std::size_t>(k), kAccessFaults[f]});
                }
            }
        }
        return all;
    }
};

// A run without a fault; then, from power-up each time, a fault at one access of the addressed chip
// in it, the chip answering again, one more call reaching it, and what all that left.
TEST_P(FlowAccessFault, LeavesTheHostsSettingsOrTheFlowsResult) {
    Start ref;
    const Outcome once = runWith(nullptr, 0, &ref);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(once.code, 0) << "the run without a fault";
    ASSERT_FALSE(once.log.empty()) << "the call reached no chip";
    // The first failing case shows the fault in full; the others that fail are named.
    int failing = 0;
    for (const Case& c : cases(once.log)) {
        const Outcome got = runWith(&c.fault, c.access);
        const testing::AssertionResult atFault = met(got, once, c.access, c.fault);
        const testing::AssertionResult after = left(got, ref, once);
        if (atFault && after) {
            continue;
        }
        if (failing++ == 0) {
            ADD_FAILURE() << test_support::nameOf(c.fault) << " at access " << c.access << " ("
                          << logAround(once.log, c.access) << ")" << (atFault ? "" : "\n")
                          << atFault.message() << "\n"
                          << after.message();
        } else {
            ADD_FAILURE() << "also: " << test_support::nameOf(c.fault) << " at access " << c.access;
        }
    }
}

std::vector<Row> rows() {
    std::vector<Row> rows;
    for (const FlowLibrary* library : test_flows::kFlowLibraries) {
        for (const Flow& flow : library->flows) {
            if (forcesNothing(*library, flow)) {
                continue;
            }
            for (const SimAdapter& adapter : test_support::kSimAdapters) {
                if (library->runs(flow, adapter)) {
                    rows.push_back({library, &flow, Call::procedure, Forced::none, &adapter});
                }
            }
        }
        if (!rvFamily(*library)) {
            continue;
        }
        // The calibration runs on the RU4Z and VO5Z; the host's settings are those of its flow.
        const Flow* calibration = flowNamed(*library, "Calibration");
        for (const SimAdapter& adapter : test_support::kSimAdapters) {
            if (calibration == nullptr || !library->runs(*calibration, adapter)) {
                continue;
            }
            rows.push_back({library, calibration, Call::secondActivation, Forced::none, &adapter});
            for (const Call call : {Call::close, Call::select}) {
                for (const Forced forced :
                     {Forced::heldHereCalibrationThere, Forced::calibrationHereHeldThere}) {
                    rows.push_back({library, calibration, call, forced, &adapter});
                }
            }
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Lines, FlowAccessFault, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return nameOf(info.param); });

}  // namespace
