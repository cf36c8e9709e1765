// The description of one field inside a data channel's data.
#pragma once

#include <cstdint>
#include <string>

namespace biss {

/// Contents are listed in transmission order: the first occupies the most significant bits of
/// the channel's data.
class DataChannelContent {
public:
    DataChannelContent() = default;

    // Returns nothing, like setUnit and setType, so it can only end a chain of setters.
    void setLabel(const std::string& label) { label_ = label; }
    DataChannelContent& setZero(bool zero) {
        zero_ = zero;
        return *this;
    }
    // Stores the number as given; it is not compared here with the length of the channel that
    // holds this content.
    DataChannelContent& setDataLength(std::uint32_t dataLength) {
        dataLength_ = dataLength;
        return *this;
    }
    DataChannelContent& setResolution(std::uint32_t resolution) {
        resolution_ = resolution;
        return *this;
    }
    DataChannelContent& setOffset(std::uint32_t offset) {
        offset_ = offset;
        return *this;
    }
    void setUnit(const std::string& unit) { unit_ = unit; }
    void setType(const std::string& type) { type_ = type; }

    const std::string& getLabel() const { return label_; }
    bool isZero() const { return zero_; }
    std::uint32_t getDataLength() const { return dataLength_; }
    std::uint32_t getResolution() const { return resolution_; }
    std::uint32_t getOffset() const { return offset_; }
    const std::string& getUnit() const { return unit_; }
    const std::string& getType() const { return type_; }

    // Compares the strings by text and the rest by value. The defaulted comparison of DataChannel
    // needs this operator for its content vector.
    friend bool operator==(const DataChannelContent&, const DataChannelContent&) = default;

private:
    std::string label_;
    bool zero_ = false;
    // Has to start at 0: SlaveProfile::computeScdsElement adds its step to this length, so a first
    // step of 12 gives 12.
    std::uint32_t dataLength_ = 0;
    std::uint32_t resolution_ = 0;
    std::uint32_t offset_ = 0;
    std::string unit_;
    std::string type_;
};

}  // namespace biss
