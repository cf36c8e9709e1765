/*
 * Tests saving and loading of the two text files of RV16DataClass, the 128-register parameter
 * image and the register table, plus their agreement with srecord. The good cases compare saved
 * files with golden files and read them back into fresh objects. The refusals are table-driven: a
 * row gives the file text and the expected outcome, and one parameterised test writes the text to
 * a temporary folder, loads it and checks that nothing was delivered. The parameter rows are built
 * by editing single lines of the golden file, so goldenParamLines, withLine and join must agree on
 * its layout of eight 16-byte data records followed by an end record.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "library/rv16_1sl/rv16_data_class.h"
#include "support/srecord.h"
#include "support/temp_folder.h"
#include "support/tree_path.h"

namespace {

using test_support::readFile;
using test_support::TempFolder;
using test_support::writeFile;

const std::string kData = test_support::treePath(RV16_TEST_DATA_DIR);

/// The image of the golden parameter file: register i holds (37 i + 11) mod 256 under the chip's
/// rules for registers 4 and 15.
std::array<std::uint32_t, 128> patternImage() {
    // Register 4 comes out as 4 * 37 + 11 = 159 = 0x9F, and setting bit 5 makes it 0xBF. Register
    // 15 comes out as 566 & 0xFF = 0x36, of which the mask 0x81 leaves 0. Without these two
    // adjustments the image would not be one that the loader and the golden file agree on.
    std::array<std::uint32_t, 128> img{};
    for (std::uint32_t i = 0; i < 128; ++i) {
        img[i] = (i * 37 + 11) & 0xFF;
    }
    img[4] |= 0x20;
    img[15] &= 0x81;
    return img;
}

// Returns void because ASSERT_EQ needs that. A failed assertion leaves only this helper: the
// calling test is marked as failed but goes on with its next statement.
void fill(RV16DataClass& d, const std::array<std::uint32_t, 128>& img) {
    for (std::uint32_t a = 0; a < 128; ++a) {
        ASSERT_EQ(d.eSetRamValue(a, img[a], false), eRV16_OK) << a;
    }
}

std::array<std::uint32_t, 128> imageOf(const RV16DataClass& d) {
    std::array<std::uint32_t, 128> out{};
    for (std::uint32_t a = 0; a < 128; ++a) {
        d.eGetRamValue(a, &out[a]);
    }
    return out;
}

/// Lines of the golden parameter file, without line ends.
std::vector<std::string> goldenParamLines() {
    // Index i of the result is the record of registers 16 * i to 16 * i + 15 for i from 0 to 7,
    // and index 8 is the end record. The bad-file rows rely on this numbering.
    std::vector<std::string> lines;
    std::string text = readFile(kData + "/params_pattern.hex");
    for (std::size_t pos = 0; pos < text.size();) {
        // Each line, the last one included, has to end in CR LF. The step to the next line adds 2
        // to the position found, so a line without the pair would send the scan back to the start
        // of the text.
        const std::size_t end = text.find("\r\n", pos);
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

// Reverses goldenParamLines: joining its unchanged result gives the golden text again, so a
// refused file differs from a good one only in the edited line.
std::string join(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) {
        out += l + "\r\n";
    }
    return out;
}

// ---- Parameter file ---------------------------------------------------------------------------

TEST(RV16ParamFile, SavesTheGoldenFileAndLoadsItBack) {
    TempFolder dir;
    const std::string name = dir.file("params.hex");
    RV16DataClass saved;
    fill(saved, patternImage());
    ASSERT_EQ(saved.eSaveParam(name.c_str()), eRV16_OK);
    EXPECT_EQ(readFile(name), readFile(kData + "/params_pattern.hex"));

    // A second object is used so that the values compared can only have come from the file, not
    // from the image that was filled for saving.
    RV16DataClass loaded;
    EXPECT_EQ(loaded.eLoadParam(name.c_str()), eRV16_OK);
    EXPECT_EQ(imageOf(loaded), patternImage());
}

TEST(RV16ParamFile, AcceptsLfLineEndsAndAMissingBlock) {
    TempFolder dir;
    auto lines = goldenParamLines();
    std::string lf;
    for (const auto& l : lines) {
        lf += l + "\n";
    }
    writeFile(dir.file("lf.hex"), lf);
    RV16DataClass d;
    EXPECT_EQ(d.eLoadParam(dir.file("lf.hex").c_str()), eRV16_OK);
    EXPECT_EQ(imageOf(d), patternImage());

    // Without the record of block 2 the block reads as zeros; the end record is not needed.
    lines.erase(lines.begin() + 2);
    // The end record is now the last element, so this drops it and leaves seven data records. The
    // gap is accepted because the record of the last block, at 0x70, is still there; the
    // SevenBlocks row removes that one instead and is refused.
    lines.pop_back();
    writeFile(dir.file("gap.hex"), join(lines));
    RV16DataClass g;
    EXPECT_EQ(g.eLoadParam(dir.file("gap.hex").c_str()), eRV16_OK);
    auto expected = patternImage();
    for (int a = 0x20; a < 0x30; ++a) {
        expected[a] = 0;
    }
    EXPECT_EQ(imageOf(g), expected);
}

// One refused parameter file. The text is made by a function that runs inside the test, so the
// golden file is not read while the table itself is being initialised.
struct BadParamFile {
    const char* name;
    std::string (*make)();
    RV16_ErrorEnum result;
};

// Takes the new line without its line end, since join adds that. The index must be one of the
// golden lines, 0 to 8.
std::string withLine(std::size_t index, const std::string& line) {
    auto lines = goldenParamLines();
    lines[index] = line;
    return join(lines);
}

const BadParamFile kBadParamFiles[] = {
    {"EndRecordOnly", [] { return std::string(":00000001FF\r\n"); }, eRV16_INVALID_FILE},
    {"Empty", [] { return std::string(); }, eRV16_INVALID_FILE},
    {"SevenBlocks",
     [] {
         // Removes the record of registers 112 to 127. A missing last block is an error, while a
         // missing middle block reads as zeros.
         auto lines = goldenParamLines();
         lines.erase(lines.begin() + 7);
         return join(lines);
     },
     eRV16_INVALID_FILE},
    {"ChecksumChanged", [] { return withLine(3, goldenParamLines()[3].substr(0, 41) + "00"); },
     eRV16_INVALID_FILE},
    {"DataDigitChanged",
     [] {
         std::string line = goldenParamLines()[6];
         line[9] = line[9] == '0' ? '1' : '0';
         return withLine(6, line);
     },
     eRV16_INVALID_FILE},
    {"LineOver255Characters", [] { return withLine(2, goldenParamLines()[2] + std::string(250, ' ')); },
     eRV16_INVALID_FILE},
    {"RecordTypeNotData", [] { return withLine(0, ":10000001" + goldenParamLines()[0].substr(9)); },
     eRV16_INVALID_FILE},
    {"ShortLine", [] { return withLine(1, ":1000100000"); }, eRV16_INVALID_FILE},
    {"TooFewDataBytes", [] { return withLine(1, goldenParamLines()[1].substr(0, 30)); }, eRV16_INVALID_FILE},
    {"NotHexadecimal", [] { return withLine(1, ":1G" + goldenParamLines()[1].substr(3)); },
     eRV16_INVALID_FILE},
    {"RecordBelowTheExpectedAddress", [] { return withLine(2, goldenParamLines()[0]); }, eRV16_INVALID_FILE},
    {"RegisterFourWithoutBitFive",
     [] {
         // A well-formed record of sixteen zeros: its bytes add up to 0x10, so the checksum is
         // 0x100 - 0x10 = 0xF0. The format checks pass, and the refusal comes from register 4
         // lacking bit 5, hence the value error instead of the file error.
         std::string line = ":10000000" + std::string(32, '0') + "f0";
         return withLine(0, line);
     },
     eRV16_INVALID_VALUE},
    {"RecordBeyondTheImage",
     [] {
         // Address 0x80 is 128, the first one past registers 0 to 127. The checksum is right (0x10
         // + 0x80 = 0x90, and 0x100 - 0x90 = 0x70), so the address alone causes the value error.
         return withLine(7,
                         ":1000800000000000000000000000000000000000"
                         "70");
     },
     eRV16_INVALID_VALUE},
};

class RV16ParamFileBad : public ::testing::TestWithParam<BadParamFile> {};

TEST_P(RV16ParamFileBad, IsRefusedAndTheImageStaysAsItWas) {
    TempFolder dir;
    const std::string name = dir.file("bad.hex");
    writeFile(name, GetParam().make());
    RV16DataClass d;
    // The two marks lie in blocks 0 and 6. Most rows have good records ahead of the bad one, so a
    // loader that stored each record as it was read would change them before it met the error.
    // 0x3C has bit 5 set, as register 4 requires.
    d.eSetRamValue(4, 0x3C, false);
    d.eSetRamValue(100, 0x77, false);
    const auto before = imageOf(d);
    EXPECT_EQ(d.eLoadParam(name.c_str()), GetParam().result);
    EXPECT_EQ(imageOf(d), before);
}

// The row name becomes part of the test name, so names must be unique and made of letters, digits
// or underscores only.
INSTANTIATE_TEST_SUITE_P(Cases, RV16ParamFileBad, ::testing::ValuesIn(kBadParamFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RV16ParamFile, FileSystemFailures) {
    TempFolder dir;
    RV16DataClass d;
    // A missing file, a folder in place of a file and a null name give the same result on loading.
    // On saving, a missing folder and a folder in place of the file both count as a permission
    // failure.
    EXPECT_EQ(d.eLoadParam(dir.file("missing.hex").c_str()), eRV16_FILE_NOT_FOUND);
    EXPECT_EQ(d.eLoadParam(dir.path().c_str()), eRV16_FILE_NOT_FOUND);
    EXPECT_EQ(d.eLoadParam(nullptr), eRV16_FILE_NOT_FOUND);
    EXPECT_EQ(d.eSaveParam(dir.file("no/such/folder.hex").c_str()), eRV16_FILE_PERMISSION);
    EXPECT_EQ(d.eSaveParam(dir.path().c_str()), eRV16_FILE_PERMISSION);

    // A failed save leaves the old file.
    const std::string name = dir.file("keep.hex");
    // The save writes to the target name plus ".tmp~" first, so a folder of that name blocks it
    // before the old file is touched. The suffix must match the one the save uses; with another
    // one nothing would be in the way and the save would succeed.
    writeFile(name, "old");
    std::filesystem::create_directory(name + ".tmp~");  // the temporary cannot be created
    EXPECT_EQ(d.eSaveParam(name.c_str()), eRV16_FILE_PERMISSION);
    EXPECT_EQ(readFile(name), "old");
}

// ---- Register file ----------------------------------------------------------------------------

TEST(RV16RegisterFile, SavesAndMergesTheGoldenFiles) {
    TempFolder dir;
    const std::string name = dir.file("registers.hex");
    const std::uint32_t three[] = {0x12, 0xAB, 0x07};
    std::uint32_t count = 3;
    // Saves registers 20 to 22 into a new file. Registers 0 to 19 are then present too, filled
    // with 0xFF, which the range test and the srecord comparison below rely on.
    ASSERT_EQ(RV16DataClass().eSaveRegister(name.c_str(), 20, &count, three), eRV16_OK);
    EXPECT_EQ(readFile(name), readFile(kData + "/registers_20_3.hex"));

    const std::uint32_t two[] = {0x01, 0x102};  // only the low byte goes into the file
    count = 2;
    // The object is again a fresh one, so registers 20 to 22 in the merged result come from the
    // existing file. 0x102 is stored as 0x02.
    ASSERT_EQ(RV16DataClass().eSaveRegister(name.c_str(), 0, &count, two), eRV16_OK);
    EXPECT_EQ(readFile(name), readFile(kData + "/registers_merged.hex"));
}

TEST(RV16RegisterFile, AnExistingFileIsNeverCutShortAndOneThatIsNoRegisterFileIsLeftAlone) {
    TempFolder dir;
    const std::string name = dir.file("registers.hex");
    const std::uint32_t one[] = {0x5A};
    std::uint32_t count = 1;
    writeFile(name, "no register file\r\n");
    EXPECT_EQ(RV16DataClass().eSaveRegister(name.c_str(), 0, &count, one), eRV16_INVALID_FILE);
    EXPECT_EQ(readFile(name), "no register file\r\n");

    // Registers 0 and 1, a gap, registers 20 and 21: all four stay.
    writeFile(name, ":02000000AABB99\r\n:02001400CCDD41\r\n:00000001FF\r\n");
    // Register 5 lies in the gap between the two records, so the save has to insert data without
    // dropping what stands before or after it.
    ASSERT_EQ(RV16DataClass().eSaveRegister(name.c_str(), 5, &count, one), eRV16_OK);
    std::uint32_t values[2] = {};
    for (const auto& [first, a, b] : {std::tuple{0u, 0xAAu, 0xBBu}, std::tuple{20u, 0xCCu, 0xDDu}}) {
        // The count is both input and output: the number wanted goes in, the number delivered
        // comes out. It is therefore set again before each load.
        count = 2;
        EXPECT_EQ(RV16DataClass::eLoadRegister(name.c_str(), first, &count, values, false), eRV16_OK);
        EXPECT_EQ(values[0], a);
        EXPECT_EQ(values[1], b);
    }
    count = 1;
    EXPECT_EQ(RV16DataClass::eLoadRegister(name.c_str(), 5, &count, values, false), eRV16_OK);
    EXPECT_EQ(values[0], 0x5Au);
}

TEST(RV16RegisterFile, LoadsRangesAndReportsTheFirstMissingRegister) {
    const std::string name = kData + "/registers_merged.hex";
    std::uint32_t values[8] = {};
    std::uint32_t count = 5;
    EXPECT_EQ(RV16DataClass::eLoadRegister(name.c_str(), 0, &count, values, false), eRV16_OK);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(values[0], 0x01u);
    EXPECT_EQ(values[1], 0x02u);
    EXPECT_EQ(values[4], 0xFFu);

    // Asks for registers 20 to 25, of which 20 to 22 exist. The load stops at 23, reports 3, and
    // still delivers the three values found before the gap.
    count = 6;
    EXPECT_EQ(RV16DataClass::eLoadRegister(name.c_str(), 20, &count, values, false), eRV16_INVALID_ADDRESS);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(values[0], 0x12u);
    EXPECT_EQ(values[2], 0x07u);

    // The highest possible start address must be refused as such and not wrap round to register 0,
    // which is present in this file.
    count = 1;
    EXPECT_EQ(RV16DataClass::eLoadRegister(name.c_str(), 0xFFFFFFFFu, &count, values, false),
              eRV16_INVALID_ADDRESS);
    EXPECT_EQ(count, 0u);

    // With the last argument true the count passed in is ignored and the whole file is loaded, so
    // the buffer needs room for the full table of registers 0 to 9999. The file ends at register
    // 22, which gives a count of 23.
    std::vector<std::uint32_t> all(10000);
    count = 0;
    EXPECT_EQ(RV16DataClass::eLoadRegister(name.c_str(), 0, &count, all.data(), true), eRV16_OK);
    EXPECT_EQ(count, 23u);
}

TEST(RV16RegisterFile, AcceptsLfLineEndsAndGaps) {
    TempFolder dir;
    const std::string name = dir.file("gap.hex");
    // Block 0 missing: registers 0..15 absent, 16..17 present.
    writeFile(name, ":02001000AABB89\n:00000001FF\n");
    std::uint32_t values[2] = {};
    std::uint32_t count = 2;
    EXPECT_EQ(RV16DataClass::eLoadRegister(name.c_str(), 16, &count, values, false), eRV16_OK);
    EXPECT_EQ(values[0], 0xAAu);
    EXPECT_EQ(values[1], 0xBBu);
    // Register 15 is the last one before the record at 0x10. An absent register is an address
    // error with nothing delivered, not a value of zero.
    count = 1;
    EXPECT_EQ(RV16DataClass::eLoadRegister(name.c_str(), 15, &count, values, false), eRV16_INVALID_ADDRESS);
    EXPECT_EQ(count, 0u);
}

// One refused register file. In the rows below, the count stays unchanged only where there is no
// first line long enough to be a record; once such a line has been read, the count is 0 on
// failure. Unlike the parameter file, this format needs its end record, as the NoEndRecord row
// shows.
struct BadRegisterFile {
    const char* name;
    const char* text;
    std::uint32_t countAfter;  // 7 stands for "unchanged"
};

// ":03000000010203F7" is a good record of registers 0..2.
const BadRegisterFile kBadRegisterFiles[] = {
    {"EndRecordFirst", ":00000001FF\r\n", 0},
    {"FirstLineTooShort", ":0000\r\n", 7},
    {"Empty", "", 7},
    {"ByteCountTooHigh", ":04000000010203F7\r\n:00000001FF\r\n", 0},
    {"ByteCountTooLow", ":02000000010203F7\r\n:00000001FF\r\n", 0},
    {"BadChecksum", ":0300000001020300\r\n:00000001FF\r\n", 0},
    {"NoEndRecord", ":03000000010203F7\r\n", 0},
    {"RecordType", ":03000001010203F6\r\n:00000001FF\r\n", 0},
    {"ShortSecondLine", ":03000000010203F7\r\n:0300\r\n:00000001FF\r\n", 0},
    {"BelowExpected", ":03000000010203F7\r\n:03000000010203F7\r\n:00000001FF\r\n", 0},
    {"BeyondTheTable", ":01271000AB1D\r\n:00000001FF\r\n", 0},
    {"AddressReachesTheEnd", ":02270F00ABCD4E\r\n:00000001FF\r\n", 0},
};

// Supplies the rows above. In BeyondTheTable the address 0x2710 is 10000, one past the last
// register 9999, and its checksum is right, so the address is what fails. RecordType likewise
// carries a checksum that fits its type 01.
class RV16RegisterFileBad : public ::testing::TestWithParam<BadRegisterFile> {};

TEST_P(RV16RegisterFileBad, IsAFormatError) {
    TempFolder dir;
    const std::string name = dir.file("bad.hex");
    writeFile(name, GetParam().text);
    // Both the values and the count start with marks that no row would deliver, so an untouched
    // buffer and an untouched count can be told from zeros.
    std::uint32_t values[4] = {9, 9, 9, 9};
    std::uint32_t count = 7;
    EXPECT_EQ(RV16DataClass::eLoadRegister(name.c_str(), 0, &count, values, false), eRV16_INVALID_FILE);
    EXPECT_EQ(count, GetParam().countAfter);
    EXPECT_EQ(values[0], 9u);  // nothing delivered
}

INSTANTIATE_TEST_SUITE_P(Cases, RV16RegisterFileBad, ::testing::ValuesIn(kBadRegisterFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RV16RegisterFile, LongLineMakesTheRestUnreadable) {
    TempFolder dir;
    const std::string name = dir.file("long.hex");
    // The record has 17 characters, and 240 spaces bring it to 257, over the limit of 255. Without
    // the spaces this would be a good file of registers 0 to 2, so the length alone causes the
    // refusal.
    writeFile(name, ":03000000010203F7" + std::string(240, ' ') + "\r\n:00000001FF\r\n");
    std::uint32_t values[3] = {};
    std::uint32_t count = 3;
    EXPECT_EQ(RV16DataClass::eLoadRegister(name.c_str(), 0, &count, values, false), eRV16_INVALID_FILE);
    EXPECT_EQ(count, 0u);
}

TEST(RV16RegisterFile, RefusedArgumentsAndFileSystemFailures) {
    TempFolder dir;
    const std::string name = dir.file("r.hex");
    std::uint32_t values[2] = {1, 2};
    std::uint32_t count = 2;
    // Two registers from 9999 would reach 10000. From 0xFFFFFFFF the sum of start and count wraps
    // to 1 in 32 bits, which must not pass as a small range. Both are refused before a file is
    // created, as the check for its existence shows.
    EXPECT_EQ(RV16DataClass().eSaveRegister(name.c_str(), 9999, &count, values), eRV16_INVALID_ADDRESS);
    EXPECT_EQ(RV16DataClass().eSaveRegister(name.c_str(), 0xFFFFFFFFu, &count, values),
              eRV16_INVALID_ADDRESS);
    EXPECT_FALSE(std::filesystem::exists(name));
    // Registers 9998 and 9999 are the last pair that fits. The file made here is loaded again at
    // the end of the test, so the refused saves in between must leave it as it is.
    EXPECT_EQ(RV16DataClass().eSaveRegister(name.c_str(), 9998, &count, values), eRV16_OK);
    EXPECT_EQ(RV16DataClass().eSaveRegister(name.c_str(), 0, nullptr, values), eRV16_INVALID_VALUE);
    EXPECT_EQ(RV16DataClass().eSaveRegister(name.c_str(), 0, &count, nullptr), eRV16_INVALID_VALUE);
    EXPECT_EQ(RV16DataClass().eSaveRegister(dir.file("no/dir.hex").c_str(), 0, &count, values),
              eRV16_FILE_PERMISSION);
    EXPECT_EQ(RV16DataClass::eLoadRegister(dir.file("missing.hex").c_str(), 0, &count, values, false),
              eRV16_FILE_NOT_FOUND);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(RV16DataClass::eLoadRegister(name.c_str(), 0, nullptr, values, false), eRV16_INVALID_VALUE);

    std::vector<std::uint32_t> all(10000);
    count = 0;
    EXPECT_EQ(RV16DataClass::eLoadRegister(name.c_str(), 0, &count, all.data(), true), eRV16_OK);
    // Saving only the last two registers makes the ones below them present as well, so the load
    // reports the full table.
    EXPECT_EQ(count, 10000u);
    EXPECT_EQ(all[9998], 1u);
    EXPECT_EQ(all[9999], 2u);
}

// ---- Files as Intel HEX, checked by srecord -----------------------------------------------------

using test_support::srecordAvailable;

int run(const std::string& command) {
    return test_support::runQuiet(command);
}

TEST(RV16FilesAsIntelHex, SrecordReadsTheSameBytes) {
    if (!srecordAvailable()) {
        GTEST_SKIP() << "srecord not installed";
    }
    TempFolder dir;
    // Parameter file against the image bytes.
    RV16DataClass d;
    fill(d, patternImage());
    const std::string params = dir.file("params.hex");
    ASSERT_EQ(d.eSaveParam(params.c_str()), eRV16_OK);
    // One byte per register, so the offset in the binary file equals the register number. Zero
    // bytes, such as register 15, are kept because they are appended one by one.
    std::string bytes;
    for (const auto v : patternImage()) {
        bytes.push_back(static_cast<char>(v));
    }
    writeFile(dir.file("image.bin"), bytes);
    EXPECT_EQ(run(std::string(SREC_CMP) + " " + params + " -Intel " + dir.file("image.bin") + " -Binary"), 0);

    // Register file against its registers.
    const std::string regs = dir.file("registers.hex");
    const std::uint32_t values[] = {0x12, 0xAB, 0x07};
    std::uint32_t count = 3;
    ASSERT_EQ(d.eSaveRegister(regs.c_str(), 20, &count, values), eRV16_OK);
    // srecord compares addresses as well as data, so the binary file needs 20 bytes ahead of
    // register 20. They are 0xFF because that is what the save puts into registers it was not
    // given.
    std::string regBytes(20, '\xFF');
    regBytes += "\x12\xAB\x07";
    writeFile(dir.file("registers.bin"), regBytes);
    EXPECT_EQ(run(std::string(SREC_CMP) + " " + regs + " -Intel " + dir.file("registers.bin") + " -Binary"),
              0);

    // srecord's own Intel HEX (16 bytes per record) loads as a parameter file.
    const std::string theirs = dir.file("theirs.hex");
    // The options give 16-bit addresses and 128 / 16 = 8 data records, the block layout that
    // eLoadParam expects.
    ASSERT_EQ(run(std::string(SREC_CAT) + " " + dir.file("image.bin") + " -Binary -o " + theirs +
                  " -Intel -address-length=2 -Output_Block_Size=16"),
              0);
    RV16DataClass loaded;
    EXPECT_EQ(loaded.eLoadParam(theirs.c_str()), eRV16_OK);
    EXPECT_EQ(imageOf(loaded), patternImage());

    // And srecord notices a wrong checksum, as the loaders do.
    writeFile(dir.file("bad.hex"), withLine(3, goldenParamLines()[3].substr(0, 41) + "00"));
    EXPECT_NE(run(std::string(SREC_CAT) + " " + dir.file("bad.hex") + " -Intel -o /dev/null -Intel"), 0);
}

}  // namespace
