/*
 * Turns bytes into colon-led hexadecimal text records and back, and splits a stream into the lines
 * that hold them. Writing goes through dataRecord, which renders each field with appendByte and
 * closes with checksum. Reading goes from LineReader::next to recordOf, which picks fields by
 * fixed position with byteAt and wordAt and recomputes the same checksum. The end-record tests
 * reuse recordOf, so they hold no parsing rules of their own. Malformed text gives an empty
 * optional, and only LineReader keeps state between calls.
 */
#include "library/common/hex_records.h"

namespace chip_library::hex_records {

namespace {

constexpr char kUpper[] = "0123456789ABCDEF";
constexpr char kLower[] = "0123456789abcdef";
constexpr std::size_t kRecordOverhead = 11;  // ':', count, address, type, checksum

void appendByte(std::string& out, std::uint8_t value, const char* digits) {
    out.push_back(digits[value >> 4]);
    out.push_back(digits[value & 0x0F]);
}

// The -1 for other characters lets byteAt reject a pair before it combines the digits.
int digitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

}  // namespace

std::uint8_t checksum(std::uint16_t address, std::span<const std::uint8_t> data, std::uint8_t type) {
    unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFFu) + type;
    for (const std::uint8_t b : data) {
        sum += b;
    }
    // Inverting and adding one negates the low byte, and the mask drops the carries above it. For
    // the end record the sum is 1, which gives 0xFE + 1 = 0xFF; a sum of 0 gives 0x100, cut to 0.
    return static_cast<std::uint8_t>(((sum ^ 0xFFu) + 1u) & 0xFFu);
}

std::string dataRecord(std::uint16_t address, std::span<const std::uint8_t> data, bool upperCase) {
    const char* digits = upperCase ? kUpper : kLower;
    std::string out;
    out.reserve(11 + 2 * data.size());
    out.push_back(':');
    // The count field is one byte, so it matches the data only up to 255 bytes. LineReader is
    // stricter: 122 bytes make 11 + 244 = 255 characters, the longest line it returns uncut.
    appendByte(out, static_cast<std::uint8_t>(data.size()), digits);
    appendByte(out, static_cast<std::uint8_t>(address >> 8), digits);
    appendByte(out, static_cast<std::uint8_t>(address & 0xFF), digits);
    out += "00";
    for (const std::uint8_t b : data) {
        appendByte(out, b, digits);
    }
    appendByte(out, checksum(address, data), digits);
    return out;
}

std::optional<std::uint8_t> byteAt(std::string_view line, std::size_t pos) {
    // Testing pos first keeps the unsigned subtraction from wrapping when pos lies past the end.
    if (pos > line.size() || line.size() - pos < 2) {
        return std::nullopt;
    }
    const int high = digitValue(line[pos]);
    const int low = digitValue(line[pos + 1]);
    if (high < 0 || low < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(high * 16 + low);
}

std::optional<std::uint16_t> wordAt(std::string_view line, std::size_t pos) {
    const auto high = byteAt(line, pos);
    const auto low = byteAt(line, pos + 2);
    if (!high || !low) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(*high << 8 | *low);
}

std::optional<Record> recordOf(std::string_view line) {
    if (line.empty() || line[0] != ':') {
        return std::nullopt;
    }
    const auto count = byteAt(line, 1);
    const auto address = wordAt(line, 3);
    const auto type = byteAt(line, 7);
    // The length test comes last because it dereferences count. It demands an exact fit: a count
    // of 0x10 needs 11 + 32 = 43 characters, so trailing blanks or a leftover carriage return
    // reject the line.
    if (!count || !address || !type || line.size() != kRecordOverhead + 2u * *count) {
        return std::nullopt;
    }
    Record record{*type, *address, std::vector<std::uint8_t>(*count)};
    for (std::size_t i = 0; i < record.data.size(); ++i) {
        // Data starts at 9, after the colon and the 2 + 4 + 2 digits of count, address and type.
        const auto byte = byteAt(line, 9 + 2 * i);
        if (!byte) {
            return std::nullopt;
        }
        record.data[i] = *byte;
    }
    const auto sum = byteAt(line, 9 + 2 * record.data.size());
    if (!sum || *sum != checksum(record.address, record.data, record.type)) {
        return std::nullopt;
    }
    return record;
}

bool isEndRecord(std::string_view text) {
    // An end-of-file record of no data bytes at address 0; its checksum can only be FF.
    const auto record = recordOf(text);
    return record && record->type == 1 && record->address == 0 && record->data.empty();
}

bool endsWithEndRecord(std::string_view line) {
    // The size test guards the subtraction; whatever precedes the last 11 characters is not looked
    // at.
    return line.size() >= kEndRecord.size() && isEndRecord(line.substr(line.size() - kEndRecord.size()));
}

bool startsWithEndRecord(std::string_view text) {
    // substr shortens its range for a shorter text, which recordOf then rejects.
    return isEndRecord(text.substr(0, kEndRecord.size()));
}

std::string LineReader::next() {
    std::string line;
    if (broken_) {
        return line;
    }
    // Appends one character; false once the line is too long (then nothing more can be read).
    auto append = [this, &line](char c) {
        // The character is added before the test, so a line of exactly 255 passes and the 256th
        // character is cut off again and sets broken_ for good.
        line.push_back(c);
        if (line.size() > kMaxLine) {
            line.resize(kMaxLine);
            broken_ = true;
        }
        return !broken_;
    };
    bool pendingCr = false;  // a carriage return held back until we know whether a line feed follows
    // A last line without a line feed is returned when get() hits the end, and atEnd() is then
    // already true. Callers therefore have to use the line before they ask atEnd().
    for (int c = in_.get(); c != std::char_traits<char>::eof(); c = in_.get()) {
        if (c == '\n') {
            return line;
        }
        // The held carriage return was not followed by a line feed, so it belongs to the text and
        // goes in ahead of the current character. With two before a line feed, the first is kept
        // and the second dropped.
        if (pendingCr) {
            pendingCr = false;
            if (!append('\r')) {
                return line;
            }
        }
        if (c == '\r') {
            pendingCr = true;
        } else if (!append(static_cast<char>(c))) {
            return line;
        }
    }
    if (pendingCr) {
        append('\r');
    }
    return line;
}

}  // namespace chip_library::hex_records
