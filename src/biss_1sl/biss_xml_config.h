// The BiSS-Configuration file: the communication parameters, and per data channel the slave's
// labels, the frame parameters and the contents' lengths and labels, as an XML document.
#pragma once

#include <string>

#include "biss_1sl/biss_handle.h"
#include "common/vt_exception.h"

namespace biss_lib {

/// An element that the document must have is missing.
class XmlElementNotFound : public zemo::InvalidFile {
public:
    explicit XmlElementNotFound(const std::string& element)
        : zemo::InvalidFile("No <" + element + "> element in XML file found") {}
};

/// An attribute that an element must have is missing.
class XmlElementAttributeNotFound : public zemo::InvalidFile {
public:
    XmlElementAttributeNotFound(const std::string& element, const std::string& attribute)
        : zemo::InvalidFile("No attribute \"" + attribute + "\" in XML element <" + element + "> found") {}
};

/// The document text of the handle's configuration, lines ended by a line feed.
std::string saveConfigToXmlString(const biss_1sl::BissHandle& handle);

/// Reads the whole document, then applies it to the handle. Any failure leaves the handle as it
/// was: zemo::InvalidFile for text that is not XML, an empty or too large value or too many
/// contents; XmlElementNotFound and XmlElementAttributeNotFound for missing parts;
/// zemo::InvalidValue for a communication-parameter value that the parameter refuses; and the
/// refusals of the frame parameters.
void loadConfigFromXmlString(const std::string& text, biss_1sl::BissHandle& handle);

}  // namespace biss_lib
