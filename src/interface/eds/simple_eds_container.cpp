/*
 * Passes each byte access on to one of two parts, chosen by bank number. The part itself checks
 * the register address and, on a write, corrects its checksum or ignores the checksum byte.
 */
#include "interface/eds/simple_eds_container.h"

#include <string>

#include "common/vt_exception.h"

namespace biss::eds {

void SimpleEdsContainer::setRegisterValue(const EDSBankRegisterAddress& address, std::uint8_t value) {
    switch (address.bank) {
        case 0:
            commonPart_.setRegisterValue(address.registerAddress, value);
            return;
        case 1:
            bpPart_.setRegisterValue(address.registerAddress, value);
            return;
        // Meant for callers that build a bank address themselves, as SimpleEDSconnector turns away
        // addresses from 128 on before it calls. The 8-bit bank is promoted to int by
        // std::to_string, so the message shows a number and not a character.
        default:
            throw zemo::InvalidAddress("Writing to invalid Eds-Bank Address '" +
                                       std::to_string(address.bank) +
                                       "'! Only 0 (common-part) and 1 (bp-part) allowed.");
    }
}

std::uint8_t SimpleEdsContainer::getRegisterValue(const EDSBankRegisterAddress& address) const {
    switch (address.bank) {
        case 0:
            return commonPart_.getRegisterValue(address.registerAddress);
        case 1:
            return bpPart_.getRegisterValue(address.registerAddress);
        default:
            throw zemo::InvalidAddress("Reading from invalid Eds-Bank Address '" +
                                       std::to_string(address.bank) +
                                       "'! Only 0 (common-part) and 1 (bp-part) allowed.");
    }
}

}  // namespace biss::eds
