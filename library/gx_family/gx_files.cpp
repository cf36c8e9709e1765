/*
 * Builds and parses the parameter file of the register image, and moves caller values in and out
 * of register files. A parameter file is opened once and read twice: first for its revision and
 * annotation, then for the data records, whose bytes go straight to the caller's callback. The
 * register file functions check their arguments, leave parsing, merging and writing to the common
 * library, and turn its statuses into FileResult codes.
 */
#include "library/gx_family/gx_files.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

#include "library/common/hex_records.h"
#include "library/common/register_file.h"
#include "library/common/text_copy.h"
#include "library/common/whole_file.h"

namespace gx {

namespace hr = chip_library::hex_records;

namespace {

constexpr std::uint32_t kRecordBytes = 16;
constexpr std::uint32_t kRecords = kImageBytes / kRecordBytes;
// The word whose revision rule may correct it while a file loads; that correction is no failure.
constexpr std::uint32_t kRevisionRuleByte = 0x0008;
constexpr std::uint32_t kNoRevisionInFile = 0xFF;

constexpr std::string_view kRevisionTag = "#REVISION: 0x";

// The register files of the GX libraries: records may start anywhere after the previous one,
// a file may hold no bytes, and a record line is ':' and an odd number of characters.
constexpr chip_library::RegisterFileLayout kRegisterLayout{kRegisterLoadBytes, true, true, true};

bool openForReading(const char* fileName, std::ifstream& in) {
    if (fileName == nullptr || *fileName == '\0') {
        return false;
    }
    // Some platforms let a stream open a directory and fail only on reading, which would give 10
    // instead of 9. With the error code, a failed check counts as "no directory" and the open
    // decides.
    std::error_code ec;
    if (std::filesystem::is_directory(fileName, ec)) {
        return false;
    }
    in.open(fileName, std::ios::binary);
    return in.good();
}

// The value of up to four hexadecimal digits at `pos`; none when there is no digit.
std::optional<std::uint32_t> hexPrefix(std::string_view line, std::size_t pos) {
    std::uint32_t value = 0;
    std::size_t digits = 0;
    // Stops after four digits or at the first other character: "2g" gives 2, "12345" gives 0x1234.
    for (; digits < 4 && pos + digits < line.size(); ++digits) {
        const char c = line[pos + digits];
        const int d = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
        if (d < 0) {
            break;
        }
        value = value * 16 + static_cast<std::uint32_t>(d);
    }
    if (digits == 0) {
        return std::nullopt;
    }
    return value;
}

// The header pass: the file's revision (none without a revision line) and its last annotation.
std::optional<std::uint32_t> readHeader(std::istream& in, std::string& annotation) {
    std::optional<std::uint32_t> revision;
    hr::LineReader reader(in);
    // A line of fewer than two characters ends the pass, so tags after a blank line are not seen.
    // Data records match neither tag; of several annotation lines the last one counts.
    for (std::string line = reader.next(); line.size() >= 2; line = reader.next()) {
        if (line.starts_with(kRevisionTag)) {
            // A revision line without a digit is read as no revision line.
            if (const auto value = hexPrefix(line, kRevisionTag.size())) {
                revision = value;
            }
        } else if (line.starts_with("#AN")) {
            annotation = line;
        }
    }
    return revision;
}

// The data pass over records 0 .. kRecords − 1: record k stands at byte address 16·k and writes
// the bytes it carries, however many, from there on; bytes of its block that it does not carry
// keep their values.
int readImageRecords(std::istream& in, const std::function<int(std::uint32_t, std::uint8_t)>& setByte) {
    auto put = [&setByte](std::uint32_t address, std::uint8_t value) {
        const int result = setByte(address, value);
        return result == kFileOk || address == kRevisionRuleByte ? kFileOk : kFileValueRange;
    };
    hr::LineReader reader(in);
    std::uint32_t expected = 0;  // byte address of the next record
    std::uint8_t bytes[0xFF];    // the most a record's byte count can give
    // Ends only when the last block is covered: a file that stops early gives 10, and the trailer
    // lines are not read here.
    while (expected < kImageBytes) {
        const std::string line = reader.next();
        // The shortest record has 11 characters: colon, two count, four address, two type and two
        // checksum digits. The length test must stay first, since the later tests index into the
        // line.
        if (line.size() <= 10 || line[0] != ':' || line.size() % 2 == 0 || hr::endsWithEndRecord(line) ||
            line.compare(7, 2, "00") != 0) {
            return kFileFormat;
        }
        const auto count = hr::byteAt(line, 1);
        const auto address = hr::wordAt(line, 3);
        // A record lies inside the image, at the start of a block not yet read.
        if (!count || !address || *address % kRecordBytes != 0 || *address < expected ||
            std::uint32_t{*address} + *count > kImageBytes) {
            return kFileFormat;
        }
        // Records skipped over read as zeros.
        for (; expected < *address; ++expected) {
            // With 0x10 expected and a record at 0x30, bytes 0x10 to 0x2F become zero. Afterwards
            // expected equals the record's address, which the writes below rely on.
            if (put(expected, 0) != kFileOk) {
                return kFileValueRange;
            }
        }
        for (std::uint32_t i = 0; i < *count; ++i) {
            const auto b = hr::byteAt(line, 9 + 2 * i);
            if (!b) {
                return kFileFormat;
            }
            bytes[i] = *b;
            // Bytes are handed on before the checksum is tested, so a record refused below has
            // already reached the callback. LoadParams therefore loads into a copy.
            if (put(expected + i, *b) != kFileOk) {
                return kFileValueRange;
            }
        }
        // Data digits start at offset 9, so after 16 data bytes the checksum stands at offset 41.
        const auto sum = hr::byteAt(line, 9 + 2 * std::size_t{*count});
        if (!sum || *sum != hr::checksum(*address, std::span(bytes, *count))) {
            return kFileFormat;
        }
        // Advances one block whatever the count was. A record at 0x20 with 32 bytes also writes
        // 0x30 to 0x3F, but a record at 0x30 may overwrite them, and if that one is left out the
        // zero fill does.
        expected += kRecordBytes;
    }
    return kFileOk;
}

}  // namespace

std::string paramFileText(std::function<std::uint16_t(std::uint32_t)> word, std::uint32_t revision,
                          const ParamFileIdentity& identity, const char* comment) {
    std::string text;
    // A record of 16 bytes takes 43 characters and its line end two, 45 in all; the 128 are for
    // the trailer. A longer comment merely makes the string grow.
    text.reserve(kRecords * 45 + 128);
    for (std::uint32_t first = 0; first < kImageBytes; first += kRecordBytes) {
        std::uint8_t bytes[kRecordBytes];
        for (std::uint32_t i = 0; i < kRecordBytes; i += 2) {
            // The shifts fix the byte order whatever the host uses: 0x1234 is stored as 12 34.
            const std::uint16_t w = word(first + i);
            bytes[i] = static_cast<std::uint8_t>(w >> 8);
            bytes[i + 1] = static_cast<std::uint8_t>(w & 0xFFu);
        }
        text += hr::dataRecord(static_cast<std::uint16_t>(first), bytes, false);
        text += hr::kLineEnd;
    }
    char revisionDigits[16];
    std::snprintf(revisionDigits, sizeof revisionDigits, "%02x", static_cast<unsigned>(revision));
    text += hr::kEndRecord;
    text += hr::kLineEnd;
    text += "#CHIP: ";
    text += identity.chip;
    text += hr::kLineEnd;
    text += kRevisionTag;
    text += revisionDigits;
    text += hr::kLineEnd;
    text += "#DLL: ";
    text += identity.libraryVersion;
    text += hr::kLineEnd;
    // The comment is written without a tag of its own; one that starts with "#AN" can come back
    // from readHeader as the annotation.
    if (comment != nullptr && *comment != '\0') {
        text += comment;
        text += hr::kLineEnd;
    }
    return text;
}

int writeParamFileText(const char* fileName, std::string_view text) {
    return chip_library::writeFileWhole(fileName, text) ? kFileOk : kFilePermission;
}

void copyAnnotation(char* buffer, std::string_view text) {
    chip_library::copyText(buffer, kAnnotationSize, text);
}

int readParamFile(const char* fileName, const ParamFileIdentity& identity, std::uint32_t revisionInUse,
                  std::function<int(std::uint32_t, std::uint8_t)> setByte, std::string& annotation) {
    annotation.clear();
    std::ifstream in;
    if (!openForReading(fileName, in)) {
        return kFileNotFound;
    }
    // 0xFF doubles as the mark for a missing line, so a file without a revision and one that says
    // ff both take revisionWithoutLine.
    std::uint32_t revision = readHeader(in, annotation).value_or(kNoRevisionInFile);
    if (revision == kNoRevisionInFile) {
        revision = identity.revisionWithoutLine;
    }
    // The header pass may have run into the end of the file, and seekg does nothing on a failed
    // stream, so clear must come first.
    in.clear();
    in.seekg(0);
    const int result = readImageRecords(in, setByte);
    if (result != kFileOk) {
        return result;
    }
    // Compared only after the data pass has succeeded, so 24 means the whole image was delivered
    // and LoadParams can keep it.
    return revision == revisionInUse ? kFileOk : kFileRevisionMismatch;
}

// ---- Register files -----------------------------------------------------------------------------

namespace {

std::vector<std::uint8_t> lowBytes(const std::int32_t* values, std::uint32_t count) {
    std::vector<std::uint8_t> bytes(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Keeps the low eight bits: -1 gives 0xFF, 0x123 gives 0x23. With count 0 the pointer is
        // not read and may be null.
        bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(values[i]) & 0xFFu);
    }
    return bytes;
}

bool validSaveName(const char* fileName) {
    return fileName != nullptr && *fileName != '\0';
}

// Reads a register file; 0, 9 or 10.
int readRegisters(const char* fileName, chip_library::RegisterFileTable& table) {
    if (fileName == nullptr || *fileName == '\0') {
        return kFileNotFound;
    }
    switch (chip_library::readRegisterFile(fileName, table, kRegisterLayout)) {
        case chip_library::RegisterFileStatus::kOk:
            return kFileOk;
        case chip_library::RegisterFileStatus::kCannotOpen:
            return kFileNotFound;
        case chip_library::RegisterFileStatus::kFirstLineTooShort:
        case chip_library::RegisterFileStatus::kFormat:
            break;
    }
    return kFileFormat;
}

}  // namespace

int SaveRegister(const char* fileName, std::uint32_t first, const std::uint32_t* count,
                 const std::int32_t* values) {
    if (count == nullptr || (values == nullptr && *count != 0)) {
        return kFileNullArgument;
    }
    // The 64-bit sum cannot wrap, where 0xFFFFFFFF plus 2 would be 1 in 32 bits. First 9999 with
    // count 1 passes; count 2 gives 6.
    if (std::uint64_t{first} + *count > kRegisterSaveBytes) {
        return kFileAddressRange;
    }
    if (!validSaveName(fileName)) {
        return kFilePermission;
    }
    switch (chip_library::mergeIntoRegisterFile(fileName, first, lowBytes(values, *count),
                                                chip_library::RegisterMergeRule::kKeepAllRefuseMalformed,
                                                kRegisterLayout)) {
        case chip_library::RegisterMergeStatus::kOk:
            return kFileOk;
        case chip_library::RegisterMergeStatus::kOutOfRange:
            return kFileAddressRange;
        case chip_library::RegisterMergeStatus::kExistingMalformed:
            return kFileFormat;
        case chip_library::RegisterMergeStatus::kCannotWrite:
            break;
    }
    return kFilePermission;
}

int SaveRegisterEx(const char* fileName, std::uint32_t first, std::uint32_t count,
                   const std::int32_t* values) {
    if (values == nullptr && count != 0) {
        return kFileNullArgument;
    }
    // The limit here is the loaders' table size, not the smaller one of the merging save.
    if (std::uint64_t{first} + count > kRegisterLoadBytes) {
        return kFileAddressRange;
    }
    if (!validSaveName(fileName)) {
        return kFilePermission;
    }
    return chip_library::writeRegisterFile(fileName, lowBytes(values, count), first, kRegisterLoadBytes)
               ? kFileOk
               : kFilePermission;
}

int LoadRegister(const char* fileName, std::uint32_t first, std::uint32_t* count, std::int32_t* values) {
    if (count == nullptr || (values == nullptr && *count != 0)) {
        return kFileNullArgument;
    }
    chip_library::RegisterFileTable table(kRegisterLoadBytes);
    const int result = readRegisters(fileName, table);
    if (result != kFileOk) {
        // Only a malformed file clears the count; when the file is not found, the caller's count
        // stays.
        if (result == kFileFormat) {
            *count = 0;
        }
        return result;
    }
    const std::uint32_t asked = *count;
    for (std::uint32_t i = 0; i < asked; ++i) {
        const std::uint64_t address = std::uint64_t{first} + i;
        // Stops at the first gap: asked for 5 bytes from address 5 with only 5 to 7 present, it
        // fills three values, sets the count to 3 and gives 6. The capacity test must precede the
        // lookup, as it guards the index.
        if (address >= table.capacity() || !table.present[address]) {
            *count = i;
            return kFileAddressRange;
        }
        values[i] = table.value[address];
    }
    return kFileOk;
}

int LoadRegisterEx(const char* fileName, std::uint32_t count, std::int32_t* values, std::int32_t* present) {
    if (count != 0 && (values == nullptr || present == nullptr)) {
        return kFileNullArgument;
    }
    chip_library::RegisterFileTable table(kRegisterLoadBytes);
    const int result = readRegisters(fileName, table);
    if (result != kFileOk) {
        return result;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        // A gap does not stop this loop: with bytes 0 and 2 present and count 3, the flags are 1,
        // 0, 1. Indexes beyond the table get flag 0, not an error.
        const bool there = i < table.capacity() && table.present[i];
        present[i] = there ? 1 : 0;
        if (there) {
            values[i] = table.value[i];
        }
    }
    return kFileOk;
}

}  // namespace gx
