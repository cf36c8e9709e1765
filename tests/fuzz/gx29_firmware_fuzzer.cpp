// GX29 firmware files: a text that is taken ends with its first end record, which begins a line,
// and every line before it is a data record; a text without an end record is never taken.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "library/gx29_1sl/gx29_firmware_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto length = gx29::firmwareTextLength(text);
    constexpr std::string_view kEnd = ":00000001FF";
    if (!length) {
        FUZZ_CHECK(text.find(kEnd) != 0);
        return 0;
    }
    FUZZ_CHECK(*length >= kEnd.size() && *length <= size);
    const std::size_t start = *length - kEnd.size();
    FUZZ_CHECK(text.substr(start, kEnd.size()) == kEnd);
    FUZZ_CHECK(start == 0 || text[start - 1] == '\n');
    // The first end record at the start of a line is the one taken.
    FUZZ_CHECK(text.substr(0, start).find(std::string("\n") + std::string(kEnd)) == std::string_view::npos);
    FUZZ_CHECK(start == 0 || text.substr(0, kEnd.size()) != kEnd);
    // Every line before it starts a record.
    for (std::size_t pos = 0; pos < start; pos = text.find('\n', pos) + 1) {
        FUZZ_CHECK(text[pos] == ':');
    }
    return 0;
}
