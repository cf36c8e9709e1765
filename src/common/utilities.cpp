/*
 * Turns nibbles into digits, decodes Gray code and forwards sleeping to the platform layer.
 */
#include "common/utilities.h"

#include "common/platform/platform.h"

namespace zemo {

char getHexDigit(unsigned index, std::string_view digits) {
    if (index >= 16 || index >= digits.size()) {
        throw InvalidHexChar();
    }
    return digits[index];
}

std::uint64_t decodeGrayCodeToBin(std::uint64_t value, unsigned bitCount) {
    std::uint64_t gray = value & bitmask<std::uint64_t, 64>(bitCount);
    // Each field bit ends up XORed with all higher ones in the field: 110 becomes 101, then 100.
    while (gray != 0) {
        gray >>= 1;
        value ^= gray;
    }
    return value;
}

namespace system {
void sleepMs(std::uint32_t milliseconds) {
    platform::sleepMs(milliseconds);
}
}  // namespace system

}  // namespace zemo
