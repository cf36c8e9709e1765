/*
 * Guards the 16-bit limit on CRC length at the two places where a caller supplies a polynomial:
 * the constructor and setCrcPolynomial both pass it through checkedPolynomial before storing it.
 * The CRC length itself is not stored; getCrcLength derives it from the polynomial on each call,
 * so the two cannot disagree.
 */
#include "interface/biss/data_channel.h"

#include <stdexcept>
#include <string>

#include "common/utilities.h"

namespace biss {

namespace {

// Hands its argument back so that the check fits into an initializer list. 0x18005 has degree 16
// and passes; 0x20000 has degree 17 and throws.
std::uint32_t checkedPolynomial(std::uint32_t polynomial) {
    const unsigned length = zemo::crc::polynomial(polynomial).getCrcLength();
    if (length > DataChannel::MAX_CRC_LENGTH) {
        throw std::invalid_argument(
            "CRC polynomial " +
            zemo::to_hex_string<std::uint32_t, 8>(polynomial, 2, zemo::HexUpperDigits, "0x") + " gives a " +
            std::to_string(length) + "-bit CRC; data channels support CRCs of at most 16 bits");
    }
    return polynomial;
}

}  // namespace

DataChannel::DataChannel(std::uint32_t dataLength, std::uint32_t crcPolynomial, std::uint16_t crcStartValue,
                         std::uint16_t crcPostXor, bool actuator, bool sensor, bool scdActuatorStopBit,
                         DataAlignment dataAlignment, bool dataGrayEncoding,
                         const std::vector<DataChannelContent>& content, std::uint8_t relatedSlaveId)
    : dataLength_(dataLength),
      crcPolynomial_(checkedPolynomial(crcPolynomial)),
      crcStartValue_(crcStartValue),
      crcPostXor_(crcPostXor),
      actuator_(actuator),
      sensor_(sensor),
      scdActuatorStopBit_(scdActuatorStopBit),
      dataAlignment_(dataAlignment),
      dataGrayEncoding_(dataGrayEncoding),
      content_(content),
      relatedSlaveId_(relatedSlaveId) {}

const DataChannel& DataChannel::nullDataChannel() {
    // The lambda runs once, during the first call; threads that arrive meanwhile wait until the
    // channel is built.
    static const DataChannel channel = [] {
        DataChannel c;
        c.setCrcPostXor(0);
        return c;
    }();
    return channel;
}

DataChannel& DataChannel::setCrcPolynomial(std::uint32_t crcPolynomial) {
    // A throw happens before the assignment, which keeps the old polynomial.
    crcPolynomial_ = checkedPolynomial(crcPolynomial);
    return *this;
}

unsigned DataChannel::getCrcLength() const {
    return zemo::crc::polynomial(crcPolynomial_).getCrcLength();
}

}  // namespace biss
