// Parameters packed into a byte-register image.
//
// A parameter occupies, in the register that holds its most significant bits, the bits from its
// most significant bit downward; when it is wider than that, it continues in the neighbouring
// register (the next lower or, for some chips, the next higher one) from bit 7 downward, until
// all its bits are placed. Registers outside the image read as 0.
#pragma once

#include <cstdint>
#include <span>

namespace chip_library {

/// Where a parameter lies: the register of its most significant bits, the bit number of its most
/// significant bit there, its width in bits (0 for a parameter without bits), and whether it
/// continues in the next higher register (else the next lower).
struct FieldPlace {
    std::uint8_t reg;
    std::uint8_t msb;
    std::uint8_t width;
    bool upward;
};

namespace register_fields {

/// 2^n − 1 for n up to 31.
constexpr std::uint32_t lowMask(int n) {
    return (std::uint32_t{1} << n) - 1u;
}

/// Walks the registers of a field, most significant part first: `visit(reg, n, shift,
/// remainingAfter)` for each register touched, with n bits of the field in that register from
/// bit `shift` up and `remainingAfter` bits of the field still to come after them.
template <class Visit>
void walk(const FieldPlace& f, Visit visit) {
    int remaining = f.width;
    int bit = f.msb;
    std::uint8_t reg = f.reg;
    while (remaining > 0) {
        const int n = bit + 1 < remaining ? bit + 1 : remaining;
        const int shift = bit + 1 - n;
        remaining -= n;
        visit(reg, n, shift, remaining);
        bit = 7;
        reg = static_cast<std::uint8_t>(f.upward ? reg + 1 : reg - 1);
    }
}

/// The registers a field lies in: the lowest and their number (none for a field without bits).
struct FieldRegisters {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};
inline FieldRegisters registersOf(const FieldPlace& f) {
    FieldRegisters r;
    std::uint32_t last = f.reg;
    walk(f, [&](std::uint8_t reg, int, int, int) {
        last = reg;
        ++r.count;
    });
    r.first = f.upward ? f.reg : last;
    return r;
}

}  // namespace register_fields

/// The parameter's value as the image holds it.
inline std::uint32_t extractField(std::span<const std::uint32_t> image, const FieldPlace& f) {
    std::uint32_t result = 0;
    register_fields::walk(f, [&](std::uint8_t reg, int n, int shift, int) {
        const std::uint32_t value = reg < image.size() ? image[reg] : 0;
        result = (result << n) | ((value >> shift) & register_fields::lowMask(n));
    });
    return result;
}

/// Packs `value` (which must fit the width) into the image: for each register touched, the
/// register's other bits are kept and `store(reg, byte)` receives the new byte, in walk order.
/// Returns the number of registers touched.
template <class Store>
std::uint8_t updateField(std::span<const std::uint32_t> image, const FieldPlace& f, std::uint32_t value,
                         Store store) {
    std::uint8_t count = 0;
    register_fields::walk(f, [&](std::uint8_t reg, int n, int shift, int remainingAfter) {
        const std::uint32_t fieldMask = register_fields::lowMask(n) << shift;
        const std::uint32_t current = reg < image.size() ? image[reg] : 0;
        const std::uint32_t part = (value >> remainingAfter) & register_fields::lowMask(n);
        store(reg, ((current & ~fieldMask) | (part << shift)) & 0xFFu);
        ++count;
    });
    return count;
}

}  // namespace chip_library
