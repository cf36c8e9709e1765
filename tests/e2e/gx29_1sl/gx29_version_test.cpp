// The version read, the switch from SSI to BiSS, the monitoring reads and the EDS checksum
// through the GX29 library, loaded at run time, over the simulated adapters and a simulated GX29.
#include <gtest/gtest.h>

#include <cstdint>

#include "e2e/gx29_1sl/gx29_sim_fixture.h"
#include "sim/control_hid.h"

namespace {

using test_support::Gx29SimTest;

// Drives the calls that read or change chip state as a whole and compares three things after each:
// the return code, the handle's register image and the words in the simulated chip. The
// parameterized tests run over the fixture's BiSS adapters in both accesses, with the table-driven
// ones reusing one handle and chip for their cases. The HID tests open their own handle and reset
// the simulation themselves. The temperature and status reads give 25 until a revision is in use,
// so tests that expect a stored word call GX29_UseRevision first.
test_support::Gx29Api& api() {
    return test_support::gx29Api();
}

using GX29VersionE2e = Gx29SimTest;

TEST_P(GX29VersionE2e, VersionReadChoosesTheAccess) {
    struct Case {
        const char* name;
        bool bankCapable;
        std::uint16_t chipRevision;
        unsigned useRevision;  // 0: none in use
        int result;
        unsigned bankAccess;
    };
    // The order matters, because the handle is shared and a revision once put in use stays: the
    // cases with 0 must come before the first 0x9041. The access carries over too, so the second
    // case has to turn off the bank access that the first one chose. A mismatch gives 24, yet the
    // access is still chosen and the identification words are still stored.
    const Case cases[] = {
        {"bank-capable chip", true, SIM_GX29_REVISION, 0, 0, 1},
        {"window-only chip", false, SIM_GX29_REVISION, 0, 0, 0},
        {"same revision in use", true, SIM_GX29_REVISION, 0x9041, 0, 1},
        {"other revision in use", true, 0x9121, 0x9041, 24, 1},
        {"other revision, window", false, 0x9121, 0x9041, 24, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(sim_gx_set_bank_capable(chip_, c.bankCapable ? 1 : 0), 0);
        ASSERT_EQ(sim_gx_set_word(chip_, 0xE002, c.chipRevision), 0);
        if (c.useRevision != 0) {
            ASSERT_EQ(api().GX29_UseRevision(h_, c.useRevision), 0);
        }
        EXPECT_EQ(api().GX29_ReadVersion(h_), c.result) << c.name;
        // 9 is neither access value, so a GX29_GetConfig that left the variable alone would fail
        // the check.
        unsigned access = 9;
        api().GX29_GetConfig(h_, eGX29_CONFIG_BANK_ACCESS, &access);
        EXPECT_EQ(access, c.bankAccess) << c.name;
        EXPECT_EQ(image(0xE000), SIM_GX29_ID) << c.name;
        EXPECT_EQ(image(0xE002), c.chipRevision) << c.name;
        // Register words travel in the access chosen.
        int count = 1;
        int value = 0;
        sim_gx_set_word(chip_, 0x0402, 0x4321);
        EXPECT_EQ(api().GX29_ReadRegister(h_, 0x0402, &count, &value), 0) << c.name;
        EXPECT_EQ(value, 0x4321) << c.name;
    }
}

TEST_P(GX29VersionE2e, SwitchToBiss) {
    struct Case {
        const char* name;
        bool ssi;
        bool refuseSwitchCommand;  // the chip ignores the 0x77 switch: the mode word is written
        unsigned configurationError;
        int result;
        int switched;
    };
    const Case cases[] = {
        {"chip in BiSS", false, false, 0, 0, 0},
        {"chip in SSI", true, false, 0, 0, 1},
        {"chip in SSI ignoring the command", true, true, 0, 0, 1},
        {"configuration error", true, false, 1, 27, 0},
    };
    // The mode word is saved before the loop because the case with the ignored command leaves 0 in
    // it; each case then starts from the saved word.
    const std::uint16_t modeWord = word(0x0018);
    for (const Case& c : cases) {
        ASSERT_EQ(sim_gx_set_word(chip_, 0x0018, modeWord), 0);
        ASSERT_EQ(sim_gx_set_ssi(chip_, c.ssi ? 1 : 0), 0);
        ASSERT_EQ(sim_gx_refuse_register(chip_, 0x77, 0, c.refuseSwitchCommand ? 1 : 0), 0);
        ASSERT_EQ(sim_gx_set_configuration_error(chip_, c.configurationError), 0);
        std::uint8_t commands[16] = {};
        size_t before = 0;
        // The chip's command count runs on across the cases, so only the difference between before
        // and after belongs to this one.
        ASSERT_EQ(sim_gx_commands(chip_, 0x77, commands, sizeof commands, &before), 0);
        int switched = -1;
        EXPECT_EQ(api().GX29_SwitchToBiss(h_, &switched), c.result) << c.name;
        EXPECT_EQ(switched, c.switched) << c.name;
        // With the command ignored, the switch is made by writing 0 to the mode word; in the other
        // cases that word must stay as it was.
        EXPECT_EQ(word(0x0018), c.refuseSwitchCommand ? 0 : modeWord) << c.name;
        size_t after = 0;
        ASSERT_EQ(sim_gx_commands(chip_, 0x77, commands, sizeof commands, &after), 0);
        // The configuration-error case also expects one command: the switch is sent, but the call
        // then gives 27 and reports 0 as switched. An ignored command is not counted, and a chip
        // already in BiSS is sent none.
        EXPECT_EQ(after - before, c.ssi && !c.refuseSwitchCommand ? 1u : 0u) << c.name;  // the switch command
        unsigned slaves = 0;
        api().GX29_GetConfig(h_, eGX29_CONFIG_SLAVE_COUNT, &slaves);
        EXPECT_EQ(slaves, 1u);
    }
}

TEST_P(GX29VersionE2e, MonitoringWordsIntoTheImage) {
    // No revision is in use yet, so both reads are refused with 25 although the chip is there.
    EXPECT_EQ(api().GX29_ReadTemperature(h_), 25);
    EXPECT_EQ(api().GX29_ReadStatusAndFaults(h_), 25);
    ASSERT_EQ(api().GX29_UseRevision(h_, 0x9041), 0);
    // Each word gets a value made from its own address, such as 0x504E at 0x404E, so a word stored
    // in the wrong place shows up.
    for (unsigned a = 0x404E; a <= 0x4068; a += 2) {
        sim_gx_set_word(chip_, static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(0x1000 + a));
    }
    // The loop also filled 0x4056 and 0x4068, which this read must leave at 0 in the image; 0x4068
    // arrives only with the temperature read that follows.
    EXPECT_EQ(api().GX29_ReadResidueAndMaximumValues(h_), 0);
    EXPECT_EQ(image(0x404E), 0x1000 + 0x404E);
    EXPECT_EQ(image(0x4066), 0x1000 + 0x4066);
    EXPECT_EQ(image(0x4056), 0);  // not stored
    EXPECT_EQ(image(0x4068), 0);
    EXPECT_EQ(api().GX29_ReadTemperature(h_), 0);
    EXPECT_EQ(image(0x4068), 0x1000 + 0x4068);
    EXPECT_EQ(api().GX29_ReadStatusAndFaults(h_), 0);
    for (unsigned a = 0x010E; a <= 0x0114; a += 2) {
        EXPECT_EQ(image(a), word(static_cast<std::uint16_t>(a))) << std::hex << a;
    }
    // The signal-quality words come over the HID adapter only.
    sim_gx_set_word(chip_, 0x0508, 0x0102);
    // Over these adapters the call succeeds but stores nothing, so the image keeps 0 although the
    // chip holds 0x0102.
    EXPECT_EQ(api().GX29_ReadSignalQuality(h_), 0);
    EXPECT_EQ(image(0x0508), 0);
}

TEST_P(GX29VersionE2e, EdsChecksumReachesTheChip) {
    // The call computes the checksum into the image and also writes it to the chip, so both ends
    // are checked.
    EXPECT_EQ(api().GX29_CalculateEdsChecksum(h_), 0);
    EXPECT_EQ(image(0x4092), 0xD100);
    EXPECT_EQ(word(0x4092), 0xD100);
}

TEST_P(GX29VersionE2e, RefusedOrAbsentChipStoresNothing) {
    ASSERT_EQ(api().GX29_UseRevision(h_, 0x9041), 0);
    sim_gx_set_word(chip_, 0x4068, 0x1234);
    // The temperature word travels through window register 0x5E or bank 13's register 0x20.
    const std::uint8_t data = GetParam().bank ? 0x20 : 0x5E;
    // First the chip refuses reads of the one register, then the whole slave is absent; both give
    // 14 and leave the image at 0. Each pass undoes its own fault, so the second starts from a
    // working chip and the read after the loop can succeed.
    for (const bool absent : {false, true}) {
        absent ? sim_biss_set_absent(0, 1) : sim_gx_refuse_register(chip_, data, 1, 0);
        EXPECT_EQ(api().GX29_ReadTemperature(h_), 14) << absent;
        EXPECT_EQ(image(0x4068), 0) << absent;
        absent ? sim_biss_set_absent(0, 0) : sim_gx_refuse_register(chip_, data, 0, 0);
    }
    EXPECT_EQ(api().GX29_ReadTemperature(h_), 0);
    EXPECT_EQ(image(0x4068), 0x1234);
}

INSTANTIATE_TEST_SUITE_P(Adapters, GX29VersionE2e, ::testing::ValuesIn(test_support::gx29Accesses()),
                         test_support::gx29AccessName);

// ---- Without an interface and over the HID adapter --------------------------------------------------

TEST(GX29VersionHid, VersionMonitoringAndChecksum) {
    sim_hid_reset();
    sim_gx_reset();
    const int adapter = sim_hid_add_adapter(SIM_HID_KIND_A, "0007-00000001");
    const int chip = sim_gx29_attach_hid(adapter, 0);
    int h = 0;
    api().GX29_Open(&h);
    ASSERT_GT(h, 0);
    // The handle is captured by value, so the lambda has to come after GX29_Open has filled it in.
    auto image = [h](unsigned address) {
        int value = -1;
        api().GX29_GetRegister(h, address, &value);
        return value;
    };
    // Without an interface only the image changes.
    EXPECT_EQ(api().GX29_CalculateEdsChecksum(h), 0);
    EXPECT_EQ(image(0x4092), 0xD100);
    EXPECT_EQ(api().GX29_ReadVersion(h), 18);
    EXPECT_EQ(api().GX29_Initialize(h), 18);

    ASSERT_EQ(api().GX29_SetInterface(h, eGX29_INTERFACE_HID_MODE1, ""), 0);
    EXPECT_EQ(api().GX29_Initialize(h), 0);
    EXPECT_EQ(image(0xE000), SIM_GX29_ID);
    EXPECT_EQ(image(0xE002), SIM_GX29_REVISION);
    ASSERT_EQ(api().GX29_UseRevision(h, 0x9121), 0);
    EXPECT_EQ(api().GX29_ReadVersion(h), 24);
    EXPECT_EQ(api().GX29_Initialize(h), 0);  // a revision mismatch is no failure here

    // The exclusive-or gives each word a value that differs from its address and from the others:
    // 0x0508 holds 0x0A08 and 0x4048 holds 0x4F48.
    for (unsigned a : {0x0508u, 0x050Au, 0x050Cu, 0x4048u, 0x404Au, 0x404Cu}) {
        sim_gx_set_word(chip, static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(a ^ 0x0F00));
    }
    EXPECT_EQ(api().GX29_ReadSignalQuality(h), 0);
    for (unsigned a : {0x0508u, 0x050Au, 0x050Cu, 0x4048u, 0x404Au, 0x404Cu}) {
        std::uint16_t w = 0;
        sim_gx_get_word(chip, static_cast<std::uint16_t>(a), &w);
        EXPECT_EQ(image(a), w) << std::hex << a;
    }
    // The same call as before the interface was set, but now the chip has to receive the word as
    // well.
    EXPECT_EQ(api().GX29_CalculateEdsChecksum(h), 0);
    std::uint16_t checksum = 0;
    sim_gx_get_word(chip, 0x4092, &checksum);
    EXPECT_EQ(checksum, image(0x4092));

    EXPECT_EQ(api().GX29_Close(h), 0);
    sim_hid_reset();
    sim_gx_reset();
}

}  // namespace

namespace {

// A failed HID exchange gives 15 and stores nothing.
TEST(GX29VersionHid, FailedExchangesStoreNothing) {
    struct Case {
        const char* name;
        int fault;
    };
    const Case cases[] = {
        {"time-out", SIM_HID_FAULT_NO_REPLY},
        {"late reply", SIM_HID_FAULT_LATE_REPLY},
        {"short write", SIM_HID_FAULT_SHORT_WRITE},
    };
    // Adapter, chip and handle are built anew for each fault, so nothing left by one case, such as
    // a late reply, can reach the next.
    for (const Case& c : cases) {
        sim_hid_reset();
        sim_gx_reset();
        const int adapter = sim_hid_add_adapter(SIM_HID_KIND_A, "0007-00000001");
        const int chip = sim_gx29_attach_hid(adapter, 0);
        int h = 0;
        api().GX29_Open(&h);
        ASSERT_EQ(api().GX29_SetInterface(h, eGX29_INTERFACE_HID_MODE1, ""), 0);
        ASSERT_EQ(api().GX29_UseRevision(h, 0x9041), 0);
        sim_gx_set_word(chip, 0x4068, 0x1234);
        // The fault is armed for a single exchange and is used up by the read below, so it is
        // armed again before the write.
        sim_hid_fault(adapter, c.fault, 1);
        EXPECT_EQ(api().GX29_ReadTemperature(h), 15) << c.name;
        int image = -1;
        api().GX29_GetRegister(h, 0x4068, &image);
        // The chip holds 0x1234, so a 0 here shows that the failed read left the image untouched.
        EXPECT_EQ(image, 0) << c.name;
        sim_hid_fault(adapter, c.fault, 1);
        int count = 1;
        const int value = 0x0101;
        EXPECT_EQ(api().GX29_WriteRegister(h, 0x0402, &count, &value), 15) << c.name;
        // The next exchange works again.
        EXPECT_EQ(api().GX29_ReadTemperature(h), 0) << c.name;
        api().GX29_GetRegister(h, 0x4068, &image);
        EXPECT_EQ(image, 0x1234) << c.name;
        EXPECT_EQ(api().GX29_Close(h), 0);
    }
    sim_hid_reset();
    sim_gx_reset();
}

}  // namespace
