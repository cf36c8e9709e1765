/*
 * Applies the limits of single register words to a value in place and reports whether it changed,
 * which lets a caller tell a corrected value from an accepted one. Addresses without a rule pass
 * unchanged.
 */
#include "library/gx_family/gx_param_table.h"

namespace gx {

namespace {

// With 4 bits the mask is 0x000F, so 0x0012 becomes 0x0002 and the result is true.
bool below(std::uint16_t& value, unsigned bits) {
    const auto limited = static_cast<std::uint16_t>(value & ((1u << bits) - 1u));
    const bool changed = limited != value;
    value = limited;
    return changed;
}

}  // namespace

bool limitValue(std::uint32_t address, std::uint16_t& value, bool revision7123) {
    switch (address) {
        case 0x0200:
        case 0x0400: {
            // Bit 2 has to be tested before it is cleared, or the change would go unreported.
            const bool changed = (value & 0x0004) != 0;
            value = static_cast<std::uint16_t>(value & ~0x0004u);
            return changed;
        }
        case 0x000C:
            return below(value, 4);
        case 0x001E:
        case 0x0022:
            return below(value, 10);
        case 0x0704:
        case 0x0706:
            // The revision is tested first, so for the other revision the value is not touched at
            // all.
            return revision7123 && below(value, 12);
        case 0x070C:
        case 0x070E:
            return !revision7123 && below(value, 12);
        case 0x400A:
        case 0x400C:
        case 0x400E:
        case 0x4012:
        case 0x4016:
        case 0x401A:
        case 0x401C:
        case 0x4030:
            return below(value, 12);
        case 0x4010:
        case 0x4014:
        case 0x4018:
            return below(value, 11);
        case 0x4032:
        case 0x4038:
            return below(value, 5);
        default:
            return false;
    }
}

}  // namespace gx
