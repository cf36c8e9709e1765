// The two parts of an EDS image as one register container addressed by bank and byte.
#pragma once

#include <cstdint>

#include "common/chip/register_interface.h"
#include "interface/eds/eds_bank_register_address.h"
#include "interface/eds/eds_part.h"

namespace biss::eds {

/// Bank 0 is the common part, bank 1 the BP part; any other bank throws zemo::InvalidAddress.
class SimpleEdsContainer : public chip::RegisterInterface<EDSBankRegisterAddress, std::uint8_t> {
public:
    SimpleEdsContainer() = default;
    ~SimpleEdsContainer() = default;

    using RegisterInterface::setRegisterValue;

    void setRegisterValue(const EDSBankRegisterAddress& address, std::uint8_t value) override;
    std::uint8_t getRegisterValue(const EDSBankRegisterAddress& address) const override;

    EdsPart& commonPart() { return commonPart_; }
    const EdsPart& commonPart() const { return commonPart_; }
    EdsPart& bpPart() { return bpPart_; }
    const EdsPart& bpPart() const { return bpPart_; }

private:
    EdsPart commonPart_;
    EdsPart bpPart_;
};

}  // namespace biss::eds
