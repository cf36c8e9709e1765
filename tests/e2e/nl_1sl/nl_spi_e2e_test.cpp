// The NL library through its exports, loaded at run time, over the direct SPI interface: the
// simulated FTDI bridge with the simulated NL chip on its SPI bus in place of the QZ3 master.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "e2e/nl_1sl/nl_api.h"
#include "sim/control.h"
#include "support/loaded_library.h"
#include "support/sim_adapters.h"

namespace {

using test_support::NlApi;

using Api = test_support::NlApi;

// Drives the NL library's exports against a simulated chip and compares what they return with the
// handle's newest error entry, the chip's own registers and the log of bus accesses. The fixture
// attaches the chip before it opens a handle and selects the SPI interface, since the selection
// needs a device to find. Register values, frame layouts and faults are put into the simulator
// directly, past the library, and the exports are then checked against them. Steps within a test
// depend on their order, because the selected bank, injected faults and the handle's parameter
// image carry over from one to the next.
Api& api() {
    return test_support::loadedOnce<Api>(E2E_LIBRARY);
}

constexpr unsigned kChip = SIM_NL_SPI;

// Asks the simulator and not the library, so a check does not rest on the code under test and does
// not change the selected bank. A failed lookup is recorded but not fatal, and the result is then
// 0.
std::uint8_t chipRegister(unsigned bank, unsigned address) {
    std::uint8_t value = 0;
    EXPECT_EQ(sim_nl_get_register(kChip, bank, address, &value), 0);
    return value;
}

class NLSpiE2E : public ::testing::Test {
protected:
    // A failed assertion here skips the test body, but GoogleTest still runs TearDown, with h at 0
    // if opening was what failed.
    void SetUp() override {
        sim_ftdi_reset();
        sim_usb_reset();
        ASSERT_EQ(sim_nl_attach_spi(), 0);
        ASSERT_EQ(api().NL_Open(&h), 0);
        ASSERT_EQ(api().NL_SetInterface(h, eNL_INTERFACE_SPI), 0);
        // Drops whatever the interface selection logged, so that a test sees only its own
        // accesses.
        sim_nl_clear_log(kChip);
    }
    void TearDown() override {
        // The handle is closed before the simulator is reset, so the device does not change
        // beneath an open handle.
        api().NL_Close(h);
        sim_zi3v_reset();
    }
    /// The newest ring entry of the handle.
    void expectLastError(int code, int type, const char* text) {
        int32_t c = 0;
        int32_t t = 0;
        char buffer[NL_ERROR_TEXT_SIZE] = "";
        // A fatal failure ends only this helper; the calling test goes on.
        ASSERT_EQ(api().NL_GetLastError(h, &c, &t, buffer), 0);
        EXPECT_EQ(c, code);
        EXPECT_EQ(t, type);
        EXPECT_STREQ(buffer, text);
    }
    // Takes the log and empties it, so a second call returns only what came after the first.
    // Accesses beyond the 4096 entries of the buffer are left out, since the size is cut to the
    // smaller of the two counts.
    std::vector<sim_nl_access> accesses() {
        std::vector<sim_nl_access> log(4096);
        std::size_t count = 0;
        sim_nl_access_log(kChip, log.data(), log.size(), &count);
        log.resize(std::min(count, log.size()));
        sim_nl_clear_log(kChip);
        return log;
    }
    std::vector<std::uint8_t> commands() {
        std::vector<std::uint8_t> codes(64);
        std::size_t count = 0;
        sim_nl_commands(kChip, codes.data(), codes.size(), &count);
        codes.resize(std::min(count, codes.size()));
        return codes;
    }

    // Starts at 0 for each test, as GoogleTest builds a new fixture object every time. The exports
    // refuse 0 as a handle, as the data channel test shows.
    int32_t h = 0;
};

TEST_F(NLSpiE2E, RegistersAcrossBanks) {
    // Image index 200: bank 2, register 8.
    ASSERT_EQ(api().NL_SetRegister(h, 200, 0x5A, eNL_WRITE_AND_VERIFY), 0);
    EXPECT_EQ(chipRegister(2, 8), 0x5A);
    ASSERT_EQ(api().NL_SwitchToBank(h, 3), 0);
    // Register 64 holds the selected bank. It lies outside the banked range, so it is looked up
    // under bank 0 here and in the later tests.
    EXPECT_EQ(chipRegister(0, 64), 3);
    const std::uint32_t values[3] = {0x11, 0x22, 0x133};
    std::uint32_t count = 3;
    // Address 10 lands in bank 3, selected just above, so the three values go to registers 10 to
    // 12 of that bank. The last one does not fit a byte: 0x133 & 0xFF leaves 0x33.
    ASSERT_EQ(api().NL_WriteRegister(h, 10, &count, values), 0);
    EXPECT_EQ(chipRegister(3, 10), 0x11);
    EXPECT_EQ(chipRegister(3, 12), 0x33);  // the low byte
    std::uint32_t read[3] = {};
    // The count goes in as the number wanted and comes back as the number delivered, so it is set
    // again before the call.
    count = 3;
    ASSERT_EQ(api().NL_ReadRegister(h, 10, &count, read), 0);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(read[1], 0x22u);
    // The unbanked registers, whatever bank is selected.
    sim_nl_set_register(kChip, 0, 78, 0x34);
    sim_nl_set_register(kChip, 0, 79, 0x12);
    uint64_t temperature = 0;
    ASSERT_EQ(api().NL_ReadTempRegister(h, &temperature), 0);
    // Register 78 is the low byte and 79 the high one: 0x12 * 256 + 0x34 = 0x1234. Bank 3 is still
    // selected at this point.
    EXPECT_EQ(temperature, 0x1234u);
    // A verified write that the chip does not keep.
    // Past register 255 nothing is sent.
    sim_nl_clear_log(kChip);
    // Seven registers from 250 would end at 256, one past the last. The block is refused as a
    // whole; the six that would fit are not sent either, as the empty log shows.
    count = 7;
    EXPECT_EQ(api().NL_WriteRegister(h, 250, &count, values), eNL_INVALID_ADDRESS);
    EXPECT_TRUE(accesses().empty());
    expectLastError(eNL_INVALID_ADDRESS, eNL_ERRTYPE_USAGE, "Address out of range.");
    EXPECT_EQ(api().NL_SwitchToBank(h, 80), eNL_INVALID_VALUE);
    expectLastError(eNL_INVALID_VALUE, eNL_ERRTYPE_ERROR, "Value out of range.");
}

TEST_F(NLSpiE2E, StatusBytesOfTheChip) {
    struct Case {
        std::uint8_t status;
        int code;
        int type;
        const char* text;
    };
    // The first status contains the bit of the second: 0x0C is 0x08 with 0x04 added. It must still
    // give its own code, so the order in which the library tests the bits matters.
    const Case cases[] = {
        {0x0C, eNL_DATA_REQUEST_FAILED, eNL_ERRTYPE_COMMUNICATION, "Data request failed."},
        {0x08, eNL_ADDRESS_REFUSED, eNL_ERRTYPE_ERROR, "Address refused."},
        {0x80, eNL_SENSOR_DATA_INVALID, eNL_ERRTYPE_COMMUNICATION, "Sensor data were invalid on readout."},
    };
    for (const Case& c : cases) {
        // Each status is queued just before the read that meets it, so every row stands for
        // itself.
        ASSERT_EQ(sim_nl_spi_queue_status(kChip, c.status), 0);
        std::uint32_t values[2] = {};
        std::uint32_t count = 2;
        EXPECT_EQ(api().NL_ReadRegister(h, 72, &count, values), c.code);
        // The count went in as 2; a failed read has to bring it back as 0, so that a caller does
        // not take the buffer for data.
        EXPECT_EQ(count, 0u);
        expectLastError(c.code, c.type, c.text);
    }
    // Busy on every poll: 26 once 100 ms have passed, the last data byte still delivered.
    sim_nl_set_register(kChip, 0, 72, 0x6B);
    sim_nl_spi_set_status(kChip, 0, 0x01, 1);
    std::uint32_t busyValue = 0;
    std::uint32_t busyCount = 1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(api().NL_ReadRegister(h, 72, &busyCount, &busyValue), eNL_SLAVE_BUSY);
    // Only a lower bound is checked, so a slow machine cannot fail the test. The steady clock
    // keeps changes of the system time out of the measurement.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_EQ(busyCount, 0u);
    expectLastError(eNL_SLAVE_BUSY, eNL_ERRTYPE_COMMUNICATION, "Slave is busy with a request.");
    // A block transfer checks the status once: busy is reported at once.
    EXPECT_EQ(api().NL_SetRegister(h, 10, 1, eNL_WRITE_CHIP), eNL_SLAVE_BUSY);
    // A few busy polls are waited out.
    sim_nl_spi_set_status(kChip, 5, 0x01, 0);
    std::uint32_t value = 0;
    std::uint32_t count = 1;
    EXPECT_EQ(api().NL_ReadRegister(h, 72, &count, &value), 0);
}

// Fails the bridge in both directions. A register read has to send its request first, so a failing
// FT_Write is enough to break it; the failing FT_Read covers the way back. Both end in the same
// code.
TEST_F(NLSpiE2E, UsbFailures) {
    sim_ftdi_fail_call("FT_Write", 0, 1, 4);
    std::uint32_t value = 0;
    std::uint32_t count = 1;
    EXPECT_EQ(api().NL_ReadRegister(h, 72, &count, &value), eNL_USB_ERROR);
    expectLastError(eNL_USB_ERROR, eNL_ERRTYPE_COMMUNICATION, "Check USB to interface connection.");
    sim_ftdi_fail_call("FT_Read", 0, 1, 4);
    uint32_t record[NL_SENSOR_WORDS] = {};
    EXPECT_EQ(api().NL_ReadSens(h, record), eNL_USB_ERROR);
}

TEST_F(NLSpiE2E, ParametersBetweenTheImageAndTheChip) {
    ASSERT_EQ(api().NL_SetParam(h, 18, 22, 0, eNL_WRITE_AND_VERIFY), 0);
    uint64_t value = 0;
    // Looked up in the simulator, so the value must have reached the chip and not just the image.
    ASSERT_EQ(sim_nl_get_param(kChip, 18, &value), 0);
    EXPECT_EQ(value, 22u);
    // The chip's SPI frame into the image, a changed one back to the chip.
    ASSERT_EQ(sim_nl_set_spi_frame(kChip, 17, 10, 1, 5), 0);
    ASSERT_EQ(api().NL_ReadParams(h), 0);
    uint64_t p = 0;
    // The first and last arguments of the frame set above, 17 and 5, come back as parameters 87
    // and 90. They were changed behind the library's back, so only NL_ReadParams can have brought
    // them into the image.
    EXPECT_EQ(api().NL_GetParam(h, 87, &p), 0);
    EXPECT_EQ(p, 17u);
    EXPECT_EQ(api().NL_GetParam(h, 90, &p), 0);
    EXPECT_EQ(p, 5u);
    // Changes the image alone: the chip keeps 10 from the frame set above until NL_WriteParams
    // sends the image out, and the 16 found afterwards proves that it did.
    ASSERT_EQ(api().NL_SetParam(h, 88, 16, 0, eNL_WRITE_IMAGE), 0);
    ASSERT_EQ(api().NL_WriteParams(h, 0, 0), 0);
    ASSERT_EQ(sim_nl_get_param(kChip, 88, &value), 0);
    EXPECT_EQ(value, 16u);
}

TEST_F(NLSpiE2E, SensorFrames) {
    // The power-on layout: multiturn 12 bits, single-turn 19 bits, 6-bit CRC.
    ASSERT_EQ(api().NL_ReadParams(h), 0);
    // Both positions fit the layout: 0x123 needs 9 of the 12 multiturn bits and 0x45678 all 19
    // single-turn bits.
    ASSERT_EQ(sim_nl_set_sensor(kChip, 0x123, 0x45678, 1, 0, 0), 0);
    uint32_t record[NL_SENSOR_WORDS] = {};
    ASSERT_EQ(api().NL_ReadSens(h, record), 0);
    EXPECT_EQ(std::vector<uint32_t>(record, record + NL_SENSOR_WORDS),
              (std::vector<uint32_t>{0x123, 0x45678, 1, 0, 0}));
    // 16-bit CRC with a start value and the additional field.
    ASSERT_EQ(sim_nl_set_spi_frame(kChip, 24, 16, 1, 0x2A), 0);
    // The layout was changed in the simulator only. It has to be read again, or the library would
    // go on cutting the frames by the old lengths.
    ASSERT_EQ(api().NL_ReadParams(h), 0);
    // 0xBEEF fills the 16 multiturn bits and 0xABCDEF the 24 single-turn bits, so a field cut one
    // bit short would show.
    ASSERT_EQ(sim_nl_set_sensor(kChip, 0xBEEF, 0xABCDEF, 0, 1, 0x15), 0);
    ASSERT_EQ(api().NL_ReadSens(h, record), 0);
    EXPECT_EQ(std::vector<uint32_t>(record, record + NL_SENSOR_WORDS),
              (std::vector<uint32_t>{0xBEEF, 0xABCDEF, 0, 1, 0x15}));
    // A corrupted CRC: 13, the record untouched.
    sim_nl_set_crc_fault(kChip, 1);
    // Filled with a value that no frame here delivers, so that a write to the record in spite of
    // the error is noticed.
    uint32_t kept[NL_SENSOR_WORDS] = {7, 7, 7, 7, 7};
    EXPECT_EQ(api().NL_ReadSens(h, kept), eNL_SPI_COMM_FAILED);
    EXPECT_EQ(kept[0], 7u);
    expectLastError(eNL_SPI_COMM_FAILED, eNL_ERRTYPE_COMMUNICATION,
                    "SPI communication failed, check wire connections and power supply.");
    // A single-turn field wider than the record's words: set in the image alone it is not the
    // chip's, written into the chip it is, and nothing is read.
    sim_nl_set_crc_fault(kChip, 0);
    // 33 bits are one more than a 32-bit word of the record holds. The next read still succeeds,
    // because frames are decoded by the layout the chip is known to have, not by an image value
    // that was never sent.
    ASSERT_EQ(api().NL_SetParam(h, 87, 33, 0, eNL_WRITE_IMAGE), 0);
    ASSERT_EQ(api().NL_ReadSens(h, record), 0);
    EXPECT_EQ(std::vector<uint32_t>(record, record + NL_SENSOR_WORDS),
              (std::vector<uint32_t>{0xBEEF, 0xABCDEF, 0, 1, 0x15}));
    ASSERT_EQ(api().NL_SetParam(h, 87, 33, 0, eNL_WRITE_CHIP), 0);
    EXPECT_EQ(api().NL_ReadSens(h, kept), eNL_INVALID_VALUE);
}

TEST_F(NLSpiE2E, CommandsUnlockAndMultiturnConfiguration) {
    // Keeps the command busy for a few status reads, so NL_ReadEeprom succeeds only if it waits
    // for the end.
    sim_nl_set_command_busy_reads(kChip, 3);
    EXPECT_EQ(api().NL_ReadEeprom(h), 0);
    sim_nl_set_command_fault(kChip, 1);
    EXPECT_EQ(api().NL_ExecuteCommand(h, 0x41), eNL_COMMAND_ERROR);
    expectLastError(
        eNL_COMMAND_ERROR, eNL_ERRTYPE_NOTICE,
        "Command execution error occurred. Please check the command status register for details.");
    sim_nl_set_command_fault(kChip, 0);
    // The guarded command: refused without the unlock sequence, run with it; register 103 keeps
    // its value in both cases.
    sim_nl_set_register(kChip, 0, 103, 0x3C);
    EXPECT_EQ(api().NL_ExecuteCommand(h, 0xA3), eNL_COMMAND_ERROR);
    EXPECT_EQ(api().NL_SetConfig(h, eNL_COMMAND_UNLOCK, 0), 0);
    EXPECT_EQ(chipRegister(0, 103), 0x3C);
    // The unlock leaves bank 15 selected; code that goes on with banked registers has to select
    // its own bank.
    EXPECT_EQ(chipRegister(0, 64), 15);
    // Multiturn configuration in bank 32: runs from a flag of 1.
    const std::uint32_t values[5] = {10, 11, 12, 13, 14};
    // The flags form two runs, entries 1 to 2 and entry 4. Entries 0 and 3 are skipped, so their
    // registers stay 0 although 10 and 13 were passed.
    const std::uint32_t flags[5] = {0, 1, 1, 0, 1};
    ASSERT_EQ(api().NL_WriteMultiturnConfigurationToEeprom(h, 5, values, flags), 0);
    EXPECT_EQ(chipRegister(32, 0), 0);
    EXPECT_EQ(chipRegister(32, 1), 11);
    EXPECT_EQ(chipRegister(32, 2), 12);
    EXPECT_EQ(chipRegister(32, 3), 0);
    EXPECT_EQ(chipRegister(32, 4), 14);
    std::uint32_t read[3] = {};
    ASSERT_EQ(api().NL_ReadMultiturnConfigurationFromEeprom(h, 1, 3, read), 0);
    EXPECT_EQ(read[0], 11u);
    EXPECT_EQ(read[1], 12u);
    // Four entries from 60 end at 63, which is already refused, so the readable range stops before
    // the end of a 64-register bank.
    EXPECT_EQ(api().NL_ReadMultiturnConfigurationFromEeprom(h, 60, 4, read), eNL_INVALID_ADDRESS);
}

TEST_F(NLSpiE2E, GroupReads) {
    const std::uint8_t revision[] = {0, 1, 0, 0, 0x5A};
    for (unsigned i = 0; i < 5; ++i) {
        sim_nl_set_register(kChip, 0, 72 + i, revision[i]);
    }
    sim_nl_set_register(kChip, 0, 77, 0xFF);
    uint64_t words[3] = {};
    ASSERT_EQ(api().NL_ReadRevisionRegister(h, words), 0);
    // Registers 72 and 73 join low byte first: 0 + 1 * 256 = 256. The byte 0x5A in register 76 is
    // split into its halves, 5 and 10.
    EXPECT_EQ(words[0], 256u);
    EXPECT_EQ(words[1], 5u);
    EXPECT_EQ(words[2], 10u);
    uint32_t gpio[2] = {};
    ASSERT_EQ(api().NL_ReadGPIORegister(h, gpio), 0);
    // With every bit of register 77 set, 4 and 8 show that each word keeps its one bit in place
    // and is not shifted down to 1.
    EXPECT_EQ(gpio[0], 4u);
    EXPECT_EQ(gpio[1], 8u);
    uint64_t checksums[15] = {};
    ASSERT_EQ(api().NL_ReadChecksums(h, checksums), 0);
    // Reading the checksums leaves bank 14 selected.
    EXPECT_EQ(chipRegister(0, 64), 14);
}

TEST_F(NLSpiE2E, DataChannelsAndTheBissSwitch) {
    ASSERT_EQ(api().NL_SpiActivateDataChannels(h, 0x05), 0);
    std::uint8_t mask = 0;
    int seen = 0;
    ASSERT_EQ(sim_nl_spi_activation_mask(kChip, &mask, &seen), 0);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(mask, 0x05);
    uint64_t switched = 7;
    EXPECT_EQ(api().NL_SwitchToBiss(h, &switched), eNL_INVALID_INTERFACE);
    expectLastError(eNL_INVALID_INTERFACE, eNL_ERRTYPE_COMMUNICATION, "Interface not specified.");
    EXPECT_EQ(api().NL_SpiActivateDataChannels(0, 1), eNL_INVALID_HANDLE);
    sim_ftdi_fail_call("FT_Write", 0, 1, 4);
    EXPECT_EQ(api().NL_SpiActivateDataChannels(h, 0x05), eNL_USB_ERROR);
    // Without an interface and over a BiSS adapter the activation is refused.
    ASSERT_EQ(api().NL_SetInterface(h, eNL_INTERFACE_NONE), 0);
    EXPECT_EQ(api().NL_SpiActivateDataChannels(h, 0x05), eNL_INVALID_INTERFACE);
    // Swaps the simulated desk under the open handle. This has to come before the selection, which
    // looks for the adapter. Since the selection then succeeds, the refusal below is due to the
    // kind of interface and not to a missing device.
    test_support::prepareForLoadedLibrary(test_support::kRu4z);
    ASSERT_EQ(api().NL_SetInterface(h, eNL_INTERFACE_RU4Z), 0);
    EXPECT_EQ(api().NL_SpiActivateDataChannels(h, 0x05), eNL_INVALID_INTERFACE);
    expectLastError(eNL_INVALID_INTERFACE, eNL_ERRTYPE_COMMUNICATION, "Interface not specified.");
}

}  // namespace
