#include "library/common/adapter_in_use.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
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

// The handle selected interface 5 naming no adapter, and the adapter it opened gave "A1".
TEST(AdapterInUse, ASelectionNamesTheHandlesAdapterByItsInterfaceAndSerialNumber) {
    AdapterInUse inUse;
    EXPECT_FALSE(inUse.names(kUsb, nullptr)) << "before any selection went through";
    inUse.selected(kUsb, "", "A1");
    const NamesCase cases[] = {
        {"its serial number", kUsb, "A1", true},
        {"the first adapter found (null)", kUsb, nullptr, true},
        {"the first adapter found (empty)", kUsb, "", true},
        {"another serial number", kUsb, "B2", false},
        {"a serial number it begins with", kUsb, "A", false},
        {"another interface, the same serial number", kOtherUsb, "A1", false},
        {"no adapter", 0, nullptr, false},
    };
    for (const NamesCase& c : cases) {
        EXPECT_EQ(inUse.names(c.interfaceId, c.serial), c.names) << c.name;
    }
}

TEST(AdapterInUse, AnAdapterThatGivesNoSerialNumberIsNamedByTheTextThatOpenedIt) {
    AdapterInUse inUse;
    inUse.selected(kBridge, "X", "");
    EXPECT_TRUE(inUse.names(kBridge, "X"));
    EXPECT_TRUE(inUse.names(kBridge, nullptr));
    EXPECT_FALSE(inUse.names(kBridge, "Y"));
    EXPECT_TRUE(inUse.is(kBridge, "")) << "the only adapter of its interface it can be";
    EXPECT_EQ(inUse.serialToOpen(nullptr, true), "") << "nothing to open it by but the first found";
}

TEST(AdapterInUse, WithSomethingOwedTheFirstAdapterFoundIsOpenedByTheHandlesOwnSerialNumber) {
    AdapterInUse inUse;
    inUse.selected(kUsb, "", "A1");
    EXPECT_EQ(inUse.serialToOpen(nullptr, true), "A1");
    EXPECT_EQ(inUse.serialToOpen("", true), "A1");
    EXPECT_EQ(inUse.serialToOpen("A1", true), "A1");
    EXPECT_EQ(inUse.serialToOpen(nullptr, false), "") << "nothing owed: the host's own choice";
    EXPECT_EQ(inUse.serialToOpen("B2", false), "B2");
}

TEST(AdapterInUse, TheAdapterASelectionOpenedIsTheHandlesByItsSerialNumber) {
    AdapterInUse inUse;
    EXPECT_FALSE(inUse.is(kUsb, "A1")) << "before any selection went through";
    inUse.selected(kUsb, "", "A1");
    EXPECT_TRUE(inUse.is(kUsb, "A1"));
    EXPECT_FALSE(inUse.is(kUsb, "B2"));
    EXPECT_FALSE(inUse.is(kOtherUsb, "A1"));
    inUse.selected(0, "", "");
    EXPECT_FALSE(inUse.is(kUsb, "A1")) << "after a selection of none the handle is on no adapter";
}

// ---- runSelection over a handle table ----------------------------------------------------------

constexpr ErrorText kTexts[] = {{"ok", 0}, {"bad handle", 3}, {"not found", 4}, {"link down", 5}};
constexpr ErrorTable kTable(kTexts, "Error text missing!");
constexpr int kNotFound = 2;
constexpr int kLinkDown = 3;

/// The adapters plugged in: interface and serial number, in the order a search finds them.
struct Plugged {
    std::uint32_t interfaceId;
    std::string serial;
};

/// A chip object whose selection opens one of the adapters plugged in, and which owes its line
/// something that goes back only over the adapter it was selected on.
struct Chip {
    Chip() : ring("no last error logged") {}
    ErrorRing ring;
    AdapterInUse inUse;
    std::vector<Plugged>* plugged = nullptr;
    const Plugged* open = nullptr;    ///< the adapter it is on (a failed selection leaves none)
    std::string owedTo;               ///< the serial number of the line it owes something, else empty
    std::vector<std::string> opened;  ///< what each selection asked to open
    int moves = 0;

    AdapterInUse& adapterInUse() { return inUse; }
    const AdapterInUse& adapterInUse() const { return inUse; }
    std::string adapterSerial() const { return open != nullptr ? open->serial : std::string(); }
    void movedToAnotherLine() { ++moves; }

    int giveBackOnLeaving() {
        if (owedTo.empty()) {
            return 0;
        }
        const bool reached =
            open != nullptr && open->serial == owedTo &&
            std::any_of(plugged->begin(), plugged->end(), [&](const Plugged& p) { return &p == open; });
        if (reached) {
            owedTo.clear();
            return 0;
        }
        return kLinkDown;
    }
    int select(std::uint32_t interfaceId, const char* serial) {
        opened.emplace_back(serial);
        open = nullptr;
        if (interfaceId == 0) {
            return 0;
        }
        for (const Plugged& p : *plugged) {
            if (p.interfaceId == interfaceId && (*serial == '\0' || p.serial == serial)) {
                open = &p;
                return 0;
            }
        }
        return kNotFound;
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
        plugged.reserve(4);  // the chip points into it
        plugged.push_back({kUsb, "A1"});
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
            [&](::Chip& c, const char* opening) { return c.select(interfaceId, opening); });
    }

    std::vector<Plugged> plugged;
    chip_library::HandleTable<Traits> table;
    int h = 0;
    ::Chip* chip = nullptr;
};

// The adapter unplugged with something owed to its line; a selection tried meanwhile fails and
// leaves the chip object on none; once the adapter is back, a selection of it selects.
TEST_F(Selection, TheSameAdapterIsSelectedAgainAfterASelectionThatFailed) {
    ASSERT_EQ(select(kUsb, nullptr), 0);
    chip->owedTo = "A1";
    const std::vector<Plugged> attached = plugged;
    plugged.clear();
    EXPECT_EQ(select(kUsb, nullptr), kNotFound) << "the adapter is gone";
    EXPECT_EQ(chip->open, nullptr);
    EXPECT_EQ(select(kUsb, "B2"), kLinkDown) << "another adapter is refused while something is owed";
    EXPECT_EQ(chip->opened.size(), 2u) << "the refused selection opened nothing";
    plugged = attached;
    EXPECT_EQ(select(kUsb, nullptr), 0) << "the adapter is back";
    EXPECT_EQ(chip->opened.back(), "A1");
    EXPECT_EQ(chip->moves, 1) << "only the first selection moved the handle to a line";
    EXPECT_EQ(chip->owedTo, "A1") << "what is owed stays owed for the next call that reaches the chip";
    EXPECT_EQ(select(kUsb, "A1"), 0) << "its serial number names it too";
    EXPECT_TRUE(chip->owedTo.empty()) << "given back over the adapter it was owed on";
    EXPECT_EQ(chip->moves, 1);
}

// With something owed to its line, "the first adapter found" is the handle's own: another adapter
// of the same interface plugged in while the handle's is away is not taken for its line.
TEST_F(Selection, WithSomethingOwedNoOtherAdapterOfTheInterfaceIsTakenForTheLine) {
    ASSERT_EQ(select(kUsb, nullptr), 0);
    chip->owedTo = "A1";
    plugged = {{kUsb, "B2"}};
    EXPECT_EQ(select(kUsb, nullptr), kNotFound);
    EXPECT_EQ(chip->opened.back(), "A1");
    EXPECT_EQ(chip->open, nullptr) << "B2 was not opened";
    plugged = {{kUsb, "B2"}, {kUsb, "A1"}};
    EXPECT_EQ(select(kUsb, nullptr), 0);
    ASSERT_NE(chip->open, nullptr);
    EXPECT_EQ(chip->open->serial, "A1");
    EXPECT_EQ(chip->moves, 1);
}

// Nothing owed: the first adapter found is the host's choice; opening another one than the
// handle's is a move to another line, whatever the host named.
TEST_F(Selection, AnotherAdapterOpenedIsAMoveToAnotherLine) {
    plugged = {{kUsb, "A1"}, {kOtherUsb, "C3"}};
    ASSERT_EQ(select(kUsb, nullptr), 0);
    EXPECT_EQ(chip->moves, 1);
    EXPECT_EQ(select(kUsb, nullptr), 0) << "the same adapter again";
    EXPECT_EQ(chip->moves, 1);
    plugged = {{kUsb, "B2"}, {kUsb, "A1"}};
    EXPECT_EQ(select(kUsb, nullptr), 0) << "the first found is another adapter now";
    EXPECT_EQ(chip->moves, 2);
    EXPECT_EQ(select(kUsb, "A1"), 0);
    EXPECT_EQ(chip->moves, 3);
    EXPECT_EQ(select(0, nullptr), 0);
    EXPECT_EQ(chip->moves, 4) << "no adapter is no line";
    EXPECT_EQ(select(kUsb, "A1"), 0);
    EXPECT_EQ(chip->moves, 5);
}

}  // namespace
