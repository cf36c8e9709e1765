// The register file of the chip libraries: register values kept by the caller, stored as data
// records of at most 16 bytes in rising address order (the last one shorter), upper-case digits,
// then the end record. The libraries differ in how much a file may hold and how strictly its
// records follow each other; RegisterFileLayout names those choices, and its defaults are the
// RV files: registers 0 to 9999, each record starting a new block of 16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace chip_library {

/// What a register-file reader found: a value and a present flag per address 0 .. capacity − 1.
struct RegisterFileTable {
    /// The capacity of the RV files.
    static constexpr std::size_t kCapacity = 10000;

    explicit RegisterFileTable(std::size_t capacity = kCapacity) : value(capacity), present(capacity) {}

    std::vector<std::uint8_t> value;
    std::vector<bool> present;

    std::size_t capacity() const { return value.size(); }
    /// Number of registers present from address 0 up to the first absent one.
    std::size_t leadingRun() const;
};

/// How a library's register files are laid out.
struct RegisterFileLayout {
    /// Addresses 0 .. capacity − 1 can be held.
    std::size_t capacity = RegisterFileTable::kCapacity;
    /// The next record may start right after the last byte of the previous one (at any address);
    /// otherwise only at or after the next block of 16.
    bool continueAtNextByte = false;
    /// A file of nothing but the end record is read as a file without registers.
    bool emptyAllowed = false;
    /// Every record line starts with ':' and has an odd number of characters.
    bool strictLines = false;
    /// A record below the expected address is ignored (its checksum unread, the expected address
    /// unchanged) instead of refused.
    bool ignoreRecordsBelow = false;
    /// The next record may start right after a record that reaches the end of its block of 16;
    /// after a shorter one, at the next block (overrides continueAtNextByte).
    bool nextByteAtBlockEnd = false;
    /// Every line of 10 characters or fewer, not only the first, gives kFirstLineTooShort.
    bool tellShortLines = false;
};

enum class RegisterFileStatus {
    kOk,
    kCannotOpen,         // missing or unreadable file
    kFirstLineTooShort,  // the first line (tellShortLines: any line) has 10 characters or fewer
    kFormat,             // any other format error
};

/// Reads a register file into a table of layout.capacity addresses. A record at an address above
/// the expected one leaves the registers between absent; a record below it, a line that is too
/// short or not hexadecimal, a record type other than "00", a checksum that does not match, a
/// register at or beyond the capacity, or the end of the file before the end record is a format
/// error. `table` is filled as the file is read; on failure the caller discards it.
RegisterFileStatus readRegisterFile(const char* fileName, RegisterFileTable& table,
                                    const RegisterFileLayout& layout = {});

/// Writes `registers` as the registers from `firstAddress` on, in records of 16 starting at
/// `firstAddress` (the last one shorter) or, with `alignToBlocks`, in records that end at the
/// blocks of 16 (the first and last ones shorter), whole or not at all. False when they would
/// reach `capacity` or the file cannot be written.
bool writeRegisterFile(const char* fileName, std::span<const std::uint8_t> registers,
                       std::size_t firstAddress = 0, std::size_t capacity = RegisterFileTable::kCapacity,
                       bool alignToBlocks = false);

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
    kOutOfRange,         // the addresses reach the layout's capacity; nothing written
    kExistingMalformed,  // kKeepAllRefuseMalformed only; nothing written
    kCannotWrite,        // the file stays as it was
};

/// Puts `values` at the addresses from `first` on into the register file (read and written with
/// `layout`), keeping the existing file's registers by `rule`; registers without a value are
/// written as FF, from address 0. A missing file is not an error.
RegisterMergeStatus mergeIntoRegisterFile(const char* fileName, std::uint32_t first,
                                          std::span<const std::uint8_t> values, RegisterMergeRule rule,
                                          const RegisterFileLayout& layout = {});

}  // namespace chip_library
