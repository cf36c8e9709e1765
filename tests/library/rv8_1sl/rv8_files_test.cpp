/*
 * Drives the two file formats of RV8DataClass, both Intel HEX: the parameter file, which carries
 * the whole 128-register image of an object, and the register file, which static calls read and
 * merge by start address and count. Tests save through the library, often damage or reshape the
 * text with small line helpers, then load it and compare images and correction marks. Golden files
 * and the srec tools give a view of the format that does not depend on the library. A refused file
 * must change neither the image nor the file on disk.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "library/rv8_1sl/rv8_data_class.h"
#include "support/temp_folder.h"
#include "support/tree_path.h"

namespace {

using test_support::readFile;
using test_support::TempFolder;
using test_support::writeFile;

const std::string kData = test_support::treePath(RV8_TEST_DATA_DIR);
using Image = std::array<std::uint32_t, 128>;

Image imageOf(const RV8DataClass& d) {
    Image out{};
    for (std::uint32_t a = 0; a < 128; ++a) {
        d.eGetRamValue(a, &out[a]);
    }
    return out;
}

Image flagsOf(const RV8DataClass& d) {
    Image out{};
    d.eGetCorrectedRegisters(out.data());
    return out;
}

/// A varied image: register i holds (37 i + 11) mod 256 under the chip's rules.
RV8DataClass patterned() {
    RV8DataClass d;
    // Register 0 gets 11, register 1 gets 48 and register 7 gets 270 & 0xFF = 14. The setter may
    // alter a value to suit a register, so tests compare against imageOf() of this object and not
    // against the formula.
    for (std::uint32_t i = 0; i < 128; ++i) {
        d.eSetRamValue(i, (i * 37 + 11) & 0xFF, false);
    }
    return d;
}

// Cuts at CRLF and drops it. Each line of the text has to end in CRLF, the last one too, because
// the position moves on two characters past the end found.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t end = text.find("\r\n", pos);
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

std::string join(const std::vector<std::string>& lines, const char* end = "\r\n") {
    std::string out;
    for (const auto& l : lines) {
        out += l + end;
    }
    return out;
}

/// The file is read by srec_cat as Intel HEX and holds the same data as `reference`.
void expectSrecAccepts(const std::string& file, const std::string& reference) {
    // GTEST_SKIP returns from this helper only: the calling test goes on with its other checks and
    // is reported as skipped.
    if (std::string(SREC_CAT).empty() || std::string(SREC_CMP).empty()) {
        GTEST_SKIP() << "srec_cat not installed";
    }
    const std::string check = std::string(SREC_CAT) + " " + file + " -intel -o /dev/null -intel";
    EXPECT_EQ(std::system(check.c_str()), 0) << file;
    const std::string compare = std::string(SREC_CMP) + " " + file + " -intel " + reference + " -intel";
    EXPECT_EQ(std::system(compare.c_str()), 0) << file;
}

// ---- Parameter file ---------------------------------------------------------------------------

TEST(RV8ParamFile, AFreshImageGivesTheGoldenFileAndLoadsBack) {
    TempFolder dir;
    const std::string name = dir.file("fresh.hex");
    ASSERT_EQ(RV8DataClass().eSaveParam(name.c_str()), eRV8_OK);
    EXPECT_EQ(readFile(name), readFile(kData + "/params_fresh.hex"));
    // Register 2 is 0x80 in a fresh image. The checksum is the two's complement of the byte sum:
    // 0x10 + 0x80 = 0x90, which gives 70.
    EXPECT_EQ(linesOf(readFile(name))[0], ":100000000000800000000000000000000000000070");
    expectSrecAccepts(name, kData + "/params_fresh.hex");

    // Starting from a different image proves that the load overwrites registers, zeros included.
    RV8DataClass loaded = patterned();
    EXPECT_EQ(loaded.eLoadParam(name.c_str()), eRV8_OK);
    EXPECT_EQ(imageOf(loaded), imageOf(RV8DataClass()));
    EXPECT_EQ(flagsOf(loaded), Image{});

    // Any image round-trips.
    const RV8DataClass saved = patterned();
    ASSERT_EQ(saved.eSaveParam(name.c_str()), eRV8_OK);
    RV8DataClass back;
    EXPECT_EQ(back.eLoadParam(name.c_str()), eRV8_OK);
    EXPECT_EQ(imageOf(back), imageOf(saved));
}

TEST(RV8ParamFile, CorrectionsGapsAndLineEnds) {
    TempFolder dir;
    auto lines = linesOf(readFile(kData + "/params_fresh.hex"));

    // Register 2 as 0x00: loaded as 0x80 and marked; the load goes on.
    lines[0] = ":10000000" + std::string(32, '0') + "f0";
    // The row's bytes now add up to 0x10, hence the checksum f0, whose lower case the loader takes
    // as well. With a wrong checksum the file would be refused and the correction rule would not
    // be seen.
    writeFile(dir.file("r2.hex"), join(lines));
    RV8DataClass d = patterned();
    EXPECT_EQ(d.eLoadParam(dir.file("r2.hex").c_str()), eRV8_OK);
    EXPECT_EQ(imageOf(d)[2], 0x80u);
    Image flags{};
    flags[2] = 1;
    EXPECT_EQ(flagsOf(d), flags);

    // LF line ends; a missing block 2 reads as zeros (register 2's rule apart), block 3 is read.
    RV8DataClass src = patterned();
    src.eSaveParam(dir.file("p.hex").c_str());
    auto plines = linesOf(readFile(dir.file("p.hex")));
    writeFile(dir.file("lf.hex"), join(plines, "\n"));
    RV8DataClass lf;
    EXPECT_EQ(lf.eLoadParam(dir.file("lf.hex").c_str()), eRV8_OK);
    EXPECT_EQ(imageOf(lf), imageOf(src));
    // Each line carries 16 registers, so index 2 is 0x20 to 0x2F.
    plines.erase(plines.begin() + 2);
    writeFile(dir.file("gap.hex"), join(plines));
    // The image already holds the same pattern as the file, so registers left untouched by the gap
    // would show up as nonzero.
    RV8DataClass gap = patterned();
    EXPECT_EQ(gap.eLoadParam(dir.file("gap.hex").c_str()), eRV8_OK);
    Image expected = imageOf(src);
    for (int a = 0x20; a < 0x30; ++a) {
        expected[a] = 0;
    }
    EXPECT_EQ(imageOf(gap), expected);

    // A gap over register 2 fills it with 0x80 and marks it.
    auto nofirst = linesOf(readFile(dir.file("p.hex")));
    nofirst.erase(nofirst.begin());
    writeFile(dir.file("nofirst.hex"), join(nofirst));
    RV8DataClass g2;
    EXPECT_EQ(g2.eLoadParam(dir.file("nofirst.hex").c_str()), eRV8_OK);
    EXPECT_EQ(imageOf(g2)[2], 0x80u);
    EXPECT_EQ(flagsOf(g2)[2], 1u);
    EXPECT_EQ(imageOf(g2)[3], 0u);
}

// One way to spoil a parameter file. make gets the lines of a good file, eight data records and
// the end record, and returns the complete text of the bad one.
struct BadParamFile {
    const char* name;
    std::string (*make)(const std::vector<std::string>& good);
    RV8_ErrorEnum result;
};

std::string replaced(std::vector<std::string> lines, std::size_t index, const std::string& line) {
    lines[index] = line;
    return join(lines);
}

const BadParamFile kBadParamFiles[] = {
    {"EndRecordOnly", [](const auto&) { return std::string(":00000001FF\r\n"); }, eRV8_INVALID_FILE},
    {"Empty", [](const auto&) { return std::string(); }, eRV8_INVALID_FILE},
    {"SevenBlocksThenEnd",
     [](const auto& good) {
         auto lines = good;
         // Index 7 is the last data record, so the end record follows the seventh and registers
         // 112 to 127 are absent. A gap in the middle is filled, but a file that stops short is
         // refused.
         lines.erase(lines.begin() + 7);
         return join(lines);
     },
     eRV8_INVALID_FILE},
    {"NoColon",
     [](const auto& good) {
         std::string line = good[3];
         line[0] = '+';
         return replaced(good, 3, line);
     },
     eRV8_INVALID_FILE},
    {"EvenLength", [](const auto& good) { return replaced(good, 3, good[3] + "0"); }, eRV8_INVALID_FILE},
    {"ChecksumChanged",
     [](const auto& good) {
         // A full record has 43 characters: colon, 8 digits of header, 32 of data and 2 of
         // checksum at 41 and 42. The first checksum digit becomes 1 if it was 0, otherwise 0.
         return replaced(good, 4, good[4].substr(0, 41) + (good[4][41] == '0' ? "1" : "0") + good[4][42]);
     },
     eRV8_INVALID_FILE},
    {"RecordType01", [](const auto& good) { return replaced(good, 0, ":10000001" + good[0].substr(9)); },
     eRV8_INVALID_FILE},
    {"LineOver255Characters",
     [](const auto& good) { return replaced(good, 2, good[2] + std::string(250, '0')); }, eRV8_INVALID_FILE},
    {"ShortForItsCount", [](const auto& good) { return replaced(good, 1, good[1].substr(0, 31)); },
     eRV8_INVALID_FILE},
    {"RecordAt10000",
     [](const auto& good) { return replaced(good, 7, ":10271000" + std::string(32, '0') + "b9"); },
     eRV8_INVALID_ADDRESS},
    {"RecordBeyondRegister127",
     [](const auto& good) { return replaced(good, 7, ":10007800" + std::string(32, '0') + "78"); },
     eRV8_INVALID_ADDRESS},
};

// The last two rows carry right checksums, so the address alone decides: 0x2710 is 10000, and its
// bytes 10 + 27 + 10 = 47 give B9; 0x78 is 120, and 16 registers from there would reach 135, past
// 127. Both give an address error, not a format error.
class RV8ParamFileBad : public ::testing::TestWithParam<BadParamFile> {};

TEST_P(RV8ParamFileBad, IsRefusedAndTheImageStaysAsItWas) {
    TempFolder dir;
    const std::string good = dir.file("good.hex");
    ASSERT_EQ(patterned().eSaveParam(good.c_str()), eRV8_OK);
    const std::string name = dir.file("bad.hex");
    writeFile(name, GetParam().make(linesOf(readFile(good))));
    RV8DataClass d;
    d.eSetRamValue(2, 0x00, true);  // a flag that must survive
    d.eSetRamValue(100, 0x77, false);
    // The bad record may come after good ones, so a load that stored registers while still reading
    // would leave a half-changed image; these copies catch that.
    const Image before = imageOf(d);
    const Image flags = flagsOf(d);
    EXPECT_EQ(d.eLoadParam(name.c_str()), GetParam().result);
    EXPECT_EQ(imageOf(d), before);
    EXPECT_EQ(flagsOf(d), flags);
}

INSTANTIATE_TEST_SUITE_P(Cases, RV8ParamFileBad, ::testing::ValuesIn(kBadParamFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RV8ParamFile, FileSystemFailures) {
    TempFolder dir;
    RV8DataClass d;
    EXPECT_EQ(d.eLoadParam(dir.file("missing.hex").c_str()), eRV8_FILE_NOT_FOUND);
    EXPECT_EQ(d.eLoadParam(nullptr), eRV8_FILE_NOT_FOUND);
    EXPECT_EQ(d.eSaveParam(dir.file("no/such/folder.hex").c_str()), eRV8_FILE_PERMISSION);
    EXPECT_EQ(d.eSaveParam(nullptr), eRV8_FILE_PERMISSION);
    // A failed save leaves the old file and no temporary.
    const std::string name = dir.file("keep.hex");
    writeFile(name, "old");
    // A directory in the place of the temporary file makes writing there fail, while the target
    // itself could still be written. The save has to go through that name and touch the target
    // last.
    std::filesystem::create_directory(name + ".tmp~");
    EXPECT_EQ(d.eSaveParam(name.c_str()), eRV8_FILE_PERMISSION);
    EXPECT_EQ(readFile(name), "old");
}

// ---- Register file ----------------------------------------------------------------------------

TEST(RV8RegisterFile, SavesMergesAndLoadsTheGoldenFiles) {
    TempFolder dir;
    const std::string name = dir.file("registers.hex");
    const std::uint32_t three[] = {1, 2, 3};
    std::uint32_t count = 3;
    ASSERT_EQ(RV8DataClass::eSaveRegister(name.c_str(), 20, &count, three), eRV8_OK);
    EXPECT_EQ(readFile(name), readFile(kData + "/registers_20_3.hex"));
    expectSrecAccepts(name, kData + "/registers_20_3.hex");

    const std::uint32_t two[] = {1, 0x102};  // only the low byte goes into the file
    count = 2;
    // The file exists by now, so this save adds registers 0 and 1 and keeps 20 to 22.
    ASSERT_EQ(RV8DataClass::eSaveRegister(name.c_str(), 0, &count, two), eRV8_OK);
    EXPECT_EQ(readFile(name), readFile(kData + "/registers_merged.hex"));
    expectSrecAccepts(name, kData + "/registers_merged.hex");

    // 20..25: three present, *count reduced, result 0.
    std::uint32_t values[6] = {};
    count = 6;
    // Six are asked for from 20 on, but only 20, 21 and 22 are in the file. The caller learns this
    // from the count alone, as the result stays eRV8_OK.
    EXPECT_EQ(RV8DataClass::eLoadRegister(name.c_str(), 20, &count, values, false), eRV8_OK);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(values[0], 1u);
    EXPECT_EQ(values[2], 3u);
    count = 2;
    // A start far beyond the registers of the file is no error when loading; a save with the same
    // start is refused.
    EXPECT_EQ(RV8DataClass::eLoadRegister(name.c_str(), 0xFFFFFFFFu, &count, values, false), eRV8_OK);
    EXPECT_EQ(count, 0u);
}

TEST(RV8RegisterFile, AMergeKeepsRegistersPastAGapAndRefusesAnUnreadableFile) {
    TempFolder dir;
    const std::string name = dir.file("gap.hex");
    // Block 0 missing: 16..17 present.
    writeFile(name, ":02001000AABB89\n:00000001FF\n");
    const std::uint32_t one[] = {0x42};
    std::uint32_t count = 1;
    // The old registers are read before the file is written anew. The hole in front of them is
    // closed with filler, which is why all 18 are present afterwards and register 0 reads 0xFF.
    ASSERT_EQ(RV8DataClass::eSaveRegister(name.c_str(), 1, &count, one), eRV8_OK);
    std::uint32_t values[18] = {};
    count = 18;
    EXPECT_EQ(RV8DataClass::eLoadRegister(name.c_str(), 0, &count, values, false), eRV8_OK);
    EXPECT_EQ(count, 18u);
    EXPECT_EQ(values[0], 0xFFu);
    EXPECT_EQ(values[1], 0x42u);
    EXPECT_EQ(values[16], 0xAAu);
    EXPECT_EQ(values[17], 0xBBu);

    const std::string bad = dir.file("bad.hex");
    writeFile(bad, "not a register file\n");
    count = 1;
    EXPECT_EQ(RV8DataClass::eSaveRegister(bad.c_str(), 0, &count, one), eRV8_INVALID_FILE);
    EXPECT_EQ(readFile(bad), "not a register file\n");
}

TEST(RV8RegisterFile, BoundsAndArguments) {
    TempFolder dir;
    const std::string name = dir.file("r.hex");
    const std::uint32_t one[] = {1};
    std::uint32_t count = 1;
    // 9999 is the highest register: 9999 + 1 = 10000 is allowed, 9999 + 2 is not.
    EXPECT_EQ(RV8DataClass::eSaveRegister(name.c_str(), 9999, &count, one), eRV8_OK);
    count = 2;
    EXPECT_EQ(RV8DataClass::eSaveRegister(name.c_str(), 9999, &count, one), eRV8_INVALID_ADDRESS);
    // In 32 bits 0xFFFFFFFF + 1 would be 0 and pass for a small address.
    count = 1;
    // start + count computed without wrapping
    EXPECT_EQ(RV8DataClass::eSaveRegister(name.c_str(), 0xFFFFFFFFu, &count, one), eRV8_INVALID_ADDRESS);
    EXPECT_EQ(RV8DataClass::eSaveRegister(name.c_str(), 0, nullptr, one), eRV8_INVALID_VALUE);
    EXPECT_EQ(RV8DataClass::eSaveRegister(name.c_str(), 0, &count, nullptr), eRV8_INVALID_VALUE);
    EXPECT_EQ(RV8DataClass::eSaveRegister(nullptr, 0, &count, one), eRV8_FILE_PERMISSION);
    EXPECT_EQ(RV8DataClass::eSaveRegister(dir.file("no/such/folder.hex").c_str(), 0, &count, one),
              eRV8_FILE_PERMISSION);
    std::uint32_t v = 0;
    EXPECT_EQ(RV8DataClass::eLoadRegister(nullptr, 0, &count, &v, false), eRV8_FILE_NOT_FOUND);
    EXPECT_EQ(RV8DataClass::eLoadRegister(name.c_str(), 0, nullptr, &v, false), eRV8_INVALID_VALUE);
    EXPECT_EQ(RV8DataClass::eLoadRegister(name.c_str(), 0, &count, nullptr, false), eRV8_INVALID_VALUE);
    count = 5;
    EXPECT_EQ(RV8DataClass::eLoadRegister(dir.file("missing.hex").c_str(), 0, &count, &v, false),
              eRV8_FILE_NOT_FOUND);
    // A file that is not there leaves the count as it was, whereas a badly formed one sets it to
    // 0.
    EXPECT_EQ(count, 5u);
}

struct BadRegisterFile {
    const char* name;
    const char* text;
};

// ":03000000010203F7" is a good record of registers 0..2.
const BadRegisterFile kBadRegisterFiles[] = {
    {"EndRecordOnly", ":00000001FF\r\n"},
    {"FirstLineTooShort", ":0000\r\n"},
    {"SevenCharactersThenEnd", ":03000\r\n:00000001FF\r\n"},
    {"ChecksumChanged", ":0300000001020300\r\n:00000001FF\r\n"},
    {"RecordType01", ":03000001010203F6\r\n:00000001FF\r\n"},
    {"NoEndRecord", ":03000000010203F7\r\n"},
    {"RecordAt10000", ":01271000AB1D\r\n:00000001FF\r\n"},
};

// The rows for type 01 and address 10000 have matching checksums, F6 and 1D, so the type and the
// address are what is refused. Here address 10000 is a format error, unlike in the parameter file.
class RV8RegisterFileBad : public ::testing::TestWithParam<BadRegisterFile> {};

TEST_P(RV8RegisterFileBad, IsAFormatErrorWithCountZero) {
    TempFolder dir;
    const std::string name = dir.file("bad.hex");
    writeFile(name, GetParam().text);
    std::uint32_t values[4] = {9, 9, 9, 9};
    std::uint32_t count = 3;
    EXPECT_EQ(RV8DataClass::eLoadRegister(name.c_str(), 0, &count, values, false), eRV8_INVALID_FILE);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(values[0], 9u);  // nothing delivered
    // A save refuses to replace it, and leaves it byte for byte.
    count = 1;
    EXPECT_EQ(RV8DataClass::eSaveRegister(name.c_str(), 0, &count, values), eRV8_INVALID_FILE);
    EXPECT_EQ(readFile(name), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, RV8RegisterFileBad, ::testing::ValuesIn(kBadRegisterFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RV8RegisterFile, LineEndsAndGapsLoad) {
    TempFolder dir;
    // A line over 255 characters leaves the rest of the file unreadable.
    const std::string longLine = dir.file("long.hex");
    // 17 characters of a good record and 240 blanks make 257, two over the limit.
    writeFile(longLine, ":03000000010203F7" + std::string(240, ' ') + "\r\n:00000001FF\r\n");
    std::uint32_t few[3] = {};
    std::uint32_t n = 3;
    EXPECT_EQ(RV8DataClass::eLoadRegister(longLine.c_str(), 0, &n, few, false), eRV8_INVALID_FILE);
    EXPECT_EQ(n, 0u);

    for (const char* end : {"\r\n", "\n"}) {
        const std::string name = dir.file("e.hex");
        writeFile(name,
                  std::string(":03000000010203F7") + end + ":02002000AABB79" + end + ":00000001FF" + end);
        std::uint32_t values[3] = {};
        std::uint32_t count = 3;
        EXPECT_EQ(RV8DataClass::eLoadRegister(name.c_str(), 0, &count, values, false), eRV8_OK);
        EXPECT_EQ(count, 3u);
        EXPECT_EQ(values[2], 3u);
        // Block 1 is missing: absent, *count 0 and result 0.
        count = 2;
        EXPECT_EQ(RV8DataClass::eLoadRegister(name.c_str(), 16, &count, values, false), eRV8_OK);
        EXPECT_EQ(count, 0u);
        count = 2;
        // The gap does not end the reading: registers 32 and 33 behind it are found, holding AA
        // and BB.
        EXPECT_EQ(RV8DataClass::eLoadRegister(name.c_str(), 32, &count, values, false), eRV8_OK);
        EXPECT_EQ(count, 2u);
        EXPECT_EQ(values[1], 0xBBu);
    }
}

}  // namespace
