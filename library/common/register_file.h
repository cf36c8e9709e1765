// The register file of the chip libraries: register values kept by the caller, stored as data
// records of 16 bytes from address 0 up (the last one shorter), upper-case digits, then the end
// record. It holds registers 0 to 9999.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace chip_library {

/// What a register-file reader found: a value and a present flag per address 0..9999.
struct RegisterFileTable {
    static constexpr std::size_t kCapacity = 10000;

    std::array<std::uint8_t, kCapacity> value{};
    std::array<bool, kCapacity> present{};

    /// Number of registers present from address 0 up to the first absent one.
    std::size_t leadingRun() const;
};

enum class RegisterFileStatus {
    kOk,
    kCannotOpen,         // missing or unreadable file
    kFirstLineTooShort,  // the first line has 10 characters or fewer
    kFormat,             // any other format error
};

/// Reads a register file. Records are taken in rising block order: a record at an address above
/// the expected one leaves the registers between absent; a record below it, a line that is too
/// short or not hexadecimal, a record type other than "00", a checksum that does not match, an
/// address at or beyond 10000, or the end of the file before the end record is a format error.
/// `table` is filled as the file is read; on failure the caller discards it.
RegisterFileStatus readRegisterFile(const char* fileName, RegisterFileTable& table);

/// Writes the registers 0 .. size − 1 as a register file, whole or not at all. At most
/// RegisterFileTable::kCapacity registers; false when more are given or the file cannot be written.
bool writeRegisterFile(const char* fileName, std::span<const std::uint8_t> registers);

enum class RegisterLoadStatus {
    kOk,
    kCannotOpen,  // missing or unreadable file
    kFormat,      // no register file; *count set to 0 unless the first line was already too short
    kMissing,     // an asked register is not in the file; *count = the number delivered
};

/// Delivers *count registers of a register file from `first` on into values[0] onward or, with
/// `wholeFile`, every register from 0 up to the first missing one (values then needs
/// RegisterFileTable::kCapacity entries), *count set to their number.
RegisterLoadStatus loadRegisters(const char* fileName, std::uint32_t first, std::uint32_t* count,
                                 std::uint32_t* values, bool wholeFile);

/// What a merge keeps of the existing file.
enum class RegisterMergeRule {
    /// Its registers up to its first missing one; a malformed file counts as none.
    kLeadingRun,
    /// Every register present in it, the missing ones between written as FF; a file that is
    /// there but cannot be read as a register file refuses the merge and stays untouched.
    kKeepAllRefuseMalformed,
};

enum class RegisterMergeStatus {
    kOk,
    kOutOfRange,         // the addresses reach RegisterFileTable::kCapacity; nothing written
    kExistingMalformed,  // kKeepAllRefuseMalformed only; nothing written
    kCannotWrite,        // the file stays as it was
};

/// Puts `values` at the addresses from `first` on into the register file, keeping the existing
/// file's registers by `rule`; registers without a value are written as FF. A missing file is
/// not an error.
RegisterMergeStatus mergeIntoRegisterFile(const char* fileName, std::uint32_t first,
                                          std::span<const std::uint8_t> values, RegisterMergeRule rule);

}  // namespace chip_library
