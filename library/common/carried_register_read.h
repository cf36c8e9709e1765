// The register read that an RV-family sensor read carries in the control bits of the following
// BiSS frames (BISS_ReadSCD with mode 1): the slave and the register it was asked of. The value
// arrives some frames later, when the host may address another slave already; the image then
// stands for that slave and must not take a value of the one before.
#pragma once

#include <cstdint>
#include <optional>

namespace chip_library {

class CarriedRegisterRead {
public:
    /// A read of register `address` asked of slave `slave`; it replaces one asked before, which
    /// the master withdraws.
    void asked(std::uint32_t slave, std::uint32_t address) {
        pending_ = true;
        slave_ = slave;
        address_ = address;
    }

    /// The read has completed while slave `addressed` is addressed: the register its value belongs
    /// to in that slave's image, or none when it was asked of another slave (or nothing was asked).
    /// The read is over either way.
    std::optional<std::uint32_t> completed(std::uint32_t addressed) {
        const bool belongs = pending_ && slave_ == addressed;
        pending_ = false;
        return belongs ? std::optional<std::uint32_t>(address_) : std::nullopt;
    }

private:
    bool pending_ = false;
    std::uint32_t slave_ = 0;
    std::uint32_t address_ = 0;
};

}  // namespace chip_library
