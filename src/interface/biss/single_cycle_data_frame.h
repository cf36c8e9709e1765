// One received BiSS frame: the data and CRC results of each configured channel.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "common/bitvector/bit_vector.h"

namespace biss {

class SingleCycleDataFrame {
public:
    /// The received content of one channel.
    struct DataChannel {
        /// The channel's data bits without the CRC; bit 0 is the least significant bit of the
        /// channel's value, the data bit received last.
        BitVector<> data;
        /// The CRC as received (0 for a channel without CRC).
        std::uint16_t crc = 0;
        /// The received CRC matched (true for a channel without CRC).
        bool crcOk = true;
        /// The master reported an error for this frame.
        bool error = false;

        DataChannel(const BitVector<>& bits, std::uint16_t receivedCrc, bool crcGood, bool errorFlag)
            : data(bits), crc(receivedCrc), crcOk(crcGood), error(errorFlag) {}
        /// The same; masters that pass a list of per-bit flags pass it empty, and it is not kept.
        DataChannel(const BitVector<>& bits, const std::vector<bool>& /*bitFlags*/, std::uint16_t receivedCrc,
                    bool crcGood, bool errorFlag)
            : DataChannel(bits, receivedCrc, crcGood, errorFlag) {}

        bool isCrcOk() const { return crcOk; }

        friend bool operator==(const DataChannel&, const DataChannel&) = default;
    };

    SingleCycleDataFrame(std::uint32_t timestamp, std::vector<DataChannel> dataChannels)
        : timestamp_(timestamp), dataChannels_(std::move(dataChannels)) {}

    /// Time stamp of the frame as the master reports it.
    std::uint32_t getTimestamp() const { return timestamp_; }
    /// One entry per configured channel of non-zero data length, in the master's channel order.
    const std::vector<DataChannel>& getDataChannels() const { return dataChannels_; }

    friend bool operator==(const SingleCycleDataFrame&, const SingleCycleDataFrame&) = default;

private:
    std::uint32_t timestamp_;
    std::vector<DataChannel> dataChannels_;
};

}  // namespace biss
