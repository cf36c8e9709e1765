// Reading a file whole, and writing one whole or not at all.
#pragma once

#include <string>
#include <string_view>

namespace biss_1sl {

/// The bytes of the file. zemo::InvalidFile "Can't open file: " + name when it cannot be opened,
/// "Can't read file: " + name when reading fails.
std::string readWholeFile(const std::string& name);

/// Writes the bytes to a temporary file beside the target, which then replaces the target.
/// zemo::InvalidFile "Can't open file: " + name when the temporary file cannot be created,
/// "Can't write file: " + name when writing, closing or replacing fails; the target is then as
/// it was and no temporary file is left.
void writeWholeFile(const std::string& name, std::string_view contents);

}  // namespace biss_1sl
