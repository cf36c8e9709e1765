// The NL register files: runs of register values the host keeps in Intel HEX records (upper-case
// digits) for registers 0 to 9999. They use no handle state and no chip access.
#pragma once

#include <cstdint>

#include "NL_1SL_interface.h"

namespace nl_1sl {

/// Registers a register file can hold: 0 to kRegisterFileCapacity − 1.
inline constexpr std::uint32_t kRegisterFileCapacity = 10000;

/// Writes values[0 .. count − 1] as registers start .. start + count − 1: in the plain form in
/// records that end at the blocks of 16, in the extended form in records of 16 from `start`.
/// 0; 6 for a negative start or registers beyond the capacity (no file written); 11 when the
/// file cannot be written whole (an existing file is left as it was).
NL_ErrorEnum saveRegisterFile(const char* fileName, std::int32_t start, std::uint32_t count,
                              const std::int32_t* values, bool extended);

/// Delivers registers start .. start + *count − 1 into values. 0; 6 for a request beyond the
/// capacity (nothing delivered) or a register the file lacks (*count = the registers delivered
/// before it); 9 when the file cannot be read; 10 for a malformed file (*count 0, or untouched
/// when a line is too short). Values are written only when the file was read whole.
NL_ErrorEnum loadRegisterFile(const char* fileName, std::uint32_t start, std::uint32_t* count,
                              std::uint32_t* values);

/// Delivers registers 0 .. count − 1: values[i] and present[i] = 1 for a register the file
/// holds, present[i] = 0 (values[i] untouched) for one it lacks. 0; 6 for a count beyond the
/// capacity; 9 or 10 as above, with nothing written.
NL_ErrorEnum loadRegisterFileEx(const char* fileName, std::uint32_t count, std::uint32_t* values,
                                std::uint32_t* present);

}  // namespace nl_1sl
