#include "library/common/held_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Held = chip_library::HeldSettings<char, int>;

/// A line of chips whose settings the writes reach: each write is logged, and those named in
/// `failing` fail (as many times as they are named), those in `refusing` are refused by the chip.
struct Line {
    struct Write {
        std::uint32_t chip;
        char key;
        int value;
        bool operator==(const Write&) const = default;
    };
    std::vector<Write> writes;
    std::multiset<std::pair<std::uint32_t, char>> failing;
    std::multiset<std::pair<std::uint32_t, char>> refusing;

    chip_library::WriteOutcome<int> operator()(std::uint32_t chip, char key, int value) {
        writes.push_back({chip, key, value});
        if (const auto f = failing.find({chip, key}); f != failing.end()) {
            failing.erase(f);
            return {7, false};
        }
        if (const auto r = refusing.find({chip, key}); r != refusing.end()) {
            refusing.erase(r);
            return {7, true};
        }
        return {0, false};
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

/// A give-back of settings a and b into chip 1, with the writes of `a` and `b` failing that often
/// (and with `aRefused` the first write of `a` refused by the chip).
struct GiveBackRow {
    const char* name;
    int aFails;
    int bFails;
    int result;
    std::vector<Line::Write> writes;
    /// What stays held for chip 1 (key, host's value).
    std::vector<std::pair<char, int>> held;
    bool aRefused = false;
};

void PrintTo(const GiveBackRow& row, std::ostream* out) {
    *out << row.name;
}

class HeldGiveBack : public ::testing::TestWithParam<GiveBackRow> {};

TEST_P(HeldGiveBack, TriesEachTwiceAndHoldsWhatFailedTwiceForItsChip) {
    const GiveBackRow& row = GetParam();
    Held held;
    Line line;
    line.fail(1, 'a', row.aFails);
    line.fail(1, 'b', row.bFails);
    if (row.aRefused) {
        line.refusing.insert({1, 'a'});
    }
    EXPECT_EQ(held.giveBack(1, {{'a', 10}, {'b', 20}}, std::ref(line)), row.result);
    EXPECT_EQ(line.writes, row.writes);
    for (const char key : {'a', 'b'}) {
        const auto wanted =
            std::find_if(row.held.begin(), row.held.end(), [key](const auto& h) { return h.first == key; });
        if (wanted == row.held.end()) {
            EXPECT_EQ(held.find(1, key), nullptr) << key << " held, though it went back";
        } else {
            ASSERT_NE(held.find(1, key), nullptr) << key;
            EXPECT_EQ(*held.find(1, key), wanted->second);
        }
    }
    EXPECT_EQ(held.holds(1), !row.held.empty());
    EXPECT_FALSE(held.holds(0));
    EXPECT_EQ(held.find(0, 'a'), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HeldGiveBack,
    ::testing::Values(
        GiveBackRow{"BothGoBack", 0, 0, 0, {{1, 'a', 10}, {1, 'b', 20}}, {}},
        GiveBackRow{"ALostWriteIsTriedAgain", 1, 0, 0, {{1, 'a', 10}, {1, 'a', 10}, {1, 'b', 20}}, {}},
        GiveBackRow{"TwoFailuresHold", 2, 0, 7, {{1, 'a', 10}, {1, 'a', 10}, {1, 'b', 20}}, {{'a', 10}}},
        GiveBackRow{
            "TheLaterIsTriedAfterAFailure", 0, 3, 7, {{1, 'a', 10}, {1, 'b', 20}, {1, 'b', 20}}, {{'b', 20}}},
        GiveBackRow{"BothHeld",
                    2,
                    2,
                    7,
                    {{1, 'a', 10}, {1, 'a', 10}, {1, 'b', 20}, {1, 'b', 20}},
                    {{'a', 10}, {'b', 20}}},
        // A chip that refused the write took none: nothing is tried again or held for it.
        GiveBackRow{
            "ARefusedWriteIsNeitherTriedAgainNorHeld", 0, 0, 7, {{1, 'a', 10}, {1, 'b', 20}}, {}, true},
        GiveBackRow{"ARefusalAfterALostWriteHoldsNothing",
                    1,
                    0,
                    7,
                    {{1, 'a', 10}, {1, 'a', 10}, {1, 'b', 20}},
                    {},
                    true}),
    [](const ::testing::TestParamInfo<GiveBackRow>& info) { return std::string(info.param.name); });

TEST(HeldSettings, SettleGivesBackOnlyTheChipsOwnAndKeepsWhatFailsAgain) {
    Held held;
    Line line;
    line.fail(1, 'a', 2);
    line.fail(2, 'a', 2);
    held.giveBack(1, {{'a', 10}}, std::ref(line));
    held.giveBack(2, {{'a', 30}}, std::ref(line));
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
    held.giveBack(3, {{'b', 1}, {'c', 2}}, std::ref(line));
    held.giveBack(0, {{'a', 3}}, std::ref(line));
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
    held.giveBack(1, {{'a', 10}}, std::ref(line));
    line.fail(2, 'a', 2);
    held.giveBack(2, {{'a', 20}}, std::ref(line));
    line.fail(1, 'a', 2);
    held.giveBack(1, {{'a', 11}}, std::ref(line));
    EXPECT_EQ(*held.find(1, 'a'), 11);
    EXPECT_EQ(*held.find(2, 'a'), 20);

    EXPECT_EQ(held.giveBack(1, {{'a', 12}}, std::ref(line)), 0);
    EXPECT_EQ(held.find(1, 'a'), nullptr);
    EXPECT_EQ(*held.find(2, 'a'), 20);
    EXPECT_FALSE(held.holds(1));
    EXPECT_TRUE(held.holds(2));
}

}  // namespace
