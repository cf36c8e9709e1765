/*
 * Turns a map of address runs into Intel HEX records and merges such records back into runs. The
 * constructor goes through the map byte by byte, fills one open record and closes it when it is
 * full or the addresses jump; an address record goes out first when the offset no longer fits 16
 * bits. getData replays the records in their stored order, because an address record applies to
 * the data records after it and later data overwrites earlier data.
 */
#include "interface/intelhex/intel_hex.h"

#include <algorithm>
#include <stdexcept>

namespace fileFormat {

using intelHex::IntelHexVariant;
using intelHex::Record;
using intelHex::RecordType;

namespace {

// Stores the value high byte first, so 0x1234 becomes the data bytes 0x12 and 0x34. The value must
// fit 16 bits, since the casts drop everything above. The checksum is computed last, when the
// other fields are set.
Record addressRecord(RecordType type, std::uint32_t value) {
    Record record;
    record.byteCount = 2;
    record.recordType = type;
    record.data[0] = static_cast<std::uint8_t>(value >> 8);
    record.data[1] = static_cast<std::uint8_t>(value);
    record.checksum = record.calcChksum();
    return record;
}

}  // namespace

IntelHex::IntelHex(const AddressMap& data, IntelHexVariant variant, std::uint32_t maxDataBytesPerRecord)
    : variant_(variant), maxDataBytesPerRecord_(maxDataBytesPerRecord) {
    // The byte count field is 8 bits wide; a larger maximum would wrap it.
    if (maxDataBytesPerRecord < 1 || maxDataBytesPerRecord > 255) {
        throw std::invalid_argument("IntelHex maximum data bytes per record must be 1 to 255");
    }
    std::size_t byteTotal = 0;
    for (const auto& [address, bytes] : data) {
        byteTotal += bytes.size();
    }
    // An estimate to save reallocations: full records, one partly filled record per run and the
    // end-of-file record. Two runs of 20 bytes at 16 per record give 40 / 16 + 2 + 1 = 5. Address
    // records and splits at a 64 KiB border can still make the list grow.
    records_.reserve(byteTotal / maxDataBytesPerRecord + data.size() + 1);

    // All address arithmetic is 32 bits wide and wraps, as the file's addresses do.
    Record open;
    std::uint32_t offset = 0;   // load offset of the open record
    std::uint32_t segment = 0;  // I16HEX segment
    std::uint32_t upper = 0;    // I32HEX upper linear address
    std::uint32_t base = 0;     // segment * 16 + upper * 65536

    // Stores the open record and moves the offset behind its bytes, so that a following byte at
    // the next address continues without a jump. The offset may become 0x10000 here; the window
    // test in the loop catches that before another byte is stored.
    auto closeOpenRecord = [&] {
        open.address = static_cast<std::uint16_t>(offset);
        open.checksum = open.calcChksum();
        records_.push_back(open);
        offset += open.byteCount;
        open.byteCount = 0;
    };

    for (const auto& [key, bytes] : data) {
        for (std::size_t index = 0; index < bytes.size(); ++index) {
            const std::uint32_t address = key + static_cast<std::uint32_t>(index);
            // A full record is closed before the jump test, so that the test already works with
            // the offset of the next record.
            if (open.byteCount >= maxDataBytesPerRecord) {
                closeOpenRecord();
            }
            // True when the next byte would leave the 16-bit offset range or does not follow the
            // last one. With base 0, offset 0xFFF8 and 8 bytes in the open record, address 0x10000
            // gives 0x10000 and ends the record early, so no record crosses the window.
            if (offset + open.byteCount > 0xFFFFu || address != base + offset + open.byteCount) {
                if (open.byteCount > 0) {
                    closeOpenRecord();
                }
                // A jump inside the window needs only this new offset. An address below the base
                // wraps to a large number and so gets a new address record too: 0x20 with base
                // 0x10000 gives 0xFFFF0020.
                offset = address - base;
                if (offset > 0xFFFFu) {
                    switch (variant) {
                        case IntelHexVariant::I08HEX:
                            throw std::overflow_error(
                                "IntelHex variant I08HEX don't support addresses > 0xFFFF -> max allowed "
                                "size = "
                                "64KiB");
                        case IntelHexVariant::I16HEX:
                            // The segment starts at most 15 bytes below the address: 0x12345 gives
                            // segment 0x1234, base 0x12340 and offset 5.
                            segment = address >> 4;
                            if (segment > 0xFFFFu) {
                                throw std::overflow_error(
                                    "IntelHex variant I16HEX don't support addresses > 0xFFFFF -> max "
                                    "allowed "
                                    "size = 1MiB");
                            }
                            records_.push_back(addressRecord(RecordType::ExtendedSegmentAddress, segment));
                            break;
                        case IntelHexVariant::I32HEX:
                            // The upper half goes into the address record and the lower half stays
                            // as offset: 0x12345 gives upper 1 and offset 0x2345.
                            upper = address >> 16;
                            records_.push_back(addressRecord(RecordType::ExtendedLinearAddress, upper));
                            break;
                        default:
                            throw std::invalid_argument("Unknown IntelHex variant");
                    }
                    // One of the two terms is 0, since a variant sets either the segment or the
                    // upper address.
                    base = segment * 16u + upper * 65536u;
                    offset = address - base;
                }
            }
            open.data[open.byteCount] = bytes[index];
            ++open.byteCount;
        }
    }
    // The loop closes a record only when another byte arrives, so the last one is still open here.
    // An empty map leaves none, and the result is just the end-of-file record.
    if (open.byteCount > 0) {
        closeOpenRecord();
    }
    Record endOfFile;
    endOfFile.recordType = RecordType::EndOfFile;
    endOfFile.checksum = endOfFile.calcChksum();
    records_.push_back(endOfFile);
}

std::map<RecordType, std::uint32_t> IntelHex::countRecordTypes() const {
    std::map<RecordType, std::uint32_t> counts;
    for (const Record& record : records_) {
        // A missing entry starts at 0, so types that do not occur have no entry in the result.
        ++counts[record.recordType];
    }
    return counts;
}

// A linear address record settles the answer at once. A segment record is only remembered, because
// a linear one may still follow and takes precedence.
IntelHexVariant IntelHex::identifyIntelHexVariant() const {
    bool segmented = false;
    for (const Record& record : records_) {
        switch (record.recordType) {
            case RecordType::ExtendedLinearAddress:
            case RecordType::StartLinearAddress:
                return IntelHexVariant::I32HEX;
            case RecordType::ExtendedSegmentAddress:
            case RecordType::StartSegmentAddress:
                segmented = true;
                break;
            default:
                break;
        }
    }
    return segmented ? IntelHexVariant::I16HEX : IntelHexVariant::I08HEX;
}

IntelHex::AddressMap IntelHex::getData() const {
    AddressMap runs;
    // Longest run so far: a run starting further below an address than this cannot reach it.
    std::uint64_t longestRun = 0;
    std::uint32_t segment = 0;
    std::uint32_t upper = 0;

    for (const Record& record : records_) {
        switch (record.recordType) {
            case RecordType::ExtendedSegmentAddress:
            case RecordType::ExtendedLinearAddress: {
                // Both data bytes are read as one 16-bit value below, so any other length is
                // rejected.
                if (record.byteCount != 2) {
                    throw intelHex::InvalidData();
                }
                const std::uint32_t value = (std::uint32_t{record.data[0]} << 8) | record.data[1];
                (record.recordType == RecordType::ExtendedSegmentAddress ? segment : upper) = value;
                break;
            }
            case RecordType::Data: {
                if (record.byteCount == 0) {
                    break;  // an empty data record joins nothing and adds nothing
                }
                const std::uint32_t start = record.address + segment * 16u + upper * 65536u;
                const std::uint64_t a = start;
                // Kept in 64 bits so that the end cannot wrap: 16 bytes at 0xFFFFFFF8 end at
                // 0x100000008.
                const std::uint64_t end = a + record.byteCount;
                const auto* first = record.data.data();
                const auto* last = first + record.byteCount;

                // The run with the lowest start that the record starts in, right behind, or one
                // byte in front of.
                auto found = runs.end();
                // The search runs downwards from the last run starting at or before start + 1. At
                // the highest address that sum would wrap to 0, so the start itself is used.
                for (auto it = runs.upper_bound(start == 0xFFFFFFFFu ? start : start + 1);
                     it != runs.begin();) {
                    --it;
                    // With a longest run of 32 bytes and a record at 0x100, the search stops at
                    // the first run starting below 0xE0.
                    if (std::uint64_t{it->first} + longestRun < a) {
                        break;
                    }
                    if (a <= std::uint64_t{it->first} + it->second.size()) {
                        // Keeps going after a match, so the match with the lowest start remains.
                        found = it;
                    }
                }
                if (found == runs.end()) {
                    runs.emplace(start, std::vector<std::uint8_t>(first, last));
                    longestRun = std::max<std::uint64_t>(longestRun, record.byteCount);
                    break;
                }

                const std::uint64_t runStart = found->first;
                // Runs starting at or before this limit are absorbed, and one of them may end
                // beyond it, hence the separate newEnd. With 16-byte runs at 0x00 and 0x20 and a
                // 16-byte record at 0x10, the limit is 0x20 and newEnd 0x30, so all three become
                // one run.
                const std::uint64_t joinLimit = std::max(runStart + found->second.size(), end);
                const std::uint64_t newStart = std::min(runStart, a);
                std::uint64_t newEnd = joinLimit;
                auto absorbedEnd = std::next(found);
                while (absorbedEnd != runs.end() && absorbedEnd->first <= joinLimit) {
                    newEnd = std::max(newEnd, std::uint64_t{absorbedEnd->first} + absorbedEnd->second.size());
                    ++absorbedEnd;
                }

                // Grow the run in place when it keeps its start, else move it into a new one.
                std::vector<std::uint8_t> moved;
                // A map key cannot be changed, so a run that gets a lower start is rebuilt under a
                // new key. This happens only for a record one byte in front of it, which moves the
                // old bytes up by one.
                if (newStart != runStart) {
                    moved.resize(newEnd - newStart);
                    std::copy(found->second.begin(), found->second.end(),
                              moved.begin() + (runStart - newStart));
                }
                std::vector<std::uint8_t>& joined = newStart == runStart ? found->second : moved;
                // newEnd is never below the end of the run found, so growing in place keeps its
                // bytes.
                joined.resize(newEnd - newStart);
                for (auto it = std::next(found); it != absorbedEnd; ++it) {
                    std::copy(it->second.begin(), it->second.end(), joined.begin() + (it->first - newStart));
                }
                // Copied after the runs, so that the record's bytes win wherever they overlap.
                std::copy(first, last, joined.begin() + (a - newStart));
                // Never lowered, even when runs are erased; too large a value only makes the
                // search longer, while too small a one would miss runs.
                longestRun = std::max<std::uint64_t>(longestRun, joined.size());

                // Erased only after their bytes have been copied. The key newStart is still free
                // for the emplace below, because a run starting there would have been the one
                // found.
                runs.erase(std::next(found), absorbedEnd);
                if (newStart != runStart) {
                    runs.erase(found);
                    runs.emplace(static_cast<std::uint32_t>(newStart), std::move(moved));
                }
                break;
            }
            default:
                break;  // end of file, start addresses and unknown types carry no data
        }
    }
    return runs;
}

}  // namespace fileFormat
