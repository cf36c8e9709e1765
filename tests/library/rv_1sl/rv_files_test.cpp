/*
 * Tests the three file formats of RVDataClass: the parameter file with the whole register image,
 * the register file with a range of up to 10000 bytes, both Intel HEX, and the text file with the
 * configuration values. Tests write or save a file in a temporary folder of their own, then load
 * it or compare its bytes with a literal. A load into an object either succeeds or leaves that
 * object as it was, and refused saves leave the disk alone. The last test lets srecord read the
 * HEX files, so a mistake shared by writer and reader would still show.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "library/rv_1sl/rv_data_class.h"
#include "support/hex_record.h"
#include "support/temp_folder.h"

namespace {

using test_support::hexRecord;
using test_support::readFile;
using test_support::TempFolder;
using test_support::writeFile;

// Copies the image out as a value, so states before and after a load can be compared as a whole.
std::array<std::uint32_t, 128> imageOf(const RVDataClass& d) {
    std::array<std::uint32_t, 128> out{};
    for (std::uint32_t a = 0; a < 128; ++a) {
        d.eGetRamValue(a, &out[a]);
    }
    return out;
}

// The correction marks, one per register. A load must restore or keep them along with the image,
// so they are compared separately.
std::array<std::uint32_t, 128> flagsOf(const RVDataClass& d) {
    std::array<std::uint32_t, 128> out{};
    d.eGetCorrectedRegisters(out.data());
    return out;
}

/// The parameter file of a fresh image: eight records of zeros, then the end record.
std::string freshParameterFile() {
    // Two's complement of the byte sum. The data is zero, so only the length 0x10 and the address
    // count: block 1 gives 0x10 + 0x10 = 0x20 and thus e0. The digits are lower case here, but
    // upper case in the end record.
    static const char* kSums[] = {"f0", "e0", "d0", "c0", "b0", "a0", "90", "80"};
    std::string text;
    for (int block = 0; block < 8; ++block) {
        // Four hex digits and the terminating zero; the highest address is 0070.
        char address[5];
        std::snprintf(address, sizeof address, "%04x", block * 16);
        text += std::string(":10") + address + "00" + std::string(32, '0') + kSums[block] + "\r\n";
    }
    return text + ":00000001FF\r\n";
}

// ---- Parameter file ---------------------------------------------------------------------------

TEST(RVParamFile, FreshImageGivesTheGoldenFileAndLoadsBackCorrected) {
    TempFolder dir;
    const std::string name = dir.file("fresh.hex");
    ASSERT_EQ(RVDataClass().eSaveParam(name.c_str()), eRV_OK);
    EXPECT_EQ(readFile(name), freshParameterFile());

    // The fresh image holds 0 in register 2 and is saved that way. Loading forces bit 7 on and
    // marks the register, yet the result is eRV_OK and not eRV_CORRECTED_REGISTERS.
    RVDataClass loaded;
    EXPECT_EQ(loaded.eLoadParam(name.c_str()), eRV_OK);
    EXPECT_EQ(imageOf(loaded)[2], 0x80u);
    EXPECT_EQ(flagsOf(loaded)[2], 1u);
}

TEST(RVParamFile, GapsReadAsZerosWithTheCorrectionsAndLowerRecordsAreSkipped) {
    TempFolder dir;
    const std::string name = dir.file("gaps.hex");
    std::vector<std::uint8_t> block(16, 0x11);
    block[15 - 0] = 0x7F;  // register 15: corrected to 0x01
    // The second record starts at address 0 again, below the 0x10 expected next. It is well formed
    // and is passed over without an error, so its 0x55 must not reach the image.
    std::string text =
        hexRecord(0x00, block) + "\n" + hexRecord(0x00, std::vector<std::uint8_t>(16, 0x55)) + "\n";
    // Blocks 1 and 2 missing: their registers read 0; then blocks 3 to 7.
    for (std::uint32_t a = 0x30; a < 0x80; a += 16) {
        // Fills the record with its own start address, so a register tells which record it came
        // from: register 127 reads 0x70.
        text += hexRecord(a, std::vector<std::uint8_t>(16, static_cast<std::uint8_t>(a))) + "\r\n";
    }
    writeFile(name, text);
    RVDataClass d;
    ASSERT_EQ(d.eLoadParam(name.c_str()), eRV_OK);
    const auto img = imageOf(d);
    EXPECT_EQ(img[0], 0x11u);  // the record below the next block was skipped
    // 0x11 with bit 7 forced on.
    EXPECT_EQ(img[2], 0x91u);
    EXPECT_EQ(img[15], 0x01u);
    EXPECT_EQ(img[16], 0u);
    EXPECT_EQ(img[0x2F], 0u);
    EXPECT_EQ(img[0x30], 0x30u);
    EXPECT_EQ(img[127], 0x70u);
    EXPECT_EQ(flagsOf(d)[2], 1u);
    EXPECT_EQ(flagsOf(d)[15], 1u);
}

struct BadParamFile {
    const char* name;
    // Index into nine lines: 0 to 7 are the data records of 16 registers, 8 is the end record.
    int line;  // record replaced
    std::string replacement;
    RV_ErrorEnum result;
};

class RVParamFileBad : public ::testing::TestWithParam<BadParamFile> {};

// Starts from a valid file and spoils one record, so the result can only come from that record.
TEST_P(RVParamFileBad, LeavesImageFlagsAndConfigurationAsTheyWere) {
    TempFolder dir;
    std::vector<std::string> lines;
    for (std::uint32_t a = 0; a < 0x80; a += 16) {
        lines.push_back(hexRecord(a, std::vector<std::uint8_t>(16, 0x22)));
    }
    lines.push_back(":00000001FF");
    lines[GetParam().line] = GetParam().replacement;
    std::string text;
    for (const auto& l : lines) {
        text += l + "\r\n";
    }
    const std::string name = dir.file("bad.hex");
    writeFile(name, text);
    RVDataClass d;
    // Gives the object a state that differs from a fresh one in image, marks and configuration:
    // storing 0x7F in register 15 leaves 0x01 and a mark. Several bad records follow good ones, so
    // a load that stored records while reading would be caught here.
    d.eSetRamValue(5, 0x42, false);
    d.eSetRamValue(15, 0x7F, true);
    d.eSetCfgValue(eRV_FREQS, 7);
    const auto image = imageOf(d);
    const auto flags = flagsOf(d);
    EXPECT_EQ(d.eLoadParam(name.c_str()), GetParam().result);
    EXPECT_EQ(imageOf(d), image);
    EXPECT_EQ(flagsOf(d), flags);
    EXPECT_EQ(d.config(eRV_FREQS), 7u);
}

// The proper third record. The checksum case cuts off its last two digits, B0, and puts 00 there.
const std::string kGood = hexRecord(0x20, std::vector<std::uint8_t>(16, 0x22));

// Works on its own copy and changes the first character only, so length and checksum stay right
// and the missing colon is the one thing wrong.
std::string withoutColon(std::string record) {
    record[0] = '#';
    return record;
}

// A full record has 43 characters, always an odd number: the colon plus pairs of digits.
// EvenLength adds one digit to make 44. ShortRecord has 31, which is odd, but too few for its
// stated 16 bytes. Type04 has a correct checksum and is refused for its record type alone.
// DataPastRegister127 is well formed too, but runs from 0x78 to 0x87, so it gets the address error
// instead of the file error.
INSTANTIATE_TEST_SUITE_P(
    Cases, RVParamFileBad,
    ::testing::Values(
        BadParamFile{"Type04", 0, ":020000040000FA", eRV_INVALID_FILE},
        BadParamFile{"ChecksumThirdRecord", 2, kGood.substr(0, kGood.size() - 2) + "00", eRV_INVALID_FILE},
        BadParamFile{"EvenLength", 1, hexRecord(0x10, std::vector<std::uint8_t>(16, 0x22)) + "0",
                     eRV_INVALID_FILE},
        BadParamFile{"ShortRecord", 3,
                     hexRecord(0x30, std::vector<std::uint8_t>(16, 0x22)).substr(0, 30) + "0",
                     eRV_INVALID_FILE},
        BadParamFile{"EndRecordFirst", 0, ":00000001FF", eRV_INVALID_FILE},
        BadParamFile{"NoColon", 4, withoutColon(hexRecord(0x40, std::vector<std::uint8_t>(16, 0x22))),
                     eRV_INVALID_FILE},
        BadParamFile{"DataPastRegister127", 7, hexRecord(0x78, std::vector<std::uint8_t>(16, 0x22)),
                     eRV_INVALID_ADDRESS}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RVParamFile, MissingFilesAndNames) {
    TempFolder dir;
    RVDataClass d;
    EXPECT_EQ(d.eLoadParam(dir.file("missing.hex").c_str()), eRV_FILE_NOT_FOUND);
    // A folder in place of a file counts as not found.
    EXPECT_EQ(d.eLoadParam(dir.path().c_str()), eRV_FILE_NOT_FOUND);
    EXPECT_EQ(d.eLoadParam(nullptr), eRV_FILE_NOT_FOUND);
    EXPECT_EQ(d.eLoadParam(""), eRV_FILE_NOT_FOUND);
    // Without a usable name, saving reports missing permission where loading reports a missing
    // file.
    EXPECT_EQ(d.eSaveParam(nullptr), eRV_FILE_PERMISSION);
    EXPECT_EQ(d.eSaveParam(""), eRV_FILE_PERMISSION);
    EXPECT_EQ(d.eSaveParam((dir.file("no-such-folder") + "/p.hex").c_str()), eRV_FILE_PERMISSION);
}

// ---- Register file ----------------------------------------------------------------------------

TEST(RVRegisterFile, NewFileWithGapBeforeTheValues) {
    TempFolder dir;
    const std::string name = dir.file("regs.hex");
    const std::uint32_t values[] = {0xA1, 0xB2};
    std::uint32_t count = 2;
    // Records start at address 0, so registers 0 to 4, which have no value yet, are written as FF.
    // That makes seven bytes with a sum of 0x655, and the checksum is 0x100 - 0x55 = 0xAB.
    ASSERT_EQ(RVDataClass().eSaveRegister(name.c_str(), 5, &count, values), eRV_OK);
    EXPECT_EQ(readFile(name), ":07000000FFFFFFFFFFA1B2AB\r\n:00000001FF\r\n");
}

TEST(RVRegisterFile, MergesIntoAnExistingFileAndKeepsRegistersPastAGap) {
    TempFolder dir;
    const std::string name = dir.file("regs.hex");
    std::vector<std::uint32_t> sixteen(16);
    for (std::uint32_t i = 0; i < 16; ++i) {
        sixteen[i] = i;
    }
    std::uint32_t count = 16;
    ASSERT_EQ(RVDataClass().eSaveRegister(name.c_str(), 0, &count, sixteen.data()), eRV_OK);
    const std::uint32_t twenty = 0x20;
    count = 1;
    // The register number is decimal: 20 is 0x14, the fifth byte of the second record. Registers
    // 16 to 19 before it are filled with FF, and the first record stays as it was.
    ASSERT_EQ(RVDataClass().eSaveRegister(name.c_str(), 20, &count, &twenty), eRV_OK);
    EXPECT_EQ(readFile(name),
              ":10000000000102030405060708090A0B0C0D0E0F78\r\n:05001000FFFFFFFF20CF\r\n:00000001FF\r\n");

    // A file with a gap: registers past it stay, the gap is written as FF.
    writeFile(name, ":020000001122CB\r\n:0100200033AC\r\n:00000001FF\r\n");
    const std::uint32_t one = 0x44;
    count = 1;
    ASSERT_EQ(RVDataClass().eSaveRegister(name.c_str(), 3, &count, &one), eRV_OK);
    // Room for the highest register a file can hold, 9999, since the load below is not limited by
    // a count.
    std::vector<std::uint32_t> all(10000);
    count = 0;
    // With true as the last argument the count going in does not matter. Coming out it is the
    // highest register present plus one, here 32 + 1.
    ASSERT_EQ(RVDataClass::eLoadRegister(name.c_str(), 0, &count, all.data(), true), eRV_OK);
    EXPECT_EQ(count, 33u);
    EXPECT_EQ(all[0], 0x11u);
    EXPECT_EQ(all[2], 0xFFu);
    EXPECT_EQ(all[3], 0x44u);
    EXPECT_EQ(all[31], 0xFFu);
    EXPECT_EQ(all[32], 0x33u);
}

TEST(RVRegisterFile, RefusalsWriteNothing) {
    TempFolder dir;
    const std::string name = dir.file("regs.hex");
    // The checksum should be CB for these bytes. Saving has to read the existing file before
    // merging into it, so a file that cannot be read must be refused and kept byte for byte.
    const std::string malformed = ":020000001122CC\r\n:00000001FF\r\n";
    writeFile(name, malformed);
    const std::uint32_t value = 1;
    std::uint32_t count = 1;
    RVDataClass d;
    EXPECT_EQ(d.eSaveRegister(name.c_str(), 0, &count, &value), eRV_INVALID_FILE);
    EXPECT_EQ(readFile(name), malformed);
    const std::uint32_t wide = 0x100;
    EXPECT_EQ(d.eSaveRegister(dir.file("wide.hex").c_str(), 0, &count, &wide), eRV_INVALID_VALUE);
    // 9999 is the last register. Two values starting there would reach 10000, so the call with a
    // count of 2 is refused.
    EXPECT_EQ(d.eSaveRegister(dir.file("far.hex").c_str(), 9999, &count, &value), eRV_OK);
    count = 2;
    const std::uint32_t two[] = {1, 2};
    EXPECT_EQ(d.eSaveRegister(dir.file("past.hex").c_str(), 9999, &count, two), eRV_INVALID_ADDRESS);
    // Values and range are checked before the file is created, so a refusal leaves no empty file
    // behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("wide.hex")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("past.hex")));
    EXPECT_EQ(d.eSaveRegister(nullptr, 0, &count, two), eRV_FILE_PERMISSION);
    EXPECT_EQ(d.eSaveRegister("", 0, &count, two), eRV_FILE_PERMISSION);
}

TEST(RVRegisterFile, LoadsARangeAndCountsWhatIsThere) {
    TempFolder dir;
    const std::string name = dir.file("regs.hex");
    const std::uint32_t six[] = {10, 11, 12, 13, 14, 15};
    std::uint32_t count = 6;
    ASSERT_EQ(RVDataClass().eSaveRegister(name.c_str(), 0, &count, six), eRV_OK);
    std::uint32_t out[4] = {};
    count = 4;
    // Registers 4 to 7 are asked for and the file ends at 5. The status is an error, yet the two
    // registers present are delivered and the count is lowered to 2.
    EXPECT_EQ(RVDataClass::eLoadRegister(name.c_str(), 4, &count, out, false), eRV_INVALID_ADDRESS);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(out[0], 14u);
    EXPECT_EQ(out[1], 15u);
    count = 2;
    EXPECT_EQ(RVDataClass::eLoadRegister(name.c_str(), 1, &count, out, false), eRV_OK);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(out[0], 11u);
    count = 1;
    EXPECT_EQ(RVDataClass::eLoadRegister(dir.file("none.hex").c_str(), 0, &count, out, false),
              eRV_FILE_NOT_FOUND);
    writeFile(name, ":02270F00112295\r\n:00000001FF\r\n");  // reaches address 10000
    count = 1;
    EXPECT_EQ(RVDataClass::eLoadRegister(name.c_str(), 0, &count, out, false), eRV_INVALID_FILE);
    // The register asked for is 0, far from the bad address, but the file as a whole is refused
    // and the count is reset.
    EXPECT_EQ(count, 0u);
    writeFile(name, ":01000007FFF9\r\n:00000001FF\r\n");  // record type 07
    count = 1;
    EXPECT_EQ(RVDataClass::eLoadRegister(name.c_str(), 0, &count, out, false), eRV_INVALID_FILE);
}

// ---- Library configuration file ---------------------------------------------------------------

TEST(RVLibraryConfig, FreshValuesGiveTheGoldenFile) {
    TempFolder dir;
    RVDataClass d;
    // Changed from its default 99, so the golden text shows that a set value is saved: 124 is
    // 0x7C.
    d.eSetCfgValue(eRV_FREQ_AGS, 124);
    const std::string name = dir.file("rv.cfg");
    ASSERT_EQ(d.eSaveLibraryConfig(name.c_str()), eRV_OK);
    EXPECT_EQ(readFile(name),
              "[RV_ConfigDataEnum]\r\n"
              "eRV_CHIPVERSION = 0x00000000\r\n"
              "eRV_USEUSB = 0x00000000\r\n"
              "eRV_USELPT = 0x00000000\r\n"
              "eRV_MASTERVER = 0x00000000\r\n"
              "eRV_MASTERREV = 0x00000000\r\n"
              "eRV_SENSID = 0x00000000\r\n"
              "eRV_SLAVECOUNT = 0x00000001\r\n"
              "eRV_FREQS = 0x00000002\r\n"
              "eRV_FREQ_AGS = 0x0000007C\r\n"
              "eRV_READ_STATUS_ENABLE = 0x00000000\r\n"
              "eRV_READ_GAIN_ENABLE = 0x00000000\r\n");
    // Uses all 32 bits, so a value cut short or treated as signed on the way through the file
    // would show.
    d.eSetCfgValue(eRV_CHIPVERSION, 0xDEADBEEF);
    d.eSetCfgValue(eRV_SENSID, 3);
    ASSERT_EQ(d.eSaveLibraryConfig(name.c_str()), eRV_OK);
    // A fresh object, so values that differ from the defaults must have come from the file.
    RVDataClass back;
    ASSERT_EQ(back.eLoadLibraryConfig(name.c_str()), eRV_OK);
    for (std::uint32_t id = 0; id < 11; ++id) {
        EXPECT_EQ(back.config(static_cast<RV_ConfigDataEnum>(id)),
                  d.config(static_cast<RV_ConfigDataEnum>(id)));
    }
}

struct ConfigCase {
    const char* name;
    std::string text;
    RV_ErrorEnum result;
    // A refused file must leave the default 2, even if a line before the bad one was good.
    std::uint32_t freqs;  // eRV_FREQS afterwards
};

class RVLibraryConfigLines : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(RVLibraryConfigLines, LoadsOrRefusesWhole) {
    TempFolder dir;
    const std::string name = dir.file("rv.cfg");
    writeFile(name, GetParam().text);
    RVDataClass d;
    // Cleared first, so the check below tells whether the load asked for a new set-up. A refused
    // load must not.
    d.eSetInternalValue(eConfigPending, 0);
    EXPECT_EQ(d.eLoadLibraryConfig(name.c_str()), GetParam().result);
    EXPECT_EQ(d.config(eRV_FREQS), GetParam().freqs);
    EXPECT_EQ(d.internal(eConfigPending), GetParam().result == eRV_OK ? 1u : 0u);
}

// Numbers follow C notation, so 010 is octal 8, and text after a blank is ignored. Comments and
// empty lines are skipped after the section line, but the section must be the very first line and
// at least one value must follow. An equals sign without blanks around it is refused. eRV_FREQ is
// a prefix of a real key and must not match it. LaterLineFails proves that nothing is taken over
// until the whole file is read. Slave number and count keep their limits, 7 and 8, and report a
// value error.
INSTANTIATE_TEST_SUITE_P(
    Cases, RVLibraryConfigLines,
    ::testing::Values(
        ConfigCase{"Hex", "[RV_ConfigDataEnum]\neRV_FREQS = 0x3\n", eRV_OK, 3},
        ConfigCase{"CrLfDecimalOctalAndComment",
                   "[RV_ConfigDataEnum]\r\n// note\r\n\r\neRV_FREQS = 010 tail\r\n", eRV_OK, 8},
        ConfigCase{"NoBlanks", "[RV_ConfigDataEnum]\neRV_FREQS=3\n", eRV_INVALID_FILE, 2},
        ConfigCase{"SectionOnly", "[RV_ConfigDataEnum]\n", eRV_INVALID_FILE, 2},
        ConfigCase{"EmptyFirstLine", "\n[RV_ConfigDataEnum]\neRV_FREQS = 3\n", eRV_INVALID_FILE, 2},
        ConfigCase{"StartsWithEquals", "[RV_ConfigDataEnum]\n= 5\n", eRV_INVALID_FILE, 2},
        ConfigCase{"NoEquals", "[RV_ConfigDataEnum]\neRV_FREQS 5\n", eRV_INVALID_FILE, 2},
        ConfigCase{"EndsAtEquals", "[RV_ConfigDataEnum]\neRV_FREQS =\n", eRV_INVALID_FILE, 2},
        ConfigCase{"NotANumber", "[RV_ConfigDataEnum]\neRV_FREQS = zz\n", eRV_INVALID_FILE, 2},
        ConfigCase{"HexWithoutDigit", "[RV_ConfigDataEnum]\neRV_FREQS = 0xg\n", eRV_INVALID_FILE, 2},
        ConfigCase{"Beyond32Bits", "[RV_ConfigDataEnum]\neRV_FREQS = 0x100000000\n", eRV_INVALID_FILE, 2},
        ConfigCase{"UnknownKey", "[RV_ConfigDataEnum]\neRV_FREQ = 3\n", eRV_INVALID_FILE, 2},
        ConfigCase{"LaterLineFails", "[RV_ConfigDataEnum]\neRV_FREQS = 3\neRV_BOGUS = 1\n", eRV_INVALID_FILE,
                   2},
        ConfigCase{"SlaveNumberTooHigh", "[RV_ConfigDataEnum]\neRV_FREQS = 3\neRV_SENSID = 8\n",
                   eRV_INVALID_VALUE, 2},
        ConfigCase{"SlaveCountTooHigh", "[RV_ConfigDataEnum]\neRV_SLAVECOUNT = 9\n", eRV_INVALID_VALUE, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RVLibraryConfig, MissingFile) {
    TempFolder dir;
    RVDataClass d;
    EXPECT_EQ(d.eLoadLibraryConfig(dir.file("none.cfg").c_str()), eRV_FILE_NOT_FOUND);
    EXPECT_EQ(d.eLoadLibraryConfig(nullptr), eRV_FILE_NOT_FOUND);
    EXPECT_EQ(d.eLoadLibraryConfig(""), eRV_FILE_NOT_FOUND);
    EXPECT_EQ(d.eSaveLibraryConfig(""), eRV_FILE_PERMISSION);
}

// ---- Files as Intel HEX, checked by srecord -----------------------------------------------------

int run(const std::string& command) {
    // The output is thrown away because only the exit status counts; 0 means the command
    // succeeded.
    return std::system((command + " >/dev/null 2>&1").c_str());
}

TEST(RVFilesAsIntelHex, SrecordReadsTheSameBytes) {
    // The path comes from the build and contains NOTFOUND if the program was not found there. The
    // test is then skipped, not failed.
    if (std::string(SREC_CMP).find("NOTFOUND") != std::string::npos) {
        GTEST_SKIP() << "srecord not installed";
    }
    TempFolder dir;
    RVDataClass d;
    std::string bytes;
    for (std::uint32_t a = 0; a < 128; ++a) {
        // 37 is odd, so the 128 values are all different and a swapped or shifted register cannot
        // go unnoticed.
        d.eSetRamValue(a, (a * 37 + 11) & 0xFF, false);
        std::uint32_t v = 0;
        // Reads the stored value back because two registers are corrected: register 2 gets 0x55
        // and holds 0xD5, register 15 gets 0x36 and holds 0.
        d.eGetRamValue(a, &v);
        bytes.push_back(static_cast<char>(v));
    }
    const std::string params = dir.file("params.hex");
    ASSERT_EQ(d.eSaveParam(params.c_str()), eRV_OK);
    writeFile(dir.file("image.bin"), bytes);
    EXPECT_EQ(run(std::string(SREC_CMP) + " " + params + " -Intel " + dir.file("image.bin") + " -Binary"), 0);

    const std::string regs = dir.file("registers.hex");
    const std::uint32_t values[] = {0x12, 0xAB, 0x07};
    std::uint32_t count = 3;
    ASSERT_EQ(d.eSaveRegister(regs.c_str(), 20, &count, values), eRV_OK);
    // Registers 0 to 19 are the FF filling. The values contain no zero byte, which would end the
    // literal early when it is appended.
    writeFile(dir.file("registers.bin"), std::string(20, '\xFF') + "\x12\xAB\x07");
    EXPECT_EQ(run(std::string(SREC_CMP) + " " + regs + " -Intel " + dir.file("registers.bin") + " -Binary"),
              0);
}

}  // namespace
