/*
 * Turns a handle's settings into an XML text and back. Saving reads the communication parameters
 * by id, then the labels, frame parameters and contents per data channel, and appends them to a
 * small parsed template. Loading first reads the text into plain structs and only then applies
 * them to the handle, putting a snapshot back if that fails. The values carry no names in the
 * text: their position is their id, so writer and reader must keep the same order and the same
 * placeholders.
 */
#include "biss_1sl/biss_xml_config.h"

#include <tinyxml2.h>

#include <cctype>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "common/utilities.h"

namespace biss_lib {

namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// Writer and reader share these names; this one must also match the root element in TEMPLATE,
// because saving looks the root up by it.
constexpr const char* ROOT = "BiSS-Configuration";
constexpr const char* COM_PARAMS = "BISS_ComParamEnum";
constexpr const char* DATA_CHANNEL = "Datachannel";
constexpr const char* SLAVE_LABEL = "SlaveLabel";
constexpr const char* MANUFACTURER_LABEL = "ManufacturerLabel";
constexpr const char* FRAME_PARAMS = "BISS_FrameParamEnum";
constexpr const char* VALUE = "Value";
constexpr const char* CONTENT_LABEL = "ContentLabel";
constexpr const char* LEN = "Len";

/// The document that the elements are appended to.
constexpr const char* TEMPLATE =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
    "<!DOCTYPE BiSS-Configuration SYSTEM \"bisscfg.dtd\">\n"
    "<BiSS-Configuration Version=\"1.0\">\n"
    "</BiSS-Configuration>\n";

/// Contents of a data channel that the file carries.
constexpr std::uint32_t SAVED_CONTENTS = 8;

// readValues drops the first two characters of a value unread, so the prefix must stay two
// characters long.
std::string valueText(std::uint32_t value) {
    return zemo::to_hex_string<std::uint32_t, 8>(value, 2, zemo::HexUpperDigits, "0x");
}

// The document owns the new element, so the returned pointer is good only while the document
// lives. Appending at the end keeps the order that the reader turns into ids.
XMLElement* appendElement(XMLDocument& document, XMLElement* parent, const char* name) {
    XMLElement* element = document.NewElement(name);
    parent->InsertEndChild(element);
    return element;
}

void appendText(XMLDocument& document, XMLElement* parent, const char* name, const std::string& text) {
    // A text node even for an empty text, so that the element prints as a start and an end tag.
    appendElement(document, parent, name)->SetText(text.c_str());
}

// A character that is no digit gives 99, above both bases in use, so the test against the base
// ends the number. In base 10 the letter a gives 10 and ends it too.
int digitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return 99;
}

/// A number as the writer's values and attributes are read: optional white space and sign, an
/// optional "0x" before hexadecimal digits, the digits up to the first other character (none
/// gives 0). The value must fit 32 bits, and a minus sign is taken only for 0.
std::uint32_t parseNumber(std::string_view text, int base, const std::string& element) {
    std::size_t i = 0;
    // The cast keeps bytes above 127 from reaching isspace as negative values, for which it is not
    // defined.
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])) != 0) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // The prefix is skipped only when a hexadecimal digit follows: 0x1F gives 31, while a lone 0x
    // is read as the digit 0 and ends at the x.
    if (base == 16 && i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        digitValue(text[i + 2]) < 16) {
        i += 2;
    }
    std::uint64_t value = 0;
    for (; i < text.size() && digitValue(text[i]) < base; ++i) {
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digitValue(text[i]));
        // Checked after each digit, so the value is at most 0xFFFFFFFF before the next step and
        // the 64-bit product cannot wrap, however long the text is. In base 10, 4294967295 passes
        // and 4294967296 throws.
        if (value > 0xFFFFFFFFu) {
            throw zemo::InvalidFile("Value of <" + element + "> does not fit 32 bits: " + std::string(text));
        }
    }
    if (negative && value != 0) {
        throw zemo::InvalidFile("Negative value of <" + element + ">: " + std::string(text));
    }
    return static_cast<std::uint32_t>(value);
}

/// The Value children of an element, each read past the two characters of its "0x".
std::vector<std::uint32_t> readValues(const XMLElement* parent) {
    std::vector<std::uint32_t> values;
    for (const XMLElement* v = parent->FirstChildElement(VALUE); v != nullptr;
         v = v->NextSiblingElement(VALUE)) {
        const char* text = v->GetText();
        // Passing over an element without text would shift the ids of the values behind it, so it
        // is refused.
        if (text == nullptr) {
            throw zemo::InvalidFile("Empty <Value> element in <" + std::string(parent->Name()) + ">");
        }
        const std::string_view view(text);
        // Two characters or fewer, such as a bare 0x, give 0 and keep their place; 0x1F is cut to
        // 1F and gives 31.
        values.push_back(view.size() <= 2 ? 0 : parseNumber(view.substr(2), 16, VALUE));
    }
    return values;
}

// A missing element and an empty one both give an empty string; an empty label that was saved
// comes back without a text node.
std::string textOf(const XMLElement* element) {
    const char* text = element != nullptr ? element->GetText() : nullptr;
    return text != nullptr ? std::string(text) : std::string();
}

struct ContentLabel {
    std::uint32_t length = 0;
    std::string label;
};

// One Datachannel element as read: the index in frameParams is the parameter's id, the index in
// contents the content's position in the channel.
struct DataChannelConfig {
    std::string slaveLabel;
    std::string manufacturerLabel;
    std::vector<std::uint32_t> frameParams;
    std::vector<ContentLabel> contents;
};

// Holds copies of the texts and numbers, so it stays valid after the XML tree it was read from is
// gone.
struct Document {
    std::vector<std::uint32_t> comParams;
    std::vector<DataChannelConfig> channels;
};

/// Reads the whole document without touching a handle.
Document readDocument(const std::string& text) {
    // White space is preserved so that blanks at the ends of a label are not lost.
    XMLDocument xml(true, tinyxml2::PRESERVE_WHITESPACE);
    if (xml.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
        throw zemo::InvalidFile("Invalid XML file");
    }
    const XMLElement* root = xml.FirstChildElement(ROOT);
    if (root == nullptr) {
        throw XmlElementNotFound(ROOT);
    }
    const XMLElement* comParams = root->FirstChildElement(COM_PARAMS);
    if (comParams == nullptr) {
        throw XmlElementNotFound(COM_PARAMS);
    }
    Document document;
    document.comParams = readValues(comParams);
    // The order of the elements gives the channel number. Their count is checked only when they
    // are applied.
    for (const XMLElement* dc = root->FirstChildElement(DATA_CHANNEL); dc != nullptr;
         dc = dc->NextSiblingElement(DATA_CHANNEL)) {
        DataChannelConfig channel;
        channel.slaveLabel = textOf(dc->FirstChildElement(SLAVE_LABEL));
        channel.manufacturerLabel = textOf(dc->FirstChildElement(MANUFACTURER_LABEL));
        const XMLElement* frameParams = dc->FirstChildElement(FRAME_PARAMS);
        if (frameParams == nullptr) {
            throw XmlElementNotFound(FRAME_PARAMS);
        }
        channel.frameParams = readValues(frameParams);
        for (const XMLElement* cl = dc->FirstChildElement(CONTENT_LABEL); cl != nullptr;
             cl = cl->NextSiblingElement(CONTENT_LABEL)) {
            const char* length = cl->Attribute(LEN);
            if (length == nullptr) {
                throw XmlElementAttributeNotFound(CONTENT_LABEL, LEN);
            }
            // Tested before the push: exactly MAX_CONTENT_COUNT elements are taken, and the next
            // one throws.
            if (channel.contents.size() == biss_1sl::MAX_CONTENT_COUNT) {
                throw zemo::InvalidFile("More <ContentLabel> elements than a data channel can hold");
            }
            channel.contents.push_back({parseNumber(length, 10, CONTENT_LABEL), textOf(cl)});
        }
        document.channels.push_back(std::move(channel));
    }
    return document;
}

// Changes the handle step by step and can throw with part of the document already applied;
// loadConfigFromXmlString undoes that.
void applyDocument(const Document& document, biss_1sl::BissHandle& handle) {
    for (std::size_t n = 0; n < document.comParams.size(); ++n) {
        // More than 24 values: the adaptor refuses id 24.
        zemo::VirtualConfigValue<std::uint32_t>* parameter =
            biss_1sl::comParamAdaptor(handle, static_cast<BISS_ComParamEnum>(n < 24 ? n : 24));
        // The saved text holds the read-only parameters too, to keep the positions; their values
        // are passed over because setValue would refuse them.
        if (parameter->isReadOnly()) {
            continue;
        }
        try {
            parameter->setValue(document.comParams[n]);
        } catch (const std::domain_error& e) {
            throw zemo::InvalidValue(e.what());
        }
    }
    for (std::size_t j = 0; j < document.channels.size(); ++j) {
        if (j >= biss_1sl::DATA_CHANNEL_COUNT) {
            throw zemo::InvalidParameter(std::string());
        }
        const DataChannelConfig& config = document.channels[j];
        auto& slaves = handle.getSlaveInfos();
        // The list is only ever lengthened here, up to the current channel; entries that exist
        // already are reused.
        if (slaves.size() < j + 1) {
            slaves.resize(j + 1);
        }
        slaves[j].setLabel(config.slaveLabel);
        slaves[j].setManufacturerLabel(config.manufacturerLabel);
        const auto channel = static_cast<std::uint32_t>(j);
        for (std::size_t k = 0; k < config.frameParams.size(); ++k) {
            // These two values only hold their positions in the text. The writer puts 0 for
            // eBISS_FRAME_PARAM_4 and the value it reads for eBISS_RELATED_SLAVE_ID; neither is
            // set on loading.
            if (k == eBISS_FRAME_PARAM_4 || k == eBISS_RELATED_SLAVE_ID) {
                continue;
            }
            handle.SetFrameParam(channel, static_cast<std::uint32_t>(k), config.frameParams[k]);
        }
        auto& channels = handle.getDataChannels();
        if (channels.size() < j + 1) {
            channels.resize(j + 1);
        }
        auto& contents = channels[j].getContent();
        for (std::size_t l = 0; l < config.contents.size(); ++l) {
            // Grows one content at a time and never shrinks: contents that the handle has beyond
            // those of the document keep their length and label.
            if (contents.size() < l + 1) {
                contents.resize(l + 1);
            }
            contents[l].setDataLength(config.contents[l].length);
            contents[l].setLabel(config.contents[l].label);
        }
    }
}

}  // namespace

std::string saveConfigToXmlString(const biss_1sl::BissHandle& handle) {
    std::vector<std::uint32_t> comParams;
    // Read-only ids are included, so that value n in the text belongs to id n. The 24 goes with
    // the limit in applyDocument; a new id needs both changed.
    for (std::uint32_t id = 0; id < 24; ++id) {
        comParams.push_back(biss_1sl::comParamAdaptor(handle, static_cast<BISS_ComParamEnum>(id))->get());
    }

    XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    // The template is a constant, so a failure here is a programming error and not a bad file.
    // Once it parses, the root looked up below exists.
    if (document.Parse(TEMPLATE) != tinyxml2::XML_SUCCESS) {
        throw std::logic_error("BiSS-Configuration template does not parse");
    }
    XMLElement* root = document.FirstChildElement(ROOT);
    XMLElement* comElement = appendElement(document, root, COM_PARAMS);
    for (std::uint32_t value : comParams) {
        appendText(document, comElement, VALUE, valueText(value));
    }

    const auto& slaves = handle.getSlaveInfos();
    const auto& channels = handle.getDataChannels();
    // Channels without a slave entry are written too, with empty labels, so the number of
    // Datachannel elements does not depend on the handle.
    for (std::uint32_t i = 0; i < biss_1sl::DATA_CHANNEL_COUNT; ++i) {
        XMLElement* dc = appendElement(document, root, DATA_CHANNEL);
        appendText(document, dc, SLAVE_LABEL, i < slaves.size() ? slaves[i].getLabel() : std::string());
        appendText(document, dc, MANUFACTURER_LABEL,
                   i < slaves.size() ? slaves[i].getManufacturerLabel() : std::string());
        XMLElement* frameParams = appendElement(document, dc, FRAME_PARAMS);
        for (std::uint32_t k = 0; k < biss_1sl::FRAME_PARAM_COUNT; ++k) {
            // This 0 is what eBISS_FRAME_PARAM_4 is written as; leaving its element out would move
            // the parameters behind it down by one id.
            std::uint32_t value = 0;
            if (k != eBISS_FRAME_PARAM_4) {
                handle.GetFrameParam(i, k, &value);
            }
            appendText(document, frameParams, VALUE, valueText(value));
        }
        if (i < channels.size()) {
            // Contents are read back by position: an empty content before a used one is written
            // too, so that the ones behind it keep their indexes; empty ones at the end are not.
            const auto& contents = channels[i].getContent();
            std::size_t used = 0;
            // Ends with used one past the last content that has a length or a label: lengths 0,
            // 12, 0 without labels give 2, so elements with Len 0 and 12 are written.
            for (std::size_t l = 0; l < contents.size() && l < SAVED_CONTENTS; ++l) {
                if (contents[l].getDataLength() != 0 || !contents[l].getLabel().empty()) {
                    used = l + 1;
                }
            }
            for (std::size_t l = 0; l < used; ++l) {
                XMLElement* cl = appendElement(document, dc, CONTENT_LABEL);
                // Len is written in decimal, unlike the Value elements, and the reader parses it
                // in base 10.
                cl->SetAttribute(LEN, contents[l].getDataLength());
                cl->SetText(contents[l].getLabel().c_str());
            }
        }
    }

    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    // CStrSize counts the terminating null, which must not become part of the string.
    return std::string(printer.CStr(), static_cast<std::size_t>(printer.CStrSize() - 1));
}

void loadConfigFromXmlString(const std::string& text, biss_1sl::BissHandle& handle) {
    // Reading comes before the snapshot: a text refused here has not touched the handle, so there
    // is nothing to restore.
    const Document document = readDocument(text);
    biss_1sl::BissHandle::Settings before = handle.settings();
    try {
        applyDocument(document, handle);
    } catch (...) {
        handle.restoreSettings(std::move(before));
        // Rethrows the caught exception itself, so the caller still sees its own type after the
        // handle is restored.
        throw;
    }
}

}  // namespace biss_lib
