// Exceptions of the slave-profile reader. what() is the text.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace biss {

class BissProfileException : public std::exception {
public:
    explicit BissProfileException(std::string text = {}) : text_(std::move(text)) {}
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};

/// The file could not be read or is not XML.
class BissProfileFileLoadException : public BissProfileException {
public:
    BissProfileFileLoadException() : BissProfileException("Load file error") {}
};

/// The XML does not hold what a slave-profile file must hold.
class BissProfileXmlFileFormatException : public BissProfileException {
public:
    explicit BissProfileXmlFileFormatException(std::string text = {})
        : BissProfileException(std::move(text)) {}
};

class BissProfileXmlElementNotFound : public BissProfileXmlFileFormatException {
public:
    explicit BissProfileXmlElementNotFound(const std::string& element)
        : BissProfileXmlFileFormatException("No <" + element + "> element in XML file found") {}
};

class BissProfileManufacturerIdNotFound : public BissProfileXmlFileFormatException {
public:
    explicit BissProfileManufacturerIdNotFound(std::uint16_t manufacturerId);
};

}  // namespace biss
