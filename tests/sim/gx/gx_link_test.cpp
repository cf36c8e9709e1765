// The simulated GX chips behind the simulated adapters, reached through the BISS_ functions: its
// registers over control communication, SSI writes while it is in SSI mode, and its position
// frames with the CRC its words choose.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "biss_1sl/biss_interface.h"
#include "biss_1sl/sim_adapter.h"
#include "sim/control.h"

namespace {

using Values = std::vector<std::uint32_t>;

// Runs each test once per simulated interface; the parameter picks both the simulated adapter and
// the interface the handle is set to. SetUp leaves one GX29 at slave 0 and an open handle, and the
// tests then act through the BISS_ calls while checking the chip directly through chip_.
class GxLink : public ::testing::TestWithParam<std::uint32_t> {
protected:
    void SetUp() override {
        sim_biss_reset();
        sim_gx_reset();
        chip_ = sim_gx29_attach_biss(0);
        ASSERT_GE(chip_, 0);
        adapter_ = std::make_unique<test_biss1sl::SimulatedAdapter>(GetParam());
        ASSERT_EQ(BISS_Open(&h_), 0);
        ASSERT_EQ(BISS_SetInterface(h_, GetParam(), ""), 0);
        channel(64, 0, 0);
    }
    void TearDown() override {
        // The handle is closed while its adapter still exists; only then are the adapter and the
        // simulated chips dropped.
        EXPECT_EQ(BISS_Close(h_), 0);
        adapter_.reset();
        sim_gx_reset();
        sim_biss_reset();
    }
    // Sets data channel 0 and hands it to the master with one BISS_WriteMasterParams after the
    // three setters. A failing ASSERT leaves only this helper, not the test that called it.
    void channel(std::uint32_t length, std::uint32_t polynomial, std::uint32_t inverted) {
        ASSERT_EQ(BISS_SetFrameParam(h_, 0, eBISS_DATACH_LENGTH, length), 0);
        ASSERT_EQ(BISS_SetFrameParam(h_, 0, eBISS_CRC_POLYNOMIAL, polynomial), 0);
        ASSERT_EQ(BISS_SetFrameParam(h_, 0, eBISS_CRC_INVERTED, inverted), 0);
        ASSERT_EQ(BISS_WriteMasterParams(h_), 0);
    }
    // Returns the raw result, so a test can also expect a refusal.
    int write(std::uint32_t address, Values values) {
        auto count = static_cast<std::uint32_t>(values.size());
        return BISS_WriteSlaveRegister(h_, 0, 0, address, &count, values.data());
    }
    Values read(std::uint32_t address, std::uint32_t count) {
        // 0xEEEE does not fit a byte register, so an element the call leaves unwritten shows up in
        // the comparison.
        Values values(count, 0xEEEE);
        EXPECT_EQ(BISS_ReadSlaveRegister(h_, 0, 0, address, &count, values.data()), 0);
        values.resize(count);
        return values;
    }
    // Asks the chip model itself, so a write is checked without relying on the read path.
    std::uint16_t word(std::uint16_t address) {
        std::uint16_t value = 0;
        EXPECT_EQ(sim_gx_get_word(chip_, address, &value), 0);
        return value;
    }

    int h_ = 0;
    int chip_ = -1;
    std::unique_ptr<test_biss1sl::SimulatedAdapter> adapter_;
};

TEST_P(GxLink, RegistersTravelInControlCommunication) {
    EXPECT_EQ(read(0x48, 4), (Values{0x1D, 0x29, 0x41, 0x90}));
    // Two words, low byte first: address 0x406A, then value 0x1234.
    ASSERT_EQ(write(0x5C, {0x6A, 0x40, 0x34, 0x12}), 0);
    EXPECT_EQ(word(0x406A), 0x1234);
    ASSERT_EQ(write(0x77, {0xE0}), 0);
    // The same address gives 0x01 and then 0x06, so reading 0x76 has an effect and another read in
    // between would shift the values.
    EXPECT_EQ(read(0x76, 1), (Values{0x01}));
    EXPECT_EQ(read(0x76, 1), (Values{0x06}));
    // A window-only chip refuses register 0x77.
    ASSERT_EQ(sim_gx_set_bank_capable(chip_, 0), 0);
    EXPECT_NE(write(0x77, {0xE0}), 0);
    // The refused write must not disturb the reads that follow.
    EXPECT_EQ(read(0x48, 1), (Values{0x1D}));

    // A GX39 at slave 1: identity at 0x48, the word window, no bank register.
    ASSERT_GE(sim_gx39_attach_biss(1), 0);
    std::uint32_t count = 4;
    Values id(4);
    ASSERT_EQ(BISS_ReadSlaveRegister(h_, 0, 1, 0x48, &count, id.data()), 0);
    EXPECT_EQ(id, (Values{0x1D, 0x39, 0x31, 0x10}));
}

TEST_P(GxLink, SsiWritesReachAChipInSsiMode) {
    ASSERT_EQ(sim_gx_set_ssi(chip_, 1), 0);
    // Chip and master are switched separately; the register read below has to fail once both are
    // in SSI mode.
    ASSERT_EQ(BISS_SetComParam(h_, eBISS_PROTOCOL, 2), 0);
    ASSERT_EQ(BISS_WriteMasterParams(h_), 0);
    std::uint32_t count = 1;
    Values values(1);
    EXPECT_NE(BISS_ReadSlaveRegister(h_, 0, 0, 0x48, &count, values.data()), 0);

    ASSERT_EQ(BISS_SetComParam(h_, eBISS_SSIWRITE, 1), 0);
    ASSERT_EQ(BISS_SetComParam(h_, eBISS_SSIWRITE_TIMEOUT, 30), 0);
    ASSERT_EQ(write(0x61, {SIM_GX_ACCESS_CODE}), 0);
    // Register 0x61 shows up as word 0x0042 in the chip.
    EXPECT_EQ(word(0x0042), SIM_GX_ACCESS_CODE);
    ASSERT_EQ(write(0x77, {0xC1}), 0);
    EXPECT_EQ(word(0x0018) & 0x0100, 0);  // back in BiSS

    ASSERT_EQ(BISS_SetComParam(h_, eBISS_SSIWRITE, 0), 0);
    // The master follows the chip back to protocol 0, so that read() works again and finds the
    // code written over SSI.
    ASSERT_EQ(BISS_SetComParam(h_, eBISS_PROTOCOL, 0), 0);
    ASSERT_EQ(BISS_WriteMasterParams(h_), 0);
    EXPECT_EQ(read(0x61, 1), (Values{SIM_GX_ACCESS_CODE}));
}

TEST_P(GxLink, PositionFramesCarryTheChipsCrc) {
    struct Case {
        std::uint16_t w1a, w28;
        std::uint32_t length, polynomial;
        std::uint64_t expected;
    };
    // 12 multiturn and 26 singleturn bits with nE and nW: 6-bit CRC, 40 bits; with the 16-bit CRC
    // the 6-bit field below (0x15), 46 bits.
    const std::uint64_t position = (0x5ull << 28) | (0x1234ull << 2) | 0x3;
    // length counts data and CRC bits, while the word for 0x0028 is the data bits less one: 40
    // gives 39 and 46 gives 45.
    const Case cases[] = {{0x0000, 39, 40 + 6, 0x43, position},
                          {0x0010, 45, 46 + 16, 0x190D9, (position << 6) | 0x15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.polynomial);
        ASSERT_EQ(sim_gx_set_word(chip_, 0x001A, c.w1a), 0);
        ASSERT_EQ(sim_gx_set_word(chip_, 0x0028, c.w28), 0);
        ASSERT_EQ(sim_gx_set_position(chip_, 0x1234, 5), 0);
        ASSERT_EQ(sim_gx_set_flags(chip_, 0, 0, 0x15, 0), 0);
        channel(c.length, c.polynomial, 1);
        std::uint32_t high[BISS_MAX_DATA_CHANNELS] = {};
        std::uint32_t low[BISS_MAX_DATA_CHANNELS] = {};
        std::uint32_t crcOk = 0;
        ASSERT_EQ(BISS_ReadSCD(h_, high, low, &crcOk, 0, nullptr), 0);
        EXPECT_EQ(crcOk & 1u, 1u);
        // The first position is 0x500048D3 and fits low[0]; the second is 0x14001234D5, with 0x14
        // in high[0] and 0x001234D5 in low[0].
        EXPECT_EQ((static_cast<std::uint64_t>(high[0]) << 32) | low[0], c.expected);

        ASSERT_EQ(sim_gx_frame_crc_fault(chip_, 1), 0);
        BISS_ReadSCD(h_, high, low, &crcOk, 0, nullptr);
        // Bit 0 belongs to channel 0 and has to drop; the result code of this read is left open.
        EXPECT_EQ(crcOk & 1u, 0u);
        // Without this the next case would start with a wrong CRC.
        ASSERT_EQ(sim_gx_frame_crc_fault(chip_, 0), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Adapters, GxLink, ::testing::ValuesIn(test_biss1sl::simulatedInterfaces()),
                         [](const auto& info) { return test_biss1sl::SimulatedAdapter::name(info.param); });

}  // namespace
