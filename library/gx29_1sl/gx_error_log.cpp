/*
 * Builds the list of corrected words, records codes in the error ring with that list behind the
 * value-corrected notice, cuts texts to a caller's buffer and maps BiSS status ids to result
 * codes.
 */
#include "library/gx29_1sl/gx_error_log.h"

#include <cstdio>

namespace gx {

std::string correctedRegisterList(std::span<const std::uint8_t> correctedFlags) {
    std::string list;
    for (std::size_t i = 0; i < correctedFlags.size(); ++i) {
        if (correctedFlags[i] != 0) {
            char line[16];
            std::snprintf(line, sizeof line, "\n 0x%04X ", static_cast<unsigned>(i * 2));
            list += line;
        }
    }
    return list;
}

int ErrorLog::log(int code, std::span<const std::uint8_t> correctedFlags) {
    return ring_.addStandard(code, table_,
                             code == kCorrectedCode ? correctedRegisterList(correctedFlags) : "");
}

std::string boundedErrorText(const std::string& text, std::size_t capacity) {
    if (capacity == 0) {
        return {};
    }
    if (text.size() < capacity) {
        return text;
    }
    // Leaves room for the terminating zero: with capacity 10 the search starts at index 9, so at
    // most 9 characters remain. A text without a line break is cut at 9.
    const std::size_t lineEnd = text.rfind('\n', capacity - 1);
    return text.substr(0, lineEnd != std::string::npos ? lineEnd : capacity - 1);
}

int convertBissStatus(std::uint32_t status) {
    switch (status) {
        case 0:
        case 2:
        case 3:
        case 8:
        case 12:
        case 14:
        case 20:
            return static_cast<int>(status);
        case 24:
            return 14;
        default:
            return 13;
    }
}

}  // namespace gx
