/*
 * Checks the Intel HEX files that NL's parameter and register functions write and read. Saved
 * files are compared byte for byte with golden files, and some also with what the srecord tool
 * extracts from them. Loaders are fed texts built from hexRecord, several of them damaged in one
 * place, and are judged by the error code and by which values changed. For that, targets are
 * filled with marker values before the load, so an untouched register can be told from a written
 * one. Each test has its own TempFolder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "library/nl_1sl/nl_data_class.h"
#include "library/nl_1sl/nl_register_files.h"
#include "support/hex_record.h"
#include "support/temp_folder.h"
#include "support/tree_path.h"

namespace {

using test_support::hexRecord;
using test_support::TempFolder;

// Binary mode keeps the CR LF pairs as they are, so a comparison covers the line ends too. A file
// that cannot be opened gives an empty string, not an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The unnamed stream is closed at the end of the statement, so the text is on disk before a loader
// opens the file.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string golden(const char* name) {
    return test_support::treePath(NL_TEST_DATA_DIR) + "/" + name;
}

/// A parameter file of `records` records of 16 (register i holds i & 0xFF), each line ended by
/// `end`, with the end record unless left out.
std::string paramFile(int records, const char* end = "\r\n", bool endRecord = true) {
    std::string text;
    for (int k = 0; k < records; ++k) {
        std::vector<std::uint8_t> data(16);
        for (int i = 0; i < 16; ++i) {
            data[i] = static_cast<std::uint8_t>(16 * k + i);
        }
        // Record k starts at register 16 * k: record 3 covers 48 to 63. From record 16 on the
        // values repeat, register 256 holding 0 again.
        text += hexRecord(static_cast<std::uint32_t>(16 * k), data) + end;
    }
    // The end record has no data, address 0 and type 01; its checksum FF brings the byte sum to
    // 0x100, whose low byte is zero as the format asks.
    return endRecord ? text + ":00000001FF" + end : text;
}

// Has srecord, a reader independent of the library, extract the bytes from `first` on. The crop
// end is exclusive, and the negative offset moves the range to the start of the binary: 40 bytes
// from 5 give "-crop 5 45 -offset -5", and the output is exactly 40 bytes long.
bool srecordReadsAt(const std::string& file, std::uint32_t first, const std::vector<std::uint8_t>& bytes,
                    const TempFolder& dir) {
    if (std::string(SREC_CAT).empty()) {
        return true;  // srecord not installed
    }
    const std::string binary = dir.file("srec.bin");
    const std::string command = std::string(SREC_CAT) + " " + file + " -intel -crop " +
                                std::to_string(first) + " " + std::to_string(first + bytes.size()) +
                                " -offset -" + std::to_string(first) + " -o " + binary + " -binary";
    if (std::system(command.c_str()) != 0) {
        return false;
    }
    const std::string read = readFile(binary);
    return read == std::string(bytes.begin(), bytes.end());
}

TEST(NLParameterFile, SavesTheGoldenFiles) {
    TempFolder dir;
    NL_DataClass zero;
    ASSERT_EQ(zero.eSaveParams(dir.file("zero.hex").c_str()), eNL_OK);
    EXPECT_EQ(readFile(dir.file("zero.hex")), readFile(golden("params_zero.hex")));

    NL_DataClass pattern;
    pattern.vSetExtendedMode();
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t i = 0; i < NL_DataClass::kImageSize; ++i) {
        // Neighbouring registers differ by 7, so a shifted or swapped byte shows. Only the low
        // byte is kept: register 40 gives 283, stored as 27.
        bytes.push_back(static_cast<std::uint8_t>(i * 7 + 3));
        pattern.eSetRegister(i, bytes.back());
    }
    ASSERT_EQ(pattern.eSaveParams(dir.file("pattern.hex").c_str()), eNL_OK);
    EXPECT_EQ(readFile(dir.file("pattern.hex")), readFile(golden("params_pattern68.hex")));
    EXPECT_TRUE(srecordReadsAt(dir.file("pattern.hex"), 0, bytes, dir));

    // This object is not put in extended mode before the load, yet must end with the same whole
    // image as `pattern`.
    NL_DataClass back;
    ASSERT_EQ(back.eLoadParams(golden("params_pattern68.hex").c_str()), eNL_OK);
    EXPECT_EQ(back.image(), pattern.image());
    // The folder "missing" does not exist. The parameter writer reports this as
    // eNL_FILE_NOT_FOUND, while saveRegisterFile gives eNL_FILE_PERMISSION for the same situation.
    EXPECT_EQ(zero.eSaveParams(dir.file("missing/x.hex").c_str()), eNL_FILE_NOT_FOUND);
}

TEST(NLParameterFile, LoadCasesChangeTheImageOnlyWhenTaken) {
    struct Case {
        const char* name;
        std::string text;
        NL_ErrorEnum result;
        std::uint32_t lastLoaded;  // registers 0 .. lastLoaded − 1 hold i & 0xFF afterwards
    };
    std::string upper = paramFile(64);
    for (char& c : upper) {
        // The cast to unsigned char is needed because toupper is undefined for negative char
        // values.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    std::string repeated = paramFile(64);
    // Goes in right after the first line, when address 16 is due. Its data are zeros, so registers
    // 1 to 15 would change if the record were taken.
    repeated.insert(repeated.find("\r\n") + 2, hexRecord(0, std::vector<std::uint8_t>(16, 0)) + "\r\n");
    std::string badSum = paramFile(64);
    // In a record of 16 bytes the colon, count, address and type fill characters 0 to 8 and the
    // data 9 to 40, so 41 is the first checksum digit. Here the checksum 78 becomes 08.
    badSum[41] = badSum[41] == '0' ? '1' : '0';
    std::string noColon = paramFile(64);
    noColon[0] = 'x';
    std::string type01 = paramFile(64);
    // Replaces colon, count, address and type of the first record; only the type differs from
    // before, 01 in place of 00. Data and checksum stay.
    std::copy_n(":10000001", 9, type01.begin());
    const Case cases[] = {
        {"64 records", paramFile(64), eNL_OK, 1024},
        {"68 records", paramFile(68), eNL_OK, 1088},
        {"LF line ends", paramFile(64, "\n"), eNL_OK, 1024},
        {"upper-case digits", upper, eNL_OK, 1024},
        {"end record only", ":00000001FF\r\n", eNL_INVALID_FILE, 0},
        {"no end record", paramFile(64, "\r\n", false), eNL_INVALID_FILE, 0},
        {"65 records", paramFile(65), eNL_INVALID_FILE, 0},
        {"63 records", paramFile(63), eNL_INVALID_FILE, 0},
        {"wrong checksum", badSum, eNL_INVALID_FILE, 0},
        {"69 records", paramFile(69), eNL_INVALID_ADDRESS, 0},
        {"no colon", noColon, eNL_INVALID_FILE, 0},
        {"record type 01", type01, eNL_INVALID_FILE, 0},
        // A record below the expected address is ignored.
        {"repeated record", repeated, eNL_OK, 1024},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.file("p.hex"), c.text);
        NL_DataClass data;
        data.vSetExtendedMode();
        // The marker shows what a load left alone. After 64 records the registers from 1024 on
        // must still hold 0xEE.
        for (std::uint32_t i = 0; i < NL_DataClass::kImageSize; ++i) {
            data.eSetRegister(i, 0xEE);
        }
        EXPECT_EQ(data.eLoadParams(dir.file("p.hex").c_str()), c.result);
        // With lastLoaded 0 the whole image must be untouched, even in the case of 69 records,
        // where 68 good ones come before the refused one. A loader that stored records as it read
        // them would fail here.
        for (std::uint32_t i = 0; i < NL_DataClass::kImageSize; ++i) {
            const std::uint32_t expected = i < c.lastLoaded ? (i & 0xFF) : 0xEE;
            ASSERT_EQ(data.image()[i], expected) << i;
        }
    }
    NL_DataClass data;
    EXPECT_EQ(data.eLoadParams(dir.file("none.hex").c_str()), eNL_FILE_NOT_FOUND);
}

TEST(NLParameterFile, ARecordAboveTheExpectedAddressZeroFillsTheGap) {
    TempFolder dir;
    std::string text;
    for (int k = 0; k < 64; ++k) {
        // Record 3, registers 48 to 63, is left out. The file then has 63 records but still
        // reaches register 1023 and is accepted, unlike 63 records in a row.
        if (k != 3) {
            text +=
                hexRecord(static_cast<std::uint32_t>(16 * k), std::vector<std::uint8_t>(16, 0x42)) + "\r\n";
        }
    }
    writeFile(dir.file("gap.hex"), text + ":00000001FF\r\n");
    NL_DataClass data;
    // A value other than zero inside the gap shows that the load writes zeros there and does not
    // merely skip it.
    data.eSetRegister(50, 0x99);
    ASSERT_EQ(data.eLoadParams(dir.file("gap.hex").c_str()), eNL_OK);
    EXPECT_EQ(data.image()[47], 0x42u);
    EXPECT_EQ(data.image()[50], 0u);
    EXPECT_EQ(data.image()[64], 0x42u);
}

// Runs from 1 to 196 in steps of 5, so all values are distinct and fit a byte.
std::vector<std::int32_t> values40() {
    std::vector<std::int32_t> v;
    for (int i = 0; i < 40; ++i) {
        v.push_back((i * 5 + 1) & 0xFF);
    }
    return v;
}

TEST(NLRegisterFiles, WritersMakeTheGoldenFiles) {
    TempFolder dir;
    const auto v = values40();
    // Start 5 is not a multiple of 16, and here the two forms chosen by the last argument have
    // separate golden files.
    ASSERT_EQ(nl_1sl::saveRegisterFile(dir.file("plain.hex").c_str(), 5, 40, v.data(), false), eNL_OK);
    EXPECT_EQ(readFile(dir.file("plain.hex")), readFile(golden("registers_plain_5_40.hex")));
    ASSERT_EQ(nl_1sl::saveRegisterFile(dir.file("ex.hex").c_str(), 5, 40, v.data(), true), eNL_OK);
    EXPECT_EQ(readFile(dir.file("ex.hex")), readFile(golden("registers_ex_5_40.hex")));
    const std::vector<std::uint8_t> bytes(v.begin(), v.end());
    EXPECT_TRUE(srecordReadsAt(dir.file("plain.hex"), 5, bytes, dir));
    EXPECT_TRUE(srecordReadsAt(dir.file("ex.hex"), 5, bytes, dir));
    for (const char* name : {"plain.hex", "ex.hex"}) {
        std::vector<std::uint32_t> back(40);
        // The count goes in as the number wanted and comes back as the number delivered, so it is
        // set anew for each file.
        std::uint32_t count = 40;
        ASSERT_EQ(nl_1sl::loadRegisterFile(dir.file(name).c_str(), 5, &count, back.data()), eNL_OK) << name;
        EXPECT_EQ(std::vector<std::uint32_t>(v.begin(), v.end()), back) << name;
    }
    // Aligned start: both writers agree.
    ASSERT_EQ(nl_1sl::saveRegisterFile(dir.file("a.hex").c_str(), 0, 40, v.data(), false), eNL_OK);
    ASSERT_EQ(nl_1sl::saveRegisterFile(dir.file("b.hex").c_str(), 0, 40, v.data(), true), eNL_OK);
    EXPECT_EQ(readFile(dir.file("a.hex")), readFile(dir.file("b.hex")));
    // Refused ranges write nothing.
    EXPECT_EQ(nl_1sl::saveRegisterFile(dir.file("c.hex").c_str(), -1, 4, v.data(), false),
              eNL_INVALID_ADDRESS);
    // Registers end at 9999: 9990 with 11 values would reach 10000, one too far.
    EXPECT_EQ(nl_1sl::saveRegisterFile(dir.file("c.hex").c_str(), 9990, 11, v.data(), true),
              eNL_INVALID_ADDRESS);
    EXPECT_FALSE(std::ifstream(dir.file("c.hex")).good());
    EXPECT_EQ(nl_1sl::saveRegisterFile(dir.file("none/c.hex").c_str(), 0, 4, v.data(), false),
              eNL_FILE_PERMISSION);
}

TEST(NLRegisterFiles, ReaderCases) {
    // Holds 40 registers: 0 to 15 are 1, 16 to 31 are 2 and 32 to 39 are 3.
    const std::string file40 = hexRecord(0, std::vector<std::uint8_t>(16, 1)) + "\r\n" +
                               hexRecord(16, std::vector<std::uint8_t>(16, 2)) + "\r\n" +
                               hexRecord(32, std::vector<std::uint8_t>(8, 3)) + "\r\n:00000001FF\r\n";
    std::string badSum = file40;
    badSum[50 + 41] = badSum[50 + 41] == '0' ? '1' : '0';
    // The register reader accepts a line whose first character is not a colon; the parameter
    // loader refuses one.
    std::string noColon = file40;
    noColon[0] = 'X';
    struct Case {
        const char* name;
        std::string text;
        std::uint32_t start;
        std::uint32_t count;
        NL_ErrorEnum result;
        // Not always equal to `delivered`: a short line or a missing end record leaves the
        // requested count standing although no value was written.
        std::uint32_t countAfter;
        std::uint32_t delivered;  // values written, from the start
    };
    // Beyond the end, registers 36 to 39 exist, so 4 of 8 values arrive along with the error. In
    // the case of two records of 8, the one at 8 already counts as below the expected address, so
    // only 8 of 9 values arrive.
    const Case cases[] = {
        {"inside", file40, 16, 8, eNL_OK, 8, 8},
        {"beyond the end", file40, 36, 8, eNL_INVALID_ADDRESS, 4, 4},
        {"end record only", ":00000001FF\r\n", 0, 4, eNL_INVALID_FILE, 0, 0},
        {"wrong checksum", badSum, 0, 4, eNL_INVALID_FILE, 0, 0},
        {"short line", hexRecord(0, std::vector<std::uint8_t>(16, 1)) + "\r\n:00\r\n", 0, 4, eNL_INVALID_FILE,
         4, 0},
        {"no end record", hexRecord(0, std::vector<std::uint8_t>(16, 1)) + "\r\n", 0, 4, eNL_INVALID_FILE, 4,
         0},
        {"no colon", noColon, 0, 4, eNL_OK, 4, 4},
        {"record below expected ignored",
         hexRecord(0, std::vector<std::uint8_t>(8, 1)) + "\r\n" +
             hexRecord(8, std::vector<std::uint8_t>(8, 1)) + "\r\n:00000001FF\r\n",
         0, 9, eNL_INVALID_ADDRESS, 8, 8},
        {"record reaching 10000", hexRecord(9990, std::vector<std::uint8_t>(16, 1)) + "\r\n:00000001FF\r\n",
         0, 1, eNL_INVALID_FILE, 0, 0},
        {"request beyond 9999", file40, 9999, 2, eNL_INVALID_ADDRESS, 2, 0},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.file("r.hex"), c.text);
        // No register byte can equal 0xEEEE, so any other value means the reader wrote there.
        std::vector<std::uint32_t> values(c.count, 0xEEEE);
        std::uint32_t count = c.count;
        EXPECT_EQ(nl_1sl::loadRegisterFile(dir.file("r.hex").c_str(), c.start, &count, values.data()),
                  c.result);
        EXPECT_EQ(count, c.countAfter);
        for (std::uint32_t i = 0; i < c.count; ++i) {
            EXPECT_EQ(values[i] != 0xEEEE, i < c.delivered) << i;
        }
    }
    std::uint32_t count = 3;
    std::uint32_t v[3];
    EXPECT_EQ(nl_1sl::loadRegisterFile(dir.file("none.hex").c_str(), 0, &count, v), eNL_FILE_NOT_FOUND);
    EXPECT_EQ(count, 3u);
}

TEST(NLRegisterFiles, ExtendedReadFlagsWhatTheFileHolds) {
    TempFolder dir;
    const auto v = values40();
    ASSERT_EQ(nl_1sl::saveRegisterFile(dir.file("r.hex").c_str(), 0, 40, v.data(), false), eNL_OK);
    std::vector<std::uint32_t> values(48, 0xEEEE);
    // 7 is neither of the two flag values, so the test also sees that the flags past the file's
    // end are written as 0, while the values there stay untouched.
    std::vector<std::uint32_t> present(48, 7);
    ASSERT_EQ(nl_1sl::loadRegisterFileEx(dir.file("r.hex").c_str(), 48, values.data(), present.data()),
              eNL_OK);
    for (std::uint32_t i = 0; i < 48; ++i) {
        EXPECT_EQ(present[i], i < 40 ? 1u : 0u) << i;
        EXPECT_EQ(values[i], i < 40 ? static_cast<std::uint32_t>(v[i]) : 0xEEEEu) << i;
    }
    EXPECT_EQ(nl_1sl::loadRegisterFileEx(dir.file("r.hex").c_str(), 10001, values.data(), present.data()),
              eNL_INVALID_ADDRESS);
    // A parameter file is also a register file.
    std::uint32_t count = 16;
    // Reads registers 1072 to 1087, the last record of the golden file. The last value is 1087 * 7
    // + 3 = 7612, low byte 0xBC.
    ASSERT_EQ(nl_1sl::loadRegisterFile(golden("params_pattern68.hex").c_str(), 1072, &count, values.data()),
              eNL_OK);
    EXPECT_EQ(values[15], (1087u * 7 + 3) & 0xFF);
}

}  // namespace
