/*
 * Turns Id text into a pair of value and undefined bits, in a 64-bit and a 32-bit form. The prefix
 * picks the path: binary digits go through parseBinary, which alone can yield a nonzero second
 * word, while hex and decimal go to the standard conversions.
 */
#include "interface/biss/profile/profile_id_value.h"

#include <limits>
#include <stdexcept>

#include "interface/biss/profile/slave_profile_exceptions.h"

namespace biss::profile {

namespace {

// The prefix must be two characters long, and at least one more must follow it in the text.
bool startsWith(const std::string& text, const char* prefix) {
    return text.size() > 2 && text.compare(0, 2, prefix) == 0;
}

// Value and mask shift in step, one place per digit. A '-' leaves 0 in the value and sets the mask
// bit: "0b1-0" gives value 4 and mask 2.
template <typename Word>
std::tuple<Word, Word> parseBinary(const std::string& text) {
    Word value = 0;
    Word mask = 0;
    for (std::size_t i = 2; i < text.size(); ++i) {
        value = static_cast<Word>(value << 1);
        mask = static_cast<Word>(mask << 1);
        switch (text[i]) {
            case '1':
                value |= 1u;
                break;
            case '-':
                mask |= 1u;
                break;
            case '0':
                break;
            default:
                throw BissProfileXmlFileFormatException();
        }
    }
    return {value, mask};
}

// Gives the 32-bit limit on platforms where unsigned long has 64 bits too.
std::uint32_t checked32(unsigned long long value) {
    if (value > std::numeric_limits<std::uint32_t>::max()) {
        throw std::out_of_range("stoul");
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

std::tuple<std::uint64_t, std::uint64_t> parseIdValue64(const std::string& text) {
    if (startsWith(text, "0b")) {
        return parseBinary<std::uint64_t>(text);
    }
    if (startsWith(text, "0x")) {
        return {std::stoull(text.substr(2), nullptr, 16), 0};
    }
    // Without this test the conversion would stop quietly at the first non-digit.
    if (text.size() > 2 && text[0] == '0') {
        // Leading zeros of a decimal number; anything else is no number we know.
        if (text.find_first_not_of("0123456789") != std::string::npos) {
            throw BissProfileXmlFileFormatException("Parsing error of value \"" + text + "\"");
        }
    }
    return {std::stoull(text, nullptr, 10), 0};
}

std::tuple<std::uint32_t, std::uint32_t> parseIdValue32(const std::string& text) {
    if (startsWith(text, "0b")) {
        return parseBinary<std::uint32_t>(text);
    }
    if (startsWith(text, "0x")) {
        return {checked32(std::stoull(text.substr(2), nullptr, 16)), 0};
    }
    // Two-character texts do not come here: "07" is read as 7 below.
    if (text.size() > 2 && text[0] == '0') {
        return {0, 0};
    }
    return {checked32(std::stoull(text, nullptr, 10)), 0};
}

}  // namespace biss::profile
