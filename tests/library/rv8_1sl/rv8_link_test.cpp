// Interface selection and the frame set-ups of the RV8 chip object.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "library/rv8_1sl/chip_fixture.h"

namespace {

using test_support::Rv8ChipTest;
using test_support::withoutLaterChannelLengthReads;
using Log = std::vector<std::string>;

std::string frameParam(std::uint32_t channel, std::uint32_t id, std::uint32_t value) {
    return "SetFrameParam " + std::to_string(channel) + " " + std::to_string(id) + " " +
           std::to_string(value);
}

/// The sensor set-up's calls for n channels, without the master preparation.
Log sensorSetUp(std::uint32_t n, bool ssi, const Log& masterPreparation, bool withInterface = true) {
    // The order of the entries is part of the expectation, as the logs are compared whole. For
    // each used channel parameter 1 goes first, then 0, then 2: BiSS gives them 0x43, 20 and 1,
    // SSI gives them 0, 12 and 0.
    Log log{"SetComParam 11 0"};
    for (std::uint32_t i = 0; i < n; ++i) {
        log.push_back(ssi ? "SetComParam 2 2" : "SetComParam 2 0");
        log.push_back(frameParam(i, 1, ssi ? 0 : 0x43));
        log.push_back(frameParam(i, 0, ssi ? 12 : 20));
        log.push_back(frameParam(i, 2, ssi ? 0 : 1));
    }
    log.push_back("SetComParam 4 4");
    log.push_back("SetComParam 6 99");
    log.insert(log.end(), masterPreparation.begin(), masterPreparation.end());
    // Channels n to 7 are set to zero after the master is prepared; for n = 3 that is five
    // channels with three calls each.
    for (std::uint32_t i = n; i < 8; ++i) {
        log.push_back(frameParam(i, 0, 0));
        log.push_back(frameParam(i, 1, 0));
        log.push_back(frameParam(i, 2, 0));
    }
    if (withInterface) {
        log.push_back("WriteMasterParams");
    }
    return log;
}

// Register numbers are in hex and values in decimal, so "E5 192" stores 0xC0 in 0xE5. E3 is the
// one register of this sequence that is read back.
const Log kMasterPreparation{
    "WriteMasterRegister E0 0",   "WriteMasterRegister E1 0", "WriteMasterRegister E2 0",
    "WriteMasterRegister E3 0",   "ReadMasterRegister E3",    "WriteMasterRegister E4 0",
    "WriteMasterRegister E5 192", "WriteMasterRegister E9 0",
};

TEST_F(Rv8ChipTest, InterfaceSelectionByMasterChip) {
    // A row gives what the master answers, version in register 0xEB and revision in 0xEA, and what
    // must be seen afterwards: the result, the two configuration values, the interface the chip
    // object keeps and the number the BiSS layer is left with.
    struct Row {
        const char* name;
        std::uint32_t interfaceId;
        std::uint32_t version;
        std::uint32_t revision;
        bool testRegisterSticks;
        RV8_ErrorEnum code;
        std::uint32_t cfg3;
        std::uint32_t cfg4;
        RV8_InterfaceEnum stored;
        std::uint32_t bissAfter;
    };
    // Version and revision stay in the configuration even when the master that reported them is
    // refused. With bit 6 set, as in 0x44 and 0xFF, the revision shows as 1 although 0xEA holds 0.
    // Version 0x83 needs revision 1, while 0x84 passes with 0.
    const Row rows[] = {
        {"none", 0, 0x84, 0, true, eRV8_OK, 0, 0, eRV8_INTERFACE_NONE, 0},
        {"reserved 1", 1, 0x84, 0, true, eRV8_COMM_FAILED, 0, 0, eRV8_INTERFACE_NONE, 0},
        {"reserved 2", 2, 0x84, 0, true, eRV8_COMM_FAILED, 0, 0, eRV8_INTERFACE_NONE, 0},
        {"reserved 3", 3, 0x84, 0, true, eRV8_COMM_FAILED, 0, 0, eRV8_INTERFACE_NONE, 0},
        {"ZI3V", 4, 0x84, 0, true, eRV8_OK, 0x84, 0, eRV8_INTERFACE_ZI3V, 4},
        {"0x83 revision 0", 5, 0x83, 0, true, eRV8_MASTER_NOT_SUPPORTED, 0x83, 0, eRV8_INTERFACE_NONE, 0},
        {"0x83 revision 1", 5, 0x83, 1, true, eRV8_OK, 0x83, 1, eRV8_INTERFACE_RU4Z, 5},
        {"0x84", 6, 0x84, 0, true, eRV8_OK, 0x84, 0, eRV8_INTERFACE_VO5Z, 6},
        {"bit 6", 5, 0x44, 0, true, eRV8_OK, 0x44, 1, eRV8_INTERFACE_RU4Z, 5},
        {"no master", 5, 0x00, 0, true, eRV8_INTERFACE_NOT_FOUND, 0, 0, eRV8_INTERFACE_NONE, 0},
        {"0xFF", 5, 0xFF, 0, true, eRV8_INTERFACE_NOT_FOUND, 0xFF, 1, eRV8_INTERFACE_NONE, 0},
        {"unknown", 5, 0x11, 0, true, eRV8_MASTER_NOT_SUPPORTED, 0x11, 0, eRV8_INTERFACE_NONE, 0},
        {"register 226 reads 0x10", 5, 0x84, 0, false, eRV8_MASTER_COMM_FAILED, 0x84, 0, eRV8_INTERFACE_NONE,
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new chip object per row drops the state of the row before, but the link is shared, so
        // its master registers, interface number and fault have to be set again by hand.
        chip = std::make_unique<RV8>(std::make_unique<test_support::BusBiss>(sim::biss::defaultBus(), link));
        link->master[0xEB] = row.version;
        link->master[0xEA] = row.revision;
        link->master[0xE2] = 0x10;
        link->interfaceNumber = 0;
        if (row.interfaceId >= 1 && row.interfaceId <= 3) {
            failCalls("SetInterface " + std::to_string(row.interfaceId), 4);  // the BiSS layer refuses them
        } else if (!row.testRegisterSticks) {
            // The selection tests the master by writing 17 to 0xE2, which is 226. With that write
            // failing, the register still reads 0x10 and the master is refused.
            failCalls("WriteMasterRegister E2 17", 4);
        } else {
            link->fault = nullptr;
        }
        ASSERT_EQ(chip->eOpen(), eRV8_OK);
        EXPECT_EQ(chip->eSetInterface(static_cast<RV8_InterfaceEnum>(row.interfaceId), ""), row.code);
        EXPECT_EQ(cfg(eRV8_MASTERVER), row.cfg3);
        EXPECT_EQ(cfg(eRV8_MASTERREV), row.cfg4);
        EXPECT_EQ(chip->currentInterface(), row.stored);
        // A refused master leaves both sides deselected.
        EXPECT_EQ(link->interfaceNumber, row.bissAfter);
        link->fault = nullptr;
    }
}

TEST_F(Rv8ChipTest, AFailedSetUpAfterSelectionDeselects) {
    // The set-up fails after the master has been accepted. The chip object and the BiSS layer must
    // go back together, or one would keep an interface that the other has dropped; the pending
    // mark stays set.
    failCalls("WriteMasterParams", 4);
    EXPECT_EQ(chip->eSetInterface(eRV8_INTERFACE_RU4Z, ""), eRV8_COMM_FAILED);
    EXPECT_EQ(chip->currentInterface(), eRV8_INTERFACE_NONE);
    EXPECT_EQ(link->interfaceNumber, 0u);
    EXPECT_EQ(internal(eConfigPending), 1u);
}

TEST_F(Rv8ChipTest, ASetUpTheMasterDidNotTakeIsRepeatedByTheNextAccess) {
    ASSERT_EQ(chip->eSetInterface(eRV8_INTERFACE_RU4Z, ""), eRV8_OK);
    // Status 8 from the BiSS layer comes out as eRV8_USB_ERROR, where 4 gives eRV8_COMM_FAILED.
    // The failed set-up must not be remembered as done, since a repeated access would then make no
    // calls.
    failCalls("WriteMasterParams", 8);
    EXPECT_EQ(chip->ulConfigBiss(eConfigRegisterAccess), static_cast<std::uint32_t>(eRV8_USB_ERROR));
    clearLog();
    EXPECT_EQ(chip->ulConfigBiss(eConfigRegisterAccess), 0u);
    EXPECT_EQ(calls("WriteMasterParams").size(), 1u);

    // A master register that did not answer: the sensor set-up reports the frame set-up's
    // result, as before, and is made again by the next sensor access, then no more.
    failCalls("WriteMasterRegister E5", 8);
    EXPECT_EQ(chip->ulConfigBiss(eConfigBissSensor), 0u);
    clearLog();
    EXPECT_EQ(chip->ulConfigBiss(eConfigBissSensor), 0u);
    EXPECT_EQ(withoutLaterChannelLengthReads(calls()), sensorSetUp(1, false, kMasterPreparation));
    clearLog();
    EXPECT_EQ(chip->ulConfigBiss(eConfigBissSensor), 0u);
    EXPECT_TRUE(calls().empty());
}

TEST_F(Rv8ChipTest, SelectionEndsWithTheFullSensorSetUp) {
    ASSERT_EQ(chip->eSetInterface(eRV8_INTERFACE_RU4Z, ""), eRV8_OK);
    // The set-up counts the interface being selected as current: master prepared and written.
    const auto log = withoutLaterChannelLengthReads(calls());
    // The calls before this entry belong to finding and testing the master and are left out; from
    // here to the end the log must match entry by entry.
    const auto start = std::find(log.begin(), log.end(), "SetComParam 11 0");
    ASSERT_NE(start, log.end());
    EXPECT_EQ(Log(start, log.end()), sensorSetUp(1, false, kMasterPreparation));
}

TEST_F(Rv8ChipTest, SetUpGoldenLogs) {
    ASSERT_EQ(chip->eSetInterface(eRV8_INTERFACE_RU4Z, ""), eRV8_OK);
    clearLog();
    // Register access: four channel pairs, polynomial first, protocol, master parameters; the later
    // channels, none of which carries data, are left as they are.
    EXPECT_EQ(chip->ulConfigBiss(eConfigRegisterAccess), 0u);
    EXPECT_EQ(withoutLaterChannelLengthReads(calls()),
              (Log{"SetComParam 11 0", frameParam(0, 1, 0), frameParam(0, 0, 64), frameParam(1, 1, 0),
                   frameParam(1, 0, 64), frameParam(2, 1, 0), frameParam(2, 0, 0), frameParam(3, 1, 0),
                   frameParam(3, 0, 0), "SetComParam 2 0", "WriteMasterParams"}));
    clearLog();
    EXPECT_EQ(chip->ulConfigBiss(eConfigRegisterAccess), 0u);
    EXPECT_TRUE(calls().empty());

    for (const std::uint32_t n : {1u, 3u}) {
        for (const bool ssi : {false, true}) {
            SCOPED_TRACE(std::to_string(n) + (ssi ? " SSI" : " BiSS"));
            chip->data().eSetCfgValue(eRV8_SLAVECOUNT, n);
            // Going through register access first makes the chip object leave the sensor mode, so
            // the next call is a full set-up. The log is cleared in between to keep these calls
            // out.
            chip->ulConfigBiss(eConfigRegisterAccess);
            clearLog();
            EXPECT_EQ(chip->ulConfigBiss(ssi ? eConfigSsiSensor : eConfigBissSensor), 0u);
            EXPECT_EQ(withoutLaterChannelLengthReads(calls()), sensorSetUp(n, ssi, kMasterPreparation));
        }
    }
    // A repeated set-up does nothing until a clock setting changes.
    clearLog();
    EXPECT_EQ(chip->ulConfigBiss(eConfigSsiSensor), 0u);
    EXPECT_TRUE(calls().empty());
    // The loop ended in the SSI set-up for three channels, which is why the call above is silent.
    // Writing the clock setting makes that set-up stale though the mode is the same.
    chip->data().eSetCfgValue(eRV8_FREQS, 4);
    EXPECT_EQ(chip->ulConfigBiss(eConfigSsiSensor), 0u);
    EXPECT_FALSE(calls().empty());

    // SSI protocol only.
    clearLog();
    // This mode switches the protocol and leaves the frame parameters and master registers alone.
    EXPECT_EQ(chip->ulConfigBiss(eConfigSsiWrite), 0u);
    EXPECT_EQ(withoutLaterChannelLengthReads(calls()), (Log{"SetComParam 11 0", "SetComParam 2 2"}));
}

TEST_F(Rv8ChipTest, MasterPreparationOfTheOlderMasters) {
    // A 0x83 master with revision 1: each of the eight channel registers that takes 0x80 gets its
    // block of master registers cleared.
    link->master[0xEB] = 0x83;
    link->master[0xEA] = 1;
    ASSERT_EQ(chip->eSetInterface(eRV8_INTERFACE_RU4Z, ""), eRV8_OK);
    // Selection already ended in the sensor set-up, so the mode has to change before its calls can
    // be seen again.
    chip->ulConfigBiss(eConfigRegisterAccess);
    clearLog();
    chip->ulConfigBiss(eConfigBissSensor);
    Log expected = kMasterPreparation;
    // Channel register k is 0xC0 + 4k. For k = 1 that is C4, with the blocks 08 to 0F and 48 to
    // 4F. Each register of a block is written with 0 and read back; F4 is set to 32 after each
    // block and to 0 before and after the pair.
    for (std::uint32_t k = 0; k < 8; ++k) {
        char c[12];
        std::snprintf(c, sizeof c, "%02X", 0xC0 + 4 * k);
        expected.push_back(std::string("WriteMasterRegister ") + c + " 128");
        expected.push_back(std::string("ReadMasterRegister ") + c);
        expected.push_back("WriteMasterRegister F4 0");
        expected.push_back("ReadMasterRegister F4");
        for (const std::uint32_t base : {8 * k, 8 * k + 64}) {
            for (std::uint32_t a = base; a < base + 8; ++a) {
                char r[12];
                std::snprintf(r, sizeof r, "%02X", a);
                expected.push_back(std::string("WriteMasterRegister ") + r + " 0");
                expected.push_back(std::string("ReadMasterRegister ") + r);
            }
            expected.push_back("WriteMasterRegister F4 32");
            expected.push_back("ReadMasterRegister F4");
        }
        expected.push_back("WriteMasterRegister F4 0");
        expected.push_back("ReadMasterRegister F4");
        expected.push_back(std::string("WriteMasterRegister ") + c + " 0");
        expected.push_back(std::string("ReadMasterRegister ") + c);
    }
    EXPECT_EQ(withoutLaterChannelLengthReads(calls()), sensorSetUp(1, false, expected));

    // A master with bit 6 in its version: 0xEF and 0xF5 cleared as well.
    chip = std::make_unique<RV8>(std::make_unique<test_support::BusBiss>(sim::biss::defaultBus(), link));
    chip->eOpen();
    // 0x44 has bit 6 set, so the preparation takes another course: no channel blocks, but two more
    // writes that are not read back.
    link->master[0xEB] = 0x44;
    ASSERT_EQ(chip->eSetInterface(eRV8_INTERFACE_RU4Z, ""), eRV8_OK);
    chip->ulConfigBiss(eConfigRegisterAccess);
    clearLog();
    chip->ulConfigBiss(eConfigBissSensor);
    Log bit6 = kMasterPreparation;
    bit6.push_back("WriteMasterRegister EF 0");
    bit6.push_back("WriteMasterRegister F5 0");
    EXPECT_EQ(withoutLaterChannelLengthReads(calls()), sensorSetUp(1, false, bit6));
}

TEST_F(Rv8ChipTest, OpenInterfaceQueriesAndClose) {
    EXPECT_EQ(calls(), (Log{"Open", "SetComParam 3 1", "SetComParam 4 4"}));
    // Configuration values of a fresh object; the port driver has no library here.
    EXPECT_EQ(cfg(eRV8_USELPT), 0u);
    char text[RV8_INTERFACE_INFO_SIZE] = {};
    EXPECT_EQ(chip->eGetInterfaceInfo(0, text), eRV8_INVALID_INTERFACE);
    EXPECT_EQ(chip->eInitialize(), eRV8_NO_INTERFACE);
    ASSERT_EQ(chip->eSetInterface(eRV8_INTERFACE_VO5Z, "X"), eRV8_OK);
    EXPECT_EQ(chip->eGetInterfaceInfo(2, text), eRV8_INVALID_PARAMETER);
    EXPECT_EQ(chip->eGetInterfaceInfo(1, text), eRV8_OK);
    EXPECT_STREQ(text, "libusb 1.0.26");
    EXPECT_EQ(chip->eInitialize(), eRV8_OK);
    RV8_InterfaceEnum current = eRV8_INTERFACE_NONE;
    EXPECT_EQ(chip->eGetInterface(&current, true), eRV8_OK);
    EXPECT_EQ(current, eRV8_INTERFACE_VO5Z);
    failCalls("GetInterface", 4);
    // A value other than the selected one, so that an output written in spite of the failure would
    // be noticed.
    current = eRV8_INTERFACE_ZI3V;
    EXPECT_EQ(chip->eGetInterface(&current, true), eRV8_INTERFACE_NOT_FOUND);
    EXPECT_EQ(current, eRV8_INTERFACE_ZI3V);
    link->fault = nullptr;
    clearLog();
    // The link outlives the chip object, so its log shows the destructor at work: the interface is
    // deselected first and the library closed after it.
    chip.reset();
    EXPECT_EQ(calls(), (Log{"SetInterface 0 ", "Close 1"}));
}

}  // namespace
