#include "library/common/adapter_in_use.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

using chip_library::AdapterInUse;
using chip_library::CallKind;
using chip_library::ErrorLogStruct;
using chip_library::ErrorRing;
using chip_library::ErrorTable;
using chip_library::ErrorText;

constexpr std::uint32_t kUsb = 5;
constexpr std::uint32_t kOtherUsb = 6;
constexpr std::uint32_t kBridge = 4;  // an adapter that gives no serial number

// ---- What a selection names --------------------------------------------------------------------

struct NamesCase {
    const char* name;
    std::uint32_t interfaceId;
    const char* serial;
    bool names;
};

// The handle selected interface 5, and the adapter it opened gave "QZ4-0042". A text names it as the
// adapters' open finds an adapter: by the end of its serial number.
TEST(AdapterInUse, ASelectionNamesTheHandlesAdapterAsTheOpenFindsIt) {
    AdapterInUse inUse;
    EXPECT_FALSE(inUse.names(kUsb, nullptr)) << "before any selection went through";
    inUse.selected(kUsb, "QZ4-0042");
    const NamesCase cases[] = {
        {"its serial number", kUsb, "QZ4-0042", true},
        {"the end of its serial number", kUsb, "0042", true},
        {"the first adapter found (null)", kUsb, nullptr, true},
        {"the first adapter found (empty)", kUsb, "", true},
        {"another serial number", kUsb, "QZ4-0077", false},
        {"the beginning of its serial number", kUsb, "QZ4", false},
        {"its serial number and more", kUsb, "XQZ4-0042", false},
        {"another interface, the same serial number", kOtherUsb, "QZ4-0042", false},
        {"no adapter", 0, nullptr, false},
    };
    for (const NamesCase& c : cases) {
        EXPECT_EQ(inUse.names(c.interfaceId, c.serial), c.names) << c.name;
    }
    EXPECT_TRUE(inUse.isOwn(kUsb, "QZ4-0042"));
    EXPECT_FALSE(inUse.isOwn(kUsb, "QZ9-0042")) << "an adapter whose serial number ends alike";
    EXPECT_FALSE(inUse.isOwn(kUsb, "")) << "an adapter that gave none";
    EXPECT_FALSE(inUse.isOwn(kOtherUsb, "QZ4-0042"));
}

// The ZI3V's, the GX HID adapter's and the SPI cable's open take the first adapter of the interface
// whatever text the host names: any text names the one the handle is on.
TEST(AdapterInUse, AnAdapterThatGivesNoSerialNumberIsNamedByItsInterfaceAlone) {
    AdapterInUse inUse;
    inUse.selected(kBridge, "");
    for (const char* serial : {static_cast<const char*>(nullptr), "", "X", "Y"}) {
        EXPECT_TRUE(inUse.names(kBridge, serial)) << (serial != nullptr ? serial : "null");
        const AdapterInUse::Opening opening = inUse.openBy(serial, true);
        EXPECT_EQ(opening.serial, serial != nullptr ? serial : "") << "the host's own text";
        EXPECT_FALSE(opening.whole) << "as the open finds it";
    }
    EXPECT_FALSE(inUse.names(kUsb, nullptr));
    EXPECT_TRUE(inUse.isOwn(kBridge, ""));
}

// Taken alone, the handle's adapter is opened by its whole serial number and no other adapter: not
// one whose serial number ends with it. Otherwise the host's text is opened as the open finds it.
TEST(AdapterInUse, WithSomethingOwedTheHandlesAdapterIsOpenedByItsWholeSerialNumber) {
    AdapterInUse inUse;
    inUse.selected(kUsb, "QZ4-0042");
    struct Case {
        const char* serial;
        bool alone;
        const char* opened;
        bool whole;
    };
    const Case cases[] = {
        {nullptr, true, "QZ4-0042", true},
        {"", true, "QZ4-0042", true},
        {"0042", true, "QZ4-0042", true},
        {"QZ4-0042", true, "QZ4-0042", true},
        {nullptr, false, "", false},
        {"0042", false, "0042", false},
        {"QZ4-0077", false, "QZ4-0077", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.serial != nullptr ? c.serial : "null") << (c.alone ? " alone" : ""));
        const AdapterInUse::Opening opening = inUse.openBy(c.serial, c.alone);
        EXPECT_EQ(opening.serial, c.opened);
        EXPECT_EQ(opening.whole, c.whole);
        EXPECT_STREQ(opening.adapterSerial().text, c.opened);
        EXPECT_EQ(opening.adapterSerial().whole, c.whole);
    }
}

// After the handle's adapter failed, a selection that names it takes it alone, with nothing owed
// too, until a selection of an adapter goes through; one of another adapter is the host's choice.
TEST(AdapterInUse, AfterItFailedTheHandlesAdapterIsTakenAloneUntilASelectionWentThrough) {
    AdapterInUse inUse;
    inUse.failed();
    EXPECT_FALSE(inUse.takesItAlone(kUsb, nullptr, false)) << "before any selection went through";
    inUse.selected(kUsb, "QZ4-0042");
    EXPECT_FALSE(inUse.takesItAlone(kUsb, nullptr, false)) << "nothing failed";
    inUse.failed();
    for (const char* serial : {static_cast<const char*>(nullptr), "", "0042", "QZ4-0042"}) {
        EXPECT_TRUE(inUse.takesItAlone(kUsb, serial, false)) << (serial != nullptr ? serial : "null");
    }
    EXPECT_FALSE(inUse.takesItAlone(kUsb, "QZ4-0077", false)) << "another serial number";
    EXPECT_FALSE(inUse.takesItAlone(kOtherUsb, nullptr, false)) << "another interface";
    EXPECT_FALSE(inUse.takesItAlone(0, nullptr, false)) << "none";
    inUse.selected(0, "");
    EXPECT_TRUE(inUse.takesItAlone(kUsb, nullptr, false)) << "a selection of none went through";
    inUse.selected(kUsb, "QZ4-0042");
    EXPECT_FALSE(inUse.takesItAlone(kUsb, nullptr, false)) << "selected again";
    EXPECT_TRUE(inUse.takesItAlone(kUsb, nullptr, true)) << "something owed";
}

// A selection of none leaves the handle on no adapter, but the adapter it was on stays the one a
// later selection comes back to.
TEST(AdapterInUse, ASelectionOfNoneKeepsTheAdapterTheHandleWasOn) {
    AdapterInUse inUse;
    inUse.selected(kUsb, "QZ4-0042");
    inUse.selected(0, "");
    EXPECT_TRUE(inUse.isOwn(kUsb, "QZ4-0042"));
    EXPECT_TRUE(inUse.names(kUsb, nullptr));
    EXPECT_FALSE(inUse.names(0, nullptr));
    EXPECT_EQ(inUse.openBy(nullptr, true).serial, "QZ4-0042");
}

// ---- runSelection over a handle table ----------------------------------------------------------

constexpr ErrorText kTexts[] = {{"ok", 0}, {"bad handle", 3}, {"not found", 4}, {"link down", 5}};
constexpr ErrorTable kTable(kTexts, "Error text missing!");
constexpr int kNotFound = 2;
constexpr int kLinkDown = 3;

/// An adapter plugged in: its interface, the serial number it gives (empty: none) and a number of
/// its own, which tells two adapters apart whatever their serial numbers.
struct Plugged {
    std::uint32_t interfaceId;
    std::string serial;
    int id;
};

/// A chip object whose selection opens one of the adapters plugged in as the adapters' own open
/// does (of the interface, the one whose serial number is the text, else, unless the whole serial
/// number is asked, the first whose serial number ends with it), and which owes its line something
/// that goes back only over the adapter it was selected on.
struct Chip {
    Chip() : ring("no last error logged") {}
    ErrorRing ring;
    AdapterInUse inUse;
    std::vector<Plugged>* plugged = nullptr;
    std::optional<Plugged> open;  ///< the adapter it is on (a failed selection leaves none)
    int owedTo = 0;               ///< the adapter of the line it owes something, else 0
    std::vector<std::string>
        opened;              ///< what each selection asked to open, " (whole)" for a whole serial number
    std::vector<int> taken;  ///< every adapter a selection's open took, also one let go again
    int moves = 0;

    AdapterInUse& adapterInUse() { return inUse; }
    const AdapterInUse& adapterInUse() const { return inUse; }
    std::string adapterSerial() const { return open ? open->serial : std::string(); }
    void movedToAnotherLine() { ++moves; }
    int letOpenedAdapterGo() {
        open.reset();
        return kNotFound;
    }

    int giveBackOnLeaving() {
        if (owedTo == 0) {
            return 0;
        }
        const bool reached = open && open->id == owedTo &&
                             std::ranges::any_of(*plugged, [&](const Plugged& p) { return p.id == owedTo; });
        if (reached) {
            owedTo = 0;
            return 0;
        }
        return kLinkDown;
    }
    int select(std::uint32_t interfaceId, chip_library::AdapterSerial serial) {
        const std::string text = serial.text;
        opened.push_back(text + (serial.whole ? " (whole)" : ""));
        open.reset();
        if (interfaceId == 0) {
            return 0;
        }
        for (const Plugged& p : *plugged) {
            // An adapter that gives no serial number is found whatever the text, unless the whole
            // serial number is asked.
            const bool found = serial.whole ? p.serial == text : p.serial.empty() || p.serial.ends_with(text);
            if (p.interfaceId == interfaceId && found && (!open || p.serial == text)) {
                open = p;
            }
        }
        if (open) {
            taken.push_back(open->id);
        }
        return open ? 0 : kNotFound;
    }
};

constexpr chip_library::CallRow kCalls[] = {{"T_Select", CallKind::leave}, {"T_Close", CallKind::close}};

struct Traits {
    using Chip = ::Chip;
    static constexpr int kOpenRefused = 2;
    static constexpr std::span<const chip_library::CallRow> kCalls{::kCalls};
    static int convertStatus(std::uint32_t) { return kLinkDown; }
    static void logFailure(Chip& chip, int code) { chip.ring.addStandard(code, kTable); }
    static const ErrorLogStruct& newestError(const Chip& chip) { return chip.ring.newest(); }
    static int giveBackHeld(Chip&) { return 0; }
    static int giveBackLineHeld(Chip&) { return 0; }
    static int giveBackAllHeld(Chip&) { return 0; }
    static int giveBackOnLeaving(Chip& chip) { return chip.giveBackOnLeaving(); }
};

class Selection : public ::testing::Test {
protected:
    void SetUp() override {
        plugged.push_back(kOwn);
        ASSERT_EQ(table.open(&h,
                             [this] {
                                 auto chip = std::make_unique<::Chip>();
                                 chip->plugged = &plugged;
                                 return chip;
                             }),
                  0);
        chip = table.find(h);
    }
    void TearDown() override { table.close<"T_Close">(h); }

    int select(std::uint32_t interfaceId, const char* serial) {
        return chip_library::runSelection<"T_Select">(
            table, h, interfaceId, serial,
            [&](::Chip& c, chip_library::AdapterSerial opening) { return c.select(interfaceId, opening); });
    }
    int openId() const { return chip->open ? chip->open->id : 0; }

    static inline const Plugged kOwn{kUsb, "QZ4-0042", 1};
    /// Another adapter of the interface, and one whose serial number ends as the handle's does.
    static inline const Plugged kOther{kUsb, "QZ4-0077", 2};
    static inline const Plugged kAlike{kUsb, "QZ9-0042", 3};
    /// One whose serial number ends with the whole of the handle's.
    static inline const Plugged kWholeAlike{kUsb, "1QZ4-0042", 4};

    std::vector<Plugged> plugged;
    chip_library::HandleTable<Traits> table;
    int h = 0;
    ::Chip* chip = nullptr;
};

// The adapter unplugged with something owed to its line; a selection tried meanwhile fails and
// leaves the chip object on none; once the adapter is back, a selection of it selects, by no serial
// number, its whole one or the end of it.
TEST_F(Selection, TheSameAdapterIsSelectedAgainAfterASelectionThatFailed) {
    ASSERT_EQ(select(kUsb, nullptr), 0);
    chip->owedTo = kOwn.id;
    plugged.clear();
    EXPECT_EQ(select(kUsb, nullptr), kNotFound) << "the adapter is gone";
    EXPECT_FALSE(chip->open);
    EXPECT_EQ(select(kUsb, "QZ4-0077"), kLinkDown) << "another adapter is refused while something is owed";
    EXPECT_EQ(chip->opened.size(), 2u) << "the refused selection opened nothing";
    plugged = {kOwn};
    for (const char* serial : {static_cast<const char*>(nullptr), "0042", "QZ4-0042"}) {
        SCOPED_TRACE(serial != nullptr ? serial : "null");
        chip->owedTo = kOwn.id;
        plugged.clear();
        EXPECT_EQ(select(kUsb, serial), kNotFound);
        plugged = {kOwn};
        EXPECT_EQ(select(kUsb, serial), 0) << "the adapter is back";
        EXPECT_EQ(chip->opened.back(), "QZ4-0042 (whole)") << "opened by its whole serial number";
        EXPECT_EQ(chip->owedTo, kOwn.id) << "what is owed stays owed for the next call that reaches the chip";
        EXPECT_EQ(select(kUsb, serial), 0);
        EXPECT_EQ(chip->owedTo, 0) << "given back over the adapter it was owed on";
        EXPECT_EQ(chip->moves, 1) << "only the first selection moved the handle to a line";
    }
}

// With something owed to its line, no other adapter of the same interface plugged in while the
// handle's is away is taken for its line: not the first found, not one whose serial number ends as
// the handle's does, though the host selected the handle's by that end, nor one whose serial number
// ends with the whole of the handle's, which the open does not even take to tell it apart.
TEST_F(Selection, WithSomethingOwedNoOtherAdapterOfTheInterfaceIsTakenForTheLine) {
    for (const char* serial : {static_cast<const char*>(nullptr), "0042"}) {
        SCOPED_TRACE(serial != nullptr ? serial : "null");
        plugged = {kOwn};
        ASSERT_EQ(select(kUsb, serial), 0);
        const int moves = chip->moves;
        chip->owedTo = kOwn.id;
        plugged = {kOther, kAlike, kWholeAlike};
        chip->taken.clear();
        EXPECT_EQ(select(kUsb, serial), kNotFound);
        EXPECT_EQ(chip->opened.back(), "QZ4-0042 (whole)");
        EXPECT_FALSE(chip->open) << "another adapter was opened";
        EXPECT_EQ(chip->taken, std::vector<int>{}) << "another adapter was opened";
        EXPECT_EQ(chip->owedTo, kOwn.id);
        plugged = {kOther, kAlike, kWholeAlike, kOwn};
        EXPECT_EQ(select(kUsb, serial), 0);
        EXPECT_EQ(openId(), kOwn.id);
        EXPECT_EQ(chip->moves, moves);
        EXPECT_EQ(select(kUsb, "QZ4-0042"), 0);
        EXPECT_EQ(chip->owedTo, 0);
    }
}

// An adapter that gives no serial number: whatever text the host names, a selection of its
// interface opens the same adapter, and with something owed it is selected.
TEST_F(Selection, WithSomethingOwedAnAdapterThatGivesNoSerialNumberIsSelectedByAnyText) {
    const Plugged bridge{kBridge, "", 4};
    plugged = {bridge};
    ASSERT_EQ(select(kBridge, "X"), 0);
    chip->owedTo = bridge.id;
    plugged.clear();
    EXPECT_EQ(select(kBridge, "X"), kNotFound);
    plugged = {bridge};
    EXPECT_EQ(select(kBridge, "Y"), 0);
    EXPECT_EQ(chip->opened.back(), "Y");
    EXPECT_EQ(select(kBridge, nullptr), 0);
    EXPECT_EQ(chip->owedTo, 0);
    EXPECT_EQ(chip->moves, 1);
}

// An RU4Z that gave no serial number leaves no whole one to open it by: with something owed, the
// selection opens by the host's text as the open finds it, and an adapter that gives a serial
// number, taken so while the handle's is away, is told from the handle's and let go again.
TEST_F(Selection, WithSomethingOwedAnotherAdapterTakenWhereTheHandlesGaveNoSerialNumberIsLetGo) {
    const Plugged nameless{kUsb, "", 5};
    plugged = {nameless};
    ASSERT_EQ(select(kUsb, "0042"), 0);
    chip->owedTo = nameless.id;
    plugged = {kOwn};
    EXPECT_EQ(select(kUsb, "0042"), kNotFound);
    EXPECT_EQ(chip->opened.back(), "0042") << "the host's text";
    EXPECT_EQ(chip->taken.back(), kOwn.id) << "taken to be told apart";
    EXPECT_FALSE(chip->open) << "not let go again";
    EXPECT_EQ(chip->owedTo, nameless.id);
    plugged = {nameless};
    EXPECT_EQ(select(kUsb, "0042"), 0) << "the handle's adapter is back";
    EXPECT_EQ(openId(), nameless.id);
    EXPECT_EQ(chip->moves, 1);
    EXPECT_EQ(select(kUsb, "0042"), 0);
    EXPECT_EQ(chip->owedTo, 0);
}

// Nothing owed, the handle's adapter failed (the chip object tells so, as NL's does where a call met
// the failure): until a selection of it goes through, no other adapter of the interface is taken,
// not the first found, not one whose serial number ends with the whole of the handle's, also after a
// selection of none; the handle stays on its line. Once through, the first found is the host's
// choice again.
TEST_F(Selection, AfterTheHandlesAdapterFailedNoOtherAdapterOfTheInterfaceIsTaken) {
    ASSERT_EQ(select(kUsb, nullptr), 0);
    chip->inUse.failed();
    plugged = {kOther, kWholeAlike};
    chip->taken.clear();
    EXPECT_EQ(select(kUsb, nullptr), kNotFound);
    EXPECT_EQ(chip->opened.back(), "QZ4-0042 (whole)");
    EXPECT_FALSE(chip->open) << "another adapter was opened";
    EXPECT_EQ(select(0, nullptr), 0);
    EXPECT_EQ(select(kUsb, nullptr), kNotFound) << "after a selection of none";
    EXPECT_FALSE(chip->open) << "another adapter was opened";
    EXPECT_EQ(chip->taken, std::vector<int>{}) << "another adapter was opened";
    plugged = {kOther, kWholeAlike, kOwn};
    EXPECT_EQ(select(kUsb, nullptr), 0);
    EXPECT_EQ(openId(), kOwn.id);
    EXPECT_EQ(chip->moves, 1);
    plugged = {kOther, kOwn};
    EXPECT_EQ(select(0, nullptr), 0);
    EXPECT_EQ(select(kUsb, nullptr), 0) << "nothing failed since";
    EXPECT_EQ(openId(), kOther.id);
    EXPECT_EQ(chip->moves, 2);
}

// Nothing owed: the first adapter found is the host's choice; opening another one than the handle's
// is a move to another line, whatever the host named. A selection of none is not: the adapter the
// handle was on selected after it is the same line.
TEST_F(Selection, AnotherAdapterOpenedIsAMoveToAnotherLine) {
    plugged = {kOwn, {kOtherUsb, "C3", 5}};
    ASSERT_EQ(select(kUsb, nullptr), 0);
    EXPECT_EQ(chip->moves, 1);
    EXPECT_EQ(select(kUsb, nullptr), 0) << "the same adapter again";
    EXPECT_EQ(select(kUsb, "0042"), 0) << "by the end of its serial number";
    EXPECT_EQ(chip->moves, 1);
    plugged = {kAlike, kOwn};
    EXPECT_EQ(select(kUsb, "0042"), 0)
        << "the first found whose serial number ends so is another adapter now";
    EXPECT_EQ(chip->opened.back(), "0042") << "nothing owed: opened by the host's text";
    EXPECT_EQ(openId(), kAlike.id);
    EXPECT_EQ(chip->moves, 2);
    EXPECT_EQ(select(kUsb, "QZ4-0042"), 0);
    EXPECT_EQ(chip->moves, 3);
    EXPECT_EQ(select(0, nullptr), 0);
    EXPECT_EQ(select(kUsb, "QZ4-0042"), 0);
    EXPECT_EQ(chip->moves, 3) << "a selection of none and then of the same adapter";
    EXPECT_EQ(select(0, nullptr), 0);
    EXPECT_EQ(select(kUsb, nullptr), 0) << "the first found is another adapter";
    EXPECT_EQ(openId(), kAlike.id);
    EXPECT_EQ(chip->moves, 4);
}

}  // namespace
