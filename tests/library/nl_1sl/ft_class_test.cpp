// The FTDI MPSSE driver and the SPI port set-up over the simulated FTDI bridge.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/nl_1sl/nl_handle.h"
#include "library/nl_1sl/nl_spi.h"
#include "sim/control_ftdi.h"

namespace {

// The 64-byte buffer is cut to the length the simulation returns, so the comparisons check an
// entry's length as well as its bytes.
std::vector<std::uint8_t> written(std::size_t index) {
    std::vector<std::uint8_t> bytes(64);
    bytes.resize(sim_ftdi_write_log_entry(index, bytes.data(), bytes.size()));
    return bytes;
}

// The simulated bridge is state shared by the whole process. It is reset on both sides of each
// test so that an armed fault, an absent bridge or changed versions cannot leak into the next one.
class FTClassTest : public ::testing::Test {
protected:
    FTClassTest() { sim_ftdi_reset(); }
    ~FTClassTest() override { sim_ftdi_reset(); }
};

TEST_F(FTClassTest, PortSetUpSendsTheBurstAndReprogramsTheClock) {
    NLSpi spi;
    ASSERT_EQ(spi.ePortSetup(true, 23), eNL_OK);
    ASSERT_GE(sim_ftdi_write_log_count(), 1u);
    // The divisor follows 0x86 with its low byte first: 23 is sent as 0x17, 0x00.
    EXPECT_EQ(written(0),
              (std::vector<std::uint8_t>{0x80, 0x58, 0xFB, 0x82, 0x00, 0x00, 0x86, 0x17, 0x00, 0x85}));
    sim_ftdi_state state{};
    sim_ftdi_get_state(&state);
    EXPECT_EQ(state.read_timeout_ms, 8000u);
    EXPECT_EQ(state.bit_mode, 2);
    EXPECT_EQ(state.latency_ms, 16);
    sim_ftdi_clear_counters();
    ASSERT_EQ(spi.ePortSetup(true, 100), eNL_OK);
    const std::size_t n = sim_ftdi_write_log_count();
    ASSERT_GE(n, 2u);
    // A second set-up on the open port ends with a write of the clock command alone, 100 being
    // 0x64, 0x00. The entry is taken from the end of the log, so the writes ahead of it do not
    // matter.
    EXPECT_EQ(written(n - 1), (std::vector<std::uint8_t>{0x86, 0x64, 0x00}));
    sim_ftdi_get_state(&state);
    EXPECT_EQ(state.read_timeout_ms, 10278u);
    EXPECT_EQ(state.clock_divisor, 100);
    ASSERT_EQ(spi.ePortSetup(false, 0), eNL_OK);
    EXPECT_FALSE(spi.bPortOpen());
}

TEST_F(FTClassTest, TimeOutsOfTheDivisors) {
    // 76 and 77 straddle the point where the 8000 ms floor gives way to a time-out that grows with
    // the divisor.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {0, 8000}, {23, 8000}, {76, 8000}, {77, 8064}, {100, 10278}};
    for (const auto& [divisor, ms] : cases) {
        EXPECT_EQ(NLSpi::portTimeoutMs(divisor), ms) << divisor;
    }
}

TEST_F(FTClassTest, AbsentBridgeGives3) {
    sim_ftdi_set_present(0);
    NLSpi spi;
    EXPECT_EQ(spi.ePortSetup(true, 23), eNL_INTERFACE_NOT_FOUND);
    EXPECT_FALSE(spi.bPortOpen());
}

TEST_F(FTClassTest, ChipSelectWordsAndBuffers) {
    NLSpi spi;
    ASSERT_EQ(spi.ePortSetup(true, 23), eNL_OK);
    // The non-zero start value shows that a refused read overwrites the output with 0 instead of
    // leaving it alone.
    std::uint32_t word = 7;
    EXPECT_EQ(spi.getConfigWord(10, &word), FTClass::kWordOutOfRange);
    EXPECT_EQ(word, 0u);
    EXPECT_EQ(spi.setConfigWord(10, 1), FTClass::kWordOutOfRange);
    spi.chipSelect(false, false);
    for (const std::uint8_t b : {0x11, 0x01, 0x00, 0x97, 0x21}) {
        spi.queue(b);
    }
    spi.chipSelect(true, false);
    // Nothing is sent before send(), so the buffer holds 6 + 5 + 6 bytes in call order. The two
    // chip-select groups differ only in bit 3 of their second byte, 0x50 against 0x58.
    EXPECT_EQ(spi.buffer(), (std::vector<std::uint8_t>{0x80, 0x50, 0xFB, 0x82, 0x00, 0x00, 0x11, 0x01, 0x00,
                                                       0x97, 0x21, 0x80, 0x58, 0xFB, 0x82, 0x00, 0x00}));
    // A failed send still empties the buffer.
    sim_ftdi_fail_call("FT_Write", 0, 1, 4);
    EXPECT_FALSE(spi.send());
    EXPECT_TRUE(spi.buffer().empty());
}

TEST_F(FTClassTest, AShortReadGives19) {
    sim_ftdi_attach_loopback(3, 1);
    NLSpi spi;
    ASSERT_EQ(spi.ePortSetup(true, 23), eNL_OK);
    spi.setConfigWord(8, 20);  // short time-outs for the read that comes up short
    ASSERT_EQ(spi.mpsseStart(2), 0u);
    spi.chipSelect(false, false);
    // MPSSE lengths are stored as count minus one, so 0x01, 0x00 announces the two data bytes that
    // follow. Two bytes can come back at most, while the read below asks for three.
    for (const std::uint8_t b : {0x31, 0x01, 0x00, 0xAD, 0x00}) {
        spi.queue(b);
    }
    spi.chipSelect(true, false);
    ASSERT_TRUE(spi.send());
    std::uint8_t answer[3] = {};
    EXPECT_EQ(spi.read(answer, 3), FTClass::kShortRead);
}

TEST_F(FTClassTest, DriverVersionText) {
    sim_ftdi_set_versions(0x00030000, 0x00021216);
    Handle handle(nullptr);
    ASSERT_EQ(handle.eSetInterface(eNL_INTERFACE_SPI, ""), eNL_OK);
    char text[NL_INTERFACE_INFO_SIZE] = "";
    EXPECT_EQ(handle.eGetInterfaceInfo(1, text), eNL_OK);
    // Each version byte is printed as its hex digits: 0x00021216 gives 2.12.16, where decimal
    // conversion would give 2.18.22.
    EXPECT_STREQ(text, "2.12.16");
    EXPECT_EQ(handle.eGetInterfaceInfo(0, text), eNL_INVALID_PARAMETER);
    EXPECT_EQ(handle.eInitialize(), eNL_OK);
    EXPECT_EQ(handle.eSetConfig(eNL_SPI_DIVISOR, 100), eNL_OK);
    sim_ftdi_state state{};
    sim_ftdi_get_state(&state);
    EXPECT_EQ(state.clock_divisor, 100);
}

}  // namespace
