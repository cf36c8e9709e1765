// The RV16 chip object's BiSS connection, interface selection, master checks, frame set-ups and
// slave detection.
#include <gtest/gtest.h>

#include "library/rv16_1sl/chip_fixture.h"

namespace {

using test_support::BusBiss;
using test_support::ChipTest;
using test_support::withoutLaterChannelLengthReads;

TEST(Rv16Interfaces, NumbersConvertBothWaysAndUnknownOnesMeanNone) {
    // Interfaces 1 to 3 correspond to 4 to 6 on the BiSS side. The entries 4 and 7 show that this
    // is not a plain addition of 3: a number outside the known ones gives 0 and never an unrelated
    // interface.
    const std::pair<std::uint32_t, std::uint32_t> rv16ToBiss[] = {{0, 0}, {1, 4}, {2, 5},
                                                                  {3, 6}, {4, 0}, {7, 0}};
    for (const auto& [rv16, biss] : rv16ToBiss) {
        EXPECT_EQ(RV16::eConvertRv16Interface(rv16), biss) << rv16;
    }
    const std::pair<std::uint32_t, RV16_InterfaceEnum> bissToRv16[] = {
        {0, eRV16_INTERFACE_NONE}, {4, eRV16_INTERFACE_ZI3V}, {5, eRV16_INTERFACE_RU4Z},
        {6, eRV16_INTERFACE_VO5Z}, {1, eRV16_INTERFACE_NONE}, {7, eRV16_INTERFACE_NONE}};
    for (const auto& [biss, rv16] : bissToRv16) {
        EXPECT_EQ(RV16::eConvertBiSSInterface(biss), rv16) << biss;
    }
    EXPECT_EQ(RV16::maxNumberSlavesOfDevice(eRV16_INTERFACE_ZI3V), 3);
    EXPECT_EQ(RV16::maxNumberSlavesOfDevice(eRV16_INTERFACE_RU4Z), 8);
    // Eight is also the answer when no interface is selected, so a caller gets a usable upper
    // limit in that state too.
    EXPECT_EQ(RV16::maxNumberSlavesOfDevice(eRV16_INTERFACE_NONE), 8);
}

TEST(Rv16Probes, ReportWhetherALibraryLoads) {
    // The C library's file name ties this check to Linux with glibc, where it can be loaded
    // without any adapter driver.
    EXPECT_TRUE(RV16::bCheckDLL("libc.so.6"));
    EXPECT_FALSE(RV16::bCheckDLL("libno-such-driver.so"));
    EXPECT_FALSE(RV16::bCheckDLL(""));
}

TEST_F(ChipTest, OpenSetsTheClockAndTheDestructorReleasesAdapterAndConnection) {
    EXPECT_EQ(chip->connectionHandle(), 1);
    EXPECT_EQ(calls("SetComParam"), (std::vector<std::string>{"SetComParam 3 1", "SetComParam 4 4"}));
    EXPECT_EQ(cfg(eRV16_CFG_PORTIO_PRESENT), 0u);  // no port driver outside Windows
    // An interface must be selected first, otherwise the destructor would have no adapter to give
    // back. The expected order matters: the interface is released while the connection is still
    // open, and then the handle is closed.
    select();
    link->log.clear();
    chip.reset();
    EXPECT_EQ(link->log, (std::vector<std::string>{"SetInterface 0 ", "Close 1"}));
}

TEST_F(ChipTest, OpenThatFailsGivesTheMappedStatusAndKeepsNoConnection) {
    auto other = std::make_shared<BusBiss::Shared>();
    // A link state of its own keeps the fault away from the fixture's chip. It is set before
    // eOpen, the call it has to hit.
    other->fault = [](const std::string& call) { return call == "Open" ? 27 : 0; };
    RV16 failing(std::make_unique<BusBiss>(bus, other));
    EXPECT_EQ(failing.eOpen(), eRV16_COMM_FAILED);
    EXPECT_EQ(failing.connectionHandle(), 0);
}

TEST_F(ChipTest, MasterVersionDecidesWhetherTheInterfaceIsTaken) {
    struct Case {
        std::uint32_t version, revision;
        RV16_ErrorEnum result;
        std::uint32_t storedRevision;
    };
    // 0x83 is taken with revision 1 but refused with revision 0, while 0x84 is taken with revision
    // 0. Where bit 6 of the version is set, as in 0xC5 and 0x45, the stored revision is 1 whatever
    // the revision register holds: 0x45 with 7 gives 1. Otherwise it is stored as read.
    const Case cases[] = {
        {0x83, 0, eRV16_MASTER_NOT_SUPPORTED, 0},
        {0x83, 1, eRV16_OK, 1},
        {0xC5, 0, eRV16_OK, 1},
        {0x84, 0, eRV16_OK, 0},
        {0x45, 7, eRV16_OK, 1},
        {0x00, 0, eRV16_INTERFACE_NOT_FOUND, 0},
        {0xFF, 2, eRV16_INTERFACE_NOT_FOUND, 1},  // no master answering, though bit 6 is set
        {0x10, 1, eRV16_MASTER_NOT_SUPPORTED, 1},
    };
    for (const Case& c : cases) {
        // The simulated master holds its version at 0xEB and its revision at 0xEA. Both must be in
        // place before the selection, which reads them.
        link->master[0xEB] = c.version;
        link->master[0xEA] = c.revision;
        EXPECT_EQ(chip->eSetInterface(eRV16_INTERFACE_RU4Z, ""), c.result) << std::hex << c.version;
        // Version and revision are stored for a refused master too, so a caller can still tell
        // which one was found.
        EXPECT_EQ(cfg(eRV16_CFG_MASTER_VERSION), c.version);
        EXPECT_EQ(cfg(eRV16_CFG_MASTER_REVISION), c.storedRevision) << std::hex << c.version;
        // A refused master leaves both the connection and the chip object without an interface.
        const std::uint32_t expected = c.result == eRV16_OK ? 5 : 0;
        EXPECT_EQ(link->interfaceNumber, expected);
        EXPECT_EQ(chip->currentInterface(),
                  c.result == eRV16_OK ? eRV16_INTERFACE_RU4Z : eRV16_INTERFACE_NONE);
        // Deselecting gives the next row the same starting point, whether this one was taken or
        // refused.
        EXPECT_EQ(chip->eSetInterface(eRV16_INTERFACE_NONE, ""), eRV16_OK);
    }
}

TEST_F(ChipTest, FailedSelectionsMapTheirStatusAndLeaveNothingSelected) {
    struct Case {
        std::string call;
        int status;
        int times;
        RV16_ErrorEnum result;
    };
    // The result depends on the step that fails as well as on the status: 12 means no interface
    // when it comes from SetInterface, but a master communication failure when it comes from the
    // test of register 226.
    const Case cases[] = {
        {"SetInterface 5", 12, 1, eRV16_INTERFACE_NOT_FOUND},
        {"SetInterface 5", 2, 1, eRV16_DRIVER_NOT_FOUND},
        {"SetInterface 5", 3, 1, eRV16_INTERFACE_NOT_FOUND},
        {"SetInterface 5", 8, 1, eRV16_USB_ERROR},
        {"WriteMasterRegister E2 17", 12, 1, eRV16_MASTER_COMM_FAILED},  // register 226 keeps its value
        {"ReadMasterRegister E2", 12, 2, eRV16_MASTER_COMM_FAILED},
        {"WriteMasterParams", 15, 2, eRV16_INTERFACE_NOT_FOUND},  // the register-access set-up
    };
    for (const Case& c : cases) {
        // A working selection comes first, so the row shows that a later failure also drops an
        // interface that was already in use.
        ASSERT_EQ(chip->eSetInterface(eRV16_INTERFACE_RU4Z, ""), eRV16_OK);
        // The check writes 17 to this register. Starting from 16 makes a write that does not
        // arrive visible, because the value read back then differs from the one written.
        link->master[0xE2] = 0x10;
        failCalls(c.call, c.status, c.times);
        EXPECT_EQ(chip->eSetInterface(eRV16_INTERFACE_RU4Z, ""), c.result) << c.call << " " << c.status;
        EXPECT_EQ(link->interfaceNumber, 0u) << c.call;
        EXPECT_EQ(chip->currentInterface(), eRV16_INTERFACE_NONE) << c.call;
        // Without this the fault could still be active when the next row makes its working
        // selection.
        link->fault = nullptr;
    }
}

TEST_F(ChipTest, MasterRegisterTestRestoresRegister226) {
    // The log shows register addresses in hexadecimal and values in decimal, so 0x5A appears as
    // 90: the test value 17 goes out first, then the old content goes back.
    link->master[0xE2] = 0x5A;
    ASSERT_EQ(chip->eSetInterface(eRV16_INTERFACE_ZI3V, ""), eRV16_OK);
    EXPECT_EQ(calls("WriteMasterRegister E2"),
              (std::vector<std::string>{"WriteMasterRegister E2 17", "WriteMasterRegister E2 90"}));
}

TEST_F(ChipTest, InterfaceZeroDeselectsWithoutMasterCheck) {
    select();
    link->log.clear();
    EXPECT_EQ(chip->eSetInterface(eRV16_INTERFACE_NONE, ""), eRV16_OK);
    EXPECT_EQ(link->log, (std::vector<std::string>{"SetInterface 0 "}));
    EXPECT_EQ(chip->currentInterface(), eRV16_INTERFACE_NONE);
    // Starts from a different interface so that the answer is seen to be written. With true the
    // connection itself is asked, which is why a failing GetInterface call makes the query fail.
    RV16_InterfaceEnum asked = eRV16_INTERFACE_VO5Z;
    EXPECT_EQ(chip->eGetInterface(&asked, true), eRV16_OK);
    EXPECT_EQ(asked, eRV16_INTERFACE_NONE);
    failCalls("GetInterface", 1);
    EXPECT_EQ(chip->eGetInterface(&asked, true), eRV16_INTERFACE_NOT_FOUND);
    EXPECT_EQ(chip->eInitialize(), eRV16_NO_INTERFACE);
}

TEST_F(ChipTest, RegisterAccessSetUpRunsOnceUntilSomethingAsksForItAgain) {
    select();
    // Puts the link into another configuration first. Otherwise the register-access set-up might
    // already be in place, and the call under test would send nothing.
    chip->ulConfigBiss(eConfigBissSensor);
    link->log.clear();
    EXPECT_EQ(chip->ulConfigBiss(eConfigRegisterAccess), 0u);
    // The later channels, none of which carries data, are left as they are.
    EXPECT_EQ(withoutLaterChannelLengthReads(link->log),
              (std::vector<std::string>{"SetComParam 11 0", "SetComParam 19 0", "SetFrameParam 0 1 0",
                                        "GetFrameParam 0 1", "SetFrameParam 0 0 64", "SetFrameParam 1 0 64",
                                        "SetFrameParam 2 0 0", "SetFrameParam 1 1 0", "SetFrameParam 2 1 0",
                                        "SetComParam 2 0", "WriteMasterParams"}));
    link->log.clear();
    EXPECT_EQ(chip->ulConfigBiss(eConfigRegisterAccess), 0u);
    EXPECT_TRUE(link->log.empty());
    // Only the general parameters are sent again: the TTL setting goes out as parameter 19, now 1.
    // The frame parameters are not repeated, because the link is still configured for register
    // access.
    chip->data().eSetCfgValue(eRV16_CFG_ENABLE_TTL, 1);  // asks for a new set-up
    EXPECT_EQ(chip->ulConfigBiss(eConfigRegisterAccess), 0u);
    EXPECT_EQ(withoutLaterChannelLengthReads(link->log),
              (std::vector<std::string>{"SetComParam 11 0", "SetComParam 19 1"}));
}

TEST_F(ChipTest, SsiWriteSetUpSwitchesTheLinkToSsiWrites) {
    select();
    link->log.clear();
    EXPECT_EQ(chip->ulConfigBiss(eConfigSsiWrite), 0u);
    EXPECT_EQ(link->log,
              (std::vector<std::string>{"SetComParam 11 0", "SetComParam 19 0", "SetComParam 11 1"}));
    // A refusal of the switch gives its status as a result code.
    chip->data().eSetInternalValue(eConfigPending, 1);
    failCalls("SetComParam 11 1", 14);
    EXPECT_EQ(chip->ulConfigBiss(eConfigSsiWrite), static_cast<std::uint32_t>(eRV16_ACCESS_DENIED));
}

TEST_F(ChipTest, SensorSetUpGivesEachSlaveAChannelAndSwitchesTheRestOff) {
    select(eRV16_INTERFACE_ZI3V);
    link->log.clear();
    // Has to follow select, whose slave detection stores its own count. The count of 2 makes
    // channels 0 and 1 active and leaves channel 2 to be switched off.
    chip->data().eSetCfgValue(eRV16_CFG_SLAVE_COUNT, 2);
    chip->data().eSetCfgValue(eRV16_CFG_FREQ_AGS, 99);
    EXPECT_EQ(chip->ulConfigBiss(eConfigBissSensor), 0u);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(link->frame[c][0], 20u);
        EXPECT_EQ(link->frame[c][1], 0x43u);
        EXPECT_EQ(link->frame[c][2], 1u);
    }
    EXPECT_EQ(link->frame[2][0], 0u);
    EXPECT_EQ(link->frame[2][1], 0u);
    EXPECT_EQ(link->frame[2][2], 0u);
    EXPECT_EQ(link->com[6], 99u);
    EXPECT_EQ(link->com[2], 0u);
    EXPECT_EQ(calls("SetFrameParam 3").size(), 0u);  // ZI3V has three channels

    // Changing the kind of sensor set-up is enough to run it again without a pending mark.
    // Parameter 2 tells the two apart: 0 for BiSS, 2 for SSI.
    EXPECT_EQ(chip->ulConfigBiss(eConfigSsiSensor), 0u);
    EXPECT_EQ(link->frame[0][0], 12u);
    EXPECT_EQ(link->frame[0][1], 0u);
    EXPECT_EQ(link->com[2], 2u);
    // The result is the status of the last per-channel call.
    failCalls("SetFrameParam 1 2 1", 5);
    EXPECT_EQ(chip->ulConfigBiss(eConfigBissSensor), 5u);
}

TEST_F(ChipTest, OlderQz3MasterHasTheSlaveRegistersOfEveryChannelCleared) {
    link->master[0xEB] = 0x83;
    link->master[0xEA] = 1;
    select(eRV16_INTERFACE_ZI3V);
    // Nonzero contents make the clearing visible. The fill ends at 0x7F and so leaves the version
    // and revision at 0xEB and 0xEA, which the set-up depends on.
    for (std::uint32_t a = 0; a < 0x80; ++a) {
        link->master[a] = 0xAA;
    }
    chip->data().eSetInternalValue(eConfigPending, 1);
    chip->ulConfigBiss(eConfigBissSensor);
    // Each slave has eight registers from 8 * s and eight more from 0x40 + 8 * s. For slaves 0 to
    // 2 these are 0x00 to 0x17 and 0x40 to 0x57, so 0x18 is the first address that must keep its
    // fill.
    for (std::uint32_t s = 0; s < 3; ++s) {
        for (std::uint32_t r = 0; r < 8; ++r) {
            EXPECT_EQ(link->master[8 * s + r], 0u);
            EXPECT_EQ(link->master[0x40 + 8 * s + r], 0u);
        }
        EXPECT_EQ(link->master[0xC0 + 4 * s], 0u);
    }
    EXPECT_EQ(link->master[0x18], 0xAAu);  // slave 3 is beyond the ZI3V
}

TEST_F(ChipTest, SlaveDetectionCountsTheSlavesAndKeepsTheirResolution) {
    // Together with the fixture's chip at 0 this makes three slaves. They are attached and given
    // different contents before select, because detection runs there and keeps what it reads.
    sim::biss::attachRv16(bus, 1);
    sim::biss::attachRv16(bus, 2);
    bus.slave(1)->registers().write(6, 0x3F);
    bus.slave(2)->registers().write(7, 0x01);
    // Detection goes through the slaves one after another, so the chosen slave must be the same
    // afterwards as before.
    chip->data().eSetCfgValue(eRV16_CFG_SLAVE_ID, 1);
    select();
    EXPECT_EQ(cfg(eRV16_CFG_SLAVE_COUNT), 3u);
    EXPECT_EQ(cfg(eRV16_CFG_SLAVE_ID), 1u);
    EXPECT_EQ(chip->decoding().value(0, 6, 0), 0xFFu);
    EXPECT_EQ(chip->decoding().value(1, 6, 0), 0x3Fu);
    EXPECT_EQ(chip->decoding().value(2, 7, 0), 0x01u);
    for (std::uint32_t s = 0; s < 3; ++s) {
        EXPECT_TRUE(chip->decoding().knows(s, 6) && chip->decoding().knows(s, 7)) << s;
        EXPECT_TRUE(chip->decoding().answered(s)) << s;
    }
    EXPECT_FALSE(chip->decoding().answered(3));
    // Slave 3, where no chip takes the read, is asked once: the line ends there, nothing more sent.
    EXPECT_EQ(calls("ReadSlaveRegister 0 3 6").size(), 1u);
    EXPECT_EQ(calls("ReadSlaveRegister 0 2 6").size(), 1u);
}

TEST_F(ChipTest, InterfaceInfoNeedsAnInterfaceAndAKnownItem) {
    // The initial text shows that a refused request leaves the caller's buffer alone, both without
    // an interface and for an unknown item.
    char text[RV16_INTERFACE_INFO_SIZE] = "unchanged";
    EXPECT_EQ(chip->eGetInterfaceInfo(0, text), eRV16_INVALID_INTERFACE);
    select();
    EXPECT_EQ(chip->eGetInterfaceInfo(2, text), eRV16_INVALID_PARAMETER);
    EXPECT_STREQ(text, "unchanged");
    EXPECT_EQ(chip->eGetInterfaceInfo(0, text), eRV16_OK);
    EXPECT_STREQ(text, "RU4Z-0042");
    EXPECT_EQ(chip->eInitialize(), eRV16_OK);
    // Status 8 gives the same USB error here as it does when an interface is being selected.
    failCalls("InitBissComm", 8);
    EXPECT_EQ(chip->eInitialize(), eRV16_USB_ERROR);
}

}  // namespace
