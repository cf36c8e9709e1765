/*
 * Stores a slave's register bytes and routes each access either to one flat array or, for low
 * addresses once a bank register is set, to a 256-by-64 table. Reads go through find, which does
 * not allocate, and writes through cell, which may; both must compute the same index.
 */
#include "sim/biss/register_file.h"

#include <algorithm>
#include <stdexcept>

namespace sim::biss {

namespace {
constexpr std::size_t kBankCount = 256;
}

RegisterFile::RegisterFile() = default;

std::uint8_t RegisterFile::currentBank() const {
    // Reads plain_ directly because read() calls this function and would recurse without end.
    return bankRegister_ ? plain_[*bankRegister_] : 0;
}

std::uint8_t RegisterFile::read(std::uint8_t address) const {
    return readBanked(currentBank(), address);
}

void RegisterFile::write(std::uint8_t address, std::uint8_t value) {
    writeBanked(currentBank(), address, value);
}

const std::uint8_t* RegisterFile::find(std::uint8_t bank, std::uint8_t address) const {
    address &= 0x7F;
    if (!bankRegister_ || address >= kBankedCount) {
        return &plain_[address];
    }
    // The table is empty after clear() with banking still on; its registers then read as 0.
    if (banks_.empty()) {
        return nullptr;
    }
    return &banks_[std::size_t{bank} * kBankedCount + address];
}

std::uint8_t& RegisterFile::cell(std::uint8_t bank, std::uint8_t address) {
    address &= 0x7F;
    if (!bankRegister_ || address >= kBankedCount) {
        return plain_[address];
    }
    if (banks_.empty()) {
        banks_.assign(kBankCount * kBankedCount, 0);
    }
    // Bank 2, address 5 gives index 2 * 64 + 5 = 133.
    return banks_[std::size_t{bank} * kBankedCount + address];
}

std::uint8_t RegisterFile::readBanked(std::uint8_t bank, std::uint8_t address) const {
    const std::uint8_t* value = find(bank, address);
    return value ? *value : 0;
}

void RegisterFile::writeBanked(std::uint8_t bank, std::uint8_t address, std::uint8_t value) {
    cell(bank, address) = value;
}

void RegisterFile::setBankRegister(std::optional<std::uint8_t> address) {
    if (address && (*address < kBankedCount || *address >= kRegisterCount)) {
        throw std::invalid_argument("bank register must lie in the unbanked area 0x40 to 0x7F");
    }
    // Moving the bank register between two addresses takes neither branch: the banks stay, but the
    // new register's content now selects among them.
    if (address && !bankRegister_) {
        // What was written before banking was switched on stays visible in bank 0.
        banks_.assign(kBankCount * kBankedCount, 0);
        std::copy(plain_.begin(), plain_.begin() + kBankedCount, banks_.begin());
    } else if (!address && bankRegister_ && !banks_.empty()) {
        // Banks 1 to 255 are lost here.
        std::copy(banks_.begin(), banks_.begin() + kBankedCount, plain_.begin());
        banks_.clear();
    }
    bankRegister_ = address;
}

void RegisterFile::clear() {
    plain_.fill(0);
    banks_.clear();
}

}  // namespace sim::biss
