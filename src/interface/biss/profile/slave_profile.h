// What a BiSS slave-profile XML file says about one slave: its labels, the CRC and length of
// its single-cycle data and the contents of its data channel.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "interface/biss/data_channel_content.h"
#include "interface/biss/profile/slave_profile_exceptions.h"

namespace tinyxml2 {
class XMLElement;
}

namespace biss {

/// Width of the words an Id text is read into. The RV8 library reads them as 32-bit words
/// (compile definition BISS_PROFILE_ID_WORD_32); all others as 64-bit words.
#if defined(BISS_PROFILE_ID_WORD_32)
using ProfileIdWord = std::uint32_t;
#else
using ProfileIdWord = std::uint64_t;
#endif

class SlaveProfile {
public:
    /// One Label element.
    struct LabelElementData {
        std::int32_t position = -1;
        std::string type;
        std::string text;
        std::int32_t highBit = -1;  ///< from a text of the form name(high:low)
        std::int32_t lowBit = -1;
        std::string source;
    };

    /// Label positions run from 0 to this.
    static constexpr unsigned long MaxLabelPosition = 255;
    /// Longest label text read.
    static constexpr std::size_t MaxLabelTextLength = 255;

    /// Bit range of a Range attribute: "high:low".
    static const std::regex deviceIdRangeValueRegEx;

    SlaveProfile() = default;
    SlaveProfile(SlaveProfile&&) = default;
    SlaveProfile& operator=(SlaveProfile&&) = default;

    /// The profile of the first Device under Profile that matches the profile id. The whole
    /// file is read from its start; the caller keeps the file open. Throws
    /// BissProfileFileLoadException for a file that is not XML, BissProfileXmlElementNotFound
    /// for a missing BiSS-Identifier or Profile element, BissProfileXmlFileFormatException for
    /// malformed content, and the standard conversion errors for unreadable numbers.
    static SlaveProfile loadFromFileByProfileId(std::FILE* file, std::uint16_t profileId);

    /// The profile of the first matching Device of the Manufacturer with the id (compared on the
    /// low 16 bits of its hex Id attribute). BissProfileManufacturerIdNotFound when no
    /// Manufacturer has it; otherwise as above.
    static SlaveProfile loadFromFileByDeviceId(std::FILE* file, std::uint16_t manufacturerId,
                                               std::uint64_t deviceId);

    std::uint32_t getCrcPoly() const { return crcPolynomial_; }
    std::uint16_t getCrcPostXor() const { return crcPostXor_; }
    std::uint16_t getCrcStartValue() const { return crcStartValue_; }
    std::uint32_t getDataLength() const { return dataLength_; }
    std::uint32_t getBissMode() const { return bissMode_; }
    std::string getManufacturerLabel() const { return manufacturerLabel_; }
    /// The device label parts in position order, a blank in front of each once the text is no
    /// longer empty.
    std::string getDeviceLabel() const;
    /// The contents in ascending position order.
    std::vector<DataChannelContent> getDataChannelContents() const;

    // Building blocks of the readers.

    /// Applies a Device element if it matches the id under the inherited value and mask; returns
    /// whether it matched.
    static bool computeDeviceElement(const tinyxml2::XMLElement* device, SlaveProfile& profile,
                                     std::uint64_t id, std::uint64_t inheritedValue,
                                     std::uint64_t inheritedMask);
    /// Applies an SCDS or Sens element; `rangeMask` selects the id field of "id" sources.
    static void computeScdsElement(const tinyxml2::XMLElement* scds, SlaveProfile& profile, std::uint64_t id,
                                   std::uint64_t rangeMask);
    /// The Label children of an element.
    static std::vector<LabelElementData> computeLabelElement(const tinyxml2::XMLElement* element);
    /// Decimal, "0x" hexadecimal or "0" octal.
    static std::uint64_t parseUIntValue(const std::string& text);
    /// An Id text: value and mask of undefined bits.
    static std::tuple<ProfileIdWord, ProfileIdWord> parseUIntAndUndefinedValue(const std::string& text);

private:
    std::vector<std::string> deviceLabelParts_;
    std::string manufacturerLabel_;
    std::uint32_t crcPolynomial_ = 0;
    std::uint16_t crcPostXor_ = 0;
    std::uint16_t crcStartValue_ = 0;
    std::uint32_t dataLength_ = 0;
    std::map<unsigned int, DataChannelContent> contents_;
    std::uint32_t bissMode_ = 1;
};

}  // namespace biss
