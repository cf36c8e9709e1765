// CRC of a bit vector by polynomial division, for any polynomial of at least two bits.
#pragma once

#include <bit>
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
            return static_cast<typename BV::size_type>(i * 64 + std::bit_width(std::uint64_t{blocks[i]}));
        }
    }
    return 0;
}

/// The CRC of `m` bits held in `blocks` (bit i in bit i mod 64 of block i / 64, the highest index
/// first) for a register of `c` bits, 1 to 64: the polynomial without its top term and the start
/// value are the low c bits of `polynomial` and `start` (higher bits are ignored). 0 when m is 0.
/// Runs a byte at a time through a table per polynomial, built on first use and shared by all
/// threads.
std::uint64_t crcRegister(std::uint64_t polynomial, unsigned c, std::uint64_t start,
                          const unsigned long long* blocks, std::uint32_t m);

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
    if (m == 0 || (startValue.empty() && !data.any())) {
        return BV(c);
    }
    if (c <= 64) {
        const std::uint64_t crc = bitvector_detail::crcRegister(
            polynomial.template get<std::uint64_t, 64>(0), c, startValue.template get<std::uint64_t, 64>(0),
            data.blocks().data(), m);
        BV result(c);
        result.template set<std::uint64_t, 64>(crc, 0, c);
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
