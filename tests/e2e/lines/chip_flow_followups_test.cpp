// What a host finds after a procedure that changes its settings for the procedure's own work has
// failed, when it does not retry it but goes on: the procedures of all six libraries on the BiSS
// adapters each drives (chip_flows.h), on a line of three chips with the middle one addressed, each
// with one USB write lost (and on the ZI3V, one of its bridge's reads), then, without a loss, one call
// a host makes next:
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
// parameter file saved, the chips, without traffic), then after a position read. Each follow-up of a
// procedure runs on one of the adapters the procedure runs on, dealt in turn, the deal turning from
// one procedure to the next; the lost transfers of a procedure on an adapter are sampled as the
// retry table samples them, fewer, and dealt round to its follow-ups there, so that each meets a
// loss where the procedure forces the settings or between, and one where it gives them back (on the
// ZI3V also one of the last reads, where the procedure reads back and gives back).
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
#include "support/line_chip.h"
#include "support/lost_usb_transfer.h"
#include "sim/control.h"
#include "sim/control_gx29.h"
#include "sim/control_gx39.h"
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

/// A transfer of a run lost: a USB write, or (on the ZI3V) a read of the bridge's answer.
struct Loss {
    bool answer;
    int index;
};

std::ostream& operator<<(std::ostream& out, const Loss& loss) {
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

/// Of the transfers of a run (`count` of them), the two that the row at `row` of `rows` sharing the
/// run loses, where the retry table loses its sample (the first two, a spread, the last ones): one
/// among the first ones or between, the first two rows taking the first two transfers and the rest
/// spread over the run; and one among the last ones of the adapter's sample (where the procedure
/// gives the settings back), the rows spread over them.
std::vector<int> dealtTransfers(int count, std::size_t row, std::size_t rows, const SimAdapter& adapter) {
    const auto r = static_cast<std::int64_t>(row);
    const auto n = static_cast<std::int64_t>(rows);
    const std::int64_t last = std::min<std::int64_t>(test_flows::sampleOf(adapter).last, count / 2);
    const std::int64_t between = count - last - 2;
    std::vector<int> dealt;
    if (r < 2 || n <= 2 || between <= 0) {
        dealt.push_back(static_cast<int>(std::min<std::int64_t>(r, count - 1)));
    } else {
        dealt.push_back(static_cast<int>(2 + (2 * (r - 2) + 1) * between / (2 * (n - 2))));
    }
    if (last > 0) {
        const auto late = static_cast<int>(count - last + (2 * r + 1) * last / (2 * n));
        if (late != dealt.back()) {
            dealt.push_back(late);
        }
    }
    return dealt;
}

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
/// call left them, then the link (its position read) and the image and the chips after it.
void appendAfter(State& to, const FlowLibrary& library, int h, const SimAdapter& adapter, bool chips = true) {
    State right;
    library.image(right, h);
    if (chips) {
        library.chips(right);
    }
    append(to, taken(right, "right after"));
    append(to, taken(library.state(h, adapter), "after a position read"));
}

/// The lines of a file, as values of the group "file" (none when there is no file).
void addFile(State& s, const std::string& fileName) {
    s.group = "file";
    std::istringstream in(test_support::readFile(fileName));
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        s.addText("line " + std::to_string(n), line);
    }
}

/// One run from power-up: the code of the call made with a loss, its transfers, and what the tables
/// compare after it.
struct History {
    int code = 0;
    Transfers transfers;
    State state;
};

/// From power-up, a line of the library on the adapter that a new handle learns, the host's
/// settings made (`learn`); then, where `run`, `call` with `loss`; then what the host does next
/// (`then`, its codes and what it gives into the state), what the tables compare after it
/// (appendAfter, the chips right after it where `chipsRightAfter`) and the code of the handle's close.
template <class Learn, class Call, class Then>
History fromPowerUp(const FlowLibrary& library, const SimAdapter& adapter, Learn learn, bool run, Call call,
                    const std::optional<Loss>& loss, Then then, bool chipsRightAfter = true) {
    History result;
    if (!test_flows::powerUpFlowLine(library, adapter)) {
        ADD_FAILURE() << "no line";
        return result;
    }
    LineHandle handle(*library.chip);
    EXPECT_TRUE(handle.opened);
    EXPECT_TRUE(learn(handle.h));
    if (run) {
        result.code = withLoss(
            adapter, loss, [&] { return call(handle.h); }, &result.transfers);
    }
    then(result.state, handle);
    appendAfter(result.state, library, handle.h, adapter, chipsRightAfter);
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
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.library->chip->name() << " " << row.flow->name << " on the " << row.adapter->name << ", then "
         << nameOf(row.followUp);
}

/// The adapter on which the table follows `flow` with `followUp`: the follow-ups dealt round to the
/// adapters the procedure runs on, the deal turning from one procedure to the next, so that every
/// follow-up meets every adapter.
const SimAdapter& adapterOf(const FlowLibrary& library, const Flow& flow, FollowUp followUp) {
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
    return *adapters[(static_cast<std::size_t>(followUp) + turn) % adapters.size()];
}

/// Whether the table follows `flow` with `followUp`: every follow-up, but another procedure where
/// the library has no other on the adapter.
bool applies(const FlowLibrary& library, const Flow& flow, FollowUp followUp) {
    return followUp != FollowUp::kAnotherFlow ||
           otherFlow(library, flow, adapterOf(library, flow, followUp)) != nullptr;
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
    History history(bool runFlow, const std::optional<Loss>& loss) {
        return fromPowerUp(
            library(), adapter(),
            [&](int h) { return test_flows::learnFlowLine(library(), flow(), adapter(), h); }, runFlow,
            flow().run, loss, [&](State& s, LineHandle& handle) { followUp(s, handle); },
            GetParam().followUp != FollowUp::kSaveParams);
    }

    /// The follow-up of the row on `handle`: its codes, and what it gives right after it.
    void followUp(State& s, LineHandle& handle) {
        const int h = handle.h;
        State given;
        s.group = "follow-up";
        switch (GetParam().followUp) {
            case FollowUp::kReadParams:
                s.add("parameter read", library().readParams(h));
                break;
            case FollowUp::kSaveParams: {
                const std::string file = folder_.file("params-" + std::to_string(++files_) + ".txt");
                s.add("parameter file saved", library().saveParams(h, file.c_str()));
                addFile(given, file);
                break;
            }
            case FollowUp::kWriteParams:
                s.add("parameter write", library().writeParams(h));
                break;
            case FollowUp::kOtherSlave: {
                const Flow* there = otherFlow(library(), flow(), adapter());
                std::uint32_t value = 0;
                s.add("slave " + std::to_string(kOtherSlave) + " addressed", chip().setSlave(h, kOtherSlave));
                s.add("register read there", chip().read(h, chip().idRegister(), &value));
                s.add("value read there", value);
                s.add("register written there", chip().writeVerified(h, 0x3C));
                s.add(std::string(there != nullptr ? there->name : flow().name) + " there",
                      (there != nullptr ? there : &flow())->run(h));
                s.add("slave " + std::to_string(kAddressed) + " addressed again",
                      chip().setSlave(h, kAddressed));
                value = 0;
                s.add("register read", chip().read(h, chip().idRegister(), &value));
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
                s.add("parameter read", library().readParams(handle.h));
                break;
            }
            case FollowUp::kHostWrite: {
                s.add("host's write", flow().hostWrite(h));
                std::uint32_t value = 0;
                s.add("register read", chip().read(h, chip().idRegister(), &value));
                s.add("value read", value);
                break;
            }
        }
        append(s, taken(given, "the follow-up gave"));
    }

    /// The losses of the run this row meets, among those of the rows of the procedure on the adapter:
    /// two of its writes, and on the ZI3V one of its last reads.
    std::vector<Loss> dealt(const Transfers& transfers) const {
        const std::vector<FollowUp> rows = followUpsOn(library(), flow(), adapter());
        const auto row =
            static_cast<std::size_t>(std::find(rows.begin(), rows.end(), GetParam().followUp) - rows.begin());
        std::vector<Loss> losses;
        for (const int i : dealtTransfers(transfers.writes, row, rows.size(), adapter())) {
            losses.push_back({false, i});
        }
        if (transfers.reads > 0) {
            losses.push_back({true, dealtTransfers(transfers.reads, row, rows.size(), adapter()).back()});
        }
        return losses;
    }

private:
    test_support::TempFolder folder_;
    int files_ = 0;
};

// After one run of the procedure without a loss, and (where a failed run does not end as that one)
// without the procedure, the follow-up gives what the host is to find. Then, from power-up each
// time, the procedure with one transfer lost and no retry, and the follow-up: what the host finds
// is as without the procedure or as after one run.
TEST_P(FlowFollowUp, FindsTheHostsSettings) {
    const History once = history(true, std::nullopt);
    ASSERT_EQ(once.code, 0);
    ASSERT_FALSE(HasFailure());
    std::optional<History> before;
    for (const Loss& loss : dealt(once.transfers)) {
        SCOPED_TRACE(testing::Message() << loss << " of " << once.transfers.writes << " writes and "
                                        << once.transfers.reads << " reads lost");
        const History failed = history(true, loss);
        if (test_flows::sameState(failed.state, once.state)) {
            continue;
        }
        if (!before) {
            before = history(false, std::nullopt);
        }
        EXPECT_TRUE(asBeforeOrAsOnce(failed.state, before->state, once.state, flow().whole))
            << "the procedure gave " << failed.code;
        if (HasFailure()) {
            break;  // one loss is enough to show a fault
        }
    }
}

std::vector<Row> rows() {
    std::vector<Row> rows;
    for (const FlowLibrary* library : test_flows::kFlowLibraries) {
        for (const Flow& flow : library->flows) {
            for (const FollowUp followUp : kFollowUps) {
                if (applies(*library, flow, followUp)) {
                    rows.push_back({library, &flow, &adapterOf(*library, flow, followUp), followUp});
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
                                    nameOf(info.param.followUp);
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
        EXPECT_EQ(BOUND_EXPORT(NL_LIBRARY, NL_SetInterface)(h, eNL_INTERFACE_SPI), 0);
        EXPECT_EQ(nl().readParams(h), 0);
        *code = withLoss(
            kZi3v, loss, [h] { return BOUND_EXPORT(NL_LIBRARY, NL_SetConfig)(h, eNL_COMMAND_UNLOCK, 0); },
            transfers);
        s.group = "follow-up";
        s.add("parameter read", nl().readParams(h));
        const std::string file = folder_.file("params-" + std::to_string(++files_) + ".txt");
        s.add("parameter file saved", nl().saveParams(h, file.c_str()));
        addFile(s, file);
        s.group = "image";
        std::uint32_t value = 0;
        EXPECT_EQ(BOUND_EXPORT(NL_LIBRARY, NL_GetRegister)(h, 103, &value), 0);
        s.add("register 103", value);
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
