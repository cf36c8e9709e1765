// GX29 positions over BiSS: the decoding of the chip's data, the position read with its step of
// the dynamic register read, and the preset, on the stand-in BiSS layer over the simulated bus.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "library/gx29_1sl/gx29.h"
#include "library/gx29_1sl/gx29_position.h"
#include "sim/biss/bus.h"
#include "sim/control_gx29.h"
#include "support/bus_biss.h"
#include "support/fake_time_source.h"

namespace {

using test_support::BusBiss;

// The decoded fields are compared with this sentinel to tell an output that was never written from
// one that was written as 0, so it must differ from all the field values expected in the tests.
constexpr int kUnset = -7;

// Each case packs its fields into one 64-bit value by shifts and lists all seven outputs, so a
// layout is checked both for where it finds a field and for which outputs it leaves alone.
TEST(GX29PositionDecode, FieldsByFrameLayout) {
    struct Case {
        const char* name;
        gx29::FrameLayout layout;
        std::uint64_t value;
        // p1 .. p7; kUnset: not written
        int expected[7];
    };
    // Both values have their top bit set (bit 25 here, bit 11 in p1), so a field cut one bit short
    // gives a wrong result instead of passing by chance.
    const std::uint64_t p2 = 0x2ABCDEF;  // 26 bits
    const std::uint64_t p1 = 0xA5C;      // 12 bits
    // In the first case bit 0 gives p4 = 1 and bit 1 gives p3 = 0, the singleturn starts at bit 2
    // and the multiturn at bit 28. The multiturn therefore crosses the 32-bit border: its low
    // digit 0xC lies in the low word and 0xA5 in the high word.
    const Case cases[] = {
        {"34 = 3, 43 = 0",
         {false, 0, false, 26, 12},
         1 | (p2 << 2) | (p1 << 28),
         {0xA5C, 0x2ABCDEF, 0, 1, kUnset, kUnset, kUnset}},
        {"41 set: the 6-bit field first",
         {false, 0, true, 26, 12},
         0x2B | (2 << 6) | (p2 << 8) | (p1 << 34),
         {0xA5C, 0x2ABCDEF, 1, 0, 0x2B, kUnset, kUnset}},
        {"38 set: singleturn from bit 0",
         {true, 2, true, 26, 12},
         p2 | (p1 << 26),
         {0xA5C, 0x2ABCDEF, kUnset, kUnset, kUnset, kUnset, kUnset}},
        {"40 = 2 after the 6-bit field",
         {false, 2, true, 26, 12},
         0x11 | (0xCA << 6) | (3 << 12) | (p2 << 14),
         {0, 0x2ABCDEF, 1, 1, 0x11, 1, 0xCA}},
        {"40 = 1",
         {false, 1, false, 12, 4},
         1 | (0 << 1) | (1 << 2) | (0xFFF << 3) | (0x9ull << 15),
         {9, 0xFFF, 1, 0, kUnset, 1, kUnset}},
        {"multiturn of 36 bits: its low 32",
         {true, 0, false, 4, 36},
         0x5 | (0xF12345678ull << 4),
         {0x12345678, 5, kUnset, kUnset, kUnset, kUnset, kUnset}},
    };
    for (const Case& c : cases) {
        int out[7] = {kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset};
        // The decoder takes the high word first, then the low word.
        gx29::decodeBissPosition(static_cast<std::uint32_t>(c.value >> 32),
                                 static_cast<std::uint32_t>(c.value), c.layout,
                                 {&out[0], &out[1], &out[2], &out[3], &out[4], &out[5], &out[6]});
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(out[i], c.expected[i]) << c.name << ": p" << i + 1;
        }
    }
}

class GX29PositionsTest : public ::testing::Test {
protected:
    // Both simulators are reset before the chip is attached, so nothing carries over from an
    // earlier test. The speed is set to 0 so that the position stands still until a test turns it.
    void SetUp() override {
        sim::biss::defaultBus().reset();
        sim_gx_reset();
        simChip = sim_gx29_attach_biss(0);
        ASSERT_GE(simChip, 0);
        sim_gx_set_speed(simChip, 0);
        // The link is shared between the fixture and the BusBiss that moves into the chip object,
        // which lets a test read the call log and plant failures afterwards.
        link = std::make_shared<BusBiss::Shared>();
        chip = std::make_unique<GX29Class>(std::make_unique<BusBiss>(sim::biss::defaultBus(), link));
        ASSERT_EQ(chip->eOpen(), 0);
        ASSERT_EQ(chip->eUseRevision(0x9041), 0);
        ASSERT_EQ(chip->eSetInterface(kGx29Ru4z, ""), 0);
        // The image holds the chip's frame too (12 multiturn bits, 2^26 steps, 40 data bits), which
        // decodes nothing: the handle counted no line, so its first position read reads the chip's
        // frame and resolution words from the chip.
        ASSERT_EQ(chip->eSetParam(34, 0, 3, 0), 0);
        ASSERT_EQ(chip->eSetParam(46, 0, 39, 0), 0);
        // Calls made during set-up must not count in the checks of a test.
        link->log.clear();
    }

    std::vector<std::string> registerTraffic() const {
        std::vector<std::string> out;
        for (const std::string& entry : link->log) {
            if (entry.find("SlaveRegister") != std::string::npos) {
                out.push_back(entry);
            }
        }
        return out;
    }
    // The arguments swap places here: this helper takes the singleturn first, while
    // eReadBissPosition takes the multiturn first. The last three outputs are not wanted and are
    // passed as null.
    int position(int* singleturn, int* multiturn) {
        int upper = kUnset;
        int lower = kUnset;
        return chip->eReadBissPosition(multiturn, singleturn, &upper, &lower, nullptr, nullptr, nullptr);
    }

    // Members are destroyed in reverse order, so the fake time source outlives the chip object.
    test_support::FakeTimeSource time;
    int simChip = -1;
    std::shared_ptr<BusBiss::Shared> link;
    std::unique_ptr<GX29Class> chip;
};

TEST_F(GX29PositionsTest, PositionsFollowTheChip) {
    int st = 0;
    int mt = 0;
    sim_gx_set_position(simChip, 0x123456, 0x9AB);
    ASSERT_EQ(position(&st, &mt), 0);
    EXPECT_EQ(st, 0x123456);
    EXPECT_EQ(mt, 0x9AB);
    // A turning position: every frame moves it on.
    sim_gx_set_speed(simChip, 1000);
    ASSERT_EQ(position(&st, &mt), 0);
    std::uint32_t now = 0;
    std::uint32_t turns = 0;
    sim_gx_get_position(simChip, &now, &turns);
    // The simulator is asked after the read, so equality shows that the call returned the position
    // of its latest frame and not an older one.
    EXPECT_EQ(static_cast<std::uint32_t>(st), now);
    EXPECT_EQ(static_cast<std::uint32_t>(mt), turns);

    // Interface, slave and frame failures.
    link->failCalls("ReadSCD", 15);
    // The interface's own code 15 does not come through; the caller sees 13, the same code as for
    // a slave index that is not on the line.
    EXPECT_EQ(position(&st, &mt), 13);
    ASSERT_EQ(chip->eSetConfig(kGx29ConfigSlaveIndex, 1), 0);
    EXPECT_EQ(position(&st, &mt), 13);
}

TEST_F(GX29PositionsTest, ASlaveIndexAtOrBeyondTheSlaveCountReadsNoFrame) {
    // One slave on the line. A frame read, were it made, would fail with its own code 8.
    for (const std::uint32_t index : {1u, 2u, 8u}) {
        SCOPED_TRACE(index);
        ASSERT_EQ(chip->eSetConfig(kGx29ConfigSlaveIndex, index), 0);
        link->failCalls("ReadSCD", 8, -1);
        link->log.clear();
        int st = kUnset;
        int mt = kUnset;
        EXPECT_EQ(position(&st, &mt), 13);
        // The planted failure would give another code, and the empty call list confirms that the
        // index is refused before a frame is requested. The outputs then keep their sentinel.
        EXPECT_TRUE(link->calls("ReadSCD").empty());
        EXPECT_EQ(st, kUnset);
        EXPECT_EQ(mt, kUnset);
    }
}

TEST_F(GX29PositionsTest, WindowAccessStoresTheDynamicWordEveryFourthAndThenEveryThirdRead) {
    // Parameter 33 is the whole word 0x0016.
    std::uint32_t first = 0;
    chip->data().GetParamInfo(33, &first, nullptr);
    ASSERT_EQ(chip->data().AddDynamicParam(33), 0);
    int st = 0;
    int mt = 0;
    std::vector<int> storedAt;
    for (int call = 1; call <= 10; ++call) {
        // The chip's word gets a different value before each read, 0x0101 up to 0x010A, so a store
        // always shows as a change against this copy.
        const std::uint16_t before = chip->data().word(first);
        sim_gx_set_word(simChip, static_cast<std::uint16_t>(first),
                        static_cast<std::uint16_t>(0x0100 + call));
        ASSERT_EQ(position(&st, &mt), 0);
        if (chip->data().word(first) != before) {
            storedAt.push_back(call);
        }
    }
    EXPECT_EQ(storedAt, (std::vector<int>{4, 7, 10}));
}

TEST_F(GX29PositionsTest, BankAccessStoresOnEveryRead) {
    ASSERT_EQ(chip->eSetConfig(kGx29ConfigBankAccess, 1), 0);
    ASSERT_EQ(chip->data().AddDynamicParam(33), 0);
    std::uint32_t first = 0;
    chip->data().GetParamInfo(33, &first, nullptr);
    int st = 0;
    int mt = 0;
    for (int call = 1; call <= 3; ++call) {
        sim_gx_set_word(simChip, static_cast<std::uint16_t>(first),
                        static_cast<std::uint16_t>(0x0200 + call));
        ASSERT_EQ(position(&st, &mt), 0);
        EXPECT_EQ(chip->data().word(first), 0x0200 + call);
        // The first read may still select the bank and set up the position read. Clearing the log
        // after it limits the checks below to the second and third reads.
        if (call == 1) {
            link->log.clear();
        }
    }
    // The bank stays selected and the position set-up is not redone between reads.
    EXPECT_TRUE(link->calls("WriteSlaveRegister 0 0 64").empty());
    EXPECT_TRUE(link->calls("WriteMasterParams").empty());
    EXPECT_TRUE(link->calls("SetFrameParam").empty());
}

TEST_F(GX29PositionsTest, PresetFromTheSingleturnField) {
    int preset = -1;
    sim_gx_set_position(simChip, 1u << 20, 0);
    ASSERT_EQ(chip->eCalcPresetValue(&preset), 0);
    // The preset is the distance to a full turn of 2^26 steps, without its low 10 bits: 2^26 -
    // 2^20 = 0x3F00000, and shifted right by 10 that is 0xFC00.
    EXPECT_EQ(preset, 0xFC00);
    ASSERT_EQ(chip->eSetInterface(kGx29None, ""), 0);
    EXPECT_EQ(chip->eCalcPresetValue(&preset), 18);
}

}  // namespace
