#include "library/common/held_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Held = chip_library::HeldSettings<char, int>;

using chip_library::AccessFate;
using chip_library::Owed;

/// A line of chips whose settings the writes reach: each write is logged, and those named in
/// `failing` fail (as many times as they are named), whatever the failure's status: a lost transfer,
/// a busy chip, a corrupted header or answer.
struct Line {
    struct Write {
        std::uint32_t chip;
        char key;
        int value;
        bool operator==(const Write&) const = default;
    };
    std::vector<Write> writes;
    std::multiset<std::pair<std::uint32_t, char>> failing;

    int operator()(std::uint32_t chip, char key, int value) {
        writes.push_back({chip, key, value});
        if (const auto f = failing.find({chip, key}); f != failing.end()) {
            failing.erase(f);
            return 7;
        }
        return 0;
    }
    void fail(std::uint32_t chip, char key, int times) {
        for (int i = 0; i < times; ++i) {
            failing.insert({chip, key});
        }
    }
};

void PrintTo(const Line::Write& w, std::ostream* out) {
    *out << "chip " << w.chip << " " << w.key << "=" << w.value;
}

/// A give-back of settings a and b into chip 1, with the writes of `a` and `b` failing that often;
/// the procedure's forcing write of chip 1 before it ended as `forcing` says (none: no write of the
/// call reached chip 1), on a chip the image says sends SSI where `ssi`; `held`: a was held for
/// chip 1 already, with 9.
struct GiveBackRow {
    const char* name;
    int aFails;
    int bFails;
    Owed owed;
    std::optional<AccessFate> forcing;
    int result;
    std::vector<Line::Write> writes;
    /// What stays held for chip 1 (key, host's value).
    std::vector<std::pair<char, int>> held;
    bool heldBefore = false;
    bool ssi = false;
};

void PrintTo(const GiveBackRow& row, std::ostream* out) {
    *out << row.name;
}

class HeldGiveBack : public ::testing::TestWithParam<GiveBackRow> {};

TEST_P(HeldGiveBack, TriesEachTwiceAndHoldsWhatFailedTwiceWhereItIsOwed) {
    const GiveBackRow& row = GetParam();
    Held held;
    Line line;
    if (row.heldBefore) {
        line.fail(1, 'a', 2);
        held.giveBack(1, {{'a', 9}}, Owed::always, std::ref(line));
        line.writes.clear();
    }
    held.beginCall();
    // Another chip's write says nothing of chip 1.
    held.wrote(0, AccessFate::done, false);
    if (row.forcing) {
        held.wrote(1, *row.forcing, row.ssi);
    }
    line.fail(1, 'a', row.aFails);
    line.fail(1, 'b', row.bFails);
    EXPECT_EQ(held.giveBack(1, {{'a', 10}, {'b', 20}}, row.owed, std::ref(line)), row.result);
    EXPECT_EQ(line.writes, row.writes);
    for (const char key : {'a', 'b'}) {
        const auto wanted =
            std::find_if(row.held.begin(), row.held.end(), [key](const auto& h) { return h.first == key; });
        if (wanted == row.held.end()) {
            EXPECT_EQ(held.find(1, key), nullptr) << key << " held, though it went back or was not owed";
        } else {
            ASSERT_NE(held.find(1, key), nullptr) << key;
            EXPECT_EQ(*held.find(1, key), wanted->second);
        }
    }
    EXPECT_EQ(held.holds(1), !row.held.empty());
    EXPECT_FALSE(held.holds(0));
    EXPECT_EQ(held.find(0, 'a'), nullptr);
}

const std::vector<Line::Write> kAThenB{{1, 'a', 10}, {1, 'b', 20}};
const std::vector<Line::Write> kATwiceThenB{{1, 'a', 10}, {1, 'a', 10}, {1, 'b', 20}};
const std::vector<Line::Write> kBothTwice{{1, 'a', 10}, {1, 'a', 10}, {1, 'b', 20}, {1, 'b', 20}};

INSTANTIATE_TEST_SUITE_P(
    Rows, HeldGiveBack,
    ::testing::Values(
        GiveBackRow{"BothGoBack", 0, 0, Owed::ifChanged, AccessFate::done, 0, kAThenB, {}},
        GiveBackRow{"AFailureIsTriedAgain", 1, 0, Owed::ifChanged, AccessFate::done, 0, kATwiceThenB, {}},
        GiveBackRow{"TwoFailuresHold", 2, 0, Owed::ifChanged, AccessFate::done, 7, kATwiceThenB, {{'a', 10}}},
        GiveBackRow{"TheLaterIsTriedAfterAFailure",
                    0,
                    3,
                    Owed::ifChanged,
                    AccessFate::done,
                    7,
                    {{1, 'a', 10}, {1, 'b', 20}, {1, 'b', 20}},
                    {{'b', 20}}},
        GiveBackRow{
            "BothHeld", 2, 2, Owed::ifChanged, AccessFate::done, 7, kBothTwice, {{'a', 10}, {'b', 20}}},
        // A forcing write whose transfer failed may have landed: what it forced is owed.
        GiveBackRow{"AForcingWriteThatMayHaveLandedOwes",
                    2,
                    2,
                    Owed::ifChanged,
                    AccessFate::transferFailed,
                    7,
                    kBothTwice,
                    {{'a', 10}, {'b', 20}}},
        // No good answer to a forcing write says nothing of whether it landed (a busy chip, a
        // corrupted header, answer or echo all give it): what it forced is owed.
        GiveBackRow{"AForcingWriteWithNoGoodAnswerMayHaveLandedAndOwes",
                    2,
                    2,
                    Owed::ifChanged,
                    AccessFate::noGoodAnswer,
                    7,
                    kBothTwice,
                    {{'a', 10}, {'b', 20}}},
        // A chip that took no write of the call (none reached the link, or it sends SSI and answers
        // no register access) is owed nothing: its give-back is tried twice and nothing is held.
        GiveBackRow{
            "AChipThatTookNoWriteIsOwedNothing", 2, 2, Owed::ifChanged, std::nullopt, 7, kBothTwice, {}},
        GiveBackRow{"AChipSendingSsiTakesNoWriteThatGotNoGoodAnswer",
                    2,
                    2,
                    Owed::ifChanged,
                    AccessFate::noGoodAnswer,
                    7,
                    kBothTwice,
                    {},
                    false,
                    true},
        GiveBackRow{"AForcingWriteRefusedBeforeItWasSentOwesNothing",
                    2,
                    2,
                    Owed::ifChanged,
                    AccessFate::notSent,
                    7,
                    kBothTwice,
                    {}},
        // What an earlier call forced is owed whatever this call met.
        GiveBackRow{"WhatAnEarlierCallForcedIsOwed",
                    2,
                    2,
                    Owed::always,
                    std::nullopt,
                    7,
                    kBothTwice,
                    {{'a', 10}, {'b', 20}}},
        // A miss never lets a held setting go, owed or not by this call.
        GiveBackRow{"AMissNeverLetsAHeldSettingGo",
                    2,
                    0,
                    Owed::ifChanged,
                    std::nullopt,
                    7,
                    kATwiceThenB,
                    {{'a', 9}},
                    true},
        GiveBackRow{
            "AGiveBackThatGoesThroughLetsItGo", 0, 0, Owed::ifChanged, std::nullopt, 0, kAThenB, {}, true}),
    [](const ::testing::TestParamInfo<GiveBackRow>& info) { return std::string(info.param.name); });

// A call that reaches chips counts their writes afresh: a chip changed by the call before is not
// changed by this one.
TEST(HeldSettings, EachCallCountsTheWritesItsChipsTake) {
    Held held;
    held.beginCall();
    held.wrote(1, AccessFate::done, false);
    held.wrote(2, AccessFate::noGoodAnswer, false);
    held.wrote(3, AccessFate::notSent, false);
    held.wrote(4, AccessFate::transferFailed, false);
    held.wrote(5, AccessFate::noGoodAnswer, true);
    EXPECT_TRUE(held.changed(1));
    EXPECT_TRUE(held.changed(2));
    EXPECT_FALSE(held.changed(3));
    EXPECT_TRUE(held.changed(4));
    EXPECT_FALSE(held.changed(5));   // a chip sending SSI takes no register write
    EXPECT_TRUE(held.changed(200));  // beyond the chips told apart: taken as changed
    held.beginCall();
    EXPECT_FALSE(held.changed(1));
    EXPECT_FALSE(held.changed(2));
    EXPECT_FALSE(held.changed(4));
}

TEST(HeldSettings, SettleGivesBackOnlyTheChipsOwnAndKeepsWhatFailsAgain) {
    Held held;
    Line line;
    line.fail(1, 'a', 2);
    line.fail(2, 'a', 2);
    held.giveBack(1, {{'a', 10}}, Owed::always, std::ref(line));
    held.giveBack(2, {{'a', 30}}, Owed::always, std::ref(line));
    line.writes.clear();

    // Chip 2's value never goes into chip 1, nor chip 1's into chip 2.
    line.fail(1, 'a', 2);
    EXPECT_EQ(held.settle(1, std::ref(line)), 7);
    EXPECT_EQ(line.writes, (std::vector<Line::Write>{{1, 'a', 10}, {1, 'a', 10}}));
    EXPECT_TRUE(held.holds(1));
    EXPECT_TRUE(held.holds(2));

    line.writes.clear();
    EXPECT_EQ(held.settle(1, std::ref(line)), 0);
    EXPECT_EQ(line.writes, (std::vector<Line::Write>{{1, 'a', 10}}));
    EXPECT_FALSE(held.holds(1));
    EXPECT_EQ(*held.find(2, 'a'), 30);

    line.writes.clear();
    EXPECT_EQ(held.settle(0, std::ref(line)), 0);  // nothing held there: nothing written
    EXPECT_TRUE(line.writes.empty());
}

TEST(HeldSettings, SettleAllGivesBackEveryChipsInTheOrderHeld) {
    Held held;
    Line line;
    line.fail(3, 'b', 2);
    line.fail(0, 'a', 2);
    line.fail(3, 'c', 2);
    held.giveBack(3, {{'b', 1}, {'c', 2}}, Owed::always, std::ref(line));
    held.giveBack(0, {{'a', 3}}, Owed::always, std::ref(line));
    line.writes.clear();

    line.fail(0, 'a', 2);
    EXPECT_EQ(held.settleAll(std::ref(line)), 7);
    EXPECT_EQ(line.writes, (std::vector<Line::Write>{{3, 'b', 1}, {3, 'c', 2}, {0, 'a', 3}, {0, 'a', 3}}));
    EXPECT_FALSE(held.holds(3));
    EXPECT_EQ(*held.find(0, 'a'), 3);
}

TEST(HeldSettings, ALaterFailureReplacesTheHeldValueAndAGiveBackLetsGoOfItsOwnChipsOnly) {
    Held held;
    Line line;
    line.fail(1, 'a', 2);
    held.giveBack(1, {{'a', 10}}, Owed::always, std::ref(line));
    line.fail(2, 'a', 2);
    held.giveBack(2, {{'a', 20}}, Owed::always, std::ref(line));
    line.fail(1, 'a', 2);
    held.giveBack(1, {{'a', 11}}, Owed::always, std::ref(line));
    EXPECT_EQ(*held.find(1, 'a'), 11);
    EXPECT_EQ(*held.find(2, 'a'), 20);

    EXPECT_EQ(held.giveBack(1, {{'a', 12}}, Owed::always, std::ref(line)), 0);
    EXPECT_EQ(held.find(1, 'a'), nullptr);
    EXPECT_EQ(*held.find(2, 'a'), 20);
    EXPECT_FALSE(held.holds(1));
    EXPECT_TRUE(held.holds(2));
}

}  // namespace
