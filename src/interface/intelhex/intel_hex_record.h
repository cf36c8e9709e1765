// One record of an Intel HEX file, the record types and variants, the hex digits and the
// exceptions of the format.
#pragma once

#include <array>
#include <cstdint>
#include <exception>

namespace fileFormat::intelHex {

/// How a file reaches addresses above 64 KiB.
enum class IntelHexVariant : std::uint8_t {
    I08HEX = 0,  ///< 16-bit load offsets only, addresses up to 0xFFFF
    I16HEX = 1,  ///< extended segment address records (0x02), addresses up to 0xFFFFF
    I32HEX = 2,  ///< extended linear address records (0x04), addresses up to 0xFFFFFFFF
};

/// The record types of the format. A record of another type read from text keeps its number.
enum class RecordType : std::uint8_t {
    Data = 0x00,
    EndOfFile = 0x01,
    ExtendedSegmentAddress = 0x02,
    StartSegmentAddress = 0x03,
    ExtendedLinearAddress = 0x04,
    StartLinearAddress = 0x05,
};

/// One record. Fixed size: room for the largest byte count, so a record never allocates.
struct Record {
    std::uint8_t byteCount = 0;
    std::uint16_t address = 0;  ///< load offset of the first data byte in the current 64 KiB window
    RecordType recordType = RecordType::Data;
    std::array<std::uint8_t, 256> data{};  ///< only the first byteCount entries are meaningful
    std::uint8_t checksum = 0;

    /// Two's complement of the 8-bit sum of count, address bytes, type and data bytes.
    std::uint8_t calcChksum() const;
    bool isChksumCorrect() const { return checksum == calcChksum(); }
};

// Reading errors.
class ParsingError : public std::exception {};
class NoRecordMarkFound : public ParsingError {};
class InvalidHexChar : public ParsingError {};
class BadLineEnd : public ParsingError {};

// Content errors.
class IntelHexError : public std::exception {};
class InvalidChecksum : public IntelHexError {};
class InvalidData : public IntelHexError {};

/// The upper-case character of a digit value 0..15; InvalidHexChar for 16 or more.
template <typename CharT>
CharT getHexDigit(unsigned value) {
    constexpr char digits[] = "0123456789ABCDEF";
    if (value >= 16) {
        throw InvalidHexChar();
    }
    return static_cast<CharT>(digits[value]);
}

/// The value of '0'..'9', 'a'..'f' or 'A'..'F'; InvalidHexChar for any other character.
template <typename CharT>
unsigned parseHexDigit(CharT c) {
    if (c >= CharT('0') && c <= CharT('9')) {
        return static_cast<unsigned>(c - CharT('0'));
    }
    if (c >= CharT('a') && c <= CharT('f')) {
        return static_cast<unsigned>(c - CharT('a')) + 10u;
    }
    if (c >= CharT('A') && c <= CharT('F')) {
        return static_cast<unsigned>(c - CharT('A')) + 10u;
    }
    throw InvalidHexChar();
}

}  // namespace fileFormat::intelHex
