/*
 * Checks the text form of hex records in both directions: bytes become a record line, and a line
 * is parsed back or refused. Parsing builds on the digit readers, which answer an empty optional
 * instead of throwing. End records are matched separately at either end of a text, and a line
 * reader is driven over an in-memory stream.
 */
#include "library/common/hex_records.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

namespace hr = chip_library::hex_records;

TEST(HexRecords, RecordLayoutAndChecksum) {
    const std::vector<std::uint8_t> zeros(16, 0);
    // The checksum is the two's complement of the byte sum: 0x10 + 0x00 + 0x20 + 0x00 = 0x30,
    // giving 0xd0.
    EXPECT_EQ(hr::dataRecord(0x0020, zeros, false), ":10002000" + std::string(32, '0') + "d0");
    const std::vector<std::uint8_t> bytes = {0xFF, 0xFF, 0xFF, 0xFF, 0x12, 0xAB, 0x07};
    EXPECT_EQ(hr::dataRecord(0x0010, bytes, true), ":07001000FFFFFFFF12AB0729");
    EXPECT_EQ(hr::dataRecord(0x270F, std::vector<std::uint8_t>{0xab}, false), ":01270f00ab1e");
    // A zero sum must wrap to 00 and still take just two digits.
    EXPECT_EQ(hr::dataRecord(0, {}, true), ":0000000000");
}

TEST(HexRecords, ReadsDigitsOfEitherCaseOnly) {
    EXPECT_EQ(hr::byteAt("x3Fa", 1), 0x3F);
    EXPECT_EQ(hr::byteAt("x3fa", 2), 0xFA);
    EXPECT_EQ(hr::wordAt(":1aB2", 1), 0x1AB2);
    // Blanks and signs, which the standard number parsers accept, are refused here, as are
    // positions at or past the end.
    for (const auto& [line, pos] : std::vector<std::pair<std::string, std::size_t>>{
             {"3G", 0}, {" 3", 0}, {"3", 0}, {"", 0}, {"12", 2}, {"12", 5}, {"-1", 0}}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(hr::byteAt(line, pos).has_value());
    }
    EXPECT_FALSE(hr::wordAt(":12", 1).has_value());
}

TEST(HexRecords, RecordsOfEveryTypeCountTheTypeInTheirChecksum) {
    const auto linear = hr::recordOf(":020000040800F2");
    ASSERT_TRUE(linear.has_value());
    EXPECT_EQ(linear->type, 4);
    EXPECT_EQ(linear->address, 0);
    EXPECT_EQ(linear->data, (std::vector<std::uint8_t>{0x08, 0x00}));
    // An unknown type is no reason to refuse: 01 + 27 + 0F + FF + AB = 0x1E1, whose low byte E1
    // negates to 1F.
    const auto unknown = hr::recordOf(":01270fFFab1f");
    ASSERT_TRUE(unknown.has_value());
    EXPECT_EQ(unknown->type, 0xFF);
    EXPECT_EQ(unknown->address, 0x270F);
    EXPECT_EQ(unknown->data, std::vector<std::uint8_t>{0xAB});
    EXPECT_EQ(hr::checksum(0, std::vector<std::uint8_t>{0x08, 0x00}, 4), 0xF2);
    // In turn: wrong checksum, trailing blank, no colon, a data byte fewer than the count, an odd
    // digit, too short.
    for (const char* line : {":020000040800F1", ":020000040800F2 ", "020000040800F2", ":0200000408F2",
                             ":00000001F", ":0000000"}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(hr::recordOf(line).has_value());
    }
}

TEST(HexRecords, EndRecordEndsALineInDigitsOfEitherCase) {
    for (const char* line :
         {":00000001FF", "junk:00000001FF", ":00000001ff", ":00000001fF", "x:00000001ff"}) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(hr::endsWithEndRecord(line));
    }
    for (const char* line : {"", ":00000001FF ", ":00000001F", ":00000001fe", ":00000001GF", "00000001FF"}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(hr::endsWithEndRecord(line));
    }
}

TEST(HexRecords, EndRecordStartsATextInDigitsOfEitherCase) {
    for (const char* text : {":00000001FF", ":00000001ff", ":00000001fF\n", ":00000001FF\r\n:0000000000"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(hr::startsWithEndRecord(text));
    }
    // The record with address 1 has a correct checksum, yet does not count as an end record.
    for (const char* text : {"", ":00000001F", ":00000001FE", ":00000101FE", ":00000000FF", " :00000001FF",
                             "x:00000001ff", ":00000001GF"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(hr::startsWithEndRecord(text));
    }
}

// The caller fixes the number of reads, because an empty string can mean a blank line or the end.
std::vector<std::string> readAll(const std::string& text, int lines) {
    std::istringstream in(text);
    hr::LineReader reader(in);
    std::vector<std::string> out;
    for (int i = 0; i < lines; ++i) {
        out.push_back(reader.next());
    }
    return out;
}

TEST(LineReader, DropsTheLineEndAndAnswersEmptyAtTheEnd) {
    using V = std::vector<std::string>;
    EXPECT_EQ(readAll("ab\r\ncd\nef", 4), (V{"ab", "cd", "ef", ""}));
    // Only the carriage return before the line feed is dropped; an inner one stays.
    EXPECT_EQ(readAll("a\rb\r\n\r\n", 3), (V{"a\rb", "", ""}));
}

TEST(LineReader, ALineOver255CharactersLeavesTheRestUnreadable) {
    const std::string fits(255, 'a');
    using V = std::vector<std::string>;
    // The carriage return does not count towards the 255 characters.
    EXPECT_EQ(readAll(fits + "\r\nnext\n", 2), (V{fits, "next"}));
    EXPECT_EQ(readAll(fits + "b\nnext\n", 3), (V{fits, "", ""}));
    EXPECT_EQ(readAll(fits + "\rb\nnext\n", 2), (V{fits, ""}));
}

}  // namespace
