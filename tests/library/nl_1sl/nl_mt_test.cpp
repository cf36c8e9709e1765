// Raw-data mode and the chip model's views against an in-memory chip that can fail at its n-th
// parameter write.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "library/nl_1sl/nl_chip_model.h"
#include "library/nl_1sl/nl_mt.h"

namespace {

using nl::AdiSettings;
using nl::RawDataRecord;

constexpr int kAccessCode = 17;

/// Parameters by number, a log of the writes, and a write that fails. A give-back tries each write
/// twice and keeps what fails owed, as the handle holds it for the chip.
class MemoryChip final : public nl::Chip {
public:
    void write(std::uint32_t parameter, std::uint64_t value) override {
        ++writes;
        if (writes == failAtWrite || failEveryWrite || (failFromWrite != 0 && writes >= failFromWrite)) {
            throw AccessFailed(kAccessCode);
        }
        params[parameter] = value;
        written.push_back(parameter);
    }
    void giveBack(std::span<const nl::Setting> settings, chip_library::Owed) override {
        bool failed = false;
        for (const nl::Setting& s : settings) {
            owed.erase(s.parameter);
            if (!tried(s) && !tried(s)) {
                owed[s.parameter] = s.value;
                failed = true;
            }
        }
        if (failed) {
            throw AccessFailed(kAccessCode);
        }
    }
    /// What the handle does before the next call that reaches the chip: the owed settings go back.
    void settle() {
        const auto due = owed;
        owed.clear();
        for (const auto& [parameter, value] : due) {
            write(parameter, value);
        }
    }
    std::uint64_t read(std::uint32_t parameter) override { return params[parameter]; }
    nl::SensorData readSensor() override { return sensor; }

    std::map<std::uint32_t, std::uint64_t> params;
    /// Settings a give-back could not write, with the host's values.
    std::map<std::uint32_t, std::uint64_t> owed;
    std::vector<std::uint32_t> written;
    int writes = 0;
    int failAtWrite = 0;
    /// Every write from this one on fails (0: none).
    int failFromWrite = 0;
    bool failEveryWrite = false;
    nl::SensorData sensor;

private:
    bool tried(const nl::Setting& s) {
        try {
            write(s.parameter, s.value);
            return true;
        } catch (const AccessFailed&) {
            return false;
        }
    }
};

/// Two stages (parameter 23 = 1), 2 low bits, 1 extra bit, no repeat bits, MT_PDL 16, ADI on.
std::map<std::uint32_t, std::uint64_t> twoStageChip(std::uint64_t mtPdl = 16) {
    return {{18, mtPdl}, {19, 2}, {20, 5}, {21, 1}, {22, 1}, {23, 1},  {25, 1},  {26, 1},      {27, 0},
            {28, 1},     {29, 0}, {30, 1}, {31, 1}, {32, 0}, {76, 16}, {88, 16}, {117, 0x1234}};
}

class NlMtTest : public ::testing::Test {
protected:
    void SetUp() override { chip->params = twoStageChip(); }
    std::unique_ptr<nl::Mt> make() {
        auto mt = std::make_unique<nl::Mt>(4, std::make_shared<nl::AdiRevY>(chip),
                                           std::make_shared<nl::SensorRevY>(chip));
        chip->written.clear();
        chip->writes = 0;
        return mt;
    }
    std::shared_ptr<MemoryChip> chip = std::make_shared<MemoryChip>();
};

TEST_F(NlMtTest, ConstructionSwitchesTheAdiOnOnlyWhenOff) {
    auto adi = std::make_shared<nl::AdiRevY>(chip);
    auto sensor = std::make_shared<nl::SensorRevY>(chip);
    nl::Mt on(1, adi, sensor);
    EXPECT_TRUE(chip->written.empty());
    chip->params[31] = 0;
    nl::Mt mt(0, std::make_shared<nl::AdiRevY>(chip), std::make_shared<nl::SensorRevY>(chip));
    EXPECT_EQ(chip->written, (std::vector<std::uint32_t>{31}));
    EXPECT_EQ(chip->params[31], 1u);
    EXPECT_EQ(mt.handleIndex(), 0);
}

TEST_F(NlMtTest, EnableForcesTheSettingsAndSizesTheMultiturnField) {
    auto mt = make();
    mt->enableRawData();
    EXPECT_TRUE(mt->enabled());
    EXPECT_EQ(chip->written,
              (std::vector<std::uint32_t>{23, 19, 20, 21, 22, 29, 32, 30, 28, 27, 26, 25, 18, 76, 88, 117}));
    // 2 x (8 data bits + 2 low bits + 1 extra bit).
    for (const std::uint32_t p : {18u, 76u, 88u}) {
        EXPECT_EQ(chip->params[p], 22u) << p;
    }
    const std::map<std::uint32_t, std::uint64_t> forced = {{23, 0}, {19, 0}, {21, 0},  {29, 0}, {32, 0},
                                                           {27, 1}, {26, 0}, {117, 0}, {20, 5}, {22, 1},
                                                           {25, 1}, {28, 1}, {30, 1}};
    for (const auto& [p, value] : forced) {
        EXPECT_EQ(chip->params[p], value) << p;
    }
    // A second enable changes nothing.
    chip->written.clear();
    mt->enableRawData();
    EXPECT_TRUE(chip->written.empty());
    // The chip's own layout decodes: stage 0 in bits 0..10, stage 1 in 11..21.
    const std::uint32_t raw = (0xA5u << 3 | 2u << 1 | 1u) | (0x3Cu << 3 | 1u << 1 | 0u) << 11;
    EXPECT_EQ(mt->decodeRawData(raw), (std::vector<RawDataRecord>{{0xA5, 2, 1, 0}, {0x3C, 1, 0, 0}}));
}

TEST_F(NlMtTest, DisableAndDestructionRestoreTheSavedSettings) {
    const auto before = chip->params;
    {
        auto mt = make();
        mt->enableRawData();
        mt->disableRawData();
        EXPECT_FALSE(mt->enabled());
        EXPECT_EQ(chip->params, before);
        chip->written.clear();
        mt->disableRawData();
        EXPECT_TRUE(chip->written.empty());
        mt->enableRawData();
    }
    EXPECT_EQ(chip->params, before);
}

// A disable whose give-back fails reports it and leaves the mode off: every saved setting is
// tried, and what did not go back is owed to the chip with the host's value, not to the object.
TEST_F(NlMtTest, AFailedDisableLeavesTheSettingsOwedToTheChipAndTheModeOff) {
    const auto before = chip->params;
    auto mt = make();
    mt->enableRawData();
    chip->failEveryWrite = true;
    try {
        mt->disableRawData();
        FAIL() << "no exception";
    } catch (const nl::Chip::AccessFailed& e) {
        EXPECT_EQ(e.code(), kAccessCode);
    }
    EXPECT_FALSE(mt->enabled());
    std::map<std::uint32_t, std::uint64_t> saved;
    for (const std::uint32_t p : {23u, 19u, 20u, 21u, 22u, 29u, 32u, 30u, 28u, 27u, 26u, 25u, 18u, 76u, 88u, 117u}) {
        saved[p] = before.at(p);
    }
    EXPECT_EQ(chip->owed, saved);
    const int writesBefore = chip->writes;
    mt.reset();  // nothing more of its own to give back
    EXPECT_EQ(chip->writes, writesBefore);
    chip->failEveryWrite = false;
    chip->settle();
    EXPECT_EQ(chip->params, before);
}

TEST_F(NlMtTest, MtPdlAboveTheFrameLimitIsRefusedAndTheChipRestored) {
    chip->params = twoStageChip(32);
    const auto before = chip->params;
    auto mt = make();
    try {
        mt->enableRawData();
        FAIL() << "no exception";
    } catch (const nl::Mt::InvalidSetting& e) {
        EXPECT_EQ(e.code(), 7);
        EXPECT_EQ(e.message(),
                  "Parameter MT_PDL would be set to 38 with the current settings. The maximum value of "
                  "MT_PDL is 32.\n");
    }
    EXPECT_FALSE(mt->enabled());
    EXPECT_EQ(chip->params, before);
}

TEST_F(NlMtTest, AWriteFailingAnywhereInTheEnableRestoresTheChip) {
    const auto before = chip->params;
    constexpr int kEnableWrites = 16;
    for (int n = 1; n <= kEnableWrites; ++n) {
        SCOPED_TRACE(n);
        auto mt = make();
        chip->failAtWrite = n;
        try {
            mt->enableRawData();
            FAIL() << "no exception";
        } catch (const nl::Exception& e) {
            EXPECT_EQ(e.code(), kAccessCode);
            EXPECT_TRUE(e.message().empty());
        }
        chip->failAtWrite = 0;
        EXPECT_FALSE(mt->enabled());
        EXPECT_EQ(chip->params, before);
    }
}

// An enable whose restore failed too leaves the chip's settings owed to the chip with the host's
// values; once they went back (before the next call that reaches the chip), the next enable saves
// them, not forced ones, so that a disable restores them.
TEST_F(NlMtTest, SettingsARestoreCouldNotGiveBackAreOwedToTheChip) {
    const auto before = chip->params;
    auto mt = make();
    chip->failFromWrite = 3;  // in the forced settings, and the restore after them
    try {
        mt->enableRawData();
        FAIL() << "no exception";
    } catch (const nl::Exception& e) {
        EXPECT_EQ(e.code(), kAccessCode);
    }
    EXPECT_FALSE(mt->enabled());
    ASSERT_NE(chip->params, before);
    for (const auto& [p, value] : chip->owed) {
        EXPECT_EQ(value, before.at(p)) << p;
    }
    chip->failFromWrite = 0;
    chip->settle();
    mt->enableRawData();
    EXPECT_TRUE(mt->enabled());
    mt->disableRawData();
    EXPECT_EQ(chip->params, before);
    EXPECT_TRUE(chip->owed.empty());
}

struct LayoutCase {
    std::uint32_t stages;
    int dataBits;
    std::uint64_t p19;
    std::uint64_t p21;
    std::uint64_t p29;
    std::uint64_t mtPdl;  // above 32: refused
};

TEST_F(NlMtTest, MtPdlOfAGivenLayout) {
    const LayoutCase cases[] = {
        {2, 8, 2, 1, 0, 22},
        {3, 5, 1, 2, 1, 24},                       // interleaved: one extra and one repeat bit
        {2, 5, 1, 2, 0, 14},                       // interleaved without repeat bits
        {1, 5, 1, 2, 1, 10},                       // one stage: two extra and two repeat bits
        {0, 8, 2, 1, 0, 0},                        // no stages
        {2, 16, 2, 1, 0, 38},                      // too wide
        {2, -40, 1, 1, 0, 18446744073709551540u},  // negative: read unsigned
        {0x7FFFFFFFu, 1, 1, 0, 0, 4294967294u},    // no 32-bit wrap
        {3, 5, 0xFFFFFFFFFFFFFFFEu, 2, 0, 12},     // parameter 19 as the 32-bit value -2
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.mtPdl);
        chip->params = twoStageChip();
        const auto before = chip->params;
        auto mt = make();
        AdiSettings configuration;
        configuration.stageCount = c.stages;
        configuration.p19 = c.p19;
        configuration.p21 = c.p21;
        configuration.p29 = c.p29;
        if (c.mtPdl <= 32) {
            mt->enableRawDataWithConfig(configuration, c.dataBits);
            EXPECT_EQ(chip->params[18], c.mtPdl);
            EXPECT_EQ(chip->params[88], c.mtPdl);
        } else {
            try {
                mt->enableRawDataWithConfig(configuration, c.dataBits);
                FAIL() << "no exception";
            } catch (const nl::Mt::InvalidSetting& e) {
                EXPECT_EQ(e.code(), 7);
                EXPECT_EQ(e.message(),
                          "Parameter MT_PDL would be set to " + std::to_string(c.mtPdl) +
                              " with the current settings. The maximum value of MT_PDL is 32.\n");
            }
            EXPECT_EQ(chip->params, before);
        }
    }
}

struct DecodeCase {
    const char* name;
    std::uint32_t stages;
    int dataBits;
    std::uint64_t p19, p21, p29, p32;
    std::uint32_t raw;
    std::vector<RawDataRecord> records;
};

std::vector<RawDataRecord> decodeWith(nl::Mt& mt, const DecodeCase& c) {
    AdiSettings configuration;
    configuration.stageCount = c.stages;
    configuration.p19 = c.p19;
    configuration.p21 = c.p21;
    configuration.p29 = c.p29;
    configuration.p32 = c.p32;
    mt.enableRawDataWithConfig(configuration, c.dataBits);
    auto records = mt.decodeRawData(c.raw);
    mt.disableRawData();
    return records;
}

TEST_F(NlMtTest, DecodeTable) {
    // Interleaved, K 3, V 5, S 1, G 1: bits 0..2 the repeat bits of stages 0..2, 3..5 their extra
    // bits, then 6 bits (low bit, data) per stage.
    const std::uint32_t interleaved = (1u << 0 | 0u << 1 | 1u << 2) | (0u << 3 | 1u << 4 | 1u << 5) |
                                      ((0x11u << 1 | 1u) << 6) | ((0x0Au << 1 | 0u) << 12) |
                                      ((0x1Fu << 1 | 1u) << 18);
    const DecodeCase cases[] = {
        {"interleaved", 3, 5, 1, 2, 1, 0, interleaved, {{0x11, 1, 0, 1}, {0x0A, 0, 1, 0}, {0x1F, 1, 1, 1}}},
        // Gray, S 1, V 2: the low and data bits 010 are binary 011.
        {"gray", 1, 2, 1, 0, 0, 1, 0b010, {{1, 1, 0, 0}}},
        {"gray two stages", 2, 2, 1, 1, 0, 1, 0b1101 << 4 | 0b0100, {{1, 1, 0, 0}, {2, 0, 1, 0}}},
        // Not interleaved: F 2 with one stage, G set: two extra, two repeat bits.
        {"one stage F 2", 1, 3, 1, 2, 1, 0, 0b101'1'10'01, {{5, 1, 2, 1}}},
        {"32 bits", 1, 32, 0, 0, 0, 0, 0xFEDCBA98u, {{0xFEDCBA98u, 0, 0, 0}}},
        {"no stages", 0, 8, 0, 0, 0, 0, 0xFFFFFFFFu, {}},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto mt = make();
        EXPECT_EQ(decodeWith(*mt, c), c.records);
    }
}

TEST_F(NlMtTest, LayoutsThatDoNotFitAreRefusedAndTheLastGoodOneKept) {
    auto mt = make();
    EXPECT_TRUE(mt->decodeRawData(0x12345678u).empty());  // nothing configured yet

    AdiSettings good;
    good.stageCount = 2;
    good.p19 = 2;
    good.p21 = 1;
    mt->enableRawDataWithConfig(good, 8);
    mt->disableRawData();
    AdiSettings wide = good;
    EXPECT_THROW(mt->enableRawDataWithConfig(wide, 16), nl::Mt::InvalidSetting);
    EXPECT_EQ(mt->decodeRawData(0x7FFu).size(), 2u);

    // Refused by the decoder: a negative part, or stages beyond the raw value, even where the
    // chip's field length came out small.
    struct Refused {
        std::uint32_t stages;
        int dataBits;
        std::uint64_t p19;
    };
    for (const Refused& r : {Refused{2, -4, 5}, Refused{40, 0, 0}}) {
        AdiSettings c;
        c.stageCount = r.stages;
        c.p19 = r.p19;
        mt->enableRawDataWithConfig(c, r.dataBits);
        try {
            mt->decodeRawData(0);
            FAIL() << "no exception";
        } catch (const nl::Mt::InvalidSetting& e) {
            EXPECT_EQ(e.code(), 7);
        }
        mt->disableRawData();
    }
}

TEST_F(NlMtTest, CurrentRawDataDecodesTheMultiturnField) {
    auto mt = make();
    mt->enableRawData();
    chip->sensor = {.multiTurn = (0x3Cu << 3 | 1u << 1) << 11 | (0xA5u << 3 | 2u << 1 | 1u),
                    .singleTurn = 0xFFFFFFFFu,
                    .error = 1,
                    .warning = 1,
                    .additional = 0x3F};
    EXPECT_EQ(mt->currentRawData(), (std::vector<RawDataRecord>{{0xA5, 2, 1, 0}, {0x3C, 1, 0, 0}}));
}

TEST(NlChipModelTest, ViewsOverTheChip) {
    auto chip = std::make_shared<MemoryChip>();
    nl::AdiRevY adi(chip);
    nl::SensorRevY sensor(chip);
    for (const auto& [p23, stages] : {std::pair{0u, 1u}, {7u, 8u}}) {
        chip->params[23] = p23;
        EXPECT_EQ(adi.stageCount(), stages);
    }
    AdiSettings one;
    one.stageCount = 1;
    adi.writeSettings(one);
    EXPECT_EQ(chip->params[23], 0u);
    adi.disable();
    EXPECT_FALSE(adi.isEnabled());
    adi.enable();
    EXPECT_TRUE(adi.isEnabled());

    chip->sensor = {.multiTurn = 0x123, .singleTurn = 0x45678, .error = 1, .warning = 1, .additional = 0x2A};
    EXPECT_EQ(sensor.readPosition(), 0x00045678'00000123u);
    sensor.writeConfig(
        {.mtPdl = 1, .bissMultiTurnLength = 2, .spiMultiTurnLength = 3, .singleTurnOffset = 4});
    const nl::SensorConfig back = sensor.readConfig();
    EXPECT_EQ(back.mtPdl, 1u);
    EXPECT_EQ(back.bissMultiTurnLength, 2u);
    EXPECT_EQ(back.spiMultiTurnLength, 3u);
    EXPECT_EQ(back.singleTurnOffset, 4u);
    EXPECT_EQ(chip->params[117], 4u);
}

}  // namespace
