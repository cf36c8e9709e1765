// The NL chip accesses over the simulated FTDI bridge, against a scripted chip on its SPI bus:
// the bytes of each burst, the status decoding and polling, ranges and block transfers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "ftdi/bridge.h"
#include "library/nl_1sl/nl_handle.h"
#include "library/nl_1sl/nl_spi.h"
#include "library/nl_1sl/nl_spi_frame.h"
#include "sim/control_ftdi.h"
#include "support/fake_time_source.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Answers the status exchange from a script of (status, data) pairs, the last one repeating;
// block reads from its registers; sensor reads with a fixed frame. Logs the register writes.
class ScriptedChip : public sim::ftdi::SpiDevice {
public:
    // Acts on the burst when chip select goes high, since only then is its length known. A
    // register write is logged only if it is exactly command, address and value. Block writes
    // carry another command byte, so they never appear in `writes`.
    void select(bool selected) override {
        if (selected) {
            received_.clear();
        } else if (received_.size() == 3 && received_[0] == NLSpi::kRegisterWrite) {
            writes.emplace_back(received_[1], received_[2]);
        } else if (!received_.empty() && received_[0] == NLSpi::kStatusAndData) {
            ++statusExchanges;
            // The script moves on after the burst ends, so the status and data bytes of one
            // exchange come from the same pair. The last pair is kept because `exchange` reads
            // `script.front()` without checking for an empty script.
            if (script.size() > 1) {
                script.pop_front();
            }
        }
    }
    // Answers by the position of the byte within the burst. The command byte itself, and any
    // position with nothing to deliver, gets the filler 0xEE, so a driver reading at the wrong
    // offset shows up as a wrong value.
    std::uint8_t exchange(std::uint8_t mosi) override {
        const std::size_t i = received_.size();
        received_.push_back(mosi);
        switch (received_[0]) {
            case NLSpi::kStatusAndData:
                return i == 1 ? script.front().first : i == 2 ? script.front().second : 0xEE;
            case NLSpi::kBlockRead:
                // Data starts at the fourth byte, after command, address and one filler byte. Each
                // register reads as its own address: a read from 0x10 gives 0x10, 0x11, 0x12 and
                // so on, whatever was written before.
                return i >= 3 ? static_cast<std::uint8_t>(received_[1] + i - 3) : 0xEE;
            case NLSpi::kSensorData:
                return i >= 1 && i - 1 < frame.size() ? frame[i - 1] : 0xEE;
            default:
                return 0xEE;
        }
    }

    // The default status 0x01 decodes as success, so a test that sets no script sees every access
    // accepted at the first status exchange. A test that replaces the script must leave at least
    // one pair in it.
    std::deque<std::pair<std::uint8_t, std::uint8_t>> script{{0x01, 0x00}};
    std::vector<std::pair<std::uint8_t, std::uint8_t>> writes;
    Bytes frame;
    unsigned statusExchanges = 0;

private:
    Bytes received_;
};

// The 512-byte buffer is cut to the length the simulator returns. The longest burst in these tests
// is 256 SPI bytes plus 15 bytes of framing, 271 in all.
Bytes written(std::size_t index) {
    Bytes bytes(512);
    bytes.resize(sim_ftdi_write_log_entry(index, bytes.data(), bytes.size()));
    return bytes;
}

// A burst as it leaves the PC: chip select low, data command, SPI bytes, chip select high.
Bytes burst(std::uint8_t command, const Bytes& spi) {
    // The length field holds the SPI byte count minus one, so two bytes are announced as 0x01. Its
    // high byte is fixed at 0, which limits this helper to 256 SPI bytes, and `spi` must not be
    // empty.
    const std::uint8_t head[] = {
        0x80, 0x50, 0xFB, 0x82, 0x00, 0x00, command, static_cast<std::uint8_t>(spi.size() - 1), 0x00};
    // Differs from the head only in bit 3 of the pin value, 0x50 against 0x58, which is the chip
    // select line going high again.
    const std::uint8_t tail[] = {0x80, 0x58, 0xFB, 0x82, 0x00, 0x00};
    Bytes out(std::size(head) + spi.size() + std::size(tail));
    auto at = std::copy(std::begin(head), std::end(head), out.begin());
    at = std::copy(spi.begin(), spi.end(), at);
    std::copy(std::begin(tail), std::end(tail), at);
    return out;
}

class NLSpiTest : public ::testing::Test {
protected:
    NLSpiTest() {
        sim_ftdi_reset();
        chip = std::make_shared<ScriptedChip>();
        sim::ftdi::attachSpiDevice(chip, 3, true);
        EXPECT_EQ(spi.ePortSetup(true, 23), eNL_OK);
        sim_ftdi_clear_counters();
        // Taken after the port setup, so that the writes of the setup itself are not counted among
        // the bursts of a test.
        first = sim_ftdi_write_log_count();
    }
    ~NLSpiTest() override { sim_ftdi_reset(); }
    // Returns everything written since `first` without moving it, so repeated calls give the same
    // bursts again. A test that wants only the bursts of its next step has to set `first` itself.
    std::vector<Bytes> bursts() const {
        std::vector<Bytes> out;
        for (std::size_t i = first; i < sim_ftdi_write_log_count(); ++i) {
            out.push_back(written(i));
        }
        return out;
    }

    std::shared_ptr<ScriptedChip> chip;
    NLSpi spi;
    std::size_t first = 0;
};

// Runs each access once and compares the complete bytes on the USB side. Accesses that only send
// use data command 0x11, those that read bytes back use 0x31. A single register access is a
// request followed by a status exchange; the plain block, sensor and channel accesses end without
// one.
TEST_F(NLSpiTest, BurstsOfEachAccess) {
    const SpiFrameDefinition frame39(12, 19, 0, 0);
    chip->frame = {0x12, 0x38, 0xAC, 0xF1, 0x6C};
    std::array<std::uint32_t, NLSpi::kSensorWords> record{};
    std::uint32_t values[4] = {};
    // 0x1A5 does not fit a register: the block writes below must send only its low byte 0xA5, just
    // as the single write of 0x107 sends 0x07.
    const std::uint32_t bytes[] = {0x1A5, 0x02};
    const auto status = burst(0x31, {0xAD, 0x00, 0x00});
    const std::pair<std::function<NL_ErrorEnum()>, std::vector<Bytes>> cases[] = {
        {[&] { return spi.eReadRegister(0x21, values); }, {burst(0x11, {0x97, 0x21}), status}},
        {[&] { return spi.eWriteRegister(0x40, 0x107); }, {burst(0x11, {0xD2, 0x40, 0x07}), status}},
        {[&] { return spi.eStatusCheck(); }, {status}},
        {[&] { return spi.eBlockRead(0x10, 4, values); }, {burst(0x31, {0x81, 0x10, 0, 0, 0, 0, 0})}},
        {[&] { return spi.eBlockWrite(0x40, 2, bytes); }, {burst(0x11, {0xCF, 0x40, 0xA5, 0x02})}},
        {[&] { return spi.eReadSensor(frame39, record); }, {burst(0x31, {0xA6, 0, 0, 0, 0, 0})}},
        {[&] { return spi.eReadBlockChecked(0x50, 1, values); }, {burst(0x31, {0x81, 0x50, 0, 0}), status}},
        {[&] { return spi.eWriteBlockChecked(0x40, 1, bytes); }, {burst(0x11, {0xCF, 0x40, 0xA5}), status}},
        {[&] { return spi.bActivateDataChannels(0x05) ? eNL_OK : eNL_USB_ERROR; },
         {burst(0x11, {0xB0, 0x05})}},
    };
    for (const auto& [run, expected] : cases) {
        // Moves the start of the log for each case, so that `bursts()` returns only what this
        // access wrote.
        first = sim_ftdi_write_log_count();
        EXPECT_EQ(run(), eNL_OK);
        EXPECT_EQ(bursts(), expected);
    }
    // Pins the helper to literal bytes, since the cases above build their expectation with it.
    EXPECT_EQ(burst(0x11, {0x97, 0x21}), (Bytes{0x80, 0x50, 0xFB, 0x82, 0x00, 0x00, 0x11, 0x01, 0x00, 0x97,
                                                0x21, 0x80, 0x58, 0xFB, 0x82, 0x00, 0x00}));
    // The checked block read of register 0x50 ran after the block read from 0x10 and replaced only
    // the first entry. The fourth still holds 0x10 + 3 from the earlier read.
    EXPECT_EQ(values[0], 0x50u);
    EXPECT_EQ(values[3], 0x13u);
    EXPECT_EQ(record, (std::array<std::uint32_t, 5>{0x123, 0x45678, 1, 0, 0}));
}

// The cases fix the order of the tests: bit 0 means success whatever else is set (0xFF), then bit
// 1 busy (0x8E), bit 2 (0x0C), bit 3 (0x88) and bit 7. A status with none of these bits, such as
// 0x00 or 0x70, is also success.
TEST(NLSpiStatus, DecodingFirstMatchWins) {
    const std::pair<std::uint8_t, NL_ErrorEnum> cases[] = {
        {0x00, eNL_OK},
        {0x01, eNL_OK},
        {0xFF, eNL_OK},
        {0x02, eNL_SLAVE_BUSY},
        {0x8E, eNL_SLAVE_BUSY},
        {0x04, eNL_DATA_REQUEST_FAILED},
        {0x0C, eNL_DATA_REQUEST_FAILED},
        {0x08, eNL_ADDRESS_REFUSED},
        {0x88, eNL_ADDRESS_REFUSED},
        {0x80, eNL_SENSOR_DATA_INVALID},
        {0x70, eNL_OK},
    };
    for (const auto& [status, code] : cases) {
        EXPECT_EQ(NLSpi::eDecodeStatus(status), code) << int{status};
    }
}

// Only a busy status is polled again; every other one ends the read at once. The data byte of the
// last exchange is delivered even with an error code: busy, then {0x08, 0x66}, takes two exchanges
// and gives 0x66 along with the refusal.
TEST_F(NLSpiTest, PollingOfARegisterRead) {
    struct Case {
        std::deque<std::pair<std::uint8_t, std::uint8_t>> script;
        NL_ErrorEnum result;
        std::uint32_t value;
        unsigned exchanges;
    };
    const Case cases[] = {
        {{{0x01, 0x5A}}, eNL_OK, 0x5A, 1},
        {{{0x0C, 0x11}}, eNL_DATA_REQUEST_FAILED, 0x11, 1},
        {{{0x08, 0x12}}, eNL_ADDRESS_REFUSED, 0x12, 1},
        {{{0x80, 0x13}}, eNL_SENSOR_DATA_INVALID, 0x13, 1},
        {{{0x00, 0x14}}, eNL_OK, 0x14, 1},
        {{{0x02, 0x00}, {0x02, 0x00}, {0x03, 0x77}}, eNL_OK, 0x77, 3},
        {{{0x02, 0x00}, {0x08, 0x66}}, eNL_ADDRESS_REFUSED, 0x66, 2},
    };
    for (const Case& c : cases) {
        chip->script = c.script;
        chip->statusExchanges = 0;
        std::uint32_t value = 0xDEAD;
        EXPECT_EQ(spi.eReadRegister(7, &value), c.result);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(chip->statusExchanges, c.exchanges);
    }
}

TEST_F(NLSpiTest, ABusyChipGives26After100ms) {
    test_support::FakeTimeSource clock;
    // The fake clock moves on by 1 ms ticks, so the 100 ms limit is reached without waiting in
    // real time and without the driver sleeping.
    clock.setTick(std::chrono::milliseconds(1));
    chip->script = {{0x02, 0x3C}};
    std::uint32_t value = 0;
    EXPECT_EQ(spi.eReadRegister(7, &value), eNL_SLAVE_BUSY);
    EXPECT_EQ(value, 0x3Cu);  // the last data byte is still written
    EXPECT_GE(clock.elapsed(), std::chrono::milliseconds(100));
    EXPECT_LE(clock.elapsed(), std::chrono::milliseconds(110));
    EXPECT_GE(chip->statusExchanges, 50u);
    EXPECT_EQ(clock.slept(), std::chrono::microseconds(0));  // no pause between polls
    // Counted afresh, to show that a register write polls a busy chip in the same way as a read.
    chip->statusExchanges = 0;
    EXPECT_EQ(spi.eWriteRegister(7, 1), eNL_SLAVE_BUSY);
    EXPECT_GE(chip->statusExchanges, 50u);
}

TEST_F(NLSpiTest, BlockTransfersEndWithOneStatusCheck) {
    const std::uint32_t one = 3;
    std::uint32_t values[2] = {};
    for (const auto& [status, code] :
         {std::pair{0x08, eNL_ADDRESS_REFUSED}, std::pair{0x02, eNL_SLAVE_BUSY}}) {
        // The single pair repeats for both transfers, so the busy status would be seen again and
        // again if either of them polled.
        chip->script = {{static_cast<std::uint8_t>(status), 0}};
        chip->statusExchanges = 0;
        EXPECT_EQ(spi.eWriteBlockChecked(64, 1, &one), code);
        EXPECT_EQ(spi.eReadBlockChecked(8, 2, values), code);
        EXPECT_EQ(chip->statusExchanges, 2u);  // no polling
    }
    // The block data was stored although its status check failed: register 8 + 1 reads as 9. A
    // caller has to go by the returned code, not by whether the values changed.
    EXPECT_EQ(values[1], 9u);
}

// Each register of a range has its own status exchange, so the three pairs stand for registers 20,
// 21 and 22. The refusal of 21 ends the range, 22 is never requested, and the count tells how many
// entries are valid.
TEST_F(NLSpiTest, RangeReadStopsAtTheFirstFailure) {
    chip->script = {{0x01, 0x10}, {0x08, 0x77}, {0x01, 0x30}};
    std::uint32_t values[3] = {5, 5, 5};
    std::uint32_t count = 3;
    EXPECT_EQ(spi.eReadRegisterRange(20, values, &count), eNL_ADDRESS_REFUSED);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(values[0], 0x10u);
    // The refused register's data are not a value read: its entry and the next keep theirs.
    EXPECT_EQ(values[1], 5u);
    EXPECT_EQ(values[2], 5u);
}

TEST_F(NLSpiTest, RangesEndAtRegister255) {
    const std::uint32_t values[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Six registers from 250 end exactly at 255, the last one allowed. Ten would end at 259 and,
    // for the read below, seven at 256; both are refused as a whole rather than cut short.
    std::uint32_t count = 6;
    EXPECT_EQ(spi.eWriteRegisterRange(250, &count, values), eNL_OK);
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(chip->writes, (std::vector<std::pair<std::uint8_t, std::uint8_t>>{
                                {250, 1}, {251, 2}, {252, 3}, {253, 4}, {254, 5}, {255, 6}}));
    // Past 255 nothing is sent.
    first = sim_ftdi_write_log_count();
    count = 10;
    EXPECT_EQ(spi.eWriteRegisterRange(250, &count, values), eNL_INVALID_ADDRESS);
    EXPECT_EQ(count, 0u);  // none written
    std::uint32_t read[10] = {};
    count = 7;
    EXPECT_EQ(spi.eReadRegisterRange(250, read, &count), eNL_INVALID_ADDRESS);
    EXPECT_EQ(count, 0u);  // none read
    EXPECT_TRUE(bursts().empty());
    // A failing write in the middle.
    chip->writes.clear();
    chip->script = {{0x01, 0}, {0x04, 0}};
    count = 3;
    EXPECT_EQ(spi.eWriteRegisterRange(0, &count, values), eNL_DATA_REQUEST_FAILED);
    EXPECT_EQ(count, 1u);
    // Two registers reached the chip but only one counts as written: the second was sent before
    // its status reported the failure. After an error the chip may therefore have received one
    // write more than the count says.
    EXPECT_EQ(chip->writes.size(), 2u);
}

// A burst holds at most 256 SPI bytes. A block read spends three of them on command, address and
// filler, leaving 253 registers; a block write spends two, leaving 254. One more of either is
// refused, as is a sensor frame with a position field wider than the 32-bit words of the record.
TEST_F(NLSpiTest, OverlongTransfersSendNothing) {
    std::vector<std::uint32_t> values(300);
    std::array<std::uint32_t, NLSpi::kSensorWords> record{7, 7, 7, 7, 7};
    EXPECT_EQ(spi.eBlockRead(0, 254, values.data()), eNL_INVALID_VALUE);
    EXPECT_EQ(spi.eBlockWrite(0, 255, values.data()), eNL_INVALID_VALUE);
    EXPECT_EQ(spi.eReadSensor(SpiFrameDefinition(33, 19, 0, 0), record), eNL_INVALID_VALUE);
    EXPECT_EQ(spi.eReadSensor(SpiFrameDefinition(12, 33, 0, 0), record), eNL_INVALID_VALUE);
    EXPECT_TRUE(bursts().empty());
    EXPECT_EQ(record, (std::array<std::uint32_t, 5>{7, 7, 7, 7, 7}));
    // The longest ones go through.
    EXPECT_EQ(spi.eBlockRead(2, 253, values.data()), eNL_OK);
    EXPECT_EQ(values[252], 254u);  // register 2 + 252
    EXPECT_EQ(spi.eBlockWrite(1, 254, values.data()), eNL_OK);
    ASSERT_EQ(bursts().size(), 2u);
    EXPECT_EQ(bursts()[0].size(), 256u + 15u);
    // Byte 7 is the low byte of the length field: 256 bytes are announced as 255.
    EXPECT_EQ(bursts()[0][7], 0xFF);
}

// Fails one USB call at each stage of an access. A register read writes twice, first the request
// and then the status exchange, so skipping one `FT_Write` hits the second stage. Unlike a bad
// chip status, a failed transfer must leave the caller's value and record untouched.
TEST_F(NLSpiTest, TransferFailures) {
    std::array<std::uint32_t, NLSpi::kSensorWords> record{7, 7, 7, 7, 7};
    const SpiFrameDefinition frame39(12, 19, 0, 0);
    std::uint32_t value = 0xDEAD;
    struct Case {
        const char* call;
        unsigned skip;
        std::function<NL_ErrorEnum()> run;
    };
    const Case cases[] = {
        {"FT_Write", 0, [&] { return spi.eReadRegister(1, &value); }},
        {"FT_Write", 1, [&] { return spi.eReadRegister(1, &value); }},
        {"FT_Read", 0, [&] { return spi.eReadRegister(1, &value); }},
        {"FT_Write", 0, [&] { return spi.eWriteRegister(1, 2); }},
        {"FT_Read", 0, [&] { return spi.eStatusCheck(); }},
        {"FT_Read", 0, [&] { return spi.eBlockRead(1, 1, &value); }},
        {"FT_Write", 0, [&] { return spi.eBlockWrite(1, 1, &value); }},
        {"FT_Read", 0, [&] { return spi.eReadSensor(frame39, record); }},
    };
    for (const Case& c : cases) {
        sim_ftdi_fail_call(c.call, c.skip, 1, 4);
        EXPECT_EQ(c.run(), eNL_USB_ERROR) << c.call << " " << c.skip;
        // Clears the fault before the next case, so that one left unused by an access cannot hit
        // the following one.
        sim_ftdi_fail_call(c.call, 0, 0, 0);
    }
    EXPECT_EQ(value, 0xDEADu);
    EXPECT_EQ(record, (std::array<std::uint32_t, 5>{7, 7, 7, 7, 7}));
    sim_ftdi_fail_call("FT_Write", 0, 1, 4);
    EXPECT_FALSE(spi.bActivateDataChannels(1));
}

TEST_F(NLSpiTest, SensorReadChecksTheCrc) {
    const SpiFrameDefinition frame39(12, 19, 0, 0);
    std::array<std::uint32_t, NLSpi::kSensorWords> record{7, 7, 7, 7, 7};
    // The CRC sits above one padding bit, so the last byte 0x12 carries 0x09. The chip sends the
    // inverse, 0x09 ^ 0x3F = 0x36, which makes 0x6C in a good frame.
    chip->frame = {0x12, 0x38, 0xAC, 0xF1, 0x12};  // the true remainder, not its inverse
    EXPECT_EQ(spi.eReadSensor(frame39, record), eNL_SPI_COMM_FAILED);
    // Zero data has remainder 0 and would need the inverted CRC 0x3F. A line that delivers only
    // zeros therefore fails the check instead of passing as position 0.
    chip->frame = {0, 0, 0, 0, 0};
    EXPECT_EQ(spi.eReadSensor(frame39, record), eNL_SPI_COMM_FAILED);
    EXPECT_EQ(record, (std::array<std::uint32_t, 5>{7, 7, 7, 7, 7}));
}

// The handle's register transfers over SPI, as the SPI bytes of each burst.
class NLHandleSpiTest : public ::testing::Test {
protected:
    NLHandleSpiTest() {
        sim_ftdi_reset();
        chip = std::make_shared<ScriptedChip>();
        sim::ftdi::attachSpiDevice(chip, 3, true);
        EXPECT_EQ(handle.eSetInterface(eNL_INTERFACE_SPI, ""), eNL_OK);
        // Taken once the interface is open, so that the bursts of opening it are left out.
        first = sim_ftdi_write_log_count();
    }
    ~NLHandleSpiTest() override { sim_ftdi_reset(); }
    /// The SPI bytes of every burst since the last call.
    std::vector<Bytes> spiBytes() {
        // Moves `first` along, so each call also discards what it returns; tests call it without
        // using the result to drop the bursts of a preparing step. The 9 bytes in front and 6
        // behind are the framing that `burst` builds, so every logged write has to be a whole
        // burst.
        std::vector<Bytes> out;
        for (; first < sim_ftdi_write_log_count(); ++first) {
            const Bytes b = written(first);
            out.emplace_back(b.begin() + 9, b.end() - 6);
        }
        return out;
    }

    std::shared_ptr<ScriptedChip> chip;
    Handle handle{nullptr};
    std::size_t first = 0;
};

TEST_F(NLHandleSpiTest, BanksAndSingleRegisters) {
    const Bytes status{0xAD, 0, 0};
    EXPECT_EQ(handle.SwitchToBank(79), eNL_OK);
    // The bank register is register 64 (0x40). It is written as a block of one, with a status
    // check after it.
    EXPECT_EQ(spiBytes(), (std::vector<Bytes>{{0xCF, 0x40, 79}, status}));
    EXPECT_EQ(handle.SwitchToBank(80), eNL_INVALID_VALUE);
    EXPECT_TRUE(spiBytes().empty());
    struct Case {
        std::uint32_t index;
        std::uint8_t bank;
        std::uint8_t address;
    };
    // From index 128 on, an index is (bank + 1) * 64 + address: 200 = 3 * 64 + 8 is bank 2,
    // address 8, and 1087 = 16 * 64 + 63 is bank 15, address 63. Indices below 128 are used
    // directly as the address, with bank 0 selected first.
    for (const Case& c : {Case{200, 2, 8}, Case{10, 0, 10}, Case{100, 0, 100}, Case{1087, 15, 63}}) {
        EXPECT_EQ(handle.SetRegister(c.index, 0x5A, eNL_WRITE_CHIP), eNL_OK);
        EXPECT_EQ(spiBytes(),
                  (std::vector<Bytes>{{0xCF, 0x40, c.bank}, status, {0xCF, c.address, 0x5A}, status}));
    }
    // Verified: the bank again, then one block read of the register and the status check.
    EXPECT_EQ(handle.SetRegister(200, 0x5A, eNL_WRITE_AND_VERIFY), eNL_VERIFY_FAILED);  // reads back 8
    EXPECT_EQ(spiBytes(), (std::vector<Bytes>{{0xCF, 0x40, 2},
                                              status,
                                              {0xCF, 8, 0x5A},
                                              status,
                                              {0xCF, 0x40, 2},
                                              status,
                                              {0x81, 8, 0, 0},
                                              status}));
    // The scripted chip reads register 8 back as 8 whatever was written, so 8 is the one value
    // that passes the verification here.
    EXPECT_EQ(handle.SetRegister(200, 8, eNL_WRITE_AND_VERIFY), eNL_OK);
    // A refused bank write is the write's result: the register is not written, since it would land
    // in the bank selected before.
    spiBytes();
    // The first pair answers the status check of the bank write. The second would accept a
    // register write, so the missing burst below comes from the handle stopping and not from the
    // chip.
    chip->script = {{0x08, 0}, {0x01, 0}};
    EXPECT_EQ(handle.WriteSingleRegister(200, 1, true), eNL_ADDRESS_REFUSED);
    EXPECT_EQ(spiBytes(), (std::vector<Bytes>{{0xCF, 0x40, 2}, status}));
}

TEST_F(NLHandleSpiTest, RunsOfRegisters) {
    const std::uint32_t values[3] = {1, 2, 3};
    std::uint32_t count = 3;
    EXPECT_EQ(handle.WriteRegister(130, &count, values), eNL_OK);  // no folding, no bank over SPI
    // `writes` holds single register writes only, so this also shows that a run goes out register
    // by register, while `WriteRegisterBlock` further down sends one block.
    EXPECT_EQ(chip->writes,
              (std::vector<std::pair<std::uint8_t, std::uint8_t>>{{130, 1}, {131, 2}, {132, 3}}));
    std::uint32_t read[3] = {};
    // Registers 254 and 255 are the last two, so a count of 2 is accepted and 3 would reach 256. A
    // count of 0 is refused too, as an invalid value rather than an invalid address.
    count = 2;
    EXPECT_EQ(handle.ReadRegister(254, &count, read), eNL_OK);
    count = 3;
    EXPECT_EQ(handle.ReadRegister(254, &count, read), eNL_INVALID_ADDRESS);
    count = 0;
    EXPECT_EQ(handle.ReadRegister(1, &count, read), eNL_INVALID_VALUE);
    EXPECT_EQ(handle.WriteRegister(1, &count, values), eNL_INVALID_VALUE);
    spiBytes();
    // 3 * 64 + 5 is bank 2, address 5. With the flag set the bank is written first; the read below
    // passes false and sends no bank write, so it reads from whichever bank is selected.
    EXPECT_EQ(handle.WriteRegisterBlock(3 * 64 + 5, values, true, 3), eNL_OK);
    EXPECT_EQ(spiBytes(),
              (std::vector<Bytes>{{0xCF, 0x40, 2}, {0xAD, 0, 0}, {0xCF, 5, 1, 2, 3}, {0xAD, 0, 0}}));
    count = 3;
    EXPECT_EQ(handle.ReadRegisterBlock(3 * 64 + 5, read, &count, false, true), eNL_OK);
    EXPECT_EQ(spiBytes(), (std::vector<Bytes>{{0x81, 5, 0, 0, 0, 0}, {0xAD, 0, 0}}));
    EXPECT_EQ(read[2], 7u);
}

TEST_F(NLHandleSpiTest, SensorReadInTheLayoutOfTheCurrentSlave) {
    handle.eSetConfig(eNL_CURRENT_SLAVE, 2);
    // The host writes the layout (parameters 87 to 90, bank 7 registers 8 to 11) into the chip.
    const std::uint32_t layout[] = {19, 12, 0, 0};
    for (std::uint32_t k = 0; k < 4; ++k) {
        handle.data().eSetRegister(520 + k, layout[k]);
    }
    ASSERT_EQ(handle.WriteRegisterBlock(520, layout, true, 4), eNL_OK);
    spiBytes();
    chip->frame = {0x12, 0x38, 0xAC, 0xF1, 0x6C};
    Handle::SensorData record{};
    ASSERT_EQ(handle.ReadSens(record), eNL_OK);
    EXPECT_EQ(record, (Handle::SensorData{0x123, 0x45678, 1, 0, 0}));
    // The 39 bits of the frame take five bytes after the command. The read sends nothing else, so
    // the layout is not fetched from the chip at this point.
    EXPECT_EQ(spiBytes(), (std::vector<Bytes>{{0xA6, 0, 0, 0, 0, 0}}));
    // A layout in the image alone is not the chip's.
    handle.data().vSetParamSilent(87, 33);
    ASSERT_EQ(handle.ReadSens(record), eNL_OK);
    EXPECT_EQ(record, (Handle::SensorData{0x123, 0x45678, 1, 0, 0}));
    spiBytes();
    // Written into the chip, it is: wider than a record's word, it reads nothing.
    ASSERT_EQ(handle.SetParam(87, 33, eNL_WRITE_CHIP), eNL_OK);
    // Drops the bursts of the parameter write, so that the empty log below speaks for the refused
    // read alone.
    spiBytes();
    EXPECT_EQ(handle.ReadSens(record), eNL_INVALID_VALUE);
    EXPECT_TRUE(spiBytes().empty());
}

TEST_F(NLHandleSpiTest, DataChannelActivation) {
    EXPECT_EQ(handle.SpiActivateDataChannels(0x03), eNL_OK);
    EXPECT_EQ(spiBytes(), (std::vector<Bytes>{{0xB0, 0x03}}));
    sim_ftdi_fail_call("FT_Write", 0, 1, 4);
    EXPECT_EQ(handle.SpiActivateDataChannels(0x03), eNL_USB_ERROR);
    // A handle with no interface selected refuses with its own code, before any USB traffic.
    Handle none(nullptr);
    EXPECT_EQ(none.SpiActivateDataChannels(0x03), eNL_INVALID_INTERFACE);
    EXPECT_TRUE(spiBytes().empty());
}

}  // namespace
