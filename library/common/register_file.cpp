/*
 * Reads, writes and merges register files, with a table of values and present flags between the
 * text and the caller. loadRegisters and mergeIntoRegisterFile both start from readRegisterFile
 * and work on the table it fills; a merge then lays the new values over the kept ones and has
 * writeRegisterFile rewrite the file from address 0. Addresses rise through a file, and the layout
 * decides how soon after one record the next may start. The text is complete in memory before
 * writeFileWhole gets it.
 */
#include "library/common/register_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "library/common/hex_records.h"
#include "library/common/whole_file.h"

namespace chip_library {

namespace hr = hex_records;

std::size_t RegisterFileTable::leadingRun() const {
    std::size_t n = 0;
    while (n < capacity() && present[n]) {
        ++n;
    }
    return n;
}

RegisterFileStatus readRegisterFile(const char* fileName, RegisterFileTable& table,
                                    const RegisterFileLayout& layout) {
    // Starting from a fresh table leaves every register absent when the file cannot be opened.
    table = RegisterFileTable(layout.capacity);
    if (fileName == nullptr) {
        return RegisterFileStatus::kCannotOpen;
    }
    std::error_code ec;
    if (std::filesystem::is_directory(fileName, ec)) {
        return RegisterFileStatus::kCannotOpen;
    }
    std::ifstream in(fileName, std::ios::binary);
    if (!in.good()) {
        return RegisterFileStatus::kCannotOpen;
    }
    hr::LineReader reader(in);
    std::string line = reader.next();
    // Has its own status because loadRegisters then leaves *count alone, whereas kFormat sets it
    // to 0.
    if (line.size() <= 10) {
        return RegisterFileStatus::kFirstLineTooShort;
    }
    if (hr::endsWithEndRecord(line) && !layout.emptyAllowed) {
        return RegisterFileStatus::kFormat;
    }
    std::size_t expected = 0;  // first address the next record may start at
    for (;; line = reader.next()) {
        if (hr::endsWithEndRecord(line)) {
            return RegisterFileStatus::kOk;
        }
        if (line.size() < 11 && layout.tellShortLines) {
            return RegisterFileStatus::kFirstLineTooShort;
        }
        if (line.size() < 11 || line.compare(7, 2, "00") != 0 ||
            (layout.strictLines && (line[0] != ':' || line.size() % 2 == 0))) {
            return RegisterFileStatus::kFormat;
        }
        const auto count = hr::byteAt(line, 1);
        const auto address = hr::wordAt(line, 3);
        if (count && address && *address < expected && layout.ignoreRecordsBelow) {
            continue;
        }
        // The sum is the address after the last byte: with a capacity of 10000, 16 bytes at 9984
        // just fit and at 9990 are refused.
        if (!count || !address || *address < expected || std::size_t{*address} + *count > layout.capacity) {
            return RegisterFileStatus::kFormat;
        }
        // Registers of a skipped gap stay absent.
        expected = *address;
        std::uint8_t bytes[255];
        for (std::size_t i = 0; i < *count; ++i) {
            const auto b = hr::byteAt(line, 9 + 2 * i);
            if (!b) {
                return RegisterFileStatus::kFormat;
            }
            bytes[i] = *b;
        }
        const std::span<const std::uint8_t> data(bytes, *count);
        const auto sum = hr::byteAt(line, 9 + 2 * std::size_t{*count});
        if (!sum || *sum != hr::checksum(*address, data)) {
            return RegisterFileStatus::kFormat;
        }
        // Stored only once the checksum has matched, so a refused record leaves nothing in the
        // table.
        for (std::size_t i = 0; i < data.size(); ++i) {
            table.value[expected + i] = data[i];
            table.present[expected + i] = true;
        }
        const std::size_t nextBlock = (expected / 16 + 1) * 16;
        // For a record at 40 nextBlock is 48. Under this rule 4 bytes lead to 48, 8 bytes also to
        // 48, and 12 bytes to 52.
        if (layout.nextByteAtBlockEnd) {
            expected = expected + data.size() >= nextBlock ? expected + data.size() : nextBlock;
        } else {
            expected = layout.continueAtNextByte ? expected + data.size() : nextBlock;
        }
    }
}

bool writeRegisterFile(const char* fileName, std::span<const std::uint8_t> registers,
                       std::size_t firstAddress, std::size_t capacity, bool alignToBlocks) {
    // Testing firstAddress first keeps the subtraction from wrapping.
    if (firstAddress > capacity || registers.size() > capacity - firstAddress) {
        return false;
    }
    std::string text;
    text.reserve((registers.size() / 16 + 2) * 45 + 13);
    for (std::size_t first = 0, n = 0; first < registers.size(); first += n) {
        // Aligned, 40 registers from address 20 become records of 12, 16 and 12, starting at 20,
        // 32 and 48; unaligned, 16, 16 and 8, starting at 20, 36 and 52.
        const std::size_t room = alignToBlocks ? 16 - (firstAddress + first) % 16 : 16;
        n = registers.size() - first < room ? registers.size() - first : room;
        // A record holds a 16-bit address, so capacity may not exceed 65536.
        text += hr::dataRecord(static_cast<std::uint16_t>(firstAddress + first), registers.subspan(first, n),
                               true);
        text += hr::kLineEnd;
    }
    text += hr::kEndRecord;
    text += hr::kLineEnd;
    return writeFileWhole(fileName, text);
}

RegisterLoadStatus loadRegisters(const char* fileName, std::uint32_t first, std::uint32_t* count,
                                 std::uint32_t* values, bool wholeFile) {
    auto table = std::make_unique<RegisterFileTable>();
    switch (readRegisterFile(fileName, *table)) {
        case RegisterFileStatus::kOk:
            break;
        case RegisterFileStatus::kCannotOpen:
            return RegisterLoadStatus::kCannotOpen;
        case RegisterFileStatus::kFirstLineTooShort:
            return RegisterLoadStatus::kFormat;
        case RegisterFileStatus::kFormat:
            *count = 0;
            return RegisterLoadStatus::kFormat;
    }
    if (wholeFile) {
        const std::size_t n = table->leadingRun();
        std::copy_n(table->value.begin(), n, values);
        *count = static_cast<std::uint32_t>(n);
        return RegisterLoadStatus::kOk;
    }
    // Kept apart because *count is overwritten with the number delivered when a register is
    // missing.
    const std::uint32_t asked = *count;
    for (std::uint32_t i = 0; i < asked; ++i) {
        // In 64 bits the sum cannot wrap to a low address; the capacity test must precede the
        // lookup in present.
        const std::uint64_t address = std::uint64_t{first} + i;
        if (address >= RegisterFileTable::kCapacity || !table->present[address]) {
            *count = i;
            return RegisterLoadStatus::kMissing;
        }
        values[i] = table->value[address];
    }
    return RegisterLoadStatus::kOk;
}

RegisterMergeStatus mergeIntoRegisterFile(const char* fileName, std::uint32_t first,
                                          std::span<const std::uint8_t> values, RegisterMergeRule rule,
                                          const RegisterFileLayout& layout) {
    const std::uint64_t end = std::uint64_t{first} + values.size();
    if (end > layout.capacity) {
        return RegisterMergeStatus::kOutOfRange;
    }
    auto existing = std::make_unique<RegisterFileTable>(layout.capacity);
    const RegisterFileStatus read = readRegisterFile(fileName, *existing, layout);
    std::size_t kept = 0;  // registers 0 .. kept − 1 of the existing file are written again
    if (read == RegisterFileStatus::kOk) {
        if (rule == RegisterMergeRule::kLeadingRun) {
            kept = existing->leadingRun();
        } else {
            // The search runs from the top, so kept is the last present address plus one:
            // registers 0 and 5 give 6, an empty table 0.
            const auto last = std::find(existing->present.rbegin(), existing->present.rend(), true);
            kept = static_cast<std::size_t>(existing->present.rend() - last);
        }
    } else if (read != RegisterFileStatus::kCannotOpen &&
               rule == RegisterMergeRule::kKeepAllRefuseMalformed) {
        // Only a file that cannot be opened counts as absent under this rule; under kLeadingRun a
        // malformed one is replaced, with none of its registers kept.
        return RegisterMergeStatus::kExistingMalformed;
    }
    // With 40 registers kept and 4 values for address 16, end is 20 and the size stays 40; only 16
    // to 19 change.
    std::vector<std::uint8_t> registers(std::max<std::size_t>(kept, static_cast<std::size_t>(end)), 0xFFu);
    for (std::size_t i = 0; i < kept; ++i) {
        if (existing->present[i]) {
            registers[i] = existing->value[i];
        }
    }
    std::copy(values.begin(), values.end(), registers.begin() + first);
    return writeRegisterFile(fileName, registers, 0, layout.capacity) ? RegisterMergeStatus::kOk
                                                                      : RegisterMergeStatus::kCannotWrite;
}

}  // namespace chip_library
