// Which chips each export of the six chip libraries reaches, checked by what the calls do: every
// export that takes a handle (chip_call_reach_*.cpp), each library loaded as a host loads it, on a
// line of three chips over the RU4Z with the middle one (slave 1) addressed and a setting held for
// each of the other two: the procedure of the library that forces a setting (chip_flows.h) run on
// slave 0 and on slave 2 with the writes of its give-back and of the retry lost, so that each chip
// keeps the forced value until a call gives it back. Then, with the simulated bus's log of the
// register accesses that selected each slave cleared, the export, as the table calls it. A call
// that reaches a chip must give back what is held for it first: the first access it makes to slave
// 0 or 2 is the give-back's write, and after it the chip holds the host's value again. The row
// says what the call reaches, as its work needs it, and the log shows it: no chip, the addressed
// chip alone (slave 1 reached, slaves 0 and 2 reached by nothing but a give-back), or the line
// (what is held for slaves 0 and 2 given back). The library's call table files each export by the
// same: one filed to reach no chip or the addressed chip alone that reaches another fails, and one
// that counts the line is filed as a count. Each export that counts the line runs once more with the
// give-back before the count failing while the chips answer the count: right after it, every chip it
// found holds the host's settings again, and it gives what it gives on a line without the fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "chip_call_reach.h"
#include "chip_flows.h"
#include "sim/control.h"
#include "support/line_chip.h"
#include "support/line_faults.h"
#include "support/lost_usb_transfer.h"
#include "support/sim_adapters.h"
#include "support/temp_folder.h"

namespace {

using chip_library::CallKind;
using test_reach::Desk;
using test_reach::ExportCall;
using test_reach::Reach;
using test_reach::ReachLibrary;
using test_support::Access;
using test_support::accessesOf;
using test_support::LineChip;
using test_support::SimAdapter;

/// The line: three chips on the RU4Z, the middle one addressed; settings held for the others.
const SimAdapter& kAdapter = test_support::kRu4z;
constexpr unsigned kChips = test_flows::kChips;
constexpr unsigned kAddressed = test_flows::kAddressed;
constexpr unsigned kHeldChips[] = {0, 2};

// ---- The register accesses a call made -----------------------------------------------------------

/// A log as "W6 R40 …" (W a write, R a read, D dropped), its first accesses.
std::string shown(const std::vector<Access>& log) {
    if (log.empty()) {
        return "none";
    }
    std::ostringstream out;
    for (std::size_t i = 0; i < log.size() && i < 12; ++i) {
        out << (i > 0 ? " " : "")
            << (log[i].kind == SIM_BISS_ACCESS_WRITE  ? 'W'
                : log[i].kind == SIM_BISS_ACCESS_READ ? 'R'
                                                      : 'D')
            << log[i].address;
    }
    if (log.size() > 12) {
        out << " … (" << log.size() << " accesses)";
    }
    return out.str();
}

/// The accesses of a chip's log split into the give-back of what is held for it (the leading writes
/// at the registers the give-back writes) and the call's own.
struct SplitLog {
    std::vector<Access> giveBack;
    std::vector<Access> own;
};

SplitLog split(const std::vector<Access>& log, const std::vector<unsigned>& givenBackAt) {
    SplitLog s;
    std::size_t i = 0;
    while (i < log.size() && log[i].kind == SIM_BISS_ACCESS_WRITE &&
           std::find(givenBackAt.begin(), givenBackAt.end(), log[i].address) != givenBackAt.end()) {
        s.giveBack.push_back(log[i++]);
    }
    s.own.assign(log.begin() + static_cast<std::ptrdiff_t>(i), log.end());
    return s;
}

const char* kindName(CallKind kind) {
    switch (kind) {
        case CallKind::noHandle:
            return "noHandle";
        case CallKind::handleOnly:
            return "handleOnly";
        case CallKind::chip:
            return "chip";
        case CallKind::chipByMode:
            return "chipByMode";
        case CallKind::chipCounted:
            return "chipCounted";
        case CallKind::line:
            return "line";
        case CallKind::count:
            return "count";
        case CallKind::leave:
            return "leave";
        case CallKind::close:
            return "close";
    }
    return "?";
}

const char* reachName(Reach reach) {
    switch (reach) {
        case Reach::kNoChip:
            return "no chip";
        case Reach::kAddressed:
            return "the addressed chip";
        case Reach::kLine:
            return "the line";
        case Reach::kCount:
            return "the line, by a count";
    }
    return "?";
}

/// The kind `calls` files the export `name` under; `noHandle` for one without a row (which the call
/// table test reports).
CallKind filedKind(std::span<const chip_library::CallRow> calls, const char* name) {
    for (const chip_library::CallRow& row : calls) {
        if (std::string(row.name) == name) {
            return row.kind;
        }
    }
    ADD_FAILURE() << name << " has no row in its library's call table";
    return CallKind::noHandle;
}

bool reachesTheLine(CallKind kind) {
    return kind == CallKind::line || kind == CallKind::count || kind == CallKind::leave ||
           kind == CallKind::close;
}

bool reachesNoChip(CallKind kind) {
    return kind == CallKind::noHandle || kind == CallKind::handleOnly;
}

bool everyChip(Reach reach) {
    return reach == Reach::kLine || reach == Reach::kCount;
}

// ---- Settings held -------------------------------------------------------------------------------

/// How many of the last USB writes of the forcing procedure a run loses, from the first that held a
/// setting in the rows run so far, per library: the give-back and its retry lie among them.
std::map<const ReachLibrary*, int>& lostLastWrites() {
    static std::map<const ReachLibrary*, int> lost;
    return lost;
}

struct Row {
    const ReachLibrary* library;
    const ExportCall* call;
};

std::string rowName(const Row& row) {
    std::string name = row.call->name;
    if (*row.call->variant != '\0') {
        name += std::string("_") + row.call->variant;
    }
    return name;
}

void PrintTo(const Row& row, std::ostream* out) {
    *out << rowName(row);
}

class CallReach : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        ASSERT_NE(flow_, nullptr) << "no procedure " << lib().forcing;
        ASSERT_TRUE(test_flows::powerUpFlowLine(*lib().library, kAdapter));
        handle_ = std::make_unique<test_support::LineHandle>(chip());
        ASSERT_TRUE(handle_->opened);
        desk_.h = handle_->h;
        desk_.handle = handle_.get();
        desk_.folder = &folder_;
        desk_.library = &lib();
        ASSERT_TRUE(test_flows::learnLine(*lib().library, kAdapter, desk_.h));
        if (call().prepare != nullptr) {
            ASSERT_EQ(call().prepare(desk_), 0)
                << "what the host does first: " << chip().calls.lastError(desk_.h);
        }
        for (const unsigned slave : kHeldChips) {
            ASSERT_TRUE(hold(slave));
        }
        ASSERT_EQ(chip().calls.address(desk_.h, kAddressed), 0);
        if (lib().readdressed != nullptr) {
            ASSERT_EQ(lib().readdressed(desk_.h), 0) << chip().calls.lastError(desk_.h);
        }
        for (const unsigned slave : kHeldChips) {
            ASSERT_NE(lib().forced(slave), host_[slave]) << "slave " << slave << " holds the host's settings";
        }
    }
    void TearDown() override {
        test_support::loseWritesFrom(kAdapter, -1);
        test_flows::releaseFlowObjects();
        releaseObjects();
        handle_.reset();
        sim_biss_reset();
    }

    const ReachLibrary& lib() const { return *GetParam().library; }
    const ExportCall& call() const { return *GetParam().call; }
    const LineChip& chip() const { return *lib().library->chip; }

    /// The forcing procedure on the chip at `slave` with the host's settings made: once without a
    /// loss, then with every USB write lost from one of its last ones on until it leaves a forced
    /// setting in the chip (the give-back and its retry both lost).
    testing::AssertionResult hold(unsigned slave) {
        const int h = desk_.h;
        auto failed = [&](const char* step) {
            return testing::AssertionFailure()
                   << "slave " << slave << ", " << step << ": " << chip().calls.lastError(h);
        };
        if (chip().calls.address(h, slave) != 0) {
            return failed("addressing");
        }
        if (lib().host(h, slave) != 0) {
            return failed("the host's settings");
        }
        host_[slave] = lib().forced(slave);
        test_support::clearWriteLog(kAdapter);
        if (flow_->run(h) != 0) {
            return failed(flow_->name);
        }
        const int writes = static_cast<int>(kAdapter.traffic().writes);
        if (lib().forced(slave) != host_[slave]) {
            return failed("the settings not given back by a run without a loss");
        }
        std::vector<int> tried;
        if (const auto known = lostLastWrites().find(&lib()); known != lostLastWrites().end()) {
            tried.push_back(known->second);
        }
        for (int last = 1; last <= writes; last = last < 4 ? last + 1 : last * 3 / 2) {
            tried.push_back(last);
        }
        for (const int last : tried) {
            test_support::clearWriteLog(kAdapter);
            test_support::loseWritesFrom(kAdapter, writes - last);
            const int r = flow_->run(h);
            test_support::loseWritesFrom(kAdapter, -1);
            if (r != 0 && lib().forced(slave) != host_[slave]) {
                lostLastWrites()[&lib()] = last;
                return testing::AssertionSuccess();
            }
        }
        return testing::AssertionFailure() << "slave " << slave << ": no loss of the last writes of "
                                           << flow_->name << " (" << writes << ") held a setting";
    }

    /// What a row made beside the handle (NL's raw-data object), released.
    void releaseObjects();

    const test_flows::Flow* findFlow() const {
        for (const test_flows::Flow& f : GetParam().library->library->flows) {
            if (std::string(f.name) == GetParam().library->forcing) {
                return &f;
            }
        }
        return nullptr;
    }

    const test_flows::Flow* flow_ = findFlow();
    test_support::TempFolder folder_;
    std::unique_ptr<test_support::LineHandle> handle_;
    Desk desk_;
    /// The host's values of what the procedure forces, per slave.
    std::map<unsigned, std::vector<std::uint32_t>> host_;
};

// Every export, called on the addressed chip: its code, then what its register accesses reached.
TEST_P(CallReach, GivesBackWhatIsHeldForEveryChipItReaches) {
    for (unsigned slave = 0; slave < kChips; ++slave) {
        sim_biss_clear_access_log(slave);
    }
    const int code = call().call(desk_);
    std::vector<std::vector<Access>> logs;
    std::string reached;
    for (unsigned slave = 0; slave < kChips; ++slave) {
        logs.push_back(accessesOf(slave));
        reached += "\n  slave " + std::to_string(slave) + ": " + shown(logs.back());
    }
    RecordProperty("reached", reached);
    SCOPED_TRACE("register accesses:" + reached);
    EXPECT_EQ(code, call().code) << (desk_.closed ? std::string() : chip().calls.lastError(desk_.h));

    // A chip with a setting held that the call reached got it back first, and holds it now.
    bool othersReached = false;
    for (const unsigned slave : kHeldChips) {
        const SplitLog log = split(logs[slave], lib().givenBackAt);
        if (!logs[slave].empty() && log.giveBack.empty()) {
            ADD_FAILURE() << "slave " << slave
                          << " reached before what is held for it went back: its first access "
                          << shown({log.own.front()}) << " is not a write of "
                          << ::testing::PrintToString(lib().givenBackAt);
        }
        if ((!logs[slave].empty() || everyChip(call().reach)) && lib().forced(slave) != host_[slave]) {
            ADD_FAILURE() << "slave " << slave << " still holds the forced setting after a call that reaches "
                          << reachName(call().reach);
        }
        // What the call reached by its own work, beside the give-back.
        othersReached = othersReached || !log.own.empty();
    }
    const bool addressedReached = !logs[kAddressed].empty();
    switch (call().reach) {
        case Reach::kNoChip:
            EXPECT_FALSE(othersReached || addressedReached) << "a call that reaches no chip";
            break;
        case Reach::kAddressed:
            EXPECT_TRUE(addressedReached || call().byFrames)
                << "a call of the addressed chip that did not reach it";
            EXPECT_FALSE(othersReached) << "a call of the addressed chip that reached another";
            break;
        case Reach::kLine:
        case Reach::kCount:
            break;
    }
    // The library's call table files the call as it reaches.
    const CallKind kind = filedKind(lib().callTable, call().name.c_str());
    if (call().reach == Reach::kCount) {
        EXPECT_EQ(kind, CallKind::count)
            << call().name << " counts the line and is filed as " << kindName(kind);
    } else if (othersReached || call().reach == Reach::kLine) {
        EXPECT_TRUE(reachesTheLine(kind))
            << call().name << " reaches the line and is filed as " << kindName(kind);
    } else if (addressedReached) {
        EXPECT_FALSE(reachesNoChip(kind))
            << call().name << " reaches the addressed chip and is filed as " << kindName(kind);
    }
}

/// The rows of the exports that count the line.
class CountReach : public CallReach {};

// A count whose give-back before it fails still counts the line and gives the chips it found what is
// held for them before it returns. A run without a fault first tells how many writes give slaves 0
// and 2 back what is held for them before the count, and what the count gives; then, on the line
// made again, each of those writes and its retry fail: the chip busy for that many accesses, then
// answering. Where the give-back goes out as writes no chip answers, the first four USB writes of
// the call are lost instead (one a write, to slave 0 and then to slave 2). Right after the count
// every chip holds the host's settings, and the count gave what it gave without the fault.
TEST_P(CountReach, GivesTheChipsItFoundWhatIsHeldWhenTheGiveBackBeforeItFails) {
    for (unsigned slave = 0; slave < kChips; ++slave) {
        sim_biss_clear_access_log(slave);
    }
    const int withoutFault = call().call(desk_);
    std::map<unsigned, std::size_t> givenBack;
    for (const unsigned slave : kHeldChips) {
        givenBack[slave] = split(accessesOf(slave), lib().givenBackAt).giveBack.size();
        ASSERT_NE(givenBack[slave], 0u) << "slave " << slave << ": nothing given back before the count";
    }
    TearDown();
    SetUp();
    if (HasFatalFailure()) {
        return;
    }

    constexpr int kLostWrites = 4;
    for (const unsigned slave : kHeldChips) {
        if (lib().givenBackUnanswered) {
            sim_biss_clear_access_log(slave);
        } else {
            test_support::putLineFault(slave, test_support::LineFault::kBusy, 0,
                                       static_cast<std::uint32_t>(2 * givenBack[slave]));
        }
    }
    sim_biss_clear_access_log(kAddressed);
    test_support::clearWriteLog(kAdapter);
    if (lib().givenBackUnanswered) {
        test_support::loseTransfers(kAdapter, test_support::UsbDirection::kWrite, 0, kLostWrites);
    }
    const int code = call().call(desk_);
    test_support::loseWritesFrom(kAdapter, -1);
    std::string reached;
    std::vector<std::vector<Access>> logs;
    for (unsigned slave = 0; slave < kChips; ++slave) {
        test_support::clearLineFaults(slave);
        logs.push_back(accessesOf(slave));
        reached += "\n  slave " + std::to_string(slave) + ": " + shown(logs.back());
    }
    SCOPED_TRACE("register accesses:" + reached);
    EXPECT_EQ(code, withoutFault) << chip().calls.lastError(desk_.h);
    for (const unsigned slave : kHeldChips) {
        const std::vector<Access>& log = logs[slave];
        bool met = false;
        if (lib().givenBackUnanswered) {
            // The count read the chip before its give-back, which wrote last.
            met = std::any_of(log.begin(), log.end(),
                              [](const Access& a) { return a.kind == SIM_BISS_ACCESS_READ; }) &&
                  log.back().kind == SIM_BISS_ACCESS_WRITE && log.back().address == lib().givenBackAt.back();
        } else {
            // Its first accesses, each write of the give-back and its retry, before the count's.
            const std::size_t faulted = 2 * givenBack[slave];
            met = log.size() > faulted;
            for (std::size_t i = 0; met && i < faulted; ++i) {
                met = std::count(lib().givenBackAt.begin(), lib().givenBackAt.end(), log[i].address) != 0 &&
                      test_support::metAt(log, i, log[i].address, test_support::LineFault::kBusy);
            }
        }
        EXPECT_TRUE(met) << "slave " << slave << ": the give-back before the count met no fault";
        EXPECT_EQ(lib().forced(slave), host_[slave])
            << "slave " << slave << " holds the forced setting after the count";
    }
}

/// The rows of the register writes that report in their count the registers written.
class CountedWrite : public CallReach {
protected:
    /// The row's write of two registers on handle `h`, its count into `count`: its code.
    int write(int h, std::uint32_t* count) const {
        *count = static_cast<std::uint32_t>(kWritten.size());
        return chip().calls.writeRegisters(h, lib().arguments.plainRegister, count, kWritten.data());
    }
    /// A read of the same registers: its code.
    int read(int h) const {
        std::array<std::uint32_t, 2> values{};
        std::uint32_t count = static_cast<std::uint32_t>(values.size());
        return chip().calls.readRegisters(h, lib().arguments.plainRegister, &count, values.data());
    }
    /// What the chip at `slave` holds in the registers written.
    std::vector<std::uint32_t> written(unsigned slave) const {
        return {chip().holds(slave, lib().arguments.plainRegister),
                chip().holds(slave, lib().arguments.plainRegister + 1)};
    }

    static constexpr std::array<std::uint32_t, 2> kWritten = {0x3C, 0x3D};
};

// The count of a register write is the registers it wrote: both on the addressed chip, which has
// nothing held; none on slave 0, whose held settings cannot go back with the adapter taking no USB
// writes (the give-back's code, as a register read gives it there); none on a handle with no
// adapter selected (the library's code for that, as a register read gives it).
TEST_P(CountedWrite, CountsTheRegistersWrittenAndNoneWhereNothingIsSent) {
    const int h = desk_.h;
    std::uint32_t count = 0;
    EXPECT_EQ(write(h, &count), 0) << chip().calls.lastError(h);
    EXPECT_EQ(count, kWritten.size());
    EXPECT_EQ(written(kAddressed), std::vector<std::uint32_t>(kWritten.begin(), kWritten.end()));

    ASSERT_EQ(chip().calls.address(h, 0), 0);
    const std::vector<std::uint32_t> before = written(0);
    test_support::loseWritesFrom(kAdapter, 0);
    const int refused = write(h, &count);
    const int readRefused = read(h);
    test_support::loseWritesFrom(kAdapter, -1);
    EXPECT_NE(refused, 0);
    EXPECT_EQ(refused, readRefused) << "the code of the give-back";
    EXPECT_EQ(count, 0u) << "a write whose give-back failed";
    EXPECT_EQ(written(0), before);

    test_support::LineHandle unselected(chip());
    ASSERT_TRUE(unselected.opened);
    const int noInterface = write(unselected.h, &count);
    EXPECT_NE(noInterface, 0);
    EXPECT_EQ(noInterface, read(unselected.h)) << "the code of no adapter selected";
    EXPECT_EQ(count, 0u) << "a write with no adapter selected";
}

// A write whose count or values the library refuses sends nothing, and its count becomes 0: a count
// of none or of more registers than the chip has, no values.
TEST_P(CountedWrite, CountsNoneWhereTheCountOrTheValuesAreRefused) {
    const int h = desk_.h;
    const std::vector<std::uint32_t> before = written(kAddressed);
    struct Refused {
        const char* name;
        std::uint32_t count;
        const std::uint32_t* values;
    };
    for (const Refused& r : {Refused{"no register", 0, kWritten.data()},
                             Refused{"more registers than the chip has", 100000, kWritten.data()},
                             Refused{"no values", 2, nullptr}}) {
        SCOPED_TRACE(r.name);
        sim_biss_clear_access_log(kAddressed);
        std::uint32_t count = r.count;
        EXPECT_NE(chip().calls.writeRegisters(h, lib().arguments.plainRegister, &count, r.values), 0);
        EXPECT_EQ(count, 0u);
        EXPECT_FALSE(test_support::writtenTo(kAddressed));
        EXPECT_EQ(written(kAddressed), before);
    }
}

void CallReach::releaseObjects() {
    if (desk_.mt != nullptr) {
        lib().calls.mtDelete(&desk_.mt);
    }
}

const ReachLibrary* const kLibraries[] = {&test_reach::kRv16Reach, &test_reach::kRv8Reach,
                                          &test_reach::kRvReach,   &test_reach::kGx29Reach,
                                          &test_reach::kGx39Reach, &test_reach::kNlReach};

// The table calls every export of the six libraries that takes a handle or an object made on one:
// every row of their call tables (which have one for each export of the public headers) but those
// that take neither.
TEST(CallReachTable, CallsEveryExportThatTakesAHandle) {
    for (const ReachLibrary* library : kLibraries) {
        for (const chip_library::CallRow& row : library->callTable) {
            const bool called = std::any_of(library->exports.begin(), library->exports.end(),
                                            [&](const ExportCall& c) { return c.name == row.name; });
            EXPECT_EQ(called, row.kind != CallKind::noHandle) << row.name;
        }
    }
}

// The table has a row that counts the line for every export filed as a count.
TEST(CallReachTable, CountsTheLineInARowOfEveryCount) {
    for (const ReachLibrary* library : kLibraries) {
        for (const chip_library::CallRow& row : library->callTable) {
            if (row.kind == CallKind::count) {
                EXPECT_TRUE(std::any_of(
                    library->exports.begin(), library->exports.end(),
                    [&](const ExportCall& c) { return c.name == row.name && c.reach == Reach::kCount; }))
                    << row.name;
            }
        }
    }
}

std::vector<Row> rows() {
    std::vector<Row> rows;
    for (const ReachLibrary* library : kLibraries) {
        for (const ExportCall& call : library->exports) {
            rows.push_back({library, &call});
        }
    }
    return rows;
}

std::vector<Row> countRows() {
    std::vector<Row> counts = rows();
    std::erase_if(counts, [](const Row& row) { return row.call->reach != Reach::kCount; });
    return counts;
}

std::string nameOf(const ::testing::TestParamInfo<Row>& info) {
    return rowName(info.param);
}

INSTANTIATE_TEST_SUITE_P(Libraries, CallReach, ::testing::ValuesIn(rows()), nameOf);
INSTANTIATE_TEST_SUITE_P(Libraries, CountReach, ::testing::ValuesIn(countRows()), nameOf);

std::vector<Row> countedWriteRows() {
    std::vector<Row> writes = rows();
    std::erase_if(writes, [](const Row& row) {
        const test_support::LibraryCalls& calls = row.library->calls;
        return row.call->name != test_reach::exportName(calls, "WriteRegister") || !calls.writeCountReported;
    });
    return writes;
}

INSTANTIATE_TEST_SUITE_P(Libraries, CountedWrite, ::testing::ValuesIn(countedWriteRows()), nameOf);

}  // namespace
