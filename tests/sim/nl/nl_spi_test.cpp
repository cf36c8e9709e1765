// The simulated NL chip on the simulated bridge's SPI bus, driven through the D2XX entry points
// with the MPSSE bursts of a chip access: chip select low, one transfer, chip select high.
#define D2XX_PROVIDER 1
#include "interface/usb/ftdi/d2xx.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/control.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// MPSSE opcodes for whole bytes, most significant bit first: 0x11 only clocks out and returns
// nothing, while 0x31 also returns one byte for each byte sent.
constexpr std::uint8_t kWriteOnly = 0x11;
constexpr std::uint8_t kFullDuplex = 0x31;

// Drives the chip through raw MPSSE bursts on an open bridge handle. A test arranges the chip with
// the sim_nl_ calls, sends a request with access, collects the answer with status, and compares
// the chip's log or counters. The handle and the simulated bridge are shared by all helpers and
// are set up anew for each test.
class NlSpi : public ::testing::Test {
protected:
    void SetUp() override {
        sim_zi3v_reset();
        ASSERT_EQ(sim_nl_attach_spi(), 0);
        ASSERT_EQ(FT_OpenEx(const_cast<char*>("ZI3V A"), FT_OPEN_BY_DESCRIPTION, &h_), FT_OK);
        // Mode 0x02 turns on MPSSE and has to come before the first command bytes, which would
        // otherwise not be read as commands.
        ASSERT_EQ(FT_SetBitMode(h_, 0, 0x02), FT_OK);
        // Leaves chip select high: the low pin byte is 0x58 here and 0x50 during an access, which
        // differ only in bit 3. Direction 0xFB makes every low pin but bit 2 an output.
        write({0x80, 0x58, 0xFB, 0x82, 0x00, 0x00});
    }
    void TearDown() override {
        FT_Close(h_);
        sim_zi3v_reset();
    }

    void write(const Bytes& bytes) {
        FT_DWORD written = 0;
        ASSERT_EQ(FT_Write(h_, const_cast<std::uint8_t*>(bytes.data()), static_cast<FT_DWORD>(bytes.size()),
                           &written),
                  FT_OK);
        ASSERT_EQ(written, bytes.size());
    }
    // Reads only what is already queued, so it does not wait for more and returns an empty vector
    // after a write-only access.
    Bytes readAll() {
        FT_DWORD waiting = 0;
        EXPECT_EQ(FT_GetQueueStatus(h_, &waiting), FT_OK);
        Bytes out(waiting);
        FT_DWORD got = 0;
        if (waiting > 0) {
            EXPECT_EQ(FT_Read(h_, out.data(), waiting, &got), FT_OK);
        }
        out.resize(got);
        return out;
    }
    // One chip access as the bridge gets it; the bytes clocked in when full duplex.
    Bytes access(std::uint8_t command, const Bytes& spi) {
        // The length field holds the byte count minus one, with its high byte fixed at 0, so spi
        // must have 1 to 256 bytes. An empty one would wrap to 255 and announce bytes that never
        // follow.
        Bytes burst{0x80, 0x50, 0xFB, 0x82, 0x00, 0x00, command, static_cast<std::uint8_t>(spi.size() - 1),
                    0x00};
        burst.insert(burst.end(), spi.begin(), spi.end());
        // Raises chip select again to end the access; 0x87 then has the bridge send its waiting
        // bytes at once.
        burst.insert(burst.end(), {0x80, 0x58, 0xFB, 0x82, 0x00, 0x00, 0x87});
        write(burst);
        return readAll();
    }
    // Status and data: {status, data}.
    std::pair<std::uint8_t, std::uint8_t> status() {
        const Bytes in = access(kFullDuplex, {0xAD, 0x00, 0x00});
        EXPECT_EQ(in.size(), 3u);
        // The first byte clocked in is skipped. A reply of the wrong size has already failed the
        // test, and {0, 0} avoids indexing past its end.
        return in.size() == 3 ? std::pair{in[1], in[2]} : std::pair<std::uint8_t, std::uint8_t>{0, 0};
    }
    std::vector<sim_nl_access> log() {
        size_t count = 0;
        EXPECT_EQ(sim_nl_access_log(SIM_NL_SPI, nullptr, 0, &count), 0);
        std::vector<sim_nl_access> entries(count);
        EXPECT_EQ(sim_nl_access_log(SIM_NL_SPI, entries.data(), entries.size(), &count), 0);
        return entries;
    }

    FT_HANDLE h_ = nullptr;
};

TEST_F(NlSpi, ReadRequestIsAnsweredInTheStatusExchange) {
    ASSERT_EQ(sim_nl_set_register(SIM_NL_SPI, 0, 72, 0x5A), 0);
    // The request itself returns nothing; the register value comes with the status byte in the
    // next exchange.
    EXPECT_TRUE(access(kWriteOnly, {0x97, 72}).empty());
    EXPECT_EQ(status(), (std::pair<std::uint8_t, std::uint8_t>{0x01, 0x5A}));

    const auto entries = log();
    // Only the register read is logged; the status exchange adds no entry.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].address, 72);
    EXPECT_EQ(entries[0].write, 0);
    EXPECT_EQ(entries[0].spi, 1);
}

TEST_F(NlSpi, StatusBytesAfterARequest) {
    struct Case {
        const char* what;
        std::uint32_t busyPolls;
        std::uint8_t finalStatus;
        std::vector<std::uint8_t> statuses;
    };
    // The expected list is 0x02 once per busy poll, then the final status: two polls and 0x01 give
    // 0x02, 0x02, 0x01.
    const Case cases[] = {
        {"valid at once", 0, 0x01, {0x01}},
        {"two busy polls", 2, 0x01, {0x02, 0x02, 0x01}},
        {"data request failed", 1, 0x0C, {0x02, 0x0C}},
        {"address refused", 0, 0x08, {0x08}},
        {"sensor data invalid", 0, 0x80, {0x80}},
        {"no bit", 0, 0x00, {0x00}},
    };
    ASSERT_EQ(sim_nl_set_register(SIM_NL_SPI, 0, 100, 0x42), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(sim_nl_spi_set_status(SIM_NL_SPI, c.busyPolls, c.finalStatus, 0), 0);
        access(kWriteOnly, {0x97, 100});
        for (const std::uint8_t expected : c.statuses) {
            const auto [st, data] = status();
            EXPECT_EQ(st, expected);
            // The data byte holds the register value in each exchange, even when the status is
            // busy or an error, so the status alone tells whether it counts.
            EXPECT_EQ(data, 0x42);
        }
    }
    // A chip that stays busy.
    ASSERT_EQ(sim_nl_spi_set_status(SIM_NL_SPI, 0, 0x01, 1), 0);
    access(kWriteOnly, {0x97, 100});
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(status().first, 0x02);
    }
    // Ends the busy state and sets the final status to 0x01, which the third request below relies
    // on.
    ASSERT_EQ(sim_nl_spi_set_status(SIM_NL_SPI, 0, 0x01, 0), 0);

    // Queued final statuses go to the next requests, one each.
    ASSERT_EQ(sim_nl_spi_queue_status(SIM_NL_SPI, 0x01), 0);
    ASSERT_EQ(sim_nl_spi_queue_status(SIM_NL_SPI, 0x08), 0);
    // Two statuses are queued for three requests, so the last one falls back to the configured
    // 0x01.
    const std::uint8_t expected[] = {0x01, 0x08, 0x01};
    for (const std::uint8_t e : expected) {
        access(kWriteOnly, {0x97, 100});
        EXPECT_EQ(status().first, e);
    }
}

TEST_F(NlSpi, RegisterAndBlockTransfersReachTheSelectedBank) {
    // Writing 3 to register 64 selects the bank that the block transfers below then use.
    access(kWriteOnly, {0xD2, 64, 3});
    EXPECT_EQ(status().first, 0x01);
    access(kWriteOnly, {0xCF, 10, 0x11, 0x22, 0x33});
    EXPECT_EQ(status().first, 0x01);
    for (std::uint8_t a = 0; a < 3; ++a) {
        std::uint8_t value = 0;
        ASSERT_EQ(sim_nl_get_register(SIM_NL_SPI, 3, 10u + a, &value), 0);
        EXPECT_EQ(value, 0x11 * (a + 1));
    }
    // A block read of n registers clocks n + 3 bytes; the values are bytes 3 to n + 2.
    const Bytes in = access(kFullDuplex, {0x81, 10, 0, 0, 0, 0});
    ASSERT_EQ(in.size(), 6u);
    EXPECT_EQ(Bytes(in.begin() + 3, in.end()), (Bytes{0x11, 0x22, 0x33}));
    EXPECT_EQ(status().first, 0x01);

    const auto entries = log();
    // One bank write, three block-written registers and three block-read ones make 7 entries; the
    // last is the read of register 12.
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries[0].address, 64);
    EXPECT_EQ(entries[1].bank, 3);
    EXPECT_EQ(entries[6].address, 12);
    EXPECT_EQ(entries[6].write, 0);
}

TEST_F(NlSpi, SensorFrameAndActivation) {
    // P88 12, P87 19, P89 0, P90 0: a 39-bit frame in bytes 1 to 5.
    ASSERT_EQ(sim_nl_set_sensor(SIM_NL_SPI, 0x123, 0x45678, 1, 0, 0), 0);
    Bytes in = access(kFullDuplex, {0xA6, 0, 0, 0, 0, 0});
    ASSERT_EQ(in.size(), 6u);
    // 12 multiturn bits 0x123, 19 single-turn bits 0x45678, error 1, warning 0 and 6 CRC bits make
    // 39, sent from the top bit, so the lowest bit of the last byte is padding.
    EXPECT_EQ(Bytes(in.begin() + 1, in.end()), (Bytes{0x12, 0x38, 0xAC, 0xF1, 0x6C}));
    ASSERT_EQ(sim_nl_set_crc_fault(SIM_NL_SPI, 1), 0);
    in = access(kFullDuplex, {0xA6, 0, 0, 0, 0, 0});
    // The fault inverts the six CRC bits, 110110 to 001001, which turns the last byte from 0x6C
    // into 0x12.
    EXPECT_EQ(in.back(), 0x12);

    std::uint8_t mask = 0;
    // Starts at 1, so the 0 expected before any activation must come from the call.
    int seen = 1;
    ASSERT_EQ(sim_nl_spi_activation_mask(SIM_NL_SPI, &mask, &seen), 0);
    EXPECT_EQ(seen, 0);
    access(kWriteOnly, {0xB0, 0x05});
    ASSERT_EQ(sim_nl_spi_activation_mask(SIM_NL_SPI, &mask, &seen), 0);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(mask, 0x05);
    EXPECT_EQ(sim_nl_spi_activation_mask(0, &mask, &seen), -1);  // a BiSS chip number

    sim_nl_counters counters{};
    ASSERT_EQ(sim_nl_get_counters(SIM_NL_SPI, &counters), 0);
    EXPECT_EQ(counters.spi_sensor_reads, 2u);
    // Two sensor reads and the activation; the sim_nl_ calls are not transfers.
    EXPECT_EQ(counters.spi_transfers, 3u);
}

TEST_F(NlSpi, ZiThreeVResetPutsTheMasterBack) {
    sim_nl_counters before{};
    ASSERT_EQ(sim_nl_get_counters(SIM_NL_SPI, &before), 0);
    // Closes the old handle before the reset and stores the new one in h_, so TearDown closes the
    // right one.
    FT_Close(h_);
    sim_zi3v_reset();
    ASSERT_EQ(FT_OpenEx(const_cast<char*>("ZI3V A"), FT_OPEN_BY_DESCRIPTION, &h_), FT_OK);
    ASSERT_EQ(FT_SetBitMode(h_, 0, 0x02), FT_OK);
    access(kWriteOnly, {0x97, 72});
    sim_nl_counters after{};
    ASSERT_EQ(sim_nl_get_counters(SIM_NL_SPI, &after), 0);
    // After the reset the chip is no longer on the bridge's bus, so the same burst leaves its
    // transfer count unchanged.
    EXPECT_EQ(after.spi_transfers, before.spi_transfers);
}

}  // namespace
