/*
 * Derives a record's checksum from its other fields.
 */
#include "interface/intelhex/intel_hex_record.h"

namespace fileFormat::intelHex {

std::uint8_t Record::calcChksum() const {
    unsigned sum = byteCount + (address >> 8) + (address & 0xFFu) + static_cast<unsigned>(recordType);
    for (unsigned i = 0; i < byteCount; ++i) {
        sum += data[i];
    }
    // A sum whose low byte is 0 gives 0x100, which the cast wraps to 0.
    return static_cast<std::uint8_t>(0x100u - (sum & 0xFFu));
}

}  // namespace fileFormat::intelHex
