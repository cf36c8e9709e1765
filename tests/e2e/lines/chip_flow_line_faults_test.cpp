// What a fault on the BiSS line at a give-back leaves: the procedures of RV16, RV8, RV and NL that
// force host settings for their own work (chip_flows.h), on a line of three chips with the middle
// one addressed, over the ZI3V, RU4Z and VO5Z, with the addressed chip failing one write that gives
// a setting back. The faults are the line's, not the adapter's: the chip busy for a moment (no start
// bit within the master's wait), the header of the access corrupted on the line, the answer
// corrupted (the echo of a written bit flipped: the write landed, the master saw it go wrong), the
// chip gone from the line for a moment, and the chip gone for good. None of them tells the master
// whether the write landed, so each leaves the setting owed to the chip it was taken from:
//   - once, on the give-back write alone: the write is tried again at once and goes through; the
//     procedure gives 0, every chip, the image and the link are as after a run without a fault,
//     and the next call finds nothing held;
//   - on the write and its retry: the procedure gives a code, the image shows the host's values,
//     a call to another chip writes nothing there, the next call that reaches the chip gives the
//     setting back first; where that give-back meets the fault again, the call gives a code, does
//     nothing else and the setting stays held (where the chip's answer to the call's read is
//     corrupted instead, the call gives a code with the setting back); a later call gives it back,
//     and afterwards every chip, the image and the link are as after a run without a fault;
//   - gone for good from the give-back on: the procedure and the next call to the chip give codes,
//     another chip gets nothing written, Close gives a code and still closes and frees the adapter
//     for a new handle.
// The give-back writes of a procedure are found from a run without a fault and the addressed chip's
// register accesses in it (the simulated bus logs them): from the last write on, back to the last
// one that moves a bit of a host setting away from the host's value (the procedure's last forcing,
// or its own result), the writes that change the register they start at and change bits only back
// to the values they had before the procedure, the last write of each register among them (where one
// before it fails, the later one, which writes the whole register from the host's values, makes it
// good, and nothing is left owed). What each write changed, the chip tells after runs cut short
// there (the chip gone from the line from that access on). A fault is then put on exactly that
// access (the accesses before it are the same in every run). Over the ZI3V, whose bit-level
// simulation makes runs long, the give-back writes are those of the RU4Z run at the same register
// and turn, and each procedure takes one kind of row with one fault at one of them, turned from one
// procedure to the next; the RU4Z and the VO5Z take a sample of a procedure's give-back writes each
// and, in each kind of row, half the faults at each write, dealt so that every fault meets both.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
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
using test_flows::State;
using test_flows::Value;
using test_support::Access;
using test_support::accessesOf;
using test_support::kLineFaults;
using test_support::kRu4z;
using test_support::kVo5z;
using test_support::kZi3v;
using test_support::LineChip;
using test_support::LineFault;
using test_support::LineHandle;
using test_support::metAt;
using test_support::nameOf;
using test_support::shownLog;
using test_support::SimAdapter;
using test_support::writes;

/// The other chip a row addresses: the last of the line.
constexpr unsigned kOtherSlave = test_flows::kChips - 1;
/// What a register read's output holds before the read: a read that fails leaves it.
constexpr std::uint32_t kMark = 0xA5A5A5A5u;

// ---- The faults ---------------------------------------------------------------------------------

/// Every fault of the addressed chip off, the chip on the line.
void clearFaults() {
    test_support::clearLineFaults(kAddressed);
}

/// `fault` on the addressed chip's register accesses `first` to `first + count - 1` from now on.
void putFault(LineFault fault, std::uint32_t first, std::uint32_t count) {
    test_support::putLineFault(kAddressed, fault, first, count);
}

void clearLogs() {
    for (unsigned id = 0; id < test_flows::kChips; ++id) {
        sim_biss_clear_access_log(id);
    }
}

// ---- What the rows compare ------------------------------------------------------------------------

const std::string kAddressedChip = "chip " + std::to_string(kAddressed);

/// Whether each value of `got` is the one of `once` or of `forced`; a failure names the others.
testing::AssertionResult eachAsOnceOrForced(const State& got, const State& once, const State& forced) {
    if (got.values.size() != once.values.size() || got.values.size() != forced.values.size()) {
        return testing::AssertionFailure() << "values of another count";
    }
    testing::Message wrong;
    int wrongs = 0;
    for (std::size_t i = 0; i < got.values.size(); ++i) {
        if (!test_flows::same(got.values[i], once.values[i]) &&
            !test_flows::same(got.values[i], forced.values[i]) && ++wrongs <= 24) {
            wrong << "\n"
                  << got.values[i].group << ", " << got.values[i].what << ": "
                  << test_flows::shown(got.values[i]) << ", not " << test_flows::shown(once.values[i])
                  << " (as after a run without a fault) or " << test_flows::shown(forced.values[i])
                  << " (forced)";
        }
    }
    if (wrongs == 0) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << wrongs << " values differ:" << wrong;
}

/// The addressed chip of an RV-family line in a field where the gain range the gain adjustment
/// finds (2) is not the host's (1): the adjustment's own write of that range is then told from a
/// give-back.
void inStrongField(const FlowLibrary& library) {
    const std::string name = library.chip->name();
    constexpr double kStrength = 230.0;
    if (name == "RV16") {
        sim_rv16_set_field_strength(kAddressed, kStrength);
    } else if (name == "RV8") {
        sim_rv8_set_field_strength(kAddressed, kStrength);
    } else if (name == "RV") {
        sim_rv_set_field_strength(kAddressed, kStrength);
    }
}

// ---- The rows -----------------------------------------------------------------------------------

struct Row {
    const FlowLibrary* library;
    const Flow* flow;
    const SimAdapter* adapter;
    /// The procedure's turn among those that run on the ZI3V: which kind of row, which give-back
    /// write and which fault it takes there.
    std::size_t turn;
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.library->chip->name() << " " << row.flow->name << " on the " << row.adapter->name;
}

/// One write of a procedure that gives a setting back: its access (from 0) among the addressed
/// chip's in a run without a fault, the register it starts at, the turn of that write among the
/// run's writes there, and the chip's values right before it (the forced ones).
struct GiveBack {
    std::size_t access;
    unsigned address;
    int turn;
    State forced;
};

/// What a run of the procedure without a fault gives, and its give-back writes.
struct Reference {
    std::vector<Access> log;
    /// Every chip right before the procedure.
    State before;
    /// The image right before the procedure.
    State imageBefore;
    /// Every chip and the image right after the procedure.
    State chips;
    State image;
    /// The link, the image and every chip after a position read that follows.
    State state;
    std::vector<GiveBack> giveBacks;
};

/// Of `n` give-back writes, the ones a row takes: all of them up to `most`, else spread over them,
/// from the first to the last on the RU4Z, between those on the VO5Z.
std::vector<std::size_t> sampled(std::size_t n, std::size_t most, const SimAdapter& adapter) {
    std::vector<std::size_t> picked;
    for (std::size_t i = 0; i < std::min(n, most); ++i) {
        if (n <= most) {
            picked.push_back(i);
        } else if (&adapter == &kVo5z) {
            picked.push_back((2 * i + 1) * n / (2 * most));
        } else {
            picked.push_back(i * (n - 1) / (most - 1));
        }
    }
    return picked;
}

class FlowGiveBackFault : public ::testing::TestWithParam<Row> {
protected:
    void TearDown() override {
        clearFaults();
        test_flows::releaseFlowObjects();
        sim_biss_reset();
    }

    const FlowLibrary& library() const { return *GetParam().library; }
    const LineChip& chip() const { return *library().chip; }
    const Flow& flow() const { return *GetParam().flow; }
    const SimAdapter& adapter() const { return *GetParam().adapter; }
    bool zi3v() const { return &adapter() == &kZi3v; }

    /// From power-up on `on`: a handle that learnt the line, the host's settings made and the link
    /// read, as the flow tables start a run.
    std::unique_ptr<LineHandle> start(const SimAdapter& on) const {
        if (!test_flows::powerUpFlowLine(library(), on)) {
            ADD_FAILURE() << "no line";
            return nullptr;
        }
        auto handle = std::make_unique<LineHandle>(chip());
        if (!handle->opened) {
            ADD_FAILURE() << "no handle";
            return nullptr;
        }
        if (const testing::AssertionResult learnt =
                test_flows::learnFlowLine(library(), flow(), on, handle->h);
            !learnt) {
            ADD_FAILURE() << learnt.message();
            handle->close();
            return nullptr;
        }
        inStrongField(library());
        library().state(handle->h, on);
        return handle;
    }
    /// The end of a run: the faults off, the flow's objects released, the handle closed; its code.
    static int end(LineHandle& handle) {
        clearFaults();
        test_flows::releaseFlowObjects();
        return handle.close();
    }

    /// Every chip of the line, from the simulation.
    State chips() const { return test_flows::chipSettings(library()); }
    /// The link, the image and every chip (library().state).
    State everything(int h, const SimAdapter& on) const {
        return test_flows::settingsOnly(library(), library().state(h, on));
    }
    State image(int h) const {
        State s;
        library().image(s, h);
        return s;
    }

    /// The addressed chip right after a run on `on` whose accesses to it end before access `first`
    /// (the chip gone from the line from that access on): what the writes before it left.
    State cutAt(const SimAdapter& on, std::size_t first) const {
        const std::unique_ptr<LineHandle> handle = start(on);
        if (!handle) {
            return {};
        }
        putFault(LineFault::kVanish, static_cast<std::uint32_t>(first), SIM_BISS_NEVER);
        flow().run(handle->h);
        const State chip = groupOf(chips(), kAddressedChip);
        end(*handle);
        return chip;
    }

    /// A run without a fault on `on`, and (`probed`) its give-back writes, from runs cut short at
    /// its last writes of a setting.
    Reference referenceOn(const SimAdapter& on, bool probed) const {
        Reference ref;
        {
            const std::unique_ptr<LineHandle> handle = start(on);
            if (!handle) {
                return ref;
            }
            ref.before = chips();
            ref.imageBefore = image(handle->h);
            clearFaults();
            sim_biss_clear_access_log(kAddressed);
            EXPECT_EQ(flow().run(handle->h), 0) << chip().calls.lastError(handle->h);
            ref.log = accessesOf(kAddressed);
            ref.chips = chips();
            ref.image = image(handle->h);
            ref.state = everything(handle->h, on);
            EXPECT_EQ(end(*handle), 0);
        }
        if (!probed) {
            return ref;
        }
        const State host = groupOf(ref.before, kAddressedChip);
        const State after = groupOf(ref.chips, kAddressedChip);
        std::map<std::size_t, State> cuts;
        const auto cut = [&](std::size_t at) -> const State& {
            if (at >= ref.log.size()) {
                return after;
            }
            if (!cuts.contains(at)) {
                cuts[at] = cutAt(on, at);
            }
            return cuts[at];
        };
        // The turn of each write among the run's writes at its register.
        std::vector<int> turns(ref.log.size(), 0);
        std::map<unsigned, int> writtenAt;
        for (std::size_t k = 0; k < ref.log.size(); ++k) {
            if (ref.log[k].kind == SIM_BISS_ACCESS_WRITE) {
                turns[k] = writtenAt[ref.log[k].address]++;
            }
        }
        // From the last write back to the last one that moves a bit of a host setting away from
        // the host's value (the procedure's last forcing, or its own result): the writes between
        // that change bits, each to the host's value, give settings back (a write of one field
        // gives back that field, while a forced one beside it may stay). Reads and writes of no
        // host setting (NL's bank selections) change no setting: the chip right after a write
        // holds what it holds right before the next write of a setting.
        const auto writesSetting = [&](std::size_t k) {
            return ref.log[k].kind == SIM_BISS_ACCESS_WRITE &&
                   hostSetting(
                       library(),
                       Value{kAddressedChip, "register " + std::to_string(ref.log[k].address), 0, {}});
        };
        std::size_t next = ref.log.size();
        for (std::size_t k = ref.log.size(); k-- > 0;) {
            if (!writesSetting(k)) {
                continue;
            }
            const State& right = cut(k);
            const State& past = cut(next);
            next = k;
            if (right.values.size() != host.values.size() || past.values.size() != host.values.size()) {
                ADD_FAILURE() << "no run cut short at access " << k;
                return ref;
            }
            bool changed = false;
            bool away = false;
            for (std::size_t i = 0; i < host.values.size(); ++i) {
                const std::int64_t moved = right.values[i].value ^ past.values[i].value;
                if (moved == 0) {
                    continue;
                }
                changed = true;
                away = away || (moved & (past.values[i].value ^ host.values[i].value)) != 0;
            }
            if (away) {
                break;
            }
            // It changes the register it starts at (in whatever bank): a block of a pattern that
            // only clears a bit another block of the pattern set, beyond its first register, is
            // not a give-back.
            const std::string first = "register " + std::to_string(ref.log[k].address);
            bool startChanged = false;
            for (std::size_t i = 0; i < host.values.size(); ++i) {
                const std::string& what = host.values[i].what;
                const bool atStart =
                    what == first || (what.size() > first.size() && what.ends_with(" " + first));
                startChanged =
                    startChanged || (atStart && !test_flows::same(right.values[i], past.values[i]));
            }
            if (changed && startChanged) {
                ref.giveBacks.insert(ref.giveBacks.begin(), {k, ref.log[k].address, turns[k], right});
            }
        }
        // Of them, the last write of each register: where one before it fails, the later one,
        // which writes the whole register from the host's values, makes it good.
        std::erase_if(ref.giveBacks, [&](const GiveBack& g) { return g.turn + 1 < writtenAt[g.address]; });
        return ref;
    }

    /// The row's run without a fault and its give-back writes: over the ZI3V those of the RU4Z run
    /// at the same register and turn.
    Reference reference() const {
        if (!zi3v()) {
            return referenceOn(adapter(), true);
        }
        const Reference ru4z = referenceOn(kRu4z, true);
        Reference ref = referenceOn(adapter(), false);
        for (const GiveBack& g : ru4z.giveBacks) {
            int turn = 0;
            for (std::size_t k = 0; k < ref.log.size(); ++k) {
                if (ref.log[k].kind != SIM_BISS_ACCESS_WRITE || ref.log[k].address != g.address) {
                    continue;
                }
                if (turn++ == g.turn) {
                    ref.giveBacks.push_back({k, g.address, g.turn, g.forced});
                    break;
                }
            }
        }
        EXPECT_EQ(ref.giveBacks.size(), ru4z.giveBacks.size()) << "give-back writes not found on the ZI3V";
        return ref;
    }

    /// The give-back writes a row of `kind` (0: a fault once, 1: on a write and its retry) takes,
    /// with the faults it puts on each: over the ZI3V one write and one fault, turned from one
    /// procedure to the next; else a sample of the writes, and half the faults at each, dealt so
    /// that every fault meets both kinds of row on the RU4Z and the VO5Z together (and on each of
    /// them where it samples more than one write).
    struct Case {
        const GiveBack* giveBack;
        LineFault fault;
    };
    std::vector<Case> cases(const Reference& ref, std::size_t kind) const {
        std::vector<Case> picked;
        const std::size_t turn = GetParam().turn;
        if (zi3v()) {
            picked.push_back({&ref.giveBacks[turn % ref.giveBacks.size()],
                              kLineFaults[(turn / kKinds) % std::size(kLineFaults)]});
            return picked;
        }
        const std::size_t deal = kind + (&adapter() == &kVo5z ? 1 : 0);
        const std::vector<std::size_t> sample = sampled(ref.giveBacks.size(), 3, adapter());
        for (std::size_t w = 0; w < sample.size(); ++w) {
            for (std::size_t f = 0; f < std::size(kLineFaults); ++f) {
                if ((w + f + deal) % 2 == 0) {
                    picked.push_back({&ref.giveBacks[sample[w]], kLineFaults[f]});
                }
            }
        }
        return picked;
    }
    /// The kinds of row: a fault once, on a write and its retry, the chip gone for good. Over the
    /// ZI3V a procedure takes one of them, turned from one procedure to the next.
    static constexpr std::size_t kKinds = 3;
    bool takes(std::size_t kind) const { return !zi3v() || GetParam().turn % kKinds == kind; }

    /// A register read of the addressed chip: its code, its output, the chip's accesses in it.
    struct Read {
        int code;
        std::uint32_t value;
        std::vector<Access> log;
    };
    Read readId(int h) const {
        clearLogs();
        Read r{0, kMark, {}};
        r.code = chip().calls.readRegister(h, chip().idRegister(), &r.value);
        r.log = accessesOf(kAddressed);
        return r;
    }
    static std::uint32_t idOf(unsigned slave) { return 0x50 + slave; }

    /// Each chip but the addressed one as after the run without a fault.
    static void expectOtherChipsAsOnce(const State& got, const Reference& ref) {
        for (unsigned id = 0; id < test_flows::kChips; ++id) {
            if (id != kAddressed) {
                const std::string group = "chip " + std::to_string(id);
                EXPECT_TRUE(test_flows::sameState(groupOf(got, group), groupOf(ref.chips, group))) << group;
            }
        }
    }
    /// The image shows the host's values: as after the run without a fault, or as before it.
    void expectHostsImage(int h, const Reference& ref) const {
        const State shown = image(h);
        EXPECT_TRUE(test_flows::sameState(shown, ref.image) || test_flows::sameState(shown, ref.imageBefore))
            << "the image as neither after a run without a fault nor before it:"
            << test_flows::sameState(shown, ref.image).message();
    }

    /// A call to the other chip: its register read gives its id, and neither it nor the addressed
    /// chip gets anything written; the handle addresses the addressed chip again.
    void expectOtherChipUntouched(int h) const {
        SCOPED_TRACE("a register read of the other chip");
        const State before = chips();
        ASSERT_EQ(chip().calls.address(h, kOtherSlave), 0) << chip().calls.lastError(h);
        clearLogs();
        std::uint32_t value = kMark;
        EXPECT_EQ(chip().calls.readRegister(h, chip().idRegister(), &value), 0) << chip().calls.lastError(h);
        EXPECT_EQ(value, idOf(kOtherSlave));
        for (unsigned id = 0; id < test_flows::kChips; ++id) {
            const std::vector<Access> log = accessesOf(id);
            EXPECT_FALSE(writes(log)) << "chip " << id << " written: " << shownLog(log);
        }
        EXPECT_TRUE(accessesOf(kAddressed).empty()) << shownLog(accessesOf(kAddressed));
        EXPECT_TRUE(test_flows::sameState(chips(), before));
        ASSERT_EQ(chip().calls.address(h, kAddressed), 0) << chip().calls.lastError(h);
    }

    /// The fault on the give-back write alone: its retry goes through, the procedure gives 0 and
    /// leaves everything as a run without a fault, with nothing held for the next call.
    void once(const Reference& ref, const Case& c) const {
        const GiveBack& g = *c.giveBack;
        SCOPED_TRACE(testing::Message() << nameOf(c.fault) << " at access " << g.access << " (a write at "
                                        << g.address << ") of " << shownLog(ref.log));
        const std::unique_ptr<LineHandle> handle = start(adapter());
        ASSERT_TRUE(handle);
        const int h = handle->h;
        putFault(c.fault, static_cast<std::uint32_t>(g.access), 1);
        const int code = flow().run(h);
        const std::vector<Access> log = accessesOf(kAddressed);
        clearFaults();
        EXPECT_EQ(code, 0) << chip().calls.lastError(h);
        EXPECT_TRUE(metAt(log, g.access, g.address, c.fault)) << shownLog(log);
        const bool retried = std::any_of(
            log.begin() + static_cast<std::ptrdiff_t>(std::min(g.access + 1, log.size())), log.end(),
            [&](const Access& a) { return a.kind == SIM_BISS_ACCESS_WRITE && a.address == g.address; });
        EXPECT_TRUE(retried) << "no write at " << g.address << " after the fault: " << shownLog(log);
        EXPECT_TRUE(test_flows::sameState(chips(), ref.chips));
        EXPECT_TRUE(test_flows::sameState(image(h), ref.image));
        const Read next = readId(h);
        EXPECT_EQ(next.code, 0) << chip().calls.lastError(h);
        EXPECT_EQ(next.value, idOf(kAddressed));
        EXPECT_FALSE(writes(next.log)) << "the next call gave something back: " << shownLog(next.log);
        EXPECT_TRUE(test_flows::sameState(everything(h, adapter()), ref.state));
        EXPECT_EQ(end(*handle), 0);
    }

    /// The fault on the give-back write and its retry: the setting is held for its chip. The
    /// procedure gives a code; the image shows the host's values; another chip gets nothing; the
    /// next call to the chip that meets the fault again at its give-back gives a code and does
    /// nothing else (one whose read meets a corrupted answer instead gives a code with the setting
    /// back); a later call gives it back first.
    void twice(const Reference& ref, const Case& c) const {
        const GiveBack& g = *c.giveBack;
        SCOPED_TRACE(testing::Message() << nameOf(c.fault) << " at access " << g.access << " (a write at "
                                        << g.address << ") and its retry, of " << shownLog(ref.log));
        // The faulted accesses: the write and those up to its retry's first; where the procedure
        // tries the write once more after that (a plain write given back when it fails), up to
        // that one too.
        std::uint32_t count = 2;
        std::unique_ptr<LineHandle> handle;
        int code = 0;
        std::vector<Access> log;
        for (int tries = 0; tries < 4; ++tries) {
            if (handle) {
                end(*handle);
            }
            handle = start(adapter());
            ASSERT_TRUE(handle);
            putFault(c.fault, static_cast<std::uint32_t>(g.access), count);
            code = flow().run(handle->h);
            log = accessesOf(kAddressed);
            clearFaults();
            if (code != 0) {
                break;
            }
            const auto again = std::find_if(
                log.begin() +
                    static_cast<std::ptrdiff_t>(std::min<std::size_t>(g.access + count, log.size())),
                log.end(), [&](const Access& a) { return a.address == g.address; });
            if (again == log.end()) {
                break;
            }
            count =
                static_cast<std::uint32_t>(again - log.begin() - static_cast<std::ptrdiff_t>(g.access) + 1);
        }
        const int h = handle->h;
        EXPECT_NE(code, 0) << "the write failed twice and the procedure gave 0: " << shownLog(log);
        EXPECT_TRUE(metAt(log, g.access, g.address, c.fault)) << shownLog(log);
        const State after = chips();
        EXPECT_TRUE(
            eachAsOnceOrForced(groupOf(after, kAddressedChip), groupOf(ref.chips, kAddressedChip), g.forced));
        expectOtherChipsAsOnce(after, ref);
        expectHostsImage(h, ref);
        expectOtherChipUntouched(h);
        {
            SCOPED_TRACE("the next call's give-back meets the fault again");
            const State held = chips();
            putFault(c.fault, 0, SIM_BISS_NEVER);
            std::uint32_t value = kMark;
            const int failed = chip().calls.readRegister(h, chip().idRegister(), &value);
            const std::vector<Access> next = accessesOf(kAddressed);
            clearFaults();
            EXPECT_NE(failed, 0);
            EXPECT_EQ(value, kMark);
            EXPECT_FALSE(next.empty()) << "the call sent no give-back";
            for (const Access& a : next) {
                EXPECT_NE(a.address, chip().idRegister())
                    << "the call went on to its read: " << shownLog(next);
            }
            if (c.fault != LineFault::kAnswer) {
                EXPECT_TRUE(test_flows::sameState(chips(), held)) << "the chip no longer holds what it held";
            }
        }
        if (c.fault == LineFault::kAnswer) {
            SCOPED_TRACE("the next call's read answered with a CRC fault");
            test_support::putReadCrcFault(kAddressed, chip().idRegister());
            std::uint32_t value = kMark;
            const int failed = chip().calls.readRegister(h, chip().idRegister(), &value);
            const std::vector<Access> next = accessesOf(kAddressed);
            clearFaults();
            EXPECT_NE(failed, 0);
            EXPECT_EQ(value, kMark);
            EXPECT_TRUE(!next.empty() && next.front().kind == SIM_BISS_ACCESS_WRITE)
                << "no give-back first: " << shownLog(next);
            EXPECT_TRUE(std::any_of(next.begin(), next.end(),
                                    [&](const Access& a) {
                                        return a.kind == SIM_BISS_ACCESS_READ &&
                                               a.address == chip().idRegister();
                                    }))
                << "no read met the fault: " << shownLog(next);
            EXPECT_TRUE(test_flows::sameState(chips(), ref.chips));
        } else {
            SCOPED_TRACE("a later call gives the setting back first");
            const Read later = readId(h);
            EXPECT_EQ(later.code, 0) << chip().calls.lastError(h);
            EXPECT_EQ(later.value, idOf(kAddressed));
            EXPECT_TRUE(!later.log.empty() && later.log.front().kind == SIM_BISS_ACCESS_WRITE)
                << "no give-back first: " << shownLog(later.log);
            EXPECT_TRUE(test_flows::sameState(chips(), ref.chips));
        }
        const Read last = readId(h);
        EXPECT_EQ(last.code, 0) << chip().calls.lastError(h);
        EXPECT_FALSE(writes(last.log)) << "still something held: " << shownLog(last.log);
        EXPECT_TRUE(test_flows::sameState(everything(h, adapter()), ref.state));
        EXPECT_EQ(end(*handle), 0);
    }

    /// With the addressed chip gone for good and owed what it could not take: the chip never takes
    /// the handle. With the first chip addressed, a count of the line runs and gives the line it
    /// finds (it ends at the gone chip, or in NL leaves a gap there), a position read of the
    /// shorter line and another chip's calibration run; a selection of the adapter the handle is on selects
    /// it, and one of another adapter is refused. With the chip back, a count finds the whole line again and
    /// gives the chip what it is owed, which leaves every chip as after a run without a fault.
    void countsWithTheChipGone(int h, const Reference& ref) const {
        SCOPED_TRACE("a count with the chip gone for good");
        ASSERT_EQ(chip().calls.address(h, 0), 0) << chip().calls.lastError(h);
        EXPECT_EQ(chip().detect(h), 0) << chip().calls.lastError(h);
        // NL's count leaves a gap where the chip is gone (the frame of that line is the line's own
        // to carry); the others end the line there, and a position read of it runs.
        if (std::string(chip().name()) != "NL") {
            EXPECT_EQ(chip().slaveCount(h), kAddressed);
            std::array<std::uint32_t, test_support::kMostPositionOutputs> outputs{};
            EXPECT_EQ(chip().calls.readPosition(h, outputs.data()), 0) << chip().calls.lastError(h);
        }
        if (chip().calls.activate != nullptr) {
            // Another chip's calibration, whose activation counts the line in RV8 and RV.
            EXPECT_EQ(chip().calls.activate(h), 0) << chip().calls.lastError(h);
            EXPECT_EQ(chip().calls.deactivate(h), 0) << chip().calls.lastError(h);
        }
        EXPECT_EQ(chip().calls.select(h, adapter()), 0) << chip().calls.lastError(h);
        const SimAdapter& another = &adapter() == &kRu4z ? kVo5z : kRu4z;
        EXPECT_NE(chip().calls.select(h, another), 0) << "left the line owing the chip";
        EXPECT_EQ(chip().calls.selected(h), adapter().interfaceNumber);
        sim_biss_set_absent(kAddressed, 0);
        EXPECT_EQ(chip().detect(h), 0) << chip().calls.lastError(h);
        EXPECT_EQ(chip().slaveCount(h), test_flows::kChips);
        EXPECT_TRUE(test_flows::sameState(chips(), ref.chips));
        ASSERT_EQ(chip().calls.address(h, kAddressed), 0) << chip().calls.lastError(h);
        const Read next = readId(h);
        EXPECT_EQ(next.code, 0) << chip().calls.lastError(h);
        EXPECT_FALSE(writes(next.log)) << "still something held: " << shownLog(next.log);
        sim_biss_set_absent(kAddressed, 1);
    }

    /// The chip gone for good from the give-back write on: the procedure and the next call to the
    /// chip give codes, another chip gets nothing written, the chip never takes the handle
    /// (`countsWithTheChipGone`), Close gives a code, closes the handle and frees the adapter for a
    /// new handle.
    void goneForGood(const Reference& ref, const GiveBack& g, bool counts) const {
        SCOPED_TRACE(testing::Message() << "gone for good from access " << g.access << " (a write at "
                                        << g.address << ") on, of " << shownLog(ref.log));
        const std::unique_ptr<LineHandle> handle = start(adapter());
        ASSERT_TRUE(handle);
        const int h = handle->h;
        putFault(LineFault::kVanish, static_cast<std::uint32_t>(g.access), SIM_BISS_NEVER);
        EXPECT_NE(flow().run(h), 0);
        const std::vector<Access> log = accessesOf(kAddressed);
        EXPECT_TRUE(metAt(log, g.access, g.address, LineFault::kVanish)) << shownLog(log);
        clearFaults();
        sim_biss_set_absent(kAddressed, 1);
        const State left = chips();
        expectOtherChipsAsOnce(left, ref);
        expectHostsImage(h, ref);
        expectOtherChipUntouched(h);
        std::uint32_t value = kMark;
        EXPECT_NE(chip().calls.readRegister(h, chip().idRegister(), &value), 0);
        EXPECT_EQ(value, kMark);
        if (counts) {
            countsWithTheChipGone(h, ref);
            test_flows::releaseFlowObjects();
            EXPECT_EQ(handle->close(), 0) << "something owed after a count gave it back";
            sim_biss_set_absent(kAddressed, 0);
            return;
        }

        // The host lets go of what it made on the handle (NL's raw-data object) first.
        test_flows::releaseFlowObjects();
        EXPECT_NE(handle->close(), 0) << "Close gave 0 with a setting it could not give back";
        EXPECT_NE(chip().calls.close(h), 0) << "the handle still open after Close";
        EXPECT_TRUE(test_flows::sameState(chips(), left)) << "Close wrote into another chip";
        LineHandle next(chip());
        ASSERT_TRUE(next.opened);
        if (!chip().detectsLine()) {
            EXPECT_EQ(chip().calls.tellSlaveCount(next.h, test_flows::kChips), 0)
                << chip().calls.lastError(next.h);
        }
        EXPECT_EQ(chip().calls.select(next.h, adapter()), 0)
            << "the adapter not freed: " << chip().calls.lastError(next.h);
        EXPECT_TRUE(test_flows::sameState(chips(), left)) << "the new handle wrote into another chip";
        EXPECT_EQ(next.close(), 0) << chip().calls.lastError(next.h);
        sim_biss_set_absent(kAddressed, 0);
    }
};

// A run without a fault finds the give-back writes; then, from power-up each time, a fault at one
// of them: once, on it and its retry, and the chip gone for good from it on.
TEST_P(FlowGiveBackFault, LeavesTheSettingOwedToItsChip) {
    const Reference ref = reference();
    ASSERT_FALSE(HasFailure());
    ASSERT_FALSE(ref.giveBacks.empty()) << "no give-back write found: " << shownLog(ref.log);
    // One failing case of a kind is enough to show a fault.
    const auto failures = [] {
        return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    };
    for (const bool held : {false, true}) {
        if (!takes(held ? 1 : 0)) {
            continue;
        }
        const int before = failures();
        for (const Case& c : cases(ref, held ? 1 : 0)) {
            held ? twice(ref, c) : once(ref, c);
            if (failures() != before) {
                break;
            }
        }
    }
    if (!takes(2)) {
        return;
    }
    const std::vector<std::size_t> gone =
        zi3v() ? std::vector<std::size_t>{GetParam().turn % ref.giveBacks.size()}
               : sampled(ref.giveBacks.size(), 2, adapter());
    const int before = failures();
    for (const std::size_t i : gone) {
        goneForGood(ref, ref.giveBacks[i], false);
        if (failures() != before) {
            break;
        }
    }
    // Over the RU4Z and VO5Z, with the chip gone from the first of them on, the count and the
    // selections after it.
    if (!zi3v() && failures() == before) {
        goneForGood(ref, ref.giveBacks[gone.front()], true);
    }
}

std::vector<Row> rows() {
    std::vector<Row> rows;
    std::size_t turn = 0;
    for (const FlowLibrary* library : test_flows::kFlowLibraries) {
        const std::string name = library->chip->name();
        if (name != "RV16" && name != "RV8" && name != "RV" && name != "NL") {
            continue;
        }
        for (const Flow& flow : library->flows) {
            if (forcesNothing(*library, flow)) {
                continue;
            }
            for (const SimAdapter& adapter : test_support::kSimAdapters) {
                if (library->runs(flow, adapter)) {
                    rows.push_back({library, &flow, &adapter, turn});
                }
            }
            turn += library->runs(flow, test_support::kZi3v) ? 1 : 0;
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Lines, FlowGiveBackFault, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.library->chip->name()) + "_" +
                                    info.param.flow->name + "_" + info.param.adapter->name;
                         });

}  // namespace
