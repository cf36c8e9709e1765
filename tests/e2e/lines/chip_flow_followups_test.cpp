// What a host finds after a procedure that changes its settings for the procedure's own work has
// failed, when it does not retry it but goes on: the procedures of all six libraries on the BiSS
// adapters each drives (chip_flows.h), on a line of three chips with the middle one addressed, each
// failing by a USB transfer lost, then, without a loss, one call a host makes next:
//   ReadParams     the parameters read, then the image;
//   SaveParams     the image saved to a parameter file;
//   WriteParams    the image written to the chip;
//   OtherSlave     another slave addressed, a register read and one written there, a procedure run
//                  there, then the first slave again and a register read;
//   AnotherFlow    another procedure on the same chip;
//   NewHandle      the handle closed, a new one that learns the line and reads the parameters;
//   HostWrite      the host's own write of a new value of a setting the procedure changes, then a
//                  register read of the chip.
// After it, every chip, the image, the file and the link hold what the host set: each value as
// without the procedure or as after one run of it without a loss (each chip, the image and the link
// whole as one or the other, for a procedure whose change is one), and the follow-up gives what it
// gives there. The values are taken right after the follow-up (the image and, but after a
// parameter file saved, the chips, without traffic), then after a position read (in the GX
// libraries a register read). Each follow-up of a procedure runs on one of the adapters the
// procedure runs on, dealt in turn, the deal turning from one procedure to the next. Two kinds of
// row:
//   - a lost write: the writes of a procedure on an adapter are sampled as the retry table samples
//     them, fewer, and dealt round to its follow-ups there, so that each meets a loss where the
//     procedure forces the settings or between. A loss the procedure absorbs (a master register of
//     the sensor set-up that did not answer, a status poll asked again, a give-back's write tried
//     again at once) tests nothing: it is moved to the nearest later write (1, 2, 4 or 8 on) whose
//     loss makes the procedure give a code, else to one spread over the run, else to one of its
//     last writes, and the row requires that code;
//   - a held setting ("Held"): every write from one of the procedure's last ones on is lost (from
//     the last 16th of its writes, fewer or more where that holds nothing) so that it gives a code
//     with a setting held: a give-back and its retry both lost, the chip right after the procedure
//     holding neither the host's settings nor those of a run without a loss. The follow-up, without
//     a loss, must give it back.
//   The held row of a follow-up meets the next adapter of the deal after its lost-transfer row's.
//
// Beside the table, NL's command unlock over its direct SPI cable, which no line of the table
// reaches. (A GX parameter write in SSI mode failing in its last writes, the RV family's activation
// failing in its closing reads and the preset of each slave with each write lost have their tables
// beside the held settings of their libraries, in tests/e2e/gx_family and tests/e2e/rv_family.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "chip_flows.h"
#include "library_line_chips.h"
#include "sim/control.h"
#include "sim/control_gx29.h"
#include "sim/control_gx39.h"
#include "support/line_chip.h"
#include "support/lost_usb_transfer.h"
#include "support/sim_adapters.h"
#include "support/temp_folder.h"

namespace {

using test_flows::Flow;
using test_flows::FlowLibrary;
using test_flows::kAddressed;
using test_flows::kChips;
using test_flows::State;
using test_flows::Value;
using test_support::kZi3v;
using test_support::LineChip;
using test_support::LineHandle;
using test_support::SimAdapter;

// ---- Lost transfers -------------------------------------------------------------------------------

/// A transfer of a run lost: a USB write, or (on the ZI3V) a read of the bridge's answer; `onward`:
/// every write from that one on, until the call returns.
struct Loss {
    bool answer;
    int index;
    bool onward = false;
};

std::ostream& operator<<(std::ostream& out, const Loss& loss) {
    if (loss.onward) {
        return out << "every write from write " << loss.index << " on";
    }
    return out << (loss.answer ? "read " : "write ") << loss.index;
}

/// The transfers of a run: its USB writes and the ZI3V's reads.
struct Transfers {
    int writes = 0;
    int reads = 0;
};

void clearTransfers(const SimAdapter& adapter) {
    test_support::clearWriteLog(adapter);
}

Transfers transfersSinceCleared(const SimAdapter& adapter) {
    using test_support::UsbDirection;
    return {test_support::transfers(adapter, UsbDirection::kWrite),
            &adapter == &kZi3v ? test_support::transfers(adapter, UsbDirection::kRead) : 0};
}

/// Loses `loss` from now on (none: lets every transfer pass).
void lose(const SimAdapter& adapter, const std::optional<Loss>& loss) {
    if (loss && loss->onward) {
        test_support::loseWritesFrom(adapter, loss->index);
        return;
    }
    test_support::loseWrite(adapter, loss && !loss->answer ? loss->index : -1);
    if (&adapter == &kZi3v) {
        test_support::loseTransfer(adapter, test_support::UsbDirection::kRead,
                                   loss && loss->answer ? loss->index : -1);
    }
}

/// `call` with `loss` (none: no loss): its code, and its transfers in `transfers`.
template <class Call>
int withLoss(const SimAdapter& adapter, const std::optional<Loss>& loss, Call call, Transfers* transfers) {
    clearTransfers(adapter);
    lose(adapter, loss);
    const int code = call();
    lose(adapter, std::nullopt);
    *transfers = transfersSinceCleared(adapter);
    return code;
}

/// Of the writes of a run (`count` of them), the one that the row at `row` of `rows` sharing the run
/// loses, where the retry table loses its sample (the first two, a spread, the last ones): the
/// first two rows take the first two writes, the rest are spread over the run up to the last ones
/// of the adapter's sample (where the procedure gives the settings back, which the held rows lose).
int dealtWrite(int count, std::size_t row, std::size_t rows, const SimAdapter& adapter) {
    const auto r = static_cast<std::int64_t>(row);
    const auto n = static_cast<std::int64_t>(rows);
    const std::int64_t last = std::min<std::int64_t>(test_flows::sampleOf(adapter).last, count / 2);
    const std::int64_t between = count - last - 2;
    if (r < 2 || n <= 2 || between <= 0) {
        return static_cast<int>(std::min<std::int64_t>(r, count - 1));
    }
    return static_cast<int>(2 + (2 * (r - 2) + 1) * between / (2 * (n - 2)));
}

/// Where a row's lost write is absorbed, the parts of the run at whose bounds it tries writes next.
constexpr std::int64_t kSpreadParts = 32;

/// The writes of a run, from its end, that a row tries one by one when no loss of the spread gave a
/// code: the procedures that force nothing before they write (a preset that computes an offset from
/// the position) fail only where they write.
constexpr int kTriedLastWrites = 16;

// ---- What the tables compare ----------------------------------------------------------------------

/// `state` with `when` before the name of each of its groups.
State taken(State state, const std::string& when) {
    for (Value& value : state.values) {
        value.group = when + ": " + value.group;
    }
    return state;
}

void append(State& to, const State& from) {
    to.values.insert(to.values.end(), from.values.begin(), from.values.end());
}

/// What follows a call, in the state the tables compare: the image and (`chips`) the chips as the
/// call left them, then the link (its position read) and the image and the chips after it. A
/// library whose link is not compared (the GX libraries) reads a register of the addressed chip
/// there instead, so that a call reaches the chip all the same.
void appendAfter(State& to, const FlowLibrary& library, int h, const SimAdapter& adapter, bool chips = true) {
    State right;
    library.image(right, h);
    if (chips) {
        library.chips(right);
    }
    append(to, taken(right, "right after"));
    if (library.link != nullptr) {
        append(to, taken(library.state(h, adapter), "after a position read"));
        return;
    }
    State after;
    after.group = "register read";
    std::uint32_t value = 0;
    after.add("code", library.chip->calls.readRegister(h, library.chip->idRegister(), &value));
    after.add("value", value);
    append(after, library.state(h, adapter));
    append(to, taken(after, "after a register read"));
}

/// An Intel HEX line with the data bytes at `addresses` and its checksum shown as "--", where it is
/// a data record that holds one of them.
std::string withoutBytes(std::string line, const std::vector<unsigned>& addresses) {
    if (line.size() < 11 || line[0] != ':' || line.substr(7, 2) != "00") {
        return line;
    }
    const auto count = std::stoul(line.substr(1, 2), nullptr, 16);
    const auto first = std::stoul(line.substr(3, 4), nullptr, 16);
    bool blanked = false;
    for (const unsigned address : addresses) {
        if (address >= first && address < first + count && line.size() >= 11 + 2 * count) {
            line.replace(9 + 2 * (address - first), 2, "--");
            blanked = true;
        }
    }
    if (blanked) {
        line.replace(line.size() - 2, 2, "--");
    }
    return line;
}

/// The lines of a file, as values of the group "file" (none when there is no file), the bytes at
/// `readings` of its Intel HEX records left out.
void addFile(State& s, const std::string& fileName, const std::vector<unsigned>& readings = {}) {
    s.group = "file";
    std::istringstream in(test_support::readFile(fileName));
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        s.addText("line " + std::to_string(n), withoutBytes(line, readings));
    }
}

/// The registers of a library's parameter file that hold what the chip changes itself, left out of
/// what the tables compare as the chips' and the image's are: in the RV family those the chip
/// changes itself, which hold the last reading.
std::vector<unsigned> readingsOf(const FlowLibrary& library) {
    const std::string name = library.chip->name();
    std::vector<unsigned> readings;
    if (name == "RV16" || name == "RV8" || name == "RV") {
        for (unsigned address = 0; address < 128; ++address) {
            if (test_support::changesItself(address)) {
                readings.push_back(address);
            }
        }
    }
    return readings;
}

/// One run from power-up: the code of the call made with a loss, its transfers, every chip register
/// right before it (as the host set them) and right after it (before anything else reaches a chip),
/// and what the tables compare after what the host does next.
struct History {
    int code = 0;
    Transfers transfers;
    State beforeCall;
    State afterCall;
    State state;
};

/// From power-up, a line of the library on the adapter that a new handle learns, the host's
/// settings made (`learn`); then, where `run`, `call` with `loss`; then, where `followed`, what the
/// host does next (`then`, its codes and what it gives into the state) and what the tables compare
/// after it (appendAfter, the chips right after it where `chipsRightAfter`); the code of the
/// handle's close.
template <class Learn, class Call, class Then>
History fromPowerUp(const FlowLibrary& library, const SimAdapter& adapter, Learn learn, bool run, Call call,
                    const std::optional<Loss>& loss, Then then, bool chipsRightAfter = true,
                    bool followed = true) {
    History result;
    if (!test_flows::powerUpFlowLine(library, adapter)) {
        ADD_FAILURE() << "no line";
        return result;
    }
    LineHandle handle(*library.chip);
    EXPECT_TRUE(handle.opened);
    EXPECT_TRUE(learn(handle.h));
    library.chips(result.beforeCall);
    if (run) {
        result.code = withLoss(
            adapter, loss, [&] { return call(handle.h); }, &result.transfers);
    }
    library.chips(result.afterCall);
    if (followed) {
        then(result.state, handle);
        appendAfter(result.state, library, handle.h, adapter, chipsRightAfter);
    }
    result.state.group = "close";
    result.state.add("code", handle.close());
    test_flows::releaseFlowObjects();
    return result;
}

/// Whether `got` holds, value by value, what the host finds without the procedure (`before`) or
/// after one run of it without a loss (`once`); for a procedure whose change is one (`whole`),
/// each group (a chip, the image, the link, the file) as one or the other whole. A failure names the
/// values that are neither, or the group that is part one and part the other.
testing::AssertionResult asBeforeOrAsOnce(const State& got, const State& before, const State& once,
                                          bool whole) {
    if (got.values.size() != before.values.size() || got.values.size() != once.values.size()) {
        return testing::AssertionFailure()
               << got.values.size() << " values, not " << before.values.size()
               << " (without the procedure) and " << once.values.size() << " (after one run)";
    }
    testing::Message wrong;
    int wrongs = 0;
    std::vector<std::string> mixed;
    for (std::size_t i = 0; i < got.values.size();) {
        // One group: [i, end).
        std::size_t end = i;
        bool asBefore = true;
        bool asOnce = true;
        bool neither = false;
        while (end < got.values.size() && got.values[end].group == got.values[i].group) {
            const Value& g = got.values[end];
            const bool b = test_flows::same(g, before.values[end]);
            const bool o = test_flows::same(g, once.values[end]);
            neither = neither || (!b && !o);
            if (!b && !o && ++wrongs <= 24) {
                wrong << "\n"
                      << g.group << ", " << g.what << ": " << test_flows::shown(g) << ", not "
                      << test_flows::shown(before.values[end]) << " (without the procedure)"
                      << (test_flows::same(before.values[end], once.values[end])
                              ? std::string()
                              : " or " + test_flows::shown(once.values[end]) + " (after one run)");
            }
            asBefore = asBefore && b;
            asOnce = asOnce && o;
            ++end;
        }
        if (whole && !asBefore && !asOnce && !neither) {
            mixed.push_back(got.values[i].group);
        }
        i = end;
    }
    if (wrongs == 0 && mixed.empty()) {
        return testing::AssertionSuccess();
    }
    testing::AssertionResult failure = testing::AssertionFailure();
    if (wrongs > 0) {
        failure << wrongs << " values are neither as without the procedure nor as after one run:" << wrong;
    }
    for (const std::string& group : mixed) {
        failure << "\n" << group << ": part as without the procedure, part as after one run";
    }
    return failure;
}

const FlowLibrary& libraryNamed(const char* name) {
    for (const FlowLibrary* library : test_flows::kFlowLibraries) {
        if (std::strcmp(library->chip->name(), name) == 0) {
            return *library;
        }
    }
    ADD_FAILURE() << "no library " << name;
    return *test_flows::kFlowLibraries[0];
}

// ---- The follow-ups -------------------------------------------------------------------------------

enum class FollowUp {
    kReadParams,
    kSaveParams,
    kWriteParams,
    kOtherSlave,
    kAnotherFlow,
    kNewHandle,
    kHostWrite
};
constexpr FollowUp kFollowUps[] = {FollowUp::kReadParams, FollowUp::kSaveParams,  FollowUp::kWriteParams,
                                   FollowUp::kOtherSlave, FollowUp::kAnotherFlow, FollowUp::kNewHandle,
                                   FollowUp::kHostWrite};

const char* nameOf(FollowUp followUp) {
    switch (followUp) {
        case FollowUp::kReadParams:
            return "ReadParams";
        case FollowUp::kSaveParams:
            return "SaveParams";
        case FollowUp::kWriteParams:
            return "WriteParams";
        case FollowUp::kOtherSlave:
            return "OtherSlave";
        case FollowUp::kAnotherFlow:
            return "AnotherFlow";
        case FollowUp::kNewHandle:
            return "NewHandle";
        case FollowUp::kHostWrite:
            return "HostWrite";
    }
    return "?";
}

/// The slave the OtherSlave follow-up addresses.
constexpr unsigned kOtherSlave = kChips - 1;

/// Another procedure of the library on the adapter than `flow`: its first one that runs there
/// (none for a library with one).
const Flow* otherFlow(const FlowLibrary& library, const Flow& flow, const SimAdapter& adapter) {
    for (const Flow& other : library.flows) {
        if (&other != &flow && library.runs(other, adapter)) {
            return &other;
        }
    }
    return nullptr;
}

struct Row {
    const FlowLibrary* library;
    const Flow* flow;
    const SimAdapter* adapter;
    FollowUp followUp;
    /// A held setting; else a lost transfer.
    bool held;
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.library->chip->name() << " " << row.flow->name << " on the " << row.adapter->name
         << (row.held ? " with a setting held" : "") << ", then " << nameOf(row.followUp);
}

/// The adapter on which the table follows `flow` with `followUp` (`held`: for a held setting): the
/// follow-ups dealt round to the adapters the procedure runs on, the deal turning from one procedure
/// to the next, so that every follow-up meets every adapter; a held row one adapter further on.
const SimAdapter& adapterOf(const FlowLibrary& library, const Flow& flow, FollowUp followUp,
                            bool held = false) {
    std::vector<const SimAdapter*> adapters;
    for (const SimAdapter& adapter : test_support::kSimAdapters) {
        if (library.runs(flow, adapter)) {
            adapters.push_back(&adapter);
        }
    }
    std::size_t turn = static_cast<std::size_t>(&flow - library.flows.data());
    for (const FlowLibrary* other : test_flows::kFlowLibraries) {
        if (other == &library) {
            break;
        }
        turn += other->flows.size();
    }
    return *adapters[(static_cast<std::size_t>(followUp) + turn + (held ? 1 : 0)) % adapters.size()];
}

/// Whether the table follows `flow` with `followUp`: every follow-up, but another procedure where
/// the library has no other on the adapter.
bool applies(const FlowLibrary& library, const Flow& flow, FollowUp followUp, bool held = false) {
    return followUp != FollowUp::kAnotherFlow ||
           otherFlow(library, flow, adapterOf(library, flow, followUp, held)) != nullptr;
}

/// The follow-ups of `flow` that the table runs on `adapter`.
std::vector<FollowUp> followUpsOn(const FlowLibrary& library, const Flow& flow, const SimAdapter& adapter) {
    std::vector<FollowUp> followUps;
    for (const FollowUp f : kFollowUps) {
        if (applies(library, flow, f) && &adapterOf(library, flow, f) == &adapter) {
            followUps.push_back(f);
        }
    }
    return followUps;
}

class FlowFollowUp : public ::testing::TestWithParam<Row> {
protected:
    void TearDown() override {
        lose(adapter(), std::nullopt);
        test_flows::releaseFlowObjects();
        sim_biss_reset();
    }

    const FlowLibrary& library() const { return *GetParam().library; }
    const LineChip& chip() const { return *library().chip; }
    const Flow& flow() const { return *GetParam().flow; }
    const SimAdapter& adapter() const { return *GetParam().adapter; }

    /// One run from power-up: the line learnt and the host's settings made, the procedure run
    /// (`runFlow`) with `loss`, then the follow-up. What the table compares: the follow-up's codes,
    /// what it gives, then the image, the chips and the link. A parameter file saved touches no
    /// chip: what a failed give-back still holds there goes back at the next call that does, the
    /// position read.
    History history(bool runFlow, const std::optional<Loss>& loss, bool followed = true) {
        return fromPowerUp(
            library(), adapter(),
            [&](int h) { return test_flows::learnFlowLine(library(), flow(), adapter(), h); }, runFlow,
            flow().run, loss, [&](State& s, LineHandle& handle) { followUp(s, handle); },
            GetParam().followUp != FollowUp::kSaveParams, followed);
    }

    /// The procedure with `loss` from power-up as `history` runs it, without the follow-up: its code
    /// and the chips right before and after it, to try a loss cheaply.
    History probe(const Loss& loss) { return history(true, loss, false); }

    /// The follow-up of the row on `handle`: its codes, and what it gives right after it.
    void followUp(State& s, LineHandle& handle) {
        const int h = handle.h;
        State given;
        s.group = "follow-up";
        switch (GetParam().followUp) {
            case FollowUp::kReadParams:
                s.add("parameter read", library().chip->calls.readParams(h));
                break;
            case FollowUp::kSaveParams: {
                const std::string file = folder_.file("params-" + std::to_string(++files_) + ".txt");
                s.add("parameter file saved", library().chip->calls.saveParams(h, file.c_str()));
                addFile(given, file, readingsOf(library()));
                break;
            }
            case FollowUp::kWriteParams:
                s.add("parameter write", library().chip->calls.writeParams(h, 0));
                break;
            case FollowUp::kOtherSlave: {
                const Flow* there = otherFlow(library(), flow(), adapter());
                std::uint32_t value = 0;
                s.add("slave " + std::to_string(kOtherSlave) + " addressed",
                      chip().calls.address(h, kOtherSlave));
                s.add("register read there", chip().calls.readRegister(h, chip().idRegister(), &value));
                s.add("value read there", value);
                s.add("register written there", chip().writeVerified(h, 0x3C));
                s.add(std::string(there != nullptr ? there->name : flow().name) + " there",
                      (there != nullptr ? there : &flow())->run(h));
                s.add("slave " + std::to_string(kAddressed) + " addressed again",
                      chip().calls.address(h, kAddressed));
                value = 0;
                s.add("register read", chip().calls.readRegister(h, chip().idRegister(), &value));
                s.add("value read", value);
                break;
            }
            case FollowUp::kAnotherFlow: {
                const Flow& other = *otherFlow(library(), flow(), adapter());
                s.add(other.name, other.run(h));
                break;
            }
            case FollowUp::kNewHandle: {
                // The host lets go of what it made on the handle (NL's raw-data object) first.
                test_flows::releaseFlowObjects();
                s.add("close", handle.reopen());
                const testing::AssertionResult learnt = test_flows::learnLine(library(), adapter(), handle.h);
                s.addText("the new handle learns the line", learnt ? "learnt" : learnt.message());
                s.add("parameter read", library().chip->calls.readParams(handle.h));
                break;
            }
            case FollowUp::kHostWrite: {
                s.add("host's write", flow().hostWrite(h));
                std::uint32_t value = 0;
                s.add("register read", chip().calls.readRegister(h, chip().idRegister(), &value));
                s.add("value read", value);
                break;
            }
        }
        append(s, taken(given, "the follow-up gave"));
    }

    /// The write of the run this row loses, among those of the rows of the procedure on the adapter
    /// (`writes`, of the run without a loss).
    int dealt(int writes) const {
        const std::vector<FollowUp> rows = followUpsOn(library(), flow(), adapter());
        const auto row =
            static_cast<std::size_t>(std::find(rows.begin(), rows.end(), GetParam().followUp) - rows.begin());
        return dealtWrite(writes, row, rows.size(), adapter());
    }

    /// A run whose procedure gave a code, and the loss it met.
    struct Failed {
        Loss loss;
        History history;
    };

    /// From power-up, the procedure with write `dealt` lost, or, where it absorbs that loss, the
    /// first of these whose loss makes it give a code: the nearest later writes (1, 2, 4 and 8 on),
    /// writes spread over the run (its half, its quarters, its eighths, ... to its 32nds), its last
    /// writes one by one (kTriedLastWrites); `writes`: of the run without a loss. Each loss after the
    /// dealt one is tried without the follow-up first. None when none of those gives a code.
    std::optional<Failed> failing(int dealt, int writes) {
        std::vector<int> tried;
        for (const int step : {0, 1, 2, 4, 8}) {
            if (dealt + step < writes) {
                tried.push_back(dealt + step);
            }
        }
        for (std::int64_t parts = 2; parts <= kSpreadParts; parts *= 2) {
            for (std::int64_t k = 1; k < parts; k += 2) {
                tried.push_back(static_cast<int>(k * writes / parts));
            }
        }
        for (int i = writes - 1; i >= 0 && i >= writes - kTriedLastWrites; --i) {
            tried.push_back(i);
        }
        std::vector<bool> done(static_cast<std::size_t>(writes), false);
        for (const int index : tried) {
            if (done[static_cast<std::size_t>(index)]) {
                continue;
            }
            done[static_cast<std::size_t>(index)] = true;
            const Loss loss{false, index};
            if (index != dealt && probe(loss).code == 0) {
                continue;
            }
            History run = history(true, loss);
            if (run.code != 0) {
                return Failed{loss, std::move(run)};
            }
        }
        return std::nullopt;
    }

    /// Whether a run gave a code and left a setting held: the chips right after the procedure
    /// neither as the host set them nor as after a run without a loss (`once`).
    static bool holds(const History& run, const History& once) {
        return run.code != 0 && !test_flows::sameState(run.afterCall, once.beforeCall) &&
               !test_flows::sameState(run.afterCall, once.afterCall);
    }

    /// From power-up, the procedure with every write lost from one of its last ones on: the last
    /// writes (of the run without a loss, `once`) from a 16th of them on, doubled up to all of them,
    /// then from one, doubled up to that 16th, the first whose loss makes it give a code and leaves
    /// a setting held, each tried without the follow-up first. (A 16th reaches back beyond the
    /// give-back on most procedures: the ZI3V's status polls put many writes after it.) None when
    /// no such loss does.
    std::optional<Failed> heldSetting(const History& once) {
        const int writes = once.transfers.writes;
        const int first = std::max(1, writes / 16);
        std::vector<int> tried;
        for (int last = first; last < 2 * writes; last *= 2) {
            tried.push_back(std::min(last, writes));
        }
        for (int last = 1; last < first; last *= 2) {
            tried.push_back(last);
        }
        for (const int last : tried) {
            const Loss loss{false, writes - last, true};
            if (!holds(probe(loss), once)) {
                continue;
            }
            History run = history(true, loss);
            if (holds(run, once)) {
                return Failed{loss, std::move(run)};
            }
        }
        return std::nullopt;
    }

private:
    test_support::TempFolder folder_;
    int files_ = 0;
};

// After one run of the procedure without a loss, and (where a failed run does not end as that one,
// and for a held setting) without the procedure, the follow-up gives what the host is to find.
// Then, from power-up each time, the procedure failing with a code by a lost transfer, or with a
// setting held by the writes lost from one of its last ones on, no retry, and the follow-up: what
// the host finds is as without the procedure or as after one run.
TEST_P(FlowFollowUp, FindsTheHostsSettings) {
    const History once = history(true, std::nullopt);
    ASSERT_EQ(once.code, 0);
    ASSERT_FALSE(HasFailure());
    std::optional<History> before;
    const auto withoutTheProcedure = [&]() -> const History& {
        if (!before) {
            before = history(false, std::nullopt);
        }
        return *before;
    };
    const auto transfers = [&] {
        return testing::Message() << " of " << once.transfers.writes << " writes and " << once.transfers.reads
                                  << " reads lost";
    };
    if (GetParam().held) {
        const std::optional<Failed> held = heldSetting(once);
        ASSERT_TRUE(held) << "no loss of the last writes (" << once.transfers.writes
                          << " in all) made the procedure give a code with a setting held";
        SCOPED_TRACE(testing::Message() << held->loss << transfers());
        if (test_flows::sameState(held->history.state, once.state)) {
            return;
        }
        EXPECT_TRUE(
            asBeforeOrAsOnce(held->history.state, withoutTheProcedure().state, once.state, flow().whole))
            << "the procedure gave " << held->history.code;
        return;
    }
    const int write = dealt(once.transfers.writes);
    const std::optional<Failed> failed = failing(write, once.transfers.writes);
    ASSERT_TRUE(failed) << "no loss of a write from write " << write << transfers()
                        << " made the procedure give a code";
    SCOPED_TRACE(testing::Message() << failed->loss << transfers());
    EXPECT_NE(failed->history.code, 0);
    if (test_flows::sameState(failed->history.state, once.state)) {
        return;
    }
    EXPECT_TRUE(
        asBeforeOrAsOnce(failed->history.state, withoutTheProcedure().state, once.state, flow().whole))
        << "the procedure gave " << failed->history.code;
}

/// Whether the procedure changes none of the host's settings for its work, and so has none to hold:
/// RV8's preset, which computes the new offset from the position as the chip reads it.
bool holdsNothing(const FlowLibrary& library, const Flow& flow) {
    return std::string(library.chip->name()) == "RV8" && std::string(flow.name) == "Preset";
}

/// Held rows left out of the table: the RV16 and RV pattern zapping followed on another slave. The
/// registers a failed write left unsure are the handle's, not the chip's: with the zapping's
/// give-back lost on the middle chip, the preset on the other slave reads that slave's offset into
/// the image before it computes the new one, where without the failure it takes the image's.
bool leftOut(const FlowLibrary& library, const Flow& flow, FollowUp followUp) {
    const std::string name = library.chip->name();
    return (name == "RV16" || name == "RV") && std::string(flow.name) == "PatternZapping" &&
           followUp == FollowUp::kOtherSlave;
}

std::vector<Row> rows() {
    std::vector<Row> rows;
    for (const FlowLibrary* library : test_flows::kFlowLibraries) {
        for (const Flow& flow : library->flows) {
            for (const bool held : {false, true}) {
                if (held && holdsNothing(*library, flow)) {
                    continue;
                }
                for (const FollowUp followUp : kFollowUps) {
                    if (held && leftOut(*library, flow, followUp)) {
                        continue;
                    }
                    if (applies(*library, flow, followUp, held)) {
                        rows.push_back(
                            {library, &flow, &adapterOf(*library, flow, followUp, held), followUp, held});
                    }
                }
            }
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Lines, FlowFollowUp, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.library->chip->name()) + "_" +
                                    info.param.flow->name + "_" + info.param.adapter->name + "_" +
                                    nameOf(info.param.followUp) + (info.param.held ? "_Held" : "");
                         });

// ---- NL's command unlock over the direct SPI cable -------------------------------------------------

/// The command unlock over the direct SPI cable (the NL chip on the simulated FTDI bridge's SPI bus)
/// with each write of the bridge lost in turn, and each read: then the parameters read and saved to
/// a file, the image's and the chip's register 103: the host's value everywhere, as after an unlock
/// without a loss.
class NlUnlockOverSpi : public ::testing::Test {
protected:
    void TearDown() override {
        lose(kZi3v, std::nullopt);
        sim_zi3v_reset();
    }

    State history(const std::optional<Loss>& loss, int* code, Transfers* transfers) {
        State s;
        sim_ftdi_reset();
        sim_usb_reset();
        sim_biss_reset();
        EXPECT_EQ(sim_nl_attach_spi(), 0);
        EXPECT_EQ(sim_nl_set_register(SIM_NL_SPI, 0, 103, 0x33), 0);
        LineHandle handle(test_lines::kNl);
        const int h = handle.h;
        EXPECT_EQ(nl().chip->calls.selectOwn(h), 0);
        EXPECT_EQ(nl().chip->calls.readParams(h), 0);
        *code = withLoss(
            kZi3v, loss, [h] { return nl().chip->calls.unlockCommands(h); }, transfers);
        s.group = "follow-up";
        s.add("parameter read", nl().chip->calls.readParams(h));
        const std::string file = folder_.file("params-" + std::to_string(++files_) + ".txt");
        s.add("parameter file saved", nl().chip->calls.saveParams(h, file.c_str()));
        addFile(s, file);
        s.group = "image";
        s.add("register 103", nl().chip->calls.image(h, 103));
        s.group = "chip";
        std::uint8_t held = 0;
        EXPECT_EQ(sim_nl_get_register(SIM_NL_SPI, 0, 103, &held), 0);
        s.add("register 103", held);
        return s;
    }
    static const FlowLibrary& nl() { return libraryNamed("NL"); }

private:
    test_support::TempFolder folder_;
    int files_ = 0;
};

TEST_F(NlUnlockOverSpi, LeavesTheHostsRegister103InFileImageAndChip) {
    int code = 0;
    Transfers transfers;
    const State once = history(std::nullopt, &code, &transfers);
    ASSERT_EQ(code, 0);
    int codes = 0;
    std::vector<Loss> losses;
    for (int i = 0; i < transfers.writes; ++i) {
        losses.push_back({false, i});
    }
    for (int i = 0; i < transfers.reads; ++i) {
        losses.push_back({true, i});
    }
    for (const Loss& loss : losses) {
        SCOPED_TRACE(testing::Message() << loss << " of " << transfers.writes << " writes and "
                                        << transfers.reads << " reads lost");
        int failed = 0;
        Transfers ignored;
        const State got = history(loss, &failed, &ignored);
        codes += failed != 0 ? 1 : 0;
        EXPECT_TRUE(test_flows::sameState(got, once)) << "the unlock gave " << failed;
        if (HasFailure()) {
            break;
        }
    }
    EXPECT_GT(codes, 0) << "no loss gave a code";
}

}  // namespace
