#include "library/common/handle_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using chip_library::CallKind;
using chip_library::ErrorLogStruct;
using chip_library::ErrorRing;
using chip_library::ErrorTable;
using chip_library::ErrorText;
using chip_library::HandleTable;

constexpr ErrorText kTexts[] = {{"ok", 0}, {"bad handle", 3}, {"bad value", 4}, {"link down", 5}};
constexpr ErrorTable kTable(kTexts, "Error text missing!");

int destroyed = 0;

struct FakeChip {
    FakeChip() : ring("no last error logged") {}
    ~FakeChip() { ++destroyed; }
    ErrorRing ring;
};

/// The call table of the tests: one export of each kind.
constexpr chip_library::CallRow kCalls[] = {
    {"T_Call", CallKind::handleOnly},  {"T_Chip", CallKind::chip},         {"T_Line", CallKind::line},
    {"T_Read", CallKind::chipCounted}, {"T_ByMode", CallKind::chipByMode}, {"T_Close", CallKind::close},
    {"T_Leave", CallKind::leave},      {"T_Count", CallKind::count},
};

struct Traits {
    using Chip = FakeChip;
    static constexpr int kOpenRefused = 2;
    static constexpr std::span<const chip_library::CallRow> kCalls{::kCalls};
    static int convertStatus(std::uint32_t status) { return status == 7 ? 2 : 3; }
    static void logFailure(Chip& chip, int code) { chip.ring.addStandard(code, kTable); }
    static const ErrorLogStruct& newestError(const Chip& chip) { return chip.ring.newest(); }
    static int giveBackHeld(Chip&) { return 0; }
    static int giveBackLineHeld(Chip&) { return 0; }
    static int giveBackAllHeld(Chip&) { return 0; }
};

using Table = HandleTable<Traits>;

class HandleTableTest : public ::testing::Test {
protected:
    ~HandleTableTest() override {
        for (int h = 1; h <= Table::kSlots; ++h) {
            table.close<"T_Close">(h);
        }
    }
    int open() {
        int handle = -1;
        EXPECT_EQ(table.open(&handle, [] { return std::make_unique<FakeChip>(); }), 0);
        return handle;
    }
    Table table;
};

// A sequence of opens (0) and closes (handle), with the handle each open must hand out.
struct Step {
    int close;
    int expectedOpen;
};

struct NumberingCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<int> closedForGood;  // handles that must answer 1 afterwards
};

class HandleNumbering : public HandleTableTest, public ::testing::WithParamInterface<NumberingCase> {};

TEST_P(HandleNumbering, HandsOutHandlesInRisingOrderAndGivesBackOnlyFromTheTop) {
    for (const Step& s : GetParam().steps) {
        if (s.close != 0) {
            EXPECT_EQ(table.close<"T_Close">(s.close), 0) << "close " << s.close;
        } else {
            EXPECT_EQ(open(), s.expectedOpen);
        }
    }
    for (const int h : GetParam().closedForGood) {
        EXPECT_EQ(table.find(h), nullptr) << h;
        EXPECT_EQ(table.run<"T_Call">(h, [](FakeChip&) { return 0; }), 1) << h;
        EXPECT_EQ(table.close<"T_Close">(h), 1) << h;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HandleNumbering,
    ::testing::Values(NumberingCase{"FirstOpens", {{0, 1}, {0, 2}}, {}},
                      NumberingCase{"CloseMiddleThenOpen", {{0, 1}, {0, 2}, {0, 3}, {2, 0}, {0, 4}}, {2}},
                      NumberingCase{"CloseTopThenOpen", {{0, 1}, {0, 2}, {2, 0}, {0, 2}}, {}},
                      NumberingCase{"CloseLowThenTop", {{0, 1}, {0, 2}, {1, 0}, {2, 0}, {0, 2}}, {1}},
                      NumberingCase{"CloseFromTopDown", {{0, 1}, {0, 2}, {2, 0}, {1, 0}, {0, 1}}, {}},
                      NumberingCase{
                          "CloseMiddleThenTop", {{0, 1}, {0, 2}, {0, 3}, {2, 0}, {3, 0}, {0, 3}}, {2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HandleTableTest, InvalidHandlesAnswerOneAndLogNothing) {
    const int h = open();
    table.run<"T_Call">(h, [](FakeChip&) { return 2; });
    for (const int bad : {0, -1, 2, 257, 1000}) {
        SCOPED_TRACE(bad);
        bool ran = false;
        EXPECT_EQ(table.run<"T_Call">(bad,
                                      [&](FakeChip&) {
                                          ran = true;
                                          return 3;
                                      }),
                  1);
        EXPECT_FALSE(ran);
        EXPECT_EQ(table.close<"T_Close">(bad), 1);
    }
    EXPECT_EQ(table.find(h)->ring.count(), 1u);
}

TEST_F(HandleTableTest, FullTableRefusesWithoutWritingPastIt) {
    for (int expected = 1; expected <= Table::kSlots; ++expected) {
        ASSERT_EQ(open(), expected);
    }
    int handle = 77;
    bool made = false;
    EXPECT_EQ(table.open(&handle,
                         [&] {
                             made = true;
                             return std::make_unique<FakeChip>();
                         }),
              Traits::kOpenRefused);
    EXPECT_FALSE(made);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(table.handleCount(), 256u);
    EXPECT_EQ(table.close<"T_Close">(257), 1);
    // Closing the top gives its number back.
    EXPECT_EQ(table.close<"T_Close">(256), 0);
    EXPECT_EQ(open(), 256);
}

TEST_F(HandleTableTest, OpenWithoutOutputOrFailingConstructionTakesNoSlot) {
    EXPECT_EQ(table.open(nullptr, [] { return std::make_unique<FakeChip>(); }), Traits::kOpenRefused);
    int handle = 5;
    EXPECT_EQ(table.open(&handle, []() -> std::unique_ptr<FakeChip> { throw std::bad_alloc(); }), 3);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(table.handleCount(), 0u);
    EXPECT_EQ(open(), 1);
}

TEST_F(HandleTableTest, CloseDestroysTheChipObject) {
    const int h = open();
    const int before = destroyed;
    EXPECT_EQ(table.close<"T_Close">(h), 0);
    EXPECT_EQ(destroyed, before + 1);
    EXPECT_EQ(table.close<"T_Close">(h), 1);
}

TEST_F(HandleTableTest, CallLogsNonzeroResultsOnly) {
    const int h = open();
    EXPECT_EQ(table.run<"T_Call">(h, [](FakeChip&) { return 0; }), 0);
    EXPECT_EQ(table.find(h)->ring.count(), 0u);
    EXPECT_EQ(table.run<"T_Call">(h, [](FakeChip&) { return 2; }), 2);
    EXPECT_EQ(table.find(h)->ring.newest().code, 2);
    EXPECT_EQ(table.find(h)->ring.newest().text, "bad value");
    EXPECT_EQ(table.find(h)->ring.newest().type, 4);
}

// A chip object that ignores the result of a BISS_ call (a best-effort step) still must not
// report success when that call ran out of memory; other ignored failures stay ignored.
TEST_F(HandleTableTest, AnIgnoredOutOfMemoryStatusFailsTheCall) {
    struct Case {
        int ignored;  // what the ignored call returned
        int code;
    };
    const Case cases[] = {{0, 0}, {13, 0}, {static_cast<int>(chip_library::kStatusOutOfMemory), 3}};
    const int h = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ignored);
        EXPECT_EQ(table.run<"T_Call">(h,
                                      [&](FakeChip&) {
                                          chip_library::noteOutOfMemory(c.ignored);
                                          return 0;
                                      }),
                  c.code);
        EXPECT_EQ(table.run<"T_Call">(h, [](FakeChip&) { return 0; }), 0);  // the next call is not affected
    }
}

TEST_F(HandleTableTest, NoExceptionCrossesTheCall) {
    struct Case {
        const char* what;
        void (*thrower)();
        int code;
    };
    const Case cases[] = {
        {"numbered exception", [] { throw zemo::InvalidValue("x"); }, 2},  // id 7 maps to 2 here
        {"out of memory", [] { throw std::bad_alloc(); }, 3},
        {"anything else", [] { throw std::runtime_error("x"); }, 3},
        {"not even an exception", [] { throw 42; }, 3},
    };
    const int h = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(table.run<"T_Call">(h,
                                      [&](FakeChip&) -> int {
                                          c.thrower();
                                          return 0;
                                      }),
                  c.code);
        EXPECT_EQ(table.find(h)->ring.newest().code, c.code);
    }
}

TEST_F(HandleTableTest, LastErrorCopiesTheNewestEntryBounded) {
    const int h = open();
    int code = -1;
    int type = -1;
    char text[64];
    EXPECT_EQ(table.lastError(h, &code, &type, text, sizeof text), 0);
    EXPECT_STREQ(text, "no last error logged");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(type, 0);

    table.run<"T_Call">(h, [](FakeChip&) { return 3; });
    char small[5];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(table.lastError(h, &code, &type, small, 4), 0);
    EXPECT_STREQ(small, "lin");
    EXPECT_EQ(small[4], 'x');  // nothing past the given size
    EXPECT_EQ(code, 3);
    EXPECT_EQ(type, 5);
}

TEST_F(HandleTableTest, LastErrorOfAnInvalidHandle) {
    int code = -1;
    int type = -1;
    char text[64] = "";
    EXPECT_EQ(table.lastError(0, &code, &type, text, sizeof text), 1);
    EXPECT_STREQ(text, "Use the handle returned by the Open function.");
    EXPECT_EQ(code, 1);
    EXPECT_EQ(type, 3);
    EXPECT_EQ((table.lastError<int, int>(0, nullptr, nullptr, nullptr, 0)), 1);
}

}  // namespace

// The shared form: an object made from a chip object may keep it alive after Close.
struct SharedTraits : Traits {
    using Owner = std::shared_ptr<FakeChip>;
};

TEST(SharedHandleTable, ASharedChipOutlivesCloseAndTheNumberingStays) {
    HandleTable<SharedTraits> shared;
    const auto openOne = [&shared] {
        int handle = -1;
        EXPECT_EQ(shared.open(&handle, [] { return std::make_unique<FakeChip>(); }), 0);
        return handle;
    };
    EXPECT_EQ(openOne(), 1);
    EXPECT_EQ(openOne(), 2);
    EXPECT_EQ(openOne(), 3);
    std::shared_ptr<FakeChip> kept = shared.share(2);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept.get(), shared.find(2));
    const int before = destroyed;
    EXPECT_EQ(shared.close<"T_Close">(2), 0);
    EXPECT_EQ(destroyed, before);  // still held
    EXPECT_EQ(shared.share(2), nullptr);
    EXPECT_EQ(shared.run<"T_Call">(2, [](FakeChip&) { return 0; }), 1);
    EXPECT_EQ(openOne(), 4);
    kept.reset();
    EXPECT_EQ(destroyed, before + 1);
    // Closing without another holder destroys at once; closing the top gives numbers back.
    EXPECT_EQ(shared.close<"T_Close">(4), 0);
    EXPECT_EQ(shared.close<"T_Close">(3), 0);
    EXPECT_EQ(destroyed, before + 3);
    EXPECT_EQ(openOne(), 3);
    for (const int h : {1, 3}) {
        shared.close<"T_Close">(h);
    }
}

// A chip object that holds settings a failed procedure could not give back: the traits give them
// back before every call that reaches the chip, and before Close.
struct HoldingChip : FakeChip {
    int owed = 0;           ///< give-backs that fail before one goes through
    int giveBacks = 0;      ///< give-backs tried
    int lineGiveBacks = 0;  ///< of them, those of every chip of the counted line
    int allGiveBacks = 0;   ///< of them, those of every chip, counted or not
    int operations = 0;     ///< operations run
    int giveBack() {
        ++giveBacks;
        if (owed > 0) {
            --owed;
            return 3;
        }
        return 0;
    }
    int giveBackLine() {
        ++lineGiveBacks;
        return giveBack();
    }
    int giveBackAll() {
        ++allGiveBacks;
        return giveBack();
    }
};

struct HoldingTraits : Traits {
    using Chip = HoldingChip;
    static void logFailure(Chip& chip, int code) { chip.ring.addStandard(code, kTable); }
    static const ErrorLogStruct& newestError(const Chip& chip) { return chip.ring.newest(); }
    static int giveBackHeld(Chip& chip) { return chip.giveBack(); }
    static int giveBackLineHeld(Chip& chip) { return chip.giveBackLine(); }
    static int giveBackAllHeld(Chip& chip) { return chip.giveBackAll(); }
    using Owner = std::shared_ptr<Chip>;
};

// An open handle whose chip owes one give-back that fails, and an operation that counts its runs.
class HoldingHandleTable : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(table.open(&h, [] { return std::make_unique<HoldingChip>(); }), 0);
        chip = table.find(h);
        chip->owed = 1;
    }
    void TearDown() override { table.close<"T_Close">(h); }

    static int operation(HoldingChip& c) {
        ++c.operations;
        return 0;
    }

    HandleTable<HoldingTraits> table;
    int h = 0;
    HoldingChip* chip = nullptr;
};

TEST_F(HoldingHandleTable, AChipCallRunsOnlyAfterTheHeldSettingsWentBackAndAPlainCallSendsNone) {
    EXPECT_EQ(table.run<"T_Call">(h, operation), 0);  // an image-only call gives nothing back
    EXPECT_EQ(chip->giveBacks, 0);
    EXPECT_EQ(table.run<"T_Chip">(h, operation), 3);  // the give-back's code; the operation not run
    EXPECT_EQ(chip->operations, 1);
    EXPECT_EQ(chip->ring.newest().code, 3);
    EXPECT_EQ(table.run<"T_Chip">(h, operation), 0);
    EXPECT_EQ(chip->operations, 2);
    EXPECT_EQ(chip->giveBacks, 2);
    EXPECT_EQ(chip->lineGiveBacks, 0);  // a chip call gives back the addressed chip's alone
}

TEST_F(HoldingHandleTable, ALineCallGivesBackEveryChipsSettingsFirstAndAChipCallOnlyItsOwn) {
    EXPECT_EQ(table.run<"T_Line">(h, operation), 3);  // the give-back's code; the operation not run
    EXPECT_EQ(chip->operations, 0);
    EXPECT_EQ(chip->ring.newest().code, 3);
    EXPECT_EQ(table.run<"T_Line">(h, operation), 0);
    EXPECT_EQ(chip->operations, 1);
    EXPECT_EQ(chip->lineGiveBacks, 2);
    EXPECT_EQ(table.run<"T_Chip">(h, operation), 0);
    EXPECT_EQ(chip->lineGiveBacks, 2);
    EXPECT_EQ(chip->giveBacks, 3);
    EXPECT_EQ(chip->allGiveBacks, 0);
}

// A count gives back what is held for every chip, found by the last count or not; where that fails
// the count runs all the same, so that it shows the line as it is, and its code is the call's.
TEST_F(HoldingHandleTable, ACountGivesBackEveryChipsSettingsFirstAndRunsWhenThatFails) {
    EXPECT_EQ(table.run<"T_Count">(h, operation), 0);
    EXPECT_EQ(chip->allGiveBacks, 1);
    EXPECT_EQ(chip->operations, 1);
    chip->owed = 1;
    EXPECT_EQ(table.run<"T_Count">(h, [](HoldingChip& c) { return operation(c) + 2; }), 2);
    EXPECT_EQ(chip->operations, 2);
    EXPECT_EQ(chip->ring.newest().code, 2);
    EXPECT_EQ(chip->lineGiveBacks, 0);
}

TEST_F(HoldingHandleTable, ACallByModeGivesBackOnlyWhereItWritesTheChip) {
    EXPECT_EQ(table.runByMode<"T_ByMode">(h, false, operation), 0);  // the image alone
    EXPECT_EQ(chip->giveBacks, 0);
    EXPECT_EQ(chip->operations, 1);
    EXPECT_EQ(table.runByMode<"T_ByMode">(h, true, operation), 3);  // as a chip call
    EXPECT_EQ(chip->operations, 1);
    EXPECT_EQ(table.runByMode<"T_ByMode">(h, true, operation), 0);
    EXPECT_EQ(chip->giveBacks, 2);
    EXPECT_EQ(chip->operations, 2);
    EXPECT_EQ(chip->lineGiveBacks, 0);
}

// The kind of every export is its row's: an export without a row would not compile.
static_assert(HandleTable<Traits>::kindOf<"T_Read">() == CallKind::chipCounted);
static_assert(chip_library::callKind(kCalls, "T_Line") == CallKind::line);

TEST_F(HoldingHandleTable, AReadWhoseHeldSettingsCouldNotGoBackHasReadNothing) {
    unsigned count = 5;
    EXPECT_EQ(table.runCounted<"T_Read">(h, &count, operation), 3);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(chip->operations, 0);
    EXPECT_EQ(table.runCounted<"T_Read">(h, static_cast<unsigned*>(nullptr), operation), 0);
    count = 5;
    EXPECT_EQ(table.runCounted<"T_Read">(h, &count, operation), 0);
    EXPECT_EQ(count, 5u);  // the read's own to set
    EXPECT_EQ(chip->operations, 2);
}

// A chip object that keeps more for its chips than what is held (an active calibration's settings):
// what it owes goes back before a call that leaves the line and at Close, not before a line call.
struct LeavingChip : HoldingChip {
    int leavings = 0;  ///< give-backs of all that is owed, before leaving the line
    int giveBackOnLeaving() {
        ++leavings;
        return giveBackAll();
    }
    bool sameAdapter = false;  ///< a selection names the adapter the handle is on
    bool owedLeft = false;     ///< the last selection ran with something owed left behind
};
struct LeavingTraits : HoldingTraits {
    using Chip = LeavingChip;
    static void logFailure(Chip& chip, int code) { chip.ring.addStandard(code, kTable); }
    static const ErrorLogStruct& newestError(const Chip& chip) { return chip.ring.newest(); }
    static int giveBackHeld(Chip& chip) { return chip.giveBack(); }
    static int giveBackLineHeld(Chip& chip) { return chip.giveBackLine(); }
    static int giveBackAllHeld(Chip& chip) { return chip.giveBackAll(); }
    static int giveBackOnLeaving(Chip& chip) { return chip.giveBackOnLeaving(); }
    using Owner = std::shared_ptr<Chip>;
};

TEST(LeavingHandleTable, ASelectionAndCloseGiveBackAllThatIsOwedAndALineCallWhatIsHeld) {
    HandleTable<LeavingTraits> table;
    int h = 0;
    ASSERT_EQ(table.open(&h, [] { return std::make_unique<LeavingChip>(); }), 0);
    LeavingChip* chip = table.find(h);
    chip->owed = 1;
    const auto operation = [](LeavingChip& c, bool owedLeft = false) {
        ++c.operations;
        c.owedLeft = owedLeft;
        return 0;
    };
    const auto sameAdapter = [](const LeavingChip& c) { return c.sameAdapter; };
    EXPECT_EQ(table.run<"T_Line">(h, operation), 3);
    EXPECT_EQ(chip->leavings, 0);
    chip->owed = 1;
    // Another adapter: refused, the operation not run.
    EXPECT_EQ(table.runSelection<"T_Leave">(h, sameAdapter, operation), 3);
    EXPECT_EQ(chip->operations, 0);
    EXPECT_EQ(table.runSelection<"T_Leave">(h, sameAdapter, operation), 0);
    EXPECT_EQ(chip->operations, 1);
    EXPECT_EQ(chip->leavings, 2);
    EXPECT_FALSE(chip->owedLeft);
    // The adapter the handle is on: selected all the same.
    chip->owed = 1;
    chip->sameAdapter = true;
    EXPECT_EQ(table.runSelection<"T_Leave">(h, sameAdapter, operation), 0);
    EXPECT_EQ(chip->operations, 2);
    EXPECT_EQ(chip->leavings, 3);
    EXPECT_TRUE(chip->owedLeft) << "the selection is told that something owed stayed behind";
    chip->owed = 1;
    std::shared_ptr<LeavingChip> kept = table.share(h);
    EXPECT_EQ(table.close<"T_Close">(h), 3);  // closed all the same
    EXPECT_EQ(kept->leavings, 4);
    EXPECT_EQ(table.find(h), nullptr);
}

TEST_F(HoldingHandleTable, CloseGivesBackFirstAndClosesAlsoWhenThatFails) {
    std::shared_ptr<HoldingChip> kept = table.share(h);
    EXPECT_EQ(table.close<"T_Close">(h), 3);
    EXPECT_EQ(kept->giveBacks, 1);
    EXPECT_EQ(kept->ring.newest().code, 3);
    EXPECT_EQ(table.find(h), nullptr);
    EXPECT_EQ(table.close<"T_Close">(h), 1);
}
