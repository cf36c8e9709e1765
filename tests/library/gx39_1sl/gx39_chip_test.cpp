// The GX39 chip object on the stand-in BiSS layer over the simulated bus with simulated GX39
// chips: what travels on the link for each operation.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "library/gx39_1sl/gx39.h"
#include "library/gx_family/gx_master_register_test.h"
#include "library/gx_family/gx_param_lists.h"
#include "sim/biss/bus.h"
#include "sim/control_biss.h"
#include "sim/control_gx39.h"
#include "support/bus_biss.h"

namespace {

using test_support::BusBiss;

// BiSS registers of the word window and the access byte, as the stand-in logs them.
const std::string kWriteLow = "WriteSlaveRegister 0 0 92 ";
const std::string kWriteHigh = "WriteSlaveRegister 0 0 93 ";
const std::string kReadData = "ReadSlaveRegister 0 0 94 2";
const std::string kAccess = "SlaveRegister 0 0 97";

class GX39ChipTest : public ::testing::Test {
protected:
    GX39ChipTest() {
        sim_biss_reset();
        sim_gx_reset();
        gx39 = sim_gx39_attach_biss(0);
        chip = std::make_unique<GX39Class>(std::make_unique<BusBiss>(sim::biss::defaultBus(), link));
        chip->eOpen();
    }
    ~GX39ChipTest() override {
        chip.reset();
        sim_gx_reset();
        sim_biss_reset();
    }
    void select() {
        ASSERT_EQ(chip->eSetInterface(kGx39Ru4z, ""), 0);
        ASSERT_EQ(chip->eUseRevision(0x1031), 0);
    }
    /// Selected, with the image read from the chip.
    void selectAndRead() {
        select();
        ASSERT_EQ(chip->eReadParams(), 0);
    }
    std::uint16_t chipWord(std::uint16_t address) const {
        std::uint16_t v = 0;
        sim_gx_get_word(gx39, address, &v);
        return v;
    }
    std::uint32_t image(std::uint32_t address) const {
        std::uint32_t v = 0;
        chip->eGetRegister(address, &v);
        return v;
    }
    std::vector<std::string> calls(const std::string& prefix = "") const { return link->calls(prefix); }
    /// The window words written (value high-byte write) and read, in order, from the log.
    struct Traffic {
        std::vector<std::uint32_t> written;
        std::vector<std::uint32_t> read;
    };
    Traffic traffic() const {
        Traffic t;
        std::uint32_t address = 0;
        for (const std::string& e : link->log) {
            auto value = [&e](const std::string& prefix) { return std::stoul(e.substr(prefix.size())); };
            if (e.rfind(kWriteLow, 0) == 0) {
                address = (address & 0xFF00u) | value(kWriteLow);
            } else if (e.rfind(kWriteHigh, 0) == 0) {
                address = (address & 0x00FFu) | value(kWriteHigh) << 8;
            } else if (e.rfind("WriteSlaveRegister 0 0 95 ", 0) == 0) {
                t.written.push_back(address);
            } else if (e == kReadData) {
                t.read.push_back(address);
            }
        }
        return t;
    }

    std::shared_ptr<BusBiss::Shared> link = std::make_shared<BusBiss::Shared>();
    std::unique_ptr<GX39Class> chip;
    int gx39 = -1;
};

TEST_F(GX39ChipTest, RunsSendTheHighByteOnlyWhereItChanges) {
    select();
    std::int32_t values[3] = {};
    link->log.clear();
    ASSERT_EQ(chip->eReadRegister(0x0402, values, 3), 0);
    EXPECT_EQ(calls(kWriteHigh), std::vector<std::string>{kWriteHigh + "4"});
    EXPECT_EQ(calls(kWriteLow),
              (std::vector<std::string>{kWriteLow + "2", kWriteLow + "4", kWriteLow + "6"}));
    link->log.clear();
    sim_gx_set_word(gx39, 0x00FE, 0x1234);
    sim_gx_set_word(gx39, 0x0100, 0x5678);
    ASSERT_EQ(chip->eReadRegister(0x00FE, values, 2), 0);
    EXPECT_EQ(calls(kWriteHigh), (std::vector<std::string>{kWriteHigh + "0", kWriteHigh + "1"}));
    EXPECT_EQ(values[0], 0x1234);
    EXPECT_EQ(values[1], 0x5678);
    // Odd first addresses and runs past word 0xFFFE send nothing.
    link->log.clear();
    EXPECT_EQ(chip->eReadRegister(0x0401, values, 1), 6);
    EXPECT_EQ(chip->eWriteRegister(0x0401, values, 1), 6);
    EXPECT_EQ(chip->eReadRegister(0xFFFC, values, 3), 6);
    EXPECT_TRUE(link->log.empty());
}

TEST_F(GX39ChipTest, SelectingNoInterfaceOnlyDeselects) {
    // From none: the BiSS layer is told, and nothing else is sent.
    link->log.clear();
    ASSERT_EQ(chip->eSetInterface(kGx39None, ""), 0);
    EXPECT_EQ(link->log, std::vector<std::string>{"SetInterface 0 "});
    // From an adapter: its link is closed and the BiSS layer told once more; no link set-up.
    select();
    link->log.clear();
    ASSERT_EQ(chip->eSetInterface(kGx39None, ""), 0);
    EXPECT_EQ(link->log, (std::vector<std::string>{"SetInterface 0 ", "SetInterface 0 "}));
    std::int32_t selected = -1;
    chip->eGetInterface(&selected);
    EXPECT_EQ(selected, static_cast<std::int32_t>(kGx39None));
    // Selected again, the link is set up as before and the chip answers.
    link->log.clear();
    select();
    EXPECT_FALSE(calls("SetFrameParam").empty());
    sim_gx_set_word(gx39, 0x0016, 0x4321);
    std::int32_t value = 0;
    ASSERT_EQ(chip->eReadRegister(0x0016, &value, 1), 0);
    EXPECT_EQ(value, 0x4321);
}

TEST_F(GX39ChipTest, WordFortyTwoTravelsThroughItsOwnRegister) {
    select();
    link->log.clear();
    const std::int32_t code = 0x5A;
    ASSERT_EQ(chip->eWriteRegister(0x0042, &code, 1), 0);
    std::int32_t back = 0;
    ASSERT_EQ(chip->eReadRegister(0x0042, &back, 1), 0);
    EXPECT_EQ(back, 0x5A);
    EXPECT_EQ(chipWord(0x0042), 0x5A);
    EXPECT_EQ(calls("WriteSlaveRegister"), std::vector<std::string>{"Write" + kAccess + " 90"});
    EXPECT_EQ(calls("ReadSlaveRegister"), std::vector<std::string>{"Read" + kAccess + " 1"});
}

TEST_F(GX39ChipTest, IdentificationWordsAndTheSetUp) {
    select();
    std::uint16_t v = 0;
    ASSERT_EQ(chip->eReadSingleWord(0x0000, &v), 0);
    link->log.clear();
    ASSERT_EQ(chip->eSetRegister(0xE002, 0x1031, 1), 0);
    EXPECT_TRUE(link->log.empty());
    EXPECT_EQ(image(0xE002), 0x1031u);
    // A second set-up for the same mode sends nothing; a changed clock asks for one.
    ASSERT_EQ(chip->eReadSingleWord(0x0000, &v), 0);
    EXPECT_TRUE(calls("SetComParam").empty());
    ASSERT_EQ(chip->eSetConfig(kGx39ConfigBissClock, 5), 0);
    ASSERT_EQ(chip->eReadSingleWord(0x0000, &v), 0);
    EXPECT_EQ(calls("SetComParam 4 "), std::vector<std::string>{"SetComParam 4 5"});
    // Mode 2 read-back that differs: 11, the image keeps the new value.
    link->failCalls("ReadSlaveRegister 0 0 94", 0, 0);
    EXPECT_EQ(chip->eSetRegister(0x0016, 0x1111, 2), 0);
    sim_gx_refuse_register(gx39, 0x5F, 0, 1);
    EXPECT_EQ(chip->eSetRegister(0x0016, 0x2222, 2), 11);
    EXPECT_EQ(image(0x0016), 0x2222u);
}

TEST_F(GX39ChipTest, ScanFindsTheChips) {
    struct Case {
        std::vector<unsigned> ids;
        int result;
        std::uint32_t count;
    };
    // A position whose chip does not answer: up to position 2 the scan goes on past it (position 2
    // counts only when found), above position 2 it ends the scan.
    const Case cases[] = {{{0}, 0, 1},       {{0, 1}, 0, 2},    {{}, 13, 0},
                          {{0, 2, 3}, 0, 4}, {{0, 1, 3}, 0, 3}, {{0, 1, 2, 4}, 0, 3}};
    for (const Case& c : cases) {
        testing::Message ids;
        sim_biss_reset();
        for (const unsigned id : c.ids) {
            sim_gx39_attach_biss(id);
            ids << id << " ";
        }
        SCOPED_TRACE(ids);
        auto other = std::make_unique<GX39Class>(std::make_unique<BusBiss>(sim::biss::defaultBus()));
        other->eOpen();
        ASSERT_EQ(other->eSetInterface(kGx39Vo5z, ""), 0);
        ASSERT_EQ(other->eUseRevision(0x1031), 0);
        EXPECT_EQ(other->eReadParams(), c.result);
        std::uint32_t count = 9;
        other->eGetConfig(kGx39ConfigSlaveCount, &count);
        EXPECT_EQ(count, c.count);
        std::uint32_t addressed = 9;
        other->eGetConfig(kGx39ConfigSlaveIndex, &addressed);
        EXPECT_EQ(addressed, 0u);
    }
}

// A scan that ends on a word it could not read (the flag word 0x1A of the chip at position 0)
// gives the host's slave position back: the next parameter read reads the host's chip.
TEST_F(GX39ChipTest, AFailedScanLeavesTheHostsSlavePosition) {
    sim_biss_reset();
    sim_gx_reset();
    const int chips[] = {sim_gx39_attach_biss(0), sim_gx39_attach_biss(1)};
    sim_gx_set_word(chips[0], 0x0016, 0x1111);
    sim_gx_set_word(chips[1], 0x0016, 0x2222);
    select();
    ASSERT_EQ(chip->eSetConfig(kGx39ConfigSlaveIndex, 1), 0);
    link->failCalls("WriteSlaveRegister 0 0 92 26", BusBiss::kCommFailed);
    EXPECT_EQ(chip->eReadParams(), 13);  // no slave counted
    std::uint32_t position = 9;
    chip->eGetConfig(kGx39ConfigSlaveIndex, &position);
    EXPECT_EQ(position, 1u);
    link->fault = nullptr;
    ASSERT_EQ(chip->eReadParams(), 0);
    EXPECT_EQ(image(0x0016), 0x2222u);
    std::uint32_t count = 0;
    chip->eGetConfig(kGx39ConfigSlaveCount, &count);
    EXPECT_EQ(count, 2u);
}

TEST_F(GX39ChipTest, WriteParamsWritesTheBlocksButTheSkippedWords) {
    selectAndRead();
    link->log.clear();
    ASSERT_EQ(chip->eWriteParams(true), 0);
    std::vector<std::uint32_t> expected;
    for (const gx::GxBlock& b : gx::kParamBlocks) {
        for (std::uint32_t a = b.first; a < b.first + 2 * b.words; a += 2) {
            if (!gx::skippedOnWrite(a)) {
                expected.push_back(a);
            }
        }
    }
    const Traffic t = traffic();
    EXPECT_EQ(t.written, expected);
    const std::set<std::uint32_t> read(t.read.begin(), t.read.end());
    for (const std::uint32_t never : {0x0014u, 0x4000u}) {
        EXPECT_EQ(std::count(t.written.begin(), t.written.end(), never), 0);
    }
    EXPECT_EQ(read.count(0x4030), 0u);
    EXPECT_EQ(read.count(0x0026), 0u);  // verified through word 0x0020
    EXPECT_EQ(read.count(0x0016), 1u);
}

TEST_F(GX39ChipTest, ParameterSideEffects) {
    selectAndRead();
    link->log.clear();
    EXPECT_EQ(chip->eSetParam(206, 0, 0x10000, 0), 7);
    EXPECT_EQ(chip->eSetParam(206, 0, 0x1D31, 1), 0);
    EXPECT_TRUE(link->log.empty());
    std::uint32_t id = 0;
    chip->eGetParam(206, nullptr, &id);
    EXPECT_EQ(id, 0x1D31u);

    // Parameter 0 := 3 adjusts the words of the third operating mode in image and chip.
    ASSERT_EQ(chip->eSetRegister(0x0202, 0x01C5, 1), 0);
    ASSERT_EQ(chip->eSetParam(0, 0, 3, 1), 0);
    const std::pair<std::uint32_t, std::uint16_t> adjusted[] = {
        {0x0202, 0x0005}, {0x0700, 0x0000}, {0x070A, 0x0280}, {0x4006, 0x00E1}};
    for (const auto& [address, value] : adjusted) {
        EXPECT_EQ(image(address), value) << std::hex << address;
        EXPECT_EQ(chipWord(static_cast<std::uint16_t>(address)), value) << std::hex << address;
    }

    // Parameter 16 := 1 goes out as an SSI write; reads on BiSS are refused afterwards.
    link->log.clear();
    ASSERT_EQ(chip->eSetParam(16, 0, 1, 1), 0);
    EXPECT_EQ(calls("SetComParam 11 1"), std::vector<std::string>{"SetComParam 11 1"});
    EXPECT_EQ(traffic().written, std::vector<std::uint32_t>{0x0018});
    EXPECT_EQ(chip->eReadParam(21), 19);
}

// The register adjustments of the operating selection walked row by row: the image word as the
// selection before left it, set to 3 or away from 3 with write mode 1; a word that needs the
// change takes its new value in the image and on the chip, one that does not is not sent.
TEST_F(GX39ChipTest, RegisterAdjustmentsOfTheOperatingSelection) {
    selectAndRead();
    struct Case {
        std::uint32_t selection;  // parameter 0 set to this; the image word was stored under the other
        std::uint32_t word;
        std::uint16_t before;
        std::uint16_t after;
    };
    const Case cases[] = {
        {3, 0x0202, 0xE1C5, 0x0005},  // bits 6..8 set: w & 0x1E3F
        {3, 0x0202, 0xE03F, 0xE03F}, {3, 0x0202, 0x0100, 0x0000},
        {3, 0x0700, 0x00FC, 0x003C},  // bits 6..8 set: w & 0x3F
        {3, 0x070A, 0x1234, 0x1280},  // (w & 0x3FF) != 0x280: (w & 0xFC00) | 0x280
        {3, 0x070A, 0xFE80, 0xFE80}, {3, 0x070A, 0xFE81, 0xFE80},
        {3, 0x4006, 0x00E9, 0x00E1},                               // (w & 0x3FB) != 0xE1: (w & 0x04) | 0xE1
        {3, 0x4006, 0x00E1, 0x00E1}, {1, 0x0700, 0x0004, 0x00C4},  // (w & 0x1C3) != 0xC0: (w & 0x3C) | 0xC0
        {1, 0x4006, 0x00E5, 0x00E1},                               // (w & 0x377) != 0x61: (w & 0x88) | 0x61
        {1, 0x4006, 0x00E1, 0x00E1}, {1, 0x4006, 0xFCE1, 0xFCE1},
    };
    constexpr std::uint16_t kChipMark = 0x5A5A;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "selection " << c.selection << " word " << std::hex << c.word << " " << c.before);
        ASSERT_EQ(chip->eSetParam(0, 0, c.selection == 3 ? 1 : 3, 0), 0);
        ASSERT_EQ(chip->data().SetRegisterWord(c.word, c.before, false), 0);
        sim_gx_set_word(gx39, static_cast<std::uint16_t>(c.word), kChipMark);
        EXPECT_EQ(chip->eSetParam(0, 0, c.selection, 1), 0);
        EXPECT_EQ(image(c.word), c.after);
        EXPECT_EQ(chipWord(static_cast<std::uint16_t>(c.word)), c.after == c.before ? kChipMark : c.after);
    }
}

// A block read whose word the image corrects: the fifth word of a block (0x0008) is written back
// corrected and not reported; any other corrected word is reported (21) and left on the chip.
TEST_F(GX39ChipTest, CorrectedBlockWordsOnTheirWayIn) {
    struct Case {
        std::uint16_t word;
        std::uint16_t onChip;
        int result;
        std::uint16_t stored;
        bool writtenBack;
    };
    const Case cases[] = {
        {0x0008, 0x0000, 0, 0x0811, true},
        {0x000C, 0x0013, 21, 0x0003, false},
        {0x400A, 0x1234, 21, 0x0960, false},
    };
    select();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word);
        ASSERT_EQ(chip->eReadParams(), 0);
        sim_gx_set_word(gx39, c.word, c.onChip);
        EXPECT_EQ(chip->eReadParams(), c.result);
        EXPECT_EQ(image(c.word), c.stored);
        EXPECT_EQ(chipWord(c.word), c.writtenBack ? c.stored : c.onChip);
        sim_gx_set_word(gx39, c.word, c.stored);
    }
}

TEST_F(GX39ChipTest, AFailedWriteRestoresTheParameter) {
    selectAndRead();
    std::uint32_t before = 0;
    chip->eGetParam(12, nullptr, &before);
    link->failCalls("WriteSlaveRegister 0 0 95", 13, -1);
    EXPECT_EQ(chip->eSetParam(12, 0, before + 1, 1), 13);
    std::uint32_t after = 0;
    chip->eGetParam(12, nullptr, &after);
    EXPECT_EQ(after, before);
    link->fault = nullptr;
    sim_gx_refuse_register(gx39, 0x5F, 0, 1);  // the chip never takes the word: verify fails
    EXPECT_EQ(chip->eSetParam(12, 0, before + 1, 2), 11);
    chip->eGetParam(12, nullptr, &after);
    EXPECT_EQ(after, before);
}

// The preset offset (19: bits 9..0 of word 0x0022 above word 0x0020) and its companion (20: word
// 0x0026 above word 0x0024) go to the chip as the four words 0x0020..0x0026 together, whichever of
// the two is set; in mode 2 every word is read back, and a word the chip does not take gives 11
// with the old value back in the image.
TEST_F(GX39ChipTest, PresetOffsetAndItsCompanionTravelAsFourWords) {
    selectAndRead();
    constexpr std::uint16_t kGroup[] = {0x0020, 0x0022, 0x0024, 0x0026};
    struct Case {
        std::uint32_t param;
        std::uint32_t mode;
        int keptWord;  // a word the chip does not take, -1 none
        int result;
    };
    const Case cases[] = {{19, 1, -1, 0}, {20, 1, -1, 0},      {19, 2, -1, 0},
                          {20, 2, -1, 0}, {19, 2, 0x0026, 11}, {20, 2, 0x0020, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "parameter " << c.param << " mode " << c.mode << " kept " << c.keptWord);
        for (const std::uint16_t a : kGroup) {
            sim_gx_set_word(gx39, a, 0);
            sim_gx_keep_word(gx39, a, a == c.keptWord ? 1 : 0);
        }
        ASSERT_EQ(chip->eSetParam(19, 0, 0x1234567, 0), 0);
        ASSERT_EQ(chip->eSetParam(20, 0, 0xCAFEBABE, 0), 0);
        const std::uint32_t value = c.param == 19 ? 0x2ABCDEF : 0x89ABCDEF;
        EXPECT_EQ(chip->eSetParam(c.param, 0, value, c.mode), c.result);
        std::uint32_t now = 0;
        chip->eGetParam(c.param, nullptr, &now);
        EXPECT_EQ(now, c.result == 0 ? value : c.param == 19 ? 0x1234567u : 0xCAFEBABEu);
        if (c.result == 0) {
            // The new value in its own words, the other parameter's image value in the others.
            const std::uint16_t set19[] = {0xCDEF, 0x02AB, 0xBABE, 0xCAFE};
            const std::uint16_t set20[] = {0x4567, 0x0123, 0xCDEF, 0x89AB};
            for (std::size_t i = 0; i < 4; ++i) {
                EXPECT_EQ(chipWord(kGroup[i]), c.param == 19 ? set19[i] : set20[i]) << std::hex << kGroup[i];
            }
        }
        sim_gx_keep_word(gx39, static_cast<std::uint16_t>(c.keptWord < 0 ? 0 : c.keptWord), 0);
    }
}

// A chip answering in BiSS: the set-up and the read of word 0x42, nothing else. (The switch of
// a chip in SSI mode needs the SSI writes of a master: end to end.)
TEST_F(GX39ChipTest, SwitchToBissOnABissChip) {
    select();
    link->log.clear();
    std::int32_t switched = -1;
    EXPECT_EQ(chip->eSwitchToBiss(&switched), 0);
    EXPECT_EQ(switched, 0);
    for (const std::string& e : link->log) {
        EXPECT_TRUE(e.rfind("Set", 0) == 0 || e.rfind("GetFrameParam", 0) == 0 || e == "WriteMasterParams" ||
                    e == "Read" + kAccess + " 1")
            << e;
    }
    EXPECT_EQ(calls("Read" + kAccess).size(), 1u);
}

TEST_F(GX39ChipTest, VersionAgainstTheRevisionInUse) {
    ASSERT_EQ(chip->eSetInterface(kGx39Ru4z, ""), 0);
    sim_gx_set_word(gx39, 0xE002, 0x1032);
    EXPECT_EQ(chip->eReadVersion(), 0);  // no revision in use
    ASSERT_EQ(chip->eUseRevision(0x1031), 0);
    EXPECT_EQ(chip->eReadVersion(), 24);
    std::uint32_t revision = 0;
    EXPECT_EQ(chip->eGetParam(207, nullptr, &revision), 0);
    EXPECT_EQ(revision, 0x1032u);
    EXPECT_EQ(image(0xE000), 0x391Du);
}

TEST_F(GX39ChipTest, BissPositionFields) {
    // 12 multiturn bits, 2^18 steps (18 singleturn bits), 32 data bits, no extra field.
    sim_gx_set_word(gx39, 0x0018, 0x0003);
    sim_gx_set_word(gx39, 0x001C, 0x0000);
    sim_gx_set_word(gx39, 0x001E, 0x0004);
    sim_gx_set_word(gx39, 0x0028, 31);
    sim_gx_set_position(gx39, 0x2ABCD, 0xABC);
    sim_gx_set_flags(gx39, 1, 0, 0, 0);
    selectAndRead();
    std::int32_t mt = -1, st = -1, upper = -1, lower = -1, extra = -7;
    ASSERT_EQ(chip->eReadBissPosition(&mt, &st, &upper, &lower, &extra), 0);
    EXPECT_EQ(st, 0x2ABCD);
    EXPECT_EQ(mt, 0xABC);
    EXPECT_EQ(lower, 1);  // warning bit, sent active low
    EXPECT_EQ(upper, 0);  // error bit
    EXPECT_EQ(extra, -7);
    // Resolution 0: 26 singleturn bits. The chip changed behind the library's back, which decodes
    // it as the chip holds it once the host has read the parameters it changed (a value set in the
    // image alone would decode nothing).
    sim_gx_set_word(gx39, 0x001E, 0x0000);
    sim_gx_set_word(gx39, 0x0028, 39);
    sim_gx_set_position(gx39, 1u << 20, 0x123);
    ASSERT_EQ(chip->eReadParam(18), 0);
    ASSERT_EQ(chip->eReadParam(21), 0);
    ASSERT_EQ(chip->eReadBissPosition(&mt, &st, &upper, &lower, &extra), 0);
    EXPECT_EQ(st, 1 << 20);
    EXPECT_EQ(mt, 0x123);
    std::uint32_t preset = 0;
    ASSERT_EQ(chip->eCalcPresetValue(&preset), 0);
    EXPECT_EQ(preset, 0xFC00u);
}

TEST_F(GX39ChipTest, DynamicWordBesideThePositionReads) {
    selectAndRead();
    sim_gx_set_word(gx39, 0x0016, 0xBEEF);
    const std::uint32_t param = 12;  // word 0x0016
    ASSERT_EQ(chip->eSelectDynamicRegisters(&param, 1), 0);
    std::int32_t o[5] = {};
    auto positionRead = [&] {
        link->log.clear();
        EXPECT_EQ(chip->eReadBissPosition(&o[0], &o[1], &o[2], &o[3], &o[4]), 0);
        std::vector<std::string> slaveCalls;
        for (const std::string& e : link->log) {
            if (e.find("SlaveRegister") != std::string::npos) {
                slaveCalls.push_back(e);
            }
        }
        return slaveCalls;
    };
    for (int i = 0; i < 4; ++i) {
        positionRead();  // the first round writes the high byte too
    }
    using Calls = std::vector<std::string>;
    EXPECT_EQ(positionRead(), Calls{kWriteLow + "22"});
    EXPECT_EQ(positionRead(), Calls{});
    EXPECT_EQ(positionRead(), Calls{kReadData});
    EXPECT_EQ(positionRead(), Calls{kWriteLow + "22"});
    EXPECT_EQ(image(0x0016), 0xBEEFu);
    const std::uint32_t bad[] = {22, 300};
    EXPECT_EQ(chip->eSelectDynamicRegisters(bad, 2), 5);
    EXPECT_EQ(chip->data().dynamicRegisters(), std::set<std::uint32_t>{0x0042});
}

TEST_F(GX39ChipTest, EdsChecksumWithoutAnInterfaceChangesOnlyItsWord) {
    GX39Class alone(nullptr);
    std::vector<std::int32_t> before(gx::kImageWordCount);
    for (std::uint32_t a = 0; a < gx::kImageEnd; a += 2) {
        before[a / 2] = static_cast<std::int32_t>(alone.data().word(a));
    }
    ASSERT_EQ(alone.eCalculateEdsChecksum(), 0);
    for (std::uint32_t a = 0; a < gx::kImageEnd; a += 2) {
        EXPECT_EQ(alone.data().word(a), a == 0x4092 ? 0xD100 : before[a / 2]) << std::hex << a;
    }
}

TEST_F(GX39ChipTest, EdsChecksumCountsBothBytesOfEveryWord) {
    // Word k of 0x406A..0x4090 holds k + 1 in its high byte and 0x40 + k in its low byte, so
    // leaving out any word or either byte changes the sum: 210 + 1470 = 1680, less 0x2F, is 0x61
    // modulo 256.
    select();
    for (std::uint32_t k = 0; k < 20; ++k) {
        const auto word = static_cast<std::uint16_t>((k + 1) << 8 | (0x40 + k));
        ASSERT_EQ(chip->data().SetRegisterWord(0x406A + 2 * k, word, false), 0) << k;
    }
    ASSERT_EQ(chip->eCalculateEdsChecksum(), 0);
    EXPECT_EQ(image(0x4092), 0x6100u);
    EXPECT_EQ(chipWord(0x4092), 0x6100);
}

TEST_F(GX39ChipTest, TheMasterRegisterTestDecidesTheSelection) {
    test_gx::expectTheMasterRegisterTestDecidesTheSelection(*chip, *link, kGx39None, kGx39Ru4z);
}

}  // namespace
