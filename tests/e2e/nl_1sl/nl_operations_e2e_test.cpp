// The NL library's chip operations through its exports, loaded at run time: identity values
// without an adapter, and detection, sensor reads, commands, the protocol switch, the command
// unlock, the multiturn configuration and the value groups over the simulated ZI3V, RU4Z and
// VO5Z with simulated NL chips on the BiSS line.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "e2e/nl_1sl/nl_api.h"
#include "sim/control.h"
#include "sim/control_nl.h"
#include "support/loaded_library.h"
#include "support/sim_adapters.h"

namespace {

using test_support::NlApi;
using test_support::SimAdapter;

using Api = test_support::NlApi;

// Gives the tests the loaded exports. The plain fixture opens a handle with no adapter, which is
// enough for the identity values and the refusals. The adapter fixture builds on it: attach
// simulated chips, select the interface, run the detection, then call operations on the current
// slave. Results mostly pass through expectResult, which also checks the error ring, while the
// simulator's own calls set chip state up and read it back without the library.
Api& api() {
    return test_support::loadedOnce<Api>(E2E_LIBRARY);
}

/// The standard text and type of every code these tests meet.
struct Entry {
    int type;
    const char* text;
};
// A code that a test expects to be logged needs an entry here, since the lookup with at() throws
// for an unknown one.
const std::map<int, Entry> kEntries = {
    {eNL_INVALID_PARAMETER, {3, "Parameter not specified"}},
    {eNL_INVALID_ADDRESS, {3, "Address out of range."}},
    {eNL_INVALID_VALUE, {4, "Value out of range."}},
    {eNL_NO_INTERFACE, {4, "Select an interface before using this function."}},
    {eNL_BISS_COMM_FAILED, {5, "BiSS communication failed, check wire connections and power supply."}},
    {eNL_COMMAND_ERROR,
     {2, "Command execution error occurred. Please check the command status register for details."}},
    {eNL_SSI_MODE, {4, "Reading register values in SSI mode is not possible. Use NL_SwitchToBiss()."}},
    {eNL_NO_SLAVES, {4, "No Vt-NL BiSS slaves detected yet."}},
    {eNL_INVALID_PROFILE_CONFIG, {2, "Invalid configuration for BiSS profile ID generation."}},
};

class NLOperationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim_biss_reset();
        ASSERT_EQ(api().NL_Open(&h), 0);
    }
    void TearDown() override {
        api().NL_Close(h);
        sim_biss_reset();
    }

    /// The newest ring entry is `code` with its standard text and type.
    void expectLogged(int code) const {
        // The presets of -1 make a call that writes nothing fail the comparison.
        int logged = -1;
        int type = -1;
        char text[NL_ERROR_TEXT_SIZE] = {};
        ASSERT_EQ(api().NL_GetLastError(h, &logged, &type, text), 0);
        EXPECT_EQ(logged, code);
        const Entry& entry = kEntries.at(code);
        EXPECT_EQ(type, entry.type) << code;
        EXPECT_STREQ(text, entry.text);
    }
    /// Runs the call, expects `code` and, for a nonzero one, its ring entry.
    void expectResult(int result, int code) const {
        // On success the ring is not looked at, as it may still hold the entry of an earlier
        // failure.
        EXPECT_EQ(result, code);
        if (code != 0) {
            expectLogged(code);
        }
    }

    int h = 0;
};

TEST_F(NLOperationsTest, IdentityWithoutAnInterface) {
    std::array<std::uint64_t, NL_IDENTIFIER_WORDS> identifier{};
    // Filled with a value other than 0, so the zeros expected below must have been written.
    identifier.fill(0xEE);
    EXPECT_EQ(api().NL_GenerateBissIdentifier(h, identifier.data()), 0);
    EXPECT_EQ(identifier, (std::array<std::uint64_t, NL_IDENTIFIER_WORDS>{0x4E, 0x4C, 0, 0, 0, 0, 0, 0}));

    std::uint8_t first = 7;
    std::uint8_t second = 9;
    // A refused argument leaves both outputs as they were, while the missing layout in the next
    // call sets them to 0.
    expectResult(api().NL_GenerateBissProfileId(h, 2, &first, &second), eNL_INVALID_PARAMETER);
    EXPECT_EQ(first, 7);
    EXPECT_EQ(second, 9);
    // A fresh image has no frame layout with an id.
    expectResult(api().NL_GenerateBissProfileId(h, 1, &first, &second), eNL_INVALID_PROFILE_CONFIG);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);

    // Compared directly and not through expectResult, because a handle that is not valid has no
    // ring entry on h to check.
    EXPECT_EQ(api().NL_GenerateBissIdentifier(0, identifier.data()), eNL_INVALID_HANDLE);
    EXPECT_EQ(api().NL_GenerateBissProfileId(257, 0, &first, &second), eNL_INVALID_HANDLE);
}

TEST_F(NLOperationsTest, EveryChipOperationNeedsAnInterface) {
    const NlApi& a = api();
    std::uint32_t words[8] = {};
    std::uint64_t values[16] = {};
    std::uint64_t* v = values;
    // Wrapping the calls gives them one signature, so a single loop can check both the code and
    // the ring entry of each. The unlock is in the list because it sends a command to the chip,
    // although it goes through SetConfig.
    const std::vector<std::function<int()>> calls = {
        [&] { return a.NL_ReadSens(h, words); },
        [&] { return a.NL_ReadStatusRegisters(h); },
        [&] { return a.NL_ReadGPIORegister(h, words); },
        [&] { return a.NL_ReadTempRegister(h, v); },
        [&] { return a.NL_ReadRevisionRegister(h, v); },
        [&] { return a.NL_ReadCrcStat(h, v); },
        [&] { return a.NL_ReadCmdStat(h, v); },
        [&] { return a.NL_ExecuteCommand(h, 0x40); },
        [&] { return a.NL_ReadEeprom(h); },
        [&] { return a.NL_WriteEeprom(h); },
        [&] { return a.NL_SwitchToBiss(h, v); },
        [&] { return a.NL_WriteMultiturnConfigurationToEeprom(h, 1, words, words); },
        [&] { return a.NL_ReadMultiturnConfigurationFromEeprom(h, 0, 1, words); },
        [&] { return a.NL_ReadSyncBits(h, v); },
        [&] { return a.NL_ReadAbzOffset(h, v); },
        [&] { return a.NL_ReadUvwOffset(h, v); },
        [&] { return a.NL_ReadMultiturnOffset(h, v); },
        [&] { return a.NL_ReadSingleturnOffset(h, v); },
        [&] {
            return a.NL_ReadAnalogAdjustmentParameters(h, v, v + 1, v + 2, v + 3, v + 4, v + 5, v + 6, v + 7);
        },
        [&] { return a.NL_ReadDigitalAdjustmentParameters(h, v, v + 1, v + 2, v + 3); },
        [&] { return a.NL_ReadEccentricityAdjustmentParameters(h, v); },
        [&] { return a.NL_ReadChecksums(h, v); },
        [&] { return a.NL_ReadProfileInformation(h, v); },
        [&] { return a.NL_ReadBissIdentifier(h, v); },
        [&] { return api().NL_SetConfig(h, eNL_COMMAND_UNLOCK, 0); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        expectResult(calls[i](), eNL_NO_INTERFACE);
    }
    // Detection needs a BiSS line: mask 0, never logged.
    std::uint8_t mask = 0xFF;
    // The mask starts at 0xFF, so the 0 shows that the export wrote it. The newest entry is still
    // the one from the loop.
    EXPECT_EQ(a.NL_DetectBissConfiguration(h, &mask), 0);
    EXPECT_EQ(mask, 0);
    expectLogged(eNL_NO_INTERFACE);
    // Handles that are not open.
    for (const int bad : {0, 257, h + 1}) {
        // Covers 0, a number beyond the valid ones and a number next to the open handle that was
        // never opened.
        EXPECT_EQ(a.NL_DetectBissConfiguration(bad, &mask), eNL_INVALID_HANDLE);
        EXPECT_EQ(a.NL_ReadSens(bad, words), eNL_INVALID_HANDLE);
        EXPECT_EQ(a.NL_ExecuteCommand(bad, 0x40), eNL_INVALID_HANDLE);
        EXPECT_EQ(a.NL_ReadChecksums(bad, v), eNL_INVALID_HANDLE);
    }
    // The refused handles above added nothing to the ring of h.
    expectLogged(eNL_NO_INTERFACE);
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test beside the one from NLOperationsTest.
class NLOperationsOverAdapters : public NLOperationsTest, public ::testing::WithParamInterface<SimAdapter> {
protected:
    /// The adapter with NL chips at positions 0 to slaves - 1, selected and searched.
    void connect(unsigned slaves) {
        // The chips must be on the line before the detection runs, since later operations need the
        // slaves it found. A failed ASSERT ends this helper only.
        test_support::prepareForLoadedLibrary(GetParam());
        for (unsigned id = 0; id < slaves; ++id) {
            ASSERT_EQ(sim_nl_attach(id), 0);
        }
        // The adapter table's interface numbers are 2 above those of the public enumeration.
        ASSERT_EQ(api().NL_SetInterface(h, static_cast<NL_InterfaceEnum>(GetParam().interfaceNumber - 2)), 0);
        std::uint8_t mask = 0;
        ASSERT_EQ(api().NL_DetectBissConfiguration(h, &mask), 0);
        // One bit for each chip from bit 0 up: two slaves give 0b11.
        ASSERT_EQ(mask, (1u << slaves) - 1);
    }
    void currentSlave(unsigned slave) const { ASSERT_EQ(api().NL_SetConfig(h, eNL_CURRENT_SLAVE, slave), 0); }
    std::array<std::uint32_t, NL_SENSOR_WORDS> sensor(int expected = 0) const {
        // Starts zeroed and is returned even when a failure is expected, so a caller that expects
        // one should ignore the record.
        std::array<std::uint32_t, NL_SENSOR_WORDS> record{};
        expectResult(api().NL_ReadSens(h, record.data()), expected);
        return record;
    }
    // Asks the simulator and not the library, so it shows what really reached the chip.
    static std::uint8_t chipRegister(unsigned chip, unsigned bank, unsigned address) {
        std::uint8_t value = 0;
        EXPECT_EQ(sim_nl_get_register(chip, bank, address, &value), 0);
        return value;
    }
};

using Record = std::array<std::uint32_t, NL_SENSOR_WORDS>;

TEST_P(NLOperationsOverAdapters, DetectionAndSensorReads) {
    // Three slaves with their own layouts; the detection reads each one's frame parameters.
    test_support::prepareForLoadedLibrary(GetParam());
    for (unsigned id = 0; id < 3; ++id) {
        ASSERT_EQ(sim_nl_attach(id), 0);
        // Each slave gets its own lengths and values, so a record decoded with another slave's
        // layout or read from another position does not match.
        ASSERT_EQ(sim_nl_set_biss_frame(id, 16 + id, 8 + id, id == 1, id == 2, 0, 0, 0, 0), 0);
        ASSERT_EQ(sim_nl_set_sensor(id, 0x80 + id, 0x1234 + id, id == 0, 0, id == 1 ? 0x2A : 0), 0);
    }
    std::uint8_t mask = 0;
    // Without an interface the detection still returns 0 and reports the lack through the empty
    // mask.
    EXPECT_EQ(api().NL_DetectBissConfiguration(h, &mask), 0);  // no adapter yet
    EXPECT_EQ(mask, 0);
    ASSERT_EQ(api().NL_SetInterface(h, static_cast<NL_InterfaceEnum>(GetParam().interfaceNumber - 2)), 0);
    ASSERT_EQ(api().NL_DetectBissConfiguration(h, &mask), 0);
    EXPECT_EQ(mask, 0b111);
    const Record expected[] = {{0x80, 0x1234, 1, 0, 0}, {0x81, 0x1235, 0, 0, 0x2A}, {0x82, 0x1236, 0, 0, 0}};
    for (unsigned id = 0; id < 3; ++id) {
        SCOPED_TRACE(id);
        currentSlave(id);
        EXPECT_EQ(sensor(), expected[id]);
    }
    // The search read each slave's frame parameters into its image.
    std::uint32_t value = 0;
    // The loop left the handle on slave 2, whose length was set to 16 + 2 = 18.
    EXPECT_EQ(api().NL_GetRegister(h, 456, &value), 0);
    EXPECT_EQ(value, 18u);  // slave 2's single-turn length, read by the search
    // A register read between two sensor reads sets the link up again both ways.
    std::uint64_t status = 0;
    // Each change between sensor and register access needs the link set up anew, which this read
    // and the sensor read after it exercise in both directions.
    EXPECT_EQ(api().NL_ReadCmdStat(h, &status), 0);
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(sensor(), expected[2]);

    // A wrong CRC on the line.
    ASSERT_EQ(sim_nl_set_crc_fault(2, 1), 0);
    // Filled with 7s to show that a failed read leaves the caller's record alone.
    Record record{};
    record.fill(7);
    expectResult(api().NL_ReadSens(h, record.data()), eNL_BISS_COMM_FAILED);
    EXPECT_EQ(record, (Record{7, 7, 7, 7, 7}));
    ASSERT_EQ(sim_nl_set_crc_fault(2, 0), 0);
    // A slave beyond the ones found.
    currentSlave(3);
    // Selecting slave 3 is accepted; the refusal comes with the read.
    sensor(eNL_NO_SLAVES);
}

// Eight chips on the line: the detection tries the first three on the ZI3V and all eight on the
// other adapters, and every chip it found answers its registers.
TEST_P(NLOperationsOverAdapters, DetectionOnALineOfEightChips) {
    test_support::prepareForLoadedLibrary(GetParam());
    for (unsigned id = 0; id < 8; ++id) {
        ASSERT_EQ(sim_nl_attach(id), 0);
    }
    ASSERT_EQ(api().NL_SetInterface(h, static_cast<NL_InterfaceEnum>(GetParam().interfaceNumber - 2)), 0);
    std::uint8_t mask = 0;
    ASSERT_EQ(api().NL_DetectBissConfiguration(h, &mask), 0);
    // The expected mask follows from this count: 0b111 for three chips and 0xFF for eight.
    const unsigned tried = std::string(GetParam().name) == "ZI3V" ? 3 : 8;
    EXPECT_EQ(mask, (1u << tried) - 1);
    for (unsigned id = 0; id < tried; ++id) {
        SCOPED_TRACE(id);
        currentSlave(id);
        std::uint64_t status = 0;
        expectResult(api().NL_ReadCmdStat(h, &status), 0);
        EXPECT_EQ(status, 1u);
    }
    currentSlave(0);
}

TEST_P(NLOperationsOverAdapters, SsiAndBackToBiss) {
    connect(1);
    // The last value, 0x15, does not come back in the record, because the chip's power-on frame
    // layout has no field for it.
    ASSERT_EQ(sim_nl_set_sensor(0, 0x5A5, 0x3C3C3, 1, 1, 0x15), 0);
    EXPECT_EQ(sensor(), (Record{0x5A5, 0x3C3C3, 1, 1, 0}));
    // To SSI: plain data bits, no register reads.
    EXPECT_EQ(api().NL_ExecuteCommand(h, 0xC2), 0);
    int ssi = 0;
    ASSERT_EQ(sim_nl_get_ssi(0, &ssi), 0);
    EXPECT_EQ(ssi, 1);
    // The position values are the same as before, but the two status flags read 0 although the
    // chip still holds 1, as the plain data bits do not carry them.
    EXPECT_EQ(sensor(), (Record{0x5A5, 0x3C3C3, 0, 0, 0}));
    std::uint64_t value = 0;
    expectResult(api().NL_ReadSyncBits(h, &value), eNL_SSI_MODE);
    // Commands go out unpolled.
    EXPECT_EQ(api().NL_ExecuteCommand(h, 0x20), 0);
    // Back to BiSS.
    std::uint64_t switched = 7;
    // The output tells whether a switch was needed: 1 here, 0 on the second call when the chip
    // already speaks BiSS. The preset of 7 is neither.
    EXPECT_EQ(api().NL_SwitchToBiss(h, &switched), 0);
    EXPECT_EQ(switched, 1u);
    ASSERT_EQ(sim_nl_get_ssi(0, &ssi), 0);
    EXPECT_EQ(ssi, 0);
    EXPECT_EQ(sensor(), (Record{0x5A5, 0x3C3C3, 1, 1, 0}));
    EXPECT_EQ(api().NL_SwitchToBiss(h, &switched), 0);
    EXPECT_EQ(switched, 0u);
    // The same read that was refused in SSI mode works again.
    EXPECT_EQ(api().NL_ReadSyncBits(h, &value), 0);
}

TEST_P(NLOperationsOverAdapters, CommandsAndUnlock) {
    connect(2);
    currentSlave(1);
    // The chip stays busy for three status reads, so the commands below have to be polled until it
    // is done.
    ASSERT_EQ(sim_nl_set_command_busy_reads(1, 3), 0);
    EXPECT_EQ(api().NL_ReadEeprom(h), 0);
    EXPECT_EQ(api().NL_WriteEeprom(h), 0);
    EXPECT_EQ(api().NL_ExecuteCommand(h, 0xB1), 0);
    // Command codes are one byte, so 0x100 is the first value refused.
    expectResult(api().NL_ExecuteCommand(h, 0x100), eNL_INVALID_VALUE);
    // The chip refuses 0xA3 unless unlocked; the unlock sequence puts register 103 back.
    ASSERT_EQ(sim_nl_set_register(1, 0, 103, 0x33), 0);
    expectResult(api().NL_ExecuteCommand(h, 0xA3), eNL_COMMAND_ERROR);
    EXPECT_EQ(api().NL_SetConfig(h, eNL_COMMAND_UNLOCK, 0), 0);
    EXPECT_EQ(chipRegister(1, 0, 103), 0x33);
    // With commands made to fail, the unlock must report the error and still put register 103
    // back.
    ASSERT_EQ(sim_nl_set_command_fault(1, 1), 0);
    expectResult(api().NL_SetConfig(h, eNL_COMMAND_UNLOCK, 0), eNL_COMMAND_ERROR);
    EXPECT_EQ(chipRegister(1, 0, 103), 0x33);
    // The fault is still set, so the next command fails too.
    expectResult(api().NL_ReadEeprom(h), eNL_COMMAND_ERROR);
    std::uint64_t status = 0;
    EXPECT_EQ(api().NL_ReadCmdStat(h, &status), 0);
    // Slave 0 saw none of it.
    std::uint8_t codes[4];
    std::size_t count = 0;
    // Commands for slave 1 must not reach slave 0, so its record still holds one code.
    ASSERT_EQ(sim_nl_commands(0, codes, 4, &count), 0);
    EXPECT_EQ(count, 1u);  // the search
}

TEST_P(NLOperationsOverAdapters, MultiturnConfiguration) {
    connect(1);
    const std::uint32_t values[] = {10, 11, 12, 13, 14};
    const std::uint32_t flags[] = {0, 1, 1, 0, 1};
    // Entry i goes to register i of bank 32. The entries with flag 0, here the values 10 and 13,
    // read back as 0.
    EXPECT_EQ(api().NL_WriteMultiturnConfigurationToEeprom(h, 5, values, flags), 0);
    EXPECT_EQ(chipRegister(0, 32, 1), 11);
    EXPECT_EQ(chipRegister(0, 32, 2), 12);
    EXPECT_EQ(chipRegister(0, 32, 3), 0);
    EXPECT_EQ(chipRegister(0, 32, 4), 14);
    std::array<std::uint32_t, 5> read{};
    EXPECT_EQ(api().NL_ReadMultiturnConfigurationFromEeprom(h, 0, 5, read.data()), 0);
    EXPECT_EQ(read, (std::array<std::uint32_t, 5>{0, 11, 12, 0, 14}));
    std::array<std::uint32_t, 65> many{};
    // The limit is on the number of entries, and 65 is refused before it can matter what they
    // hold.
    expectResult(api().NL_WriteMultiturnConfigurationToEeprom(h, 65, many.data(), many.data()),
                 eNL_INVALID_VALUE);
    // Four registers from 60 would end at 63, which is out of range; three end at 62 and are
    // accepted below.
    expectResult(api().NL_ReadMultiturnConfigurationFromEeprom(h, 60, 4, read.data()), eNL_INVALID_ADDRESS);
    ASSERT_EQ(sim_nl_set_register(0, 32, 62, 0x62), 0);
    EXPECT_EQ(api().NL_ReadMultiturnConfigurationFromEeprom(h, 60, 3, read.data()), 0);
    EXPECT_EQ(read[2], 0x62u);
    // A count of 0 is an error and not an empty read.
    expectResult(api().NL_ReadMultiturnConfigurationFromEeprom(h, 1, 0, read.data()), eNL_INVALID_VALUE);
}

TEST_P(NLOperationsOverAdapters, ValueGroups) {
    connect(1);
    const std::uint8_t revision[] = {0, 1, 0, 0, 0x5A};
    for (unsigned r = 0; r < 5; ++r) {
        ASSERT_EQ(sim_nl_set_register(0, 0, 72 + r, revision[r]), 0);
    }
    ASSERT_EQ(sim_nl_set_register(0, 0, 77, 0xFF), 0);
    const std::uint8_t profile[] = {0x01, 0x03, 0x02, 0x12, 0x34, 0x56, 0x78};
    for (unsigned r = 0; r < 7; ++r) {
        ASSERT_EQ(sim_nl_set_register(0, 0, 65 + r, profile[r]), 0);
    }
    for (unsigned r = 120; r < 128; ++r) {
        ASSERT_EQ(sim_nl_set_register(0, 0, r, static_cast<std::uint8_t>(r)), 0);
    }
    ASSERT_EQ(sim_nl_set_register(0, 5, 2, 0x34), 0);    // UVW offset, parameter 71
    ASSERT_EQ(sim_nl_set_register(0, 14, 16, 0xC5), 0);  // checksum of bank 14

    std::array<std::uint64_t, NL_REVISION_WORDS> rev{};
    EXPECT_EQ(api().NL_ReadRevisionRegister(h, rev.data()), 0);
    // The first bytes combine lowest first, so 0 and 1 give 256. The byte 0x5A is split into its
    // halves 5 and 10.
    EXPECT_EQ(rev, (std::array<std::uint64_t, NL_REVISION_WORDS>{256, 5, 10}));
    std::array<std::uint32_t, NL_GPIO_WORDS> gpio{};
    EXPECT_EQ(api().NL_ReadGPIORegister(h, gpio.data()), 0);
    EXPECT_EQ(gpio, (std::array<std::uint32_t, NL_GPIO_WORDS>{4, 8}));
    std::array<std::uint64_t, NL_PROFILE_INFORMATION_WORDS> info{};
    EXPECT_EQ(api().NL_ReadProfileInformation(h, info.data()), 0);
    // The second and third values come in the opposite order to registers 66 and 67, which hold 3
    // and 2. The last four registers combine highest byte first: 0x12345678 is 305419896.
    EXPECT_EQ(info, (std::array<std::uint64_t, NL_PROFILE_INFORMATION_WORDS>{1, 2, 3, 305419896}));
    std::array<std::uint64_t, NL_IDENTIFIER_WORDS> identifier{};
    EXPECT_EQ(api().NL_ReadBissIdentifier(h, identifier.data()), 0);
    // Registers 120 to 127 hold their own addresses, so the result shows the order directly: 125
    // down to 120, then 127 and 126.
    EXPECT_EQ(identifier,
              (std::array<std::uint64_t, NL_IDENTIFIER_WORDS>{125, 124, 123, 122, 121, 120, 127, 126}));
    std::array<std::uint64_t, NL_CHECKSUM_WORDS> checksums{};
    EXPECT_EQ(api().NL_ReadChecksums(h, checksums.data()), 0);
    EXPECT_EQ(checksums[14], 0xC5u);
    // The checksum read leaves the chip's bank selection on bank 14 and does not put it back.
    EXPECT_EQ(chipRegister(0, 0, 64), 14);
    std::uint64_t value = 0;
    // Read once through its own export and once as parameter 71; the check against 0 keeps two
    // empty results from passing as equal.
    EXPECT_EQ(api().NL_ReadUvwOffset(h, &value), 0);
    std::uint64_t viaImage = 0;
    EXPECT_EQ(api().NL_GetParam(h, 71, &viaImage), 0);
    EXPECT_EQ(value, viaImage);
    EXPECT_NE(value, 0u);
    std::uint64_t adjustment[12] = {};
    std::uint64_t* a = adjustment;
    // The exports from here on are checked for success only, not for their values.
    EXPECT_EQ(api().NL_ReadAnalogAdjustmentParameters(h, a, a + 1, a + 2, a + 3, a + 4, a + 5, a + 6, a + 7),
              0);
    EXPECT_EQ(api().NL_ReadDigitalAdjustmentParameters(h, a + 8, a + 9, a + 10, a + 11), 0);
    std::array<std::uint64_t, NL_ECCENTRICITY_WORDS> eccentricity{};
    EXPECT_EQ(api().NL_ReadEccentricityAdjustmentParameters(h, eccentricity.data()), 0);
    EXPECT_EQ(api().NL_ReadAbzOffset(h, &value), 0);
    EXPECT_EQ(api().NL_ReadMultiturnOffset(h, &value), 0);
    EXPECT_EQ(api().NL_ReadSingleturnOffset(h, &value), 0);
    EXPECT_EQ(api().NL_ReadTempRegister(h, &value), 0);
    EXPECT_EQ(api().NL_ReadCrcStat(h, &value), 0);
    EXPECT_EQ(api().NL_ReadStatusRegisters(h), 0);
    // The missing output is refused even though the chip could answer.
    expectResult(api().NL_ReadAbzOffset(h, nullptr), eNL_INVALID_PARAMETER);
}

// The adjustment values are read one after the other: a read that fails part-way returns its code
// with the outputs read before it written and the later ones untouched.
TEST_P(NLOperationsOverAdapters, AdjustmentReadsThatFailPartWayKeepTheOutputsReadBeforeTheFailure) {
    connect(1);
    // Bank 1: the adjustment parameters in registers 0 to 11, the internal values in 32 to 43.
    for (unsigned address = 0; address < 44; ++address) {
        // 37 is odd, so the 44 addresses give 44 different bytes and a value taken from the wrong
        // register is noticed.
        ASSERT_EQ(sim_nl_set_register(0, 1, address, static_cast<std::uint8_t>(0x5B + 37 * address)), 0);
    }
    using Read = int (*)(int, std::uint64_t*);
    // A lambda without captures converts to the plain function pointer that Case stores. It
    // spreads the outputs over consecutive words so that both groups can be checked by index.
    const Read analog = [](int handle, std::uint64_t* v) {
        return api().NL_ReadAnalogAdjustmentParameters(handle, v, v + 1, v + 2, v + 3, v + 4, v + 5, v + 6,
                                                       v + 7);
    };
    const Read digital = [](int handle, std::uint64_t* v) {
        return api().NL_ReadDigitalAdjustmentParameters(handle, v, v + 1, v + 2, v + 3);
    };
    constexpr std::uint64_t kUntouched = 0xDEADBEEFDEADBEEF;
    using Words = std::array<std::uint64_t, 8>;
    Words chipAnalog{};
    Words chipDigital{};
    // These reads run without a fault and give the values that the outputs written before a
    // failure must match.
    ASSERT_EQ(analog(h, chipAnalog.data()), 0);
    ASSERT_EQ(digital(h, chipDigital.data()), 0);
    struct Case {
        const char* name;
        Read read;
        const Words* chip;
        std::size_t outputs;
        int failingRegister;  // the first register of a read that fails, every time it is read
        std::size_t written;  // outputs written before the failure
    };
    // The group's own registers are read first, so a fault there leaves nothing written. After
    // that each internal read adds two outputs to the one already there: a fault in the first
    // leaves 1, in the second 3, and so on up to 7 for the fourth analog one.
    const Case cases[] = {
        {"analog, the group's registers", analog, &chipAnalog, 8, 0, 0},
        {"analog, internal 0", analog, &chipAnalog, 8, 32, 1},
        {"analog, internal 1", analog, &chipAnalog, 8, 34, 3},
        {"analog, internal 2", analog, &chipAnalog, 8, 36, 5},
        {"analog, internal 3", analog, &chipAnalog, 8, 38, 7},
        {"digital, the group's registers", digital, &chipDigital, 4, 8, 0},
        {"digital, internal 4", digital, &chipDigital, 4, 40, 1},
        {"digital, internal 5", digital, &chipDigital, 4, 42, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Words outputs{};
        outputs.fill(kUntouched);
        ASSERT_EQ(sim_biss_set_read_crc_fault_at(0, c.failingRegister), 0);
        const int result = c.read(h, outputs.data());
        // A register of -1 takes the fault off again, before the checks, so it cannot reach the
        // next case.
        ASSERT_EQ(sim_biss_set_read_crc_fault_at(0, -1), 0);
        expectResult(result, eNL_BISS_COMM_FAILED);
        for (std::size_t i = 0; i < c.outputs; ++i) {
            // If the chip's value equalled the marker, an output that was written could not be
            // told from one that was not.
            ASSERT_NE((*c.chip)[i], kUntouched);
            EXPECT_EQ(outputs[i], i < c.written ? (*c.chip)[i] : kUntouched) << "output " << i;
        }
    }
}

TEST_P(NLOperationsOverAdapters, IdentityOfTheDetectedLayout) {
    connect(1);
    // The chip's power-on layout: 12 + 19 data bits, both status bits, the 6-bit CRC.
    std::uint8_t first = 0;
    std::uint8_t second = 0;
    EXPECT_EQ(api().NL_GenerateBissProfileId(h, 1, &first, &second), 0);
    EXPECT_EQ(first, 0x62);
    EXPECT_EQ(second, 12 + 19 + 2);
    // The same layout that yields an id for argument 1 has none for argument 0.
    expectResult(api().NL_GenerateBissProfileId(h, 0, &first, &second), eNL_INVALID_PROFILE_CONFIG);
    std::array<std::uint64_t, NL_IDENTIFIER_WORDS> identifier{};
    EXPECT_EQ(api().NL_GenerateBissIdentifier(h, identifier.data()), 0);
    // Once a chip has been detected its lengths appear in the identifier, in places that were 0
    // without an interface.
    EXPECT_EQ(identifier[3], 19u);
    EXPECT_EQ(identifier[4], 12u);
}

// Runs each test of the fixture once for each simulated adapter and names the run after it.
INSTANTIATE_TEST_SUITE_P(Adapters, NLOperationsOverAdapters, ::testing::ValuesIn(test_support::kSimAdapters),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
