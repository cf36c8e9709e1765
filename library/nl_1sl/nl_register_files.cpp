#include "library/nl_1sl/nl_register_files.h"

#include <memory>
#include <vector>

#include "library/common/register_file.h"

namespace nl_1sl {

namespace {

// A record below the expected address is ignored; after a record that reaches the end of its
// block the next may start right behind it, after a shorter one at the next block; a line that
// is too short keeps the caller's count.
chip_library::RegisterFileLayout layout() {
    chip_library::RegisterFileLayout l;
    l.capacity = kRegisterFileCapacity;
    l.ignoreRecordsBelow = true;
    l.nextByteAtBlockEnd = true;
    l.tellShortLines = true;
    return l;
}

/// Reads the file into `table`: 0, 9, or 10 with *count set to 0 where the format fault lies
/// inside a record.
NL_ErrorEnum readTable(const char* fileName, chip_library::RegisterFileTable& table, std::uint32_t* count) {
    switch (chip_library::readRegisterFile(fileName, table, layout())) {
        case chip_library::RegisterFileStatus::kOk:
            return eNL_OK;
        case chip_library::RegisterFileStatus::kCannotOpen:
            return eNL_FILE_NOT_FOUND;
        case chip_library::RegisterFileStatus::kFirstLineTooShort:
            return eNL_INVALID_FILE;
        case chip_library::RegisterFileStatus::kFormat:
            break;
    }
    if (count != nullptr) {
        *count = 0;
    }
    return eNL_INVALID_FILE;
}

}  // namespace

NL_ErrorEnum saveRegisterFile(const char* fileName, std::int32_t start, std::uint32_t count,
                              const std::int32_t* values, bool extended) {
    if (start < 0 || std::uint64_t{static_cast<std::uint32_t>(start)} + count > kRegisterFileCapacity) {
        return eNL_INVALID_ADDRESS;
    }
    std::vector<std::uint8_t> bytes(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(values[i]);
    }
    return chip_library::writeRegisterFile(fileName, bytes, static_cast<std::size_t>(start),
                                           kRegisterFileCapacity, !extended)
               ? eNL_OK
               : eNL_FILE_PERMISSION;
}

NL_ErrorEnum loadRegisterFile(const char* fileName, std::uint32_t start, std::uint32_t* count,
                              std::uint32_t* values) {
    if (std::uint64_t{start} + *count > kRegisterFileCapacity) {
        return eNL_INVALID_ADDRESS;
    }
    auto table = std::make_unique<chip_library::RegisterFileTable>(kRegisterFileCapacity);
    if (const NL_ErrorEnum r = readTable(fileName, *table, count); r != eNL_OK) {
        return r;
    }
    const std::uint32_t asked = *count;
    for (std::uint32_t i = 0; i < asked; ++i) {
        if (!table->present[start + i]) {
            *count = i;
            return eNL_INVALID_ADDRESS;
        }
        values[i] = table->value[start + i];
    }
    return eNL_OK;
}

NL_ErrorEnum loadRegisterFileEx(const char* fileName, std::uint32_t count, std::uint32_t* values,
                                std::uint32_t* present) {
    if (count > kRegisterFileCapacity) {
        return eNL_INVALID_ADDRESS;
    }
    auto table = std::make_unique<chip_library::RegisterFileTable>(kRegisterFileCapacity);
    if (const NL_ErrorEnum r = readTable(fileName, *table, nullptr); r != eNL_OK) {
        return r;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        present[i] = table->present[i] ? 1 : 0;
        if (table->present[i]) {
            values[i] = table->value[i];
        }
    }
    return eNL_OK;
}

}  // namespace nl_1sl
