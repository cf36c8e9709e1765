#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include "common/bitvector/crc.h"
#include "support/reference_crc.h"

namespace {

using BV = BitVector<unsigned long long>;

BV word(std::uint64_t value, unsigned bits) {
    BV v;
    v.push_back<std::uint64_t>(value);
    v.resize(bits);
    return v;
}

TEST(Crc, WorkedValues) {
    struct Case {
        std::uint64_t polynomial;
        unsigned polynomialBits;
        std::uint64_t data;
        unsigned dataBits;
        std::uint64_t start;
        unsigned startBits;
        std::uint64_t crc;
        unsigned crcBits;
    };
    for (const Case c : {
             Case{0b1011, 4, 0b1101, 4, 0, 0, 0b001, 3}, Case{0b1011, 4, 0b1101, 4, 0b001, 3, 0b111, 3},
             Case{0x43, 7, 0x2D, 6, 0, 6, 0x34, 6}, Case{0x13, 5, 1, 1, 0, 4, 0b0011, 4},
             Case{0x43, 32, 0x2D, 6, 0, 6, 0x34, 6},      // zero bits above the top term are ignored
             Case{0x13, 5, 0, 0, 0xF, 4, 0, 4},           // empty data: zeros whatever the start
             Case{0x13, 5, 0, 12, 0, 0, 0, 4},            // all-zero data, no start value
             Case{0x43, 7, 0x2D, 6, 0x7C0, 11, 0x34, 6},  // start bits above the CRC are ignored
         }) {
        const BV crc = calculateCRC(word(c.polynomial, c.polynomialBits), word(c.data, c.dataBits),
                                    word(c.start, c.startBits));
        EXPECT_EQ(crc.size(), c.crcBits);
        EXPECT_EQ(crc.get<std::uint64_t>(0), c.crc) << std::hex << c.polynomial << " " << c.data;
    }
}

TEST(Crc, PolynomialOfFewerThanTwoBitsIsRefused) {
    for (std::uint64_t p : {0u, 1u}) {
        try {
            static_cast<void>(calculateCRC(word(p, 8), word(0x5, 3), BV()));
            ADD_FAILURE() << "polynomial " << p << " accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "polynomial < 2 bit");
        }
    }
}

/// A random polynomial of the given degree, coefficient k in entry k.
std::vector<bool> randomPolynomial(std::mt19937_64& rng, unsigned degree) {
    std::vector<bool> poly(degree + 1);
    for (unsigned k = 0; k <= degree; ++k) {
        poly[k] = k == degree || rng() % 2;
    }
    return poly;
}

// Random data and start value against the textbook division.
void checkAgainstReference(std::mt19937_64& rng, const std::vector<bool>& poly, unsigned dataBits) {
    const auto degree = static_cast<unsigned>(poly.size() - 1);
    BV polyVector;
    for (const bool coefficient : poly) {
        polyVector.append(1, coefficient);
    }
    std::vector<bool> stream(dataBits);
    BV data;
    for (unsigned i = 0; i < dataBits; ++i) {
        stream[i] = rng() % 2;
    }
    for (unsigned i = dataBits; i-- > 0;) {  // the first transmitted bit has the highest index
        data.append(1, stream[i]);
    }
    const unsigned startBits = rng() % 4 == 0 ? 0 : degree;
    std::vector<bool> start(startBits);
    BV startVector;
    for (unsigned k = 0; k < startBits; ++k) {
        start[k] = rng() % 2;
        startVector.append(1, start[k]);
    }
    // A CRC over no data bits is zero whatever the start value.
    const std::vector<bool> expected =
        dataBits == 0 ? std::vector<bool>(degree) : test_support::referenceCrc(poly, stream, start);
    const BV crc = calculateCRC(polyVector, data, startVector);
    ASSERT_EQ(crc.size(), degree);
    for (unsigned k = 0; k < degree; ++k) {
        ASSERT_EQ(crc[k], expected[k]) << "degree " << degree << " data bits " << dataBits << " bit " << k;
    }
}

// Random polynomials, data and start values against the textbook division.
TEST(Crc, AgreesWithBitSerialReference) {
    std::mt19937_64 rng(0xB155C);
    for (int i = 0; i < 2000; ++i) {
        const std::vector<bool> poly = randomPolynomial(rng, 2 + rng() % 31);
        checkAgainstReference(rng, poly, rng() % 201);
    }
    // Registers at and beyond one machine word.
    for (unsigned degree : {63u, 64u, 65u, 100u, 130u}) {
        for (unsigned dataBits : {0u, 1u, 64u, 150u, 300u}) {
            checkAgainstReference(rng, randomPolynomial(rng, degree), dataBits);
        }
    }
}

// Word-sized registers go a byte at a time through a table per polynomial: registers narrower
// than, as wide as and wider than a byte up to a full word, over lengths around byte and block
// edges, each polynomial met several times.
TEST(Crc, TableRegistersAgreeWithBitSerialReference) {
    std::mt19937_64 rng(0x7AB1E);
    for (unsigned degree : {1u, 2u, 7u, 8u, 9u, 16u, 31u, 32u, 33u, 56u, 57u, 63u, 64u}) {
        const std::vector<bool> poly = randomPolynomial(rng, degree);
        for (unsigned dataBits : {1u, 7u, 8u, 9u, 24u, 63u, 64u, 65u, 127u, 128u, 300u}) {
            checkAgainstReference(rng, poly, dataBits);
        }
    }
}

}  // namespace
