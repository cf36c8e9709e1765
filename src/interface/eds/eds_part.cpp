/*
 * Keeps the last byte of a 64-byte block equal to the modulo-256 sum of the 63 before it while
 * single bytes change. A block taken over whole is not checked here, so a sum that was off at that
 * point stays off by the same amount after later writes.
 */
#include "interface/eds/eds_part.h"

#include <algorithm>
#include <string>

#include "common/vt_exception.h"

namespace biss::eds {

namespace {

[[noreturn]] void throwInvalidAddress(unsigned address) {
    throw zemo::InvalidAddress("Invalid EDS register address " + std::to_string(address));
}

}  // namespace

std::uint8_t calculateChecksum(std::span<const std::uint8_t> bytes) {
    unsigned sum = 0;
    // Comparing i + 1 keeps the bound from wrapping for an empty span, where size() - 1 would be
    // huge.
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        sum += bytes[i];
    }
    return static_cast<std::uint8_t>(sum);
}

std::uint8_t calculateChecksum(const EdsPart& part) {
    return calculateChecksum(part.getData());
}

EdsPart::EdsPart() = default;

EdsPart::EdsPart(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() != Size) {
        throw zemo::InvalidValue("Incompatible EDS Profile data.");
    }
    std::copy(bytes.begin(), bytes.end(), bytes_.begin());
}

void EdsPart::setRegisterValue(const std::uint8_t& address, std::uint8_t value) {
    if (address == ChecksumAddress) {
        return;
    }
    if (address > ChecksumAddress) {
        throwInvalidAddress(address);
    }
    // Must run before the byte is replaced, since it needs the old value: checksum 10, old byte 3
    // and new byte 5 give 12.
    bytes_[ChecksumAddress] = static_cast<std::uint8_t>(bytes_[ChecksumAddress] - bytes_[address] + value);
    bytes_[address] = value;
}

std::uint8_t EdsPart::getRegisterValue(const std::uint8_t& address) const {
    if (address > ChecksumAddress) {
        throwInvalidAddress(address);
    }
    return bytes_[address];
}

}  // namespace biss::eds
