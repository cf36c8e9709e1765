// Parameter and register files of the RV16 register image.
#include <memory>
#include <vector>

#include "library/common/parameter_file.h"
#include "library/common/register_file.h"
#include "library/common/whole_file.h"
#include "library/rv16_1sl/rv16_data_class.h"

using chip_library::RegisterFileTable;
using chip_library::RegisterLoadStatus;

// Each image entry is cut to its low byte before it is turned into text, so an entry of 0x1A5
// would be saved as A5. A failed write comes back as eRV16_FILE_PERMISSION whatever its cause.
RV16_ErrorEnum RV16DataClass::eSaveParam(const char* fileName) const {
    std::uint8_t bytes[iDATA_MAX];
    for (int i = 0; i < iDATA_MAX; ++i) {
        bytes[i] = static_cast<std::uint8_t>(image_[i] & 0xFFu);
    }
    return chip_library::writeFileWhole(fileName, chip_library::parameterFileText(bytes))
               ? eRV16_OK
               : eRV16_FILE_PERMISSION;
}

RV16_ErrorEnum RV16DataClass::eLoadParam(const char* fileName) {
    // The load runs on a copy, which replaces the image only when the whole file was taken. A
    // value the chip's rules would correct, or one outside the image, refuses the file.
    auto scratch = std::make_unique<RV16DataClass>(*this);
    const chip_library::ParameterFileRules rules{iDATA_MAX, false, false};
    switch (chip_library::readParameterFile(
        fileName, rules, [&scratch](std::uint32_t address, std::uint8_t value) {
            // Any result but eRV16_OK counts as a refusal, a mere correction notice included. It
            // ends in eRV16_INVALID_VALUE, and *this still holds its old image because only the
            // scratch copy was written.
            return scratch->eSetRamValue(address, value, false) == eRV16_OK;
        })) {
        case chip_library::ParameterFileStatus::kOk:
            *this = *scratch;
            return eRV16_OK;
        case chip_library::ParameterFileStatus::kCannotOpen:
            return eRV16_FILE_NOT_FOUND;
        case chip_library::ParameterFileStatus::kFormat:
            return eRV16_INVALID_FILE;
        case chip_library::ParameterFileStatus::kStoreRefused:
            break;
    }
    return eRV16_INVALID_VALUE;
}

// Works without an object: the registers found go to the caller's array, and no image changes.
RV16_ErrorEnum RV16DataClass::eLoadRegister(const char* fileName, std::uint32_t startAddress,
                                            std::uint32_t* count, std::uint32_t* values, bool wholeFile) {
    // The null test on count must come first, since *count is read right after it. A null values
    // passes only for a count of 0 without wholeFile.
    if (count == nullptr || (values == nullptr && (wholeFile || *count != 0))) {
        return eRV16_INVALID_VALUE;
    }
    switch (chip_library::loadRegisters(fileName, startAddress, count, values, wholeFile)) {
        case RegisterLoadStatus::kOk:
            return eRV16_OK;
        case RegisterLoadStatus::kCannotOpen:
            return eRV16_FILE_NOT_FOUND;
        case RegisterLoadStatus::kFormat:
            return eRV16_INVALID_FILE;
        case RegisterLoadStatus::kMissing:
            break;
    }
    return eRV16_INVALID_ADDRESS;
}

// Writes the caller's values, not the image, and merges them into the file.
RV16_ErrorEnum RV16DataClass::eSaveRegister(const char* fileName, std::uint32_t startAddress,
                                            const std::uint32_t* count, const std::uint32_t* values) const {
    if (count == nullptr || (values == nullptr && *count != 0)) {
        return eRV16_INVALID_VALUE;
    }
    // The sum is taken in 64 bits. In 32 bits, start 0xFFFFFFFF with a count of 2 would wrap to 1
    // and pass. The test also comes before the vector is sized, so a huge count allocates nothing.
    if (std::uint64_t{startAddress} + *count > RegisterFileTable::kCapacity) {
        return eRV16_INVALID_ADDRESS;
    }
    std::vector<std::uint8_t> bytes(*count);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(values[i] & 0xFFu);
    }
    // Every register of the existing file is kept; a file that is there but no register file is
    // left alone.
    switch (chip_library::mergeIntoRegisterFile(fileName, startAddress, bytes,
                                                chip_library::RegisterMergeRule::kKeepAllRefuseMalformed)) {
        case chip_library::RegisterMergeStatus::kOk:
            return eRV16_OK;
        case chip_library::RegisterMergeStatus::kOutOfRange:
            return eRV16_INVALID_ADDRESS;
        case chip_library::RegisterMergeStatus::kExistingMalformed:
            return eRV16_INVALID_FILE;
        // A failed write leaves the switch for the permission result below, which also serves a
        // status with no case here.
        case chip_library::RegisterMergeStatus::kCannotWrite:
            break;
    }
    return eRV16_FILE_PERMISSION;
}
