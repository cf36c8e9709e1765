// The RV chip object's link: interface selection with the master checks, the frame set-ups and
// the slave detection, on the stand-in BiSS layer.
#include <string>
#include <vector>

#include "rv_chip_fixture.h"

namespace {

using test_support::RvChipTest;
using test_support::withoutLaterChannelLengthReads;
using Log = std::vector<std::string>;

/// The set-up of sensor frames over BiSS for one slave, up to the master registers.
Log sensorFrames(std::uint32_t freqs, std::uint32_t freqAgs) {
    // The caller compares logs entry by entry, so the order here counts as much as the values. The
    // read of frame parameter 1 follows its write at once, and the two frequency values are
    // printed in decimal.
    return {"SetComParam 11 0",
            "SetComParam 2 0",
            "SetFrameParam 0 1 67",
            "GetFrameParam 0 1",
            "SetFrameParam 0 0 20",
            "SetFrameParam 0 2 1",
            "SetComParam 4 " + std::to_string(freqs),
            "SetComParam 6 " + std::to_string(freqAgs)};
}

/// The same over SSI: Gray-coded 12-bit words without CRC.
Log ssiSensorFrames(std::uint32_t freqs, std::uint32_t freqAgs) {
    // Six entries against the eight over BiSS: communication parameter 2 becomes 2 instead of 0,
    // frame parameter 1 becomes 0 and is not read back, and frame parameter 2 is not set at all.
    return {"SetComParam 11 0",
            "SetComParam 2 2",
            "SetFrameParam 0 1 0",
            "SetFrameParam 0 0 12",
            "SetComParam 4 " + std::to_string(freqs),
            "SetComParam 6 " + std::to_string(freqAgs)};
}

// Register numbers appear in hexadecimal and values in decimal, so the 192 for E5 is 0xC0. E3 is
// the one register read back here.
Log masterRegisters() {
    return {"WriteMasterRegister E0 0",   "WriteMasterRegister E1 0", "WriteMasterRegister E2 0",
            "WriteMasterRegister E3 0",   "ReadMasterRegister E3",    "WriteMasterRegister E4 0",
            "WriteMasterRegister E5 192", "WriteMasterRegister E9 0"};
}

// Expects parameters 0 to 2 of each channel from `first` to 7 to be zeroed, channel by channel: a
// `first` of 1 gives 7 x 3 = 21 entries, and 8 or more gives an empty log.
Log unusedChannels(std::uint32_t first) {
    Log log;
    for (std::uint32_t c = first; c < 8; ++c) {
        for (int id = 0; id < 3; ++id) {
            log.push_back("SetFrameParam " + std::to_string(c) + " " + std::to_string(id) + " 0");
        }
    }
    return log;
}

// Keeps the parts in the order given. An empty part adds nothing, which lets a case without extra
// master registers pass `{}`.
Log concat(std::initializer_list<Log> parts) {
    Log all;
    for (const Log& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

class RvLink : public RvChipTest {};

TEST_F(RvLink, OpenSetsTheClockAndTakesTheFrameRate) {
    // The test itself calls nothing, so this log is what the fixture's set-up left. It holds no
    // write of parameter 6: the object reads that value from the link, and the sensor set-ups
    // below send the same 124 back.
    EXPECT_EQ(calls(), (Log{"Open", "SetComParam 3 1", "SetComParam 4 4", "GetComParam 6"}));
    EXPECT_EQ(chip->data().config(eRV_FREQ_AGS), 124u);
}

TEST_F(RvLink, SensorSetUpGoldenLogs) {
    // `extra` holds the master register writes that belong to one master version alone; they are
    // expected between the common registers and the zeroed channels.
    struct Case {
        std::uint32_t version;
        std::uint32_t revision;
        Log extra;
        ConfigBissEnum mode;
    };
    for (const Case& c :
         {Case{0x84, 1, {}, eConfigBissSensor},
          Case{0x43, 0, {"WriteMasterRegister EF 0", "WriteMasterRegister F5 0"}, eConfigBissSensor},
          Case{0x84, 1, {}, eConfigSsiSensor}}) {
        link->log.clear();
        // The second case uses the same mode as the first and still expects the full log, so a new
        // selection has to make the set-up due again. The log is cleared once more below to keep
        // the selection's own calls out of the comparison.
        ASSERT_EQ(select(c.version, c.revision), eRV_OK);
        chip->data().eSetCfgValue(eRV_FREQS, 3);
        link->log.clear();
        EXPECT_EQ(chip->ulConfigBiss(c.mode), 0u);
        const Log frames = c.mode == eConfigSsiSensor ? ssiSensorFrames(3, 124) : sensorFrames(3, 124);
        EXPECT_EQ(withoutLaterChannelLengthReads(calls()),
                  concat({frames, masterRegisters(), c.extra, unusedChannels(1), {"WriteMasterParams"}}))
            << c.version << " " << c.mode;
        // Set up once: the same mode again sends nothing.
        link->log.clear();
        EXPECT_EQ(chip->ulConfigBiss(c.mode), 0u);
        EXPECT_TRUE(calls().empty());
    }
}

TEST_F(RvLink, BankClearingOnAMasterOfVersion83) {
    // Revision 1 is needed here: the selection table below shows version 0x83 refused with
    // revision 0.
    ASSERT_EQ(select(0x83, 1), eRV_OK);
    chip->data().eSetCfgValue(eRV_FREQS, 2);
    link->log.clear();
    EXPECT_EQ(chip->ulConfigBiss(eConfigBissSensor), 0u);
    const Log log = calls();
    // Bank 0 in full: select, latch cleared, two passes over its 16 registers, release.
    Log bank0{"WriteMasterRegister C0 128", "ReadMasterRegister C0", "WriteMasterRegister F4 0",
              "ReadMasterRegister F4"};
    // Each pass writes and reads back registers 00 to 07 and then 40 to 47, and ends by setting F4
    // to 32. The first pass therefore runs with F4 at 0 and the second with F4 at 32.
    for (int pass = 0; pass < 2; ++pass) {
        for (const std::uint32_t base : {0x00u, 0x40u}) {
            for (std::uint32_t r = base; r < base + 8; ++r) {
                char reg[12];
                std::snprintf(reg, sizeof reg, "%02X", r);
                bank0.push_back(std::string("WriteMasterRegister ") + reg + " 0");
                bank0.push_back(std::string("ReadMasterRegister ") + reg);
            }
        }
        bank0.push_back("WriteMasterRegister F4 32");
        bank0.push_back("ReadMasterRegister F4");
    }
    // The release goes in reverse order of the selection: F4 back to 0 first, then the bank's own
    // register C0, each read back after its write.
    for (const char* last : {"F4", "C0"}) {
        bank0.push_back(std::string("WriteMasterRegister ") + last + " 0");
        bank0.push_back(std::string("ReadMasterRegister ") + last);
    }
    // Bank clearing follows the 8 frame entries and the 8 master register entries, so `start` is
    // 16. Bank 0 takes 4 + 2 x 34 + 4 = 76 entries, and the assertion keeps the iterators below
    // inside the log.
    const std::size_t start = sensorFrames(2, 124).size() + masterRegisters().size();
    ASSERT_GT(log.size(), start + bank0.size());
    EXPECT_EQ(Log(log.begin() + static_cast<std::ptrdiff_t>(start),
                  log.begin() + static_cast<std::ptrdiff_t>(start + bank0.size())),
              bank0);
    // The select registers lie four apart, from C0 for bank 0 to DC for bank 7. Writing 128
    // selects a bank and 0 releases it; a count of one each shows that no bank is skipped or
    // handled twice.
    for (std::uint32_t bank = 0; bank < 8; ++bank) {  // every bank selected and released
        char select[32];
        std::snprintf(select, sizeof select, "WriteMasterRegister %02X ", 0xC0 + 4 * bank);
        EXPECT_EQ(calls(std::string(select) + "128").size(), 1u) << bank;
        EXPECT_EQ(calls(std::string(select) + "0").size(), 1u) << bank;
    }
    // F4 must end at 0 after the last bank, and the EF write that version 0x43 gets must not
    // appear for this version.
    EXPECT_EQ(link->master[0xF4], 0u);
    EXPECT_EQ(calls("WriteMasterRegister EF").size(), 0u);
}

TEST_F(RvLink, RegisterAccessSetUpGoldenLog) {
    ASSERT_EQ(select(), eRV_OK);
    link->log.clear();
    EXPECT_EQ(chip->ulConfigBiss(eConfigRegisterAccess), 0u);
    // The later channels, none of which carries data, are left as they are.
    EXPECT_EQ(withoutLaterChannelLengthReads(calls()),
              (Log{"SetComParam 11 0", "SetFrameParam 0 1 0", "GetFrameParam 0 1", "SetFrameParam 0 0 64",
                   "SetFrameParam 1 0 0", "SetFrameParam 2 0 0", "SetFrameParam 1 1 0", "SetFrameParam 2 1 0",
                   "SetComParam 2 0", "WriteMasterParams"}));
    // A second request for the mode already set up must reach the link with no call at all, as
    // with the sensor modes.
    link->log.clear();
    EXPECT_EQ(chip->ulConfigBiss(eConfigRegisterAccess), 0u);
    EXPECT_TRUE(calls().empty());
}

TEST_F(RvLink, RegisterAccessFrameOnTheZi3v) {
    // One 64-bit channel however long the line; for chips sending SSI, whose writes ignore every
    // CDS, the frame spans their 12-bit words.
    struct Case {
        std::uint32_t slaves;
        std::uint32_t ssi;  // parameter 11
        std::uint32_t secondChannel;
    };
    // The last three cases trace the 12-bit words: 5 slaves need 60 bits and fit in the first
    // 64-bit channel, while 8 need 96 and so open a second channel of 64. Without SSI even 8
    // slaves leave the second channel at 0.
    for (const Case& c : {Case{1, 0, 0}, Case{3, 0, 0}, Case{4, 0, 0}, Case{8, 0, 0}, Case{3, 1, 0},
                          Case{5, 1, 0}, Case{8, 1, 64}}) {
        // Takes back the slave count the previous case left, so the parameter write and the
        // selection run with one slave. The case's own count is set only after the selection, and
        // the set-up must use that later value.
        chip->data().eSetCfgValue(eRV_SLAVECOUNT, 1);
        std::uint8_t first = 0;
        std::uint8_t count = 0;
        ASSERT_EQ(chip->data().eSetParam(eRV_PARAM_11, c.ssi, &first, &count), eRV_OK);
        ASSERT_EQ(select(0x84, 1, eRV_INTERFACE_ZI3V), eRV_OK);
        chip->data().eSetCfgValue(eRV_SLAVECOUNT, c.slaves);
        link->log.clear();
        EXPECT_EQ(chip->ulConfigBiss(eConfigRegisterAccess), 0u);
        EXPECT_EQ(withoutLaterChannelLengthReads(calls()),
                  (Log{"SetComParam 11 0", "SetFrameParam 0 1 0", "GetFrameParam 0 1", "SetFrameParam 0 0 64",
                       "SetFrameParam 1 0 " + std::to_string(c.secondChannel), "SetFrameParam 2 0 0",
                       "SetFrameParam 1 1 0", "SetFrameParam 2 1 0",
                       "SetComParam 2 " + std::to_string(c.ssi != 0 ? 2 : 0), "WriteMasterParams"}))
            << c.slaves << " slaves, SSI " << c.ssi;
    }
}

TEST_F(RvLink, AFailedSetUpIsRepeatedWhole) {
    ASSERT_EQ(select(), eRV_OK);
    // WriteMasterParams is the last step of the set-up, so everything before it has already been
    // sent when it fails. The link's code 12 comes back unchanged, and the set-up must not count
    // as done: the next call has to send the frame parameters again.
    failCalls("WriteMasterParams", 12);
    EXPECT_EQ(chip->ulConfigBiss(eConfigRegisterAccess), 12u);
    link->log.clear();
    EXPECT_EQ(chip->ulConfigBiss(eConfigRegisterAccess), 0u);
    EXPECT_EQ(calls("SetFrameParam 0 0 64").size(), 1u);
    // A frame rate the link refuses fails the sensor set-up before any frame is read.
    chip->data().eSetCfgValue(eRV_FREQ_AGS, 200);
    // Unlike ulConfigBiss, which hands the link's number through, eReadSens turns the 7 into
    // eRV_COMM_FAILED. The pending flag stays at 1, so the set-up is still due for a later access.
    failCalls("SetComParam 6 200", 7);
    std::uint32_t position = 0;
    std::uint32_t status = 0;
    link->log.clear();
    EXPECT_EQ(chip->eReadSens(&position, &status), eRV_COMM_FAILED);
    EXPECT_TRUE(calls("ReadSCD").empty());
    EXPECT_EQ(chip->data().internal(eConfigPending), 1u);
}

// One row of the master rules. `storedRevision` is what the configuration holds after the
// selection and can differ from the revision the master reports; `brokenTest` makes one write of
// the register test fail.
struct Selection {
    std::uint32_t version;
    std::uint32_t revision;
    bool brokenTest;
    RV_ErrorEnum result;
    std::uint32_t storedRevision;
};

class RvSelection : public RvChipTest, public ::testing::WithParamInterface<Selection> {};

TEST_P(RvSelection, MasterRules) {
    const Selection& s = GetParam();
    if (s.brokenTest) {
        // The hook sees the text of each call; a nonzero result fails that call with this code and
        // 0 lets it through.
        link->fault = [](const std::string& call) { return call == "WriteMasterRegister E2 17" ? 8 : 0; };
    }
    EXPECT_EQ(select(s.version, s.revision), s.result);
    // Version and revision are stored even when the master is refused, so a caller can still see
    // what was found.
    EXPECT_EQ(chip->data().config(eRV_MASTERVER), s.version);
    EXPECT_EQ(chip->data().config(eRV_MASTERREV), s.storedRevision);
    // A refused master must leave both the object and the link without an interface; if only one
    // of them let go, later calls would work on differing states.
    const RV_InterfaceEnum expected = s.result == eRV_OK ? eRV_INTERFACE_RU4Z : eRV_INTERFACE_NONE;
    EXPECT_EQ(chip->currentInterface(), expected);
    EXPECT_EQ(link->interfaceNumber, static_cast<std::uint32_t>(expected));
}

// Version 0x83 passes with revision 1 only, and 0x43 and 0xFF reporting revision 0 are stored as
// revision 1. The last row has an accepted version, so its error can come from the failed test
// write alone.
INSTANTIATE_TEST_SUITE_P(Table, RvSelection,
                         ::testing::Values(Selection{0x84, 0, false, eRV_OK, 0},
                                           Selection{0x83, 1, false, eRV_OK, 1},
                                           Selection{0x83, 0, false, eRV_MASTER_NOT_SUPPORTED, 0},
                                           Selection{0x43, 0, false, eRV_OK, 1},
                                           Selection{0x82, 0, false, eRV_MASTER_NOT_SUPPORTED, 0},
                                           Selection{0, 0, false, eRV_INTERFACE_NOT_FOUND, 0},
                                           Selection{0xFF, 0, false, eRV_OK, 1},
                                           Selection{0x84, 0, true, eRV_MASTER_COMM_FAILED, 0}));

TEST_F(RvLink, AFailedSelectionFollowsTheLinkAndDeselectingStopsAccess) {
    ASSERT_EQ(select(), eRV_OK);
    // The stand-in releases its adapter on any failed selection; the object follows it.
    failCalls("SetInterface 3", 4);
    EXPECT_EQ(chip->eSetInterface(static_cast<RV_InterfaceEnum>(3), ""), eRV_COMM_FAILED);
    EXPECT_EQ(chip->currentInterface(), static_cast<RV_InterfaceEnum>(link->interfaceNumber));
    EXPECT_EQ(chip->eSetInterface(eRV_INTERFACE_NONE, ""), eRV_OK);
    std::uint32_t v = 0;
    EXPECT_EQ(chip->eReadStatus(), eRV_NO_INTERFACE);
    EXPECT_EQ(chip->eInitialize(), eRV_NO_INTERFACE);
    // Without an interface a parameter can still be changed in the image; only the write to the
    // chip is refused.
    EXPECT_EQ(chip->eSetParam(eRV_PARAM_1, 3, eRV_WRITE_IMAGE), eRV_OK);
    EXPECT_EQ(chip->eSetParam(eRV_PARAM_1, 3, eRV_WRITE_CHIP), eRV_NO_INTERFACE);
    EXPECT_EQ(chip->eReadRegister(0, &v, &v), eRV_NO_INTERFACE);
}

TEST_F(RvLink, InitializeCountsTheAnsweringSlaves) {
    for (const RV_InterfaceEnum adapter : {eRV_INTERFACE_RU4Z, eRV_INTERFACE_ZI3V}) {
        for (const std::uint8_t count : {0, 1, 3, 8}) {
            sim::biss::Bus local;
            for (std::uint8_t id = 0; id < count; ++id) {
                local.attach(id);
            }
            auto shared = std::make_shared<test_support::BusBiss::Shared>();
            // Each case builds its own object on its own bus instead of using the fixture's. The
            // object takes ownership of the layer, so the log is reached through `shared`, which
            // both sides hold.
            RVClass c(std::make_unique<test_support::BusBiss>(local, shared));
            c.eOpen();
            ASSERT_EQ(c.eSetInterface(adapter, ""), eRV_OK);
            shared->log.clear();
            EXPECT_EQ(c.eInitialize(), eRV_OK);
            EXPECT_EQ(c.data().config(eRV_SLAVECOUNT), count);
            // Each slave is asked once, up to the first that no slave takes, where the line ends
            // with nothing more sent.
            Log asked;
            // With 3 slaves the ids 0 to 3 are asked, the last one in vain; with 8 the second
            // condition ends the list at id 7. With none, id 0 is still asked once, and
            // initializing succeeds with a count of 0.
            for (std::uint32_t id = 0; id <= count && id < 8; ++id) {
                asked.push_back("ReadSlaveRegister 0 " + std::to_string(id) + " 6 1");
            }
            EXPECT_EQ(shared->calls("ReadSlaveRegister"), asked)
                << adapter << ", " << int{count} << " slaves";
        }
    }
}

}  // namespace
