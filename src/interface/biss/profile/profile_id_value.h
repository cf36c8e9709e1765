// Reading the numeric text of an Id element: a value, and for binary texts a mask of undefined
// bits ('-') that match anything.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

namespace biss::profile {

/// "0b" + '0', '1' or '-' per bit; "0x" + hex digits; otherwise decimal. Binary texts longer than
/// 64 digits keep the last 64. A text of more than two characters that starts with '0' but with
/// neither prefix must be decimal digits only (leading zeros).
/// BissProfileXmlFileFormatException for a bad binary digit or such a text with a non-digit;
/// std::invalid_argument / std::out_of_range from the standard conversions otherwise.
std::tuple<std::uint64_t, std::uint64_t> parseIdValue64(const std::string& text);

/// The same with 32-bit words, as the RV8 library reads it: binary digits beyond the 32nd are
/// lost, a text of more than two characters that starts with '0' but with neither prefix is 0,
/// and a hex or decimal number above 32 bits throws std::out_of_range.
std::tuple<std::uint32_t, std::uint32_t> parseIdValue32(const std::string& text);

}  // namespace biss::profile
