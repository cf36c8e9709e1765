// The configuration of one slave data channel of a BiSS frame.
#pragma once

#include <cstdint>
#include <vector>

#include "interface/biss/biss_types.h"
#include "interface/biss/data_channel_content.h"

namespace biss {

class DataChannel {
public:
    /// Longest CRC a channel may have: start value, post-XOR and received CRC are 16 bits wide.
    static constexpr unsigned MAX_CRC_LENGTH = 16;

    DataChannel() = default;
    /// Throws std::invalid_argument for a polynomial whose CRC is longer than MAX_CRC_LENGTH.
    DataChannel(std::uint32_t dataLength, std::uint32_t crcPolynomial, std::uint16_t crcStartValue,
                std::uint16_t crcPostXor, bool actuator, bool sensor, bool scdActuatorStopBit,
                DataAlignment dataAlignment, bool dataGrayEncoding,
                const std::vector<DataChannelContent>& content, std::uint8_t relatedSlaveId);

    /// A shared channel that stands for one that is not configured: a default channel with a
    /// post-XOR of 0 (its CRC is not inverted). Built on first use.
    static const DataChannel& nullDataChannel();

    // Setters store their argument and return the channel, so that calls chain. Limits are
    // checked where the channel is used, except the CRC length: a polynomial whose CRC is longer
    // than MAX_CRC_LENGTH throws std::invalid_argument and leaves the channel unchanged.
    DataChannel& setDataLength(std::uint32_t dataLength) {
        dataLength_ = dataLength;
        return *this;
    }
    DataChannel& setCrcPolynomial(std::uint32_t crcPolynomial);
    DataChannel& setCrcStartValue(std::uint16_t crcStartValue) {
        crcStartValue_ = crcStartValue;
        return *this;
    }
    DataChannel& setCrcPostXor(std::uint16_t crcPostXor) {
        crcPostXor_ = crcPostXor;
        return *this;
    }
    DataChannel& configureAsActuator(bool actuator) {
        actuator_ = actuator;
        return *this;
    }
    DataChannel& configureAsSensor(bool sensor) {
        sensor_ = sensor;
        return *this;
    }
    DataChannel& setScdActuatorStopBit(bool stopBit) {
        scdActuatorStopBit_ = stopBit;
        return *this;
    }
    DataChannel& setDataAlignment(DataAlignment dataAlignment) {
        dataAlignment_ = dataAlignment;
        return *this;
    }
    DataChannel& setDataGrayEncoding(bool gray) {
        dataGrayEncoding_ = gray;
        return *this;
    }
    DataChannel& setRelatedSlaveId(std::uint8_t slaveId) {
        relatedSlaveId_ = slaveId;
        return *this;
    }

    /// Data bits of the channel, CRC bits not counted; a channel of length 0 takes no part in frames.
    std::uint32_t getDataLength() const { return dataLength_; }
    /// Generator polynomial with its top term (0x43 is x^6 + x + 1); 0 means no CRC.
    std::uint32_t getCrcPolynomial() const { return crcPolynomial_; }
    /// Degree of the polynomial; 0 for the polynomials 0 and 1.
    unsigned getCrcLength() const;
    std::uint16_t getCrcStartValue() const { return crcStartValue_; }
    /// XORed onto the computed CRC, cut to the CRC length; all ones: the CRC is sent inverted.
    std::uint16_t getCrcPostXor() const { return crcPostXor_; }
    bool isActuator() const { return actuator_; }
    bool isSensor() const { return sensor_; }
    bool hasScdActuatorStopBit() const { return scdActuatorStopBit_; }
    DataAlignment getDataAlignment() const { return dataAlignment_; }
    bool isDataGrayEncoding() const { return dataGrayEncoding_; }
    std::uint8_t getRelatedSlaveId() const { return relatedSlaveId_; }
    const std::vector<DataChannelContent>& getContent() const { return content_; }
    std::vector<DataChannelContent>& getContent() { return content_; }

    friend bool operator==(const DataChannel&, const DataChannel&) = default;

private:
    std::uint32_t dataLength_ = 0;
    std::uint32_t crcPolynomial_ = 0;
    std::uint16_t crcStartValue_ = 0;
    std::uint16_t crcPostXor_ = 0xFFFF;
    bool actuator_ = false;
    bool sensor_ = true;
    bool scdActuatorStopBit_ = false;
    DataAlignment dataAlignment_ = DataAlignment::DEFAULT;
    bool dataGrayEncoding_ = false;
    std::vector<DataChannelContent> content_;
    std::uint8_t relatedSlaveId_ = 0;
};

}  // namespace biss
