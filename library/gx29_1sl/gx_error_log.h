// The error ring of a GX chip object: the chip's code table, the corrected-register list of the
// value-corrected notice, and the BiSS status mapping the GX libraries share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "library/common/error_ring.h"

namespace gx {

/// The code the value-corrected notice has in the GX libraries.
inline constexpr int kCorrectedCode = 21;

class ErrorLog {
public:
    explicit ErrorLog(const chip_library::ErrorTable& table) : table_(table), ring_("") {}

    /// Records a nonzero code with its standard text and type; the value-corrected notice is
    /// followed by one line per flagged word (" 0x" and the word address in four upper-case
    /// digits, then a blank). Returns `code`.
    int log(int code, std::span<const std::int32_t> correctedFlags);

    const chip_library::ErrorLogStruct& newest() const { return ring_.newest(); }
    const chip_library::ErrorRing& ring() const { return ring_; }
    const chip_library::ErrorTable& table() const { return table_; }

private:
    const chip_library::ErrorTable& table_;
    chip_library::ErrorRing ring_;
};

/// The list of corrected words after the value-corrected notice's text.
std::string correctedRegisterList(std::span<const std::int32_t> correctedFlags);

/// A text for a caller's buffer of `capacity` bytes: a text that does not fit is cut after its
/// last whole line that does (a corrected-register list loses its last lines, never half of one).
std::string boundedErrorText(const std::string& text, std::size_t capacity);

/// BiSS status id → GX result code: 0, 2, 3, 8, 12, 14 and 20 stay, 24 becomes 14, every other
/// id 13.
int convertBissStatus(std::uint32_t status);

}  // namespace gx
