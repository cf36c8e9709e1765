// GX29 firmware files, from their bytes: the text read from them has no carriage return left
// before a line feed and every other byte in order; a text that is taken ends with its first end
// record, which begins a line, every line before it is a record of type 00 to 05 whose bytes sum
// to 0 modulo 256 (address and end-of-file records of their fixed lengths), and no carriage
// return reaches the boot loader; a text without an end record is never taken. The end record's
// hex digits may be of either case.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "library/gx29_1sl/gx29_firmware_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string read = gx29::textOfFile(bytes);
    const std::string_view text(read);
    // Only the carriage returns before a line feed are gone.
    std::size_t k = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] == '\r' && i + 1 < size && bytes[i + 1] == '\n') {
            continue;
        }
        FUZZ_CHECK(k < text.size() && text[k] == bytes[i]);
        ++k;
    }
    FUZZ_CHECK(k == text.size());

    const auto length = gx29::firmwareTextLength(text);
    constexpr std::string_view kEnd = ":00000001FF";
    // The text with its lower-case letters in upper case, to find the end record in either case.
    std::string upper(read);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    if (!length) {
        FUZZ_CHECK(upper.find(kEnd) != 0);
        return 0;
    }
    FUZZ_CHECK(*length >= kEnd.size() && *length <= text.size());
    const std::size_t start = *length - kEnd.size();
    FUZZ_CHECK(upper.substr(start, kEnd.size()) == kEnd);
    FUZZ_CHECK(start == 0 || text[start - 1] == '\n');
    // The first end record at the start of a line is the one taken.
    FUZZ_CHECK(upper.substr(0, start).find(std::string("\n") + std::string(kEnd)) == std::string::npos);
    FUZZ_CHECK(start == 0 || upper.substr(0, kEnd.size()) != kEnd);
    // Every line before it is a record, and the boot loader receives no carriage return.
    for (std::size_t pos = 0; pos < start; pos = text.find('\n', pos) + 1) {
        const std::string_view line = text.substr(pos, text.find('\n', pos) - pos);
        FUZZ_CHECK(line.size() >= 11 && line.size() % 2 == 1 && line[0] == ':');
        unsigned sum = 0;
        std::vector<unsigned> bytes;
        for (std::size_t i = 1; i < line.size(); i += 2) {
            FUZZ_CHECK(std::isxdigit(static_cast<unsigned char>(line[i])) &&
                       std::isxdigit(static_cast<unsigned char>(line[i + 1])));
            bytes.push_back(static_cast<unsigned>(std::stoul(std::string(line.substr(i, 2)), nullptr, 16)));
            sum += bytes.back();
        }
        FUZZ_CHECK(sum % 256 == 0 && bytes[0] == bytes.size() - 5);
        constexpr unsigned kDataBytes[] = {0, 0, 2, 4, 2, 4};  // type 00: any
        FUZZ_CHECK(bytes[3] <= 5 && (bytes[3] == 0 || bytes[0] == kDataBytes[bytes[3]]));
    }
    FUZZ_CHECK(text.substr(0, *length).find('\r') == std::string_view::npos);
    return 0;
}
