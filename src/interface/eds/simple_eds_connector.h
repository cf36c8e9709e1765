// The host-side EDS image of one slave: whole parts, named parameters and single bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "interface/eds/eds_database.h"
#include "interface/eds/eds_part.h"
#include "interface/eds/simple_eds_container.h"

namespace biss::eds {

/// Two parts of 64 bytes, each ending in its checksum. Every failing call throws a numbered
/// zemo exception and leaves the image as it was.
class SimpleEDSconnector {
public:
    /// EDS addresses 0..63 are the common part, 64..127 the BP part.
    static constexpr std::uint16_t AddressCount = 2 * EdsPart::Size;

    SimpleEDSconnector() = default;

    /// 0 selects the common part, any other value the BP part.
    EdsPart& selectPart(DataBase::Profile_t profile);
    const EdsPart& selectPart(DataBase::Profile_t profile) const;

    /// Replaces a part. zemo::InvalidValue unless there are 64 bytes, zemo::InvalidEdsCheckSum
    /// unless byte 63 is their checksum.
    void setPart(DataBase::Profile_t profile, const std::vector<std::uint8_t>& bytes);
    /// A copy of a part's 64 bytes; zemo::InvalidEdsCheckSum if its checksum does not hold.
    std::vector<std::uint8_t> getPart(DataBase::Profile_t profile) const;

    /// Writes a value into the parameter's field in its part; zemo::InvalidValue for a value
    /// wider than the field.
    void setEdsParam(const DataBase::EdsParameter& parameter, std::uint32_t value);
    std::uint64_t getEdsParam(const DataBase::EdsParameter& parameter) const;

    /// One byte by EDS address; zemo::InvalidAddress from 128 on. Writing a checksum byte
    /// (63 or 127) changes nothing.
    void setEdsRegister(std::uint16_t address, std::uint8_t value);
    std::uint8_t getEdsRegister(std::uint16_t address) const;

private:
    SimpleEdsContainer container_;
};

}  // namespace biss::eds
