// The 128 registers of a simulated BiSS slave, with an optional bank register.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace sim::biss {

/// Register addresses 0x00 to 0x7F. With a bank register set, the addresses below
/// kBankedCount are banked: they reach bank `read(bankRegister)` of 256 banks, the rest
/// (the bank register among them) are the same in every bank.
class RegisterFile {
public:
    static constexpr std::uint8_t kRegisterCount = 128;
    static constexpr std::uint8_t kBankedCount = 0x40;

    RegisterFile();

    /// Address through the current bank. Addresses above 0x7F are taken modulo 128.
    std::uint8_t read(std::uint8_t address) const;
    void write(std::uint8_t address, std::uint8_t value);

    /// Direct access to a banked register of any bank (addresses below kBankedCount);
    /// other addresses ignore the bank.
    std::uint8_t readBanked(std::uint8_t bank, std::uint8_t address) const;
    void writeBanked(std::uint8_t bank, std::uint8_t address, std::uint8_t value);

    /// No value: no banking (all 128 addresses plain). The register must lie at or above
    /// kBankedCount; otherwise std::invalid_argument. Switching banking on keeps the low
    /// registers as bank 0; switching it off keeps bank 0 as the low registers.
    void setBankRegister(std::optional<std::uint8_t> address);
    std::optional<std::uint8_t> bankRegister() const { return bankRegister_; }
    std::uint8_t currentBank() const;

    /// All registers and banks to 0.
    void clear();

private:
    std::uint8_t& cell(std::uint8_t bank, std::uint8_t address);
    const std::uint8_t* find(std::uint8_t bank, std::uint8_t address) const;

    std::array<std::uint8_t, kRegisterCount> plain_{};
    // Banked areas, 256 banks of kBankedCount registers, allocated on first banked write.
    std::vector<std::uint8_t> banks_;
    std::optional<std::uint8_t> bankRegister_;
};

}  // namespace sim::biss
