/*
 * Fills a SlaveProfile from an XML description of BiSS devices. A load function parses the file,
 * picks the Profile or Manufacturer element and tries its Device children until one matches the
 * id. computeDeviceElement then collects labels, applies the SCDS and Sens children and descends
 * into nested Devices, handing down the id bits matched so far. Results gather in one profile
 * passed by reference: later elements overwrite CRC settings and label parts but add to lengths.
 * Element pointers stay valid only while the load function's local document exists.
 */
#include "interface/biss/profile/slave_profile.h"

#include <tinyxml2.h>

#include <bit>
#include <string_view>

#include "common/utilities.h"
#include "interface/biss/profile/profile_id_value.h"

namespace biss {

using tinyxml2::XMLAttribute;
using tinyxml2::XMLElement;

BissProfileManufacturerIdNotFound::BissProfileManufacturerIdNotFound(std::uint16_t manufacturerId)
    : BissProfileXmlFileFormatException(
          "No <Manufacturer> element with Id " +
          zemo::to_hex_string<std::uint16_t, 4>(manufacturerId, 4, zemo::HexUpperDigits, "0x") +
          " in XML file found") {}

// High bit first: "47:32" gives the groups 47 and 32. It is used with regex_match, so the whole
// text must fit and signs or spaces are refused.
const std::regex SlaveProfile::deviceIdRangeValueRegEx("([0-9]+):([0-9]+)");

namespace {

// Bits of an id: 48 for a device id.
constexpr unsigned long IdBits = 48;
// The regular expressions recurse once per character; longer texts are refused before matching.
constexpr std::size_t MaxRangeTextLength = 32;

// The value of the element's first child node, empty when it has none.
std::string textOf(const XMLElement* element) {
    // An element without children has no first child, and a std::string must not be built from a
    // null pointer.
    const tinyxml2::XMLNode* child = element->FirstChild();
    const char* value = child != nullptr ? child->Value() : nullptr;
    return value != nullptr ? value : "";
}

std::string attributeOf(const XMLElement* element, const char* name) {
    const XMLAttribute* attribute = element->FindAttribute(name);
    // A missing attribute and an empty one look the same to the caller.
    return attribute != nullptr ? attribute->Value() : "";
}

// The field of the id that a range mask selects, shifted down to bit 0.
std::uint64_t idField(std::uint64_t id, std::uint64_t rangeMask) {
    // For a mask of 0 countr_zero gives 64, and shifting a 64-bit word by 64 is undefined. With
    // mask 0xFF00 the id 0x1234 gives 0x12.
    return rangeMask == 0 ? 0 : (id & rangeMask) >> std::countr_zero(rangeMask);
}

// All ones over the CRC length of the polynomial, as a 16-bit post-XOR; a CRC of 16 bits or more
// gets all 16 bits.
std::uint16_t invertedPostXor(std::uint32_t polynomial) {
    const unsigned length = zemo::crc::polynomial(polynomial).getCrcLength();
    if (length == 0) {
        return 0;
    }
    // Polynomial 0x43 has length 6: 0xFFFF >> 10 is 0x3F, six ones.
    return length >= 16 ? 0xFFFF : static_cast<std::uint16_t>(0xFFFFu >> (16 - length));
}

[[noreturn]] void throwRangeValue(const XMLAttribute* range) {
    throw BissProfileXmlFileFormatException("Parsing error of value \"" + std::string(range->Value()) +
                                            "\" in line " + std::to_string(range->GetLineNum()));
}

// High and low bit of a Range attribute, both below 48 and high not below low.
std::pair<unsigned, unsigned> readRange(const XMLAttribute* range) {
    const std::string text = range->Value();
    if (text.size() > MaxRangeTextLength) {
        throwRangeValue(range);
    }
    std::smatch match;
    if (!std::regex_match(text, match, SlaveProfile::deviceIdRangeValueRegEx)) {
        throw BissProfileXmlFileFormatException(
            "XML BiSS-Profile parse error:Value of attribute \"Range\" not well");
    }
    const unsigned long high = std::stoul(match[1].str(), nullptr, 10);
    const unsigned long low = std::stoul(match[2].str(), nullptr, 10);
    // Equal bits are allowed and select a single bit. The limit of 48 keeps the shifts in
    // computeDeviceElement below the word width of 64.
    if (high >= IdBits || low >= IdBits || high < low) {
        throwRangeValue(range);
    }
    return {static_cast<unsigned>(high), static_cast<unsigned>(low)};
}

// The numeric source of Length and CrcStart: only "id" is known.
bool takesIdSource(const XMLElement* element) {
    // Without the attribute the element's own text supplies the number; with "id" the caller takes
    // idField instead.
    const XMLAttribute* source = element->FindAttribute("source");
    if (source == nullptr) {
        return false;
    }
    if (std::string_view(source->Value()) != "id") {
        throw BissProfileXmlFileFormatException("Parsing error, source \"" + std::string(source->Value()) +
                                                "\" not supported, see line " +
                                                std::to_string(source->GetLineNum()));
    }
    return true;
}

// The returned element belongs to the document, which the caller must keep alive while using it.
// The FILE stays open and remains the caller's to close.
const XMLElement* loadIdentifier(tinyxml2::XMLDocument& document, std::FILE* file) {
    if (file == nullptr || document.LoadFile(file) != tinyxml2::XML_SUCCESS) {
        throw BissProfileFileLoadException();
    }
    const XMLElement* root = document.FirstChildElement("BiSS-Identifier");
    if (root == nullptr) {
        throw BissProfileXmlElementNotFound("BiSS-Identifier");
    }
    return root;
}

// The first Device child that matches contributes; the others are not looked at.
void applyFirstMatchingDevice(const XMLElement* parent, SlaveProfile& profile, std::uint64_t id) {
    for (const XMLElement* device = parent->FirstChildElement("Device"); device != nullptr;
         device = device->NextSiblingElement("Device")) {
        // Inherited value and mask are 0 here because no enclosing Device has fixed any id bits
        // yet.
        if (SlaveProfile::computeDeviceElement(device, profile, id, 0, 0)) {
            return;
        }
    }
}

}  // namespace

SlaveProfile SlaveProfile::loadFromFileByProfileId(std::FILE* file, std::uint16_t profileId) {
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    const XMLElement* root = loadIdentifier(document, file);
    const XMLElement* profiles = root->FirstChildElement("Profile");
    if (profiles == nullptr) {
        throw BissProfileXmlElementNotFound("Profile");
    }
    SlaveProfile profile;
    // If no Device matches, the profile is returned with its defaults and nothing is thrown.
    applyFirstMatchingDevice(profiles, profile, profileId);
    return profile;
}

SlaveProfile SlaveProfile::loadFromFileByDeviceId(std::FILE* file, std::uint16_t manufacturerId,
                                                  std::uint64_t deviceId) {
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    const XMLElement* root = loadIdentifier(document, file);
    // Separates two failures: a file with no Manufacturer at all, and one whose Manufacturers all
    // have other ids, which is reported after the loop.
    if (root->FirstChildElement("Manufacturer") == nullptr) {
        throw BissProfileXmlElementNotFound("Manufacturer");
    }
    const XMLElement* manufacturer = root->FirstChildElement("Manufacturer");
    for (; manufacturer != nullptr; manufacturer = manufacturer->NextSiblingElement("Manufacturer")) {
        const XMLAttribute* id = manufacturer->FindAttribute("Id");
        // Base 16 accepts the text with or without "0x", so "1234" and "0x1234" are equal. Only
        // the low 16 bits count, and the first match ends the search.
        if (id != nullptr && (std::stoul(id->Value(), nullptr, 16) & 0xFFFFu) == manufacturerId) {
            break;
        }
    }
    if (manufacturer == nullptr) {
        throw BissProfileManufacturerIdNotFound(manufacturerId);
    }
    SlaveProfile profile;
    if (const XMLElement* label = manufacturer->FirstChildElement("Label")) {
        profile.manufacturerLabel_ = textOf(label);
    }
    applyFirstMatchingDevice(manufacturer, profile, deviceId);
    return profile;
}

std::string SlaveProfile::getDeviceLabel() const {
    std::string label;
    for (const std::string& part : deviceLabelParts_) {
        // Parts that no label filled are empty, and leading ones add no space: "", "A", "B" gives
        // "A B".
        if (!label.empty()) {
            label += ' ';
        }
        label += part;
    }
    return label;
}

std::vector<DataChannelContent> SlaveProfile::getDataChannelContents() const {
    std::vector<DataChannelContent> contents;
    contents.reserve(contents_.size());
    // The label positions are dropped, so gaps in their numbering leave no empty entries.
    for (const auto& [position, content] : contents_) {
        contents.push_back(content);
    }
    return contents;
}

// Returns true if at least one ordinary Id matches and no Id of type "exclude" does, whatever
// their order; on false the profile is untouched. In the masks used here a set bit must match, the
// reverse of the undefined bits that the parser returns.
bool SlaveProfile::computeDeviceElement(const XMLElement* device, SlaveProfile& profile, std::uint64_t id,
                                        std::uint64_t inheritedValue, std::uint64_t inheritedMask) {
    bool matched = false;
    bool vetoed = false;
    std::uint64_t handedValue = 0;
    std::uint64_t handedMask = 0;
    std::uint64_t rangeMask = 0;  // of the last Id, matched or not

    for (const XMLElement* idElement = device->FirstChildElement("Id"); idElement != nullptr;
         idElement = idElement->NextSiblingElement("Id")) {
        // An Id without a Range covers bits 15 to 0.
        unsigned high = 15;
        unsigned low = 0;
        if (const XMLAttribute* range = idElement->FindAttribute("Range")) {
            std::tie(high, low) = readRange(range);
        }
        // Range 47:32 gives 16 ones, and rangeMask becomes 0xFFFF00000000.
        const std::uint64_t ones = (std::uint64_t{1} << (high - low + 1)) - 1;
        rangeMask = ones << low;

        // An Id without text tests just the inherited bits; in an outermost Device these are 0 and
        // 0, so it matches any id.
        std::uint64_t value = inheritedValue;
        std::uint64_t mask = inheritedMask;
        const std::string text = textOf(idElement);
        if (!text.empty()) {
            const auto [v, undefined] = parseUIntAndUndefinedValue(text);
            // Range 15:8 with the text "0b0001001-" gives value 0x1200 and mask 0xFE00, so ids
            // 0x12xx and 0x13xx both match. Digits beyond the range are cut off by ones. Widening
            // to 64 bits must come before the shift, since ProfileIdWord may have 32 bits and low
            // can reach 47.
            value = inheritedValue | ((std::uint64_t{v} & ones) << low);
            mask = (inheritedMask | rangeMask) & ~((std::uint64_t{undefined} & ones) << low);
        }
        if ((id & mask) == value) {
            if (attributeOf(idElement, "type") == "exclude") {
                vetoed = true;
            } else {
                matched = true;
                // If several Ids match, the last of them decides which bits nested Devices
                // inherit.
                handedValue = id & mask;
                handedMask = mask;
            }
        }
    }
    if (!matched || vetoed) {
        return false;
    }

    for (const LabelElementData& label : computeLabelElement(device)) {
        // Pos is parsed as an unsigned number, so a negative position marks a label without one.
        if (label.position < 0) {
            continue;
        }
        const auto position = static_cast<std::size_t>(label.position);
        if (profile.deviceLabelParts_.size() <= position) {
            // Skipped positions become empty strings. MaxLabelPosition, checked in
            // computeLabelElement, bounds this growth.
            profile.deviceLabelParts_.resize(position + 1);
        }
        std::string part = label.text;
        // With rangeMask 0xFF00 and id 0x1234 the text "V" becomes "V18", since 0x12 is 18.
        if (label.source == "append_id") {
            part += std::to_string(idField(id, rangeMask));
        }
        profile.deviceLabelParts_[position] = std::move(part);
    }

    for (const XMLElement* child = device->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        const std::string_view name = child->Value();
        if (name == "SCDS" || name == "Sens") {
            computeScdsElement(child, profile, id, rangeMask);
        } else if (name == "Device") {
            // The result is ignored on purpose of the loop: unlike at the outermost level, each
            // nested Device is tried, and several may contribute.
            computeDeviceElement(child, profile, id, handedValue, handedMask);
        }
    }
    return true;
}

// Works in two passes: the first reads the numbers and settles step, the second applies the
// labels, which need the final step wherever they stand among the children.
void SlaveProfile::computeScdsElement(const XMLElement* scds, SlaveProfile& profile, std::uint64_t id,
                                      std::uint64_t rangeMask) {
    std::uint32_t step = 0;  // signed steps, wrapping modulo 2^32
    bool invCrcSeen = false;

    for (const XMLElement* child = scds->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        const std::string_view name = child->Value();
        const std::string text = textOf(child);
        if (name == "Length") {
            // The text is parsed even when the id replaces the result, so text that is not a
            // number throws in both cases.
            std::uint64_t n = text.empty() ? 0 : parseUIntValue(text);
            if (takesIdSource(child)) {
                n = idField(id, rangeMask);
            }
            const auto n32 = static_cast<std::uint32_t>(n);
            if (const XMLAttribute* type = child->FindAttribute("type")) {
                const std::string_view kind = type->Value();
                if (kind == "incremental") {
                    step += n32;
                } else if (kind == "decremental") {
                    // Relies on unsigned wrap-around: a decrement of 4 makes step 0xFFFFFFFC, and
                    // adding that to a content length of 16 gives 12.
                    step -= n32;
                } else {
                    throw BissProfileXmlFileFormatException("Parsing error, type \"" + std::string(kind) +
                                                            "\" not supported, see line " +
                                                            std::to_string(type->GetLineNum()));
                }
            } else {
                // A Length without a type replaces what earlier ones in this element added up.
                step = n32;
            }
        } else if (name == "CrcPoly") {
            profile.crcPolynomial_ = static_cast<std::uint32_t>(parseUIntValue(text));
            // An InvCrc that switched inversion off earlier in this element stays in force.
            // Otherwise the post-XOR is set to ones over the new CRC length, 0x3F for 0x43.
            if (!(invCrcSeen && profile.crcPostXor_ == 0)) {
                profile.crcPostXor_ = invertedPostXor(profile.crcPolynomial_);
            }
        } else if (name == "CrcStart") {
            std::uint64_t n = text.empty() ? 0 : parseUIntValue(text);
            if (takesIdSource(child)) {
                n = idField(id, rangeMask);
            }
            // Only the low 16 bits of the number are kept.
            profile.crcStartValue_ = static_cast<std::uint16_t>(n);
        } else if (name == "InvCrc") {
            if (text == "1") {
                // InvCrc may come before CrcPoly. While the polynomial is still 0 the length is
                // unknown, so all 16 bits are set, and the CrcPoly branch later cuts them to the
                // length.
                profile.crcPostXor_ = 0xFFFF;
                if (profile.crcPolynomial_ != 0) {
                    profile.crcPostXor_ = invertedPostXor(profile.crcPolynomial_);
                }
            } else {
                // Any text but "1", an empty one included, switches the inversion off.
                profile.crcPostXor_ = 0;
            }
            invCrcSeen = true;
        } else if (name == "Bissmod") {
            profile.bissMode_ = text == "1" ? 1 : 0;
        }
    }

    profile.dataLength_ += step;
    for (const LabelElementData& label : computeLabelElement(scds)) {
        if (label.position < 0) {
            continue;
        }
        // Creates the content on first use. A later SCDS or Sens with the same position replaces
        // its type and label and adds to its length.
        DataChannelContent& content = profile.contents_[static_cast<unsigned>(label.position)];
        content.setType(label.type);
        content.setLabel(label.text);
        content.setDataLength(content.getDataLength() + step);
        // A bit range in the label sets the length outright and overrides the sum: 11 and 0 give
        // 12. The unsigned arithmetic avoids signed overflow for extreme numbers.
        if (label.highBit != -1 || label.lowBit != -1) {
            content.setDataLength(static_cast<std::uint32_t>(label.highBit) -
                                  static_cast<std::uint32_t>(label.lowBit) + 1u);
        }
    }
}

// Returns one record per Label child in document order and changes no profile; the callers decide
// what position, type and source mean for them.
std::vector<SlaveProfile::LabelElementData> SlaveProfile::computeLabelElement(const XMLElement* element) {
    // Group 1 is the text before the parenthesis, groups 3 and 4 are the numbers: "Angle(11:0)"
    // gives "Angle", 11 and 0. Text that does not fit as a whole is kept unchanged, with no bits
    // set.
    static const std::regex labelNameRange(R"(([^\(]*)(\(([0-9]+):([0-9]+)\)))");
    std::vector<LabelElementData> labels;
    for (const XMLElement* label = element->FirstChildElement("Label"); label != nullptr;
         label = label->NextSiblingElement("Label")) {
        LabelElementData data;
        if (const XMLAttribute* position = label->FindAttribute("Pos")) {
            const unsigned long value = std::stoul(position->Value(), nullptr, 10);
            // Must precede the cast to a signed 32-bit number and the resize that
            // computeDeviceElement does with it.
            if (value > MaxLabelPosition) {
                throw BissProfileXmlFileFormatException("Parsing error, label position \"" +
                                                        std::string(position->Value()) + "\" above " +
                                                        std::to_string(MaxLabelPosition) + ", see line " +
                                                        std::to_string(position->GetLineNum()));
            }
            data.position = static_cast<std::int32_t>(value);
        }
        data.type = attributeOf(label, "type");
        data.source = attributeOf(label, "source");
        data.text = textOf(label);
        // Must stay ahead of regex_match, whose recursion grows with the text.
        if (data.text.size() > MaxLabelTextLength) {
            throw BissProfileXmlFileFormatException(
                "Parsing error, label text longer than " + std::to_string(MaxLabelTextLength) +
                " characters, see line " + std::to_string(label->GetLineNum()));
        }
        std::smatch match;
        if (std::regex_match(data.text, match, labelNameRange)) {
            data.highBit = static_cast<std::int32_t>(std::stoul(match[3].str(), nullptr, 10));
            data.lowBit = static_cast<std::int32_t>(std::stoul(match[4].str(), nullptr, 10));
            data.text = match[1].str();
        }
        labels.push_back(std::move(data));
    }
    return labels;
}

// Base 0 lets the prefix choose: "0x1F" is 31, "17" is 17 and "017" is octal, 15, unlike in Id
// texts. Empty text throws std::invalid_argument, which is why Length and CrcStart test for it
// first.
std::uint64_t SlaveProfile::parseUIntValue(const std::string& text) {
    return std::stoull(text, nullptr, 0);
}

// The build switch selects the word width and must agree with ProfileIdWord: a tuple of wider
// words would convert silently and lose its upper bits.
std::tuple<ProfileIdWord, ProfileIdWord> SlaveProfile::parseUIntAndUndefinedValue(const std::string& text) {
#if defined(BISS_PROFILE_ID_WORD_32)
    return profile::parseIdValue32(text);
#else
    return profile::parseIdValue64(text);
#endif
}

}  // namespace biss
