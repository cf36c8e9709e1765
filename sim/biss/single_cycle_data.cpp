/*
 * Builds the bits a slave sends in one frame. encodeScd checks the format, packs position, status
 * bits and additional field into one integer, then takes the CRC over exactly those bits;
 * ScdWord::bits unrolls the result into sending order. crcOfBits also serves the control channel
 * through controlCrc.
 */
#include "sim/biss/single_cycle_data.h"

#include <stdexcept>

namespace sim::biss {

std::uint32_t crcLength(std::uint32_t polynomial) {
    std::uint32_t length = 0;
    while (polynomial > 1) {
        polynomial >>= 1;
        ++length;
    }
    return length;
}

std::uint16_t crcOfBits(std::uint32_t polynomial, std::uint16_t start, std::uint64_t data,
                        std::uint32_t length) {
    const std::uint32_t width = crcLength(polynomial);
    // Without this return, the shift by width - 1 below would be out of range.
    if (width == 0) {
        return 0;
    }
    const std::uint32_t top = 1u << (width - 1);
    const std::uint32_t mask = (top << 1) - 1;
    const std::uint32_t taps = polynomial & mask;
    std::uint32_t reg = start & mask;
    for (std::uint32_t i = length; i-- > 0;) {
        const bool in = (data >> i) & 1u;
        // The data bit joins at the register's top, so no zeros need appending to the data.
        // Polynomial 0x13, start 0, data bits 1 then 0: the register goes 0, 3, 6.
        const bool feedback = ((reg & top) != 0) != in;
        reg = (reg << 1) & mask;
        if (feedback) {
            reg ^= taps;
        }
    }
    return static_cast<std::uint16_t>(reg);
}

std::uint64_t toGray(std::uint64_t value) {
    return value ^ (value >> 1);
}

void validate(const ScdFormat& format) {
    // Summed in 64 bits so that huge field lengths cannot wrap round to a small total.
    const std::uint64_t length = std::uint64_t{format.positionBits} + (format.errorBit ? 1u : 0u) +
                                 (format.warningBit ? 1u : 0u) + format.additionalBits;
    if (format.positionBits == 0 || length > 64) {
        throw std::invalid_argument("single-cycle data must hold 1 to 64 bits");
    }
    if (crcLength(format.crcPolynomial) > 16) {
        throw std::invalid_argument("CRC longer than 16 bits");
    }
}

std::vector<std::uint8_t> ScdWord::bits() const {
    std::vector<std::uint8_t> out;
    out.reserve(dataLength + crcLength);
    for (std::uint32_t i = dataLength; i-- > 0;) {
        out.push_back(static_cast<std::uint8_t>((data >> i) & 1u));
    }
    for (std::uint32_t i = crcLength; i-- > 0;) {
        out.push_back(static_cast<std::uint8_t>((crc >> i) & 1u));
    }
    return out;
}

ScdWord encodeScd(const ScdFormat& format, std::uint64_t position, bool error, bool warning,
                  std::uint64_t additional) {
    validate(format);
    // Shifting a 64-bit value by 64 is undefined, hence the separate case. The mask must precede
    // Gray coding, which would otherwise fold the bit above the field into its top bit.
    const std::uint64_t positionMask =
        format.positionBits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << format.positionBits) - 1;
    position &= positionMask;
    ScdWord word;
    word.data = format.gray ? toGray(position) : position;
    word.dataLength = format.positionBits;
    if (format.errorBit) {
        // Position 5 in binary, no error, warning active: 5 becomes 11 here, then 22 with the
        // warning bit.
        word.data = (word.data << 1) | (error ? 0u : 1u);
        ++word.dataLength;
    }
    if (format.warningBit) {
        word.data = (word.data << 1) | (warning ? 0u : 1u);
        ++word.dataLength;
    }
    if (format.additionalBits > 0) {
        // Validated: the field fits below 64 bits together with the position.
        word.data = (word.data << format.additionalBits) |
                    (additional & ((std::uint64_t{1} << format.additionalBits) - 1));
        word.dataLength += format.additionalBits;
    }
    // The CRC covers the position as sent, Gray-coded or not, and the status bits already
    // inverted.
    if ((!format.ssi || format.ssiCrc) && crcLength(format.crcPolynomial) > 0) {
        word.crcLength = crcLength(format.crcPolynomial);
        word.crc = crcOfBits(format.crcPolynomial, format.crcStartValue, word.data, word.dataLength);
        if (format.crcInverted) {
            // Only the CRC's own bits flip: a 6-bit CRC is XORed with 0x3F.
            word.crc ^= static_cast<std::uint16_t>((1u << word.crcLength) - 1);
        }
    }
    return word;
}

}  // namespace sim::biss
