// Parameter, register and library configuration files of the RV register image.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "library/common/hex_records.h"
#include "library/common/parameter_file.h"
#include "library/common/register_file.h"
#include "library/common/whole_file.h"
#include "library/rv_1sl/rv_data_class.h"

using chip_library::ParameterFileStatus;
using chip_library::RegisterFileTable;
using chip_library::RegisterLoadStatus;
using chip_library::RegisterMergeStatus;

namespace {

constexpr std::string_view kConfigSection = "[RV_ConfigDataEnum]";

/// An unsigned number in C notation (0x hexadecimal, leading 0 octal, else decimal) at the
/// start of `text` after blanks; what follows the number is ignored. None when no digit of the
/// base comes first or the number does not fit in 32 bits.
std::optional<std::uint32_t> parseConfigNumber(std::string_view text) {
    std::size_t pos = text.find_first_not_of(" \t");
    if (pos == std::string_view::npos) {
        return std::nullopt;
    }
    unsigned base = 10;
    if (text.substr(pos, 2) == "0x" || text.substr(pos, 2) == "0X") {
        base = 16;
        pos += 2;
    } else if (text[pos] == '0') {
        base = 8;
    }
    auto digit = [base](char c) -> int {
        int v = -1;
        if (c >= '0' && c <= '9') {
            v = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            v = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            v = c - 'A' + 10;
        }
        return v >= 0 && static_cast<unsigned>(v) < base ? v : -1;
    };
    if (pos >= text.size() || digit(text[pos]) < 0) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (; pos < text.size() && digit(text[pos]) >= 0; ++pos) {
        value = value * base + static_cast<unsigned>(digit(text[pos]));
        if (value > 0xFFFFFFFFu) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<RV_ConfigDataEnum> configKey(std::string_view key) {
    for (int id = 0; id < RVDataClass::kConfigCount; ++id) {
        if (key == RVDataClass::keyName(static_cast<RV_ConfigDataEnum>(id))) {
            return static_cast<RV_ConfigDataEnum>(id);
        }
    }
    return std::nullopt;
}

}  // namespace

// ---- Parameter file --------------------------------------------------------------------------

RV_ErrorEnum RVDataClass::eSaveParam(const char* fileName) const {
    std::uint8_t bytes[iDATA_MAX];
    for (int i = 0; i < iDATA_MAX; ++i) {
        bytes[i] = static_cast<std::uint8_t>(image_[i]);  // the image holds bytes
    }
    return chip_library::writeFileWhole(fileName, chip_library::parameterFileText(bytes))
               ? eRV_OK
               : eRV_FILE_PERMISSION;
}

RV_ErrorEnum RVDataClass::eLoadParam(const char* fileName) {
    // The load runs on a copy, which replaces the image and its flags only when the whole file was
    // taken. Values the chip's rules correct are stored corrected and flagged.
    auto scratch = std::make_unique<RVDataClass>(*this);
    const chip_library::ParameterFileRules rules{iDATA_MAX, true, true};
    switch (chip_library::readParameterFile(
        fileName, rules, [&scratch](std::uint32_t address, std::uint8_t value) {
            return scratch->eSetRamValue(address, value, true) != eRV_INVALID_ADDRESS;
        })) {
        case ParameterFileStatus::kOk:
            *this = *scratch;
            return eRV_OK;
        case ParameterFileStatus::kCannotOpen:
            return eRV_FILE_NOT_FOUND;
        case ParameterFileStatus::kFormat:
            return eRV_INVALID_FILE;
        case ParameterFileStatus::kStoreRefused:
            break;
    }
    return eRV_INVALID_ADDRESS;  // a record reaching past register 127
}

// ---- Register file ---------------------------------------------------------------------------

RV_ErrorEnum RVDataClass::eLoadRegister(const char* fileName, std::uint32_t first, std::uint32_t* count,
                                        std::uint32_t* values, bool wholeFile) {
    if (count == nullptr || (values == nullptr && (wholeFile || *count != 0))) {
        return eRV_INVALID_VALUE;
    }
    switch (chip_library::loadRegisters(fileName, first, count, values, wholeFile)) {
        case RegisterLoadStatus::kOk:
            return eRV_OK;
        case RegisterLoadStatus::kCannotOpen:
            return eRV_FILE_NOT_FOUND;
        case RegisterLoadStatus::kFormat:
            return eRV_INVALID_FILE;
        case RegisterLoadStatus::kMissing:
            break;
    }
    return eRV_INVALID_ADDRESS;
}

RV_ErrorEnum RVDataClass::eSaveRegister(const char* fileName, std::uint32_t first, const std::uint32_t* count,
                                        const std::uint32_t* values) const {
    if (count == nullptr || (values == nullptr && *count != 0)) {
        return eRV_INVALID_VALUE;
    }
    if (std::uint64_t{first} + *count > RegisterFileTable::kCapacity) {
        return eRV_INVALID_ADDRESS;
    }
    std::vector<std::uint8_t> bytes(*count);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (values[i] > 0xFFu) {  // registers are bytes
            return eRV_INVALID_VALUE;
        }
        bytes[i] = static_cast<std::uint8_t>(values[i]);
    }
    // Every register of the existing file is kept; a file that is there but no register file is
    // left alone.
    switch (chip_library::mergeIntoRegisterFile(fileName, first, bytes,
                                                chip_library::RegisterMergeRule::kKeepAllRefuseMalformed)) {
        case RegisterMergeStatus::kOk:
            return eRV_OK;
        case RegisterMergeStatus::kOutOfRange:
            return eRV_INVALID_ADDRESS;
        case RegisterMergeStatus::kExistingMalformed:
            return eRV_INVALID_FILE;
        case RegisterMergeStatus::kCannotWrite:
            break;
    }
    return eRV_FILE_PERMISSION;
}

// ---- Library configuration file --------------------------------------------------------------

RV_ErrorEnum RVDataClass::eSaveLibraryConfig(const char* fileName) const {
    std::string text(kConfigSection);
    text += chip_library::hex_records::kLineEnd;
    for (int id = 0; id < kConfigCount; ++id) {
        char value[16];
        std::snprintf(value, sizeof value, "0x%08X", static_cast<unsigned>(config_[id]));
        text += keyName(static_cast<RV_ConfigDataEnum>(id));
        text += " = ";
        text += value;
        text += chip_library::hex_records::kLineEnd;
    }
    return chip_library::writeFileWhole(fileName, text) ? eRV_OK : eRV_FILE_PERMISSION;
}

RV_ErrorEnum RVDataClass::eLoadLibraryConfig(const char* fileName) {
    if (fileName == nullptr) {
        return eRV_FILE_NOT_FOUND;
    }
    std::error_code ec;
    if (std::filesystem::is_directory(fileName, ec)) {
        return eRV_FILE_NOT_FOUND;
    }
    std::ifstream in(fileName, std::ios::binary);
    if (!in.good()) {
        return eRV_FILE_NOT_FOUND;
    }
    chip_library::hex_records::LineReader reader(in);
    if (reader.next() != kConfigSection) {
        return eRV_INVALID_FILE;
    }
    // The values go into a copy, which replaces the configuration only when the whole file was
    // taken.
    auto scratch = std::make_unique<RVDataClass>(*this);
    bool stored = false;
    while (!reader.atEnd()) {
        const std::string line = reader.next();
        if (line.empty() || line.starts_with("//")) {
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0 || line.size() <= eq + 1) {
            return eRV_INVALID_FILE;
        }
        // "key = value": the key without the blank before '=', the value after the blank behind it.
        const auto id = configKey(std::string_view(line).substr(0, eq - 1));
        const auto value = parseConfigNumber(std::string_view(line).substr(eq + 2));
        if (!id || !value) {
            return eRV_INVALID_FILE;
        }
        if (const RV_ErrorEnum r = scratch->eSetCfgValue(*id, *value); r != eRV_OK) {
            return r;
        }
        stored = true;
    }
    if (!stored) {
        return eRV_INVALID_FILE;
    }
    *this = *scratch;
    return eRV_OK;
}
