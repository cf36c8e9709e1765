// The text of Intel HEX records: every byte as two upper-case hex digits, every record ended by
// CR LF. Produced in one pass into a buffer sized beforehand.
#pragma once

#include <charconv>
#include <cstddef>
#include <string>
#include <type_traits>

#include "interface/intelhex/intel_hex.h"
#include "interface/intelhex/intel_hex_record.h"

namespace fileFormat {

/// Characters of one record's text: 2 per data byte plus 13.
constexpr std::size_t to_chars_size(const intelHex::Record& record) {
    return 2u * record.byteCount + 13u;
}

/// Characters of the whole file's text.
std::size_t to_chars_size(const IntelHex& hex);

/// The digit of nibble `nibbleIndex`, counted from the most significant end, of an 8-bit or
/// 16-bit value.
char to_chars_char_get_hex_char(unsigned value, unsigned bitWidth, unsigned nibbleIndex);

/// The character at `index` of a record's text; std::overflow_error past its end.
char to_chars_char(const intelHex::Record& record, unsigned index);

/// Writes one record's text into [first, last) without a terminating zero and returns the
/// position behind it. When it does not fit, nothing is written and std::overflow_error is thrown.
std::to_chars_result to_chars(char* first, char* last, const intelHex::Record& record);

/// Writes the text of all records in order; all or nothing as above.
std::to_chars_result to_chars(char* first, char* last, const IntelHex& hex);

template <typename CharT, typename T>
std::basic_string<CharT> to_basic_string(const T& value) {
    static_assert(std::is_same_v<CharT, char>, "Intel HEX text is produced as char");
    std::basic_string<CharT> text(to_chars_size(value), CharT{});
    to_chars(text.data(), text.data() + text.size(), value);
    return text;
}

inline std::string to_string(const intelHex::Record& record) {
    return to_basic_string<char>(record);
}

inline std::string to_string(const IntelHex& hex) {
    return to_basic_string<char>(hex);
}

}  // namespace fileFormat
