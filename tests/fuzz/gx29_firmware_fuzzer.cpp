// GX29 firmware files, from their bytes: the text read from them has no carriage return left
// before a line feed and every other byte in order; a text that is taken ends with its first end
// record, which begins a line, every line before it is a data record, and no carriage return
// reaches the boot loader; a text without an end record is never taken.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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
    if (!length) {
        FUZZ_CHECK(text.find(kEnd) != 0);
        return 0;
    }
    FUZZ_CHECK(*length >= kEnd.size() && *length <= text.size());
    const std::size_t start = *length - kEnd.size();
    FUZZ_CHECK(text.substr(start, kEnd.size()) == kEnd);
    FUZZ_CHECK(start == 0 || text[start - 1] == '\n');
    // The first end record at the start of a line is the one taken.
    FUZZ_CHECK(text.substr(0, start).find(std::string("\n") + std::string(kEnd)) == std::string_view::npos);
    FUZZ_CHECK(start == 0 || text.substr(0, kEnd.size()) != kEnd);
    // Every line before it starts a record, and the boot loader receives no carriage return.
    for (std::size_t pos = 0; pos < start; pos = text.find('\n', pos) + 1) {
        FUZZ_CHECK(text[pos] == ':');
    }
    FUZZ_CHECK(text.substr(0, *length).find('\r') == std::string_view::npos);
    return 0;
}
