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

std::string textOfFile(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' || i + 1 == bytes.size() || bytes[i + 1] != '\n') {
            text.push_back(bytes[i]);
        }
    }
    return text;
}

std::optional<std::size_t> firmwareTextLength(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        if (text.substr(start, hex::kEndRecord.size()) == hex::kEndRecord) {
            return start + hex::kEndRecord.size();
        }
        const std::size_t feed = text.find('\n', start);
        const std::string_view line =
            text.substr(start, feed == std::string_view::npos ? feed : feed - start);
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
    // Read as bytes and turned into text here, so that every platform reads the same text.
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        return false;
    }
    std::string bytes;
    std::array<char, 4096> block{};
    while (in) {
        in.read(block.data(), block.size());
        const auto got = static_cast<std::size_t>(in.gcount());
        if (bytes.size() + got > kMaxFirmwareFileSize) {
            return false;
        }
        bytes.append(block.data(), got);
    }
    if (!in.eof()) {
        return false;
    }
    text = textOfFile(bytes);
    return true;
}

}  // namespace gx29
