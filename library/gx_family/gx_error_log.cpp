/*
 * Cuts error texts to fit a caller's buffer and folds BiSS status ids into result codes.
 */
#include "library/gx_family/gx_error_log.h"

namespace gx {

std::string boundedErrorText(const std::string& text, std::size_t capacity) {
    if (capacity == 0) {
        return {};
    }
    if (text.size() < capacity) {
        return text;
    }
    // Searching from capacity - 1 counts a newline just past the cut: with capacity 4, "abc\nd"
    // gives "abc".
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
