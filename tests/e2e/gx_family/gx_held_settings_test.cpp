// The host's settings that a GX procedure changes for its own work, when the writes that give them
// back are lost: GX29 and GX39 over every adapter each drives, on a line of three chips (three
// channels of the HID adapter) with the middle one addressed.
//   - The parameter write of a chip in SSI mode switches it to BiSS mode for its walk and back:
//     with the adapter's writes lost from one of the last ones on, it gives a code, and the image
//     and a saved file keep the host's SSI mode; the chip gets it back by the next call that
//     reaches it, by a call that reaches the whole line, or at Close, and never another chip.
//   - GX29's I2C transfers move the chip's bank register and give it back: the same.
// A handle whose adapter takes no writes any more cannot give its settings back: another
// selection is refused with the code, and Close gives the code and closes all the same. A chip that
// refuses the procedure (gone from the line, sending SSI) leaves nothing held.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

#include "GX29_1SL_interface.h"
#include "e2e/gx_family/gx_chip_line.h"
#include "sim/control.h"
#include "sim/control_gx.h"
#include "sim/control_hid.h"
#include "support/hex_record.h"
#include "support/library_calls_gx29.h"
#include "support/library_calls_gx39.h"
#include "support/lost_usb_transfer.h"
#include "support/sim_adapters.h"
#include "support/temp_folder.h"

namespace {

using test_support::SimAdapter;

constexpr unsigned kChips = 3;
/// The word of the SSI mode (bit 8) in both chips.
constexpr unsigned kModeWord = 0x0018;
constexpr unsigned kSsiBit = 0x0100;

// ---- The desks: a BiSS adapter, or the GX HID adapter with a chip behind each channel -----------

struct Desk {
    const char* name;
    /// Null: the HID adapter.
    const SimAdapter* biss;
    /// What a call whose writes are lost gives: the BiSS layer's failure, or the HID adapter's.
    int lostWriteCode;
    /// The chip the host addresses, and another one. Behind the HID adapter the first channel: a
    /// parameter write there ends with the slave count 1, after which only that channel is reached.
    unsigned addressed;
    unsigned other;
};

const Desk kHid{"HID", nullptr, 15, 0, 1};
const Desk kZi3v{"ZI3V", &test_support::kZi3v, 8, 1, 2};
const Desk kRu4z{"RU4Z", &test_support::kRu4z, 8, 1, 2};
const Desk kVo5z{"VO5Z", &test_support::kVo5z, 8, 1, 2};

/// The HID adapter of the desk, once powered up.
int hidAdapter = -1;

/// Writes of the desk's adapter since its counters were cleared.
std::uint64_t writes(const Desk& desk) {
    if (desk.biss != nullptr) {
        return desk.biss->traffic().writes;
    }
    sim_hid_counters c{};
    sim_hid_get_counters(&c);
    return c.output_reports;
}

void clearWrites(const Desk& desk) {
    if (desk.biss != nullptr) {
        desk.biss->clearCounters();
    } else {
        sim_hid_clear_counters();
    }
}

/// From write `first` on (counted from now) every write of the desk's adapter fails; -1 lets them
/// pass again.
void loseWritesFrom(const Desk& desk, int first) {
    if (desk.biss != nullptr) {
        test_support::loseWritesFrom(*desk.biss, first);
    } else if (first < 0) {
        sim_hid_fault(hidAdapter, SIM_HID_FAULT_FAILING_WRITE, 0);
    } else {
        sim_hid_fault_after(hidAdapter, SIM_HID_FAULT_FAILING_WRITE, first, -1);
    }
}

// ---- The libraries: their calls (support/library_calls.h) ------------------------------------------

using test_support::LibraryCalls;

const LibraryCalls& kGx29 = test_support::kGx29Calls;
const LibraryCalls& kGx39 = test_support::kGx39Calls;

/// Whether the library drives the desk's adapter: the HID adapter, or a BiSS adapter it has.
bool drives(const LibraryCalls& library, const Desk& desk) {
    return desk.biss == nullptr || library.drives(*desk.biss);
}

/// Selects the desk's adapter.
int select(const LibraryCalls& library, int h, const Desk& desk) {
    return desk.biss != nullptr ? library.select(h, *desk.biss) : library.selectOwn(h);
}

/// The library's number of the selected interface.
int selectedInterface(const LibraryCalls& library, int h) {
    int id = -1;
    library.getInterface(h, &id);
    return id;
}

/// A parameter of the image (its low word).
unsigned param(const LibraryCalls& library, int h, unsigned id) {
    std::uint64_t value = 0xDEAD;
    EXPECT_EQ(library.getParam(h, id, &value), 0);
    return static_cast<unsigned>(value);
}

/// A word of the addressed chip, read into `value`, which a read that fails leaves as it was.
int readWord(const LibraryCalls& library, int h, unsigned address, int* value) {
    auto word = static_cast<std::uint32_t>(*value);
    const int r = library.readRegister(h, address, &word);
    *value = static_cast<int>(word);
    return r;
}

// ---- The stand ----------------------------------------------------------------------------------------

/// A desk powered up with a fresh line of the library's chips, and a handle that learnt it.
class GxStand {
public:
    GxStand(const LibraryCalls& library, const Desk& desk) : library_(library), desk_(desk) {}
    ~GxStand() {
        if (open_) {
            library_.close(h);
        }
        loseWritesFrom(desk_, -1);
        sim_biss_reset();
        sim_gx_reset();
    }
    GxStand(const GxStand&) = delete;
    GxStand& operator=(const GxStand&) = delete;

    /// The line attached, the handle open, the line learnt (over BiSS the parameter read detects
    /// it, over the HID adapter the host tells its count), the middle chip addressed and its
    /// parameters read.
    [[nodiscard]] testing::AssertionResult setUp() {
        sim_gx_reset();
        if (desk_.biss != nullptr) {
            test_support::prepareForLoadedLibrary(*desk_.biss);
            test_gx::attachLine(library_.attachChip, {0, 1, 2});
            for (unsigned id = 0; id < kChips; ++id) {
                chips_.push_back(static_cast<int>(id));
            }
        } else {
            sim_hid_reset();
            hidAdapter = sim_hid_add_adapter(SIM_HID_KIND_B, "000J-00000001");
            sim_hid_set_channels(hidAdapter, static_cast<int>(kChips));
            for (unsigned id = 0; id < kChips; ++id) {
                const int chip = library_.attachHidChip(hidAdapter, static_cast<int>(id));
                sim_gx_set_word(chip, kModeWord, test_gx::kLineChips[id].multiturnNibbles);
                chips_.push_back(chip);
            }
        }
        if (library_.open(&h) != 0) {
            return testing::AssertionFailure() << "no handle";
        }
        open_ = true;
        auto failed = [&](const char* step) {
            return testing::AssertionFailure() << step << ": " << lastError();
        };
        if (library_.address(h, desk_.addressed) != 0) {
            return failed("addressing");
        }
        if (select(library_, h, desk_) != 0) {
            return failed("selection");
        }
        if (library_.useRevision(h) != 0) {
            return failed("revision");
        }
        if (desk_.biss == nullptr && library_.tellSlaveCount(h, kChips) != 0) {
            return failed("slave count");
        }
        if (library_.readParams(h) != 0) {
            return failed("parameter read");
        }
        if (library_.address(h, desk_.addressed) != 0) {
            return failed("addressing after the detection");
        }
        return testing::AssertionSuccess();
    }

    /// Runs `run` with the adapter's writes counted: its code, and into `total` its writes.
    int counted(const std::function<int()>& run, int* total) {
        clearWrites(desk_);
        const int r = run();
        *total = static_cast<int>(writes(desk_));
        return r;
    }
    /// Runs `run` with every write lost from write `firstLost` (from 0) on; the writes pass again
    /// afterwards only when `writesPassAgain`.
    int withWritesLost(const std::function<int()>& run, int firstLost, bool writesPassAgain) {
        loseWritesFrom(desk_, firstLost);
        const int r = run();
        if (writesPassAgain) {
            loseWritesFrom(desk_, -1);
        }
        return r;
    }

    /// A word of the chip at `slave` as it holds it.
    std::uint16_t chipWord(unsigned slave, unsigned address) const {
        std::uint16_t value = 0;
        sim_gx_get_word(chips_.at(slave), static_cast<std::uint16_t>(address), &value);
        return value;
    }
    std::uint8_t chipBank(unsigned slave) const {
        std::uint8_t bank = 0xEE;
        sim_gx_get_bank(chips_.at(slave), &bank);
        return bank;
    }

    /// The word at `address` of a parameter file the handle saves now.
    std::uint32_t savedWord(unsigned address) {
        test_support::TempFolder dir;
        const std::string file = dir.file("params.hex");
        EXPECT_EQ(library_.saveParams(h, file.c_str()), 0) << lastError();
        const auto bytes = test_support::hexRecordBytes(test_support::readFile(file));
        const auto byte = [&](unsigned a) { return bytes.count(a) != 0 ? bytes.at(a) : 0xEEEE; };
        return static_cast<std::uint32_t>(byte(address) << 8 | byte(address + 1));
    }

    /// Closes the handle: its code.
    int close() {
        open_ = false;
        return library_.close(h);
    }

    std::string lastError() const { return library_.lastError(h); }
    const LibraryCalls& library() const { return library_; }
    const Desk& desk() const { return desk_; }

    int h = 0;

private:
    const LibraryCalls& library_;
    const Desk& desk_;
    std::vector<int> chips_;
    bool open_ = false;
};

// ---- The parameter write of a chip in SSI mode ---------------------------------------------------------

/// How many of the last writes of a run are lost, in turn: where the chip goes back to the host's
/// setting. Over the RU4Z and VO5Z the word goes to the master some fifteen writes before the end,
/// and the writes after it see it through (a write queued in the master still reaches the chip
/// with the frames of a later call); the HID adapter sends it in the last write. The ZI3V, whose
/// bit-level simulation makes each parameter write long, loses the last 32 and the last 128: its
/// runs differ by some writes from one to the next (the bridge's status polls go by time; on a
/// loaded machine more than 16 were seen), so a loss counted from the end of another run would not
/// always reach the switch back.
std::vector<int> lastWrites(const Desk& desk) {
    if (desk.biss == &test_support::kZi3v) {
        return {32, 128};
    }
    std::vector<int> lost(desk.biss == nullptr ? 6 : 16);
    std::iota(lost.begin(), lost.end(), 1);
    return lost;
}

/// The host's SSI mode, written to the addressed chip; the mode word as the host has it.
testing::AssertionResult ssiMode(GxStand& stand, std::uint16_t* hostWord) {
    const LibraryCalls& library = stand.library();
    const unsigned chip = stand.desk().addressed;
    if (const int r = library.setParam(stand.h, library.ssiParam, 1, test_support::kToTheChip); r != 0) {
        return testing::AssertionFailure() << "SSI mode: " << stand.lastError();
    }
    *hostWord = static_cast<std::uint16_t>(library.image(stand.h, kModeWord));
    if ((*hostWord & kSsiBit) == 0 || stand.chipWord(chip, kModeWord) != *hostWord) {
        return testing::AssertionFailure() << "the chip not in SSI mode";
    }
    return testing::AssertionSuccess();
}

/// A parameter write whose writes are lost gives the code; the image and a file saved keep the
/// host's SSI mode.
void expectHostsModeKept(GxStand& stand, int result, std::uint16_t hostWord) {
    const LibraryCalls& library = stand.library();
    EXPECT_EQ(result, stand.desk().lostWriteCode) << stand.lastError();
    EXPECT_EQ(param(library, stand.h, library.ssiParam), 1u);
    EXPECT_EQ(library.image(stand.h, kModeWord), hostWord);
    EXPECT_EQ(stand.savedWord(kModeWord), hostWord);
}

/// The next call that reaches the chip gives its mode back first, then refuses a parameter read
/// in SSI mode over BiSS (19) or reads it over the HID adapter.
void expectModeBackByTheNextCall(GxStand& stand, std::uint16_t hostWord) {
    const LibraryCalls& library = stand.library();
    EXPECT_EQ(library.readParam(stand.h, library.ssiParam), stand.desk().biss != nullptr ? 19 : 0)
        << stand.lastError();
    EXPECT_EQ(stand.chipWord(stand.desk().addressed, kModeWord), hostWord);
    EXPECT_EQ(param(library, stand.h, library.ssiParam), 1u);
}

struct GxRow {
    const LibraryCalls* library;
    const Desk* desk;
};

void PrintTo(const GxRow& row, std::ostream* out) {
    *out << row.library->name << " over the " << row.desk->name;
}

std::string rowName(const testing::TestParamInfo<GxRow>& info) {
    return std::string(info.param.library->name) + "_" + info.param.desk->name;
}

class GxSsiModeHeld : public testing::TestWithParam<GxRow> {};

// A run without a loss counts the parameter write's writes; then, again and again, the writes are
// lost from one of the last ones on, and given passage again: the write gives the code, the image
// and a file saved keep the host's SSI mode, and the chip gets it back by the next call.
TEST_P(GxSsiModeHeld, TheImageAndAFileKeepTheHostsModeAndTheNextCallGivesItBack) {
    const LibraryCalls& library = *GetParam().library;
    GxStand stand(library, *GetParam().desk);
    ASSERT_TRUE(stand.setUp());
    std::uint16_t hostWord = 0;
    ASSERT_TRUE(ssiMode(stand, &hostWord));
    const auto write = [&] { return library.writeParams(stand.h, 0); };
    int total = 0;
    ASSERT_EQ(stand.counted(write, &total), 0) << stand.lastError();
    ASSERT_EQ(stand.chipWord(stand.desk().addressed, kModeWord), hostWord);
    for (const int lost : lastWrites(stand.desk())) {
        ASSERT_LT(lost, total);
        SCOPED_TRACE(testing::Message() << "the last " << lost << " of " << total << " writes lost");
        expectHostsModeKept(stand, stand.withWritesLost(write, total - lost, true), hostWord);
        expectModeBackByTheNextCall(stand, hostWord);
        if (HasFailure()) {
            break;  // one loss is enough to show a fault
        }
    }
}

/// What the host does after the parameter write failed with its writes lost from the middle of its
/// walk on (the chip's mode word sent in BiSS mode before, nothing of the give-back after), and
/// what it finds.
struct FollowUp {
    const char* name;
    /// Whether the adapter takes writes again first.
    bool writesPass;
    /// Over the HID adapter too (whose parameter write leaves one chip reachable).
    bool hid;
    void (*run)(GxStand& stand, std::uint16_t hostWord);
};

const FollowUp kFollowUps[] = {
    // A call on another chip leaves both as they were; a parameter read reaches the whole line,
    // and gives the mode back into its own chip; the other chip's parameter write writes its own.
    {"AnotherChip", true, false,
     [](GxStand& stand, std::uint16_t hostWord) {
         const LibraryCalls& library = stand.library();
         const unsigned chip = stand.desk().addressed;
         const unsigned otherChip = stand.desk().other;
         const std::uint16_t other = stand.chipWord(otherChip, kModeWord);
         const std::uint16_t forced = stand.chipWord(chip, kModeWord);
         ASSERT_NE(forced, hostWord);
         ASSERT_EQ(library.address(stand.h, otherChip), 0);
         int value = -1;
         EXPECT_EQ(readWord(library, stand.h, kModeWord, &value), 0) << stand.lastError();
         EXPECT_EQ(value, other);
         EXPECT_EQ(stand.chipWord(chip, kModeWord), forced);
         // The other chip is in BiSS mode, as the host tells the image.
         ASSERT_EQ(library.setParam(stand.h, library.ssiParam, 0, test_support::kImageOnly), 0);
         EXPECT_EQ(library.readParams(stand.h), 0) << stand.lastError();
         EXPECT_EQ(stand.chipWord(chip, kModeWord), hostWord);
         EXPECT_EQ(library.writeParams(stand.h, 0), 0) << stand.lastError();
         EXPECT_EQ(stand.chipWord(otherChip, kModeWord), other);
         EXPECT_EQ(stand.chipWord(chip, kModeWord), hostWord);
     }},
    {"Close", true, true,
     [](GxStand& stand, std::uint16_t hostWord) {
         EXPECT_EQ(stand.close(), 0);
         EXPECT_EQ(stand.chipWord(stand.desk().addressed, kModeWord), hostWord);
     }},
    // The adapter takes no writes any more: a selection of another adapter is refused and the
    // handle stays where it was; one of the same adapter (the same line, as after a re-plug) runs,
    // and gives its own code with the adapter still gone; Close closes it all the same.
    {"AdapterGone", false, true,
     [](GxStand& stand, std::uint16_t) {
         const LibraryCalls& library = stand.library();
         const int selected = selectedInterface(library, stand.h);
         const SimAdapter& another =
             library.drives(test_support::kRu4z) ? test_support::kRu4z : test_support::kVo5z;
         EXPECT_EQ(
             stand.desk().biss != nullptr ? library.selectOwn(stand.h) : library.select(stand.h, another),
             stand.desk().lostWriteCode);
         EXPECT_EQ(selectedInterface(library, stand.h), selected);
         EXPECT_NE(select(library, stand.h, stand.desk()), 0);
         const int h = stand.h;
         EXPECT_NE(stand.close(), 0);
         EXPECT_EQ(library.close(h), 1);
     }},
};

struct FollowUpRow {
    GxRow row;
    const FollowUp* followUp;
};

void PrintTo(const FollowUpRow& row, std::ostream* out) {
    PrintTo(row.row, out);
    *out << ", then " << row.followUp->name;
}

class GxSsiModeHeldFollowUp : public testing::TestWithParam<FollowUpRow> {};

TEST_P(GxSsiModeHeldFollowUp, TheModeGoesBackIntoItsOwnChipOnly) {
    const LibraryCalls& library = *GetParam().row.library;
    GxStand stand(library, *GetParam().row.desk);
    ASSERT_TRUE(stand.setUp());
    std::uint16_t hostWord = 0;
    ASSERT_TRUE(ssiMode(stand, &hostWord));
    const auto write = [&] { return library.writeParams(stand.h, 0); };
    int total = 0;
    ASSERT_EQ(stand.counted(write, &total), 0) << stand.lastError();
    const FollowUp& followUp = *GetParam().followUp;
    expectHostsModeKept(stand, stand.withWritesLost(write, total / 2, followUp.writesPass), hostWord);
    followUp.run(stand, hostWord);
}

std::vector<GxRow> gxRows(std::initializer_list<const LibraryCalls*> libraries,
                          std::initializer_list<const Desk*> desks) {
    std::vector<GxRow> rows;
    for (const LibraryCalls* library : libraries) {
        for (const Desk* desk : desks) {
            if (drives(*library, *desk)) {
                rows.push_back({library, desk});
            }
        }
    }
    return rows;
}

std::vector<FollowUpRow> followUpRows() {
    std::vector<FollowUpRow> rows;
    for (const GxRow& row : gxRows({&kGx29, &kGx39}, {&kRu4z, &kVo5z, &kHid})) {
        for (const FollowUp& followUp : kFollowUps) {
            if (followUp.hid || row.desk->biss != nullptr) {
                rows.push_back({row, &followUp});
            }
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Lines, GxSsiModeHeld,
                         testing::ValuesIn(gxRows({&kGx29, &kGx39}, {&kRu4z, &kVo5z, &kHid, &kZi3v})),
                         rowName);
INSTANTIATE_TEST_SUITE_P(Lines, GxSsiModeHeldFollowUp, testing::ValuesIn(followUpRows()),
                         [](const testing::TestParamInfo<FollowUpRow>& info) {
                             return std::string(info.param.row.library->name) + "_" +
                                    info.param.row.desk->name + "_" + info.param.followUp->name;
                         });

// ---- The host's own write of a held mode -----------------------------------------------------------

/// How the host sets the addressed chip's mode anew while its SSI mode is held: in the image alone,
/// or written to the chip (with read-back).
struct ModeWrite {
    const char* name;
    unsigned mode;
};

const ModeWrite kModeWrites[] = {{"ImageOnly", 0}, {"Write", 1}, {"WriteAndVerify", 2}};

struct ModeWriteRow {
    GxRow row;
    const ModeWrite* write;
};

void PrintTo(const ModeWriteRow& row, std::ostream* out) {
    PrintTo(row.row, out);
    *out << ", then the mode set by " << row.write->name;
}

class GxSsiModeHeldHostWrite : public testing::TestWithParam<ModeWriteRow> {};

// With the SSI mode held for the addressed chip (the parameter write failed with its writes lost
// from the middle of its walk on, the chip left in BiSS mode), the host sets BiSS mode. In the image
// alone: nothing is sent, the chip keeps what it holds and the image the host's new mode; the next
// call that reaches the chip gives it the held mode first. Written to the chip: the held mode goes
// back first and the host's write after it, so the chip, a read of its mode word and of the
// parameter, and the image all hold the host's BiSS mode, and Close leaves it so.
TEST_P(GxSsiModeHeldHostWrite, TheChipAndTheImageHoldWhatTheHostSetLast) {
    const LibraryCalls& library = *GetParam().row.library;
    const Desk& desk = *GetParam().row.desk;
    const unsigned mode = GetParam().write->mode;
    GxStand stand(library, desk);
    ASSERT_TRUE(stand.setUp());
    std::uint16_t hostWord = 0;
    ASSERT_TRUE(ssiMode(stand, &hostWord));
    const auto write = [&] { return library.writeParams(stand.h, 0); };
    int total = 0;
    ASSERT_EQ(stand.counted(write, &total), 0) << stand.lastError();
    expectHostsModeKept(stand, stand.withWritesLost(write, total / 2, true), hostWord);
    const std::uint16_t forced = stand.chipWord(desk.addressed, kModeWord);
    ASSERT_NE(forced, hostWord) << "the chip's mode not held";

    int sent = 0;
    EXPECT_EQ(stand.counted(
                  [&] {
                      return library.setParam(stand.h, library.ssiParam, 0,
                                              static_cast<test_support::WriteMode>(mode));
                  },
                  &sent),
              0)
        << stand.lastError();
    const std::uint16_t bissWord = static_cast<std::uint16_t>(hostWord & ~kSsiBit);
    EXPECT_EQ(param(library, stand.h, library.ssiParam), 0u);
    EXPECT_EQ(library.image(stand.h, kModeWord), bissWord);
    if (mode == 0) {
        EXPECT_EQ(sent, 0) << "writes of a parameter set in the image alone";
        EXPECT_EQ(stand.chipWord(desk.addressed, kModeWord), forced);
        // A read of the chip's mode word reaches it: the held SSI mode goes back first.
        // Over BiSS the chip then speaks SSI and takes no register access: the read gives a code
        // and leaves the output as it was; the HID adapter reads it.
        int value = -1;
        const int read = readWord(library, stand.h, kModeWord, &value);
        EXPECT_EQ(stand.chipWord(desk.addressed, kModeWord), hostWord);
        if (desk.biss != nullptr) {
            EXPECT_NE(read, 0);
            EXPECT_EQ(value, -1);
        } else {
            EXPECT_EQ(read, 0) << stand.lastError();
            EXPECT_EQ(value, hostWord);
        }
        EXPECT_EQ(param(library, stand.h, library.ssiParam), 0u);
        EXPECT_EQ(library.image(stand.h, kModeWord), bissWord);
        return;
    }
    EXPECT_EQ(stand.chipWord(desk.addressed, kModeWord), bissWord);
    int value = -1;
    EXPECT_EQ(readWord(library, stand.h, kModeWord, &value), 0) << stand.lastError();
    EXPECT_EQ(value, bissWord);
    EXPECT_EQ(library.readParam(stand.h, library.ssiParam), 0) << stand.lastError();
    EXPECT_EQ(param(library, stand.h, library.ssiParam), 0u);
    EXPECT_EQ(library.image(stand.h, kModeWord), bissWord);
    EXPECT_EQ(stand.chipWord(desk.addressed, kModeWord), bissWord);
    EXPECT_EQ(stand.close(), 0);
    EXPECT_EQ(stand.chipWord(desk.addressed, kModeWord), bissWord);
}

std::vector<ModeWriteRow> modeWriteRows() {
    std::vector<ModeWriteRow> rows;
    for (const GxRow& row : gxRows({&kGx29, &kGx39}, {&kRu4z, &kVo5z, &kHid})) {
        for (const ModeWrite& write : kModeWrites) {
            rows.push_back({row, &write});
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Lines, GxSsiModeHeldHostWrite, testing::ValuesIn(modeWriteRows()),
                         [](const testing::TestParamInfo<ModeWriteRow>& info) {
                             return std::string(info.param.row.library->name) + "_" +
                                    info.param.row.desk->name + "_" + info.param.write->name;
                         });

// ---- GX29's I2C transfers and the chip's bank register -----------------------------------------------

/// Bytes to the I2C device behind the addressed chip: four over two windows.
int i2cWrite(int h) {
    const int values[] = {0xA1, 0xB2, 0xC3, 0xD4};
    return kGx29.writeI2c(h, 0x3E, 4, 0x50, values);
}

/// What the host does after an I2C transfer failed with its writes lost from its middle on (the
/// bank register on a window then, nothing of its give-back through), and what it finds; `kept`:
/// the bank register as the host had it.
struct BankFollowUp {
    const char* name;
    void (*run)(GxStand& stand, std::uint8_t kept);
};

/// The bank the other chip's register holds, selected by a word written with bank access.
constexpr std::uint8_t kOtherBank = 7;
constexpr unsigned kOtherBankWord = 0x0402;

const BankFollowUp kBankFollowUps[] = {
    {"NextCallOnTheChip",
     [](GxStand& stand, std::uint8_t kept) {
         int revision = -1;
         EXPECT_EQ(kGx29.readFirmwareRevision(stand.h, &revision), 0) << stand.lastError();
         EXPECT_EQ(stand.chipBank(stand.desk().addressed), kept);
     }},
    // A transfer on another chip finds its own bank register and gives it back; the held one goes
    // back by the next call on its own chip.
    {"AnotherChip",
     [](GxStand& stand, std::uint8_t kept) {
         const unsigned chip = stand.desk().addressed;
         const std::uint8_t forced = stand.chipBank(chip);
         ASSERT_NE(forced, kept);
         ASSERT_EQ(kGx29.address(stand.h, stand.desk().other), 0);
         EXPECT_EQ(i2cWrite(stand.h), 0) << stand.lastError();
         EXPECT_EQ(stand.chipBank(stand.desk().other), kOtherBank);
         EXPECT_EQ(stand.chipBank(chip), forced);
         ASSERT_EQ(kGx29.address(stand.h, chip), 0);
         int revision = -1;
         EXPECT_EQ(kGx29.readFirmwareRevision(stand.h, &revision), 0) << stand.lastError();
         EXPECT_EQ(stand.chipBank(chip), kept);
         EXPECT_EQ(stand.chipBank(stand.desk().other), kOtherBank);
     }},
    {"Close",
     [](GxStand& stand, std::uint8_t kept) {
         EXPECT_EQ(stand.close(), 0);
         EXPECT_EQ(stand.chipBank(stand.desk().addressed), kept);
     }},
    // The chip gone for good with its bank register owed never takes the handle: a parameter read
    // of the other chip counts the line (a gap where the chip was) and reads that chip, and a
    // selection of the adapter the handle is on selects it; with the chip back, the next count
    // gives the register back.
    {"ChipGone",
     [](GxStand& stand, std::uint8_t kept) {
         const unsigned chip = stand.desk().addressed;
         ASSERT_NE(stand.chipBank(chip), kept);
         sim_biss_set_absent(chip, 1);
         ASSERT_EQ(kGx29.address(stand.h, stand.desk().other), 0);
         EXPECT_EQ(kGx29.readParams(stand.h), 0) << stand.lastError();
         EXPECT_EQ(select(kGx29, stand.h, stand.desk()), 0) << stand.lastError();
         sim_biss_set_absent(chip, 0);
         EXPECT_EQ(kGx29.readParams(stand.h), 0) << stand.lastError();
         EXPECT_EQ(stand.chipBank(chip), kept);
     }},
};

struct BankRow {
    const Desk* desk;
    const BankFollowUp* followUp;
};

void PrintTo(const BankRow& row, std::ostream* out) {
    *out << "GX29 over the " << row.desk->name << ", then " << row.followUp->name;
}

class Gx29BankHeld : public testing::TestWithParam<BankRow> {};

TEST_P(Gx29BankHeld, TheBankRegisterGoesBackIntoItsOwnChipOnly) {
    const Desk& desk = *GetParam().desk;
    GxStand stand(kGx29, desk);
    ASSERT_TRUE(stand.setUp());
    // The other chip's bank register on a bank of its own; the bridge of the addressed chip on.
    ASSERT_EQ(kGx29.setConfig(stand.h, eGX29_CONFIG_BANK_ACCESS, 1), 0);
    ASSERT_EQ(kGx29.address(stand.h, desk.other), 0);
    ASSERT_EQ(kGx29.setRegister(stand.h, kOtherBankWord, 0x1234, test_support::kToTheChip), 0)
        << stand.lastError();
    ASSERT_EQ(kGx29.setConfig(stand.h, eGX29_CONFIG_BANK_ACCESS, 0), 0);
    ASSERT_EQ(kGx29.address(stand.h, desk.addressed), 0);
    ASSERT_EQ(stand.chipBank(desk.other), kOtherBank);
    ASSERT_EQ(i2cWrite(stand.h), 0) << stand.lastError();
    const std::uint8_t kept = stand.chipBank(desk.addressed);

    const auto transfer = [&] { return i2cWrite(stand.h); };
    int total = 0;
    ASSERT_EQ(stand.counted(transfer, &total), 0) << stand.lastError();
    EXPECT_EQ(stand.withWritesLost(transfer, total / 2, true), desk.lostWriteCode);
    GetParam().followUp->run(stand, kept);
}

std::vector<BankRow> bankRows() {
    std::vector<BankRow> rows;
    for (const Desk* desk : {&kRu4z, &kVo5z, &kZi3v}) {
        for (const BankFollowUp& followUp : kBankFollowUps) {
            rows.push_back({desk, &followUp});
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Lines, Gx29BankHeld, testing::ValuesIn(bankRows()),
                         [](const testing::TestParamInfo<BankRow>& info) {
                             return std::string(info.param.desk->name) + "_" + info.param.followUp->name;
                         });

// ---- A chip that refuses the procedure's accesses -------------------------------------------------

/// A procedure that forces a setting, met by a chip that refuses register accesses: gone from the
/// line, or (GX29's I2C transfers) sending SSI. The parameter write of a chip in SSI mode gives the
/// mode word back in SSI frames, which no chip answers, so no chip refuses that write; the I2C
/// transfer reads the bank register before it writes anything, and a chip that refuses the read
/// ends it there. Neither holds anything.
struct GxRefusal {
    const char* name;
    bool ssi;  ///< the chip sends SSI; else it is gone from the line
    bool i2c;  ///< GX29's I2C transfer; else the parameter write of a chip in SSI mode
};

const GxRefusal kGxRefusals[] = {
    {"WriteParams_ChipAbsent", false, false},
    {"I2c_ChipAbsent", false, true},
    {"I2c_ChipSendingSsi", true, true},
};

struct GxRefusalRow {
    GxRow row;
    const GxRefusal* refusal;
};

void PrintTo(const GxRefusalRow& row, std::ostream* out) {
    PrintTo(row.row, out);
    *out << ", " << row.refusal->name;
}

class GxRefusingChip : public testing::TestWithParam<GxRefusalRow> {};

// The host's SSI mode in the image (the parameter write) or the chip's bank register (the I2C
// transfer); the chip then refuses, and the procedure gives a code, the image and the chip keep the
// host's settings, and nothing is held: the handle selects its adapter anew and closes with 0.
TEST_P(GxRefusingChip, GivesACodeAndHoldsNothing) {
    const LibraryCalls& library = *GetParam().row.library;
    const GxRefusal& refusal = *GetParam().refusal;
    GxStand stand(library, *GetParam().row.desk);
    ASSERT_TRUE(stand.setUp());
    const unsigned chip = stand.desk().addressed;
    if (!refusal.i2c) {
        ASSERT_EQ(library.setParam(stand.h, library.ssiParam, 1, test_support::kImageOnly), 0)
            << stand.lastError();
    }
    const std::uint16_t hostWord = static_cast<std::uint16_t>(library.image(stand.h, kModeWord));
    const std::uint8_t bank = stand.chipBank(chip);
    if (refusal.ssi) {
        sim_gx_set_ssi(static_cast<int>(chip), 1);
    } else {
        sim_biss_set_absent(chip, 1);
    }
    EXPECT_NE(refusal.i2c ? i2cWrite(stand.h) : library.writeParams(stand.h, 0), 0) << "a refusing chip";
    EXPECT_EQ(library.image(stand.h, kModeWord), hostWord);
    EXPECT_EQ(stand.chipBank(chip), bank);
    EXPECT_EQ(select(library, stand.h, stand.desk()), 0) << stand.lastError();
    EXPECT_EQ(stand.close(), 0);
}

std::vector<GxRefusalRow> gxRefusalRows() {
    std::vector<GxRefusalRow> rows;
    for (const GxRow& row : gxRows({&kGx29, &kGx39}, {&kRu4z, &kVo5z, &kZi3v})) {
        for (const GxRefusal& refusal : kGxRefusals) {
            if (!refusal.i2c || row.library == &kGx29) {
                rows.push_back({row, &refusal});
            }
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Lines, GxRefusingChip, testing::ValuesIn(gxRefusalRows()),
                         [](const testing::TestParamInfo<GxRefusalRow>& info) {
                             return std::string(info.param.row.library->name) + "_" +
                                    info.param.row.desk->name + "_" + info.param.refusal->name;
                         });

}  // namespace
