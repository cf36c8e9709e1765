// The simulated NL chip behind the simulated adapters, reached through the BISS_ functions: its
// banked registers and command register over control communication, its SSI mode, and the sensor
// frames its settings shape.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "biss_1sl/biss_interface.h"
#include "biss_1sl/sim_adapter.h"
#include "sim/control.h"

namespace {

using Values = std::vector<std::uint32_t>;

// Runs each test once per simulated interface. Tests set up the chip through the sim_nl_ calls,
// behind the bus, and check what arrives through the BISS_ functions. registerMode and sensorMode
// write the same channel parameters, so the one called last decides how the master cuts its
// frames; SetUp ends in registerMode(0).
class NlLink : public ::testing::TestWithParam<std::uint32_t> {
protected:
    void SetUp() override {
        sim_biss_reset();
        // The chip and the adapter both exist before BISS_Open, and the interface is chosen on the
        // open handle before any parameter is written.
        ASSERT_EQ(sim_nl_attach(0), 0);
        adapter_ = std::make_unique<test_biss1sl::SimulatedAdapter>(GetParam());
        ASSERT_EQ(BISS_Open(&h_), 0);
        ASSERT_EQ(BISS_SetInterface(h_, GetParam(), ""), 0);
        registerMode(0);
    }
    void TearDown() override {
        // Closes the handle while the adapter still exists, then drops the adapter and resets the
        // bus, so no chip stays attached for the next test.
        EXPECT_EQ(BISS_Close(h_), 0);
        adapter_.reset();
        sim_biss_reset();
    }
    // Raw 64-bit channels without CRC for control communication, under a protocol.
    void registerMode(std::uint32_t protocol) {
        // A failed ASSERT in a helper leaves only the helper; the failure is recorded, but the
        // calling test runs on.
        ASSERT_EQ(BISS_SetComParam(h_, eBISS_PROTOCOL, protocol), 0);
        // Sets all three channels, so lengths and polynomials left by an earlier sensorMode are
        // replaced. The CRC start value and inversion are left as they were.
        for (std::uint32_t ch = 0; ch < 3; ++ch) {
            ASSERT_EQ(BISS_SetFrameParam(h_, ch, eBISS_CRC_POLYNOMIAL, 0), 0);
            ASSERT_EQ(BISS_SetFrameParam(h_, ch, eBISS_DATACH_LENGTH, 64), 0);
        }
        ASSERT_EQ(BISS_WriteMasterParams(h_), 0);
    }
    // Takes the values by copy because the call needs a non-const pointer. The count handed back
    // is dropped; only the return code reaches the test.
    int write(std::uint32_t slave, std::uint32_t address, Values values) {
        auto count = static_cast<std::uint32_t>(values.size());
        return BISS_WriteSlaveRegister(h_, 0, slave, address, &count, values.data());
    }
    // The size of the vector is the number of registers asked for. The code is returned unchecked,
    // so a test can also expect a failure.
    int read(std::uint32_t slave, std::uint32_t address, Values& values) {
        auto count = static_cast<std::uint32_t>(values.size());
        return BISS_ReadSlaveRegister(h_, 0, slave, address, &count, values.data());
    }
    Values read(std::uint32_t address, std::uint32_t count) {
        // The filler 0xEEEE does not fit in a register byte, so an element the read left untouched
        // cannot pass for a value.
        Values values(count, 0xEEEE);
        EXPECT_EQ(read(0, address, values), 0);
        return values;
    }
    std::vector<sim_nl_access> log(unsigned chip = 0) {
        size_t count = 0;
        // The first call passes no buffer and only fetches the count; the second fills a vector of
        // exactly that size.
        EXPECT_EQ(sim_nl_access_log(chip, nullptr, 0, &count), 0);
        std::vector<sim_nl_access> entries(count);
        EXPECT_EQ(sim_nl_access_log(chip, entries.data(), entries.size(), &count), 0);
        return entries;
    }
    // One sensor frame per slave, slave 0 on the last channel of the chain.
    void sensorMode(const std::vector<std::uint32_t>& lengths, const std::vector<std::uint32_t>& polynomials,
                    const std::vector<std::uint32_t>& starts, std::uint32_t protocol = 0) {
        ASSERT_EQ(BISS_SetComParam(h_, eBISS_PROTOCOL, protocol), 0);
        const auto slaves = static_cast<std::uint32_t>(lengths.size());
        for (std::uint32_t i = 0; i < slaves; ++i) {
            // With two slaves, lengths[0] goes to channel 1 and lengths[1] to channel 0;
            // polynomials and starts follow the same order.
            const std::uint32_t ch = slaves - 1 - i;
            ASSERT_EQ(BISS_SetFrameParam(h_, ch, eBISS_DATACH_LENGTH, lengths[i]), 0);
            ASSERT_EQ(BISS_SetFrameParam(h_, ch, eBISS_CRC_POLYNOMIAL, polynomials[i]), 0);
            ASSERT_EQ(BISS_SetFrameParam(h_, ch, eBISS_CRC_INVERTED, 1), 0);
            ASSERT_EQ(BISS_SetFrameParam(h_, ch, eBISS_CRC_START_VALUE, starts[i]), 0);
        }
        // Channels without a slave get length 0, which removes the 64 bits registerMode gave them.
        for (std::uint32_t ch = slaves; ch < 3; ++ch) {
            ASSERT_EQ(BISS_SetFrameParam(h_, ch, eBISS_DATACH_LENGTH, 0), 0);
            ASSERT_EQ(BISS_SetFrameParam(h_, ch, eBISS_CRC_POLYNOMIAL, 0), 0);
        }
        ASSERT_EQ(BISS_WriteMasterParams(h_), 0);
    }
    // Reads one new frame and returns the chosen channel as 64 bits, with the CRC result of the
    // channels as a bit mask in crcOk. Without a status pointer the read must return 0; with one,
    // the caller gets the code and nothing is expected of it.
    std::uint64_t channelValue(std::uint32_t channel, std::uint32_t* crcOk, int* status = nullptr) {
        std::uint32_t high[BISS_MAX_DATA_CHANNELS] = {};
        std::uint32_t low[BISS_MAX_DATA_CHANNELS] = {};
        *crcOk = 0;
        const int result = BISS_ReadSCD(h_, high, low, crcOk, 0, nullptr);
        if (status != nullptr) {
            *status = result;
        } else {
            EXPECT_EQ(result, 0);
        }
        // The high word is widened before the shift, since shifting a 32-bit value by 32 is
        // undefined.
        return (static_cast<std::uint64_t>(high[channel]) << 32) | low[channel];
    }

    int h_ = 0;
    std::unique_ptr<test_biss1sl::SimulatedAdapter> adapter_;
};

TEST_P(NlLink, BankedRegistersAndTheAccessLog) {
    ASSERT_EQ(sim_nl_set_register(0, 2, 8, 0x5A), 0);
    ASSERT_EQ(sim_nl_set_register(0, 0, 72, 0x01), 0);
    // Clears the log after the set-up, so only accesses through the bus are counted below.
    ASSERT_EQ(sim_nl_clear_log(0), 0);
    ASSERT_EQ(write(0, 64, {2}), 0);
    EXPECT_EQ(read(8, 1), (Values{0x5A}));
    ASSERT_EQ(write(0, 8, {0x21, 0x22}), 0);
    ASSERT_EQ(write(0, 64, {79}), 0);
    ASSERT_EQ(write(0, 8, {0x33}), 0);
    // Register 72 was set under bank 0 and reads the same with bank 79 selected, so the bank does
    // not apply to it.
    EXPECT_EQ(read(72, 1), (Values{0x01}));

    std::uint8_t value = 0;
    ASSERT_EQ(sim_nl_get_register(0, 2, 9, &value), 0);
    EXPECT_EQ(value, 0x22);
    ASSERT_EQ(sim_nl_get_register(0, 79, 8, &value), 0);
    EXPECT_EQ(value, 0x33);

    const auto entries = log();
    ASSERT_EQ(entries.size(), 7u);
    struct Expected {
        std::uint8_t address, bank, value, write;
    };
    // Each register is one entry, so the two-value write gives entries for 8 and 9. A write to 64
    // is logged under the bank selected before it: 0 for the first, 2 for the second.
    const Expected expected[] = {{64, 0, 2, 1},  {8, 2, 0x5A, 0},  {8, 2, 0x21, 1},  {9, 2, 0x22, 1},
                                 {64, 2, 79, 1}, {8, 79, 0x33, 1}, {72, 79, 0x01, 0}};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].address, expected[i].address) << i;
        EXPECT_EQ(entries[i].bank, expected[i].bank) << i;
        EXPECT_EQ(entries[i].value, expected[i].value) << i;
        EXPECT_EQ(entries[i].write, expected[i].write) << i;
        EXPECT_EQ(entries[i].spi, 0) << i;
    }
}

TEST_P(NlLink, CommandRegisterIsPolledUntilTheChipIsDone) {
    // With 3 busy reads the command code comes back three times, and the fourth read gives 0x00.
    ASSERT_EQ(sim_nl_set_command_busy_reads(0, 3), 0);
    ASSERT_EQ(write(0, 119, {0x40}), 0);
    EXPECT_EQ(read(119, 1), (Values{0x40}));
    EXPECT_EQ(read(119, 1), (Values{0x40}));
    EXPECT_EQ(read(119, 1), (Values{0x40}));
    EXPECT_EQ(read(119, 1), (Values{0x00}));
    // With the fault set and no busy reads, the first poll already gives 0xFF.
    ASSERT_EQ(sim_nl_set_command_fault(0, 1), 0);
    ASSERT_EQ(sim_nl_set_command_busy_reads(0, 0), 0);
    ASSERT_EQ(write(0, 119, {0x41}), 0);
    EXPECT_EQ(read(119, 1), (Values{0xFF}));

    ASSERT_EQ(write(0, 119, {0xE0}), 0);
    std::uint8_t codes[4] = {};
    size_t count = 0;
    ASSERT_EQ(sim_nl_commands(0, codes, 4, &count), 0);
    // Only the writes 0x40, 0x41 and 0xE0 count as commands, not the polls, and the last is taken
    // although the fault is still set.
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(codes[2], 0xE0);
}

// In SSI the chip answers no register read, but a command written with the SSI set-up reaches it.
TEST_P(NlLink, SsiChipTakesTheSwitchBackCommand) {
    ASSERT_EQ(sim_nl_set_ssi(0, 1), 0);
    Values one(1);
    EXPECT_NE(read(0, 76, one), 0);

    registerMode(2);
    ASSERT_EQ(write(0, 119, {0xC1}), 0);
    // Starts at 1 so that a call that stores nothing cannot pass the check.
    int ssi = 1;
    ASSERT_EQ(sim_nl_get_ssi(0, &ssi), 0);
    EXPECT_EQ(ssi, 0);

    registerMode(0);
    EXPECT_EQ(read(119, 1), (Values{0x00}));
}

// One chip setting with the master set-up that matches it. p83 is also the master's CRC start
// value, p82 equal to 1 selects protocol 2, and polynomial 0 skips the CRC checks.
struct FrameCase {
    const char* what;
    unsigned p75, p76, p77, p78, p81, p82, p83;
    std::uint32_t length, polynomial;
    std::uint64_t expected;  // multiturn 0x5A5, single-turn 0x2BCDE, error 1, warning 0, additional 0x2A
};

TEST_P(NlLink, SensorFramesFollowTheChipsSettings) {
    // In the first case the additional value takes bits 0 to 5, warning bit 6, error bit 7,
    // single-turn bits 8 to 26 and multiturn bits 27 to 38, so the top 6 of the 45 bits are zero.
    // Plain SSI has no error or warning bit: 12 + 19 = 31.
    const FrameCase cases[] = {
        {"L = 45", 19, 12, 1, 0, 0, 0, 0, 45, 0x43, (0x5A5ull << 27) | (0x2BCDEull << 8) | (1u << 7) | 0x2A},
        {"16-bit CRC, start value 5", 19, 12, 0, 1, 0, 0, 5, 49, 0x190D9,
         (0x5A5ull << 21) | (0x2BCDEull << 2) | 2},
        {"6-bit CRC, start value 0x2B", 19, 12, 0, 0, 0, 0, 0x2B, 39, 0x43,
         (0x5A5ull << 21) | (0x2BCDEull << 2) | 2},
        {"plain SSI", 19, 12, 1, 1, 0, 1, 0, 31, 0, (0x5A5ull << 19) | 0x2BCDE},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(sim_nl_set_biss_frame(0, c.p75, c.p76, c.p77, c.p78, 0, c.p81, c.p82, c.p83), 0);
        ASSERT_EQ(sim_nl_set_sensor(0, 0x5A5, 0x2BCDE, 1, 0, 0x2A), 0);
        sensorMode({c.length}, {c.polynomial}, {c.p83}, c.p82 == 1 ? 2 : 0);
        std::uint32_t crcOk = 0;
        EXPECT_EQ(channelValue(0, &crcOk), c.expected);
        if (c.polynomial != 0) {
            EXPECT_EQ(crcOk & 1u, 1u);
            // The same frame is read again with a damaged CRC, and bit 0 must clear. The return
            // code is taken but not checked, and the fault is removed before the next case.
            ASSERT_EQ(sim_nl_set_crc_fault(0, 1), 0);
            int status = 0;
            channelValue(0, &crcOk, &status);
            EXPECT_EQ(crcOk & 1u, 0u);
            ASSERT_EQ(sim_nl_set_crc_fault(0, 0), 0);
        }
    }
}

TEST_P(NlLink, TwoChipsSendTheirOwnFrames) {
    ASSERT_EQ(sim_nl_attach(1), 0);
    ASSERT_EQ(sim_nl_set_sensor(0, 0x111, 0x22222, 0, 1, 0), 0);
    ASSERT_EQ(sim_nl_set_sensor(1, 0x333, 0x44444, 1, 0, 0), 0);
    // Chip 1 sends 16 single-turn and 8 multiturn bits, so 0x44444 is cut to 0x4444 and 0x333 to
    // 0x33. Chip 0 keeps the 19 and 12 bits it has after attaching.
    ASSERT_EQ(sim_nl_set_biss_frame(1, 16, 8, 0, 0, 0, 0, 0, 0), 0);
    sensorMode({39, 32}, {0x43, 0x43}, {0, 0});
    std::uint32_t crcOk = 0;
    // Slave 0 is on channel 1. Its warning is bit 0, while the error of chip 1 below is bit 1,
    // hence 2. Each call reads a new frame, so the final mask belongs to the second.
    EXPECT_EQ(channelValue(1, &crcOk), (0x111ull << 21) | (0x22222ull << 2) | 1);
    EXPECT_EQ(channelValue(0, &crcOk), (0x33ull << 18) | (0x4444ull << 2) | 2);
    EXPECT_EQ(crcOk & 3u, 3u);
}

INSTANTIATE_TEST_SUITE_P(Adapters, NlLink, ::testing::ValuesIn(test_biss1sl::simulatedInterfaces()),
                         [](const auto& info) { return test_biss1sl::SimulatedAdapter::name(info.param); });

}  // namespace
