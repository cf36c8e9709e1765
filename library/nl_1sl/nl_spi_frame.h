// The sensor frame of the NL chip's SPI data read. The chip sends, first bit first: the multiturn
// field, the single-turn field, the error bit, the warning bit, the optional 6-bit additional
// field and the CRC, padded with zeros to whole bytes. Chip parameters 87 to 90 give the layout:
// P88 multiturn bits, P87 single-turn bits, P89 the additional field with the 16-bit CRC
// (polynomial 0x190D9; without it a 6-bit CRC, polynomial 0x43), P90 the CRC start value. The
// CRC covers every bit before it and is sent inverted.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/bitvector/bit_vector.h"

class NL_DataClass;

struct SpiFrameDefinition {
    static constexpr std::uint64_t kCrc6Polynomial = 0x43;
    static constexpr std::uint64_t kCrc16Polynomial = 0x190D9;

    /// The layout of the chip data's parameters 87 to 90.
    explicit SpiFrameDefinition(const NL_DataClass& data);
    /// The layout from the parameter values themselves: P88, P87, P89, P90.
    SpiFrameDefinition(std::uint64_t p88, std::uint64_t p87, std::uint64_t p89, std::uint64_t p90);

    /// Frame bits: the fields, the CRC and the two status bits.
    std::uint32_t frameLength() const {
        return multiturnLength + singleturnLength + additionalLength + crcLength + 2;
    }
    /// Bytes the chip clocks out for one frame.
    std::uint32_t byteCount() const { return (frameLength() + 7) / 8; }

    std::uint32_t multiturnLength;
    std::uint32_t singleturnLength;
    std::uint32_t additionalLength;
    std::uint32_t crcLength;
    std::uint64_t crcPolynomial;
    std::uint64_t crcStartValue;
};

/// One frame as read from the chip, cut into its fields.
class SpiSensorFrame {
public:
    enum Field : std::size_t { kMultiturn, kSingleturn, kErrorBit, kWarningBit, kAdditional, kFields };

    /// `bytes` as received, `count` of them; bytes short of the frame length read as zeros.
    SpiSensorFrame(const SpiFrameDefinition& definition, const std::uint8_t* bytes, std::size_t count);

    /// True when the frame carries the inverted CRC of its data bits.
    bool bCrcCheck() const;
    /// The CRC bits of the frame.
    std::uint16_t usReceivedCrc() const;
    /// The field's bits (0 for a field of length 0); at most the low 32 bits of a longer field.
    std::uint32_t ulField(Field field) const;

private:
    struct Place {
        std::uint32_t length;
        std::uint32_t position;
    };

    BitVector<> bits_;
    Place places_[kFields];
    std::uint32_t crcLength_;
    std::uint64_t crcPolynomial_;
    std::uint64_t crcStartValue_;
};
