/*
 * Converts a register image to and from its text form of hexadecimal records. Reading goes line by
 * line: a line due to be data is screened by recordShape, decoded, and its bytes handed to the
 * caller's store one at a time, while expected holds the first address of the block due next and
 * decides whether a record is too low, follows on or leaves a gap. Writing builds the text in
 * memory and touches no file.
 */
#include "library/common/parameter_file.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "library/common/hex_records.h"

namespace chip_library {

namespace hr = hex_records;

namespace {

constexpr std::uint32_t kBlock = 16;

// The length test comes first because compare(7, ...) throws on a shorter line and front() needs a
// character. A colon followed by pairs of digits has an odd length, 43 characters for 16 bytes.
bool recordShape(const std::string& line, const ParameterFileRules& rules) {
    if (line.size() <= 10 || hr::endsWithEndRecord(line) || line.compare(7, 2, "00") != 0) {
        return false;
    }
    if (rules.checkColon && line.front() != ':') {
        return false;
    }
    return !rules.checkColonAndOddLength || (line.front() == ':' && line.size() % 2 == 1);
}

}  // namespace

ParameterFileStatus readParameterFile(const char* fileName, const ParameterFileRules& rules,
                                      const ParameterStore& store) {
    if (fileName == nullptr) {
        return ParameterFileStatus::kCannotOpen;
    }
    std::error_code ec;
    if (std::filesystem::is_directory(fileName, ec)) {
        return ParameterFileStatus::kCannotOpen;
    }
    std::ifstream in(fileName, std::ios::binary);
    if (!in.good()) {
        return ParameterFileStatus::kCannotOpen;
    }
    hr::LineReader reader(in);
    std::uint32_t expected = 0;  // first address of the block expected next
    bool first = true;
    // Without a required end record the loop stops once expected reaches rules.registers: 128
    // registers take eight records of consecutive blocks.
    for (std::string line = reader.next(); rules.endRecordRequired || expected < rules.registers;
         line = reader.next(), first = false) {
        if (rules.endRecordRequired && !first) {
            if (line.size() <= 10) {
                return ParameterFileStatus::kFormat;
            }
            if (hr::endsWithEndRecord(line)) {
                const bool whole = expected == rules.registers || (rules.alternativeRegisters != 0 &&
                                                                   expected == rules.alternativeRegisters);
                return whole ? ParameterFileStatus::kOk : ParameterFileStatus::kFormat;
            }
        }
        if (!recordShape(line, rules)) {
            return ParameterFileStatus::kFormat;
        }
        const auto count = hr::byteAt(line, 1);
        const auto address = hr::wordAt(line, 3);
        if (!count || !address) {
            return ParameterFileStatus::kFormat;
        }
        if (*address < expected) {
            if (rules.skipRecordsBelowBlock) {
                continue;
            }
            return ParameterFileStatus::kFormat;
        }
        // A skipped stretch of registers reads as zeros.
        for (; expected < *address; ++expected) {
            if (!store(expected, 0)) {
                return ParameterFileStatus::kStoreRefused;
            }
        }
        // Nine characters stand before the data, then two per byte and two for the checksum, so 16
        // bytes need at least 43.
        if (line.size() < 11 + 2 * std::size_t{*count}) {
            return ParameterFileStatus::kFormat;
        }
        std::vector<std::uint8_t> bytes(*count);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const auto b = hr::byteAt(line, 9 + 2 * i);
            if (!b) {
                return ParameterFileStatus::kFormat;
            }
            bytes[i] = *b;
            if (!store(expected + static_cast<std::uint32_t>(i), *b)) {
                return ParameterFileStatus::kStoreRefused;
            }
        }
        const auto sum = hr::byteAt(line, 9 + 2 * bytes.size());
        if (!sum || *sum != hr::checksum(*address, bytes)) {
            return ParameterFileStatus::kFormat;
        }
        // A record from 0x14 moves expected to 0x20, and so does one from 0x10 carrying 20 bytes,
        // although its data ends at 0x23.
        expected = (expected / kBlock + 1) * kBlock;
    }
    return ParameterFileStatus::kOk;
}

std::string parameterFileText(std::span<const std::uint8_t> image) {
    std::string text;
    text.reserve((image.size() / kBlock + 1) * 45);
    // A trailing part of fewer than 16 bytes gets no record.
    for (std::size_t first = 0; first + kBlock <= image.size(); first += kBlock) {
        text += hr::dataRecord(static_cast<std::uint16_t>(first), image.subspan(first, kBlock), false);
        text += hr::kLineEnd;
    }
    text += hr::kEndRecord;
    text += hr::kLineEnd;
    return text;
}

}  // namespace chip_library
