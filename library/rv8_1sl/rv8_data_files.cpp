// Parameter and register files of the RV8 register image.
#include <memory>
#include <vector>

#include "library/common/parameter_file.h"
#include "library/common/register_file.h"
#include "library/common/whole_file.h"
#include "library/rv8_1sl/rv8_data_class.h"

using chip_library::ParameterFileStatus;
using chip_library::RegisterLoadStatus;
using chip_library::RegisterMergeStatus;

RV8_ErrorEnum RV8DataClass::eSaveParam(const char* fileName) const {
    std::uint8_t bytes[iDATA_MAX];
    for (int i = 0; i < iDATA_MAX; ++i) {
        bytes[i] = static_cast<std::uint8_t>(image_[i]);  // the image holds bytes
    }
    // Written whole or not at all: a failed write leaves the old file as it was.
    return chip_library::writeFileWhole(fileName, chip_library::parameterFileText(bytes))
               ? eRV8_OK
               : eRV8_FILE_PERMISSION;
}

RV8_ErrorEnum RV8DataClass::eLoadParam(const char* fileName) {
    // The load runs on a copy, which replaces the image and the corrected flags only when the
    // whole file was taken: a failed load changes nothing. A skipped register reads as 0
    // (register 2 as 0x80, marked); corrections are marked and the load goes on.
    auto scratch = std::make_unique<RV8DataClass>(*this);
    const chip_library::ParameterFileRules rules{.registers = iDATA_MAX, .checkColonAndOddLength = true};
    switch (chip_library::readParameterFile(
        fileName, rules, [&scratch](std::uint32_t address, std::uint8_t value) {
            return scratch->eSetRamValue(address, value, true) != eRV8_INVALID_ADDRESS;
        })) {
        case ParameterFileStatus::kOk:
            *this = *scratch;
            return eRV8_OK;
        case ParameterFileStatus::kCannotOpen:
            return eRV8_FILE_NOT_FOUND;
        case ParameterFileStatus::kFormat:
            return eRV8_INVALID_FILE;
        case ParameterFileStatus::kStoreRefused:
            break;
    }
    return eRV8_INVALID_ADDRESS;  // a record reaching past register 127
}

RV8_ErrorEnum RV8DataClass::eLoadRegister(const char* fileName, std::uint32_t startAddress,
                                          std::uint32_t* count, std::uint32_t* values, bool wholeFile) {
    if (count == nullptr || (values == nullptr && (wholeFile || *count != 0))) {
        return eRV8_INVALID_VALUE;
    }
    switch (chip_library::loadRegisters(fileName, startAddress, count, values, wholeFile)) {
        case RegisterLoadStatus::kOk:
        case RegisterLoadStatus::kMissing:  // *count reduced to the registers present
            return eRV8_OK;
        case RegisterLoadStatus::kCannotOpen:
            return eRV8_FILE_NOT_FOUND;
        case RegisterLoadStatus::kFormat:
            break;
    }
    *count = 0;  // every format error leaves no registers, a too short first line included
    return eRV8_INVALID_FILE;
}

RV8_ErrorEnum RV8DataClass::eSaveRegister(const char* fileName, std::uint32_t startAddress,
                                          const std::uint32_t* count, const std::uint32_t* values) {
    if (count == nullptr || (values == nullptr && *count != 0)) {
        return eRV8_INVALID_VALUE;
    }
    // In 64 bits, so that a start near 2^32 cannot wrap into the table; checked before anything is
    // allocated.
    if (std::uint64_t{startAddress} + *count > chip_library::RegisterFileTable::kCapacity) {
        return eRV8_INVALID_ADDRESS;
    }
    std::vector<std::uint8_t> bytes(*count);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(values[i] & 0xFFu);
    }
    // The merge keeps every register the old file holds, also past a gap, and refuses to replace
    // a file that does not read as a register file: a save never destroys what it cannot read.
    switch (chip_library::mergeIntoRegisterFile(fileName, startAddress, bytes,
                                                chip_library::RegisterMergeRule::kKeepAllRefuseMalformed)) {
        case RegisterMergeStatus::kOk:
            return eRV8_OK;
        case RegisterMergeStatus::kOutOfRange:
            return eRV8_INVALID_ADDRESS;
        case RegisterMergeStatus::kExistingMalformed:
            return eRV8_INVALID_FILE;
        case RegisterMergeStatus::kCannotWrite:
            break;
    }
    return eRV8_FILE_PERMISSION;
}
