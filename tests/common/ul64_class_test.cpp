/*
 * Checks a 64-bit unsigned number kept as two 32-bit halves: its bit length, arithmetic, shifts,
 * bit fields, text forms and comparisons. Hand-picked values sit where a carry, a shift or a field
 * crosses from one half to the other. Random values are then compared with native 64-bit
 * arithmetic, converted by the two helpers below. The generators have fixed seeds, so a failure
 * repeats on the next run.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "common/ul64_class.h"

namespace {

// The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
std::uint64_t value(const UL64Class& v) {
    return (static_cast<std::uint64_t>(v.ulGetValueH()) << 32) | v.ulGetValueL();
}

UL64Class make(std::uint64_t v) {
    return UL64Class(static_cast<std::uint32_t>(v >> 32), static_cast<std::uint32_t>(v));
}

TEST(UL64Class, BitLength) {
    struct Case {
        std::uint32_t high, low;
        int bits;
    };
    // The length is the position of the highest set bit plus one, so high 1 with low 0 gives 33.
    // Zero counts as one bit long, not as none.
    for (const Case c : {Case{0, 0, 1}, Case{0, 1, 1}, Case{0, 2, 2}, Case{0, 3, 2}, Case{0, 0x80000000u, 32},
                         Case{0, 0x7FFFFFFFu, 31}, Case{1, 0, 33}, Case{0x7FFFFFFFu, 0, 63},
                         Case{0xFFFFFFFFu, 0, 64}}) {
        EXPECT_EQ(UL64Class(c.high, c.low).iGetBitLength(), c.bits) << c.high << ":" << c.low;
    }
}

TEST(UL64Class, AdditionAndSubtractionCarryAcrossHalves) {
    EXPECT_EQ(value(UL64Class(0, 0xFFFFFFFFu) + 1u), 0x100000000ull);
    EXPECT_EQ(value(UL64Class(1, 0) - 1u), 0xFFFFFFFFull);
    // Subtracting below zero wraps around to all ones, as unsigned arithmetic does, and the bit
    // length follows to 64.
    const UL64Class wrapped = UL64Class(0, 0) - 1u;
    EXPECT_EQ(value(wrapped), ~0ull);
    EXPECT_EQ(wrapped.iGetBitLength(), 64);
    EXPECT_EQ(value(UL64Class(0xFFFFFFFFu, 0xFFFFFFFFu) + UL64Class(0, 2)), 1u);

    // The braces pick the signed operand, so -5 subtracts 5 and does not add a huge unsigned
    // number.
    EXPECT_EQ(value(UL64Class(0, 10) + std::int32_t{-5}), 5u);
    EXPECT_EQ(value(UL64Class(0, 10) + std::int32_t{0}), 10u);
    EXPECT_EQ(value(UL64Class(0, 10) + std::int32_t{7}), 17u);
    // INT32_MIN has no positive counterpart in 32 bits, so negating it as a signed value would
    // overflow.
    EXPECT_EQ(value(UL64Class(1, 0) + INT32_MIN), 0x100000000ull - 0x80000000ull);

    // Against native 64-bit arithmetic.
    std::mt19937_64 random(1);
    for (int i = 0; i < 1000; ++i) {
        const std::uint64_t a = random(), b = random();
        EXPECT_EQ(value(make(a) + make(b)), a + b);
        EXPECT_EQ(value(make(a) - make(b)), a - b);
    }
}

TEST(UL64Class, Shifts) {
    UL64Class v(0, 1);
    EXPECT_EQ(value(v <<= 32), 0x100000000ull);
    EXPECT_EQ(v.iGetBitLength(), 33);
    UL64Class w(0, 1);
    // Bit 0 moves to bit 40, which is bit 8 of the high half, hence 0x100 and a length of 41.
    w <<= 40;
    EXPECT_EQ(w.ulGetValueH(), 0x100u);
    EXPECT_EQ(w.iGetBitLength(), 41);
    UL64Class unchanged(0, 5);
    // A count of zero or less leaves the value as it is.
    unchanged <<= 0;
    unchanged <<= -3;
    EXPECT_EQ(value(unchanged), 5u);

    UL64Class r(0x100, 0);
    r >>= 40;
    EXPECT_EQ(value(r), 1u);
    UL64Class all(0xFFFFFFFFu, 0xFFFFFFFFu);
    UL64Class copy = all;
    copy >>= 0;
    EXPECT_EQ(value(copy), ~0ull);
    all >>= 64;
    EXPECT_EQ(value(all), 0u);
    EXPECT_EQ(all.iGetBitLength(), 1);

    std::mt19937_64 random(2);
    for (int n = 0; n <= 64; ++n) {
        const std::uint64_t x = random();
        UL64Class s = make(x);
        s >>= n;
        // A native shift by 64 is undefined, so the expected zero is written out for that count.
        EXPECT_EQ(value(s), n == 64 ? 0u : x >> n) << n;
        if (n >= 1 && n <= 63) {
            UL64Class l = make(x);
            l <<= n;
            EXPECT_EQ(value(l), x << n) << n;
        }
    }
}

TEST(UL64Class, ExtractFields) {
    // The arguments are the top bit and the length: 39 and 16 select bits 39 down to 24, which lie
    // across both halves.
    EXPECT_EQ(value(UL64Class(0x12, 0x34000000u).ullExtractData(39, 16)), 0x1234u);
    EXPECT_EQ(value(UL64Class(0xAB00, 0).ullExtractData(47, 8)), 0xABu);
    EXPECT_EQ(UL64Class(0, 0xF0).ulExtractData(7, 4), 0xFu);
    // A field of length zero reads as 0.
    EXPECT_EQ(UL64Class(0, 0xF0).ulExtractData(7, 0), 0u);
    // A field reaching below bit 0 is cut there and not shifted.
    EXPECT_EQ(UL64Class(0, 0xF5).ulExtractData(3, 8), 0x5u);
    EXPECT_EQ(value(UL64Class(0xDEADBEEFu, 0x01234567u).ullExtractData(63, 64)), 0xDEADBEEF01234567ull);
}

TEST(UL64Class, WriteFields) {
    UL64Class zero(0, 0);
    zero.vSetValue(39, 16, std::uint32_t{0x1234});
    EXPECT_EQ(value(zero), 0x1234000000ull);
    EXPECT_EQ(zero.iGetBitLength(), 37);

    UL64Class ones(0xFFFFFFFFu, 0xFFFFFFFFu);
    // Writing over ones shows that the zeros of the field are written too, and that bits outside
    // 39 to 24 keep their value.
    ones.vSetValue(39, 16, std::uint32_t{0x1234});
    EXPECT_EQ(value(ones), 0xFFFFFF1234FFFFFFull);

    UL64Class untouched(0, 0xAA);
    // A field of length zero writes nothing.
    untouched.vSetValue(7, 0, std::uint32_t{0xFF});
    EXPECT_EQ(value(untouched), 0xAAu);

    // Field wider than the value is cut to its length; reaching below bit 0 takes the low bits.
    UL64Class v(0, 0);
    v.vSetValue(3, 2, std::uint32_t{0xFF});
    EXPECT_EQ(value(v), 0b1100u);
    UL64Class low(0, 0xF0);
    low.vSetValue(1, 8, std::uint32_t{0x5});
    EXPECT_EQ(value(low), 0xF1u);

    UL64Class wide(0, 0);
    wide.vSetValue(63, 64, make(0x8000000000000001ull));
    EXPECT_EQ(value(wide), 0x8000000000000001ull);

    // Round trip against native masks.
    std::mt19937_64 random(3);
    for (int i = 0; i < 1000; ++i) {
        const unsigned top = random() % 64;
        // The length is at most top + 1, so the field never reaches below bit 0 and the plain mask
        // formula holds.
        const unsigned length = 1 + random() % (top + 1);
        const std::uint64_t base = random(), field = random();
        UL64Class target = make(base);
        target.vSetValue(static_cast<unsigned char>(top), static_cast<unsigned char>(length), make(field));
        const unsigned lowBit = top + 1 - length;
        // Length 64 gets its mask directly, since 1 shifted by 64 is undefined. For top 39 and
        // length 16, lowBit is 24 and the mask covers bits 24 to 39.
        const std::uint64_t mask = (length == 64 ? ~0ull : ((1ull << length) - 1)) << lowBit;
        EXPECT_EQ(value(target), (base & ~mask) | ((field << lowBit) & mask));
        EXPECT_EQ(value(target.ullExtractData(static_cast<unsigned char>(top), static_cast<unsigned char>(length))),
                  (field << lowBit & mask) >> lowBit);
    }
}

TEST(UL64Class, FromBinaryText) {
    UL64Class v;
    v.vSetValue(std::string("1010"));
    EXPECT_EQ(value(v), 10u);
    EXPECT_EQ(v.iGetBitLength(), 4);

    // 40 characters: the first 8 go to the high half.
    v.vSetValue(std::string("10000001") + std::string(31, '0') + "1");
    EXPECT_EQ(v.ulGetValueH(), 0x81u);
    EXPECT_EQ(v.ulGetValueL(), 1u);

    v.vSetValue(std::string("1x21"));  // anything but '1' is a zero
    EXPECT_EQ(value(v), 0b1001u);
    v.vSetValue(std::string());
    EXPECT_EQ(value(v), 0u);
}

TEST(UL64Class, Text) {
    // With a high half present, the low half is padded to eight digits, so 1 and AB give
    // 1000000AB.
    EXPECT_EQ(UL64Class(1, 0xAB).strGetValue(UL64Class::eHexadecimal, 0, true), "1000000AB");
    EXPECT_EQ(UL64Class(0, 0xAB).strGetValue(UL64Class::eHexadecimal, 0, true), "AB");
    EXPECT_EQ(UL64Class(0, 0xAB).strGetValue(UL64Class::eHexadecimal, 4, true), "00AB");
    EXPECT_EQ(UL64Class(0, 6).strGetValue(UL64Class::eBinary, 0, true), "110");
    // The last argument puts the most significant digit first; false reverses the digits, turning
    // 110 into 011.
    EXPECT_EQ(UL64Class(0, 6).strGetValue(UL64Class::eBinary, 0, false), "011");
    EXPECT_EQ(UL64Class(0, 6).strGetValue(UL64Class::eBinary, 5, true), "00110");
    // Decimal text comes from the low half alone, so the 1 in the high half does not show. The
    // width of 12 in the next line adds no zeros either, whereas strValue2Str does pad decimals.
    EXPECT_EQ(UL64Class(1, 5).strGetValue(UL64Class::eDecimal, 0, true), "5");
    EXPECT_EQ(UL64Class(0, 4000000000u).strGetValue(UL64Class::eDecimal, 12, true), "4000000000");
    EXPECT_EQ(UL64Class(0, 6).strGetValue(static_cast<UL64Class::FormatEnum>(7), 0, true), "");
    EXPECT_EQ(UL64Class::strValue2Str(255, UL64Class::eHexadecimal, 4), "00FF");
    EXPECT_EQ(UL64Class::strValue2Str(42, UL64Class::eDecimal, 5), "00042");
    EXPECT_EQ(UL64Class::strBin2Str(1, 0, 33, true), "1" + std::string(32, '0'));
    EXPECT_EQ(UL64Class::strBin2Str(1, 0, 0, true), "");
}

TEST(UL64Class, Comparisons) {
    // The low half of big is the smaller one, so these fail if the low halves are compared before
    // the high ones.
    const UL64Class big(1, 0), small(0, 0xFFFFFFFFu);
    EXPECT_FALSE(big < small);
    EXPECT_TRUE(big > small);
    EXPECT_TRUE(small < big);
    EXPECT_TRUE(UL64Class(0, 7) == 7u);
    // Equality with a 32-bit number also requires a high half of zero.
    EXPECT_TRUE(UL64Class(1, 7) != 7u);
    EXPECT_TRUE(UL64Class(2, 3) == UL64Class(2, 3));
    EXPECT_TRUE(UL64Class(2, 3) != UL64Class(3, 2));
}

}  // namespace
