// The GX29 firmware file: Intel HEX text that the chip's boot loader takes as it is. The file is
// read and checked whole before the boot loader is started, so that a chip is never left in its
// boot loader with part of an image.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace gx29 {

/// Largest firmware file taken in.
inline constexpr std::size_t kMaxFirmwareFileSize = 16u * 1024u * 1024u;

/// The length of the text the boot loader receives: everything up to and including the first
/// end record (":00000001FF" at the start of a line). None when there is no end record, or when
/// a line before it is not a well-formed data record with a correct checksum (a carriage return
/// before the line feed is allowed).
std::optional<std::size_t> firmwareTextLength(std::string_view text);

/// Reads a whole firmware file; false when it cannot be opened or read or is larger than
/// kMaxFirmwareFileSize.
bool readFirmwareFile(const char* fileName, std::string& text);

}  // namespace gx29
