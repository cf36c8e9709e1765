/*
 * Offers an EDS image as whole parts, as named fields and as single bytes, all three working on
 * the same two parts inside the container. Whole parts are compared with their checksum both when
 * stored and when handed out. Fields are written by giving the selected part to the parameter as
 * its register container, and single bytes go through the container, which picks the part from the
 * address. Size, checksum, width and address checks come before the change they guard.
 */
#include "interface/eds/simple_eds_connector.h"

#include <string>

#include "common/vt_exception.h"

namespace biss::eds {

namespace {

// The bank number as the address gives it, before it is narrowed to the 8-bit bank field, so
// that a large address can never wrap around onto an existing part.
std::string bankOf(std::uint16_t address) {
    return std::to_string(address / EdsPart::Size);
}

}  // namespace

EdsPart& SimpleEDSconnector::selectPart(DataBase::Profile_t profile) {
    return profile == DataBase::CommonPart ? container_.commonPart() : container_.bpPart();
}

const EdsPart& SimpleEDSconnector::selectPart(DataBase::Profile_t profile) const {
    return profile == DataBase::CommonPart ? container_.commonPart() : container_.bpPart();
}

void SimpleEDSconnector::setPart(DataBase::Profile_t profile, const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() != EdsPart::Size) {
        throw zemo::InvalidValue("Incompatible EDS Profile data.");
    }
    // Needs the size check above, because it reads byte 63.
    if (bytes[EdsPart::ChecksumAddress] != calculateChecksum(bytes)) {
        throw zemo::InvalidEdsCheckSum("");
    }
    selectPart(profile) = EdsPart(bytes);
}

std::vector<std::uint8_t> SimpleEDSconnector::getPart(DataBase::Profile_t profile) const {
    const EdsPart& part = selectPart(profile);
    // The sum can be off although setPart checks it, because selectPart hands out a part that
    // callers may replace with unchecked bytes.
    if (calculateChecksum(part) != part.getRegisterValue(EdsPart::ChecksumAddress)) {
        throw zemo::InvalidEdsCheckSum("");
    }
    return {part.getData().begin(), part.getData().end()};
}

void SimpleEDSconnector::setEdsParam(const DataBase::EdsParameter& parameter, std::uint32_t value) {
    const std::uint32_t width = parameter.getBitLength();
    // Shifting a 32-bit value by 32 or more is undefined, and such a field holds any value anyway.
    // For a 4-bit field, 15 >> 4 is 0 and passes, while 16 >> 4 is 1 and throws.
    if (width < 32 && (value >> width) != 0) {
        throw zemo::InvalidValue("Value " + std::to_string(value) + " does not fit the " +
                                 std::to_string(width) + "-bit EDS parameter " + parameter.getLabel() + ".");
    }
    parameter.setInRegisterContainer(selectPart(parameter.getProfile()), value);
}

std::uint64_t SimpleEDSconnector::getEdsParam(const DataBase::EdsParameter& parameter) const {
    return parameter.getFromRegisterContainer(selectPart(parameter.getProfile()));
}

void SimpleEDSconnector::setEdsRegister(std::uint16_t address, std::uint8_t value) {
    // Has to come before the conversion to a bank address: 16384 is bank 256, which would become
    // bank 0 in 8 bits.
    if (address >= AddressCount) {
        throw zemo::InvalidAddress("Writing to invalid Eds-Bank Address '" + bankOf(address) +
                                   "'! Only 0 (common-part) and 1 (bp-part) allowed.");
    }
    container_.setRegisterValue(EDSBankRegisterAddress(address), value);
}

std::uint8_t SimpleEDSconnector::getEdsRegister(std::uint16_t address) const {
    if (address >= AddressCount) {
        throw zemo::InvalidAddress("Reading from invalid Eds-Bank Address '" + bankOf(address) +
                                   "'! Only 0 (common-part) and 1 (bp-part) allowed.");
    }
    return container_.getRegisterValue(EDSBankRegisterAddress(address));
}

}  // namespace biss::eds
