// The adapter unplugged and plugged in again while a handle owes its line something, with the host
// retrying the selection meanwhile, in all six libraries over the RU4Z, on a line of three chips
// with the middle one addressed:
//   - something held: a procedure (chip_flows.h) whose give-back the unplug cut short, so that a
//     setting it forced stays on the addressed chip, owed to it;
//   - a calibration active on the addressed chip (RV16, RV8, RV), its forced settings on the chip.
// The selection of the adapter tried while it is away fails; once it is back, a selection of it
// selects, and the next call that reaches the addressed chip gives it what it is owed: every chip
// holds the host's settings (or, after a procedure, what a run without the unplug leaves), and
// nothing stays held.
#include <gtest/gtest.h>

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
using test_flows::kAddressed;
using test_flows::State;
using test_support::kRu4z;
using test_support::LineHandle;
using test_support::shownLog;

struct Row {
    const FlowLibrary* library;
    /// The procedure whose give-back the unplug cuts short; null: a calibration active instead.
    const char* flow;
};

std::string rowName(const Row& row) {
    return std::string(row.library->chip->name()) + "_" + (row.flow != nullptr ? row.flow : "Calibration");
}

void PrintTo(const Row& row, std::ostream* out) {
    *out << rowName(row);
}

class AdapterReplug : public ::testing::TestWithParam<Row> {
protected:
    void TearDown() override {
        sim_usb_unplug_after(test_support::sim_adapters::usbAdapter, -1);
        test_flows::releaseFlowObjects();
        sim_biss_reset();
    }

    const FlowLibrary& library() const { return *GetParam().library; }
    const test_support::LibraryCalls& calls() const { return library().chip->calls; }
    const Flow* flow() const {
        for (const Flow& f : library().flows) {
            if (GetParam().flow != nullptr && std::string(f.name) == GetParam().flow) {
                return &f;
            }
        }
        return nullptr;
    }

    /// From power-up over the RU4Z: a handle that learnt the line, the flow's settings made.
    std::unique_ptr<LineHandle> start() const {
        if (!test_flows::powerUpFlowLine(library(), kRu4z)) {
            ADD_FAILURE() << "no line";
            return nullptr;
        }
        auto handle = std::make_unique<LineHandle>(*library().chip);
        if (!handle->opened) {
            ADD_FAILURE() << "no handle";
            return nullptr;
        }
        const testing::AssertionResult learnt =
            flow() != nullptr ? test_flows::learnFlowLine(library(), *flow(), kRu4z, handle->h)
                              : test_flows::learnLine(library(), kRu4z, handle->h);
        if (!learnt) {
            ADD_FAILURE() << learnt.message();
            handle->close();
            return nullptr;
        }
        return handle;
    }
    /// Every chip of the line (NL's bank register, which every banked access moves, left out).
    State chips() const { return test_flows::chipSettings(library()); }
    static int usb() { return test_support::sim_adapters::usbAdapter; }
    /// Plugs in another RU4Z, found after those plugged in before: its number.
    static int plugAnother(const char* serial) {
        const int adapter = sim_usb_add_adapter(0x1209, 0x0003, "Vt-Design", "Lanternix", serial);
        sim_qz4_set_identity(adapter, 0x44, 0x01);
        sim_usb_set_multi_cycle_limit(adapter, 100000);
        return adapter;
    }

    /// A register read of the addressed chip: its code and the chip's accesses in it.
    struct Read {
        int code;
        std::vector<test_support::Access> log;
    };
    Read readId(int h) const {
        for (unsigned id = 0; id < test_flows::kChips; ++id) {
            sim_biss_clear_access_log(id);
        }
        std::uint32_t value = 0;
        Read r;
        r.code = calls().readRegister(h, library().chip->idRegister(), &value);
        r.log = test_support::accessesOf(kAddressed);
        return r;
    }
};

class AdapterReplugTest : public AdapterReplug {
protected:
    /// What the handle owes its line with the adapter away, and what the chips hold without it.
    struct Owing {
        std::unique_ptr<LineHandle> handle;
        State host;  ///< every chip before the procedure or the activation
        State once;  ///< every chip after the procedure without the unplug (the host's, for a calibration)
        Read plain;  ///< a read of the chip with nothing owed to it (a chip in SSI mode answers none)
    };

    /// The procedure cut short by the unplug at one of its last USB writes, the latest at which a
    /// setting it forced stays on the chip; or the calibration activated and the adapter unplugged.
    /// With `selectBy`, the host selected the adapter again by that serial text before.
    void owe(Owing& o, const char* selectBy = nullptr) const {
        const auto selectAgain = [&](int h) {
            int id = 0;
            return selectBy == nullptr ||
                   (calls().getInterface(h, &id) == 0 && calls().setInterface(h, id, selectBy) == 0);
        };
        if (flow() == nullptr) {
            o.handle = start();
            ASSERT_TRUE(o.handle);
            ASSERT_TRUE(selectAgain(o.handle->h)) << calls().lastError(o.handle->h);
            o.host = chips();
            o.once = o.host;
            o.plain = readId(o.handle->h);
            ASSERT_EQ(calls().activate(o.handle->h), 0) << calls().lastError(o.handle->h);
            ASSERT_FALSE(test_flows::sameState(chips(), o.host)) << "the activation forced nothing";
            sim_usb_unplug(usb());
            return;
        }
        std::uint64_t writesOfRun = 0;
        {
            const std::unique_ptr<LineHandle> reference = start();
            ASSERT_TRUE(reference);
            o.host = chips();
            kRu4z.clearCounters();
            ASSERT_EQ(flow()->run(reference->h), 0) << calls().lastError(reference->h);
            writesOfRun = kRu4z.traffic().writes;
            o.once = chips();
            o.plain = readId(reference->h);
            test_flows::releaseFlowObjects();
            ASSERT_EQ(reference->close(), 0);
        }
        for (std::uint64_t lastKept = writesOfRun; lastKept-- > 0;) {
            o.handle = start();
            ASSERT_TRUE(o.handle);
            ASSERT_TRUE(selectAgain(o.handle->h)) << calls().lastError(o.handle->h);
            sim_usb_unplug_after(usb(), static_cast<long>(lastKept));
            const int code = flow()->run(o.handle->h);
            sim_usb_unplug_after(usb(), -1);
            const State left = chips();
            if (code != 0 && !test_flows::sameState(left, o.once) && !test_flows::sameState(left, o.host)) {
                return;  // a forced setting stays on the chip
            }
            sim_usb_plug(usb());
            test_flows::releaseFlowObjects();
            o.handle->close();
            o.handle.reset();
        }
        FAIL() << "no unplug within the run left a forced setting on the chip";
    }

    /// The adapter is back and selected: the next call that reaches the addressed chip gives it
    /// what it is owed first, and then nothing is left owed.
    void expectOwedGivenBack(Owing& o) const {
        const int h = o.handle->h;
        const Read next = readId(h);
        EXPECT_EQ(next.code, o.plain.code) << calls().lastError(h);
        EXPECT_TRUE(!next.log.empty() && next.log.front().kind == SIM_BISS_ACCESS_WRITE)
            << "no give-back first: " << shownLog(next.log);
        const State after = chips();
        EXPECT_TRUE(test_flows::sameState(after, o.once) || test_flows::sameState(after, o.host))
            << "neither as before nor as after a run without the unplug:"
            << test_flows::sameState(after, o.once).message();
        const Read last = readId(h);
        EXPECT_EQ(last.code, o.plain.code) << calls().lastError(h);
        EXPECT_EQ(shownLog(last.log), shownLog(o.plain.log)) << "still something held";
        test_flows::releaseFlowObjects();
        EXPECT_EQ(o.handle->close(), 0) << "nothing owed is left for Close";
    }

    /// The serial number of the adapter the handle has open.
    std::string serialInUse(int h) const {
        char text[128] = {};
        return calls().getInterfaceInfo(h, 0, text) == 0 ? std::string(text) : std::string("(none)");
    }
    /// Whether the RU4Z `adapter` was taken for the handle's line: the adapter the handle has open,
    /// or, where the selection failed and the handle has none, one that took a request.
    testing::AssertionResult taken(int h, int adapter, const std::string& serial) const {
        if (serialInUse(h) == serial) {
            return testing::AssertionSuccess() << "the handle has it open";
        }
        if (const std::size_t requests = sim_usb_request_count(adapter); requests != 0) {
            return testing::AssertionSuccess() << requests << " requests sent to it";
        }
        return testing::AssertionFailure() << "not taken";
    }
};

// The selection tried with the adapter away fails; once it is back, a selection of it selects.
TEST_P(AdapterReplugTest, TheSameAdapterSelectedAgainGivesTheChipWhatItIsOwed) {
    Owing o;
    owe(o);
    ASSERT_FALSE(HasFatalFailure());
    const int h = o.handle->h;
    EXPECT_NE(calls().select(h, kRu4z), 0) << "a selection of an adapter that is away";
    sim_usb_plug(usb());
    EXPECT_EQ(calls().select(h, kRu4z), 0) << "the adapter is back: " << calls().lastError(h);
    EXPECT_EQ(calls().selected(h), kRu4z.interfaceNumber);
    expectOwedGivenBack(o);
}

// Another RU4Z, of another serial number, plugged in while the handle's is away, is another
// adapter: a selection naming the first adapter found does not take it for the line, one naming
// its serial number is refused; once the handle's adapter is back, the first found is that one.
TEST_P(AdapterReplugTest, AnotherAdapterOfTheInterfaceIsNotTakenForTheLine) {
    Owing o;
    owe(o);
    ASSERT_FALSE(HasFatalFailure());
    const int h = o.handle->h;
    const int own = usb();
    const std::string ownSerial = serialInUse(h);
    const int other = plugAnother("QZ4-0077");
    // With the handle's away, the other one is the first adapter found.
    sim_usb_unplug(own);
    int id = 0;
    ASSERT_EQ(calls().getInterface(h, &id), 0);
    EXPECT_NE(calls().select(h, kRu4z), 0) << "the first adapter found is another one: " << serialInUse(h);
    EXPECT_FALSE(taken(h, other, "QZ4-0077"));
    if (std::string(library().chip->name()) != "NL") {  // NL names no serial number
        EXPECT_NE(calls().setInterface(h, id, "QZ4-0077"), 0);
    }
    sim_usb_plug(own);
    EXPECT_EQ(calls().select(h, kRu4z), 0) << calls().lastError(h);
    EXPECT_EQ(serialInUse(h), ownSerial);
    expectOwedGivenBack(o);
}

// The RU4Z is named by any text its serial number ends with, as its open finds it. With something
// owed, a selection by the end of the handle's adapter's serial number selects it; with the handle's
// adapter away, it takes no other adapter whose serial number ends alike, also where the host
// selected the handle's by that end before. NL names no serial number.
class SerialTail : public AdapterReplugTest {
protected:
    static constexpr const char* kTail = "0042";
    static constexpr const char* kAlike = "QZ9-0042";
};

TEST_P(SerialTail, TheEndOfItsSerialNumberSelectsTheHandlesAdapter) {
    Owing o;
    owe(o);
    ASSERT_FALSE(HasFatalFailure());
    const int h = o.handle->h;
    const std::string ownSerial = serialInUse(h);
    ASSERT_TRUE(ownSerial.ends_with(kTail)) << ownSerial;
    int id = 0;
    ASSERT_EQ(calls().getInterface(h, &id), 0);
    sim_usb_plug(usb());
    EXPECT_EQ(calls().setInterface(h, id, kTail), 0) << calls().lastError(h);
    EXPECT_EQ(serialInUse(h), ownSerial);
    expectOwedGivenBack(o);
}

TEST_P(SerialTail, AnAdapterWhoseSerialNumberEndsAlikeIsNotTakenForTheLine) {
    Owing o;
    owe(o, kTail);
    ASSERT_FALSE(HasFatalFailure());
    const int h = o.handle->h;
    const int own = usb();
    const std::string ownSerial = serialInUse(h);
    int id = 0;
    ASSERT_EQ(calls().getInterface(h, &id), 0);
    const int alike = plugAnother(kAlike);
    EXPECT_NE(calls().setInterface(h, id, kTail), 0) << "the handle's adapter is away";
    EXPECT_FALSE(taken(h, alike, kAlike));
    sim_usb_plug(own);
    EXPECT_EQ(calls().setInterface(h, id, kTail), 0) << calls().lastError(h);
    EXPECT_EQ(serialInUse(h), ownSerial);
    expectOwedGivenBack(o);
}

// An RU4Z whose serial number ends with the whole of the handle's adapter's (1QZ4-0042 for
// QZ4-0042) is another adapter as well, also for NL, which names no serial number: with the
// handle's adapter away, the selection is refused as with no adapter there, it sends that one no
// request (its descriptors read by the open's search alone), and the next call reaches no chip over
// it; with both plugged in, that one found first, the selection takes the handle's.
class WholeSerialAlike : public AdapterReplugTest {};

TEST_P(WholeSerialAlike, IsNotTakenForTheLine) {
    Owing o;
    owe(o);
    ASSERT_FALSE(HasFatalFailure());
    const int h = o.handle->h;
    const std::string ownSerial = serialInUse(h);
    const int away = calls().select(h, kRu4z);
    ASSERT_NE(away, 0) << "the handle's adapter is away";
    const int alike = plugAnother(("1" + ownSerial).c_str());
    EXPECT_EQ(calls().select(h, kRu4z), away) << "selected " << serialInUse(h);
    EXPECT_EQ(sim_usb_request_count(alike), 0u) << "the other adapter was opened";
    readId(h);
    sim_qz4_counters reached{};
    sim_qz4_get_counters(alike, &reached);
    EXPECT_EQ(reached.register_accesses + reached.commands, 0u) << "a chip reached over the other adapter";
    // The handle's adapter back, as a device found after the other one.
    test_support::sim_adapters::addRu4z();
    EXPECT_EQ(calls().select(h, kRu4z), 0) << calls().lastError(h);
    EXPECT_EQ(serialInUse(h), ownSerial);
    expectOwedGivenBack(o);
}

// With something still owed to the addressed chip, gone from the line: a count ends the line there
// (in GX29, GX39 and NL leaves a gap), and a selection of another adapter is refused. The chip comes
// back unseen by the handle: a position read, which reaches the counted line, leaves it as it is,
// and so it does after a selection of the same adapter (made while the chip is gone, whose give-back
// then fails), which keeps the line it counted (the counted gaps, NL's detection mask). A count finds
// the chip and gives it what it is owed.
/// The rows whose line a count can take: not GX39's, whose chips the host set to send SSI.
class CountedLine : public AdapterReplugTest {};

TEST_P(CountedLine, ASelectionOfTheSameAdapterKeepsTheLineItCounted) {
    Owing o;
    owe(o);
    ASSERT_FALSE(HasFatalFailure());
    const int h = o.handle->h;
    const State forced = chips();
    sim_usb_plug(usb());
    sim_biss_set_absent(kAddressed, 1);
    EXPECT_EQ(calls().select(h, kRu4z), 0) << calls().lastError(h);
    ASSERT_EQ(calls().address(h, 0), 0) << calls().lastError(h);
    EXPECT_EQ(library().chip->detect(h), 0) << calls().lastError(h);
    EXPECT_NE(calls().select(h, test_support::kVo5z), 0) << "left the line owing the chip";
    EXPECT_EQ(calls().selected(h), kRu4z.interfaceNumber);
    sim_biss_set_absent(kAddressed, 0);
    for (int selection = 0; selection < 2; ++selection) {
        SCOPED_TRACE(selection == 0 ? "after the count" : "after a selection of the same adapter");
        if (selection != 0) {
            // Gone again while it is selected, so that the selection's give-back does not reach it.
            sim_biss_set_absent(kAddressed, 1);
            EXPECT_EQ(calls().select(h, kRu4z), 0) << calls().lastError(h);
            sim_biss_set_absent(kAddressed, 0);
        }
        calls().readSens(h);
        EXPECT_TRUE(test_flows::sameState(chips(), forced))
            << "a position read reached a chip the count did not find";
    }
    EXPECT_EQ(library().chip->detect(h), 0) << calls().lastError(h);
    ASSERT_EQ(calls().address(h, kAddressed), 0) << calls().lastError(h);
    const State after = chips();
    EXPECT_TRUE(test_flows::sameState(after, o.once) || test_flows::sameState(after, o.host))
        << "the count did not give the chip what it is owed:"
        << test_flows::sameState(after, o.once).message();
    const Read last = readId(h);
    EXPECT_EQ(shownLog(last.log), shownLog(o.plain.log)) << "still something held";
    test_flows::releaseFlowObjects();
    EXPECT_EQ(o.handle->close(), 0);
}

std::vector<Row> rows() {
    std::vector<Row> table;
    for (const FlowLibrary* library : test_flows::kFlowLibraries) {
        const std::string name = library->chip->name();
        const char* flow = name == "GX29"   ? "I2cWrite"
                           : name == "GX39" ? "ParameterWriteInSsi"
                           : name == "NL"   ? "CommandUnlock"
                                            : "OtpVerification";
        table.push_back({library, flow});
        if (library->chip->calls.activate != nullptr) {
            table.push_back({library, nullptr});
        }
    }
    return table;
}

std::vector<Row> countedRows() {
    std::vector<Row> table = rows();
    std::erase_if(table, [](const Row& row) { return std::string(row.library->chip->name()) == "GX39"; });
    return table;
}

std::vector<Row> serialRows() {
    std::vector<Row> table = rows();
    std::erase_if(table, [](const Row& row) { return std::string(row.library->chip->name()) == "NL"; });
    return table;
}

std::string nameOf(const ::testing::TestParamInfo<Row>& info) {
    return rowName(info.param);
}

INSTANTIATE_TEST_SUITE_P(Lines, AdapterReplugTest, ::testing::ValuesIn(rows()), nameOf);
INSTANTIATE_TEST_SUITE_P(Lines, SerialTail, ::testing::ValuesIn(serialRows()), nameOf);
INSTANTIATE_TEST_SUITE_P(Lines, WholeSerialAlike, ::testing::ValuesIn(rows()), nameOf);
INSTANTIATE_TEST_SUITE_P(Lines, CountedLine, ::testing::ValuesIn(countedRows()), nameOf);

}  // namespace
