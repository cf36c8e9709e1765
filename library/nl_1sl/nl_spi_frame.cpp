/*
 * Turns a frame's raw bytes into one bit vector, cuts it into fields and checks its CRC.
 * SpiFrameDefinition settles the lengths and the polynomial; the SpiSensorFrame constructor uses
 * them to align the bits and work out each field's place. ulField only extracts bits, so a caller
 * must ask bCrcCheck to learn whether they match their CRC.
 */
#include "library/nl_1sl/nl_spi_frame.h"

#include "common/bitvector/crc.h"
#include "library/nl_1sl/nl_data_class.h"

namespace {

constexpr std::uint32_t kMultiturnParam = 88;
constexpr std::uint32_t kSingleturnParam = 87;
constexpr std::uint32_t kLongCrcParam = 89;
constexpr std::uint32_t kStartValueParam = 90;
constexpr std::uint32_t kStatusBits = 2;

// The case of 64 is apart because shifting a 64-bit value by 64 is undefined; lowMask(6) is 0x3F.
std::uint64_t lowMask(std::uint32_t bits) {
    return bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
}

}  // namespace

SpiFrameDefinition::SpiFrameDefinition(const NL_DataClass& data)
    : SpiFrameDefinition(data.ullParamValue(kMultiturnParam), data.ullParamValue(kSingleturnParam),
                         data.ullParamValue(kLongCrcParam), data.ullParamValue(kStartValueParam)) {}

// Only a P89 of exactly 1 selects the long layout; other values give the short one.
SpiFrameDefinition::SpiFrameDefinition(std::uint64_t p88, std::uint64_t p87, std::uint64_t p89,
                                       std::uint64_t p90)
    : multiturnLength(static_cast<std::uint32_t>(p88)),
      singleturnLength(static_cast<std::uint32_t>(p87)),
      additionalLength(p89 == 1 ? 6 : 0),
      crcLength(p89 == 1 ? 16 : 6),
      crcPolynomial(p89 == 1 ? kCrc16Polynomial : kCrc6Polynomial),
      crcStartValue(p90) {}

SpiSensorFrame::SpiSensorFrame(const SpiFrameDefinition& definition, const std::uint8_t* bytes,
                               std::size_t count)
    : crcLength_(definition.crcLength),
      crcPolynomial_(definition.crcPolynomial),
      crcStartValue_(definition.crcStartValue) {
    const std::uint32_t length = definition.frameLength();
    const std::uint32_t byteBits = definition.byteCount() * 8;
    // The bytes as one big-endian number: the first bit received is the highest.
    bits_ = BitVector<>(byteBits);
    for (std::uint32_t k = 0; k < definition.byteCount() && k < count; ++k) {
        bits_.set<std::uint8_t>(bytes[k], byteBits - 8 * (k + 1), 8);
    }
    // The pad bits after the frame's last bit fall out; that bit is now bit 0.
    bits_ >>= byteBits - length;
    bits_.resize(length);

    // Places count down from the top of the frame. With lengths 4, 10 and 0 and a 6-bit CRC the
    // frame has 22 bits in 3 bytes, shifted right by 2: multiturn at 18, single-turn at 8, error
    // at 7, warning at 6, CRC in bits 5 to 0.
    const std::uint32_t multiturn = length - definition.multiturnLength;
    const std::uint32_t singleturn = multiturn - definition.singleturnLength;
    places_[kMultiturn] = {definition.multiturnLength, multiturn};
    places_[kSingleturn] = {definition.singleturnLength, singleturn};
    places_[kErrorBit] = {1, singleturn - 1};
    places_[kWarningBit] = {1, singleturn - kStatusBits};
    places_[kAdditional] = {definition.additionalLength,
                            singleturn - kStatusBits - definition.additionalLength};
}

bool SpiSensorFrame::bCrcCheck() const {
    const std::uint32_t c = crcLength_;
    BitVector<> polynomial(c + 1);
    polynomial.set<std::uint64_t>(crcPolynomial_ & lowMask(c + 1), 0, c + 1);
    BitVector<> start(c);
    start.set<std::uint64_t>(crcStartValue_ & lowMask(c), 0, c);
    const BitVector<> data = bits_ >> c;
    // The result is inverted over its c bits to match the form sent: with 6 bits, 0x15 becomes
    // 0x2A.
    const std::uint64_t computed = calculateCRC(polynomial, data, start).get<std::uint64_t>(0) ^ lowMask(c);
    return (computed & 0xFFFF) == usReceivedCrc();
}

std::uint16_t SpiSensorFrame::usReceivedCrc() const {
    return static_cast<std::uint16_t>(bits_.get<std::uint64_t>(0) & lowMask(crcLength_));
}

std::uint32_t SpiSensorFrame::ulField(Field field) const {
    const Place& place = places_[field];
    // A multiturn field of length 0 has its place one past the frame's highest bit, so nothing is
    // fetched for it.
    if (place.length == 0) {
        return 0;
    }
    return static_cast<std::uint32_t>(bits_.get<std::uint64_t>(place.position) & lowMask(place.length));
}
