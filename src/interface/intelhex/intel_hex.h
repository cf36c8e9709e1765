// An Intel HEX file as a list of records: built from an address map (the writer) or read from
// text (intel_hex_parser.h), and merged back into an address map.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "interface/intelhex/intel_hex_record.h"

namespace fileFormat {

class IntelHexParser;

class IntelHex {
public:
    /// Absolute address of the first byte of a run -> the run's bytes in ascending address order.
    using AddressMap = std::map<std::uint32_t, std::vector<std::uint8_t>>;

    /// Empty: I32HEX, 16 data bytes per record, no records.
    IntelHex() = default;

    /// The writer: records for every byte of the map in ascending address order, at most
    /// `maxDataBytesPerRecord` (1..255) data bytes each, address records only where an address
    /// leaves the current 64 KiB window, then the end-of-file record.
    /// Throws std::invalid_argument for a record size outside 1..255 or an unknown variant,
    /// std::overflow_error for an address the variant cannot reach.
    IntelHex(const AddressMap& data, intelHex::IntelHexVariant variant, std::uint32_t maxDataBytesPerRecord);

    const std::vector<intelHex::Record>& getRecords() const { return records_; }

    /// Number of records of every type present.
    std::map<intelHex::RecordType, std::uint32_t> countRecordTypes() const;

    /// The smallest variant whose address records cover the records present.
    intelHex::IntelHexVariant identifyIntelHexVariant() const;

    /// The data records merged into runs of contiguous bytes; a later record overwrites earlier
    /// bytes at the same addresses. Throws intelHex::InvalidData for an address record whose
    /// byte count is not 2.
    AddressMap getData() const;

    intelHex::IntelHexVariant variant() const { return variant_; }
    std::uint32_t maxDataBytesPerRecord() const { return maxDataBytesPerRecord_; }
    std::uint32_t startSegmentAddress() const { return startSegmentAddress_; }
    std::uint32_t startLinearAddress() const { return startLinearAddress_; }

private:
    friend class IntelHexParser;

    intelHex::IntelHexVariant variant_ = intelHex::IntelHexVariant::I32HEX;
    std::uint32_t maxDataBytesPerRecord_ = 16;
    std::uint32_t startSegmentAddress_ = 0;
    std::uint32_t startLinearAddress_ = 0;
    std::vector<intelHex::Record> records_;
};

}  // namespace fileFormat
