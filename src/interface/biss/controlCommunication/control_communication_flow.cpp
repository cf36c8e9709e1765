/*
 * Computes the CRC that protects control communications from a polynomial, start value and final
 * inversion, each built on first use and then shared. Eleven zero bits leave remainder 0, so 0xF
 * is sent.
 */
#include "interface/biss/controlCommunication/control_communication_flow.h"

#include "common/bitvector/crc.h"

namespace biss {

BitVector<> controlBits(std::uint32_t value, std::uint32_t count) {
    BitVector<> bits(count);
    bits.set<std::uint32_t>(value, 0, count);
    return bits;
}

const BitVector<>& ControlCommunicationFlow::crcPolynomial() {
    static const BitVector<> polynomial = controlBits(0x13, 5);
    return polynomial;
}

const BitVector<>& ControlCommunicationFlow::crcStartValue() {
    static const BitVector<> start = controlBits(0x0, 4);
    return start;
}

const BitVector<>& ControlCommunicationFlow::crcPostXor() {
    static const BitVector<> postXor = controlBits(0xF, 4);
    return postXor;
}

std::uint8_t ControlCommunicationFlow::calculateCRC(const BitVector<>& bits) {
    // The leading :: selects the global function; without it the name would find this member.
    BitVector<> crc = ::calculateCRC(crcPolynomial(), bits, crcStartValue());
    crc ^= crcPostXor();
    return crc.get<std::uint8_t>(0);
}

}  // namespace biss
