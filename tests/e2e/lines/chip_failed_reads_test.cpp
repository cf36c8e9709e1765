// Register reads with a count into the host's array, in all six chip libraries on every BiSS
// adapter each drives, with each USB write of the read lost in turn (sampled where a read has many):
// the read follows a position read, so that it sets the link up for register access first and a
// lost write falls in that set-up or in the register traffic. A read that fails gives its code,
// reports in its count the entries it read (0 when none) and leaves every entry beyond them as it
// was; a read that succeeds gives the values the chip holds. Where the export takes its count by
// value or as read-only, or has none (the RV family's device id), the entries it wrote are the
// first ones and hold the chip's values. The GX word reads also over the GX HID adapter, the NL
// reads also over the NL library's direct SPI cable. And each read on a handle with no adapter
// selected, refused before it ran.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "library_line_chips.h"
#include "sim/control.h"
#include "sim/control_gx.h"
#include "support/line_chip.h"
#include "support/lost_usb_transfer.h"
#include "support/sim_adapters.h"

namespace {

using test_support::LineChip;
using test_support::LineHandle;
using test_support::SimAdapter;

/// Entries of every read of the table.
constexpr unsigned kEntries = 4;
using Entries = std::array<std::uint32_t, kEntries>;
/// What every entry of the host's array holds before a read.
constexpr std::uint32_t kMark = 0xA5A5A5A5u;

using test_support::LibraryCalls;

/// One read with a count of a library: the chip's values it reads put in place, and the read.
struct CountedRead {
    const char* name;
    const LineChip* chip;
    /// Puts `values` where the read finds them in the only chip of the line (slave 0).
    void (*fill)(const Entries& values);
    /// The read of kEntries entries into `values` through the library's calls: the export's count
    /// after the call into `count` (the exports that report none leave it alone).
    int (*read)(const LibraryCalls& calls, int h, std::uint32_t* count, std::uint32_t* values);
    /// Whether the export reports the entries it read in its count.
    bool reportsCount;
    /// The library's code for a read on a handle with no adapter selected.
    int noInterface;
};

// ---- The reads -----------------------------------------------------------------------------------

/// The RV family's registers 40..43.
constexpr unsigned kRvFirst = 40;
void fillRv(const Entries& values) {
    for (unsigned k = 0; k < kEntries; ++k) {
        sim_biss_set_register(0, kRvFirst + k, static_cast<std::uint8_t>(values[k]));
    }
}
/// kEntries registers (GX: words) from `First` on, the count the host's (GX: read only).
template <unsigned First>
int readRegisters(const LibraryCalls& calls, int h, std::uint32_t* count, std::uint32_t* values) {
    *count = kEntries;
    return calls.readRegisters(h, First, count, values);
}
/// The RV family's device id (registers 120..123), read by an export without a count, and given to
/// the chip by `setDeviceId` of its simulator.
template <int (*SetDeviceId)(unsigned, const std::uint8_t*)>
void fillDeviceId(const Entries& values) {
    const std::uint8_t bytes[kEntries] = {
        static_cast<std::uint8_t>(values[0]), static_cast<std::uint8_t>(values[1]),
        static_cast<std::uint8_t>(values[2]), static_cast<std::uint8_t>(values[3])};
    SetDeviceId(0, bytes);
}
int readDeviceId(const LibraryCalls& calls, int h, std::uint32_t*, std::uint32_t* values) {
    return calls.readDevId(h, values);
}

/// The GX chips' words 0x4000..0x4006, of the simulator's chip `gxChip` (the only one attached).
constexpr unsigned kGxFirst = 0x4000;
int gxChip = 0;
void fillGx(const Entries& values) {
    for (unsigned k = 0; k < kEntries; ++k) {
        sim_gx_set_word(gxChip, static_cast<std::uint16_t>(kGxFirst + 2 * k),
                        static_cast<std::uint16_t>(values[k]));
    }
}

/// GX29: offsets 0x10..0x13 of the I2C device behind the chip (its address 0x50, the simulator's).
constexpr unsigned kI2cFirst = 0x10;
constexpr int kI2cDevice = 0x50;
void fillI2c(const Entries& values) {
    for (unsigned k = 0; k < kEntries; ++k) {
        sim_gx_set_i2c_byte(gxChip, static_cast<std::uint8_t>(kI2cFirst + k),
                            static_cast<std::uint8_t>(values[k]));
    }
}
int readI2c(const LibraryCalls& calls, int h, std::uint32_t* count, std::uint32_t* values) {
    unsigned n = kEntries;
    std::array<int, kEntries> bytes{};
    std::copy_n(values, kEntries, bytes.begin());
    const int r = calls.readI2c(h, kI2cFirst, &n, kI2cDevice, bytes.data());
    std::copy_n(bytes.begin(), kEntries, values);
    *count = n;
    return r;
}

/// NL: the unbanked registers 120..123, and registers 8..11 of the multiturn configuration (bank
/// 32), whose export takes its count by value.
constexpr unsigned kNlFirst = 120;
constexpr unsigned kNlMultiturnBank = 32;
constexpr unsigned kNlMultiturnFirst = 8;
/// The simulator's NL chip that the NL reads fill: slave 0 of the BiSS line, or the chip on the
/// SPI cable.
unsigned nlChip = 0;
void fillNl(const Entries& values) {
    for (unsigned k = 0; k < kEntries; ++k) {
        sim_nl_set_register(nlChip, 0, kNlFirst + k, static_cast<std::uint8_t>(values[k]));
    }
}
void fillNlMultiturn(const Entries& values) {
    for (unsigned k = 0; k < kEntries; ++k) {
        sim_nl_set_register(nlChip, kNlMultiturnBank, kNlMultiturnFirst + k,
                            static_cast<std::uint8_t>(values[k]));
    }
}
int readNlMultiturn(const LibraryCalls& calls, int h, std::uint32_t*, std::uint32_t* values) {
    return calls.readMultiturnConfiguration(h, kNlMultiturnFirst, kEntries, values);
}

const CountedRead kReads[] = {
    {"RV16_ReadRegister", &test_lines::kRv16, fillRv, readRegisters<kRvFirst>, true, 15},
    {"RV8_ReadRegister", &test_lines::kRv8, fillRv, readRegisters<kRvFirst>, true, 15},
    {"RV_ReadRegister", &test_lines::kRv, fillRv, readRegisters<kRvFirst>, true, 15},
    {"RV16_ReadDevId", &test_lines::kRv16, fillDeviceId<sim_rv16_set_device_id>, readDeviceId, false, 15},
    {"RV8_ReadDevId", &test_lines::kRv8, fillDeviceId<sim_rv8_set_device_id>, readDeviceId, false, 15},
    {"RV_ReadDevId", &test_lines::kRv, fillDeviceId<sim_rv_set_device_id>, readDeviceId, false, 15},
    {"GX29_ReadRegister", &test_lines::kGx29, fillGx, readRegisters<kGxFirst>, false, 18},
    // The I2C transfer checks no interface: the BiSS layer refuses its first register access, 13.
    {"GX29_ReadRegister_I2C", &test_lines::kGx29, fillI2c, readI2c, true, 13},
    {"GX39_ReadRegister", &test_lines::kGx39, fillGx, readRegisters<kGxFirst>, false, 18},
    {"NL_ReadRegister", &test_lines::kNl, fillNl, readRegisters<kNlFirst>, true, 14},
    {"NL_ReadMultiturnConfigurationFromEeprom", &test_lines::kNl, fillNlMultiturn, readNlMultiturn, false,
     14},
};

const CountedRead* named(std::string_view name) {
    for (const CountedRead& read : kReads) {
        if (name == read.name) {
            return &read;
        }
    }
    return nullptr;
}

/// The GX reads of words, also over the GX HID adapter.
const CountedRead* const kGxHidReads[] = {named("GX29_ReadRegister"), named("GX39_ReadRegister")};

void PrintTo(const CountedRead* read, std::ostream* out) {
    *out << read->name;
}

/// The NL reads, also over the library's direct SPI cable.
const CountedRead* const kNlReads[] = {named("NL_ReadRegister"),
                                       named("NL_ReadMultiturnConfigurationFromEeprom")};

// ---- The table -----------------------------------------------------------------------------------

struct Row {
    const CountedRead* read;
    const SimAdapter* adapter;
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.read->name << " over the " << row.adapter->name;
}

/// The values the chip holds for the read: one byte (or word) of its own per entry.
constexpr Entries kHeld = {0x51, 0x61, 0x71, 0x81};

/// A read with every entry marked first: its result, the count it reported (kEntries where the
/// export reports none) and the entries.
struct MarkedEntries {
    int result = -1;
    std::uint32_t count = kEntries;
    Entries values{};
};

MarkedEntries markedRead(const CountedRead& read, int h) {
    MarkedEntries got;
    got.values.fill(kMark);
    got.result = read.read(read.chip->calls, h, &got.count, got.values.data());
    return got;
}

std::string shown(const MarkedEntries& got) {
    std::ostringstream text;
    text << "result " << got.result << ", count " << got.count << ",";
    for (const std::uint32_t v : got.values) {
        if (v == kMark) {
            text << " mark";
        } else {
            text << " 0x" << std::hex << v << std::dec;
        }
    }
    return text.str();
}

/// A read that failed: the entries it reports (or, where the export reports none, the entries up to
/// the first mark) hold the chip's values and every entry beyond them its mark.
testing::AssertionResult failedReadKeptTheRest(const CountedRead& read, const MarkedEntries& got) {
    std::uint32_t n = got.count;
    if (!read.reportsCount) {
        n = static_cast<std::uint32_t>(std::find(got.values.begin(), got.values.end(), kMark) -
                                       got.values.begin());
    }
    if (n > kEntries) {
        return testing::AssertionFailure() << "a count of " << n << " of " << kEntries << ": " << shown(got);
    }
    for (std::uint32_t k = 0; k < kEntries; ++k) {
        if (got.values[k] != (k < n ? kHeld[k] : kMark)) {
            return testing::AssertionFailure() << "entry " << k << ": " << shown(got);
        }
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult rightRead(const MarkedEntries& got) {
    if (got.result != 0 || got.count != kEntries || got.values != kHeld) {
        return testing::AssertionFailure() << shown(got);
    }
    return testing::AssertionSuccess();
}

/// The writes of a read that the table loses: all of them up to kAllWrites, else the first
/// kFirstWrites (the set-up and the start of the read) and as many more spread evenly over the rest,
/// the last among them.
constexpr int kAllWrites = 64;
constexpr int kFirstWrites = 32;
std::vector<int> lostWrites(int writes) {
    std::vector<int> lost;
    for (int k = 0; k < writes && k < kFirstWrites; ++k) {
        lost.push_back(k);
    }
    if (writes <= kAllWrites) {
        for (int k = kFirstWrites; k < writes; ++k) {
            lost.push_back(k);
        }
        return lost;
    }
    const int spread = kAllWrites - kFirstWrites;
    for (int i = 1; i <= spread; ++i) {
        lost.push_back(kFirstWrites - 1 + (writes - kFirstWrites) * i / spread);
    }
    return lost;
}

class FailedCountedRead : public ::testing::TestWithParam<Row> {};

TEST_P(FailedCountedRead, ReportsWhatItReadAndLeavesTheRestOfTheArray) {
    const CountedRead& read = *GetParam().read;
    const LineChip& chip = *read.chip;
    const SimAdapter& adapter = *GetParam().adapter;
    nlChip = 0;
    gxChip = 0;
    powerUpLine(chip, adapter, 1);
    ASSERT_FALSE(HasFatalFailure());
    LineHandle handle(chip);
    ASSERT_TRUE(handle.opened);
    const int h = handle.h;
    ASSERT_TRUE(learnTheLine(chip, h, adapter));
    // After the parameter read, which takes the values of some registers as settings.
    read.fill(kHeld);

    // A position read leaves the link set up for the sensor frames: the register read sets it up
    // for register access again.
    auto positionRead = [&] {
        const test_support::MarkedRead position = chip.markedRead(h, true);
        return position.result == 0 ? test_support::rightPositions(position)
                                    : testing::AssertionFailure() << "position read " << position.result
                                                                  << ": " << chip.calls.lastError(h);
    };
    ASSERT_TRUE(positionRead());
    adapter.clearCounters();
    ASSERT_TRUE(rightRead(markedRead(read, h)));
    const auto writes = static_cast<int>(adapter.traffic().writes);
    ASSERT_GT(writes, 0);

    int codes = 0;
    for (const int lost : lostWrites(writes)) {
        SCOPED_TRACE(testing::Message() << "write " << lost << " of " << writes << " lost");
        ASSERT_TRUE(positionRead());
        test_support::loseWrite(adapter, lost);
        const MarkedEntries got = markedRead(read, h);
        test_support::loseWrite(adapter, -1);
        if (got.result == 0) {
            EXPECT_TRUE(rightRead(got));
        } else {
            ++codes;
            EXPECT_TRUE(failedReadKeptTheRest(read, got)) << chip.calls.lastError(h);
        }
    }
    EXPECT_GT(codes, 0) << "no lost write gave a code";
}

std::vector<Row> rows() {
    std::vector<Row> rows;
    for (const CountedRead& read : kReads) {
        for (const SimAdapter& adapter : test_support::kSimAdapters) {
            if (read.chip->drives(adapter)) {
                rows.push_back({&read, &adapter});
            }
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Lines, FailedCountedRead, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.read->name) + "_" + info.param.adapter->name;
                         });

/// Every read on a handle that has no adapter selected: refused before it sends anything, with the
/// library's code for that, a count of 0 where the export reports one (it read none), and every
/// entry of the host's array as it was.
TEST(CountedReadWithoutAnInterface, IsRefusedAndLeavesTheArray) {
    for (const CountedRead& read : kReads) {
        SCOPED_TRACE(read.name);
        LineHandle handle(*read.chip);
        ASSERT_TRUE(handle.opened);
        const MarkedEntries got = markedRead(read, handle.h);
        EXPECT_EQ(got.result, read.noInterface) << shown(got);
        EXPECT_EQ(got.count, read.reportsCount ? 0u : kEntries) << shown(got);
        EXPECT_EQ(got.values, (Entries{kMark, kMark, kMark, kMark})) << shown(got);
        EXPECT_EQ(read.chip->calls.lastError(handle.h).rfind(std::to_string(read.noInterface) + " ", 0), 0u)
            << read.chip->calls.lastError(handle.h);
    }
}

/// The NL reads over the direct SPI cable (the simulated FTDI bridge with the NL chip on its SPI bus),
/// one register after another, with each USB write lost in turn and with the chip answering a
/// request of the read with a failure status.
class FailedNlReadOverSpi : public ::testing::TestWithParam<const CountedRead*> {
protected:
    void SetUp() override {
        sim_ftdi_reset();
        sim_usb_reset();
        ASSERT_EQ(sim_nl_attach_spi(), 0);
        nlChip = SIM_NL_SPI;
        ASSERT_EQ(nl().open(&h), 0);
        ASSERT_EQ(nl().selectOwn(h), 0);
        GetParam()->fill(kHeld);
    }
    void TearDown() override {
        nl().close(h);
        sim_zi3v_reset();
    }
    static const LibraryCalls& nl() { return test_lines::kNl.calls; }
    std::string lastError() const { return nl().lastError(h); }

    int h = 0;
};

TEST_P(FailedNlReadOverSpi, ReportsWhatItReadAndLeavesTheRestOfTheArray) {
    const CountedRead& read = *GetParam();
    const SimAdapter& bridge = test_support::kZi3v;
    bridge.clearCounters();
    ASSERT_TRUE(rightRead(markedRead(read, h)));
    const auto writes = static_cast<int>(bridge.traffic().writes);
    ASSERT_GT(writes, 0);
    int codes = 0;
    for (const int lost : lostWrites(writes)) {
        SCOPED_TRACE(testing::Message() << "write " << lost << " of " << writes << " lost");
        test_support::loseWrite(bridge, lost);
        const MarkedEntries got = markedRead(read, h);
        test_support::loseWrite(bridge, -1);
        if (got.result == 0) {
            EXPECT_TRUE(rightRead(got));
        } else {
            ++codes;
            EXPECT_TRUE(failedReadKeptTheRest(read, got)) << lastError();
        }
    }
    EXPECT_GT(codes, 0) << "no lost write gave a code";

    // The chip refuses a request of the read (data request failed) after `ok` it answered (the
    // multiturn configuration's read selects its bank with its first request).
    constexpr std::uint8_t kOk = 0x01;
    constexpr std::uint8_t kRequestFailed = 0x04;
    for (unsigned ok = 0; ok < kEntries; ++ok) {
        SCOPED_TRACE(testing::Message() << "request " << ok << " refused");
        for (unsigned k = 0; k < ok; ++k) {
            ASSERT_EQ(sim_nl_spi_queue_status(SIM_NL_SPI, kOk), 0);
        }
        ASSERT_EQ(sim_nl_spi_queue_status(SIM_NL_SPI, kRequestFailed), 0);
        const MarkedEntries got = markedRead(read, h);
        EXPECT_EQ(got.result, eNL_DATA_REQUEST_FAILED) << shown(got);
        EXPECT_TRUE(failedReadKeptTheRest(read, got)) << lastError();
        sim_nl_spi_set_status(SIM_NL_SPI, 0, kOk, 0);
        EXPECT_TRUE(rightRead(markedRead(read, h))) << "the read after it";
    }
}

INSTANTIATE_TEST_SUITE_P(SpiCable, FailedNlReadOverSpi, ::testing::ValuesIn(kNlReads),
                         [](const ::testing::TestParamInfo<const CountedRead*>& info) {
                             return std::string(info.param->name);
                         });

/// The GX reads of words over the GX HID adapter (a single-sensor one), whose reports carry one word
/// each: with each report's write failing in turn, and with each reply lost.
class FailedGxReadOverHid : public ::testing::TestWithParam<const CountedRead*> {
protected:
    void SetUp() override {
        sim_biss_reset();
        sim_gx_reset();
        test_support::sim_adapters::prepareHid();
        const bool gx29 = GetParam()->chip == &test_lines::kGx29;
        gxChip = GetParam()->chip->calls.attachHidChip(adapter(), 0);
        ASSERT_GE(gxChip, 0);
        ASSERT_EQ(open(&h), 0);
        ASSERT_EQ(select(h, gx29 ? int{eGX29_INTERFACE_HID_MODE2} : int{eGX39_INTERFACE_HID}), 0);
        GetParam()->fill(kHeld);
    }
    void TearDown() override {
        GetParam()->chip->calls.close(h);
        sim_hid_reset();
        sim_gx_reset();
    }
    int open(int* handle) const { return GetParam()->chip->calls.open(handle); }
    int select(int handle, int interfaceNumber) const {
        return GetParam()->chip->calls.setInterface(handle, interfaceNumber, nullptr);
    }
    static int adapter() { return test_support::sim_adapters::hidAdapter; }
    static std::uint64_t reports() {
        sim_hid_counters c{};
        sim_hid_get_counters(&c);
        return c.output_reports;
    }

    int h = 0;
};

TEST_P(FailedGxReadOverHid, ReportsWhatItReadAndLeavesTheRestOfTheArray) {
    const CountedRead& read = *GetParam();
    const std::uint64_t before = reports();
    ASSERT_TRUE(rightRead(markedRead(read, h)));
    const auto exchanges = static_cast<int>(reports() - before);
    ASSERT_GT(exchanges, 0);
    for (const int fault : {SIM_HID_FAULT_FAILING_WRITE, SIM_HID_FAULT_NO_REPLY}) {
        for (int lost = 0; lost < exchanges; ++lost) {
            SCOPED_TRACE(testing::Message()
                         << "fault " << fault << " at exchange " << lost << " of " << exchanges);
            sim_hid_fault_after(adapter(), fault, lost, 1);
            const MarkedEntries got = markedRead(read, h);
            sim_hid_fault(adapter(), fault, 0);
            EXPECT_NE(got.result, 0) << shown(got);
            EXPECT_TRUE(failedReadKeptTheRest(read, got)) << read.chip->calls.lastError(h);
            EXPECT_TRUE(rightRead(markedRead(read, h))) << "the read after it";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(GxHidAdapter, FailedGxReadOverHid, ::testing::ValuesIn(kGxHidReads),
                         [](const ::testing::TestParamInfo<const CountedRead*>& info) {
                             return std::string(info.param->name);
                         });

}  // namespace
