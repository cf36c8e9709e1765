#include "library/gx29_1sl/gx29_firmware_file.h"

#include <array>
#include <fstream>

#include "library/common/hex_records.h"

namespace gx29 {

namespace {

namespace hex = chip_library::hex_records;

// A record of a firmware file: data (00), the end of file (01) or one of the address records
// that toolchains write around the data: extended segment (02), start segment (03), extended
// linear (04) and start linear (05) address, each with its fixed number of data bytes.
bool isFirmwareRecord(std::string_view line) {
    static constexpr std::array<std::size_t, 6> kDataBytes = {0, 0, 2, 4, 2, 4};  // type 00: any
    const auto record = hex::recordOf(line);
    return record && record->type < kDataBytes.size() &&
           (record->type == 0 || record->data.size() == kDataBytes[record->type]);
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
        if (hex::startsWithEndRecord(text.substr(start))) {
            return start + hex::kEndRecord.size();
        }
        const std::size_t feed = text.find('\n', start);
        const std::string_view line =
            text.substr(start, feed == std::string_view::npos ? feed : feed - start);
        if (!isFirmwareRecord(line) || feed == std::string_view::npos) {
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
