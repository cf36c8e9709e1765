// The software CRC check of a data channel.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "common/bitvector/crc.h"
#include "common/utilities.h"

namespace biss {

/// The CRC of a channel's data bits (CRC removed; the highest index is the first bit received),
/// for a polynomial word with its top term, a register started at `startValue` and the result
/// XORed with `postXor`; start value and post-XOR are cut to the CRC length, and so is the
/// result. Gray coding plays no part: the CRC covers the bits as transmitted.
///
/// A polynomial of 0 or 1 throws std::runtime_error ("polynomial < 2 bit"); one whose CRC is
/// longer than 16 bits throws std::invalid_argument (start, post-XOR and result are 16 bits).
template <typename BV>
std::uint16_t calculateCRC(std::uint32_t polynomial, const BV& data, std::uint16_t startValue,
                           std::uint16_t postXor) {
    const unsigned c = zemo::crc::polynomial(polynomial).getCrcLength();
    if (c > 16) {
        throw std::invalid_argument("CRC of " + std::to_string(c) + " bits; at most 16 bits are supported");
    }
    if (c == 0) {
        throw std::runtime_error("polynomial < 2 bit");
    }
    const std::uint64_t crc =
        bitvector_detail::crcRegister(polynomial, c, startValue, data.blocks().data(), data.size());
    return static_cast<std::uint16_t>((crc ^ postXor) & zemo::bitmask<unsigned long long, 64>(c));
}

}  // namespace biss
