// The host's settings that an NL procedure changes for its own work, when the writes that give them
// back are lost: over the SPI cable, the ZI3V, RU4Z and VO5Z, on a line of three chips with the
// middle one addressed (the one chip of the cable).
//   - The command unlock writes the unlock value into register 103 and gives the register its
//     value back: with the adapter's writes lost from one of the last ones on, it gives a code, and
//     the register gets the host's value back by the next call that reaches the chip or at Close,
//     never another chip's register; a parameter read, a file saved, a parameter write and a new
//     handle see the host's value.
//   - The multiturn raw-data mode forces the chip's multiturn settings and gives them back when
//     left: with the writes of the disable lost, the image keeps the host's settings, and the chip
//     gets them back by the next call that reaches it (also one of the raw-data object's) or at
//     Close.
// A chip that refuses the writes of a procedure (gone from the line, or sending SSI) leaves nothing
// held, as nothing landed: the handle selects its adapter anew and closes with 0. A fault of the
// line at a write of the unlock, the enable or the disable of the raw-data mode (the chip busy for a
// moment, a header corrupted, the chip gone for a moment) leaves what did not go back owed to the
// chip: the next call that reaches it, or the procedure run again, gives it back.
// The adapter (under the cable the FTDI bridge) unplugged while the raw-data mode runs, or in the
// middle of its enable, and plugged in again with the host selecting it meanwhile: the selection
// made once it is back opens it anew, the mode reads again and the chip gets the host's settings
// back. A selection of the interface in use opens the adapter again after a failure of the adapter
// only (an answer that did not come in time among them, also where the code is NL_Initialize's 17,
// and a give-back of the selection that fails so), never after a busy chip, a read-back that differs
// or a corrupted answer, also where an earlier call met a failure of the adapter. With a second
// RU4Z or VO5Z plugged in (of another serial number, or of one that ends with the whole of the
// handle's), the selections after the handle's adapter failed take that adapter alone, with
// something owed to the line or nothing: while it is away they give 3 and no call reaches the line
// over the other one; once it is back they select it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "NL_1SL_interface.h"
#include "sim/control.h"
#include "sim/control_nl.h"
#include "support/hex_record.h"
#include "support/library_calls_nl.h"
#include "support/line_faults.h"
#include "support/lost_usb_transfer.h"
#include "support/sim_adapters.h"
#include "support/temp_folder.h"

namespace {

using test_support::SimAdapter;

/// The library's calls (support/library_calls.h).
const test_support::LibraryCalls& kNl = test_support::kNlCalls;

constexpr unsigned kChips = 3;
constexpr unsigned kUnlockRegister = 103;
constexpr std::uint8_t kHostsUnlockRegister = 0x33;
constexpr std::uint8_t kOthersUnlockRegister = 0x44;
/// What a call whose writes are lost gives, on every desk.
constexpr int kLostWriteCode = eNL_USB_ERROR;

// ---- The desks: the SPI cable, or a BiSS adapter with a line of chips ----------------------------

struct Desk {
    const char* name;
    /// Null: the NL chip on the SPI cable of the FTDI bridge.
    const SimAdapter* biss;
    NL_InterfaceEnum interface;
    /// The slave position the host addresses, and another one (none on the cable).
    unsigned addressed;
    unsigned other;
    /// The simulator's number of the chip at a slave position.
    unsigned chip(unsigned slave) const { return biss != nullptr ? slave : SIM_NL_SPI; }
};

const Desk kSpi{"SPI", nullptr, eNL_INTERFACE_SPI, 0, 0};
const Desk kZi3v{"ZI3V", &test_support::kZi3v, eNL_INTERFACE_ZI3V, 1, 2};
const Desk kRu4z{"RU4Z", &test_support::kRu4z, eNL_INTERFACE_RU4Z, 1, 2};
const Desk kVo5z{"VO5Z", &test_support::kVo5z, eNL_INTERFACE_VO5Z, 1, 2};
const Desk* const kDesks[] = {&kSpi, &kZi3v, &kRu4z, &kVo5z};

void PrintTo(const Desk* desk, std::ostream* out) {
    *out << desk->name;
}

// ---- The stand ----------------------------------------------------------------------------------------

/// A desk powered up with a fresh line of NL chips, and a handle that learnt it.
class NlStand {
public:
    explicit NlStand(const Desk& desk) : desk_(desk) {}
    ~NlStand() {
        if (open_) {
            kNl.close(h);
        }
        loseWritesFrom(-1);
        if (desk_.biss == nullptr) {
            sim_zi3v_reset();  // the QZ3 back on the bridge
        }
        sim_biss_reset();
    }
    NlStand(const NlStand&) = delete;
    NlStand& operator=(const NlStand&) = delete;

    /// The chips attached, the handle open with the desk selected, the line detected and the host's
    /// slave position addressed.
    [[nodiscard]] testing::AssertionResult setUp() {
        sim_biss_reset();
        if (desk_.biss != nullptr) {
            test_support::prepareForLoadedLibrary(*desk_.biss);
            // Each chip with a frame of its own, so that one chip's settings in another show.
            for (unsigned id = 0; id < kChips; ++id) {
                sim_nl_attach(id);
                if (!test_support::giveOwnNlFrame(id, id)) {
                    return testing::AssertionFailure() << "no frame of its own for slave " << id;
                }
            }
        } else {
            sim_ftdi_reset();
            sim_usb_reset();
            sim_nl_attach_spi();
        }
        if (kNl.open(&h) != 0) {
            return testing::AssertionFailure() << "no handle";
        }
        open_ = true;
        return learn();
    }

    /// The handle selects the desk, detects the line and addresses the host's slave position.
    [[nodiscard]] testing::AssertionResult learn() {
        auto failed = [&](const char* step) {
            return testing::AssertionFailure() << step << ": " << lastError();
        };
        if (select() != 0) {
            return failed("selection");
        }
        std::uint32_t found = 0;
        if (desk_.biss != nullptr && (kNl.countLine(h, &found) != 0 || found != 0b111)) {
            return failed("detection");
        }
        return address(desk_.addressed) ? testing::AssertionSuccess() : failed("addressing");
    }

    bool address(unsigned slave) const { return kNl.address(h, slave) == 0; }
    /// Selects the desk's adapter: its code.
    int select() const { return desk_.biss != nullptr ? kNl.select(h, *desk_.biss) : kNl.selectOwn(h); }

    /// Writes of the desk's adapter (the bridge under the cable too) while `run` runs: its code.
    int counted(const std::function<int()>& run, int* total) const {
        const SimAdapter& adapter = desk_.biss != nullptr ? *desk_.biss : test_support::kZi3v;
        adapter.clearCounters();
        const int r = run();
        *total = static_cast<int>(adapter.traffic().writes);
        return r;
    }
    /// Runs `run` with every write lost from write `firstLost` (from 0) on; the writes pass again
    /// afterwards only when `writesPassAgain`.
    int withWritesLost(const std::function<int()>& run, int firstLost, bool writesPassAgain) const {
        loseWritesFrom(firstLost);
        const int r = run();
        if (writesPassAgain) {
            loseWritesFrom(-1);
        }
        return r;
    }
    void loseWritesFrom(int first) const {
        if (desk_.biss != nullptr) {
            test_support::loseWritesFrom(*desk_.biss, first);
        } else {
            test_support::loseBridgeWritesFrom(first);
        }
    }

    std::uint8_t chipRegister(unsigned slave, unsigned address) const {
        std::uint8_t value = 0xEE;
        sim_nl_get_register(desk_.chip(slave), 0, address, &value);
        return value;
    }
    std::uint64_t chipParam(unsigned slave, unsigned number) const {
        std::uint64_t value = 0xEEEE;
        sim_nl_get_param(desk_.chip(slave), number, &value);
        return value;
    }
    std::uint32_t imageRegister(unsigned index) const { return kNl.image(h, index); }
    std::uint64_t imageParam(unsigned number) const {
        std::uint64_t value = 0xEEEE;
        EXPECT_EQ(kNl.getParam(h, number, &value), 0);
        return value;
    }
    /// The register at image index `index` in a parameter file the handle saves now.
    unsigned savedRegister(unsigned index) const {
        test_support::TempFolder dir;
        const std::string file = dir.file("params.hex");
        EXPECT_EQ(kNl.saveParams(h, file.c_str()), 0) << lastError();
        const auto bytes = test_support::hexRecordBytes(test_support::readFile(file));
        return bytes.count(index) != 0 ? bytes.at(index) : 0xEEEEu;
    }

    /// Closes the handle: its code.
    int close() {
        open_ = false;
        return kNl.close(h);
    }
    /// A new handle on the same desk, learnt as the first.
    [[nodiscard]] testing::AssertionResult reopen() {
        if (kNl.open(&h) != 0) {
            return testing::AssertionFailure() << "no handle";
        }
        open_ = true;
        return learn();
    }

    std::string lastError() const { return kNl.lastError(h); }
    const Desk& desk() const { return desk_; }

    int h = 0;

private:
    const Desk& desk_;
    bool open_ = false;
};

/// The last writes of a run, lost from each on in turn: where the chip gets the host's setting
/// back. The ZI3V, whose bit-level simulation makes runs long, loses fewer.
int lastWrites(const Desk& desk) {
    return desk.biss == &test_support::kZi3v ? 4 : 12;
}

// ---- The command unlock ------------------------------------------------------------------------------

int unlock(const NlStand& stand) {
    return kNl.unlockCommands(stand.h);
}

/// The host's value in register 103 of every chip, read into the image of the addressed one.
testing::AssertionResult hostsUnlockRegister(NlStand& stand) {
    const Desk& desk = stand.desk();
    sim_nl_set_register(desk.chip(desk.addressed), 0, kUnlockRegister, kHostsUnlockRegister);
    if (desk.other != desk.addressed) {
        sim_nl_set_register(desk.chip(desk.other), 0, kUnlockRegister, kOthersUnlockRegister);
    }
    if (kNl.readParams(stand.h) != 0 || stand.imageRegister(kUnlockRegister) != kHostsUnlockRegister) {
        return testing::AssertionFailure() << "parameter read: " << stand.lastError();
    }
    return testing::AssertionSuccess();
}

/// A parameter read of the chip gives its register back first and reads the host's value; a file
/// saved and a parameter write keep it.
void expectHostsValueRead(NlStand& stand) {
    const unsigned chip = stand.desk().addressed;
    EXPECT_EQ(kNl.readParams(stand.h), 0) << stand.lastError();
    EXPECT_EQ(stand.chipRegister(chip, kUnlockRegister), kHostsUnlockRegister);
    EXPECT_EQ(stand.imageRegister(kUnlockRegister), kHostsUnlockRegister);
    EXPECT_EQ(stand.savedRegister(kUnlockRegister), kHostsUnlockRegister);
    EXPECT_EQ(kNl.writeParams(stand.h, 0), 0) << stand.lastError();
    EXPECT_EQ(stand.chipRegister(chip, kUnlockRegister), kHostsUnlockRegister);
}

class NlUnlockHeld : public testing::TestWithParam<const Desk*> {};

// A run without a loss counts the unlock's writes; then, again and again, the writes are lost from
// one of the last ones on and pass again: the unlock gives the code, the image keeps the host's
// value, and a parameter read gives the register its value back before it reads it.
TEST_P(NlUnlockHeld, TheNextCallGivesTheRegisterBackBeforeItReadsIt) {
    NlStand stand(*GetParam());
    ASSERT_TRUE(stand.setUp());
    ASSERT_TRUE(hostsUnlockRegister(stand));
    const auto run = [&] { return unlock(stand); };
    int total = 0;
    ASSERT_EQ(stand.counted(run, &total), 0) << stand.lastError();
    for (int lost = 1; lost <= lastWrites(stand.desk()) && lost < total; ++lost) {
        SCOPED_TRACE(testing::Message() << "the last " << lost << " of " << total << " writes lost");
        EXPECT_EQ(stand.withWritesLost(run, total - lost, true), kLostWriteCode);
        EXPECT_EQ(stand.imageRegister(kUnlockRegister), kHostsUnlockRegister);
        expectHostsValueRead(stand);
        if (HasFailure()) {
            break;  // one loss is enough to show a fault
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Desks, NlUnlockHeld, testing::ValuesIn(kDesks),
                         [](const testing::TestParamInfo<const Desk*>& info) {
                             return std::string(info.param->name);
                         });

/// What the host does after the unlock failed with its writes lost from its middle on (the unlock
/// value in the chip, nothing of its give-back through), and what it finds.
struct UnlockFollowUp {
    const char* name;
    /// Whether the adapter takes writes again first.
    bool writesPass;
    /// Whether it needs another chip on the line.
    bool line;
    void (*run)(NlStand& stand);
};

const UnlockFollowUp kUnlockFollowUps[] = {
    // A parameter read of another chip leaves both registers as they were.
    {"AnotherChip", true, true,
     [](NlStand& stand) {
         const Desk& desk = stand.desk();
         ASSERT_TRUE(stand.address(desk.other));
         EXPECT_EQ(kNl.readParams(stand.h), 0) << stand.lastError();
         EXPECT_EQ(stand.chipRegister(desk.other, kUnlockRegister), kOthersUnlockRegister);
         EXPECT_EQ(stand.imageRegister(kUnlockRegister), kOthersUnlockRegister);
         EXPECT_EQ(stand.chipRegister(desk.addressed, kUnlockRegister), SIM_NL_UNLOCK_VALUE);
         ASSERT_TRUE(stand.address(desk.addressed));
         expectHostsValueRead(stand);
     }},
    // Close gives the register back; a new handle reads the host's value.
    {"CloseAndANewHandle", true, false,
     [](NlStand& stand) {
         EXPECT_EQ(stand.close(), 0);
         EXPECT_EQ(stand.chipRegister(stand.desk().addressed, kUnlockRegister), kHostsUnlockRegister);
         ASSERT_TRUE(stand.reopen());
         expectHostsValueRead(stand);
     }},
    // The adapter takes no writes any more: a parameter read gives the code and leaves the image as
    // it was; a selection of another adapter is refused, and the handle stays where it was; one of
    // the same adapter (the same line, as after a re-plug) opens it again, after the failure of the
    // connection, and gives the adapter's code while it still takes no writes, what is held staying
    // held; Close closes the handle all the same.
    {"AdapterGone", false, false,
     [](NlStand& stand) {
         const int code = kLostWriteCode;
         EXPECT_EQ(kNl.readParams(stand.h), code);
         EXPECT_EQ(stand.imageRegister(kUnlockRegister), kHostsUnlockRegister);
         EXPECT_EQ(stand.savedRegister(kUnlockRegister), kHostsUnlockRegister);
         const int another =
             stand.desk().interface == eNL_INTERFACE_RU4Z ? eNL_INTERFACE_VO5Z : eNL_INTERFACE_RU4Z;
         EXPECT_EQ(kNl.setInterface(stand.h, another, ""), code);
         int selected = 0;
         EXPECT_EQ(kNl.getInterface(stand.h, &selected), 0);
         EXPECT_EQ(selected, static_cast<int>(stand.desk().interface));
         EXPECT_NE(stand.select(), 0) << "a selection of an adapter that takes no writes";
         EXPECT_EQ(stand.chipRegister(stand.desk().addressed, kUnlockRegister), SIM_NL_UNLOCK_VALUE);
         const int h = stand.h;
         EXPECT_NE(stand.close(), 0);
         EXPECT_EQ(kNl.close(h), eNL_INVALID_HANDLE);
     }},
};

struct UnlockRow {
    const Desk* desk;
    const UnlockFollowUp* followUp;
};

void PrintTo(const UnlockRow& row, std::ostream* out) {
    *out << row.desk->name << ", then " << row.followUp->name;
}

class NlUnlockHeldFollowUp : public testing::TestWithParam<UnlockRow> {};

TEST_P(NlUnlockHeldFollowUp, TheRegisterGoesBackIntoItsOwnChipOnly) {
    NlStand stand(*GetParam().desk);
    ASSERT_TRUE(stand.setUp());
    ASSERT_TRUE(hostsUnlockRegister(stand));
    const auto run = [&] { return unlock(stand); };
    int total = 0;
    ASSERT_EQ(stand.counted(run, &total), 0) << stand.lastError();
    const UnlockFollowUp& followUp = *GetParam().followUp;
    EXPECT_EQ(stand.withWritesLost(run, total / 2, followUp.writesPass), kLostWriteCode);
    ASSERT_EQ(stand.chipRegister(stand.desk().addressed, kUnlockRegister), SIM_NL_UNLOCK_VALUE);
    EXPECT_EQ(stand.imageRegister(kUnlockRegister), kHostsUnlockRegister);
    followUp.run(stand);
}

std::vector<UnlockRow> unlockRows() {
    std::vector<UnlockRow> rows;
    for (const Desk* desk : kDesks) {
        for (const UnlockFollowUp& followUp : kUnlockFollowUps) {
            if (!followUp.line || desk->biss != nullptr) {
                rows.push_back({desk, &followUp});
            }
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Desks, NlUnlockHeldFollowUp, testing::ValuesIn(unlockRows()),
                         [](const testing::TestParamInfo<UnlockRow>& info) {
                             return std::string(info.param.desk->name) + "_" + info.param.followUp->name;
                         });

// ---- The multiturn raw-data mode ----------------------------------------------------------------------

/// The host's multiturn settings: two external stages (parameter 23 = 1), 2 low bits, 1 extra bit,
/// no repeat bits, the ADI on and a multiturn length of 16, and a single-turn offset.
constexpr std::pair<unsigned, std::uint64_t> kMultiturnSettings[] = {
    {18, 16}, {19, 2}, {20, 3}, {21, 1}, {22, 1}, {23, 1},  {25, 1},  {26, 1},      {27, 0},
    {28, 1},  {29, 0}, {30, 1}, {31, 1}, {32, 0}, {76, 16}, {88, 16}, {117, 0x1234}};

/// Whether the chip at `slave` (or, without a slave, the image) holds the host's multiturn settings:
/// a failure names every setting that differs.
testing::AssertionResult hostsSettingsIn(const NlStand& stand,
                                         const std::function<std::uint64_t(unsigned)>& holds) {
    testing::Message wrong;
    bool right = true;
    for (const auto& [number, value] : kMultiturnSettings) {
        if (const std::uint64_t held = holds(number); held != value) {
            right = false;
            wrong << "\nparameter " << number << ": " << held << ", not " << value;
        }
    }
    return right ? testing::AssertionSuccess() : testing::AssertionFailure() << stand.desk().name << wrong;
}
testing::AssertionResult chipHoldsHostsSettings(const NlStand& stand, unsigned slave) {
    return hostsSettingsIn(stand, [&](unsigned number) { return stand.chipParam(slave, number); });
}
testing::AssertionResult imageHoldsHostsSettings(const NlStand& stand) {
    return hostsSettingsIn(stand, [&](unsigned number) { return stand.imageParam(number); });
}

/// The host's settings written to the addressed chip, a raw-data object made on it and the mode
/// switched on.
testing::AssertionResult rawDataOn(const NlStand& stand, NL_Mt** mt) {
    for (const auto& [number, value] : kMultiturnSettings) {
        if (kNl.setParam(stand.h, number, static_cast<std::uint32_t>(value), test_support::kReadBack) != 0) {
            return testing::AssertionFailure() << "parameter " << number << ": " << stand.lastError();
        }
    }
    if (kNl.mtFromChip(stand.h, mt) != 0 || kNl.mtEnableRawData(*mt) != 0) {
        return testing::AssertionFailure() << "raw-data mode: " << stand.lastError();
    }
    return testing::AssertionSuccess();
}

/// What the host does after leaving the raw-data mode failed with the writes lost from the middle
/// of the give-back on, and what it finds.
struct RawDataFollowUp {
    const char* name;
    bool line;
    void (*run)(NlStand& stand, NL_Mt*& mt);
};

const RawDataFollowUp kRawDataFollowUps[] = {
    {"NextCallOnTheChip", false,
     [](NlStand& stand, NL_Mt*&) {
         EXPECT_EQ(kNl.readParams(stand.h), 0) << stand.lastError();
         EXPECT_TRUE(chipHoldsHostsSettings(stand, stand.desk().addressed));
         EXPECT_TRUE(imageHoldsHostsSettings(stand));
     }},
    // A call of the raw-data object reaches its chip too; the mode is off already.
    {"RawDataObject", false,
     [](NlStand& stand, NL_Mt*& mt) {
         EXPECT_EQ(kNl.mtDisableRawData(mt), 0) << stand.lastError();
         EXPECT_TRUE(chipHoldsHostsSettings(stand, stand.desk().addressed));
     }},
    // Calls on another chip leave it and the held settings as they were.
    {"AnotherChip", true,
     [](NlStand& stand, NL_Mt*&) {
         const Desk& desk = stand.desk();
         std::vector<std::uint64_t> other;
         for (const auto& [number, value] : kMultiturnSettings) {
             other.push_back(stand.chipParam(desk.other, number));
         }
         ASSERT_FALSE(chipHoldsHostsSettings(stand, desk.addressed));
         ASSERT_TRUE(stand.address(desk.other));
         EXPECT_EQ(kNl.readParams(stand.h), 0) << stand.lastError();
         std::size_t i = 0;
         for (const auto& [number, value] : kMultiturnSettings) {
             EXPECT_EQ(stand.chipParam(desk.other, number), other[i++]) << number;
         }
         EXPECT_FALSE(chipHoldsHostsSettings(stand, desk.addressed));
         ASSERT_TRUE(stand.address(desk.addressed));
         EXPECT_EQ(kNl.readParams(stand.h), 0) << stand.lastError();
         EXPECT_TRUE(chipHoldsHostsSettings(stand, desk.addressed));
     }},
    // Close gives them back, though the raw-data object keeps the handle's chip state alive.
    {"Close", false,
     [](NlStand& stand, NL_Mt*&) {
         EXPECT_EQ(stand.close(), 0);
         EXPECT_TRUE(chipHoldsHostsSettings(stand, stand.desk().addressed));
     }},
};

struct RawDataRow {
    const Desk* desk;
    const RawDataFollowUp* followUp;
};

void PrintTo(const RawDataRow& row, std::ostream* out) {
    *out << row.desk->name << ", then " << row.followUp->name;
}

class NlRawDataHeld : public testing::TestWithParam<RawDataRow> {};

// A disable without a loss counts its writes; then, the mode on again, the disable loses its writes
// from the middle on: it gives the code, the mode is off, and the image keeps the host's settings
// while the chip gets them back by the next call that reaches it.
TEST_P(NlRawDataHeld, TheImageKeepsTheHostsSettingsAndTheChipGetsThemBack) {
    NlStand stand(*GetParam().desk);
    ASSERT_TRUE(stand.setUp());
    NL_Mt* mt = nullptr;
    ASSERT_TRUE(rawDataOn(stand, &mt));
    const auto disable = [&] { return kNl.mtDisableRawData(mt); };
    int total = 0;
    EXPECT_EQ(stand.counted(disable, &total), 0) << stand.lastError();
    EXPECT_TRUE(chipHoldsHostsSettings(stand, stand.desk().addressed));
    EXPECT_EQ(kNl.mtEnableRawData(mt), 0) << stand.lastError();
    EXPECT_EQ(stand.withWritesLost(disable, total / 2, true), kLostWriteCode);
    EXPECT_TRUE(imageHoldsHostsSettings(stand));
    GetParam().followUp->run(stand, mt);
    EXPECT_EQ(kNl.mtDelete(&mt), 0);
}

std::vector<RawDataRow> rawDataRows() {
    std::vector<RawDataRow> rows;
    for (const Desk* desk : kDesks) {
        for (const RawDataFollowUp& followUp : kRawDataFollowUps) {
            if (!followUp.line || desk->biss != nullptr) {
                rows.push_back({desk, &followUp});
            }
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Desks, NlRawDataHeld, testing::ValuesIn(rawDataRows()),
                         [](const testing::TestParamInfo<RawDataRow>& info) {
                             return std::string(info.param.desk->name) + "_" + info.param.followUp->name;
                         });

// ---- A chip that refuses the procedure's accesses -------------------------------------------------

/// How the addressed chip refuses the procedure's writes: gone from the line, or switched to SSI
/// output (no register access in BiSS frames reaches it).
struct Refusal {
    const char* name;
    void (*refuse)(unsigned chip, int on);
};

const Refusal kRefusals[] = {
    {"ChipAbsent", [](unsigned chip, int on) { sim_biss_set_absent(chip, on); }},
    {"ChipSendingSsi", [](unsigned chip, int on) { sim_nl_set_ssi(chip, on); }},
};

/// A procedure that meets the refusing chip: what the host set up before it (the chip still
/// answering), the procedure, and what the chip holds after it.
struct RefusedStep {
    const char* name;
    testing::AssertionResult (*before)(NlStand& stand, NL_Mt** mt);
    int (*run)(NlStand& stand, NL_Mt* mt);
    testing::AssertionResult (*after)(const NlStand& stand);
};

/// The host's multiturn settings in the chip, and a raw-data object on it.
testing::AssertionResult rawDataObject(NlStand& stand, NL_Mt** mt) {
    for (const auto& [number, value] : kMultiturnSettings) {
        if (kNl.setParam(stand.h, number, static_cast<std::uint32_t>(value), test_support::kReadBack) != 0) {
            return testing::AssertionFailure() << "parameter " << number << ": " << stand.lastError();
        }
    }
    if (kNl.mtFromChip(stand.h, mt) != 0) {
        return testing::AssertionFailure() << "raw-data object: " << stand.lastError();
    }
    return testing::AssertionSuccess();
}

const RefusedStep kRefusedSteps[] = {
    // The forced settings refused: the host's never left the chip.
    {"EnableRawData", rawDataObject, [](NlStand&, NL_Mt* mt) { return kNl.mtEnableRawData(mt); },
     [](const NlStand& stand) { return chipHoldsHostsSettings(stand, stand.desk().addressed); }},
    // The give-back refused: the forced settings stay in the chip, which no write reaches, and stay
    // owed to it: the mode went on with the chip answering.
    {"DisableRawData", [](NlStand& stand, NL_Mt** mt) { return rawDataOn(stand, mt); },
     [](NlStand&, NL_Mt* mt) { return kNl.mtDisableRawData(mt); },
     [](const NlStand& stand) { return !chipHoldsHostsSettings(stand, stand.desk().addressed); }},
    // The unlock stops at its first access, before the unlock value is written.
    {"CommandUnlock", [](NlStand& stand, NL_Mt**) { return hostsUnlockRegister(stand); },
     [](NlStand& stand, NL_Mt*) { return unlock(stand); },
     [](const NlStand& stand) {
         const std::uint8_t held = stand.chipRegister(stand.desk().addressed, kUnlockRegister);
         return held == kHostsUnlockRegister ? testing::AssertionSuccess()
                                             : testing::AssertionFailure() << "register 103 holds " << +held;
     }},
};

struct RefusalRow {
    const Desk* desk;
    const Refusal* refusal;
    const RefusedStep* step;
};

void PrintTo(const RefusalRow& row, std::ostream* out) {
    *out << row.desk->name << ", " << row.step->name << " on a " << row.refusal->name;
}

class NlRefusingChip : public testing::TestWithParam<RefusalRow> {};

// The host's settings in the addressed chip; the chip then refuses writes (gone from the line, or
// sending SSI without the host's image saying so), and a procedure that forces settings meets it: a
// code, and the image as it was. The master cannot tell a write that got no good answer from one
// the chip took, so what the procedure may have forced stays owed to the chip, as what the raw-data
// mode forced before does; the handle still selects its own adapter anew (the same line). With the
// chip back, the next call that reaches it gives the host's settings back first: the raw-data
// object leaves the mode with 0, a register read finds the host's value, and Close gives 0.
TEST_P(NlRefusingChip, GivesACodeAndTheChipGetsTheHostsSettingsBackWhenItAnswers) {
    const RefusalRow& row = GetParam();
    NlStand stand(*row.desk);
    ASSERT_TRUE(stand.setUp());
    NL_Mt* mt = nullptr;
    ASSERT_TRUE(row.step->before(stand, &mt));
    const unsigned chip = stand.desk().chip(stand.desk().addressed);
    row.refusal->refuse(chip, 1);
    EXPECT_NE(row.step->run(stand, mt), 0) << "a procedure on a chip that refuses it";
    EXPECT_TRUE(row.step->after(stand));
    if (mt != nullptr) {
        EXPECT_TRUE(imageHoldsHostsSettings(stand));
    } else {
        EXPECT_EQ(stand.imageRegister(kUnlockRegister), kHostsUnlockRegister);
    }
    EXPECT_EQ(stand.select(), 0) << "the adapter the handle is on: " << stand.lastError();
    row.refusal->refuse(chip, 0);
    if (mt != nullptr) {
        EXPECT_EQ(kNl.mtDisableRawData(mt), 0) << stand.lastError();
        EXPECT_TRUE(chipHoldsHostsSettings(stand, stand.desk().addressed));
    } else {
        std::uint32_t value = 0;
        EXPECT_EQ(kNl.readRegister(stand.h, kUnlockRegister, &value), 0) << stand.lastError();
        EXPECT_EQ(value, kHostsUnlockRegister);
    }
    EXPECT_EQ(stand.close(), 0);
    if (mt != nullptr) {
        EXPECT_EQ(kNl.mtDelete(&mt), 0);
    }
}

std::vector<RefusalRow> refusalRows() {
    std::vector<RefusalRow> rows;
    for (const Desk* desk : {&kZi3v, &kRu4z, &kVo5z}) {
        for (const Refusal& refusal : kRefusals) {
            for (const RefusedStep& step : kRefusedSteps) {
                rows.push_back({desk, &refusal, &step});
            }
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Desks, NlRefusingChip, testing::ValuesIn(refusalRows()),
                         [](const testing::TestParamInfo<RefusalRow>& info) {
                             return std::string(info.param.desk->name) + "_" + info.param.step->name + "_" +
                                    info.param.refusal->name;
                         });

// ---- A line fault at a give-back ----------------------------------------------------------------

/// The bank register: a bank selected, not a setting written.
constexpr unsigned kBankRegister = 64;

/// Whether the log holds a write of a setting (at `address`, or at any but the bank register).
bool writesASetting(const std::vector<test_support::Access>& log, int address = -1) {
    for (const test_support::Access& a : log) {
        if (a.kind == SIM_BISS_ACCESS_WRITE && a.address != kBankRegister &&
            (address < 0 || a.address == static_cast<unsigned>(address))) {
            return true;
        }
    }
    return false;
}

/// Every register of chip `chip`: banks 0 to 15 (registers 0 to 63 of each), then the unbanked
/// ones.
std::vector<std::uint8_t> registersOf(unsigned chip) {
    std::vector<std::uint8_t> registers;
    for (unsigned bank = 0; bank < 16; ++bank) {
        for (unsigned address = 0; address < kBankRegister; ++address) {
            std::uint8_t value = 0;
            sim_nl_get_register(chip, bank, address, &value);
            registers.push_back(value);
        }
    }
    for (unsigned address = kBankRegister; address < 128; ++address) {
        std::uint8_t value = 0;
        sim_nl_get_register(chip, 0, address, &value);
        registers.push_back(value);
    }
    return registers;
}

/// Whether a register at `address` (in any bank) differs between `a` and `b` (registersOf).
bool differsAt(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, unsigned address) {
    if (address >= kBankRegister) {
        const std::size_t i = 16 * kBankRegister + address - kBankRegister;
        return a[i] != b[i];
    }
    for (unsigned bank = 0; bank < 16; ++bank) {
        if (a[bank * kBankRegister + address] != b[bank * kBankRegister + address]) {
            return true;
        }
    }
    return false;
}

/// A procedure whose writes of the addressed chip meet a fault of the line: a give-back write and
/// its retry, or (`onward`) a forcing write and every access after it in the procedure, so that
/// what it forced does not go back either. Either way what did not go back is owed to the chip.
struct OwedStep {
    const char* name;
    /// What the host set up first, the chip answering.
    testing::AssertionResult (*before)(NlStand& stand, NL_Mt** mt);
    /// Brings the start of each run (the raw-data mode on before it is left); null: nothing.
    int (*ready)(NL_Mt* mt);
    int (*run)(NlStand& stand, NL_Mt* mt);
    /// Brings the host's settings back after a run without a fault (the raw-data mode left); null:
    /// the run does.
    int (*finish)(NL_Mt* mt);
    /// The writes the fault meets, from the run's log: its last write of a setting (the unlock's
    /// give-back of register 103), else every write of a setting.
    bool lastOnly;
    bool onward;
    /// Whether the chip then visibly keeps a forced value: the unlock value in register 103, or
    /// what the enable forced before the fault (a give-back of the disable that fails may leave a
    /// register that a later give-back writes whole from the image).
    bool leavesForced;
    /// The same procedure once more, which gives back first what is owed.
    int (*again)(NlStand& stand, NL_Mt* mt);
    testing::AssertionResult (*hostsInChip)(const NlStand& stand);
    testing::AssertionResult (*hostsInImage)(const NlStand& stand);
};

testing::AssertionResult hostsUnlockRegisterIn(std::uint32_t held) {
    if (held == kHostsUnlockRegister) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "register 103 holds " << held;
}

const OwedStep kOwedSteps[] = {
    {"CommandUnlock", [](NlStand& stand, NL_Mt**) { return hostsUnlockRegister(stand); }, nullptr,
     [](NlStand& stand, NL_Mt*) { return unlock(stand); }, nullptr, true, false, true,
     [](NlStand& stand, NL_Mt*) { return unlock(stand); },
     [](const NlStand& stand) {
         return hostsUnlockRegisterIn(stand.chipRegister(stand.desk().addressed, kUnlockRegister));
     },
     [](const NlStand& stand) { return hostsUnlockRegisterIn(stand.imageRegister(kUnlockRegister)); }},
    {"EnableRawData", rawDataObject, nullptr, [](NlStand&, NL_Mt* mt) { return kNl.mtEnableRawData(mt); },
     [](NL_Mt* mt) { return kNl.mtDisableRawData(mt); }, false, true, true,
     [](NlStand&, NL_Mt* mt) {
         const int r = kNl.mtEnableRawData(mt);
         return r != 0 ? r : kNl.mtDisableRawData(mt);
     },
     [](const NlStand& stand) { return chipHoldsHostsSettings(stand, stand.desk().addressed); },
     imageHoldsHostsSettings},
    {"DisableRawData", rawDataObject, [](NL_Mt* mt) { return kNl.mtEnableRawData(mt); },
     [](NlStand&, NL_Mt* mt) { return kNl.mtDisableRawData(mt); }, nullptr, false, false, false,
     [](NlStand&, NL_Mt* mt) { return kNl.mtDisableRawData(mt); },
     [](const NlStand& stand) { return chipHoldsHostsSettings(stand, stand.desk().addressed); },
     imageHoldsHostsSettings},
};

/// How the setting owed goes back: by the next call that reaches the chip (a parameter read), or
/// by the same procedure once more.
enum class OwedPath { kNextCall, kAgain };

struct OwedRow {
    const Desk* desk;
    const OwedStep* step;
    OwedPath path;
};

void PrintTo(const OwedRow& row, std::ostream* out) {
    *out << row.desk->name << ", " << row.step->name << ", then "
         << (row.path == OwedPath::kNextCall ? "the next call" : "the procedure again");
}

class NlOwedAfterALineFault : public testing::TestWithParam<OwedRow> {};

// The host's settings, a run without a fault to find the procedure's writes into the addressed
// chip; then, for each fault of the line (busy, a header corrupted, gone for a moment) at each of a
// sample of those writes: the procedure gives a code, the image keeps the host's values, and what
// did not go back is owed to the chip: the next call that reaches it, or the procedure run again
// (which answers 0), gives it back first; then the chip and the image hold the host's values and
// nothing more is owed.
TEST_P(NlOwedAfterALineFault, TheHostsValuesGoBackIntoTheChip) {
    const OwedRow& row = GetParam();
    NlStand stand(*row.desk);
    ASSERT_TRUE(stand.setUp());
    NL_Mt* mt = nullptr;
    ASSERT_TRUE(row.step->before(stand, &mt));
    const unsigned chip = stand.desk().chip(stand.desk().addressed);
    if (row.step->ready != nullptr) {
        ASSERT_EQ(row.step->ready(mt), 0) << stand.lastError();
    }
    const std::vector<std::uint8_t> before = registersOf(chip);
    sim_biss_clear_access_log(chip);
    ASSERT_EQ(row.step->run(stand, mt), 0) << stand.lastError();
    const std::vector<test_support::Access> once = test_support::accessesOf(chip);
    const std::vector<std::uint8_t> after = registersOf(chip);
    if (row.step->finish != nullptr) {
        ASSERT_EQ(row.step->finish(mt), 0) << stand.lastError();
    }
    ASSERT_TRUE(row.step->hostsInChip(stand));
    // The writes of a setting, but those of a register the run leaves as it was (of a setting
    // forced to the value the host has, or given back to the one it had).
    std::vector<std::size_t> settings;
    for (const std::size_t k : test_support::writesIn(once)) {
        if (once[k].address != kBankRegister &&
            (row.step->lastOnly || differsAt(before, after, once[k].address))) {
            settings.push_back(k);
        }
    }
    ASSERT_FALSE(settings.empty()) << test_support::shownLog(once);
    if (row.step->lastOnly) {
        settings.erase(settings.begin(), settings.end() - 1);
    } else if (row.step->onward) {
        settings.erase(settings.begin());  // the first forcing write left nothing forced before it
    }
    // A sample of them: one over the ZI3V, whose bit-level simulation makes runs long, else three.
    const std::size_t most = stand.desk().biss == &test_support::kZi3v ? 1 : 3;
    std::vector<std::size_t> picked;
    for (std::size_t i = 0; i < std::min(most, settings.size()); ++i) {
        picked.push_back(settings[most == 1 ? settings.size() / 2 : i * (settings.size() - 1) / (most - 1)]);
    }
    // The faults: each at each write picked; over the ZI3V one, dealt round the steps and paths.
    std::vector<test_support::LineFault> faults = {
        test_support::LineFault::kBusy, test_support::LineFault::kHeader, test_support::LineFault::kVanish};
    if (most == 1) {
        const auto turn =
            static_cast<std::size_t>(row.step - kOwedSteps) * 2 + static_cast<std::size_t>(row.path);
        faults = {faults[turn % faults.size()]};
    }
    for (const test_support::LineFault fault : faults) {
        for (const std::size_t k : picked) {
            SCOPED_TRACE(testing::Message() << test_support::nameOf(fault) << " at access " << k << " of "
                                            << test_support::shownLog(once));
            if (row.step->ready != nullptr) {
                ASSERT_EQ(row.step->ready(mt), 0) << stand.lastError();
            }
            test_support::putLineFault(chip, fault, static_cast<std::uint32_t>(k),
                                       row.step->onward ? SIM_BISS_NEVER : 2);
            const int r = row.step->run(stand, mt);
            const std::vector<test_support::Access> log = test_support::accessesOf(chip);
            test_support::clearLineFaults(chip);
            EXPECT_NE(r, 0) << test_support::shownLog(log);
            EXPECT_TRUE(test_support::metAt(log, k, once[k].address, fault)) << test_support::shownLog(log);
            if (row.step->leavesForced) {
                EXPECT_FALSE(row.step->hostsInChip(stand)) << "the chip holds nothing forced";
            }
            EXPECT_TRUE(row.step->hostsInImage(stand));

            sim_biss_clear_access_log(chip);
            if (row.path == OwedPath::kNextCall) {
                EXPECT_EQ(kNl.readParams(stand.h), 0) << stand.lastError();
            } else {
                EXPECT_EQ(row.step->again(stand, mt), 0) << stand.lastError();
            }
            const std::vector<test_support::Access> back = test_support::accessesOf(chip);
            EXPECT_TRUE(writesASetting(back, static_cast<int>(once[k].address)))
                << "nothing given back: " << test_support::shownLog(back);
            EXPECT_TRUE(row.step->hostsInChip(stand));
            EXPECT_TRUE(row.step->hostsInImage(stand));

            sim_biss_clear_access_log(chip);
            EXPECT_EQ(kNl.readParams(stand.h), 0) << stand.lastError();
            EXPECT_FALSE(writesASetting(test_support::accessesOf(chip)))
                << "still owed: " << test_support::shownLog(test_support::accessesOf(chip));
            if (HasFailure()) {
                break;  // one failure is enough to show a fault
            }
        }
        if (HasFailure()) {
            break;
        }
    }
    EXPECT_EQ(stand.close(), 0);
    if (mt != nullptr) {
        EXPECT_EQ(kNl.mtDelete(&mt), 0);
    }
}

std::vector<OwedRow> owedRows() {
    std::vector<OwedRow> rows;
    for (const Desk* desk : {&kZi3v, &kRu4z, &kVo5z}) {
        for (const OwedStep& step : kOwedSteps) {
            for (const OwedPath path : {OwedPath::kNextCall, OwedPath::kAgain}) {
                rows.push_back({desk, &step, path});
            }
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Desks, NlOwedAfterALineFault, testing::ValuesIn(owedRows()),
                         [](const testing::TestParamInfo<OwedRow>& info) {
                             return std::string(info.param.desk->name) + "_" + info.param.step->name + "_" +
                                    (info.param.path == OwedPath::kNextCall ? "NextCall" : "Again");
                         });

// ---- The adapter unplugged and plugged in again ---------------------------------------------------

/// The desk's adapter (under the cable the FTDI bridge) leaves the bus: at once, or right before
/// the write after the next `writes` ones. A device handle open on it is gone for good, also once
/// it is back.
void unplug(const Desk& desk, long writes = -1) {
    if (desk.biss != nullptr && desk.biss != &test_support::kZi3v) {
        const int usb = test_support::sim_adapters::usbAdapter;
        if (writes < 0) {
            sim_usb_unplug(usb);
        } else {
            sim_usb_unplug_after(usb, writes);
        }
    } else if (writes < 0) {
        sim_ftdi_unplug();
    } else {
        sim_ftdi_unplug_after(writes);
    }
}

void plug(const Desk& desk) {
    if (desk.biss != nullptr && desk.biss != &test_support::kZi3v) {
        sim_usb_plug(test_support::sim_adapters::usbAdapter);
    } else {
        sim_ftdi_plug();
    }
}

/// Records of the raw-data mode of the host's two stages.
using RawRecords = std::vector<std::array<std::uint32_t, NL_RAW_RECORD_WORDS>>;

/// The raw bits of the addressed chip's two stages, as the host's settings lay them out: 8 data
/// bits, 2 low bits and 1 extra bit each.
void stagesBehind(const NlStand& stand) {
    const unsigned chip = stand.desk().chip(stand.desk().addressed);
    ASSERT_EQ(sim_nl_set_raw_layout(chip, 2, 8, 2, 1, 0, 0), 0);
    for (unsigned stage = 0; stage < 2; ++stage) {
        ASSERT_EQ(sim_nl_set_raw_stage(chip, stage, 0x10 + stage, stage + 1, 1, 0), 0);
    }
}
const RawRecords kStagesBehind = {{0x10, 1, 1, 0}, {0x11, 2, 1, 0}};

/// The raw-data mode's current records: its code.
int currentRawData(NL_Mt* mt, RawRecords* records) {
    *records = RawRecords(2, {9, 9, 9, 9});
    return test_support::library_calls::NlExports::api().NL_Mt_CurrentRawData(mt, (*records)[0].data(), 2);
}

/// Every register of a chip but the bank register, which every banked access moves.
std::vector<std::uint8_t> settingsOf(unsigned chip) {
    std::vector<std::uint8_t> registers = registersOf(chip);
    registers.erase(registers.begin() + 16 * kBankRegister);
    return registers;
}

class NlAdapterReplug : public testing::TestWithParam<const Desk*> {
protected:
    void TearDown() override { plug(*GetParam()); }
};

// The raw-data mode on, the adapter unplugged: the mode's read gives the adapter's code, and a
// selection meanwhile fails. Plugged in again, a selection opens the adapter anew (the device
// handle of before went with it), and the mode reads the chip's stages again.
TEST_P(NlAdapterReplug, TheRawDataModeReadsAgainOnceTheAdapterIsSelectedAgain) {
    NlStand stand(*GetParam());
    ASSERT_TRUE(stand.setUp());
    NL_Mt* mt = nullptr;
    ASSERT_TRUE(rawDataOn(stand, &mt));
    stagesBehind(stand);
    RawRecords records;
    ASSERT_EQ(currentRawData(mt, &records), 0) << stand.lastError();
    ASSERT_EQ(records, kStagesBehind);
    unplug(stand.desk());
    EXPECT_EQ(currentRawData(mt, &records), kLostWriteCode);
    EXPECT_NE(stand.select(), 0) << "a selection of an adapter that is away";
    plug(stand.desk());
    EXPECT_EQ(stand.select(), 0) << stand.lastError();
    EXPECT_EQ(currentRawData(mt, &records), 0) << stand.lastError();
    EXPECT_EQ(records, kStagesBehind);
    EXPECT_EQ(kNl.mtDisableRawData(mt), 0) << stand.lastError();
    EXPECT_TRUE(chipHoldsHostsSettings(stand, stand.desk().addressed));
    EXPECT_EQ(stand.close(), 0);
    EXPECT_EQ(kNl.mtDelete(&mt), 0);
}

// The adapter unplugged at a write in the middle of the raw-data mode's enable: the forced
// settings that landed stay on the chip, owed to it. Plugged in again and selected, the next call
// that reaches the chip gives it the host's settings back, every register as the host had it, and
// Close has nothing left to give back.
TEST_P(NlAdapterReplug, AChipLeftForcedGetsItsSettingsBackOnceTheAdapterIsSelectedAgain) {
    NlStand stand(*GetParam());
    ASSERT_TRUE(stand.setUp());
    NL_Mt* mt = nullptr;
    ASSERT_TRUE(rawDataObject(stand, &mt));
    const unsigned chip = stand.desk().chip(stand.desk().addressed);
    int total = 0;
    ASSERT_EQ(stand.counted([&] { return kNl.mtEnableRawData(mt); }, &total), 0) << stand.lastError();
    ASSERT_EQ(kNl.mtDisableRawData(mt), 0) << stand.lastError();
    const std::vector<std::uint8_t> host = settingsOf(chip);
    unplug(stand.desk(), total / 2);
    EXPECT_EQ(kNl.mtEnableRawData(mt), kLostWriteCode);
    ASSERT_NE(settingsOf(chip), host) << "the unplug left nothing forced on the chip";
    EXPECT_NE(stand.select(), 0) << "a selection of an adapter that is away";
    plug(stand.desk());
    EXPECT_EQ(stand.select(), 0) << stand.lastError();
    EXPECT_EQ(kNl.readParams(stand.h), 0) << stand.lastError();
    EXPECT_EQ(settingsOf(chip), host);
    EXPECT_TRUE(imageHoldsHostsSettings(stand));
    EXPECT_EQ(stand.close(), 0);
    EXPECT_EQ(kNl.mtDelete(&mt), 0);
}

INSTANTIATE_TEST_SUITE_P(Desks, NlAdapterReplug, testing::ValuesIn(kDesks),
                         [](const testing::TestParamInfo<const Desk*>& info) {
                             return std::string(info.param->name);
                         });

const Desk* const kBissDesks[] = {&kZi3v, &kRu4z, &kVo5z};

/// When the adapter leaves the bus, against the host's first NL_Initialize after the line was
/// learnt: before it, in the middle of its writes, or after it went through.
enum class Unplugged { kBefore, kDuring, kAfter };

struct InitializeRow {
    const Desk* desk;
    Unplugged unplugged;
    const char* when;
};

void PrintTo(const InitializeRow& row, std::ostream* out) {
    *out << row.desk->name << ", " << row.when;
}

class NlInitializeAcrossAReplug : public testing::TestWithParam<InitializeRow> {
protected:
    void TearDown() override { plug(*GetParam().desk); }
};

/// A value of register 103 of its own for the chip at each slave position.
constexpr std::uint8_t ownUnlockRegister(unsigned slave) {
    return static_cast<std::uint8_t>(0x50 + slave);
}

// The host's retry after the adapter left is NL_Initialize alone: it gives 17 for as long as the
// adapter is away. Plugged in again, a selection opens the adapter anew (the device handle of
// before went with it), NL_Initialize gives 0 and every chip of the line reads as it is.
TEST_P(NlInitializeAcrossAReplug, ASelectionOnceTheAdapterIsBackOpensItAnew) {
    const InitializeRow& row = GetParam();
    NlStand stand(*row.desk);
    ASSERT_TRUE(stand.setUp());
    for (unsigned slave = 0; slave < kChips; ++slave) {
        sim_nl_set_register(row.desk->chip(slave), 0, kUnlockRegister, ownUnlockRegister(slave));
    }
    int total = 0;
    ASSERT_EQ(stand.counted([&] { return kNl.initialize(stand.h); }, &total), 0) << stand.lastError();
    switch (row.unplugged) {
        case Unplugged::kBefore:
            unplug(*row.desk);
            break;
        case Unplugged::kDuring:
            ASSERT_GT(total, 1);
            unplug(*row.desk, total / 2);
            break;
        case Unplugged::kAfter:
            ASSERT_EQ(kNl.initialize(stand.h), 0) << stand.lastError();
            unplug(*row.desk);
            break;
    }
    EXPECT_EQ(kNl.initialize(stand.h), eNL_BISS_COMM_FAILED);
    EXPECT_EQ(kNl.initialize(stand.h), eNL_BISS_COMM_FAILED) << "the adapter is still away";
    plug(*row.desk);
    EXPECT_EQ(stand.select(), 0) << stand.lastError();
    EXPECT_EQ(kNl.initialize(stand.h), 0) << stand.lastError();
    for (unsigned slave = 0; slave < kChips; ++slave) {
        SCOPED_TRACE(testing::Message() << "slave " << slave);
        std::uint32_t value = 0;
        EXPECT_TRUE(stand.address(slave)) << stand.lastError();
        EXPECT_EQ(kNl.readRegister(stand.h, kUnlockRegister, &value), 0) << stand.lastError();
        EXPECT_EQ(value, ownUnlockRegister(slave));
    }
}

std::vector<InitializeRow> initializeRows() {
    std::vector<InitializeRow> rows;
    for (const Desk* desk : kBissDesks) {
        rows.push_back({desk, Unplugged::kBefore, "Before"});
        rows.push_back({desk, Unplugged::kDuring, "During"});
        rows.push_back({desk, Unplugged::kAfter, "After"});
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Desks, NlInitializeAcrossAReplug, testing::ValuesIn(initializeRows()),
                         [](const testing::TestParamInfo<InitializeRow>& info) {
                             return std::string(info.param.desk->name) + "_" + info.param.when;
                         });

class NlGiveBackAcrossAReplug : public testing::TestWithParam<const Desk*> {
protected:
    void TearDown() override { plug(*GetParam()); }
};

// The raw-data mode left while the addressed chip was gone from the line, a fault of the line, not
// of the adapter: the host's multiturn settings stay owed to the chip. The adapter then unplugged,
// a selection of it gives them back first, which fails with the adapter's failure: the selection
// opens the adapter anew and, the adapter away, gives a code, not 0 on a device handle that went
// with it. Plugged in again, a selection opens it, and the next call that reaches the chip gives
// the settings back first.
TEST_P(NlGiveBackAcrossAReplug, ASelectionWhoseGiveBackFailsWithTheAdapterOpensItAnew) {
    NlStand stand(*GetParam());
    ASSERT_TRUE(stand.setUp());
    NL_Mt* mt = nullptr;
    ASSERT_TRUE(rawDataOn(stand, &mt));
    const unsigned chip = stand.desk().chip(stand.desk().addressed);
    sim_biss_set_absent(chip, 1);
    ASSERT_NE(kNl.mtDisableRawData(mt), 0);
    sim_biss_set_absent(chip, 0);
    ASSERT_FALSE(chipHoldsHostsSettings(stand, stand.desk().addressed)) << "nothing left owed";
    unplug(stand.desk());
    EXPECT_NE(stand.select(), 0) << "a selection of an adapter that is away";
    plug(stand.desk());
    EXPECT_EQ(stand.select(), 0) << stand.lastError();
    EXPECT_EQ(kNl.readParams(stand.h), 0) << stand.lastError();
    EXPECT_TRUE(chipHoldsHostsSettings(stand, stand.desk().addressed));
    EXPECT_EQ(stand.close(), 0);
    EXPECT_EQ(kNl.mtDelete(&mt), 0);
}

INSTANTIATE_TEST_SUITE_P(Desks, NlGiveBackAcrossAReplug, testing::ValuesIn(kBissDesks),
                         [](const testing::TestParamInfo<const Desk*>& info) {
                             return std::string(info.param->name);
                         });

// ---- A selection after a failure -------------------------------------------------------------------

/// A call of the host that fails, the code it gives over BiSS and over the SPI cable, and whether
/// its failure is one of the adapter, after which a selection of the interface in use opens the
/// adapter again.
struct FailedCall {
    const char* name;
    /// Puts the fault on (`on` 1) and takes it off again (0).
    void (*fault)(const NlStand& stand, int on);
    int (*call)(const NlStand& stand);
    int bissCode;
    int spiCode;
    bool ofTheAdapter;
};

/// The chip's command register: a command code written into it reads back as its outcome.
constexpr unsigned kCommandRegister = 119;

/// A read of the host's register 103 of the addressed chip.
int readUnlockRegister(const NlStand& stand) {
    std::uint32_t count = 1;
    std::uint32_t value = 0;
    return kNl.readRegisters(stand.h, kUnlockRegister, &count, &value);
}

const FailedCall kFailedCalls[] = {
    // The chip busy beyond the time the library waits for it: over BiSS its register access gets
    // no answer, which the master reports as refused.
    {"BusyChip",
     [](const NlStand& stand, int on) {
         const Desk& desk = stand.desk();
         if (desk.biss != nullptr) {
             sim_biss_set_busy_frames(desk.addressed, on != 0 ? SIM_BISS_NEVER : 0);
         } else {
             sim_nl_spi_set_status(SIM_NL_SPI, 0, 0x01, on);
         }
     },
     readUnlockRegister, eNL_ACCESS_DENIED, eNL_SLAVE_BUSY, false},
    // A command code written with read-back: the chip clears its command register at once.
    {"ReadBackDiffers", [](const NlStand&, int) {},
     [](const NlStand& stand) {
         return kNl.setRegister(stand.h, kCommandRegister, 0xB0, test_support::kReadBack);
     },
     eNL_VERIFY_FAILED, eNL_VERIFY_FAILED, false},
    // The chip's sensor frame arrives with a wrong CRC, as the line may corrupt it.
    {"CorruptedAnswer",
     [](const NlStand& stand, int on) {
         sim_nl_set_crc_fault(stand.desk().chip(stand.desk().addressed), on);
     },
     [](const NlStand& stand) {
         std::uint32_t record[NL_SENSOR_WORDS] = {};
         return kNl.readPosition(stand.h, record);
     },
     eNL_BISS_COMM_FAILED, eNL_SPI_COMM_FAILED, false},
    // One USB write of the adapter lost.
    {"LostUsbWrite",
     [](const NlStand& stand, int on) {
         const Desk& desk = stand.desk();
         if (on == 0) {
             stand.loseWritesFrom(-1);
         } else if (desk.biss != nullptr) {
             test_support::loseWrite(*desk.biss, 0);
         } else {
             sim_ftdi_fail_call("FT_Write", 0, 1, test_support::lost_transfers::kFtIoError);
         }
     },
     readUnlockRegister, eNL_USB_ERROR, eNL_USB_ERROR, true},
    // The adapter's answer to the read never comes: over BiSS the code tells it no more than any
    // other failure of the link.
    {"UnansweredRead",
     [](const NlStand& stand, int on) {
         const Desk& desk = stand.desk();
         if (desk.biss != nullptr && desk.biss != &test_support::kZi3v) {
             sim_usb_drop_answers(test_support::sim_adapters::usbAdapter, on);
         } else {
             sim_ftdi_drop_answers(on);
         }
     },
     readUnlockRegister, eNL_BISS_COMM_FAILED, eNL_USB_ERROR, true},
};

struct FailedCallRow {
    const Desk* desk;
    const FailedCall* failure;
    /// A failure of the adapter in an earlier call, after which a selection opened the adapter
    /// again; null: none.
    const FailedCall* earlier = nullptr;
};

std::string failedCallRowName(const FailedCallRow& row) {
    return std::string(row.desk->name) + "_" + row.failure->name +
           (row.earlier != nullptr ? std::string("_After") + row.earlier->name : std::string());
}

void PrintTo(const FailedCallRow& row, std::ostream* out) {
    *out << failedCallRowName(row);
}

/// Whether the D2XX library was asked to open a device since the counters were last cleared.
bool bridgeOpened() {
    std::string log(sim_ftdi_call_log(nullptr, 0), '\0');
    sim_ftdi_call_log(log.data(), log.size() + 1);
    return log.find("FT_OpenEx") != std::string::npos;
}

class NlSelectionAfterAFailure : public testing::TestWithParam<FailedCallRow> {};

// A call fails; a selection of the interface in use then opens the adapter again only after a
// failure of the adapter (it sends the selection's traffic, and the bridge is opened anew), and
// otherwise sends nothing; the handle reaches the chip afterwards either way. What an earlier call
// met, before a selection opened the adapter again, does not count for a later call.
TEST_P(NlSelectionAfterAFailure, OnlyAFailureOfTheAdapterMakesTheSelectionOpenItAgain) {
    const FailedCall& failure = *GetParam().failure;
    NlStand stand(*GetParam().desk);
    ASSERT_TRUE(stand.setUp());
    if (const FailedCall* earlier = GetParam().earlier; earlier != nullptr) {
        earlier->fault(stand, 1);
        EXPECT_EQ(earlier->call(stand), earlier->bissCode) << stand.lastError();
        earlier->fault(stand, 0);
        ASSERT_EQ(stand.select(), 0) << stand.lastError();
    }
    failure.fault(stand, 1);
    const int code = failure.call(stand);
    failure.fault(stand, 0);
    EXPECT_EQ(code, stand.desk().biss != nullptr ? failure.bissCode : failure.spiCode) << stand.lastError();
    const bool ftdi = stand.desk().biss == nullptr || stand.desk().biss == &test_support::kZi3v;
    int writes = 0;
    EXPECT_EQ(stand.counted([&] { return stand.select(); }, &writes), 0) << stand.lastError();
    EXPECT_EQ(writes != 0, failure.ofTheAdapter) << writes << " writes";
    if (ftdi) {
        EXPECT_EQ(bridgeOpened(), failure.ofTheAdapter);
    }
    EXPECT_EQ(readUnlockRegister(stand), 0) << stand.lastError();
}

std::vector<FailedCallRow> failedCallRows() {
    std::vector<FailedCallRow> rows;
    const FailedCall* lostWrite = nullptr;
    for (const FailedCall& failure : kFailedCalls) {
        if (std::string(failure.name) == "LostUsbWrite") {
            lostWrite = &failure;
        }
    }
    for (const Desk* desk : kDesks) {
        for (const FailedCall& failure : kFailedCalls) {
            rows.push_back({desk, &failure});
        }
    }
    // A failure of the line or the chip after a lost write and the selection that followed it,
    // over BiSS, where the handle notes what each BiSS call of a call reported (over the SPI cable
    // the code alone tells of the adapter).
    for (const Desk* desk : kBissDesks) {
        for (const FailedCall& failure : kFailedCalls) {
            if (!failure.ofTheAdapter) {
                rows.push_back({desk, &failure, lostWrite});
            }
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Desks, NlSelectionAfterAFailure, testing::ValuesIn(failedCallRows()),
                         [](const testing::TestParamInfo<FailedCallRow>& info) {
                             return failedCallRowName(info.param);
                         });

// ---- Another adapter of the interface plugged in ----------------------------------------------------

/// The serial number of the adapter the handle has open, "(none)" without one.
std::string serialInUse(const NlStand& stand) {
    char text[NL_INTERFACE_INFO_SIZE] = {};
    return kNl.getInterfaceInfo(stand.h, 0, text) == 0 ? std::string(text) : std::string("(none)");
}

/// Plugs in another adapter of the desk's kind (RU4Z or VO5Z) with the serial number `serial`,
/// found after those plugged in before: its number.
int plugAnother(const Desk& desk, const std::string& serial) {
    const bool vo5z = desk.biss == &test_support::kVo5z;
    const int adapter = sim_usb_add_adapter(0x1209, vo5z ? 0x3101 : 0x0003, vo5z ? "Maker" : "Vt-Design",
                                            vo5z ? "VO5Z" : "Lanternix", serial.c_str());
    sim_qz4_set_identity(adapter, 0x44, 0x01);
    sim_usb_set_multi_cycle_limit(adapter, 100000);
    return adapter;
}

/// The handle's adapter plugged in again as a device found after every other one.
void plugOwnLast(const Desk& desk) {
    if (desk.biss == &test_support::kVo5z) {
        test_support::sim_adapters::addVo5z();
    } else {
        test_support::sim_adapters::addRu4z();
    }
}

/// Whether a call reached a chip over the adapter `adapter`: a register access or a command its
/// master ran since its counters were cleared.
testing::AssertionResult reachedAChip(int adapter) {
    sim_qz4_counters c{};
    sim_qz4_get_counters(adapter, &c);
    if (c.register_accesses + c.commands == 0) {
        return testing::AssertionFailure() << "no register access, no command";
    }
    return testing::AssertionSuccess()
           << c.register_accesses << " register accesses, " << c.commands << " commands";
}

struct AnotherAdapterRow {
    const Desk* desk;
    /// The other adapter's serial number; null: one that ends with the whole of the handle's.
    const char* other;
    /// Something owed to the addressed chip when the adapter leaves.
    bool owed;
};

std::string anotherAdapterRowName(const AnotherAdapterRow& row) {
    return std::string(row.desk->name) + (row.other != nullptr ? "_Another" : "_WholeSerialAlike") +
           (row.owed ? "_Owed" : "_NothingOwed");
}

void PrintTo(const AnotherAdapterRow& row, std::ostream* out) {
    *out << anotherAdapterRowName(row);
}

class NlAnotherAdapterAcrossAReplug : public testing::TestWithParam<AnotherAdapterRow> {
protected:
    void TearDown() override { plug(*GetParam().desk); }
};

// The host names no serial number: after its adapter failed, the handle comes back to that adapter
// alone. A second RU4Z (VO5Z) plugged in beside the handle's, the line detected and slave 1
// addressed, the handle's adapter leaves the bus: a parameter read gives the adapter's code, and
// the host's retries (a selection, NL_Initialize, a selection of none and of the interface) never
// take the other adapter, neither one of another serial number nor one whose serial number ends with
// the whole of the handle's: each selection gives 3, and the other adapter gets no request (its
// descriptors read by each open's search alone), so no call reaches a chip over it. Plugged in
// again, found after the other one, the handle's adapter is selected, the next read reaches the chip
// over it and gives the chip's value, and a selection after that stays there. With something owed
// to the chip, the chip gets it back.
TEST_P(NlAnotherAdapterAcrossAReplug, OnlyTheHandlesAdapterIsTakenAgain) {
    const AnotherAdapterRow& row = GetParam();
    NlStand stand(*row.desk);
    ASSERT_TRUE(stand.setUp());
    for (unsigned slave = 0; slave < kChips; ++slave) {
        sim_nl_set_register(row.desk->chip(slave), 0, kUnlockRegister, ownUnlockRegister(slave));
    }
    NL_Mt* mt = nullptr;
    const unsigned chip = row.desk->chip(row.desk->addressed);
    if (row.owed) {
        // The raw-data mode left while the chip was gone for a moment: its settings stay owed.
        ASSERT_TRUE(rawDataOn(stand, &mt));
        sim_biss_set_absent(chip, 1);
        ASSERT_NE(kNl.mtDisableRawData(mt), 0);
        sim_biss_set_absent(chip, 0);
        ASSERT_FALSE(chipHoldsHostsSettings(stand, row.desk->addressed)) << "nothing left owed";
    }
    const std::string own = serialInUse(stand);
    const std::string otherSerial = row.other != nullptr ? row.other : "1" + own;
    const int other = plugAnother(*row.desk, otherSerial);
    unplug(*row.desk);
    EXPECT_EQ(kNl.readParams(stand.h), kLostWriteCode) << stand.lastError();
    sim_qz4_clear_counters(other);
    sim_usb_clear_requests(other);
    for (int retry = 0; retry < 2; ++retry) {
        SCOPED_TRACE(testing::Message() << "retry " << retry);
        EXPECT_EQ(stand.select(), eNL_INTERFACE_NOT_FOUND) << "selected " << serialInUse(stand);
        EXPECT_NE(kNl.initialize(stand.h), 0) << "initialised " << serialInUse(stand);
        // With something owed to the line, a selection of none is refused as one of another adapter.
        EXPECT_EQ(kNl.deselect(stand.h) == 0, !row.owed) << stand.lastError();
        EXPECT_EQ(stand.select(), eNL_INTERFACE_NOT_FOUND) << "selected " << serialInUse(stand);
        EXPECT_NE(readUnlockRegister(stand), 0) << "a read with the handle's adapter away";
    }
    EXPECT_FALSE(reachedAChip(other));
    EXPECT_EQ(sim_usb_request_count(other), 0u) << "the other adapter was opened";
    plugOwnLast(*row.desk);
    const int back = test_support::sim_adapters::usbAdapter;
    EXPECT_EQ(stand.select(), 0) << stand.lastError();
    EXPECT_EQ(serialInUse(stand), own);
    sim_qz4_clear_counters(back);
    std::uint32_t count = 1;
    std::uint32_t value = 0;
    EXPECT_EQ(kNl.readRegisters(stand.h, kUnlockRegister, &count, &value), 0) << stand.lastError();
    EXPECT_EQ(value, ownUnlockRegister(row.desk->addressed));
    EXPECT_TRUE(reachedAChip(back));
    EXPECT_EQ(stand.select(), 0) << stand.lastError();
    EXPECT_EQ(serialInUse(stand), own);
    if (row.owed) {
        EXPECT_EQ(kNl.readParams(stand.h), 0) << stand.lastError();
        EXPECT_TRUE(chipHoldsHostsSettings(stand, row.desk->addressed));
    }
    EXPECT_FALSE(reachedAChip(other));
    EXPECT_EQ(stand.close(), 0);
    if (mt != nullptr) {
        EXPECT_EQ(kNl.mtDelete(&mt), 0);
    }
}

std::vector<AnotherAdapterRow> anotherAdapterRows() {
    std::vector<AnotherAdapterRow> rows;
    for (const Desk* desk : {&kRu4z, &kVo5z}) {
        for (const char* other : {static_cast<const char*>("QZ4-7777"), static_cast<const char*>(nullptr)}) {
            for (const bool owed : {false, true}) {
                rows.push_back({desk, other, owed});
            }
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Desks, NlAnotherAdapterAcrossAReplug, testing::ValuesIn(anotherAdapterRows()),
                         [](const testing::TestParamInfo<AnotherAdapterRow>& info) {
                             return anotherAdapterRowName(info.param);
                         });

}  // namespace
