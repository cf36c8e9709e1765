/*
 * Turns records into Intel HEX text by two routes that must agree: to_chars_char computes the
 * single character at an index, while to_chars writes whole records through putRecord. Both
 * to_chars overloads measure the text with to_chars_size and check the buffer once before the
 * first write, so putRecord itself checks nothing.
 */
#include "interface/intelhex/intel_hex_text.h"

#include <stdexcept>
#include <system_error>

namespace fileFormat {

using intelHex::Record;

std::size_t to_chars_size(const IntelHex& hex) {
    std::size_t size = 0;
    for (const Record& record : hex.getRecords()) {
        size += to_chars_size(record);
    }
    return size;
}

char to_chars_char_get_hex_char(unsigned value, unsigned bitWidth, unsigned nibbleIndex) {
    // For 0x1234 at 16 bits, nibble 0 shifts by 12 and gives '1'; nibble 3 shifts by 0 and gives
    // '4'.
    return intelHex::getHexDigit<char>((value >> (bitWidth - 4u * (nibbleIndex + 1u))) & 0xFu);
}

char to_chars_char(const Record& record, unsigned index) {
    if (index >= to_chars_size(record)) {
        throw std::overflow_error("");
    }
    // Mark, count, address and type fill indexes 0 to 8, so data starts at 9. With 2 data bytes
    // dataEnd is 13: checksum at 13 and 14, CR at 15, LF at 16.
    const unsigned dataEnd = 9u + 2u * record.byteCount;
    if (index == 0) {
        return ':';
    }
    if (index < 3) {
        return to_chars_char_get_hex_char(record.byteCount, 8, index - 1);
    }
    if (index < 7) {
        return to_chars_char_get_hex_char(record.address, 16, index - 3);
    }
    if (index < 9) {
        return to_chars_char_get_hex_char(static_cast<unsigned>(record.recordType), 8, index - 7);
    }
    if (index < dataEnd) {
        return to_chars_char_get_hex_char(record.data[(index - 9) / 2], 8, (index - 9) % 2);
    }
    if (index < dataEnd + 2) {
        return to_chars_char_get_hex_char(record.checksum, 8, index - dataEnd);
    }
    return index == dataEnd + 2 ? '\r' : '\n';
}

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Unchecked: the caller has made room for the record's text.
char* putRecord(char* out, const Record& record) {
    auto putByte = [&out](unsigned value) {
        *out++ = kHexDigits[(value >> 4) & 0xFu];
        *out++ = kHexDigits[value & 0xFu];
    };
    *out++ = ':';
    putByte(record.byteCount);
    putByte(record.address >> 8);
    putByte(record.address & 0xFFu);
    putByte(static_cast<unsigned>(record.recordType));
    for (unsigned i = 0; i < record.byteCount; ++i) {
        putByte(record.data[i]);
    }
    putByte(record.checksum);
    *out++ = '\r';
    *out++ = '\n';
    return out;
}

bool fits(const char* first, const char* last, std::size_t size) {
    // Size 0 fits even null pointers, as for a file without records. The order test must precede
    // the cast, since a negative distance would become a huge size_t.
    return size == 0 || (first != nullptr && last >= first && static_cast<std::size_t>(last - first) >= size);
}

}  // namespace

std::to_chars_result to_chars(char* first, char* last, const Record& record) {
    if (!fits(first, last, to_chars_size(record))) {
        throw std::overflow_error("");
    }
    return {putRecord(first, record), std::errc{}};
}

std::to_chars_result to_chars(char* first, char* last, const IntelHex& hex) {
    if (!fits(first, last, to_chars_size(hex))) {
        throw std::overflow_error("");
    }
    char* out = first;
    for (const Record& record : hex.getRecords()) {
        out = putRecord(out, record);
    }
    return {out, std::errc{}};
}

}  // namespace fileFormat
