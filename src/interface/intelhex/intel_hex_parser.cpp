/*
 * Reads Intel HEX text one character at a time. RecordParser is a state machine that goes through
 * the fields of one line and reports when the line end has been taken. IntelHexParser then stores
 * the record, checks it and begins the next line with a fresh RecordParser, until an end-of-file
 * record arrives. The stream operator drives this and assigns the result only at the end, so a
 * failed read leaves the target as it was.
 */
#include "interface/intelhex/intel_hex_parser.h"

#include <string>

namespace fileFormat {

namespace intelHex {

// Puts one hex digit into the field, highest digit first, and returns true once the last is in.
// For four digits the shifts are 12, 8, 4 and 0. Digits are only ORed in, so the field must be 0
// at the start; position_ returns to 0 for the next field.
bool RecordParser::takeDigit(char c, unsigned& field, unsigned digits) {
    const unsigned shift = 4u * (digits - 1u - position_);
    field |= parseHexDigit<char>(c) << shift;
    if (++position_ < digits) {
        return false;
    }
    position_ = 0;
    return true;
}

bool RecordParser::parseChar(char c) {
    switch (state_) {
        case Mark:
            if (c != ':') {
                throw NoRecordMarkFound();
            }
            state_ = ByteCount;
            field_ = 0;
            break;
        case ByteCount:
            if (takeDigit(c, field_, 2)) {
                record_.byteCount = static_cast<std::uint8_t>(field_);
                field_ = 0;
                state_ = Address;
            }
            break;
        case Address:
            if (takeDigit(c, field_, 4)) {
                record_.address = static_cast<std::uint16_t>(field_);
                field_ = 0;
                state_ = Type;
            }
            break;
        case Type:
            if (takeDigit(c, field_, 2)) {
                record_.recordType = static_cast<RecordType>(field_);
                field_ = 0;
                state_ = Data;
            }
            break;
        case Data:
            // Here position_ counts digits over the whole data field: a byte count of 2 takes four
            // digits, two each for data[0] and data[1]. With a byte count of 0 the first character
            // already belongs to the checksum.
            if (position_ < 2u * record_.byteCount) {
                const unsigned digit = parseHexDigit<char>(c);
                std::uint8_t& byte = record_.data[position_ / 2];
                // The first digit overwrites the byte and the second is added to it: '4' gives
                // 0x40, then 'F' gives 0x4F.
                byte = (position_ % 2 == 0) ? static_cast<std::uint8_t>(digit << 4)
                                            : static_cast<std::uint8_t>(byte | digit);
                ++position_;
                break;
            }
            // All data digits taken: this character is the first checksum digit.
            position_ = 0;
            state_ = Checksum;
            [[fallthrough]];
        case Checksum:
            if (takeDigit(c, field_, 2)) {
                record_.checksum = static_cast<std::uint8_t>(field_);
                field_ = 0;
                state_ = LineEnd;
            }
            break;
        case LineEnd:
            // position_ serves as a flag for a carriage return already taken, so "\n" and "\r\n"
            // end the line and a second '\r' throws.
            if (c == '\r' && position_ == 0) {
                position_ = 1;
            } else if (c == '\n') {
                position_ = 0;
                state_ = Complete;
            } else {
                throw BadLineEnd();
            }
            break;
        case Complete:
            break;
    }
    return state_ != Complete;
}

}  // namespace intelHex

bool IntelHexParser::parseChar(char c) {
    using intelHex::RecordType;
    if (recordParser_.parseChar(c)) {
        return true;
    }
    const intelHex::Record& record = intelHex_.records_.emplace_back(recordParser_.getRecord());
    // Without a new parser the old one would stay in Complete and ignore all further characters.
    // The reference above points into the record list, so it stays valid.
    recordParser_ = intelHex::RecordParser();
    if (!record.isChksumCorrect()) {
        throw intelHex::InvalidChecksum();
    }
    if (record.recordType == RecordType::StartSegmentAddress ||
        record.recordType == RecordType::StartLinearAddress) {
        if (record.byteCount != 4) {
            throw intelHex::ParsingError();
        }
        // The four bytes come highest first: 00 01 02 03 gives 0x00010203.
        const std::uint32_t value = (std::uint32_t{record.data[0]} << 24) |
                                    (std::uint32_t{record.data[1]} << 16) |
                                    (std::uint32_t{record.data[2]} << 8) | record.data[3];
        (record.recordType == RecordType::StartSegmentAddress ? intelHex_.startSegmentAddress_
                                                              : intelHex_.startLinearAddress_) = value;
    }
    return record.recordType != RecordType::EndOfFile;
}

std::istream& operator>>(std::istream& in, IntelHex& hex) {
    IntelHexParser parser;
    // A stream that is not good gives no buffer, so nothing is taken from it and the loop ends in
    // ParsingError as for a text cut short.
    std::streambuf* buffer = in.good() ? in.rdbuf() : nullptr;
    bool wantsMore = true;
    while (wantsMore) {
        const auto next = buffer != nullptr ? buffer->sbumpc() : std::char_traits<char>::eof();
        if (std::char_traits<char>::eq_int_type(next, std::char_traits<char>::eof())) {
            // Cut short: what was read is not the whole file.
            in.setstate(std::ios_base::eofbit);
            throw intelHex::ParsingError();
        }
        // Turns false after the line end of the end-of-file record, so text behind it stays unread
        // in the stream.
        wantsMore = parser.parseChar(std::char_traits<char>::to_char_type(next));
    }
    hex = parser.getIntelHex();
    return in;
}

}  // namespace fileFormat
