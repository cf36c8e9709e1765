// The EDS image as read from a slave: two parts of 64 bytes. A part that is refused leaves the
// image as it was; a part that is taken reads back unchanged, every parameter of the database
// reads from it, and writing a parameter's own value back changes no byte.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "interface/eds/eds_database.h"
#include "interface/eds/eds_part.h"
#include "interface/eds/simple_eds_connector.h"

using biss::eds::DataBase;
using biss::eds::EdsPart;
using biss::eds::SimpleEDSconnector;

namespace {

std::vector<std::uint8_t> image(const SimpleEDSconnector& eds) {
    std::vector<std::uint8_t> bytes;
    for (std::uint16_t address = 0; address < SimpleEDSconnector::AddressCount; ++address) {
        bytes.push_back(eds.getEdsRegister(address));
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    // Bit 0 of the first byte: give each part its right checksum, so that the fuzzer spends its
    // time on contents rather than on guessing sums.
    const bool fixSums = (data[0] & 1) != 0;
    SimpleEDSconnector eds;
    const DataBase::Profile_t parts[] = {DataBase::CommonPart, DataBase::BpPart};
    std::size_t offset = 1;
    for (const auto part : parts) {
        const std::size_t length = std::min<std::size_t>(EdsPart::Size, size - offset);
        std::vector<std::uint8_t> bytes(data + offset, data + offset + length);
        offset += length;
        if (fixSums && bytes.size() == EdsPart::Size) {
            bytes.back() = biss::eds::calculateChecksum(bytes);
        }
        const auto before = image(eds);
        try {
            eds.setPart(part, bytes);
        } catch (const std::exception&) {
            FUZZ_CHECK(image(eds) == before);
            continue;
        }
        FUZZ_CHECK(eds.getPart(part) == bytes);
    }
    const auto taken = image(eds);
    for (const auto& [id, parameter] : DataBase::parameters) {
        const std::uint64_t value = eds.getEdsParam(parameter.get());
        if (value <= 0xFFFFFFFFu) {
            eds.setEdsParam(parameter.get(), static_cast<std::uint32_t>(value));
            FUZZ_CHECK(image(eds) == taken);
        }
    }
    return 0;
}
