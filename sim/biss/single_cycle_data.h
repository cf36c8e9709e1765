// Single-cycle data of a simulated BiSS slave: the bits it sends in every frame.
#pragma once

#include <cstdint>
#include <vector>

namespace sim::biss {

/// How a slave formats its single-cycle data.
struct ScdFormat {
    /// Bits of the position word, 1 to 64 (together with the error and warning bits).
    std::uint32_t positionBits = 24;
    /// Active-low error bit nE after the position.
    bool errorBit = true;
    /// Active-low warning bit nW after the error bit.
    bool warningBit = true;
    /// CRC generator with its top term (0x43 = x^6 + x + 1); 0 or 1: no CRC.
    std::uint32_t crcPolynomial = 0x43;
    std::uint16_t crcStartValue = 0;
    /// The CRC is sent inverted.
    bool crcInverted = true;
    /// The position is sent Gray-coded.
    bool gray = false;
    /// SSI: no CDS and no CRC, only the data bits.
    bool ssi = false;
    // Added last, so that formats written as lists of the fields above keep their meaning.
    /// Bits of a field sent as given after the status bits (0: none).
    std::uint32_t additionalBits = 0;
    /// SSI frames that still end with the CRC (a chip whose SSI frames keep the BiSS extras).
    bool ssiCrc = false;
};

/// What a slave puts on the line in one frame.
struct ScdWord {
    /// The data bits: position (binary or Gray) followed by nE, nW and the additional field;
    /// bit 0 is sent last.
    std::uint64_t data = 0;
    std::uint32_t dataLength = 0;
    /// The CRC as sent (inverted when the format says so); 0 without CRC.
    std::uint16_t crc = 0;
    std::uint32_t crcLength = 0;

    /// Every bit in the order of transmission, 0 or 1 each: data MSB first, then the CRC MSB first.
    std::vector<std::uint8_t> bits() const;
};

/// Length of the CRC of a polynomial: the index of its highest set bit (0 for 0 and 1).
std::uint32_t crcLength(std::uint32_t polynomial);

/// CRC of `length` bits of `data` sent MSB first, by a shift register of the polynomial's
/// length started at `start`; no final inversion. Polynomials of up to 17 bits.
std::uint16_t crcOfBits(std::uint32_t polynomial, std::uint16_t start, std::uint64_t data,
                        std::uint32_t length);

std::uint64_t toGray(std::uint64_t value);

/// Builds the word for a position, the two status flags (true = error/warning active) and the
/// additional field (cut to its length). Throws std::invalid_argument for a format the slave
/// cannot send.
ScdWord encodeScd(const ScdFormat& format, std::uint64_t position, bool error, bool warning,
                  std::uint64_t additional = 0);

void validate(const ScdFormat& format);

}  // namespace sim::biss
