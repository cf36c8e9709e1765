// CRC of a bit vector by polynomial division, for any polynomial of at least two bits.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "common/bitvector/bit_vector.h"

namespace bitvector_detail {

/// Number of significant bits of a vector (index of its highest 1 bit plus one), 0 when none.
template <typename BV>
typename BV::size_type significantBits(const BV& v) {
    const auto& blocks = v.blocks();
    for (std::size_t i = blocks.size(); i-- > 0;) {
        if (blocks[i] != 0) {
            unsigned top = 63;
            while (((blocks[i] >> top) & 1u) == 0) {
                --top;
            }
            return static_cast<typename BV::size_type>(i * 64 + top + 1);
        }
    }
    return 0;
}

}  // namespace bitvector_detail

/// The CRC of `data` for the generator `polynomial` (top term included: 0x13 as 5 bits is
/// x^4 + x + 1 and gives a 4-bit CRC; bits above its highest 1 are ignored), with the shift
/// register preloaded with `startValue` (its low c bits; empty means 0).
///
/// The result has c bits, c being the polynomial's degree: the remainder of
/// data(x) * x^c + start(x) * x^m modulo polynomial(x), m being the data length. This is a
/// most-significant-bit-first CRC register fed with the data from its highest index down, with
/// no final XOR. Empty data, or all-zero data with an empty start value, give c zero bits.
/// A polynomial with fewer than two significant bits throws std::runtime_error.
template <typename BV>
BV calculateCRC(const BV& polynomial, const BV& data, const BV& startValue) {
    using size_type = typename BV::size_type;
    const size_type n = bitvector_detail::significantBits(polynomial);
    if (n < 2) {
        throw std::runtime_error("polynomial < 2 bit");
    }
    const size_type c = n - 1;
    const size_type m = data.size();
    if (m == 0 || (!data.any() && startValue.empty())) {
        return BV(c);
    }
    const auto& blocks = data.blocks();

    if (c <= 64) {
        // The register fits one machine word: shift the data through it bit by bit.
        const std::uint64_t mask = c == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << c) - 1;
        const std::uint64_t poly = polynomial.template get<std::uint64_t, 64>(0) & mask;
        std::uint64_t reg = startValue.template get<std::uint64_t, 64>(0) & mask;
        const unsigned topShift = c - 1;
        for (std::size_t k = blocks.size(); k-- > 0;) {
            const std::uint64_t block = blocks[k];
            const unsigned bitsInBlock = (k + 1 == blocks.size() && m % 64 != 0) ? m % 64 : 64;
            for (unsigned b = bitsInBlock; b-- > 0;) {
                const std::uint64_t feedback = ((reg >> topShift) ^ (block >> b)) & 1u;
                reg = ((reg << 1) & mask) ^ (poly & (0 - feedback));
            }
        }
        BV result(c);
        result.template set<std::uint64_t, 64>(reg, 0, c);
        return result;
    }

    // Longer registers: the same shift register held in a bit vector.
    BV poly(polynomial);
    poly.resize(c);
    BV reg(startValue);
    reg.resize(c);
    for (size_type i = m; i-- > 0;) {
        const bool feedback = reg[c - 1] != data[i];
        reg <<= 1;
        reg.resize(c);
        if (feedback) {
            reg ^= poly;
        }
    }
    return reg;
}
