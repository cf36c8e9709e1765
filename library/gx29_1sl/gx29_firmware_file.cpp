#include "library/gx29_1sl/gx29_firmware_file.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <vector>

#include "library/common/hex_records.h"

namespace gx29 {

namespace {

namespace hex = chip_library::hex_records;

constexpr std::size_t kRecordOverhead = 11;  // ':', count, address, type, checksum

// ':' NN AAAA 00 data CC, exactly, in digits of either case.
bool isDataRecord(std::string_view line) {
    if (line.size() < kRecordOverhead || line[0] != ':') {
        return false;
    }
    const auto count = hex::byteAt(line, 1);
    const auto address = hex::wordAt(line, 3);
    const auto type = hex::byteAt(line, 7);
    if (!count || !address || !type || *type != 0 || line.size() != kRecordOverhead + 2u * *count) {
        return false;
    }
    std::vector<std::uint8_t> data(*count);
    for (std::size_t i = 0; i < data.size(); ++i) {
        const auto byte = hex::byteAt(line, 9 + 2 * i);
        if (!byte) {
            return false;
        }
        data[i] = *byte;
    }
    const auto sum = hex::byteAt(line, 9 + 2 * data.size());
    return sum && *sum == hex::checksum(*address, data);
}

}  // namespace

std::optional<std::size_t> firmwareTextLength(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        if (text.substr(start, hex::kEndRecord.size()) == hex::kEndRecord) {
            return start + hex::kEndRecord.size();
        }
        const std::size_t feed = text.find('\n', start);
        std::string_view line = text.substr(start, feed == std::string_view::npos ? feed : feed - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (!isDataRecord(line) || feed == std::string_view::npos) {
            return std::nullopt;
        }
        start = feed + 1;
    }
    return std::nullopt;
}

bool readFirmwareFile(const char* fileName, std::string& text) {
    text.clear();
    if (fileName == nullptr || *fileName == '\0') {
        return false;
    }
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        return false;
    }
    std::array<char, 4096> block{};
    while (in) {
        in.read(block.data(), block.size());
        const auto got = static_cast<std::size_t>(in.gcount());
        if (text.size() + got > kMaxFirmwareFileSize) {
            return false;
        }
        text.append(block.data(), got);
    }
    return in.eof();
}

}  // namespace gx29
