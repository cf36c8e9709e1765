// The GX29 chip procedures (I2C device, ADC, firmware) and the position arithmetic, on the
// stand-in BiSS layer over the simulated bus with a simulated GX29 chip.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "library/gx29_1sl/gx29.h"
#include "library/gx29_1sl/gx29_firmware_file.h"
#include "library/gx_family/gx_position.h"
#include "sim/biss/bus.h"
#include "sim/control_gx29.h"
#include "support/bus_biss.h"
#include "support/fake_time_source.h"
#include "support/tree_path.h"

namespace {

using test_support::BusBiss;

// Binary mode keeps carriage returns as they are on the disk. A file that cannot be opened gives
// an empty string, not an error.
std::string fixture(const std::string& name) {
    std::ifstream in(test_support::treePath(GX29_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---- Firmware file check and position arithmetic ---------------------------------------------

TEST(GX29FirmwareFile, ReadAsText) {
    // A carriage return before a line feed is dropped; every other character stays.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"a\r\nb\r\n", "a\nb\n"},
        {"a\nb\n", "a\nb\n"},
        {"a\r\r\n", "a\r\n"},
        {"a\rb\r", "a\rb\r"},
        {"\n\r\r", "\n\r\r"},
        {std::string("\0\r\n", 3), std::string("\0\n", 2)},
    };
    // In the case with two carriage returns before the line feed only the second one touches it,
    // so one stays: the result is not filtered again. The case with a NUL is built with explicit
    // lengths, since a plain literal would end at the NUL.
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(gx29::textOfFile(bytes), text) << bytes;
    }
}

TEST(GX29FirmwareFile, StreamedLengthOrRefusal) {
    // The file's bytes as they are on the disk: the length counts the text read from them.
    const std::string record = ":10000000000102030405060708090A0B0C0D0E0F78";
    // An empty optional means that the file is refused, which keeps a refusal apart from a length.
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::size_t> length;
    };
    // The sample record has 43 characters and its line feed makes 44; the end record adds 11
    // without its own line end, hence 44 + 11. The record's bytes, checksum included, must add up
    // to 0 modulo 256: 0x10 + 0x78 (the sum of 0 to 15) + 0x78 = 0x100.
    const Case cases[] = {
        {"end record alone", ":00000001FF", 11},
        {"after records, CR LF", record + "\r\n" + ":00000001FF\r\n", 44 + 11},
        {"LF only, lower-case digits", ":0100100011de\n:00000001FF", 14 + 11},
        {"nothing after the end record counts", ":00000001FF\r\nnot a record", 11},
        {"end record in lower case", ":00000001ff", 11},
        {"end record in mixed case", ":00000001fF\n", 11},
        {"wholly in lower case", ":0100100011de\n:00000001ff\n", 14 + 11},
        {"the first end record ends the file, whatever its case", ":00000001ff\r\n:00000001FF\r\n", 11},
        {"empty", "", std::nullopt},
        {"no end record", record + "\r\n", std::nullopt},
        {"last line without end", record, std::nullopt},
        {"bad checksum", ":10000000000102030405060708090A0B0C0D0E0F79\r\n:00000001FF", std::nullopt},
        {"count too large", ":11000000000102030405060708090A0B0C0D0E0F78\r\n:00000001FF", std::nullopt},
        {"empty line", "\r\n:00000001FF", std::nullopt},
        {"not a digit", ":0100100G11DE\r\n:00000001FF", std::nullopt},
        {"blank after a record", record + " \r\n:00000001FF", std::nullopt},
        {"CR CR LF: a CR is left in the line", record + "\r\r\n:00000001FF", std::nullopt},
        {"a CR alone ends no line", record + "\r:00000001FF", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gx29::firmwareTextLength(gx29::textOfFile(c.bytes)), c.length) << c.name;
    }
}

TEST(GX29FirmwareFile, EveryWellFormedRecordTypeBeforeTheEndRecord) {
    // One record, then the end record: taken whole, or the file refused.
    struct Case {
        const char* name;
        std::string line;
        bool taken;
    };
    // The address and end records of a wrong length carry correct checksums, so it is the length
    // that gets them refused. For the 4-byte linear address, 0x04 + 0x04 + 0x08 + 0xF0 = 0x100.
    // The type 06 record adds up as well and is refused for its type.
    const Case cases[] = {
        {"data", ":04002000DEADBEEFA4", true},
        {"data, no bytes", ":0000000000", true},
        {"extended segment address", ":020000021000EC", true},
        {"extended linear address", ":020000040800F2", true},
        {"extended linear address, lower case", ":020000040800f2", true},
        {"start segment address", ":0400000300003800C1", true},
        {"start linear address", ":04000005000000CD2A", true},
        {"end of file at an address", ":00123401B9", true},
        {"extended linear address, wrong checksum", ":020000040800F3", false},
        {"start linear address, wrong checksum", ":04000005000000CD2B", false},
        {"extended linear address of 4 bytes", ":0400000408000000F0", false},
        {"extended segment address of 1 byte", ":0100000210ED", false},
        {"start segment address of 2 bytes", ":020000030038C3", false},
        {"start linear address of 2 bytes", ":0200000500CD2C", false},
        {"end of file with a byte", ":01000001AA54", false},
        {"type 06", ":00000006FA", false},
        {"count below the bytes", ":010000040800F2", false},
        {"count above the bytes", ":030000040800F2", false},
        {"no record mark", "020000040800F2", false},
        {"not a digit", ":02000004080XF2", false},
    };
    for (const Case& c : cases) {
        const std::string bytes = c.line + "\r\n:00000001FF\r\n";
        // The expected length is the line, one line feed and the 11 characters of the end record,
        // so 15 + 1 + 11 = 27 for a linear address record. The end record at address 0x1234 is
        // counted the same way: it is taken as a record but does not end the file, and reading
        // goes on to the plain end record.
        const std::optional<std::size_t> length =
            c.taken ? std::optional<std::size_t>(c.line.size() + 1 + 11) : std::nullopt;
        EXPECT_EQ(gx29::firmwareTextLength(gx29::textOfFile(bytes)), length) << c.name;
    }
    // Address records alone are no file: the end record must follow.
    EXPECT_EQ(gx29::firmwareTextLength(":020000040800F2\n:04000005000000CD2A\n"), std::nullopt);
}

TEST(GxPosition, FieldsSingleturnBitsAndPresets) {
    // The high word comes first, so the reader holds 0xABCDEF1234 and hands out bits from the low
    // end: 4, then 0x23, then 0xABCDEF1 once 12 bits are used up. A peek does not move the reader,
    // which is why the skip of 8 follows it.
    gx::FieldReader reader(0x000000AB, 0xCDEF1234);
    EXPECT_EQ(reader.take(4), 0x4u);
    EXPECT_EQ(reader.peek(8), 0x23u);
    reader.skip(8);
    EXPECT_EQ(reader.take(0), 0u);
    EXPECT_EQ(reader.take(40), 0xABCDEF1u);  // a field wider than 32 bits: its low 32 bits
    EXPECT_EQ(reader.take(32), 0u);
    gx::FieldReader all(0xFFFFFFFF, 0xFFFFFFFF);
    // A shift of a 64-bit value by 64 is undefined in C++, so a reader that has used up all its
    // bits needs a defined result of its own, which is 0.
    all.skip(64);
    EXPECT_EQ(all.take(32), 0u);

    struct Bits {
        std::uint32_t steps;
        unsigned bits;
    };
    // The result is the smallest number of bits that can hold the given count of steps: 4096 steps
    // fit 12 bits, while 4097 need 13. A step count of 0 stands for the full 26 bits.
    for (const Bits b : {Bits{0, 26}, Bits{1, 0}, Bits{2, 1}, Bits{3, 2}, Bits{4096, 12}, Bits{4097, 13},
                         Bits{0xFFFFFFFF, 32}}) {
        EXPECT_EQ(gx::singleturnBits(b.steps), b.bits) << b.steps;
    }

    // An angle counts 2^26 to the turn and loses its low 10 bits, so half a turn, 2^25, becomes
    // 0x8000.
    EXPECT_EQ(gx::presetFromAngle(0), 0u);
    EXPECT_EQ(gx::presetFromAngle(1u << 25), 0x8000u);
    struct Preset {
        std::uint32_t singleturn, steps;
        bool reverse;
        std::uint32_t offset, preset;
    };
    // Without reversal the position is subtracted from the offset modulo 2^26 and the low 10 bits
    // are dropped. A position of 1024 in 4096 steps is first scaled to 2^24; 2^26 - 2^24 =
    // 0x3000000 then gives 0xC000. With reversal and no offset the position itself is used, so
    // 2^20 gives 0x0400.
    const Preset presets[] = {
        {1u << 20, 0, false, 0, 0xFC00},         // 2^26 − 2^20
        {0, 0, false, 0, 0},                     // 2^26 cut to 16 bits
        {1u << 20, 0, false, 1u << 21, 0x0400},  // offset above the position
        {1024, 4096, false, 0, 0xC000},          // a quarter turn scaled by 2^14
        {1u << 20, 0, true, 0, 0x0400},          // mirrored
        {0, 0, true, 0x3000000, (0x3000000u >> 10) & 0xFFFF},
    };
    for (const Preset& p : presets) {
        EXPECT_EQ(gx::presetFromSingleturn(p.singleturn, p.steps, p.reverse, p.offset), p.preset)
            << p.singleturn << " " << p.steps << " " << p.reverse << " " << p.offset;
    }
}

// ---- The chip procedures on a simulated chip ---------------------------------------------------

class GX29ProceduresTest : public ::testing::Test {
protected:
    // The simulators are reset before the chip is attached, and the log is emptied last, so each
    // test starts with a fresh chip and sees only its own calls.
    void SetUp() override {
        sim::biss::defaultBus().reset();
        sim_gx_reset();
        simChip = sim_gx29_attach_biss(0);
        ASSERT_GE(simChip, 0);
        link = std::make_shared<BusBiss::Shared>();
        chip = std::make_unique<GX29Class>(std::make_unique<BusBiss>(sim::biss::defaultBus(), link));
        ASSERT_EQ(chip->eOpen(), 0);
        ASSERT_EQ(chip->eSetInterface(kGx29Ru4z, ""), 0);
        link->log.clear();
    }

    // The text matched here occurs in both the read and the write entries, so the result holds
    // register accesses of either kind in the order they were made, and leaves out other interface
    // calls.
    std::vector<std::string> registerTraffic() const {
        std::vector<std::string> out;
        for (const std::string& entry : link->log) {
            if (entry.find("SlaveRegister") != std::string::npos) {
                out.push_back(entry);
            }
        }
        return out;
    }
    // The byte comes straight from the simulator and not through the chip object, so a write is
    // checked independently of the read path under test.
    std::uint8_t i2cByte(int offset) const {
        std::uint8_t b = 0;
        sim_gx_get_i2c_byte(simChip, static_cast<std::uint8_t>(offset), &b);
        return b;
    }

    // Declared first and so destroyed last, after the chip object that runs on this time.
    test_support::FakeTimeSource time;
    int simChip = -1;
    std::shared_ptr<BusBiss::Shared> link;
    std::unique_ptr<GX29Class> chip;
};

TEST_F(GX29ProceduresTest, I2cWritesSplitAtTheWindows) {
    struct Case {
        int first;
        unsigned count;
        std::vector<std::string> windows;  // bank written, then the first and last data register
    };
    // A window shows 64 bytes of the device, and banks 64 to 67 select which ones. Offset 150 is 2
    // * 64 + 22, so the write starts at register 22 of bank 66, takes 42 bytes up to register 63
    // and puts the other 18 in registers 0 to 17 of bank 67.
    const Case cases[] = {
        {0x30, 0x20, {"64: 48..63", "65: 0..15"}},
        {150, 60, {"66: 22..63", "67: 0..17"}},
        {0, 1, {"64: 0..0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        link->log.clear();
        std::vector<std::int32_t> values(c.count);
        for (unsigned i = 0; i < c.count; ++i) {
            // Adding 0x100 sets a bit above the low byte, which must not reach the device.
            values[i] = static_cast<std::int32_t>(0x100 + c.first + i);  // only the low byte counts
        }
        ASSERT_EQ(chip->WriteRegisterI2C(c.first, c.count, 0x50, values.data()), 0);
        for (unsigned i = 0; i < c.count; ++i) {
            EXPECT_EQ(i2cByte(c.first + static_cast<int>(i)), (c.first + i) & 0xFF);
        }
        // The windows in order, one byte per register write, none at or above register 0x40.
        std::vector<std::string> windows;
        // The loop rebuilds the windows from the log. A bank of -1 means that no window is open,
        // so register writes made before the first bank selection are passed over.
        int bank = -1, low = -1, high = -1;
        for (const std::string& entry : registerTraffic()) {
            int reg = 0, value = 0, n = 0;
            if (std::sscanf(entry.c_str(), "WriteSlaveRegister 0 0 %d %d%n", &reg, &value, &n) != 2) {
                continue;
            }
            // The %n gives the number of characters read up to the first data byte. If the entry
            // is longer, the write carried more than one byte and the check fails.
            EXPECT_EQ(entry.size(), static_cast<std::size_t>(n));
            if (reg == 0x40 && value >= 0x40 && value <= 0x43) {
                if (bank >= 0) {
                    windows.push_back(std::to_string(bank) + ": " + std::to_string(low) + ".." +
                                      std::to_string(high));
                }
                // Selecting the next bank closes the window before it and starts a new one, with
                // its first register still unknown.
                bank = value;
                low = -1;
            } else if (bank >= 0 && reg < 0x40) {
                low = low < 0 ? reg : low;
                high = reg;
            } else if (reg == 0x40 && bank >= 0) {
                // The last window is closed only by the write that puts another value back in the
                // bank register. Without that write the window would be missing from the list and
                // the comparison would fail.
                windows.push_back(std::to_string(bank) + ": " + std::to_string(low) + ".." +
                                  std::to_string(high));
                bank = -1;
            }
        }
        EXPECT_EQ(windows, c.windows);
        // The start value differs from the expected 0, so a getter that stored nothing would be
        // noticed.
        std::uint8_t restored = 0xAA;
        sim_gx_get_bank(simChip, &restored);
        EXPECT_EQ(restored, 0);  // the bank register holds what it held before
    }
    // The bridge was enabled once for the object: registers 0x10 and 0x11 were read only then.
    EXPECT_TRUE(link->calls("ReadSlaveRegister 0 0 16").empty());
}

TEST_F(GX29ProceduresTest, I2cArgumentsAreRefusedBeforeAnyTraffic) {
    struct Case {
        int first;
        unsigned count;
        int device;
        int code;
    };
    // A device address outside 0 to 0x7F gives 6; a first offset outside 0 to 255, or a count of
    // 0, gives 7. A range whose first offset plus count reaches 0x100 gives 6, as 0xF0 + 0x10
    // does. In the last case 1 + 0xFFFFFFFF would wrap to 0 in 32 bits, so it tests that the sum
    // is not fooled by the overflow.
    const Case cases[] = {
        {0, 1, 0x80, 6}, {0, 1, -1, 6},         {256, 1, 0x50, 7},  {-1, 1, 0x50, 7},
        {0, 0, 0x50, 7}, {0xF0, 0x10, 0x50, 6}, {0xFF, 1, 0x50, 6}, {1, 0xFFFFFFFF, 0x50, 6},
    };
    // Sixteen values are enough even for the huge count, because a refused call must not get as
    // far as the buffer.
    std::int32_t values[16] = {};
    for (const Case& c : cases) {
        link->log.clear();
        EXPECT_EQ(chip->WriteRegisterI2C(c.first, c.count, c.device, values), c.code)
            << c.first << " " << c.count;
        // The read takes its count by pointer and can change it, so it gets a copy.
        std::uint32_t count = c.count;
        EXPECT_EQ(chip->ReadRegisterI2C(c.first, &count, c.device, values), c.code);
        EXPECT_TRUE(registerTraffic().empty());
    }
}

TEST_F(GX29ProceduresTest, I2cReadsOneTransferPerWindow) {
    for (int i = 0; i < 256; ++i) {
        // The 256 bytes all differ, so a byte read from a wrong offset shows up in the comparison.
        sim_gx_set_i2c_byte(simChip, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i));
    }
    std::vector<std::int32_t> values(60, -1);
    std::uint32_t count = 60;
    ASSERT_EQ(chip->ReadRegisterI2C(150, &count, 0x50, values.data()), 0);
    EXPECT_EQ(count, 60u);
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(values[static_cast<std::size_t>(i)], 255 - (150 + i));
    }
    // Unlike the writes, a read fetches a whole window in one transfer: 42 bytes from register 22,
    // then 18 from register 0, which makes the 60 asked for.
    EXPECT_EQ(link->calls("ReadSlaveRegister 0 0 22 42").size(), 1u);
    EXPECT_EQ(link->calls("ReadSlaveRegister 0 0 0 18").size(), 1u);
}

TEST_F(GX29ProceduresTest, MaskedWriteRunsAndFailures) {
    const std::int32_t values[] = {0x11, 0x22, 0x33, 0x44, 0x55};
    // This mask gives two separate runs, offsets 1 to 2 and offset 4. The bytes under a 0 in the
    // mask must keep their old content, here 0.
    const std::int32_t mask[] = {0, 1, 1, 0, 1};
    ASSERT_EQ(chip->WriteRegisterI2CEx(5, 0x50, values, mask), 0);
    EXPECT_EQ(i2cByte(0), 0);
    EXPECT_EQ(i2cByte(1), 0x22);
    EXPECT_EQ(i2cByte(2), 0x33);
    EXPECT_EQ(i2cByte(3), 0);
    EXPECT_EQ(i2cByte(4), 0x55);
    // A run continues over any nonzero mask but starts only at a 1.
    const std::int32_t odd[] = {2, 1, 5, 0, 0};
    ASSERT_EQ(chip->WriteRegisterI2CEx(5, 0x50, values, odd), 0);
    EXPECT_EQ(i2cByte(0), 0);
    EXPECT_EQ(i2cByte(2), 0x33);

    // A window that reads back another bank: 26, and no later run is written.
    sim_gx_window_mismatch(simChip, 0x40);
    const std::int32_t two[] = {1, 0, 1, 0, 0};
    const std::int32_t other[] = {0x66, 0x66, 0x66, 0x66, 0x66};
    EXPECT_EQ(chip->WriteRegisterI2CEx(5, 0x50, other, two), 26);
    EXPECT_EQ(i2cByte(0), 0);
    EXPECT_EQ(i2cByte(2), 0x33);
    std::uint32_t count = 1;
    std::int32_t read = -1;
    // The window fault is still in place, so the read fails with the same code. The count drops to
    // 0, and the buffer keeps its -1.
    EXPECT_EQ(chip->ReadRegisterI2C(0, &count, 0x50, &read), 26);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(read, -1);
}

TEST_F(GX29ProceduresTest, BridgeEnableFailureIsReportedAndRetried) {
    link->failCalls("ReadSlaveRegister 0 0 17", BusBiss::kRegError);
    const std::int32_t value = 0x7E;
    // A failed register access during the enable comes back as 14, and the data byte is not
    // written.
    EXPECT_EQ(chip->WriteRegisterI2C(0, 1, 0x50, &value), 14);
    EXPECT_EQ(i2cByte(0), 0);
    link->log.clear();
    EXPECT_EQ(chip->WriteRegisterI2C(0, 1, 0x50, &value), 0);
    // The log was cleared after the failure, so this entry belongs to the second call: a failed
    // enable is not remembered as done, and the next write tries it again.
    EXPECT_EQ(link->calls("ReadSlaveRegister 0 0 17").size(), 1u);
    EXPECT_EQ(i2cByte(0), 0x7E);
}

TEST_F(GX29ProceduresTest, AdcValuesAndFirmwareRevision) {
    // The second value has bit 15 set, which tests that it reaches the 32-bit result as 0xABCD and
    // is not extended to a negative number.
    sim_gx_set_adc(simChip, 0x1234, 0xABCD, 0x00FF);
    ASSERT_EQ(chip->ReadAdcValues(), 0);
    std::int32_t word = 0;
    chip->eGetRegister(0x0508, &word);
    EXPECT_EQ(word, 0x1234);
    chip->eGetRegister(0x050A, &word);
    EXPECT_EQ(word, 0xABCD);
    chip->eGetRegister(0x050C, &word);
    EXPECT_EQ(word, 0x00FF);
    // Each of the three 16-bit values is fetched as two single bytes through the same register,
    // hence six reads.
    EXPECT_EQ(link->calls("ReadSlaveRegister 0 0 117 1").size(), 6u);

    // A failed read stores nothing.
    sim_gx_set_adc(simChip, 1, 2, 3);
    link->failCalls("ReadSlaveRegister 0 0 117", BusBiss::kCommFailed);
    // The chip now holds 1, 2 and 3, yet the stored word stays 0x1234. A communication failure
    // gives 13, whereas a register error gives 14 in the bridge test above.
    EXPECT_EQ(chip->ReadAdcValues(), 13);
    chip->eGetRegister(0x0508, &word);
    EXPECT_EQ(word, 0x1234);

    sim_gx_set_firmware_revision(simChip, 0x42);
    std::int32_t revision = 0;
    ASSERT_EQ(chip->ReadFirmwareRevision(&revision), 0);
    EXPECT_EQ(revision, 0x42);
}

TEST_F(GX29ProceduresTest, FirmwareFilesReachTheBootLoaderUpToTheirEndRecord) {
    struct Case {
        const char* file;
        int code;
        std::size_t sent;    // characters the boot loader receives
        const char* asText;  // the file with LF line ends
    };
    // Files with CR LF line ends reach the boot loader as read as text, with LF line ends.
    const Case cases[] = {
        {"end_mid_chunk.hex", 0, 99, "end_mid_chunk_lf.hex"},
        {"end_mid_chunk_lf.hex", 0, 99, "end_mid_chunk_lf.hex"},
        {"end_on_chunk_start.hex", 0, 193, "end_on_chunk_start_lf.hex"},
        {"end_on_chunk_start_lf.hex", 0, 193, "end_on_chunk_start_lf.hex"},
        {"address_records.hex", 0, 191, "address_records.hex"},
        {"lower_case.hex", 0, 171, "lower_case.hex"},
        {"no_end_record.hex", 10, 0, nullptr},
        {"bad_checksum.hex", 10, 0, nullptr},
        {"address_record_too_long.hex", 10, 0, nullptr},
        {"missing.hex", 10, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        link->log.clear();
        // The fake time adds up over all the cases, so the wait is measured as a difference from
        // this point.
        const auto slept = time.slept();
        const std::string path = test_support::treePath(GX29_TEST_DATA_DIR) + "/" + c.file;
        EXPECT_EQ(chip->FlashFirmware(path.c_str()), c.code);
        if (c.code != 0) {
            // A file that is missing or refused must leave the chip alone: no register access is
            // made and no time is spent waiting.
            EXPECT_TRUE(registerTraffic().empty());
            EXPECT_EQ(time.slept(), slept);
            continue;
        }
        // The whole procedure waits one second in total, on the fake clock, so the test itself
        // does not.
        EXPECT_EQ(time.slept() - slept, std::chrono::milliseconds(1000));
        char text[512] = {};
        std::size_t length = 0;
        sim_gx_firmware_text(simChip, text, sizeof text, &length);
        // The text is compared with the file that has LF line ends, cut after its end record. This
        // shows both that carriage returns were dropped and that nothing behind the end record was
        // sent.
        EXPECT_EQ(std::string(text, length), fixture(c.asText).substr(0, c.sent));
        // Starting from 1 makes sure that the 0 checked below was really reported by the
        // simulator.
        int active = 1;
        sim_gx_boot_loader_active(simChip, &active);
        EXPECT_EQ(active, 0);
        // 0xFE to register 0x75, then chunks of 64 characters to register 0x00, the last shorter.
        const auto traffic = registerTraffic();
        ASSERT_FALSE(traffic.empty());
        EXPECT_EQ(traffic.front(), "WriteSlaveRegister 0 0 117 254");
        std::size_t total = 0;
        // Entry 0 is the write that starts the boot loader, so the chunks begin at 1. The four
        // leading words of an entry are the call, protocol, slave and register; the numbers after
        // them are the characters sent.
        for (std::size_t i = 1; i < traffic.size(); ++i) {
            std::istringstream words(traffic[i]);
            std::string verb;
            unsigned protocol = 0, slave = 0, reg = 0, byte = 0;
            words >> verb >> protocol >> slave >> reg;
            EXPECT_EQ(reg, 0u);
            std::size_t n = 0;
            while (words >> byte) {
                ++n;
            }
            // A file of 193 characters must go out as chunks of 64, 64, 64 and 1, and one of 99 as
            // 64 and 35.
            EXPECT_EQ(n, std::min<std::size_t>(64, c.sent - total));
            total += n;
        }
        EXPECT_EQ(total, c.sent);
    }
}

TEST_F(GX29ProceduresTest, FirmwareFailures) {
    const std::string good = test_support::treePath(GX29_TEST_DATA_DIR) + "/end_on_chunk_start.hex";
    // The boot loader stops taking chunks: the write's code, the chip left in its boot loader.
    sim_gx_stop_boot_loader_after(simChip, 1);
    // This file takes four chunk writes, so the boot loader stops in the middle of the transfer.
    // The 14 is the code of a failed register write, not the 10 of a refused file.
    EXPECT_EQ(chip->FlashFirmware(good.c_str()), 14);
    int active = 0;
    sim_gx_boot_loader_active(simChip, &active);
    EXPECT_EQ(active, 1);

    // Without a BiSS interface: 13, no wait and no traffic.
    ASSERT_EQ(chip->eSetInterface(kGx29None, ""), 0);
    link->log.clear();
    const auto slept = time.slept();
    // The file is the same good one, so the 13 comes from the missing interface and not from the
    // file check.
    EXPECT_EQ(chip->FlashFirmware(good.c_str()), 13);
    EXPECT_EQ(time.slept(), slept);
    EXPECT_TRUE(registerTraffic().empty());
}

}  // namespace
