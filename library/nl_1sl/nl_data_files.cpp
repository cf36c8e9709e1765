// The parameter file of the NL register image: data records of 16 registers at consecutive
// blocks (64 records, 68 in the extended mode), lower-case digits, then the end record.
#include <array>
#include <span>

#include "library/common/parameter_file.h"
#include "library/common/whole_file.h"
#include "library/nl_1sl/nl_data_class.h"

namespace {

// Records run in sequence up to the end record, which must follow the record of the 64th or
// 68th block; a record above the expected block zero-fills the gap, one below it is ignored, and
// a record of fewer than 16 bytes leaves the rest of its block as it was.
chip_library::ParameterFileRules fileRules() {
    chip_library::ParameterFileRules rules;
    rules.registers = 1024;
    rules.alternativeRegisters = NL_DataClass::kImageSize;
    rules.skipRecordsBelowBlock = true;
    rules.checkColon = true;
    rules.endRecordRequired = true;
    return rules;
}

}  // namespace

NL_ErrorEnum NL_DataClass::eSaveParams(const char* fileName) const {
    const std::span<const std::uint8_t> bytes = std::span(image_).first(ulRegisterCount());
    return chip_library::writeFileWhole(fileName, chip_library::parameterFileText(bytes))
               ? eNL_OK
               : eNL_FILE_NOT_FOUND;
}

NL_ErrorEnum NL_DataClass::eLoadParams(const char* fileName) {
    // Read into a copy: a file that is refused changes nothing.
    std::array<std::uint8_t, kImageSize> copy = image_;
    const auto store = [&copy](std::uint32_t address, std::uint8_t value) {
        if (address >= copy.size()) {
            return false;
        }
        copy[address] = value;
        return true;
    };
    switch (chip_library::readParameterFile(fileName, fileRules(), store)) {
        case chip_library::ParameterFileStatus::kOk:
            image_ = copy;
            return eNL_OK;
        case chip_library::ParameterFileStatus::kCannotOpen:
            return eNL_FILE_NOT_FOUND;
        case chip_library::ParameterFileStatus::kStoreRefused:
            return eNL_INVALID_ADDRESS;
        case chip_library::ParameterFileStatus::kFormat:
            break;
    }
    return eNL_INVALID_FILE;
}
