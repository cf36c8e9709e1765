// Data records of the chip libraries' record files, built by hand for test files: ':', the byte
// count, the address, type 00, the bytes and the checksum (the two's complement of the low byte
// of the sum of count, address bytes and data).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace test_support {

/// A data record of `data` at `address`, in lower- or upper-case digits.
inline std::string hexRecord(std::uint32_t address, const std::vector<std::uint8_t>& data,
                             bool upper = false) {
    unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8 & 0xFF) + (address & 0xFF);
    char text[16];
    std::snprintf(text, sizeof text, upper ? ":%02X%04X00" : ":%02x%04x00",
                  static_cast<unsigned>(data.size()), address);
    std::string line = text;
    for (const std::uint8_t b : data) {
        sum += b;
        std::snprintf(text, sizeof text, upper ? "%02X" : "%02x", b);
        line += text;
    }
    std::snprintf(text, sizeof text, upper ? "%02X" : "%02x", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + text;
}

}  // namespace test_support
