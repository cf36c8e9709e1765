/*
 * Holds the channel CRC function to small worked values, to the polynomials it must refuse, and to
 * a separate reference over random input. The data goes in as bit vectors whose length is chosen
 * apart from the value, so that widths from 0 bits up can be tried. Start value and post-XOR are
 * passed as 16 bits whatever the CRC length, and the tests rely on the surplus bits having no
 * effect.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include "interface/biss/crc.h"
#include "support/reference_crc.h"

namespace {

using BV = BitVector<>;

// Pushes the whole 64-bit value and then cuts the vector to count bits; a count of 0 gives the
// empty vector of the no-data cases.
BV bitsOf(std::uint64_t value, unsigned count) {
    BV v;
    v.push_back<std::uint64_t>(value);
    v.resize(count);
    return v;
}

TEST(ChannelCrc, WorkedValues) {
    struct Case {
        std::uint32_t polynomial;
        std::uint64_t data;
        unsigned dataBits;
        std::uint16_t start;
        std::uint16_t postXor;
        std::uint16_t crc;
    };
    // 0x43 has degree 6, so the post-XOR 0xFFFF acts as 0x3F: 0x34 ^ 0x3F = 0x0B. In the 0x13 case
    // without data the start value 0xF leaves no trace, and the result is the post-XOR alone.
    for (const Case c : {
             Case{0x43, 0x2D, 6, 0, 0, 0x34}, Case{0x43, 0x2D, 6, 0, 0xFFFF, 0x0B},
             Case{0x43, 0x123456, 24, 0, 0xFFFF, 0x2C},
             Case{0x43, 0, 0, 0, 0xFFFF, 0x3F},  // no data: the post-XOR cut to the CRC length
             Case{0x13, 0, 0, 0xF, 0x5, 0x5},
             Case{0x43, 0x2D, 6, 0xFFC0, 0, 0x34},  // start bits above the CRC are dropped
         }) {
        EXPECT_EQ(biss::calculateCRC(c.polynomial, bitsOf(c.data, c.dataBits), c.start, c.postXor), c.crc)
            << std::hex << c.polynomial << " " << c.data << " " << c.postXor;
    }
}

TEST(ChannelCrc, RefusesPolynomialsWithoutACrcOrWithMoreThanSixteenBits) {
    for (std::uint32_t polynomial : {0u, 1u}) {
        try {
            static_cast<void>(biss::calculateCRC(polynomial, bitsOf(1, 4), 0, 0));
            ADD_FAILURE() << "polynomial " << polynomial << " accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "polynomial < 2 bit");
        }
    }
    // 0x20007 has degree 17, one more than a 16-bit result can hold.
    EXPECT_THROW(static_cast<void>(biss::calculateCRC(0x20007, bitsOf(1, 4), 0, 0)), std::invalid_argument);
}

// Start value and post-XOR over every CRC length a channel can have.
TEST(ChannelCrc, AgreesWithReferenceForAllChannelCrcLengths) {
    std::mt19937_64 rng(616);
    for (int i = 0; i < 500; ++i) {
        const unsigned degree = 2 + rng() % 15;
        // Setting bit `degree` fixes the CRC length, here 2 to 16; the lower coefficients are
        // random.
        const auto polynomial = static_cast<std::uint32_t>((1u << degree) | (rng() & ((1u << degree) - 1)));
        const unsigned dataBits = 1 + rng() % 100;
        const std::uint64_t data = rng();
        const auto start = static_cast<std::uint16_t>(rng());
        const auto postXor = static_cast<std::uint16_t>(rng());
        std::vector<bool> poly(degree + 1), stream, startBits(degree);
        for (unsigned k = 0; k <= degree; ++k) {
            poly[k] = (polynomial >> k) & 1;
        }
        BV bits;
        for (unsigned j = 0; j < dataBits; ++j) {
            bits.append(1, (data >> (j % 64)) & 1);
        }
        // The reference is fed the highest index first.
        for (unsigned j = dataBits; j-- > 0;) {
            stream.push_back(bits[j]);
        }
        for (unsigned k = 0; k < degree; ++k) {
            startBits[k] = (start >> k) & 1;
        }
        const std::vector<bool> remainder = test_support::referenceCrc(poly, stream, startBits);
        std::uint16_t expected = 0;
        for (unsigned k = 0; k < degree; ++k) {
            expected = static_cast<std::uint16_t>(expected | (unsigned{remainder[k]} << k));
        }
        expected = static_cast<std::uint16_t>((expected ^ postXor) & ((1u << degree) - 1));
        ASSERT_EQ(biss::calculateCRC(polynomial, bits, start, postXor), expected)
            << std::hex << "poly " << polynomial << " bits " << std::dec << dataBits;
    }
}

}  // namespace
