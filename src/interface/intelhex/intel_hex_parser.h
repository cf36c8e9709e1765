// Reading Intel HEX text character by character.
#pragma once

#include <cstdint>
#include <istream>

#include "interface/intelhex/intel_hex.h"
#include "interface/intelhex/intel_hex_record.h"

namespace fileFormat {

namespace intelHex {

/// Reads one record: ':', byte count, address, type, data, checksum, then LF or CR LF.
class RecordParser {
public:
    /// Takes the next character; true while the record is not complete. Throws
    /// NoRecordMarkFound, InvalidHexChar or BadLineEnd for a character that does not fit.
    bool parseChar(char c);

    const Record& getRecord() const { return record_; }

private:
    enum State : std::uint8_t { Mark, ByteCount, Address, Type, Data, Checksum, LineEnd, Complete };

    // Adds one digit to a field of `digits` digits; true when the field is complete.
    bool takeDigit(char c, unsigned& field, unsigned digits);

    Record record_;
    State state_ = Mark;
    std::uint32_t position_ = 0;  // digits (or line-end characters) already taken in the field
    unsigned field_ = 0;
};

}  // namespace intelHex

/// Builds an IntelHex from text up to and including its end-of-file record.
class IntelHexParser {
public:
    /// Takes the next character; true while more are wanted, false once the end-of-file record
    /// is complete. Throws the record parser's exceptions, intelHex::InvalidChecksum for a
    /// record whose checksum is wrong and intelHex::ParsingError for a start-address record
    /// whose byte count is not 4.
    bool parseChar(char c);

    const IntelHex& getIntelHex() const { return intelHex_; }

private:
    IntelHex intelHex_;
    intelHex::RecordParser recordParser_;
};

/// Reads one Intel HEX file from the stream, up to and including its end-of-file record;
/// characters behind it stay in the stream. On any exception the target is unchanged; a
/// stream that ends before the end-of-file record throws intelHex::ParsingError.
std::istream& operator>>(std::istream& in, IntelHex& hex);

}  // namespace fileFormat
