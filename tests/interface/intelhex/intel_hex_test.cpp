/*
 * Checks IntelHex in both directions: from an address map through records to text, and from text
 * through records back to a map. Expected texts are written out by hand, so writer and reader are
 * each tested on their own before the random round trip joins them. The small helpers at the top
 * build record text and byte patterns and run the stream reader. Failure cases check the exception
 * type and also that the target buffer or object is left as it was. The tests share no state, so
 * their order doesn't matter.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "interface/intelhex/intel_hex.h"
#include "interface/intelhex/intel_hex_parser.h"
#include "interface/intelhex/intel_hex_text.h"

namespace {

using fileFormat::IntelHex;
using fileFormat::intelHex::IntelHexVariant;
using fileFormat::intelHex::Record;
using fileFormat::intelHex::RecordType;
namespace ih = fileFormat::intelHex;

// Every record gets CR LF, the last one included, which is the line end the writer is expected to
// produce.
std::string lines(std::initializer_list<const char*> records) {
    std::string text;
    for (const char* record : records) {
        text += record;
        text += "\r\n";
    }
    return text;
}

// Values wrap after 255, so counting(300) runs from 0 to 255 and then from 0 to 43.
std::vector<std::uint8_t> counting(std::size_t n, std::uint8_t first = 0) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<std::uint8_t>(first + i);
    }
    return bytes;
}

// Exceptions from the extraction pass through to the caller, which is what lets EXPECT_THROW wrap
// a call to read.
IntelHex read(const std::string& text) {
    std::istringstream in(text);
    IntelHex hex;
    in >> hex;
    return hex;
}

// --- writer -------------------------------------------------------------------------------

struct WriterCase {
    const char* name;
    IntelHex::AddressMap data;
    IntelHexVariant variant;
    std::uint32_t maxBytes;
    std::string text;
};

TEST(IntelHexWriter, ProducesTheExpectedText) {
    // The last byte of a record brings the sum of its bytes to 0 modulo 256: for 04 00 10 00 10 11
    // 12 13 the sum is 0x5A, so A6 follows. The segment case splits 0x12345 into segment 0x1234,
    // which stands for 0x12340, and offset 0x0005. In the window case the first 16 bytes end
    // exactly at 0xFFFF, so the linear address record with 0001 comes before the second half and
    // the offset restarts at 0000.
    const std::vector<WriterCase> cases = {
        {"empty map", {}, IntelHexVariant::I32HEX, 16, lines({":00000001FF"})},
        {"20 bytes in 16-byte records",
         {{0, counting(20)}},
         IntelHexVariant::I08HEX,
         16,
         lines({":10000000000102030405060708090A0B0C0D0E0F78", ":0400100010111213A6", ":00000001FF"})},
        {"I32HEX across a 64 KiB window",
         {{0xFFF0, counting(32)}},
         IntelHexVariant::I32HEX,
         16,
         lines({":10FFF000000102030405060708090A0B0C0D0E0F89", ":020000040001F9",
                ":10000000101112131415161718191A1B1C1D1E1F78", ":00000001FF"})},
        {"I16HEX segment",
         {{0x12345, {1, 2, 3}}},
         IntelHexVariant::I16HEX,
         16,
         lines({":020000021234B6", ":03000500010203F2", ":00000001FF"})},
        {"a one-byte gap splits records",
         {{0x100, {1, 2, 3}}, {0x104, {4, 5, 6}}},
         IntelHexVariant::I32HEX,
         16,
         lines({":03010000010203F6", ":03010400040506E9", ":00000001FF"})},
        {"adjacent map entries share a record",
         {{0x100, {1, 2, 3}}, {0x103, {4, 5, 6}}},
         IntelHexVariant::I16HEX,
         16,
         lines({":06010000010203040506E4", ":00000001FF"})},
        {"largest record size",
         {{0, std::vector<std::uint8_t>(256, 0)}},
         IntelHexVariant::I08HEX,
         255,
         lines({(":FF000000" + std::string(510, '0') + "01").c_str(), ":0100FF000000", ":00000001FF"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const IntelHex hex(c.data, c.variant, c.maxBytes);
        EXPECT_EQ(fileFormat::to_string(hex), c.text);
        EXPECT_EQ(hex.variant(), c.variant);
        EXPECT_EQ(hex.maxDataBytesPerRecord(), c.maxBytes);
    }
}

TEST(IntelHexWriter, DataBelow64KiBNeverGetsAnAddressRecord) {
    // The last run ends exactly at 0xFFFF, the highest address a record can reach without an
    // address record.
    const IntelHex::AddressMap data = {{0, counting(40)}, {0x8000, counting(300)}, {0xFFF0, counting(16)}};
    for (auto variant : {IntelHexVariant::I08HEX, IntelHexVariant::I16HEX, IntelHexVariant::I32HEX}) {
        const IntelHex hex(data, variant, 32);
        const auto counts = hex.countRecordTypes();
        // Two kinds in total, with end-of-file being one of them, leave room for data records but
        // for no address record.
        EXPECT_EQ(counts.size(), 2u);
        EXPECT_EQ(counts.at(RecordType::EndOfFile), 1u);
        // The variant is identified from the records present, so the result is I08HEX even when
        // the object was built as I16HEX or I32HEX.
        EXPECT_EQ(hex.identifyIntelHexVariant(), IntelHexVariant::I08HEX);
        EXPECT_EQ(hex.getData(),
                  (IntelHex::AddressMap{{0, counting(40)}, {0x8000, counting(300)}, {0xFFF0, counting(16)}}));
    }
}

TEST(IntelHexWriter, RefusesWhatItCannotWrite) {
    auto expectRefusal = [](const IntelHex::AddressMap& data, IntelHexVariant variant, std::uint32_t maxBytes,
                            const std::type_info& type, const char* text) {
        try {
            IntelHex hex(data, variant, maxBytes);
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& e) {
            // typeid on the caught reference gives the dynamic type, so an exception class merely
            // derived from the expected one would fail here.
            EXPECT_EQ(typeid(e), type);
            // A null text means that just the type matters and the message is left open.
            if (text != nullptr) {
                EXPECT_STREQ(e.what(), text);
            }
        }
    };
    const IntelHex::AddressMap low = {{0x10, {1}}};
    expectRefusal({{0x10000, {1}}}, IntelHexVariant::I08HEX, 16, typeid(std::overflow_error),
                  "IntelHex variant I08HEX don't support addresses > 0xFFFF -> max allowed size = 64KiB");
    // The start address still fits, but the second byte would lie at 0x10000, so the check has to
    // cover the end of a run and not just its start.
    expectRefusal({{0xFFFF, {1, 2}}}, IntelHexVariant::I08HEX, 16, typeid(std::overflow_error),
                  "IntelHex variant I08HEX don't support addresses > 0xFFFF -> max allowed size = 64KiB");
    // 0x100000 is the first address past the 1 MiB that the variant can reach.
    expectRefusal({{0x100000, {1}}}, IntelHexVariant::I16HEX, 16, typeid(std::overflow_error),
                  "IntelHex variant I16HEX don't support addresses > 0xFFFFF -> max allowed size = 1MiB");
    // The address lies above 0xFFFF on purpose, because the unknown variant is noticed when an
    // address record has to be chosen.
    expectRefusal({{0x10000, {1}}}, static_cast<IntelHexVariant>(3), 16, typeid(std::invalid_argument),
                  "Unknown IntelHex variant");
    expectRefusal(low, IntelHexVariant::I32HEX, 0, typeid(std::invalid_argument), nullptr);
    // The byte count of a record is a single byte, so 255 is the largest limit that can be written
    // and 256 the first to be refused.
    expectRefusal(low, IntelHexVariant::I32HEX, 256, typeid(std::invalid_argument), nullptr);
    // The map is empty here, so the limit must be checked even when there is no data to split.
    expectRefusal({}, IntelHexVariant::I32HEX, std::numeric_limits<std::uint32_t>::max(),
                  typeid(std::invalid_argument), nullptr);
    // An unknown variant only matters once an address record is needed.
    EXPECT_NO_THROW(IntelHex(low, static_cast<IntelHexVariant>(3), 16));
}

// --- text ---------------------------------------------------------------------------------

TEST(IntelHexText, CharacterAccessMatchesTheWholeText) {
    // The fields are filled in by hand with distinct digits, so a swapped nibble or field shows up
    // in the text. Three data bytes give 1 + 2 + 4 + 2 + 6 + 2 = 17 characters plus CR LF, 19 in
    // total.
    Record record;
    record.byteCount = 3;
    record.address = 0xA5C3;
    record.recordType = RecordType::Data;
    record.data[0] = 0x0F;
    record.data[1] = 0xF0;
    record.data[2] = 0x9E;
    record.checksum = 0x12;  // printed as stored, not recomputed
    const std::string text = fileFormat::to_string(record);
    EXPECT_EQ(text, ":03A5C3000FF09E12\r\n");
    ASSERT_EQ(text.size(), fileFormat::to_chars_size(record));
    for (unsigned i = 0; i < text.size(); ++i) {
        EXPECT_EQ(fileFormat::to_chars_char(record, i), text[i]) << i;
    }
    // The index equal to the size is the first invalid one; no terminator can be read there.
    EXPECT_THROW(fileFormat::to_chars_char(record, static_cast<unsigned>(text.size())), std::overflow_error);
    // Digit 0 is the most significant: 0xA5C3 gives 'A' at index 0 and '3' at index 3.
    EXPECT_EQ(fileFormat::to_chars_char_get_hex_char(0xA5C3, 16, 0), 'A');
    EXPECT_EQ(fileFormat::to_chars_char_get_hex_char(0xA5C3, 16, 3), '3');
    // 15 is the highest value with a hex digit, so 16 is the first to throw.
    EXPECT_THROW(ih::getHexDigit<char>(16), ih::InvalidHexChar);
}

TEST(IntelHexText, ShortBufferThrowsAndWritesNothing) {
    const IntelHex hex({{0, counting(20)}}, IntelHexVariant::I32HEX, 16);
    const std::string text = fileFormat::to_string(hex);
    // The '#' filler never occurs in Intel HEX text, so any character written by a failed call can
    // be seen afterwards.
    std::vector<char> buffer(text.size(), '#');
    // One character too few must already be refused before the first write; a check made while
    // writing would leave the earlier records in the buffer.
    EXPECT_THROW(fileFormat::to_chars(buffer.data(), buffer.data() + buffer.size() - 1, hex),
                 std::overflow_error);
    // The end-of-file record takes 13 characters including CR LF, so a space of 10 is too small
    // for a single record as well.
    EXPECT_THROW(fileFormat::to_chars(buffer.data(), buffer.data() + 10, hex.getRecords().back()),
                 std::overflow_error);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(text.size(), '#'));

    // A buffer of exactly the needed size is enough, because no terminating zero is added. The
    // returned pointer is one past the last character written.
    const auto result = fileFormat::to_chars(buffer.data(), buffer.data() + buffer.size(), hex);
    EXPECT_EQ(result.ptr, buffer.data() + buffer.size());
    EXPECT_EQ(result.ec, std::errc{});
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), text);
}

// --- reader -------------------------------------------------------------------------------

TEST(IntelHexReader, AcceptsLowerCaseAndBareLineFeedsAndLeavesTheRest) {
    // Reading stops right behind the line end of the end-of-file record, so whatever follows stays
    // in the stream for the next reader.
    std::istringstream in(
        ":10000000000102030405060708090a0b0c0d0e0f78\n"
        ":0400000512345678e3\r\n"
        ":0400000312345678E5\n"
        ":02000007AABB92\n"
        ":00000001ff\nrest");
    IntelHex hex;
    in >> hex;
    ASSERT_EQ(hex.getRecords().size(), 5u);
    EXPECT_EQ(hex.getRecords()[0].data[10], 0x0A);
    EXPECT_EQ(hex.startLinearAddress(), 0x12345678u);
    EXPECT_EQ(hex.startSegmentAddress(), 0x12345678u);
    EXPECT_EQ(static_cast<unsigned>(hex.getRecords()[3].recordType), 7u);  // unknown type kept
    // Both kinds of start address are present; the linear one decides for I32HEX over the segment
    // one.
    EXPECT_EQ(hex.identifyIntelHexVariant(), IntelHexVariant::I32HEX);
    EXPECT_EQ(hex.variant(), IntelHexVariant::I32HEX);
    // Start addresses and the unknown record carry bytes too, but these must not show up in the
    // data map.
    EXPECT_EQ(hex.getData(), (IntelHex::AddressMap{{0, counting(16)}}));
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ(rest, "rest");
}

// For each broken text the exact exception type is compared, and then the target must still have
// its old records, variant and record limit. A reader that filled the target while parsing would
// fail here.
TEST(IntelHexReader, MalformedTextThrowsItsExceptionAndKeepsTheTarget) {
    struct Case {
        const char* name;
        std::string text;
        // A reference is enough, since type_info objects live until the program ends, and they
        // can't be copied.
        const std::type_info& type;
    };
    const char* eof = ":00000001FF\r\n";
    // Some types depend on the order of the reader's checks. With count 01 in ":01001000AABB89",
    // AA is the data and BB sits where the checksum belongs. That checksum is wrong too, yet
    // BadLineEnd is expected for the 89 behind it, so the line end is checked first. With count 03
    // the 89 becomes data, and the CR is then read as a hex digit, which gives InvalidHexChar. The
    // start address cases have correct checksums, so their length alone is at fault.
    const std::vector<Case> cases = {
        {"bad checksum", std::string(":02001000AABB88\r\n") + eof, typeid(ih::InvalidChecksum)},
        {"bad hex character", std::string(":02001000AGBB89\r\n") + eof, typeid(ih::InvalidHexChar)},
        {"CR CR LF", std::string(":02001000AABB89\r\r\n") + eof, typeid(ih::BadLineEnd)},
        {"no line end", std::string(":02001000AABB89:00000001FF\r\n"), typeid(ih::BadLineEnd)},
        {"missing record mark", std::string("02001000AABB89\r\n") + eof, typeid(ih::NoRecordMarkFound)},
        {"blank line between records", std::string(":02001000AABB89\r\n\r\n") + eof,
         typeid(ih::NoRecordMarkFound)},
        {"record longer than its count", std::string(":01001000AABB89\r\n") + eof, typeid(ih::BadLineEnd)},
        {"record shorter than its count", std::string(":03001000AABB89\r\n") + eof,
         typeid(ih::InvalidHexChar)},
        {"start linear address of 2 bytes", std::string(":020000051234B3\r\n") + eof,
         typeid(ih::ParsingError)},
        {"start segment address of 2 bytes", std::string(":020000031234B5\r\n") + eof,
         typeid(ih::ParsingError)},
        {"no end-of-file record", ":02001000AABB89\r\n", typeid(ih::ParsingError)},
        {"record cut off", ":02001000AABB89\r\n:0000", typeid(ih::ParsingError)},
        {"empty stream", "", typeid(ih::ParsingError)},
    };
    // The target holds data, a variant and a limit of its own, so a partly changed object differs
    // in at least one of the three comparisons below.
    const IntelHex before({{0x55, {1, 2, 3}}}, IntelHexVariant::I16HEX, 8);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IntelHex target = before;
        std::istringstream in(c.text);
        try {
            in >> target;
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& e) {
            EXPECT_EQ(typeid(e), c.type) << typeid(e).name();
        }
        EXPECT_EQ(fileFormat::to_string(target), fileFormat::to_string(before));
        EXPECT_EQ(target.variant(), IntelHexVariant::I16HEX);
        EXPECT_EQ(target.maxDataBytesPerRecord(), 8u);
    }
}

// Callers may catch by base class, so these checks use the bases and not the exact types. In the
// last text the checksum is right, 01 + 02 + 12 = 0x15 and thus EB, which leaves the one-byte
// payload of the address record as the reason to throw.
TEST(IntelHexReader, ExceptionFamilies) {
    EXPECT_THROW(read("x"), ih::ParsingError);                                            // NoRecordMarkFound
    EXPECT_THROW(read(":0G"), ih::ParsingError);                                          // InvalidHexChar
    EXPECT_THROW(read(":00000001FF\r\r"), ih::ParsingError);                              // BadLineEnd
    EXPECT_THROW(read(":00000001FE\r\n"), ih::IntelHexError);                             // InvalidChecksum
    EXPECT_THROW(read(":0100000212EB\r\n:00000001FF\r\n").getData(), ih::IntelHexError);  // InvalidData
}

// --- merging records into runs ------------------------------------------------------------

TEST(IntelHexData, MergesRecordsIntoRuns) {
    struct Case {
        const char* name;
        std::string text;
        // The key is the address of the first byte of a run, and the vector holds the bytes that
        // follow without a gap.
        IntelHex::AddressMap runs;
    };
    const char* eof = ":00000001FF";
    // Records are applied in file order, and later bytes win. In the bridging case runs lie at
    // 0x100 to 0x102 and 0x108 to 0x10A; the third record covers 0x102 to 0x109, replaces 3, 7 and
    // 8, and leaves one run of 11 bytes ending in 9. A record that ends directly in front of an
    // existing run without overlapping it keeps its own entry: 0x0E and 0x0F are stored apart from
    // the run at 0x10. Starting at 0x0F, the second byte overlaps 0x10 and the two are joined.
    const std::vector<Case> cases = {
        {"adjacent records",
         lines({":10000000000102030405060708090A0B0C0D0E0F78", ":10001000101112131415161718191A1B1C1D1E1F68",
                eof}),
         {{0, counting(32)}}},
        {"behind an extended linear address",
         lines({":020000040001F9", ":10000000000102030405060708090A0B0C0D0E0F78",
                ":10001000101112131415161718191A1B1C1D1E1F68", eof}),
         {{0x10000, counting(32)}}},
        {"behind an extended segment address",
         lines({":020000021234B6", ":03000500010203F2", eof}),
         {{0x12345, {1, 2, 3}}}},
        {"repeated addresses are overwritten",
         lines({":10000000000102030405060708090A0B0C0D0E0F78", ":02000800AABB91", eof}),
         {{0, {0, 1, 2, 3, 4, 5, 6, 7, 0xAA, 0xBB, 10, 11, 12, 13, 14, 15}}}},
        {"one byte before a run joins it",
         lines({":03001000010203E7", ":02000F00AABB8A", eof}),
         {{0x0F, {0xAA, 0xBB, 2, 3}}}},
        {"two bytes before a run stays apart",
         lines({":03001000010203E7", ":02000E00AABB8B", eof}),
         {{0x0E, {0xAA, 0xBB}}, {0x10, {1, 2, 3}}}},
        {"a record bridging runs joins them",
         lines({":03010000010203F6", ":03010800070809DC", ":08010200A0A1A2A3A4A5A6A7D9", eof}),
         {{0x100, {1, 2, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 9}}}},
        {"an empty data record adds and joins nothing",
         lines({":03001000010203E7", ":00001300ED", ":00002000E0", eof}),
         {{0x10, {1, 2, 3}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(c.text).getData(), c.runs);
    }
}

TEST(IntelHexData, IdentifiesTheVariantFromTheRecords) {
    EXPECT_EQ(read(lines({":020000021234B6", ":00000001FF"})).identifyIntelHexVariant(),
              IntelHexVariant::I16HEX);
    // No address record is needed: a start segment address alone already marks the text as I16HEX.
    EXPECT_EQ(read(lines({":0400000312345678E5", ":00000001FF"})).identifyIntelHexVariant(),
              IntelHexVariant::I16HEX);
    // One linear address record outweighs the segment record before it.
    EXPECT_EQ(read(lines({":020000021234B6", ":020000040001F9", ":00000001FF"})).identifyIntelHexVariant(),
              IntelHexVariant::I32HEX);
    const IntelHex segmented({{0x12345, {1}}}, IntelHexVariant::I16HEX, 16);
    EXPECT_EQ(segmented.identifyIntelHexVariant(), IntelHexVariant::I16HEX);
    const auto counts = segmented.countRecordTypes();
    EXPECT_EQ(counts, (std::map<RecordType, std::uint32_t>{{RecordType::Data, 1},
                                                           {RecordType::EndOfFile, 1},
                                                           {RecordType::ExtendedSegmentAddress, 1}}));
}

// --- round trip ---------------------------------------------------------------------------

// Random maps of separate and adjacent runs within the variant's range; the reader must give
// back every byte, adjacent entries merged into one run.
TEST(IntelHexRoundTrip, RandomMapsSurviveWriterTextReader) {
    // The fixed seed repeats the same maps in each run, so a failing round can be reproduced.
    std::mt19937 random(20240611u);
    // The limits are exclusive and need 64 bits, as 0x100000000 doesn't fit into 32.
    const std::pair<IntelHexVariant, std::uint64_t> variants[] = {{IntelHexVariant::I08HEX, 0x10000},
                                                                  {IntelHexVariant::I16HEX, 0x100000},
                                                                  {IntelHexVariant::I32HEX, 0x100000000}};
    for (const auto& [variant, limit] : variants) {
        for (int round = 0; round < 40; ++round) {
            IntelHex::AddressMap data;
            IntelHex::AddressMap merged;
            // Starting in the lower half leaves room for several runs before the limit is reached.
            std::uint64_t address = std::uniform_int_distribution<std::uint64_t>(0, limit / 2)(random);
            const int runs = std::uniform_int_distribution<int>(0, 6)(random);
            for (int r = 0; r < runs; ++r) {
                const std::size_t length = std::uniform_int_distribution<std::size_t>(1, 600)(random);
                // A run may end exactly at the limit, because its last byte then lies at limit -
                // 1. Breaking off early is fine, and so is an empty map.
                if (address + length > limit) {
                    break;
                }
                std::vector<std::uint8_t> bytes(length);
                for (auto& b : bytes) {
                    b = static_cast<std::uint8_t>(random());
                }
                data.emplace(static_cast<std::uint32_t>(address), bytes);
                // The expected result is built alongside the input: if the last run ends where
                // this one starts, the bytes are appended to it. For example 10 bytes at 0x20 and
                // a next address of 0x2A become one run. The test looks at addresses and not at
                // step, because a random jump can also be 0.
                if (!merged.empty() &&
                    std::prev(merged.end())->first + std::prev(merged.end())->second.size() == address) {
                    auto& last = std::prev(merged.end())->second;
                    last.insert(last.end(), bytes.begin(), bytes.end());
                } else {
                    merged.emplace(static_cast<std::uint32_t>(address), bytes);
                }
                // Adjacent, a small gap, or a jump into another window.
                const int step = std::uniform_int_distribution<int>(0, 2)(random);
                // A small gap is 1 to 40 bytes. With I08HEX a jump is at most 0x1FFF bytes, so it
                // stays within the single window this variant has.
                address += length + (step == 0 ? 0 : step == 1 ? 1 + random() % 40 : random() % (limit / 8));
            }
            const std::uint32_t maxBytes = std::uniform_int_distribution<std::uint32_t>(1, 255)(random);
            SCOPED_TRACE(::testing::Message()
                         << "variant " << static_cast<int>(variant) << " round " << round);
            const IntelHex written(data, variant, maxBytes);
            for (const Record& record : written.getRecords()) {
                ASSERT_LE(record.byteCount, maxBytes);
                ASSERT_TRUE(record.isChksumCorrect());
            }
            const IntelHex back = read(fileFormat::to_string(written));
            // The reader keeps the records as they were split, so writing them again must give the
            // same text, whatever limit was drawn.
            EXPECT_EQ(fileFormat::to_string(back), fileFormat::to_string(written));
            EXPECT_EQ(back.getData(), merged);
        }
    }
}

}  // namespace
