// Data records of the chip libraries' record files, built by hand for test files and read back
// from saved ones: ':', the byte count, the address, type 00, the bytes and the checksum (the
// two's complement of the low byte of the sum of count, address bytes and data).
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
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

/// The bytes the data records of a record file's text carry, by address (other lines ignored).
inline std::map<std::uint32_t, std::uint8_t> hexRecordBytes(const std::string& text) {
    std::map<std::uint32_t, std::uint8_t> bytes;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.size() < 11 || line[0] != ':' || line.compare(7, 2, "00") != 0) {
            continue;
        }
        const auto count = std::stoul(line.substr(1, 2), nullptr, 16);
        const auto address = static_cast<std::uint32_t>(std::stoul(line.substr(3, 4), nullptr, 16));
        for (std::size_t i = 0; i < count && 11 + 2 * i <= line.size(); ++i) {
            bytes[address + static_cast<std::uint32_t>(i)] =
                static_cast<std::uint8_t>(std::stoul(line.substr(9 + 2 * i, 2), nullptr, 16));
        }
    }
    return bytes;
}

}  // namespace test_support
