// The simulated GX chips behind a channel of the simulated GX HID adapter: the adapter's register
// and measurement commands reach the chip's words and position.
#include <gtest/gtest.h>
#include <hidapi/hidapi.h>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "sim/control_gx29.h"
#include "sim/control_gx39.h"
#include "sim/control_hid.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class GxHid : public ::testing::Test {
protected:
    void SetUp() override {
        sim_hid_reset();
        sim_gx_reset();
        adapter_ = sim_hid_add_adapter(SIM_HID_KIND_B, "000J-00000001");
        sim_hid_set_channels(adapter_, 2);
        chip_ = sim_gx29_attach_hid(adapter_, 1);
        ASSERT_GE(chip_, 0);
        device_ = hid_open_path("sim-hid-0");
        ASSERT_NE(device_, nullptr);
    }
    void TearDown() override {
        hid_close(device_);
        sim_hid_reset();
        sim_gx_reset();
    }
    /// One kind-B request to channel 1; the reply's status and data words.
    std::pair<std::uint32_t, std::uint32_t> send(std::uint8_t command,
                                                 std::initializer_list<std::pair<int, std::uint8_t>> fields) {
        Bytes report(65, 0);
        report[1] = 0x05;
        report[3] = sequence_++;
        report[4] = 16;
        report[5] = command;
        report[6] = 0x40;  // channel word 64: sensor 1
        for (const auto& [offset, byte] : fields) {
            report[5 + static_cast<std::size_t>(offset)] = byte;
        }
        EXPECT_EQ(hid_write(device_, report.data(), report.size()), 65);
        Bytes reply(64, 0);
        EXPECT_EQ(hid_read_timeout(device_, reply.data(), reply.size(), 200), 64);
        auto word = [&](std::size_t i) {
            return static_cast<std::uint32_t>(reply[i]) | (static_cast<std::uint32_t>(reply[i + 1]) << 8) |
                   (static_cast<std::uint32_t>(reply[i + 2]) << 16) |
                   (static_cast<std::uint32_t>(reply[i + 3]) << 24);
        };
        return {word(4 + 5), word(4 + 9)};
    }

    int adapter_ = -1;
    int chip_ = -1;
    hid_device* device_ = nullptr;
    std::uint8_t sequence_ = 0;
};

TEST_F(GxHid, RegisterCommandsReachTheChipWords) {
    auto [status, data] = send(25, {{3, 0x00}, {4, 0xE0}});
    EXPECT_EQ(data >> 16, SIM_GX29_ID);
    std::tie(status, data) = send(25, {{3, 0x02}, {4, 0xE0}});
    EXPECT_EQ(data >> 16, SIM_GX29_REVISION);

    send(26, {{5, 0x34}, {6, 0x12}, {7, 0x6A}, {8, 0x40}});  // word 0x406A := 0x1234
    std::uint16_t word = 0;
    ASSERT_EQ(sim_gx_get_word(chip_, 0x406A, &word), 0);
    EXPECT_EQ(word, 0x1234);
    send(26, {{5, 0x00}, {6, 0x00}, {7, 0x00}, {8, 0xE0}});  // the id word stays
    ASSERT_EQ(sim_gx_get_word(chip_, 0xE000, &word), 0);
    EXPECT_EQ(word, SIM_GX29_ID);
    EXPECT_EQ(sim_hid_get_word(adapter_, 0, 0x406A), 0);  // sensor 0 is another one

    // A GX39 behind channel 0.
    const int gx39 = sim_gx39_attach_hid(adapter_, 0);
    ASSERT_GE(gx39, 0);
    EXPECT_EQ(sim_hid_get_word(adapter_, 0, 0xE000), SIM_GX39_ID);
    EXPECT_EQ(sim_hid_get_word(adapter_, 0, 0x0000), 0x0825);
    EXPECT_EQ(sim_gx39_attach_hid(adapter_, 2), -1);
}

TEST_F(GxHid, MeasurementsFollowThePosition) {
    send(10, {{1, 2}});  // measure continuously (mode 2; kind B keeps field offsets of command 10)
    ASSERT_EQ(sim_gx_set_position(chip_, 1u << 24, 3), 0);  // a quarter turn at 2^26 steps
    ASSERT_EQ(sim_gx_set_flags(chip_, 1, 0, 0, 0), 0);
    auto [status, data] = send(20, {});
    EXPECT_EQ(data, (3u << 26) | (1u << 24));
    EXPECT_EQ(status, 1u);  // error flag in bit 0
    std::tie(status, data) = send(23, {});
    EXPECT_EQ(status >> 6, 1u << 24);
    EXPECT_EQ(data, 1u << 30);
    EXPECT_EQ(sim_gx_set_signed_values(chip_, -8192, 5, -1, 3), 0);
    std::tie(status, data) = send(24, {});
    EXPECT_EQ(data & 0x3FFFu, 0x2000u);
    EXPECT_EQ((status >> 8) & 0xFFu, 0xFFu);
    // Features of the BiSS front are refused for a chip behind an adapter.
    EXPECT_EQ(sim_gx_set_bank_capable(chip_, 0), -1);
}

}  // namespace
