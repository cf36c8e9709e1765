// The parameter file of the RV-family chip libraries: the whole register image as data records
// of 16 bytes, one per block of 16 registers, lower-case digits, then the end record. The
// readers differ from chip to chip in a few rules, which a ParameterFileRules value names.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace chip_library {

struct ParameterFileRules {
    /// Registers of the image (a whole number of blocks of 16).
    std::uint32_t registers = 128;
    /// A record addressed below the block expected next is skipped, using up no block (else it
    /// is a format error).
    bool skipRecordsBelowBlock = false;
    /// A record must begin with ':' and have an odd length.
    bool checkColonAndOddLength = false;
    /// A record must begin with ':'.
    bool checkColon = false;
    /// The records run on until the end record, which must follow the record of the last block
    /// of `registers` or of `alternativeRegisters` (when not 0); a line of 10 characters or fewer
    /// where a record or the end record is due is a format error. Without it nothing after the
    /// last block is examined.
    bool endRecordRequired = false;
    std::uint32_t alternativeRegisters = 0;
};

enum class ParameterFileStatus {
    kOk,
    kCannotOpen,    // missing or unreadable file
    kFormat,        // a record that is no data record of the image, or a wrong checksum
    kStoreRefused,  // `store` refused a value
};

/// Receives register `address` with `value`; false ends the load with kStoreRefused.
using ParameterStore = std::function<bool(std::uint32_t address, std::uint8_t value)>;

/// Reads the blocks of the image in rising order, one record per block of 16 registers. A record
/// stores the bytes it carries from its address on, however many; registers of its block that it
/// does not carry keep their values. A record addressed above the block expected next first
/// leaves the registers between as zeros (stored as such); the next block is the one after the
/// one in which its data began. Values are stored as they are read, before the record's
/// checksum is checked: a caller that wants all or nothing stores into a copy.
ParameterFileStatus readParameterFile(const char* fileName, const ParameterFileRules& rules,
                                      const ParameterStore& store);

/// The parameter file of an image of bytes (a whole number of blocks of 16).
std::string parameterFileText(std::span<const std::uint8_t> image);

}  // namespace chip_library
