// The GX29 chip object's version read, slave detection, switch to BiSS and dynamic register words
// on the stand-in BiSS layer: the register transfers they make and what they decide.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "library/gx29_1sl/gx29_bus_fixture.h"
#include "library/gx_family/gx_slave_detection.h"

namespace {

using Calls = test_support::Calls;
using GX29Version = test_support::GX29BusTest;

TEST_F(GX29Version, VersionReadDecidesTheAccess) {
    select();
    ASSERT_EQ(chip->eReadVersion(), 0);
    EXPECT_EQ(transfers(), (Calls{"W 77 E0", "R 76 1", "R 76 1", "W 40 18", "R 10 2", "W 40 10", "R 00 4"}));
    EXPECT_TRUE(chip->bankAccess());
    EXPECT_EQ(chip->selectedBank(), 16);
    EXPECT_FALSE(chip->i2cBridge());

    // A chip refusing register 0x77 gives its identity at register 0x48; window access stays.
    sim_gx_set_bank_capable(gx, 0);
    link->log.clear();
    ASSERT_EQ(chip->eReadVersion(), 0);
    EXPECT_EQ(transfers(), (Calls{"W 77 E0", "R 48 4"}));
    EXPECT_FALSE(chip->bankAccess());
    std::int32_t id = 0;
    chip->eGetRegister(0xE000, &id);
    EXPECT_EQ(id, SIM_GX29_ID);

    // Nothing is decided from a failed read.
    sim_gx_set_bank_capable(gx, 1);
    link->failCalls("ReadSlaveRegister 0 0 118", 14, 1);
    EXPECT_EQ(chip->eReadVersion(), 14);
    EXPECT_FALSE(chip->bankAccess());
}

TEST_F(GX29Version, SlaveDetection) {
    struct Case {
        const char* name;
        std::vector<unsigned> gx29;    // slave ids with a GX29
        std::vector<unsigned> others;  // slave ids with another slave
        std::uint32_t count;
        std::vector<unsigned> unreached = {};  // GX29 slave ids past the end of the count
    };
    const Case cases[] = {
        {"one GX29", {0}, {}, 1},
        {"none", {}, {}, 0},
        {"another slave, then a GX29", {1}, {0}, 2},
        {"a gap", {0, 2}, {}, 3},
        // A chip that does not answer the probe: at indexes 0..2 the count goes on past it, and
        // index 2 counts only when found; above index 2 it ends the count.
        {"no chip at index 1", {0, 2, 3}, {}, 4},
        {"no chip at index 2", {0, 1, 3}, {}, 3},
        {"no chip at index 3", {0, 1, 2, 4}, {}, 3, {4}},
    };
    for (const Case& c : cases) {
        sim_biss_reset();
        sim_gx_reset();
        for (const unsigned id : c.gx29) {
            sim_gx29_attach_biss(id);
        }
        for (const unsigned id : c.others) {
            sim_biss_attach_slave(id);
        }
        select();
        ASSERT_EQ(chip->eSetConfig(kGx29ConfigSlaveIndex, 1), 0);
        EXPECT_EQ(chip->vDetectSlaves(), 0) << c.name;
        std::uint32_t value = 0;
        chip->eGetConfig(kGx29ConfigSlaveCount, &value);
        EXPECT_EQ(value, c.count) << c.name;
        EXPECT_EQ(chip->slaveCount(), c.count) << c.name;
        chip->eGetConfig(kGx29ConfigSlaveIndex, &value);
        EXPECT_EQ(value, 1u) << c.name;
        for (const unsigned id : c.gx29) {
            const bool reached = std::count(c.unreached.begin(), c.unreached.end(), id) == 0;
            EXPECT_EQ(chip->slaveRecords().chipFlag[id], reached ? 1 : 0) << c.name;
            EXPECT_EQ(chip->slaveRecords().enableMarker[id], reached ? gx::kAccessCode : 0) << c.name;
        }
    }
    // The slave index comes back also when a word read ends the detection; the chip object's count
    // is the slaves counted before it, as configuration value 3 says.
    select();
    link->failCalls("WriteSlaveRegister 0 0 92 26", 12, 1);
    EXPECT_NE(chip->vDetectSlaves(), 0);
    std::uint32_t index = 0;
    chip->eGetConfig(kGx29ConfigSlaveIndex, &index);
    EXPECT_EQ(index, 1u);
    std::uint32_t counted = 9;
    chip->eGetConfig(kGx29ConfigSlaveCount, &counted);
    EXPECT_EQ(counted, 0u);
    EXPECT_EQ(chip->slaveCount(), 0u);
}

TEST(GX29SlaveCount, TrimmedByTheFoundFlags) {
    struct Case {
        std::uint32_t probed;
        std::array<bool, 8> found;
        std::uint32_t count;
        std::vector<unsigned> unreached = {};  // GX29 slave ids past the end of the count
    };
    const Case cases[] = {
        {3, {true, false, false}, 1},
        {3, {false, false, false}, 0},
        {3, {true, true, false}, 2},
        {4, {true, true, true, true}, 4},
        {1, {true}, 1},
        {0, {}, 0},
        {2, {false, false}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gx::trimSlaveCount(c.probed, c.found), c.count) << c.probed;
    }
}

TEST_F(GX29Version, SwitchToBiss) {
    struct Case {
        const char* name;
        std::vector<std::string> failing;  // register reads that fail once, in order
        unsigned configurationError;
        int result;
        int switched;
        bool modeWordWritten;
    };
    const Case cases[] = {
        {"chip in BiSS", {}, 0, 0, 0, false},
        {"switched by the command", {"ReadSlaveRegister 0 0 97"}, 0, 0, 1, false},
        {"mode word written", {"ReadSlaveRegister 0 0 97", "ReadSlaveRegister 0 0 94"}, 0, 0, 1, true},
        {"configuration error", {"ReadSlaveRegister 0 0 97"}, 1, 27, 0, false},
    };
    for (const Case& c : cases) {
        select();
        sim_gx_set_word(gx, 0x0018, 0x0045);
        sim_gx_set_configuration_error(gx, c.configurationError);
        auto left = std::make_shared<std::vector<std::string>>(c.failing);
        link->fault = [left](const std::string& call) {
            if (!left->empty() && call.rfind(left->front(), 0) == 0) {
                left->erase(left->begin());
                return 14;
            }
            return 0;
        };
        std::int32_t switched = -1;
        EXPECT_EQ(chip->eSwitchToBiss(&switched), c.result) << c.name;
        EXPECT_EQ(switched, c.switched) << c.name;
        const Calls command = {"W 77 C1"};
        const Calls all = transfers();
        EXPECT_EQ(std::count(all.begin(), all.end(), "W 77 C1"), c.switched || c.result ? 1 : 0) << c.name;
        EXPECT_EQ(link->calls("SetComParam 11 1").empty(), c.failing.empty()) << c.name;  // SSI writes
        EXPECT_EQ(chipWord(0x0018), c.modeWordWritten ? 0 : 0x0045) << c.name;
        link->fault = nullptr;
    }
}

// The monitoring word sets walked whole: every word of an operation's set but the ones it does not
// store goes from the chip into the image, and no other word of the image changes.
TEST_F(GX29Version, MonitoringWordSets) {
    ASSERT_EQ(chip->eUseRevision(0x9041), 0);
    select();
    struct Case {
        const char* name;
        int (GX29Class::*read)();
        std::vector<std::uint32_t> stored;
    };
    const Case cases[] = {
        {"status and faults", &GX29Class::eReadStatusAndFaults, {0x010E, 0x0110, 0x0112, 0x0114}},
        {"temperature", &GX29Class::eReadTemperature, {0x4068}},
        {"residue and maximum values",
         &GX29Class::eReadResidueAndMaximumValues,
         {0x404E, 0x4050, 0x4052, 0x4054, 0x4058, 0x405A, 0x405C, 0x405E, 0x4060, 0x4062, 0x4064, 0x4066}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Words around every set hold values of their own on the chip.
        for (std::uint32_t a = 0x0100; a < 0x0120; a += 2) {
            sim_gx_set_word(gx, static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(0x0800 | a));
        }
        for (std::uint32_t a = 0x4040; a < 0x4070; a += 2) {
            sim_gx_set_word(gx, static_cast<std::uint16_t>(a),
                            static_cast<std::uint16_t>(0x0800 | (a & 0xFF)));
        }
        std::vector<std::uint16_t> before(gx::kImageWordCount);
        for (std::uint32_t a = 0; a < gx::kImageEnd; a += 2) {
            before[a / 2] = chip->data().word(a);
        }
        ASSERT_EQ((chip.get()->*c.read)(), 0);
        for (std::uint32_t a = 0; a < gx::kImageEnd; a += 2) {
            const bool stored = std::count(c.stored.begin(), c.stored.end(), a) != 0;
            ASSERT_EQ(chip->data().word(a), stored ? chipWord(static_cast<std::uint16_t>(a)) : before[a / 2])
                << std::hex << a;
        }
    }
}

TEST_F(GX29Version, DynamicRegisters) {
    ASSERT_EQ(chip->eUseRevision(0x9041), 0);
    select();
    const std::int32_t params[] = {46, 400};
    EXPECT_EQ(chip->eSelectDynamicRegisters(params, 2), 5);
    std::uint32_t lowest = 0;
    std::uint32_t words = 0;
    ASSERT_EQ(chip->data().GetParamInfo(46, &lowest, &words), 0);
    EXPECT_EQ(chip->data().dynamicRegisters().size(), words);
    const std::int32_t three[] = {46, 28, 34};
    ASSERT_EQ(chip->eSelectDynamicRegisters(three, 3), 0);
    const auto selected = chip->data().dynamicRegisters();
    for (const std::uint32_t a : selected) {
        sim_gx_set_word(gx, static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(a & 0x00FF));
    }
    for (int round = 0; round < 2; ++round) {
        link->log.clear();
        ASSERT_EQ(chip->eReadDynamicRegisters(), 0);
        EXPECT_EQ(link->calls("ReadSlaveRegister").size(), selected.size());  // every word once
    }
    for (const std::uint32_t a : selected) {
        std::int32_t image = -1;
        chip->eGetRegister(a, &image);
        EXPECT_EQ(image, static_cast<std::int32_t>(a & 0x00FF)) << std::hex << a;
    }
}

}  // namespace
