// The GX29 firmware file: Intel HEX text that the chip's boot loader takes as it is. The file is
// read as text and checked whole before the boot loader is started, so that a chip is never left
// in its boot loader with part of an image.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace gx29 {

/// Largest firmware file taken in.
inline constexpr std::size_t kMaxFirmwareFileSize = 16u * 1024u * 1024u;

/// The characters of a file read as text, from its bytes: a carriage return right before a line
/// feed is dropped (as a text-mode read on Windows drops it, on every platform alike), so that a
/// file with CR LF line ends and one with LF line ends give the same text. Every other byte stays.
std::string textOfFile(std::string_view bytes);

/// The length of the text the boot loader receives: everything up to and including the first
/// end record (":00000001FF" at the start of a line, its digits in either case). None when there
/// is no end record, or when a line before it is not a well-formed record with a correct checksum:
/// a data record, or an end-of-file, segment or linear address record (types 01 to 05) with its
/// fixed length (a line ends at its line feed; a carriage return left in it makes it malformed).
std::optional<std::size_t> firmwareTextLength(std::string_view text);

/// Reads a whole firmware file as text (textOfFile); false when it cannot be opened or read or
/// is larger than kMaxFirmwareFileSize.
bool readFirmwareFile(const char* fileName, std::string& text);

}  // namespace gx29
