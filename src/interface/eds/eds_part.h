// One 64-byte part of a slave's electronic data sheet, whose last byte is the checksum of the
// others.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/chip/register_interface.h"

namespace biss::eds {

class EdsPart;

/// The sum of all bytes but the last, modulo 256 (0 for an empty vector).
std::uint8_t calculateChecksum(std::span<const std::uint8_t> bytes);
std::uint8_t calculateChecksum(const EdsPart& part);

/// A part as a register container with addresses 0..63. Byte 63 is the checksum: it follows
/// every byte write and cannot be written itself.
class EdsPart : public chip::RegisterInterface<std::uint8_t, std::uint8_t> {
public:
    static constexpr std::size_t Size = 64;
    static constexpr std::uint8_t ChecksumAddress = Size - 1;

    /// 64 zero bytes (checksum 0).
    EdsPart();
    /// Takes the bytes as they are; zemo::InvalidValue unless there are exactly 64.
    explicit EdsPart(const std::vector<std::uint8_t>& bytes);
    EdsPart(const EdsPart&) = default;
    EdsPart(EdsPart&&) = default;
    EdsPart& operator=(const EdsPart&) = default;
    EdsPart& operator=(EdsPart&&) = default;
    ~EdsPart() = default;

    using RegisterInterface::setRegisterValue;

    /// Writes a byte and corrects the checksum by the difference. Address 63 is ignored;
    /// an address above 63 throws zemo::InvalidAddress.
    void setRegisterValue(const std::uint8_t& address, std::uint8_t value) override;
    /// The byte at 0..63; zemo::InvalidAddress above.
    std::uint8_t getRegisterValue(const std::uint8_t& address) const override;

    const std::array<std::uint8_t, Size>& getData() const { return bytes_; }

private:
    std::array<std::uint8_t, Size> bytes_{};
};

}  // namespace biss::eds
