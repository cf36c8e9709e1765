// An EDS address split into the part (bank) and the byte within it.
#pragma once

#include <cstdint>

namespace biss::eds {

/// EDS address = bank * BankSize + register. The bank keeps only the low bits that fit BankT.
template <typename BankT, typename RegisterT, typename AddressT, unsigned BankSize>
struct BankRegisterAddress {
    BankT bank;
    RegisterT registerAddress;

    explicit constexpr BankRegisterAddress(AddressT address)
        : bank(static_cast<BankT>(address / BankSize)),
          registerAddress(static_cast<RegisterT>(address % BankSize)) {}
};

using EDSBankRegisterAddress = BankRegisterAddress<std::uint8_t, std::uint8_t, std::uint16_t, 64>;

}  // namespace biss::eds
