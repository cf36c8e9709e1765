#include "library/gx_family/gx_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/srecord.h"
#include "support/temp_folder.h"
#include "support/tree_path.h"

namespace {

using test_support::readFile;
using test_support::TempFolder;
using test_support::writeFile;

const std::string kData = test_support::treePath(GX_FILES_TEST_DATA_DIR);
// The last field is the revision assumed for a file that does not name one, as the header cases
// below show; the version is what the "#DLL:" line carries.
const gx::ParamFileIdentity kGx29{"Vt-GX29", "1.7.3", 0x7123};

/// A register image with the shape of the GX data classes and two rules: word 0x000C must be
/// below 16 (corrected to its low four bits, 21), and optionally bit 11 of word 0x0008 must be
/// set (21).
class TestImage {
public:
    std::array<std::uint16_t, gx::kImageWords> words{};
    std::array<int, gx::kImageWords> corrected{};
    std::uint32_t revision = 0x9041;
    bool word8Rule = false;

    // Follows the order the rules depend on: check the address, merge a single byte into its word,
    // then apply the rules to the whole word. A corrected word is stored as well as reported.
    int SetRegisterWord(std::uint32_t address, std::uint16_t value, bool byteMode) {
        // Byte mode may use odd addresses, word mode may not. The upper limit holds for both.
        if (address >= gx::kImageBytes || (!byteMode && address % 2 != 0)) {
            return 6;
        }
        const std::uint32_t i = address / 2;
        if (byteMode) {
            // The even address is the high byte. With 0x1234 stored, 0xAB at the even address
            // gives 0xAB34 and at the odd one 0x12AB. Each byte is stored at once, unlike in
            // GX39DataClass, which holds the first one back.
            value = address % 2 == 0 ? static_cast<std::uint16_t>((value & 0xFF) << 8 | (words[i] & 0xFF))
                                     : static_cast<std::uint16_t>((words[i] & 0xFF00) | (value & 0xFF));
        }
        corrected[i] = 0;
        int result = 0;
        // The value 0x0013 becomes 0x0003 with result 21 and a mark, while 15 passes unchanged.
        if (i == 0x000C / 2 && value >= 16) {
            value &= 0xF;
            corrected[i] = 1;
            result = 21;
        }
        if (i == 0x0008 / 2 && word8Rule && (value & 0x0800) == 0) {
            value |= 0x0800;
            result = 21;
        }
        words[i] = value;
        return result;
    }
    // An address past the image is not answered with a code here: at() throws std::out_of_range.
    int GetRegisterWord(std::uint32_t address, std::uint16_t* value) const {
        *value = words.at(address / 2);
        return 0;
    }
    int GetUsedRevision(std::uint32_t* r) const {
        *r = revision;
        return 0;
    }
    // Compares the words, the correction marks, the revision and the rule switch, so an equality
    // check after a refused load covers more than the register values.
    bool operator==(const TestImage&) const = default;
};

/// The image of the golden file: word a holds a × 0x0123 + 0x4567, word 0x000C holds 5.
TestImage goldenImage() {
    TestImage image;
    for (std::uint32_t a = 0; a < gx::kImageBytes; a += 2) {
        // Word 0x000C is set apart because the formula would give 0x530B there, which its rule
        // would cut. The cast keeps the low 16 bits where the product grows larger.
        image.words[a / 2] = a == 0x000C ? 5 : static_cast<std::uint16_t>(a * 0x0123 + 0x4567);
    }
    return image;
}

// Splits at CR LF and expects that ending after each line, the last one included. join puts the
// same text together again.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t end = text.find("\r\n", pos);
        out.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return out;
}

// Adds the ending after each line, also the last. Passing "\n" makes a file with line feeds alone.
std::string join(const std::vector<std::string>& ls, const char* end = "\r\n") {
    std::string out;
    for (const auto& l : ls) {
        out += l + end;
    }
    return out;
}

// A record line with its checksum put right.
std::string withChecksum(const std::string& record) {
    std::string r = record;
    unsigned sum = 0;
    // Adds up the byte pairs after the colon and leaves out the last pair, the old checksum. That
    // pair must be there, but its digits do not matter, so callers append "00".
    for (std::size_t pos = 1; pos + 2 < r.size(); pos += 2) {
        sum += static_cast<unsigned>(std::stoul(r.substr(pos, 2), nullptr, 16));
    }
    char cs[3];
    // For :04001500 with data 10 11 12 13 the sum is 0x5F and the checksum 0xA1. The outer mask
    // turns 0x100 into 00 when the low byte of the sum is zero.
    std::snprintf(cs, sizeof cs, "%02x", (0x100 - (sum & 0xFF)) & 0xFF);
    r.replace(r.size() - 2, 2, cs);
    return r;
}

// A data record with byte `byteIndex` replaced by `digits`, with its checksum.
std::string recordWithByte(const std::string& record, std::size_t byteIndex, const std::string& digits) {
    std::string r = record;
    // Nine characters stand before the data: the colon, two digits of count, four of address and
    // two of type. Byte 13 therefore starts at position 35.
    r.replace(9 + 2 * byteIndex, 2, digits);
    return withChecksum(r);
}

TEST(GxParamFile, WritesTheGoldenFile) {
    TempFolder dir;
    const std::string name = dir.file("params.hex");
    EXPECT_EQ(gx::SaveParams(goldenImage(), kGx29, name.c_str(), "Saved by the file test"), 0);
    // Compares the files byte for byte, so digit case, line ends and the order of the header lines
    // are fixed too.
    EXPECT_EQ(readFile(name), readFile(kData + "/gx29_params_9041.hex"));

    // No comment line for a null or empty comment; a revision below 0x10 has two digits.
    TestImage small = goldenImage();
    small.revision = 0x7;
    EXPECT_EQ(gx::SaveParams(small, kGx29, name.c_str(), ""), 0);
    const auto saved = lines(readFile(name));
    // The 0x4100 bytes of the image make 1040 records of 16; the end record and three header lines
    // bring it to 1044.
    ASSERT_EQ(saved.size(), 1044u);
    EXPECT_EQ(saved[1042], "#REVISION: 0x07");
    EXPECT_EQ(saved[1043], "#DLL: 1.7.3");
}

TEST(GxParamFile, LoadsWithTheRevisionResult) {
    TempFolder dir;
    const std::string name = dir.file("params.hex");
    ASSERT_EQ(gx::SaveParams(goldenImage(), kGx29, name.c_str(), nullptr), 0);
    struct Case {
        std::uint32_t inUse;
        int result;
    };
    // Result 24 only warns that the file was saved for another revision: the words are loaded all
    // the same. Having 0x7123 in use changes nothing here, because the file names its own
    // revision.
    for (const Case c : {Case{0x9041, 0}, Case{0x9121, 24}, Case{0x7123, 24}}) {
        TestImage image;
        image.revision = c.inUse;
        EXPECT_EQ(gx::LoadParams(image, kGx29, name.c_str(), nullptr), c.result) << std::hex << c.inUse;
        EXPECT_EQ(image.words, goldenImage().words);
    }
}

// Edits of the golden file and what they give: the result, and whether the image was taken.
TEST(GxParamFile, EdgeCasesOfTheRecordsAndTheHeader) {
    const auto golden = lines(readFile(kData + "/gx29_params_9041.hex"));
    // Works on a copy of the golden lines, so the cases do not build on each other's changes.
    auto edit = [&](auto change) {
        auto ls = golden;
        change(ls);
        return ls;
    };
    auto without = [](std::vector<std::string>& ls, std::size_t i) {
        ls.erase(ls.begin() + static_cast<long>(i));
    };
    struct Case {
        const char* what;
        std::vector<std::string> file;
        std::uint32_t inUse;
        int result;
    };
    const Case cases[] = {
        {"same revision", golden, 0x9041, 0},
        {"no revision line, 0x7123 in use", edit([&](auto& ls) { without(ls, 1042); }), 0x7123, 0},
        {"no revision line, 0x9041 in use", edit([&](auto& ls) { without(ls, 1042); }), 0x9041, 24},
        {"revision line 0xFF", edit([](auto& ls) { ls[1042] = "#REVISION: 0xFF"; }), 0x7123, 0},
        {"two revision lines, the later counts",
         edit([](auto& ls) { ls.insert(ls.begin() + 1042, "#REVISION: 0x9121"); }), 0x9041, 0},
        {"header stops at a short line", edit([](auto& ls) {
             ls[1042] = "#REVISION: 0x9121";
             // The empty line lands right behind the end record, so the revision line after it is
             // not reached and 0x7123 is assumed. Had 0x9121 been read, the result would be 24.
             ls.insert(ls.begin() + 1041, "");
         }),
         0x7123, 0},
        {"last data record at 0x40E0", edit([&](auto& ls) { without(ls, 1039); }), 0x9041, 10},
        {"checksum off by one", edit([](auto& ls) { ls[3].back() = ls[3].back() == '0' ? '1' : '0'; }),
         0x9041, 10},
        {"refused byte at 0x000D", edit([](auto& ls) { ls[0] = recordWithByte(ls[0], 13, "13"); }), 0x9041,
         7},
        {"record not at a multiple of 16",
         edit([](auto& ls) { ls[2] = withChecksum(":10002100" + ls[2].substr(9, 32) + "00"); }), 0x9041, 10},
        {"record running past the image",
         edit([](auto& ls) { ls[1039] = withChecksum(ls[1039].replace(1, 2, "12").insert(41, "0000")); }),
         0x9041, 10},
        {"repeated record", edit([](auto& ls) { ls.insert(ls.begin() + 2, ls[1]); }), 0x9041, 10},
        {"end record before the last data record", edit([](auto& ls) { ls[500] = ":00000001FF"; }), 0x9041,
         10},
        {"record type 01", edit([](auto& ls) { ls[4][8] = '1'; }), 0x9041, 10},
        {"line without colon", edit([](auto& ls) { ls[4][0] = ';'; }), 0x9041, 10},
        {"even line length", edit([](auto& ls) { ls[4] += "0"; }), 0x9041, 10},
        {"missing data byte", edit([](auto& ls) { ls[4] = ls[4].substr(0, 39); }), 0x9041, 10},
    };
    TempFolder dir;
    const std::string name = dir.file("params.hex");
    for (const Case& c : cases) {
        writeFile(name, join(c.file));
        TestImage image;
        // Gives address 0x000E a value that differs from the golden 0x5551, so a loaded image and
        // an untouched one can be told apart.
        image.words[7] = 0x1357;
        image.revision = c.inUse;
        const TestImage before = image;
        // The case with byte 13 at 0x000D makes word 0x000C equal to 0x0013. The image answers
        // that with 21, which the load turns into 7 instead of accepting the corrected value.
        EXPECT_EQ(gx::LoadParams(image, kGx29, name.c_str(), nullptr), c.result) << c.what;
        if (c.result == 0 || c.result == 24) {
            EXPECT_EQ(image.words, goldenImage().words) << c.what;
        } else {
            // A refused load must leave nothing behind, neither words from the records before the
            // bad one nor correction marks.
            EXPECT_EQ(image, before) << c.what;
        }
    }
}

TEST(GxParamFile, SkippedRecordsReadAsZerosAndWord8MayBeCorrected) {
    auto ls = lines(readFile(kData + "/gx29_params_9041.hex"));
    // Removes a record from the middle without renumbering the others, which leaves a gap in the
    // addresses. Unlike a repeated record, a gap is allowed.
    ls.erase(ls.begin() + 2);                // the record at 0x0020
    ls[0] = recordWithByte(ls[0], 8, "00");  // word 0x0008 := 0x00xx, bit 11 clear
    TempFolder dir;
    const std::string name = dir.file("params.hex");
    writeFile(name, join(ls, "\n"));  // line feeds alone
    TestImage image;
    image.word8Rule = true;
    // Starts from 0xFFFF so that the 0 expected below can only come from the load.
    image.words[0x20 / 2] = 0xFFFF;
    // The image reports 21 for word 0x0008, yet the load returns 0: a correction is tolerated in
    // this word, whereas one in word 0x000C makes the load fail with 7.
    ASSERT_EQ(gx::LoadParams(image, kGx29, name.c_str(), nullptr), 0);
    EXPECT_EQ(image.words[0x20 / 2], 0);
    EXPECT_EQ(image.words[0x2E / 2], 0);
    // 0x0020 and 0x002E are the first and last words of the missing record; 0x0030 shows that the
    // next record still lands at its own address.
    EXPECT_EQ(image.words[0x30 / 2], goldenImage().words[0x30 / 2]);
    // Clearing the high byte turns the golden 0x4E7F into 0x007F, and the rule then sets bit 11,
    // which gives 0x087F.
    EXPECT_EQ(image.words[0x0008 / 2] & 0x0800, 0x0800);
}

// Record k stands at byte address 16·k whatever its byte count, and writes the bytes it carries.
TEST(GxParamFile, ARecordWritesTheBytesItCarries) {
    auto ls = lines(readFile(kData + "/gx29_params_9041.hex"));
    // Thirty digits are 15 bytes, so the record ends after the high byte of word 0x002E.
    ls[2] = withChecksum(":0f002000" + ls[2].substr(9, 30) + "00");  // 15 bytes at 0x0020
    ls[3] = ":00003000d0";                                           // none at 0x0030
    TempFolder dir;
    const std::string name = dir.file("params.hex");
    writeFile(name, join(ls));
    TestImage image;
    // Fills the words of both shortened records with a pattern, so bytes the load does not write
    // can be recognised.
    std::fill(image.words.begin() + 0x20 / 2, image.words.begin() + 0x40 / 2, 0xEEEE);
    ASSERT_EQ(gx::LoadParams(image, kGx29, name.c_str(), nullptr), 0);
    const TestImage golden = goldenImage();
    for (std::uint32_t a = 0; a < gx::kImageBytes; a += 2) {
        // Word 0x002E takes its high byte from the record and keeps the low one: 0x79B1 in the
        // golden image becomes 0x79EE. The empty record leaves its eight words alone, while a
        // record missing altogether reads as zeros.
        const std::uint16_t expected = a == 0x2E               ? (golden.words[a / 2] & 0xFF00) | 0x00EE
                                       : a >= 0x30 && a < 0x40 ? 0xEEEE
                                                               : golden.words[a / 2];
        ASSERT_EQ(image.words[a / 2], expected) << std::hex << a;
    }
}

TEST(GxParamFile, HandsBackTheLastAnnotationBounded) {
    auto ls = lines(readFile(kData + "/gx29_params_9041.hex"));
    ls.insert(ls.begin(), "#AN first note");
    const std::string longNote = "#AN" + std::string(300, 'x');
    ls.push_back(longNote);
    TempFolder dir;
    const std::string name = dir.file("params.hex");
    // The header pass reads the first line and stops at none shorter than 2 characters; the data
    // pass must not see the annotation in front of the records.
    writeFile(name, join(ls));
    TestImage image;
    // Eight characters more than the stated size, filled with '?', show whether the load writes
    // past its limit.
    char text[gx::kAnnotationSize + 8];
    std::fill(std::begin(text), std::end(text), '?');
    // An annotation in front of the records is a format error, although the same kind of line is
    // accepted after the end record.
    EXPECT_EQ(gx::LoadParams(image, kGx29, name.c_str(), text), 10);

    ls.erase(ls.begin());
    // Goes in before the long note, so the file now holds two annotations and the long one is the
    // last.
    ls.insert(ls.end() - 1, "#AN second note");
    writeFile(name, join(ls));
    ASSERT_EQ(gx::LoadParams(image, kGx29, name.c_str(), text), 0);
    // The note has 303 characters; 255 of them are handed back, followed by the terminating zero.
    // The '?' at index kAnnotationSize must survive.
    EXPECT_EQ(std::string(text), longNote.substr(0, 255));
    EXPECT_EQ(text[gx::kAnnotationSize], '?');

    // With the long note gone the second note is the last, and it comes back whole, its "#AN"
    // included.
    ls.pop_back();
    writeFile(name, join(ls));
    ASSERT_EQ(gx::LoadParams(image, kGx29, name.c_str(), text), 0);
    EXPECT_STREQ(text, "#AN second note");
}

TEST(GxParamFile, MissingFilesAndFailedSaves) {
    TempFolder dir;
    TestImage image = goldenImage();
    const TestImage before = image;
    // A file that cannot be opened gives 9 on loading, and so do a null name, an empty name and a
    // folder. The same kinds of failure on saving give 20.
    EXPECT_EQ(gx::LoadParams(image, kGx29, dir.file("none.hex").c_str(), nullptr), 9);
    EXPECT_EQ(gx::LoadParams(image, kGx29, nullptr, nullptr), 9);
    EXPECT_EQ(gx::LoadParams(image, kGx29, "", nullptr), 9);
    EXPECT_EQ(gx::LoadParams(image, kGx29, dir.path().c_str(), nullptr), 9);
    EXPECT_EQ(image, before);
    EXPECT_EQ(gx::SaveParams(image, kGx29, nullptr, nullptr), 20);
    EXPECT_EQ(gx::SaveParams(image, kGx29, "", nullptr), 20);
    EXPECT_EQ(gx::SaveParams(image, kGx29, dir.file("no/such/folder.hex").c_str(), nullptr), 20);
    // A save that cannot replace what is there leaves it as it was.
    const std::string blocked = dir.file("blocked");
    // A folder with a file in it stands where the save wants to put its own file, so the target
    // cannot be replaced.
    std::filesystem::create_directory(blocked);
    writeFile(blocked + "/old.hex", "old");
    EXPECT_EQ(gx::SaveParams(image, kGx29, blocked.c_str(), nullptr), 20);
    // Zero bytes with a null pointer is a valid request, as a later test shows, so the 20 comes
    // from the path.
    EXPECT_EQ(gx::SaveRegisterEx(blocked.c_str(), 0, 0, nullptr), 20);
    EXPECT_EQ(readFile(blocked + "/old.hex"), "old");
}

// ---- Register files -------------------------------------------------------------------------------

std::vector<std::int32_t> sequence(std::size_t n, int start) {
    std::vector<std::int32_t> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Wraps at a byte: counting on from 0xFF gives 0x00, so the values fit what a register
        // file can hold.
        v[i] = static_cast<std::int32_t>((start + static_cast<int>(i)) & 0xFF);
    }
    return v;
}

TEST(GxRegisterFile, SaveRegisterStartsFromAnFfMap) {
    TempFolder dir;
    const std::string name = dir.file("regs.hex");
    const std::uint32_t one = 1;
    const std::int32_t value = 0x1AB;  // only the low byte counts
    ASSERT_EQ(gx::SaveRegister(name.c_str(), 0x10, &one, &value), 0);
    // Bytes below the first address are written as FF when there is no old file. The second record
    // sums to 0xBC, hence its checksum 44; in the first the sum is 0x1000, whose low byte is zero,
    // hence 00.
    EXPECT_EQ(readFile(name), ":10000000" + std::string(32, 'F') + "00\r\n:01001000AB44\r\n:00000001FF\r\n");
}

TEST(GxRegisterFile, SaveRegisterMergesIntoTheOldFile) {
    TempFolder dir;
    const std::string name = dir.file("regs.hex");
    // Puts 0x40 to 0x6F at addresses 0 to 0x2F, so the save below lands in the middle of existing
    // data.
    const auto old = sequence(0x30, 0x40);
    ASSERT_EQ(gx::SaveRegisterEx(name.c_str(), 0, 0x30, old.data()), 0);
    const std::uint32_t two = 2;
    const std::int32_t values[] = {0xA1, 0xA2};
    ASSERT_EQ(gx::SaveRegister(name.c_str(), 0x10, &two, values), 0);
    // `present` has one element more than the count asked for, which shows a write beyond it.
    std::vector<std::int32_t> back(0x12, -1), present(0x13, -1);
    ASSERT_EQ(gx::LoadRegisterEx(name.c_str(), 0x12, back.data(), present.data()), 0);
    for (std::size_t i = 0; i < 0x12; ++i) {
        EXPECT_EQ(back[i], i < 0x10 ? old[i] : values[i - 0x10]) << i;
        EXPECT_EQ(present[i], 1);
    }
    EXPECT_EQ(present[0x12], -1);  // beyond the count: not written
    // The old file's bytes after the range are kept.
    std::uint32_t tail = 0x1E;
    // 0x1E bytes from 0x12 on reach exactly the old file's last byte at 0x2F, which must still be
    // 0x6F.
    std::vector<std::int32_t> rest(tail, -1);
    ASSERT_EQ(gx::LoadRegister(name.c_str(), 0x12, &tail, rest.data()), 0);
    EXPECT_EQ(rest.back(), old[0x2F]);

    // A malformed old file is left as it is.
    writeFile(name, ":10000000FFFF\r\n:00000001FF\r\n");
    // The old file has to be read before it can be merged, and its record announces 16 bytes but
    // carries fewer. The save therefore fails with 10 before anything is written.
    EXPECT_EQ(gx::SaveRegister(name.c_str(), 0x10, &two, values), 10);
    EXPECT_EQ(readFile(name), ":10000000FFFF\r\n:00000001FF\r\n");
}

TEST(GxRegisterFile, SaveRegisterExWritesRecordsFromTheFirstAddress) {
    TempFolder dir;
    const std::string name = dir.file("regs.hex");
    const auto values = sequence(20, 0);
    ASSERT_EQ(gx::SaveRegisterEx(name.c_str(), 5, 20, values.data()), 0);
    const auto ls = lines(readFile(name));
    ASSERT_EQ(ls.size(), 3u);
    // The records count from the first address and are not aligned to 16: twenty bytes from 5 make
    // 16 at 0x0005 and 4 at 0x0015. No FF bytes are put in front, unlike with SaveRegister.
    EXPECT_EQ(ls[0].substr(0, 9), ":10000500");
    EXPECT_EQ(ls[1], ":0400150010111213A1");
    // With a count of 0 the null pointer is accepted. The file is replaced and not merged, so only
    // the end record remains.
    EXPECT_EQ(gx::SaveRegisterEx(name.c_str(), 0, 0, nullptr), 0);
    EXPECT_EQ(readFile(name), ":00000001FF\r\n");
}

TEST(GxRegisterFile, LoadRegisterReportsAbsentBytes) {
    TempFolder dir;
    const std::string name = dir.file("regs.hex");
    writeFile(name, ":020010000102EB\n:00000001FF\n");  // line feeds alone
    std::uint32_t count = 4;
    std::vector<std::int32_t> values(4, -1);
    // Two of the four bytes asked for are in the file. They are delivered, the count is lowered to
    // 2, the result is 6, and the other elements keep their -1.
    EXPECT_EQ(gx::LoadRegister(name.c_str(), 0x10, &count, values.data()), 6);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(values, (std::vector<std::int32_t>{1, 2, -1, -1}));

    // Records at any forward address; the bytes passed over are absent.
    writeFile(name, ":0200030001FA00\r\n:01000600AA4F\r\n:00000001FF\r\n");
    // The records cover 3 to 4 and 6. LoadRegisterEx reports the gaps as 0 in `present` and still
    // returns 0, and it leaves the values of absent bytes untouched.
    std::vector<std::int32_t> ex(8, -1), present(8, -1);
    ASSERT_EQ(gx::LoadRegisterEx(name.c_str(), 8, ex.data(), present.data()), 0);
    EXPECT_EQ(present, (std::vector<std::int32_t>{0, 0, 0, 1, 1, 0, 1, 0}));
    EXPECT_EQ(ex, (std::vector<std::int32_t>{-1, -1, -1, 0x01, 0xFA, -1, 0xAA, -1}));
}

TEST(GxRegisterFile, MalformedFilesGiveFormatWithCountZero) {
    // A valid record on its own, so the first case fails only because the end record is missing.
    const std::string ok = ":020010000102EB\r\n";
    struct Case {
        const char* what;
        std::string text;
    };
    // Addresses may skip forward but not go back or overlap. In the last case 0x4E1F is 19999, so
    // its second byte would fall on 20000, one past the limit.
    const Case cases[] = {
        {"no end record", ok},
        {"empty file", ""},
        {"backward record", ":020012000102E9\r\n" + ok + ":00000001FF\r\n"},
        {"overlapping record", ":020010000102EB\r\n:020011000102EA\r\n:00000001FF\r\n"},
        {"bad checksum", ":020010000102EC\r\n:00000001FF\r\n"},
        {"record type 02", ":020010020102E9\r\n:00000001FF\r\n"},
        {"no colon", ";020010000102EB\r\n:00000001FF\r\n"},
        {"reaching byte 20000", ":024E1F0001028E\r\n:00000001FF\r\n"},
    };
    TempFolder dir;
    const std::string name = dir.file("regs.hex");
    for (const Case& c : cases) {
        writeFile(name, c.text);
        std::uint32_t count = 2;
        std::int32_t values[2] = {};
        EXPECT_EQ(gx::LoadRegister(name.c_str(), 0x10, &count, values), 10) << c.what;
        // On a format error the count is set to 0, even where valid records stood before the bad
        // one.
        EXPECT_EQ(count, 0u) << c.what;
        std::int32_t present[2] = {};
        EXPECT_EQ(gx::LoadRegisterEx(name.c_str(), 2, values, present), 10) << c.what;
    }
}

TEST(GxRegisterFile, BoundsAndArguments) {
    TempFolder dir;
    const std::string name = dir.file("regs.hex");
    const auto values = sequence(2, 7);
    std::uint32_t one = 1, two = 2;
    // SaveRegister covers addresses 0 to 9999: two bytes from 9999 are one too many, one byte just
    // fits. The refusal comes before a file is created.
    EXPECT_EQ(gx::SaveRegister(name.c_str(), 9999, &two, values.data()), 6);
    EXPECT_FALSE(std::filesystem::exists(name));
    EXPECT_EQ(gx::SaveRegister(name.c_str(), 9999, &one, values.data()), 0);
    // SaveRegisterEx reaches twice as far, up to 19999, with the same check on the last byte.
    EXPECT_EQ(gx::SaveRegisterEx(name.c_str(), 19999, 2, values.data()), 6);
    ASSERT_EQ(gx::SaveRegisterEx(name.c_str(), 19999, 1, values.data()), 0);
    // Bytes from 20000 on are absent.
    std::vector<std::int32_t> out(2, -1);
    EXPECT_EQ(gx::LoadRegister(name.c_str(), 19999, &two, out.data()), 6);
    EXPECT_EQ(two, 1u);
    EXPECT_EQ(out[0], 7);
    // Asks for two bytes more than a file can hold. LoadRegisterEx takes this as 20000 and 20001
    // being absent and not as an error, where LoadRegister returns 6.
    std::vector<std::int32_t> ex(20002, -1), present(20002, -1);
    ASSERT_EQ(gx::LoadRegisterEx(name.c_str(), 20002, ex.data(), present.data()), 0);
    EXPECT_EQ(present[19999], 1);
    EXPECT_EQ(present[20000], 0);
    EXPECT_EQ(present[20001], 0);
    EXPECT_EQ(ex[20001], -1);

    // A null pointer for data that is needed gives 5, while a bad file name gives 20 on saving and
    // 9 on loading.
    EXPECT_EQ(gx::SaveRegister(name.c_str(), 0, nullptr, values.data()), 5);
    EXPECT_EQ(gx::SaveRegister(name.c_str(), 0, &one, nullptr), 5);
    EXPECT_EQ(gx::SaveRegisterEx(name.c_str(), 0, 1, nullptr), 5);
    EXPECT_EQ(gx::LoadRegister(name.c_str(), 0, nullptr, out.data()), 5);
    EXPECT_EQ(gx::LoadRegister(name.c_str(), 0, &one, nullptr), 5);
    EXPECT_EQ(gx::LoadRegisterEx(name.c_str(), 1, nullptr, present.data()), 5);
    EXPECT_EQ(gx::LoadRegisterEx(name.c_str(), 1, ex.data(), nullptr), 5);
    EXPECT_EQ(gx::SaveRegister(nullptr, 0, &one, values.data()), 20);
    EXPECT_EQ(gx::SaveRegisterEx("", 0, 1, values.data()), 20);
    EXPECT_EQ(gx::LoadRegister(nullptr, 0, &one, out.data()), 9);
    EXPECT_EQ(gx::LoadRegisterEx(dir.file("none.hex").c_str(), 1, ex.data(), present.data()), 9);
    EXPECT_EQ(gx::SaveRegisterEx(dir.file("no/such/folder.hex").c_str(), 0, 1, values.data()), 20);
}

// ---- The files as Intel HEX, read by srecord --------------------------------------------------

TEST(GxFilesAsIntelHex, SrecordReadsTheSameBytes) {
    // The comparison needs an outside program, so the test is skipped, not failed, where that is
    // not installed.
    if (!test_support::srecordAvailable()) {
        GTEST_SKIP() << "srecord not installed";
    }
    using test_support::runQuiet;
    TempFolder dir;
    // The parameter file up to its end record against the image bytes.
    const std::string params = dir.file("params.hex");
    ASSERT_EQ(gx::SaveParams(goldenImage(), kGx29, params.c_str(), "comment"), 0);
    auto ls = lines(readFile(params));
    // Keeps the 1040 data records and the end record; the header lines after them are not Intel
    // HEX.
    ls.resize(1041);
    writeFile(dir.file("records.hex"), join(ls));
    std::string image;
    for (const std::uint16_t w : goldenImage().words) {
        // The high byte goes first, as in the file, where the even address holds it.
        image.push_back(static_cast<char>(w >> 8));
        image.push_back(static_cast<char>(w & 0xFF));
    }
    writeFile(dir.file("image.bin"), image);
    // An exit status of 0 means that srecord found the same bytes at the same addresses in both
    // files.
    EXPECT_EQ(runQuiet(std::string(SREC_CMP) + " " + dir.file("records.hex") + " -Intel " +
                       dir.file("image.bin") + " -Binary"),
              0);

    // A register file from address 5 against its bytes placed at 5.
    const auto values = sequence(37, 0x80);
    // Thirty-seven bytes from 5 make two full records and one of five bytes, so a short last
    // record is covered. The binary file has no addresses, which is why it is shifted by 5 for the
    // comparison.
    const std::string regs = dir.file("regs.hex");
    ASSERT_EQ(gx::SaveRegisterEx(regs.c_str(), 5, 37, values.data()), 0);
    std::string bytes;
    for (const auto v : values) {
        bytes.push_back(static_cast<char>(v));
    }
    writeFile(dir.file("regs.bin"), bytes);
    EXPECT_EQ(runQuiet(std::string(SREC_CMP) + " " + regs + " -Intel " + dir.file("regs.bin") +
                       " -Binary -offset 5"),
              0);
}

}  // namespace
