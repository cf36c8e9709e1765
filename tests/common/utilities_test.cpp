/*
 * Covers the small helpers for hex text, Gray code, bit masks, bit reversal, CRC length and
 * sleeping. Most cases sit at the edges: a width of zero, the full width of the type, or a value
 * without set bits. The sleep goes through a substituted clock, so it takes no real time.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "common/utilities.h"
#include "support/fake_time_source.h"

namespace {

using zemo::HexUpperDigits;

TEST(HexText, PadsToTheMinimumAndNeverCuts) {
    EXPECT_EQ((zemo::to_hex_string<std::uint8_t, 2>(0xAB, 2, HexUpperDigits, "0x")), "0xAB");
    EXPECT_EQ((zemo::to_hex_string<std::uint8_t, 2>(5, 2, HexUpperDigits, "0x")), "0x05");
    EXPECT_EQ((zemo::to_hex_string<std::uint8_t, 2>(0x0F, 2, HexUpperDigits, "")), "0F");
    // The second argument is a minimum, so 0x12345 keeps its five digits although two are asked
    // for.
    EXPECT_EQ((zemo::to_hex_string<std::uint32_t, 8>(0x12345, 2, HexUpperDigits, "0x")), "0x12345");
    EXPECT_EQ((zemo::to_hex_string<std::uint32_t, 8>(0x1234, 2, HexUpperDigits, "0x")), "0x1234");
    EXPECT_EQ((zemo::to_hex_string<std::uint32_t, 8>(0xFFFFFFFF, 2, HexUpperDigits, "0x")), "0xFFFFFFFF");
    EXPECT_EQ((zemo::to_hex_string<std::uint16_t, 4>(0, 4, HexUpperDigits, "0x")), "0x0000");
    EXPECT_EQ((zemo::to_hex_string<std::uint8_t, 2>(0xAB, 2, "0123456789abcdef", "")), "ab");
}

TEST(HexText, DigitIndexOutOfTableThrows) {
    EXPECT_EQ(zemo::getHexDigit(15, HexUpperDigits), 'F');
    EXPECT_THROW(zemo::getHexDigit(16, HexUpperDigits), zemo::InvalidHexChar);
}

TEST(GrayCode, DecodesOnlyTheLowBits) {
    EXPECT_EQ(zemo::decodeGrayCodeToBin(0b110, 3), 0b100u);
    // Bit 3 lies above the three decoded bits: it stays 1 and does not feed into them, so 110
    // still decodes to 100.
    EXPECT_EQ(zemo::decodeGrayCodeToBin(0b1110, 3), 0b1100u);
    EXPECT_EQ(zemo::decodeGrayCodeToBin(0b1110, 0), 0b1110u);
    // Gray of n is n ^ (n >> 1); a full 64-bit value decodes over all bits.
    const std::uint64_t n = 0xF123456789ABCDEFull;
    EXPECT_EQ(zemo::decodeGrayCodeToBin(n ^ (n >> 1), 64), n);
    const std::uint64_t m = 0x2BCDu;  // 14-bit value with bits above kept
    EXPECT_EQ(zemo::decodeGrayCodeToBin((0xA5ull << 14) | (m ^ (m >> 1)), 14), (0xA5ull << 14) | m);
}

TEST(BitMask, WidthsUpToAllOnes) {
    EXPECT_EQ((zemo::bitmask<unsigned long long, 64>(1)), 1u);
    EXPECT_EQ((zemo::bitmask<unsigned long long, 64>(63)), 0x7FFFFFFFFFFFFFFFull);
    // A shift by the full width would be undefined, so 64 and larger counts must give all ones by
    // another way.
    EXPECT_EQ((zemo::bitmask<unsigned long long, 64>(64)), ~0ull);
    EXPECT_EQ((zemo::bitmask<unsigned long long, 64>(100)), ~0ull);
}

TEST(BitReverse, Bytes) {
    EXPECT_EQ((zemo::reverse<unsigned char, 8>(0x01)), 0x80);
    EXPECT_EQ((zemo::reverse<unsigned char, 8>(0xB4)), 0x2D);
    EXPECT_EQ((zemo::reverse<unsigned char, 8>(0x00)), 0x00);
}

TEST(CrcLength, FromThePolynomialWord) {
    struct Case {
        unsigned word;
        unsigned length;
    };
    // The length is the position of the highest set bit counted from 0: 0x13 is 10011 in binary,
    // so 4. The words 1 and 0 both give 0.
    for (const Case c : {Case{0x13, 4}, Case{0x43, 6}, Case{0x2, 1}, Case{0x1, 0}, Case{0x0, 0},
                         Case{0x80000000u, 31}}) {
        EXPECT_EQ(zemo::crc::polynomial(c.word).getCrcLength(), c.length) << c.word;
    }
    // This position counts from 1, which leaves 0 free to mean that no bit is set.
    EXPECT_EQ((zemo::crc::mostSignificantSetBit<unsigned, 32>(1)), 1u);
    EXPECT_EQ((zemo::crc::mostSignificantSetBit<unsigned, 32>(0)), 0u);
    EXPECT_EQ((zemo::crc::mostSignificantSetBit<unsigned, 32>(0x80000000u)), 32u);
}

TEST(CrcLength, ViewFollowsTheWord) {
    unsigned word = 0x13;
    // The view refers to word and does not copy it, so word must outlive the view.
    const auto view = zemo::crc::polynomial(word);
    EXPECT_EQ(view.getCrcLength(), 4u);
    word = 0x43;
    EXPECT_EQ(view.getCrcLength(), 6u);
}

TEST(Sleep, GoesThroughThePlatformClock) {
    test_support::FakeTimeSource time;
    zemo::system::sleepMs(1500);
    EXPECT_EQ(time.slept(), std::chrono::milliseconds(1500));
}

}  // namespace
