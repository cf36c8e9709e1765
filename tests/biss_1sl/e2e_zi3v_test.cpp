// The BISS_ functions end to end over the simulated ZI3V adapter (FTDI bridge, QZ3 chip, BiSS bus).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "biss_1sl/biss_interface.h"
#include "sim/control.h"
#include "zi3v_host_clock.h"

namespace {

/// The simulated slave's data: 24-bit position, nE and nW, CRC 0x43 sent inverted.
constexpr std::uint32_t SLAVE_CHANNEL_LENGTH = 26 + 6;

// Gives each test one slave on the bus and an open connection, but no selected interface; the
// tests select the adapter as interface 4 themselves. The bridge, the chip and the bus are
// simulator state outside the fixture, so SetUp and TearDown reset them. Tests that exchange data
// with the slave call configureSlaveChannel after the selection.
class Zi3vEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        sim_biss_reset();
        sim_zi3v_reset();
        sim_biss_attach_slave(0);
        ASSERT_EQ(BISS_Open(&h), 0);
    }
    void TearDown() override {
        // Closed first, so that the connection lets go of the bridge before the simulator is reset
        // under it.
        EXPECT_EQ(BISS_Close(h), 0);
        sim_ftdi_reset();
        sim_biss_reset();
    }
    std::uint32_t com(BISS_ComParamEnum id) {
        std::uint32_t v = 0xDEAD;
        EXPECT_EQ(BISS_GetComParam(h, id, &v), 0);
        return v;
    }
    // The three parameters describe the slave's frame; BISS_WriteMasterParams then takes them to
    // the chip, so an interface has to be selected before.
    void configureSlaveChannel() {
        ASSERT_EQ(BISS_SetFrameParam(h, 0, eBISS_DATACH_LENGTH, SLAVE_CHANNEL_LENGTH), 0);
        ASSERT_EQ(BISS_SetFrameParam(h, 0, eBISS_CRC_POLYNOMIAL, 0x43), 0);
        ASSERT_EQ(BISS_SetFrameParam(h, 0, eBISS_CRC_INVERTED, 1), 0);
        ASSERT_EQ(BISS_WriteMasterParams(h), 0);
    }

    // Keeps account of the time the library waits, which lets a test check a waiting period
    // through slept().
    test_biss1sl::Zi3vHostClock clock;
    int h = 0;
};

TEST_F(Zi3vEndToEnd, SelectingTheAdapterReadsItsIdentity) {
    sim_qz3_set_identity(0x11, 0x02);
    // Both identities have to be in place before the selection, which is when they are read.
    sim_ftdi_set_versions(0x00030221, 0x00021214);
    ASSERT_EQ(BISS_SetInterface(h, 4, ""), 0);
    std::uint32_t number = 0;
    EXPECT_EQ(BISS_GetInterface(h, &number), 0);
    EXPECT_EQ(number, 4u);
    EXPECT_EQ(com(eBISS_MASTER_VERSION), 0x11u);
    EXPECT_EQ(com(eBISS_MASTER_REVISION), 0x02u);
    // This adapter's limits, 8 registers in one transfer and 3 data channels, are what the other
    // tests of this fixture stay within.
    EXPECT_EQ(com(eBISS_MAX_REGCNT), 8u);
    EXPECT_EQ(com(eBISS_MAX_DATACHCNT), 3u);
    char text[BISS_INTERFACE_INFO_SIZE];
    EXPECT_EQ(BISS_GetInterfaceInfo(h, 0, text), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(BISS_GetInterfaceInfo(h, 1, text), 0);
    // The three low bytes of the second version, 0x00021214, are written as pairs of hex digits.
    EXPECT_STREQ(text, "02.12.14");
    // The bridge settles before the first QZ3 traffic.
    EXPECT_GE(clock.slept(), std::chrono::milliseconds(100));
}

TEST_F(Zi3vEndToEnd, AMissingAdapterIsNotFoundAndTheNextSelectionWorks) {
    sim_ftdi_set_present(0);
    EXPECT_EQ(BISS_SetInterface(h, 4, ""), 3);
    std::uint32_t number = 9;
    EXPECT_EQ(BISS_GetInterface(h, &number), 0);
    EXPECT_EQ(number, 0u);
    // After the failed selection no interface is selected, so work on the master is refused with
    // status 4 and not with the 3 of the selection.
    EXPECT_EQ(BISS_WriteMasterParams(h), 4);
    sim_ftdi_set_present(1);
    EXPECT_EQ(BISS_SetInterface(h, 4, ""), 0);
}

TEST_F(Zi3vEndToEnd, SingleCycleDataAndFrameBursts) {
    ASSERT_EQ(BISS_SetInterface(h, 4, ""), 0);
    configureSlaveChannel();
    std::uint32_t high[BISS_MAX_DATA_CHANNELS] = {};
    std::uint32_t low[BISS_MAX_DATA_CHANNELS] = {};
    std::uint32_t crcOk = 0;
    // Starts as true, so that the false expected below must come from the call: in mode 0, with no
    // register access begun, none can be done.
    bool done = true;
    for (const std::uint32_t position : {0x123456u, 0xFFFFFFu, 0u}) {
        sim_biss_set_position(0, position);
        ASSERT_EQ(BISS_ReadSCD(h, high, low, &crcOk, 0, &done), 0);
        EXPECT_EQ(low[0], (position << 2) | 0x3) << std::hex << position;
        // The channel's 26 data bits fit into the low word, so the high word must be cleared.
        EXPECT_EQ(high[0], 0u);
        EXPECT_EQ(crcOk, 1u);
        EXPECT_FALSE(done);
    }

    // The slave sends its CRC plain while the channel expects it inverted.
    sim_biss_set_scd_format(0, 24, 1, 1, 0x43, 0, 0, 0, 0);
    EXPECT_EQ(BISS_ReadSCD(h, high, low, &crcOk, 0, nullptr), 15);
    EXPECT_EQ(crcOk, 0u);
    sim_biss_set_scd_format(0, 24, 1, 1, 0x43, 0, 1, 0, 0);

    ASSERT_EQ(BISS_SetComParam(h, eBISS_FREQ_AGS, 99), 0);  // 10 kHz
    sim_biss_set_position(0, 0xABCDEF);
    std::vector<std::uint32_t> fh(5), fl(5), stamps(5), words(5);
    ASSERT_EQ(BISS_ReadSCDFrames(h, 5, fh.data(), fl.data(), stamps.data(), words.data()), 0);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(fl[i], (0xABCDEFu << 2) | 0x3);
        EXPECT_EQ(words[i], 251u);
    }
    std::uint32_t stamp = 0;
    ASSERT_EQ(BISS_GetSCDFrame(h, 4, high, low, &stamp, nullptr), 0);
    EXPECT_EQ(low[0], (0xABCDEFu << 2) | 0x3);
    // Index 4 is the last of the five frames, so its stamp must equal the last one the burst
    // returned.
    EXPECT_EQ(stamp, stamps[4]);
}

TEST_F(Zi3vEndToEnd, SlaveRegistersInBothRegisterProtocols) {
    ASSERT_EQ(BISS_SetInterface(h, 4, ""), 0);
    configureSlaveChannel();
    for (std::uint32_t protocol : {0u, 1u}) {
        // The first value depends on the protocol, so in the second round the values left by the
        // first cannot pass for a successful write.
        const std::uint32_t values[8] = {0x10 + protocol, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};
        // Eight registers are the most this adapter moves in one transfer, so the full size is
        // covered.
        std::uint32_t count = 8;
        ASSERT_EQ(BISS_WriteSlaveRegister(h, protocol, 0, 0x08, &count, values), 0)
            << "protocol " << protocol;
        EXPECT_EQ(count, 8u);
        std::uint8_t stored = 0;
        // Read directly from the simulated slave, so that a write and a read with the same mistake
        // cannot hide each other.
        sim_biss_get_register(0, 0x08, &stored);
        EXPECT_EQ(stored, 0x10 + protocol);

        std::uint32_t read[8] = {};
        count = 8;
        ASSERT_EQ(BISS_ReadSlaveRegister(h, protocol, 0, 0x08, &count, read), 0) << "protocol " << protocol;
        EXPECT_EQ(count, 8u);
        EXPECT_EQ(std::vector<std::uint32_t>(read, read + 8), std::vector<std::uint32_t>(values, values + 8));
    }

    // A slave that is not there gives a register failure, not a hang.
    sim_biss_set_absent(0, 1);
    std::uint32_t read[1] = {};
    std::uint32_t count = 1;
    const int status = BISS_ReadSlaveRegister(h, 0, 0, 0x08, &count, read);
    EXPECT_NE(status, 0);
    EXPECT_EQ(DllCore.getPointer(h)->errorLog().LastEntry().Id(), status);
}

// Mode 1 starts reading the register set as eBISS_REGISTER_ADDRESS while single-cycle data goes
// on. Each frame carries only a small piece of the exchange, so the test keeps reading in mode 0
// until done turns true and then takes the value from eBISS_REGISTER_VALUE.
TEST_F(Zi3vEndToEnd, ModeOneReadsARegisterAlongTheFrames) {
    ASSERT_EQ(BISS_SetInterface(h, 4, ""), 0);
    configureSlaveChannel();
    sim_biss_set_register(0, 0x7E, 0x5C);
    ASSERT_EQ(BISS_SetComParam(h, eBISS_REGISTER_ADDRESS, 0x7E), 0);
    std::uint32_t high[BISS_MAX_DATA_CHANNELS] = {};
    std::uint32_t low[BISS_MAX_DATA_CHANNELS] = {};
    std::uint32_t crcOk = 0;
    bool done = false;
    ASSERT_EQ(BISS_ReadSCD(h, high, low, &crcOk, 1, &done), 0);
    int frames = 1;
    // The limit of 200 frames turns an access that does not finish into a failed test instead of
    // an endless loop.
    while (!done && frames < 200) {
        ASSERT_EQ(BISS_ReadSCD(h, high, low, &crcOk, 0, &done), 0);
        ++frames;
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(com(eBISS_REGISTER_VALUE), 0x5Cu);
}

TEST_F(Zi3vEndToEnd, MasterRegistersAndDeselection) {
    ASSERT_EQ(BISS_SetInterface(h, 4, ""), 0);
    std::uint32_t value = 0;
    EXPECT_EQ(BISS_ReadMasterRegister(h, 0xEB, &value), 0);
    EXPECT_EQ(value, com(eBISS_MASTER_VERSION));
    EXPECT_EQ(BISS_WriteMasterRegister(h, 0x20, 0xA5), 0);
    // Looks into the simulated chip itself, so the write is confirmed apart from the read that
    // follows.
    EXPECT_EQ(sim_qz3_peek_register(0x20), 0xA5);
    EXPECT_EQ(BISS_ReadMasterRegister(h, 0x20, &value), 0);
    EXPECT_EQ(value, 0xA5u);

    ASSERT_EQ(BISS_SetInterface(h, 0, ""), 0);
    sim_ftdi_state state{};
    sim_ftdi_get_state(&state);
    EXPECT_EQ(state.open, 0) << "interface 0 closes the bridge";
    // The same register was readable a moment ago; after the deselection the call has to fail with
    // status 4 because no interface is selected.
    EXPECT_EQ(BISS_ReadMasterRegister(h, 0x20, &value), 4);
}

}  // namespace
