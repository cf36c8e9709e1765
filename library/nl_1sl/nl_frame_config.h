// The single-cycle data word of an NL chip on the BiSS line: its layout as chip parameters 75 to
// 83 choose it (BissConfiguration) and the cutting of a data word that the master delivers into
// the five values of a sensor record (BissSensorFrame).
//
// Layout, first transmitted bit first: multiturn, single-turn, error bit, warning bit, 6-bit
// additional field, CRC. In SSI mode (P82 = 1) the status bits, the additional field and the CRC
// exist only when P81 = 1.
#pragma once

#include <cstdint>

#include "common/bitvector/bit_vector.h"

class NL_DataClass;

namespace biss {

/// A frame description: lengths of the fields of one single-cycle data word and its CRC.
class FrameDefinition {
public:
    virtual ~FrameDefinition() = default;

    /// Multiturn + single-turn + error bit + warning bit + additional field + CRC.
    virtual std::uint32_t getFrameLength() const = 0;
    /// Multiturn + single-turn.
    virtual std::uint32_t getDataLength() const = 0;
    virtual std::uint32_t getMultiturnLength() const = 0;
    virtual std::uint32_t getSingleturnLength() const = 0;
    virtual std::uint32_t getErrorBitLength() const = 0;
    virtual std::uint32_t getWarningBitLength() const = 0;
    virtual std::uint32_t getAdditionalLength() const = 0;
    virtual std::uint32_t getCrcLength() const = 0;
    virtual bool getSsiOption() const = 0;
    /// The CRC polynomial with its top bit (0: no CRC).
    virtual std::uint64_t getCrcPolynomial() const = 0;
    virtual std::uint64_t getCrcStartValue() const = 0;
};

}  // namespace biss

/// The frame of one NL chip, from its chip data.
class BissConfiguration : public biss::FrameDefinition {
public:
    /// The 6-bit BiSS CRC x^6 + x + 1 and the 16-bit CRC of the NL chip, with their top bits.
    static constexpr std::uint64_t kCrc6 = 0x43;
    static constexpr std::uint64_t kCrc16 = 0x190D9;

    explicit BissConfiguration(const NL_DataClass& data);

    std::uint32_t getFrameLength() const override;
    std::uint32_t getDataLength() const override;
    std::uint32_t getMultiturnLength() const override { return multiturn_; }
    std::uint32_t getSingleturnLength() const override { return singleturn_; }
    std::uint32_t getErrorBitLength() const override { return errorBit_; }
    std::uint32_t getWarningBitLength() const override { return warningBit_; }
    std::uint32_t getAdditionalLength() const override { return additional_; }
    std::uint32_t getCrcLength() const override { return crc_; }
    bool getSsiOption() const override { return ssiOption_; }
    std::uint64_t getCrcPolynomial() const override { return polynomial_; }
    std::uint64_t getCrcStartValue() const override { return startValue_; }

private:
    std::uint32_t multiturn_;
    std::uint32_t singleturn_;
    std::uint32_t errorBit_;
    std::uint32_t warningBit_;
    std::uint32_t additional_;
    std::uint32_t crc_;
    std::uint64_t polynomial_;
    std::uint64_t startValue_;
    bool ssiOption_;
};

/// One slave's data word cut into its fields. The CRC is not checked here: the master checks it
/// with the polynomial, inversion and start value of the link set-up.
class BissSensorFrame {
public:
    /// high and low: bits 63-32 and 31-0 of the data channel value the master delivers.
    BissSensorFrame(const biss::FrameDefinition& configuration, std::uint32_t high, std::uint32_t low);

    /// Each field's bits masked to its length (the low 32 bits of a longer field); 0 for a field
    /// of length 0. Bits above bit 63 of the data word read 0.
    std::uint32_t getMultiturn() const { return field(multiturn_); }
    std::uint32_t getSingleturn() const { return field(singleturn_); }
    std::uint32_t getErrorBit() const { return field(errorBit_); }
    std::uint32_t getWarningBit() const { return field(warningBit_); }
    std::uint32_t getAdditional() const { return field(additional_); }
    bool getSsiOption() const { return ssiOption_; }

private:
    struct Field {
        std::uint32_t length = 0;
        std::uint32_t position = 0;
    };
    std::uint32_t field(const Field& f) const;

    BitVector<> bits_;
    Field multiturn_;
    Field singleturn_;
    Field errorBit_;
    Field warningBit_;
    Field additional_;
    bool ssiOption_;
};
