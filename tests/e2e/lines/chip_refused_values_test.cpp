// Link settings that a host gives the chip libraries and that no adapter of the library can take,
// through the exports of all six libraries loaded as hosts load them, over the simulated adapters:
// master-clock codes (16 selects no clock, 32 and above are no codes), frame-rate codes above 255,
// negative codes of the calibration settings, the clock enable above 1, NL's SPI clock divisor
// beyond 16 bits. Each is refused where the host gives it, with the library's code for a bad value,
// and the host's old value stays: the configuration value reads as before, and the position read
// (or the calibration's activation and acquisition) after it runs the master at the old codes.
// The codes some adapter takes are taken: the frame-rate codes 124 to 127 serve the position reads
// on every adapter, and are refused by RV16's and RV8's calibration at its activation; the
// calibration of RV, which runs only on the QZ4 adapters, refuses 125 to 127, at which that master
// makes no frames of its own. The masked I2C write of GX29 refuses a count beyond the I2C space
// before it looks at the host's arrays. A register write or read of RV16 and RV8 whose run goes on
// past the chip's last register is refused before anything is sent.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "library_line_chips.h"
#include "sim/control.h"
#include "sim/control_gx.h"
#include "support/line_chip.h"
#include "support/sim_adapters.h"

namespace {

using test_support::LineChip;
using test_support::LineHandle;
using test_support::SimAdapter;

/// The library's code for a bad value, alike in all six.
constexpr int kBadValue = 7;
/// The host's own codes set before the bad ones: 1 MHz and 11.1 kHz, each the only code of its
/// value in both masters' tables, so that the master's registers show which one it runs.
constexpr std::int64_t kHostClock = 9;
constexpr std::int64_t kHostFrame = 89;

/// What a setting steers, and so what runs after it to show the old value in use.
enum class Steers {
    kPositionClock,  ///< the master clock of the position reads
    kPositionFrame,  ///< the frame rate of the position reads
    kNothingRead,    ///< nothing a BiSS-mode position read uses (an SSI clock, the clock enable)
    kCalClock,       ///< the master clock of the calibration's acquisition (RU4Z, VO5Z only)
    kCalFrame,       ///< its frame rate
};

bool steersCalibration(Steers steers) {
    return steers == Steers::kCalClock || steers == Steers::kCalFrame;
}

/// One setting of a library, as the host gives and reads it: a configuration value, or where it
/// steers the calibration a calibration setting, by its id.
struct Setting {
    const char* name;
    const LineChip* chip;
    std::uint32_t id;
    Steers steers;
    /// The host's value before the bad ones.
    std::int64_t host;
    std::vector<std::int64_t> refused;
    /// Values some adapter takes, next to the refused ones.
    std::vector<std::int64_t> taken;
    /// Values the setting takes and the calibration's activation refuses, with the code it gives.
    std::vector<std::int64_t> refusedAtActivation = {};
    int activationCode = 0;

    /// The host's value given in the export's type (a calibration setting is signed).
    int set(int h, std::int64_t value) const {
        return steersCalibration(steers) ? chip->calls.setCalCfg(h, id, static_cast<std::int32_t>(value))
                                         : chip->calls.setConfig(h, id, static_cast<std::uint32_t>(value));
    }
    int get(int h, std::int64_t* value) const {
        if (steersCalibration(steers)) {
            std::int32_t v = -0x5A5A5A5A;
            const int r = chip->calls.getCalCfg(h, id, &v);
            *value = v;
            return r;
        }
        std::uint32_t v = 0xA5A5A5A5u;
        const int r = chip->calls.getConfig(h, id, &v);
        *value = v;
        return r;
    }
};

// ---- The settings --------------------------------------------------------------------------------

/// Codes no master takes: 16 (no master clock), 32 and above, and what a negative calibration
/// setting or an int of -1 comes to.
const std::vector<std::int64_t> kBadClocks = {16, 32, 255, 0xFFFFFFFF};
const std::vector<std::int64_t> kBadSignedClocks = {16, 32, -1, -5};
const std::vector<std::int64_t> kGoodClocks = {0, 15, 17, 31};
const std::vector<std::int64_t> kBadFrames = {256, 0x10000, 0xFFFFFFFF};
const std::vector<std::int64_t> kBadSignedFrames = {256, -1, -5};
/// The frame-rate codes at which the QZ4 takes no rate of its own (124 back to back, 125 to 127 no
/// frames it starts itself), and the top code.
const std::vector<std::int64_t> kGoodFrames = {0, 124, 125, 126, 127, 128, 255};

const Setting kSettings[] = {
    {"RV16_SetConfig_FREQ_SCD", &test_lines::kRv16, eRV16_CFG_FREQ_SCD, Steers::kPositionClock, kHostClock,
     kBadClocks, kGoodClocks},
    {"RV16_SetConfig_FREQ_AGS", &test_lines::kRv16, eRV16_CFG_FREQ_AGS, Steers::kPositionFrame, kHostFrame,
     kBadFrames, kGoodFrames},
    {"RV8_SetConfig_FREQS", &test_lines::kRv8, eRV8_FREQS, Steers::kPositionClock, kHostClock, kBadClocks,
     kGoodClocks},
    {"RV8_SetConfig_FREQ_AGS", &test_lines::kRv8, eRV8_FREQ_AGS, Steers::kPositionFrame, kHostFrame,
     kBadFrames, kGoodFrames},
    {"RV_SetConfig_FREQS", &test_lines::kRv, eRV_FREQS, Steers::kPositionClock, kHostClock, kBadClocks,
     kGoodClocks},
    {"RV_SetConfig_FREQ_AGS", &test_lines::kRv, eRV_FREQ_AGS, Steers::kPositionFrame, kHostFrame, kBadFrames,
     kGoodFrames},
    {"RV16_SetCalCfg_FREQ_SCD", &test_lines::kRv16, eRV16_CAL_FREQ_SCD, Steers::kCalClock, kHostClock,
     kBadSignedClocks, kGoodClocks},
    {"RV16_SetCalCfg_FREQ_AGS",
     &test_lines::kRv16,
     eRV16_CAL_FREQ_AGS,
     Steers::kCalFrame,
     kHostFrame,
     kBadSignedFrames,
     kGoodFrames,
     {124, 125, 126, 127},
     eRV16_CAL_INVALID_FREQUENCY},
    {"RV8_SetCalCfg_FREQS", &test_lines::kRv8, eRV8_CAL_FREQS, Steers::kCalClock, kHostClock,
     kBadSignedClocks, kGoodClocks},
    {"RV8_SetCalCfg_FREQ_AGS",
     &test_lines::kRv8,
     eRV8_CAL_FREQ_AGS,
     Steers::kCalFrame,
     kHostFrame,
     kBadSignedFrames,
     kGoodFrames,
     {124, 125, 126, 127},
     eRV8_CAL_INVALID_FREQUENCY},
    {"RV_SetCalCfg_FREQS", &test_lines::kRv, eRV_CAL_FREQS, Steers::kCalClock, kHostClock, kBadSignedClocks,
     kGoodClocks},
    {"RV_SetCalCfg_FREQ_AGS",
     &test_lines::kRv,
     eRV_CAL_FREQ_AGS,
     Steers::kCalFrame,
     kHostFrame,
     {256, -1, -5, 125, 126, 127},
     {0, 124, 128, 255}},
    {"GX29_SetConfig_BISS_CLOCK",
     &test_lines::kGx29,
     eGX29_CONFIG_BISS_CLOCK,
     Steers::kPositionClock,
     kHostClock,
     {16, 32, -1},
     kGoodClocks},
    {"GX29_SetConfig_SSI_CLOCK",
     &test_lines::kGx29,
     eGX29_CONFIG_SSI_CLOCK,
     Steers::kNothingRead,
     kHostClock,
     {16, 32, -1},
     kGoodClocks},
    {"GX29_SetConfig_FRAME_RATE",
     &test_lines::kGx29,
     eGX29_CONFIG_FRAME_RATE,
     Steers::kPositionFrame,
     kHostFrame,
     {256, -1},
     kGoodFrames},
    {"GX29_SetConfig_CLOCK_ENABLE",
     &test_lines::kGx29,
     eGX29_CONFIG_CLOCK_ENABLE,
     Steers::kNothingRead,
     1,
     {2, -1},
     {0, 1}},
    {"GX39_SetConfig_BISS_CLOCK", &test_lines::kGx39, eGX39_CONFIG_BISS_CLOCK, Steers::kPositionClock,
     kHostClock, kBadClocks, kGoodClocks},
    {"GX39_SetConfig_SSI_CLOCK", &test_lines::kGx39, eGX39_CONFIG_SSI_CLOCK, Steers::kNothingRead, kHostClock,
     kBadClocks, kGoodClocks},
    {"GX39_SetConfig_FRAME_RATE", &test_lines::kGx39, eGX39_CONFIG_FRAME_RATE, Steers::kPositionFrame,
     kHostFrame, kBadFrames, kGoodFrames},
    {"GX39_SetConfig_CLOCK_ENABLE",
     &test_lines::kGx39,
     eGX39_CONFIG_CLOCK_ENABLE,
     Steers::kNothingRead,
     1,
     {2, 0xFFFFFFFF},
     {0, 1}},
    {"NL_SetConfig_FREQ_SCD_BISS", &test_lines::kNl, eNL_FREQ_SCD_BISS, Steers::kPositionClock, kHostClock,
     kBadClocks, kGoodClocks},
    {"NL_SetConfig_FREQ_SCD_SSI", &test_lines::kNl, eNL_FREQ_SCD_SSI, Steers::kNothingRead, kHostClock,
     kBadClocks, kGoodClocks},
    {"NL_SetConfig_FREQ_AGS", &test_lines::kNl, eNL_FREQ_AGS, Steers::kPositionFrame, kHostFrame, kBadFrames,
     kGoodFrames},
    {"NL_SetConfig_SPI_DIVISOR",
     &test_lines::kNl,
     eNL_SPI_DIVISOR,
     Steers::kNothingRead,
     5,
     {0x10000, 0xFFFFFFFF},
     {0, 0xFFFF}},
};

/// The fewest samples of an acquisition of the RV family's calibration.
constexpr std::uint32_t kSamples = 64;

// ---- The table -----------------------------------------------------------------------------------

struct Row {
    const Setting* setting;
    const SimAdapter* adapter;
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.setting->name << " over the " << row.adapter->name;
}

testing::AssertionResult holds(const Setting& setting, int h, std::int64_t wanted) {
    std::int64_t value = 0;
    if (const int r = setting.get(h, &value); r != 0) {
        return testing::AssertionFailure() << "read back " << r;
    }
    if (value != wanted) {
        return testing::AssertionFailure() << "reads " << value << ", not " << wanted;
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult positionRead(const LineChip& chip, int h) {
    const test_support::MarkedRead read = chip.markedRead(h, true);
    if (read.result != 0) {
        return testing::AssertionFailure()
               << "position read " << read.result << ": " << chip.calls.lastError(h);
    }
    return test_support::rightPositions(read);
}

/// The master's code that the setting steers, as the master holds it now.
unsigned masterCode(Steers steers, const SimAdapter& adapter) {
    const test_support::MasterTiming timing = test_support::masterTiming(adapter);
    return steers == Steers::kPositionClock || steers == Steers::kCalClock ? timing.clock : timing.frameRate;
}

class RefusedLinkSetting : public ::testing::TestWithParam<Row> {};

TEST_P(RefusedLinkSetting, KeepsTheHostsValueWhichTheLinkRunsAt) {
    const Setting& setting = *GetParam().setting;
    const LineChip& chip = *setting.chip;
    const SimAdapter& adapter = *GetParam().adapter;
    powerUpLine(chip, adapter, 1);
    ASSERT_FALSE(HasFatalFailure());
    LineHandle handle(chip);
    ASSERT_TRUE(handle.opened);
    const int h = handle.h;
    ASSERT_TRUE(learnTheLine(chip, h, adapter));

    ASSERT_EQ(setting.set(h, setting.host), 0) << chip.calls.lastError(h);
    for (const std::int64_t value : setting.refused) {
        SCOPED_TRACE(testing::Message() << "value " << value << " refused");
        EXPECT_EQ(setting.set(h, value), kBadValue);
        EXPECT_EQ(chip.calls.lastError(h).substr(0, 2), "7 ") << chip.calls.lastError(h);
        EXPECT_TRUE(holds(setting, h, setting.host));
    }
    for (const std::int64_t value : setting.taken) {
        SCOPED_TRACE(testing::Message() << "value " << value << " taken");
        EXPECT_EQ(setting.set(h, value), 0) << chip.calls.lastError(h);
        EXPECT_TRUE(holds(setting, h, value));
        if (setting.steers == Steers::kPositionFrame) {
            // Every frame-rate code serves the position reads on every adapter.
            EXPECT_TRUE(positionRead(chip, h));
        }
    }
    const bool calibrates = chip.calls.activate != nullptr;
    for (const std::int64_t value : setting.refusedAtActivation) {
        SCOPED_TRACE(testing::Message() << "value " << value << " refused at the activation");
        ASSERT_TRUE(calibrates);
        EXPECT_EQ(setting.set(h, value), 0) << chip.calls.lastError(h);
        EXPECT_EQ(chip.calls.activate(h), setting.activationCode) << chip.calls.lastError(h);
        EXPECT_EQ(chip.calls.deactivate(h), 0) << chip.calls.lastError(h);
    }
    ASSERT_EQ(setting.set(h, setting.host), 0) << chip.calls.lastError(h);
    ASSERT_TRUE(holds(setting, h, setting.host));

    // The link runs at the host's value.
    if (steersCalibration(setting.steers)) {
        ASSERT_TRUE(calibrates);
        ASSERT_EQ(chip.calls.activate(h), 0) << chip.calls.lastError(h);
        EXPECT_EQ(chip.calls.acquire(h, kSamples), 0) << chip.calls.lastError(h);
        EXPECT_EQ(masterCode(setting.steers, adapter), setting.host);
        EXPECT_EQ(chip.calls.deactivate(h), 0) << chip.calls.lastError(h);
        return;
    }
    EXPECT_TRUE(positionRead(chip, h));
    if (setting.steers != Steers::kNothingRead) {
        EXPECT_EQ(masterCode(setting.steers, adapter), setting.host);
    }
}

std::vector<Row> rows() {
    std::vector<Row> rows;
    for (const Setting& setting : kSettings) {
        for (const SimAdapter& adapter : test_support::kSimAdapters) {
            // The calibration runs on the QZ4 adapters only.
            const bool calibrates = adapter.interfaceNumber != test_support::kZi3v.interfaceNumber;
            if (setting.chip->drives(adapter) && (calibrates || !steersCalibration(setting.steers))) {
                rows.push_back({&setting, &adapter});
            }
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Lines, RefusedLinkSetting, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.setting->name) + "_" + info.param.adapter->name;
                         });

// ---- The masked I2C write of GX29 ----------------------------------------------------------------------

/// GX29_WriteRegister_I2C_Ex: element i of the host's arrays goes to offset i of the I2C device,
/// whose 256 offsets end at 255. A count beyond them is refused with 6 before an element is read:
/// the arrays here hold 4 elements, and a sanitizer sees any read beyond them. A count of the
/// whole device is taken.
TEST(MaskedI2cWrite, RefusesACountBeyondTheI2cSpaceBeforeItReadsTheArrays) {
    const LineChip& chip = test_lines::kGx29;
    const SimAdapter& adapter = test_support::kRu4z;
    test_support::prepareForLoadedLibrary(adapter);
    sim_biss_reset();
    chip.attachLine(1);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    LineHandle handle(chip);
    ASSERT_TRUE(handle.opened);
    const int h = handle.h;
    ASSERT_TRUE(learnTheLine(chip, h, adapter));
    constexpr int kDevice = 0x50;  // the simulator's I2C device

    const std::vector<int> values = {0x11, 0x22, 0x33, 0x44};
    const std::vector<int> mask = {1, 1, 0, 1};
    for (const unsigned count : {0xFFFFFFFFu, 0x10000u, 257u}) {
        SCOPED_TRACE(testing::Message() << "count " << count);
        adapter.clearCounters();
        EXPECT_EQ(chip.calls.writeI2cMasked(h, count, kDevice, values.data(), mask.data()),
                  eGX29_ADDRESS_OUT_OF_RANGE);
        EXPECT_EQ(adapter.traffic().writes, 0u) << "traffic before the refusal";
    }
    // The whole device: the runs at offsets 0..1 and 3, the last offset left alone.
    std::vector<int> device(256, 0);
    std::vector<int> deviceMask(256, 0);
    for (unsigned i = 0; i < mask.size(); ++i) {
        device[i] = values[i];
        deviceMask[i] = mask[i];
    }
    ASSERT_EQ(chip.calls.writeI2cMasked(h, 256, kDevice, device.data(), deviceMask.data()), 0)
        << chip.calls.lastError(h);
    for (unsigned i = 0; i < mask.size(); ++i) {
        std::uint8_t byte = 0;
        ASSERT_EQ(sim_gx_get_i2c_byte(0, static_cast<std::uint8_t>(i), &byte), 0);
        EXPECT_EQ(byte, mask[i] != 0 ? values[i] : 0) << "offset " << i;
    }
}

// ---- Register runs past the last register ------------------------------------------------------

/// A register write or read of the RV family whose run goes on past register 127, which the chip,
/// counting its 7-bit address on, would continue at registers 0, 1, ...: refused with 6 before
/// anything is sent, the count 0, the chip's registers and the host's array as they were. A run
/// that ends at the last register is taken.
struct RegisterRunRow {
    const LineChip* chip;
    const SimAdapter* adapter;
    bool write;
};

void PrintTo(const RegisterRunRow& row, std::ostream* out) {
    *out << row.chip->name() << (row.write ? " write" : " read") << " over the " << row.adapter->name;
}

class RegisterRunPastTheLast : public ::testing::TestWithParam<RegisterRunRow> {
protected:
    /// The row's export on registers [first, first + count) of `values`, which it reads or writes.
    int call(int h, std::uint32_t first, std::uint32_t* count, std::vector<std::uint32_t>& values) const {
        const test_support::LibraryCalls& calls = GetParam().chip->calls;
        return GetParam().write ? calls.writeRegisters(h, first, count, values.data())
                                : calls.readRegisters(h, first, count, values.data());
    }

    struct Run {
        std::uint32_t first;
        std::uint32_t count;
    };
    /// Each of `runs` refused with 6 before anything is sent: `*count` as `countLeft` gives it for
    /// the run, the host's array holding `mark`, and `held()` (the chip's `what`) as `before`.
    template <class Held, class CountLeft>
    void expectRefused(int h, std::initializer_list<Run> runs, std::uint32_t mark, CountLeft countLeft,
                       const Held& held, const std::vector<std::uint32_t>& before, const char* what) const {
        const LineChip& chip = *GetParam().chip;
        const SimAdapter& adapter = *GetParam().adapter;
        for (const Run run : runs) {
            SCOPED_TRACE(testing::Message() << run.count << " from 0x" << std::hex << run.first);
            std::vector<std::uint32_t> values(run.count, mark);
            std::uint32_t count = run.count;
            adapter.clearCounters();
            EXPECT_EQ(call(h, run.first, &count, values), 6) << chip.calls.lastError(h);
            EXPECT_EQ(count, countLeft(run));
            EXPECT_EQ(adapter.traffic().writes, 0u) << "traffic before the refusal";
            EXPECT_EQ(values, std::vector<std::uint32_t>(run.count, mark)) << "the host's array";
            EXPECT_EQ(held(), before) << what;
        }
    }
};

TEST_P(RegisterRunPastTheLast, IsRefusedBeforeAnythingIsSent) {
    const LineChip& chip = *GetParam().chip;
    const SimAdapter& adapter = *GetParam().adapter;
    powerUpLine(chip, adapter, 1);
    ASSERT_FALSE(HasFatalFailure());
    LineHandle handle(chip);
    ASSERT_TRUE(handle.opened);
    const int h = handle.h;
    ASSERT_TRUE(learnTheLine(chip, h, adapter));
    constexpr std::uint32_t kRegisters = 128;
    const auto registers = [&chip] {
        std::vector<std::uint32_t> held(kRegisters);
        for (std::uint32_t a = 0; a < kRegisters; ++a) {
            held[a] = chip.holds(0, a);
        }
        return held;
    };
    const std::vector<std::uint32_t> chipBefore = registers();
    expectRefused(
        h, {Run{126, 4}, Run{1, kRegisters}}, 0x11, [](Run) { return 0u; }, registers, chipBefore,
        "the chip's registers");
    // The last two registers, written as the chip holds them.
    std::vector<std::uint32_t> last(chipBefore.end() - 2, chipBefore.end());
    std::uint32_t count = 2;
    ASSERT_EQ(call(h, kRegisters - 2, &count, last), 0) << chip.calls.lastError(h);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(last, std::vector<std::uint32_t>(chipBefore.end() - 2, chipBefore.end()));
}

/// Writes and reads of each of `chips` over every adapter it drives.
std::vector<RegisterRunRow> registerRunRows(std::initializer_list<const LineChip*> chips) {
    std::vector<RegisterRunRow> rows;
    for (const LineChip* chip : chips) {
        for (const SimAdapter& adapter : test_support::kSimAdapters) {
            for (const bool write : {true, false}) {
                if (chip->drives(adapter)) {
                    rows.push_back({chip, &adapter, write});
                }
            }
        }
    }
    return rows;
}

std::string registerRunName(const ::testing::TestParamInfo<RegisterRunRow>& info) {
    return std::string(info.param.chip->name()) + (info.param.write ? "_Write_" : "_Read_") +
           info.param.adapter->name;
}

INSTANTIATE_TEST_SUITE_P(Lines, RegisterRunPastTheLast,
                         ::testing::ValuesIn(registerRunRows({&test_lines::kRv16, &test_lines::kRv8})),
                         registerRunName);

// ---- GX29 word runs through the bank register ----------------------------------------------------

/// With bank access GX29 reaches each word through the bank that holds it, and words 0x0044..0x0052
/// and 0x005E..0x00FE lie in none. A word write or read whose run reaches such a word is refused
/// with 6 before anything is sent, the chip's words and the host's array as they were: a run from
/// the last word of bank 4 (0x005C) on into 0x005E, and one from bank 3 over the gap to 0x005C.
/// A run of bank 4 alone, to 0x005C, is taken.
class WordRunOutOfTheBanks : public RegisterRunPastTheLast {};

TEST_P(WordRunOutOfTheBanks, IsRefusedBeforeAnythingIsSent) {
    const LineChip& chip = *GetParam().chip;
    const SimAdapter& adapter = *GetParam().adapter;
    powerUpLine(chip, adapter, 1);
    ASSERT_FALSE(HasFatalFailure());
    LineHandle handle(chip);
    ASSERT_TRUE(handle.opened);
    const int h = handle.h;
    ASSERT_TRUE(learnTheLine(chip, h, adapter));
    ASSERT_EQ(chip.calls.setConfig(h, eGX29_CONFIG_BANK_ACCESS, 1), 0);
    constexpr std::uint32_t kFirst = 0x0040;
    constexpr std::uint32_t kLast = 0x005E;
    const auto words = [&chip] {
        std::vector<std::uint32_t> held;
        for (std::uint32_t a = kFirst; a <= kLast; a += 2) {
            held.push_back(chip.holds(0, a));
        }
        return held;
    };
    const std::vector<std::uint32_t> chipBefore = words();
    // The word exports take the count as it is and leave it.
    expectRefused(
        h, {Run{0x0058, 4}, Run{kFirst, 15}}, 0x1111, [](Run run) { return run.count; }, words, chipBefore,
        "the chip's words");
    // Bank 4 up to its last word: the write leaves the chip the host's words, the read gives the
    // chip's.
    const std::vector<std::uint32_t> bank = {0x2154, 0x2156, 0x2158, 0x215A, 0x215C};
    std::vector<std::uint32_t> taken = bank;
    std::uint32_t count = 5;
    ASSERT_EQ(call(h, 0x0054, &count, taken), 0) << chip.calls.lastError(h);
    const std::vector<std::uint32_t> after = words();
    const std::vector<std::uint32_t> held(after.begin() + 10, after.begin() + 15);  // 0x0054..0x005C
    const auto before = chipBefore.begin() + 10;
    EXPECT_EQ(held, GetParam().write ? bank : std::vector<std::uint32_t>(before, before + 5))
        << "the chip's words";
    EXPECT_EQ(taken, held) << "the host's array";
}

/// One word in no bank (0x005E), as a run of one (the row's word write or read) and through
/// GX29_SetRegister: a write (mode 1) in the write rows, a write read back (mode 2) in the read
/// rows. Each gives 6 before anything is sent, the link set-up for register access included (a
/// position read before each call leaves the link set up for position frames), and the chip's word
/// stays as it was; GX29_SetRegister keeps the value in the image, as mode 0 does. The word of bank
/// 4 beside it (0x005C) is taken the same ways.
TEST_P(WordRunOutOfTheBanks, OneWordInNoBankIsRefusedBeforeAnythingIsSent) {
    const LineChip& chip = *GetParam().chip;
    const SimAdapter& adapter = *GetParam().adapter;
    const bool write = GetParam().write;
    powerUpLine(chip, adapter, 1);
    ASSERT_FALSE(HasFatalFailure());
    LineHandle handle(chip);
    ASSERT_TRUE(handle.opened);
    const int h = handle.h;
    ASSERT_TRUE(learnTheLine(chip, h, adapter));
    ASSERT_EQ(chip.calls.setConfig(h, eGX29_CONFIG_BANK_ACCESS, 1), 0);
    constexpr std::uint32_t kInNoBank = 0x005E;
    constexpr std::uint32_t kInBank4 = 0x005C;
    const test_support::WriteMode setMode = write ? test_support::kToTheChip : test_support::kReadBack;
    struct Call {
        const char* name;
        std::uint32_t value;
        bool setRegister;  // else the row's run of one word
    };
    const Call calls[] = {{"a run of one word", 0x1234, false}, {"GX29_SetRegister", 0x4321, true}};
    for (const Call& c : calls) {
        for (const std::uint32_t address : {kInNoBank, kInBank4}) {
            SCOPED_TRACE(testing::Message() << c.name << " of 0x" << std::hex << address);
            const bool refused = address == kInNoBank;
            std::vector<std::uint32_t> outputs(chip.calls.positionOutputs, 0);
            ASSERT_EQ(chip.calls.readPosition(h, outputs.data()), 0) << chip.calls.lastError(h);
            const std::uint32_t held = chip.holds(0, address);
            std::vector<std::uint32_t> values{c.value};
            std::uint32_t count = 1;
            adapter.clearCounters();
            const int code = c.setRegister ? chip.calls.setRegister(h, address, c.value, setMode)
                                           : call(h, address, &count, values);
            if (refused) {
                EXPECT_EQ(code, 6) << chip.calls.lastError(h);
                EXPECT_EQ(adapter.traffic().writes, 0u) << "traffic before the refusal";
                EXPECT_EQ(chip.holds(0, address), held) << "the chip's word";
                EXPECT_EQ(values, std::vector<std::uint32_t>{c.value}) << "the host's word";
            } else {
                EXPECT_EQ(code, 0) << chip.calls.lastError(h);
                const bool written = write || c.setRegister;
                EXPECT_EQ(chip.holds(0, address), written ? c.value : held) << "the chip's word";
                EXPECT_EQ(values, std::vector<std::uint32_t>{written ? c.value : held}) << "the host's word";
            }
            if (c.setRegister) {
                std::uint32_t image = 0;
                ASSERT_EQ(chip.calls.getRegister(h, address, &image), 0);
                EXPECT_EQ(image, c.value) << "the image's word";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, WordRunOutOfTheBanks,
                         ::testing::ValuesIn(registerRunRows({&test_lines::kGx29})), registerRunName);

}  // namespace
