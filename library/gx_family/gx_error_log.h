// The error ring of a GX chip object: the chip's code table, the corrected-register list of the
// value-corrected notice, and the BiSS status mapping the GX libraries share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "library/common/error_ring.h"
#include "library/common/text_copy.h"

namespace gx {

/// The code the value-corrected notice has in the GX libraries.
inline constexpr int kCorrectedCode = 21;

/// What the GX chips' code tables differ in: the texts of codes 19 and 25, which name the chip's
/// own functions, and the code and text of the chip's configuration error.
struct ChipErrorTexts {
    const char* readInSsiMode;
    const char* noRevision;
    std::size_t configurationErrorCode;
    const char* configurationError;
};

inline constexpr std::size_t kErrorTableSize = 28;

/// The code table of a GX library: codes 1..25 with the family's texts and types, the chip's
/// configuration error, and no text of its own for every other code.
constexpr std::array<chip_library::ErrorText, kErrorTableSize> errorTexts(const ChipErrorTexts& chip) {
    std::array<chip_library::ErrorText, kErrorTableSize> t{};
    t[0] = {"", 0};
    t[1] = {"Use the handle returned by the Open function.", 3};
    t[2] = {"Install FTDI interface drivers.", 4};
    t[3] = {"Check wire connections and power supply.", 4};
    t[4] = {"Interface not specified.", 5};
    t[5] = {"Parameter not specified", 3};
    t[6] = {"Address out of range.", 3};
    t[7] = {"Value out of range.", 4};
    t[8] = {"Check USB to interface connection.", 5};
    t[9] = {"Check if file exists.", 4};
    t[10] = {"Check file format.", 4};
    t[11] = {"Verification failed, check device connection.", 5};
    t[12] = {"Failed communication to BiSS master, check the selected interface.", 5};
    t[13] = {"BiSS communication failed, check wire connections and power supply.", 5};
    t[14] = {"Invalid address and/or access denied.", 4};
    t[15] = {"SPI communication failed, check wire connections and power supply.", 5};
    t[16] = {"High speed USB device plugged into non high speed USB hub.", 5};
    t[17] = {"Connected BiSS-Master not compatible, connect a BiSS-Adapter with min. Vt-QZ3.", 5};
    t[18] = {"Select an interface before using this function.", 5};
    t[19] = {chip.readInSsiMode, 3};
    t[20] = {"Insufficient permission to access file.", 4};
    t[21] = {"Corrected invalid RAM value according to the Vt specification. Affected registers: ", 2};
    t[22] = {
        "The chip revision is not supported by the library. It is strongly recommended not to use this "
        "library with this chip revision.",
        4};
    t[23] = {"The chip revision is not known by the library. The library may work incorrectly.", 2};
    t[24] = {
        "The revision used by the library does not match the revision of the chip. The library may work "
        "incorrectly.",
        2};
    t[25] = {chip.noRevision, 4};
    for (std::size_t i = 26; i < kErrorTableSize; ++i) {
        t[i] = {nullptr, 0};
    }
    t[chip.configurationErrorCode] = {chip.configurationError, 4};
    return t;
}

/// The text of a code above the table.
inline constexpr const char* kErrorTextMissing = "Error text missing!";

/// The error ring of a GX chip object; the ring starts with an empty text.
class ErrorLog : public chip_library::ChipErrorLog<int, int> {
public:
    explicit ErrorLog(const chip_library::ErrorTable& table)
        : ChipErrorLog(table, "", kCorrectedCode, {"\n 0x", 4, " ", 2}) {}

    /// Records a nonzero code with its standard text and type; the value-corrected notice is
    /// followed by one line per flagged word (" 0x" and the word's byte address in four
    /// upper-case digits, then a blank). Returns `code`.
    template <class Flags>
    int log(int code, const Flags& correctedFlags) {
        return record(code, false, 0, "", correctedFlags);
    }
};

/// A text for a caller's buffer of `capacity` bytes: a text that does not fit is cut after its
/// last whole line that does (a corrected-register list loses its last lines, never half of one).
std::string boundedErrorText(const std::string& text, std::size_t capacity);

/// The GetLastError export of a GX library over its handle table: the newest entry of an open
/// handle, its text cut to whole lines within `capacity` bytes; the invalid-handle entry otherwise.
template <typename HandleTable>
int lastError(const HandleTable& table, int handle, int* code, int* type, char* text, std::size_t capacity) {
    const auto* chip = table.find(handle);
    if (chip == nullptr) {
        return table.lastError(handle, code, type, text, capacity);
    }
    const auto& entry = chip->errorLog().newest();
    chip_library::copyText(text, capacity, boundedErrorText(entry.text, capacity));
    if (code != nullptr) {
        *code = entry.code;
    }
    if (type != nullptr) {
        *type = entry.type;
    }
    return 0;
}

/// BiSS status id → GX result code: 0, 2, 3, 8, 12, 14 and 20 stay, 24 becomes 14, every other
/// id 13.
int convertBissStatus(std::uint32_t status);

}  // namespace gx
