// The ZI3V pins, the SPI clock of the QZ3 channel, commands, the master dump and the
// configuration file end to end over the simulated ZI3V adapter.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "biss_1sl/biss_interface.h"
#include "sim/control.h"
#include "support/temp_folder.h"
#include "zi3v_host_clock.h"

namespace {

using test_support::readFile;

class Zi3vTools : public ::testing::Test {
protected:
    void SetUp() override {
        sim_biss_reset();
        sim_zi3v_reset();
        sim_biss_attach_slave(0);
        ASSERT_EQ(BISS_Open(&h), 0);
        ASSERT_EQ(BISS_SetInterface(h, 4, ""), 0);
    }
    void TearDown() override {
        EXPECT_EQ(BISS_Close(h), 0);
        sim_ftdi_reset();
        sim_biss_reset();
    }
    const zemo::VtException& lastLogged() const { return DllCore.getPointer(h)->errorLog().LastEntry(); }

    test_biss1sl::Zi3vHostClock clock;
    test_support::TempFolder dir;
    int h = 0;
};

TEST_F(Zi3vTools, PinsOfTheBridge) {
    std::uint32_t directions = 0;
    std::uint32_t levels = 0;
    ASSERT_EQ(BISS_GetZi3vPins(h, &directions, &levels), 0);
    // Clock, data out and select of the QZ3 channel, pins 4 and 9 driven; data in is an input.
    EXPECT_EQ(directions & 0x21F, 0x21Bu);
    EXPECT_EQ(levels & 0x210, 0x010u);

    // Pins 10 and 11 as outputs (10 high, 11 low), 5 to 8 as inputs; the channel's pins kept.
    const std::uint32_t newDirections = (directions & 0x21F) | 0xC00;
    const std::uint32_t newLevels = (levels & 0x21F) | 0x400;
    ASSERT_EQ(BISS_SetZi3vPins(h, newDirections, newLevels), 0);
    sim_ftdi_state state{};
    sim_ftdi_get_state(&state);
    EXPECT_EQ(state.low_direction, newDirections & 0xFF);
    EXPECT_EQ(state.high_direction & 0x0F, (newDirections >> 8) & 0x0F);
    EXPECT_EQ(state.high_value & 0x0C, 0x04);

    // Inputs read as the line holds them: pins 5 and 7 high, 6 and 8 low.
    sim_ftdi_set_input_pins(0xA0, 0x00);
    ASSERT_EQ(BISS_GetZi3vPins(h, &directions, &levels), 0);
    EXPECT_EQ(directions, newDirections);
    EXPECT_EQ(levels & 0xDE0, 0x4A0u);
    EXPECT_EQ(levels >> 12, 0u);

    // The QZ3 channel still works.
    std::uint32_t version = 0;
    EXPECT_EQ(BISS_ReadMasterRegister(h, 0xEB, &version), 0);
}

TEST_F(Zi3vTools, SpiClockOfTheQz3Channel) {
    struct Case {
        std::uint64_t divisor;
        int status;
        std::uint16_t bridgeDivisor;
    };
    for (const Case& c : {Case{2, 0, 2}, Case{0, 0, 0}, Case{65535, 0, 65535}, Case{70000, 15, 65535},
                          Case{~std::uint64_t{0}, 15, 65535}, Case{5, 0, 5}}) {
        EXPECT_EQ(BISS_SetFtdiFreq(h, c.divisor), c.status) << c.divisor;
        if (c.status != 0) {
            EXPECT_EQ(lastLogged().Details(),
                      "Unhandled runtime error: setMasterClock frequency not supported");
        }
        // The clock goes to the bridge with the next transfer of the channel.
        std::uint32_t version = 0;
        EXPECT_EQ(BISS_ReadMasterRegister(h, 0xEB, &version), 0);
        sim_ftdi_state state{};
        sim_ftdi_get_state(&state);
        EXPECT_EQ(state.clock_divisor, c.bridgeDivisor) << c.divisor;
    }
}

TEST_F(Zi3vTools, CommandsReachTheSlaves) {
    sim_biss_attach_slave(1);
    ASSERT_EQ(BISS_SetFrameParam(h, 0, eBISS_DATACH_LENGTH, 32), 0);
    ASSERT_EQ(BISS_SetFrameParam(h, 0, eBISS_CRC_POLYNOMIAL, 0x43), 0);
    ASSERT_EQ(BISS_SetFrameParam(h, 0, eBISS_CRC_INVERTED, 1), 0);
    ASSERT_EQ(BISS_WriteMasterParams(h), 0);
    ASSERT_EQ(BISS_SendCommand(h, 0x02, 1), 0);  // slave 1 alone
    std::uint32_t commands0 = 0;
    std::uint32_t commands1 = 0;
    sim_biss_command_count(0, &commands0);
    sim_biss_command_count(1, &commands1);
    EXPECT_EQ(commands0, 0u);
    EXPECT_EQ(commands1, 1u);
}

TEST_F(Zi3vTools, MasterDumpOfTheQz3) {
    const std::string name = dir.file("qz3.txt");
    ASSERT_EQ(BISS_SaveMasterConfig(h, name.c_str()), 0);
    const std::string text = readFile(name);
    std::size_t lines = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) {
        ++lines;
    }
    EXPECT_EQ(lines, 49u);
    const std::string e6 = "Adr.: 0xE6\tValue: 0x";
    const std::size_t at = text.find(e6);
    ASSERT_NE(at, std::string::npos);
    char expected[3];
    std::snprintf(expected, sizeof expected, "%02X", sim_qz3_peek_register(0xE6));
    EXPECT_EQ(text.substr(at + e6.size(), 2), expected);
}

TEST_F(Zi3vTools, ConfigurationFileCarriesTheMasterVersion) {
    sim_qz3_set_identity(0x11, 0x02);
    ASSERT_EQ(BISS_SetInterface(h, 4, ""), 0);
    const std::string name = dir.file("config.xml");
    ASSERT_EQ(BISS_SaveDLLConfig(h, name.c_str()), 0);
    const std::string text = readFile(name);
    EXPECT_EQ(text.find("<Value>0x11</Value>"), text.find("<Value>"));
    // Loading it back skips the read-only values.
    ASSERT_EQ(BISS_LoadDLLConfig(h, name.c_str()), 0);
}

}  // namespace
