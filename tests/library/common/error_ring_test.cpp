/*
 * Checks how error codes become texts and types through a table, and how a ring of 4096 slots
 * records them. A failure enters the ring with its text looked up in the table or given by the
 * caller, and the newest entry is then read back. Each test builds its own ring, so only the
 * constant table is shared.
 */
#include "library/common/error_ring.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using chip_library::ErrorRing;
using chip_library::ErrorTable;
using chip_library::ErrorText;

// Code 2 has no text of its own, as some libraries' tables have.
constexpr ErrorText kTexts[] = {{"ok", 0}, {"bad handle", 3}, {nullptr, 0}, {"notice: ", 2}};
// A code is the index into kTexts: code 3 gives "notice: " with type 2.
constexpr ErrorTable kTable(kTexts, "Error text missing!");

TEST(ErrorTable, LooksUpTextAndTypeWithFallback) {
    EXPECT_STREQ(kTable.text(1), "bad handle");
    EXPECT_EQ(kTable.type(1), 3);
    // Code 2 lies inside the table but has a null text, so its type 0 is not reported either; 4 is
    // one past the last row.
    for (const int code : {2, 4, 1000, -1}) {
        SCOPED_TRACE(code);
        EXPECT_STREQ(kTable.text(code), "Error text missing!");
        EXPECT_FALSE(kTable.type(code).has_value());
    }
}

TEST(ErrorRing, StartsWithTheInitialEntryAndRecordsNoSuccess) {
    ErrorRing ring("no last error logged");
    EXPECT_EQ(ring.newest().text, "no last error logged");
    EXPECT_EQ(ring.newest().code, 0);
    EXPECT_EQ(ring.newest().type, 0);
    EXPECT_EQ(ring.addStandard(0, kTable), 0);
    EXPECT_EQ(ring.addGiven(0, 4, "x"), 0);
    EXPECT_EQ(ring.count(), 0u);
    EXPECT_EQ(ring.newest().text, "no last error logged");
}

TEST(ErrorRing, RecordsStandardAndGivenTexts) {
    ErrorRing ring("");
    // The third argument is appended to the table's text.
    EXPECT_EQ(ring.addStandard(3, kTable, "\n 0x04 "), 3);
    EXPECT_EQ(ring.newest().text, "notice: \n 0x04 ");
    EXPECT_EQ(ring.newest().type, 2);
    EXPECT_EQ(ring.addGiven(7, 4, "own text"), 7);
    EXPECT_EQ(ring.newest().text, "own text");
    EXPECT_EQ(ring.newest().code, 7);
    EXPECT_EQ(ring.newest().type, 4);
    EXPECT_EQ(ring.count(), 2u);
}

TEST(ErrorRing, CodeWithoutTextKeepsTheSlotsType) {
    ErrorRing ring("");
    ring.addStandard(2, kTable);  // first pass: the slot's type is still 0
    EXPECT_EQ(ring.newest().text, "Error text missing!");
    EXPECT_EQ(ring.newest().type, 0);
    // Starts at 1 because slot 0 is taken; 4095 entries of type 3 fill the rest.
    for (std::size_t i = 1; i < ErrorRing::kSize; ++i) {
        ring.addStandard(1, kTable);
    }
    ring.addStandard(99, kTable);  // lands in slot 0 again, over the entry of type 0
    EXPECT_EQ(ring.newest().code, 99);
    EXPECT_EQ(ring.newest().type, 0);
    ring.addStandard(99, kTable);  // slot 1 held code 1, type 3
    EXPECT_EQ(ring.newest().type, 3);
}

TEST(ErrorRing, WrapsAfter4096EntriesAndReportsTheNewest) {
    ErrorRing ring("no last error logged");
    // Entry n lands in slot (n - 1) % 4096, so 4097 returns to slot 0, while the count runs on
    // past the size.
    for (int n = 1; n <= 4097; ++n) {
        ring.addGiven(n, 4, std::to_string(n));
    }
    EXPECT_EQ(ring.count(), 4097u);
    EXPECT_EQ(ring.newest().code, 4097);
    EXPECT_EQ(ring.slot(0).text, "4097");  // the first entry is overwritten
    EXPECT_EQ(ring.slot(1).code, 2);
    EXPECT_EQ(ring.slot(4095).code, 4096);
}

}  // namespace
