// Parameter and register files of the RV16 register image.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "library/common/hex_records.h"
#include "library/common/register_file.h"
#include "library/common/whole_file.h"
#include "library/rv16_1sl/rv16_data_class.h"

namespace hr = chip_library::hex_records;
using chip_library::RegisterFileStatus;
using chip_library::RegisterFileTable;

namespace {

constexpr std::uint32_t kBlock = 16;

}  // namespace

RV16_ErrorEnum RV16DataClass::eSaveParam(const char* fileName) const {
    std::string text;
    text.reserve(9 * 45);
    for (int first = 0; first < iDATA_MAX; first += kBlock) {
        std::uint8_t bytes[kBlock];
        for (std::uint32_t i = 0; i < kBlock; ++i) {
            bytes[i] = static_cast<std::uint8_t>(image_[first + i] & 0xFFu);
        }
        text += hr::dataRecord(static_cast<std::uint16_t>(first), bytes, false);
        text += hr::kLineEnd;
    }
    text += hr::kEndRecord;
    text += hr::kLineEnd;
    return chip_library::writeFileWhole(fileName, text) ? eRV16_OK : eRV16_FILE_PERMISSION;
}

RV16_ErrorEnum RV16DataClass::eLoadParam(const char* fileName) {
    if (fileName == nullptr) {
        return eRV16_FILE_NOT_FOUND;
    }
    std::error_code ec;
    if (std::filesystem::is_directory(fileName, ec)) {
        return eRV16_FILE_NOT_FOUND;
    }
    std::ifstream in(fileName, std::ios::binary);
    if (!in.good()) {
        return eRV16_FILE_NOT_FOUND;
    }
    // The load runs on a copy, which replaces the image only when the whole file was taken.
    auto scratch = std::make_unique<RV16DataClass>(*this);
    hr::LineReader reader(in);
    std::string line = reader.next();
    std::uint32_t expected = 0;  // first address of the block expected next
    while (expected < static_cast<std::uint32_t>(iDATA_MAX)) {
        if (line.size() <= 10 || hr::endsWithEndRecord(line) || line.compare(7, 2, "00") != 0) {
            return eRV16_INVALID_FILE;
        }
        const auto count = hr::byteAt(line, 1);
        const auto address = hr::wordAt(line, 3);
        if (!count || !address || *address < expected) {
            return eRV16_INVALID_FILE;
        }
        // A skipped block reads as zeros.
        for (; expected < *address; ++expected) {
            if (scratch->eSetRamValue(expected, 0, false) != eRV16_OK) {
                return eRV16_INVALID_VALUE;
            }
        }
        if (line.size() < 11 + 2 * std::size_t{*count}) {
            return eRV16_INVALID_FILE;
        }
        std::vector<std::uint8_t> bytes(*count);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const auto b = hr::byteAt(line, 9 + 2 * i);
            if (!b) {
                return eRV16_INVALID_FILE;
            }
            bytes[i] = *b;
            if (scratch->eSetRamValue(expected + static_cast<std::uint32_t>(i), *b, false) != eRV16_OK) {
                return eRV16_INVALID_VALUE;
            }
        }
        const auto sum = hr::byteAt(line, 9 + 2 * bytes.size());
        if (!sum || *sum != hr::checksum(*address, bytes)) {
            return eRV16_INVALID_FILE;
        }
        expected = (expected / kBlock + 1) * kBlock;
        line = reader.next();
    }
    *this = *scratch;
    return eRV16_OK;
}

RV16_ErrorEnum RV16DataClass::eLoadRegister(const char* fileName, std::uint32_t startAddress,
                                            std::uint32_t* count, std::uint32_t* values, bool wholeFile) {
    if (count == nullptr || (values == nullptr && (wholeFile || *count != 0))) {
        return eRV16_INVALID_VALUE;
    }
    auto table = std::make_unique<RegisterFileTable>();
    switch (chip_library::readRegisterFile(fileName, *table)) {
        case RegisterFileStatus::kOk:
            break;
        case RegisterFileStatus::kCannotOpen:
            return eRV16_FILE_NOT_FOUND;
        case RegisterFileStatus::kFirstLineTooShort:
            return eRV16_INVALID_FILE;
        case RegisterFileStatus::kFormat:
            *count = 0;
            return eRV16_INVALID_FILE;
    }
    if (wholeFile) {
        const std::size_t n = table->leadingRun();
        for (std::size_t i = 0; i < n; ++i) {
            values[i] = table->value[i];
        }
        *count = static_cast<std::uint32_t>(n);
        return eRV16_OK;
    }
    const std::uint32_t asked = *count;
    for (std::uint32_t i = 0; i < asked; ++i) {
        const std::uint64_t address = std::uint64_t{startAddress} + i;
        if (address >= RegisterFileTable::kCapacity || !table->present[address]) {
            *count = i;
            return eRV16_INVALID_ADDRESS;
        }
        values[i] = table->value[address];
    }
    return eRV16_OK;
}

RV16_ErrorEnum RV16DataClass::eSaveRegister(const char* fileName, std::uint32_t startAddress,
                                            const std::uint32_t* count, const std::uint32_t* values) const {
    if (count == nullptr || (values == nullptr && *count != 0)) {
        return eRV16_INVALID_VALUE;
    }
    const std::uint64_t end = std::uint64_t{startAddress} + *count;
    if (end > RegisterFileTable::kCapacity) {
        return eRV16_INVALID_ADDRESS;
    }
    std::vector<std::uint32_t> registers(RegisterFileTable::kCapacity, 0xFFu);
    std::size_t total = static_cast<std::size_t>(end);
    // The registers of the file so far, up to its first missing one, are kept; a missing or
    // malformed file contributes nothing.
    std::uint32_t kept = 0;
    if (eLoadRegister(fileName, 0, &kept, registers.data(), true) != eRV16_OK) {
        kept = 0;  // the reader fills `registers` only on success
    }
    total = std::max<std::size_t>(total, kept);
    if (*count != 0) {
        std::copy(values, values + *count, registers.begin() + startAddress);
    }
    std::vector<std::uint8_t> bytes(total);
    for (std::size_t i = 0; i < total; ++i) {
        bytes[i] = static_cast<std::uint8_t>(registers[i] & 0xFFu);
    }
    return chip_library::writeRegisterFile(fileName, bytes) ? eRV16_OK : eRV16_FILE_PERMISSION;
}
