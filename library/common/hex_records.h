// Records of the chip libraries' parameter and register files, and of the firmware files they
// pass on.
//
// One record per line: ':', the byte count N (2 hex digits), the address of the first byte
// (4 digits), the record type (2 digits), N data bytes (2 digits each) and a checksum (2 digits):
// the two's complement of the sum of count, address bytes, type and data, cut to 8 bits. The
// parameter and register files hold data records (type "00") and end with the end record
// ":00000001FF" (readers take its digits in either case). Lines end in CR LF; readers take LF
// alone as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace chip_library::hex_records {

inline constexpr std::string_view kEndRecord = ":00000001FF";
inline constexpr std::string_view kLineEnd = "\r\n";
/// Longest line a reader takes in (without its line end).
inline constexpr std::size_t kMaxLine = 255;

/// Checksum of a record of type `type`, a data record unless given.
std::uint8_t checksum(std::uint16_t address, std::span<const std::uint8_t> data, std::uint8_t type = 0);

/// A record as read from a line.
struct Record {
    std::uint8_t type = 0;
    std::uint16_t address = 0;
    std::vector<std::uint8_t> data;
};

/// The record that a whole line holds: ':', the byte count, the address, the type, that many data
/// bytes and a checksum that matches them, in digits of either case, and nothing else. None for
/// any other line.
std::optional<Record> recordOf(std::string_view line);

/// One data record, without line end, in upper- or lower-case digits.
std::string dataRecord(std::uint16_t address, std::span<const std::uint8_t> data, bool upperCase);

/// The byte of two hexadecimal digits (either case) at `pos`; none when the line is too short
/// or a character is not a digit.
std::optional<std::uint8_t> byteAt(std::string_view line, std::size_t pos);
/// The 16-bit word of four hexadecimal digits at `pos`.
std::optional<std::uint16_t> wordAt(std::string_view line, std::size_t pos);

/// True when the text is the end record, its digits in either case (":00000001ff" as well).
bool isEndRecord(std::string_view text);
/// True when the last 11 characters of the line are the end record (`isEndRecord`).
bool endsWithEndRecord(std::string_view line);
/// True when the text begins with the end record (`isEndRecord`).
bool startsWithEndRecord(std::string_view text);

/// Reads the lines of a record file the way the chip libraries always have: a line is cut at
/// kMaxLine characters, and a longer line leaves the stream unreadable, so that it and every
/// following line read as cut and empty respectively. A carriage return before the line feed is
/// not part of the line. At the end of the file every further line is empty.
class LineReader {
public:
    explicit LineReader(std::istream& in) : in_(in) {}

    std::string next();
    /// True once the end of the file is reached or a line was too long: every further line is empty.
    bool atEnd() const { return broken_ || !in_.good(); }

private:
    std::istream& in_;
    bool broken_ = false;
};

}  // namespace chip_library::hex_records
