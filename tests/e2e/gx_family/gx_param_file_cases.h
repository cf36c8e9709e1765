// Parameter files with records of other byte counts than 16, as a user editing a saved file
// makes them, through a GX library's exports: each record k still stands at 16·k and loads the
// bytes it carries; the bytes no record carries keep their values. On the library's calls
// (support/library_calls.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/hex_record.h"
#include "support/library_calls.h"
#include "support/temp_folder.h"

namespace test_gx {

namespace param_file_cases {

inline constexpr unsigned kImageBytes = 0x4100;
inline constexpr unsigned kRecords = kImageBytes / 16;

/// The lines of a file with CR LF line ends.
inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t end = text.find("\r\n", pos);
        out.push_back(text.substr(pos, end - pos));
        pos = end == std::string::npos ? text.size() : end + 2;
    }
    return out;
}

}  // namespace param_file_cases

/// Saves an image of a word pattern with the simulated chips' revision in use, and loads edits of
/// that file whose records carry other byte counts. Before each load the words the edited file
/// names are 0 and the others hold a marker; a load taken must give the saved words where the file
/// names them and the markers elsewhere, a refused one must leave every word as it was.
inline void expectRecordsOfAnyByteCount(const test_support::LibraryCalls& chip, int handle) {
    using namespace param_file_cases;
    ASSERT_EQ(chip.useRevision(handle), 0);
    // The pattern goes through the image's own rules; what they leave is the saved image.
    for (unsigned a = 0; a < kImageBytes; a += 2) {
        chip.setRegister(handle, a, (a * 0x0123u + 0x4567u) & 0xFFFFu, test_support::kImageOnly);
    }
    std::vector<unsigned> saved(kImageBytes / 2);
    for (unsigned a = 0; a < kImageBytes; a += 2) {
        saved[a / 2] = chip.image(handle, a);
    }
    test_support::TempFolder dir;
    const std::string name = dir.file("params.hex");
    ASSERT_EQ(chip.saveParams(handle, name.c_str()), 0);
    const std::vector<std::string> lines = linesOf(test_support::readFile(name));
    ASSERT_GT(lines.size(), kRecords);
    ASSERT_EQ(chip.loadParams(handle, name.c_str()), 0);

    struct Case {
        const char* what;
        std::function<unsigned(unsigned)>
            bytesOfRecord;  // bytes record k carries (of the saved ones, then 0s)
        int result;
    };
    const Case cases[] = {
        {"the record at 0x0050 of 8 bytes", [](unsigned k) { return k == 5 ? 8u : 16u; }, 0},
        {"every record of 8 bytes", [](unsigned) { return 8u; }, 0},
        {"the record at 0x0050 without bytes", [](unsigned k) { return k == 5 ? 0u : 16u; }, 0},
        {"the last record of 2 bytes", [](unsigned k) { return k == kRecords - 1 ? 2u : 16u; }, 0},
        {"records of 32 bytes, each overwritten by the next",
         [](unsigned k) { return k == kRecords - 1 ? 16u : 32u; }, 0},
        {"the last record running past the image", [](unsigned k) { return k == kRecords - 1 ? 18u : 16u; },
         10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> edited = lines;
        std::vector<bool> named(kImageBytes / 2, false);
        for (unsigned k = 0; k < kRecords; ++k) {
            std::vector<std::uint8_t> bytes;
            for (unsigned i = 0; i < c.bytesOfRecord(k); ++i) {
                const unsigned a = 16 * k + i;
                const unsigned w = a < kImageBytes ? saved[a / 2] : 0;
                bytes.push_back(static_cast<std::uint8_t>(a % 2 == 0 ? w >> 8 : w & 0xFF));
                if (a < kImageBytes) {
                    named[a / 2] = true;
                }
            }
            edited[k] = test_support::hexRecord(16 * k, bytes);
        }
        std::string text;
        for (const std::string& line : edited) {
            text += line + "\r\n";
        }
        test_support::writeFile(name, text);

        for (unsigned a = 0; a < kImageBytes; a += 2) {
            chip.setRegister(handle, a, named[a / 2] ? 0u : 0xA5C3u, test_support::kImageOnly);
        }
        std::vector<unsigned> before(kImageBytes / 2);
        for (unsigned a = 0; a < kImageBytes; a += 2) {
            before[a / 2] = chip.image(handle, a);
        }
        EXPECT_EQ(chip.loadParams(handle, name.c_str()), c.result);
        for (unsigned a = 0; a < kImageBytes; a += 2) {
            const unsigned expected = c.result == 0 && named[a / 2] ? saved[a / 2] : before[a / 2];
            if (const unsigned value = chip.image(handle, a); value != expected) {
                ADD_FAILURE() << std::hex << "word 0x" << a << " holds 0x" << value << ", not 0x" << expected;
                break;
            }
        }
    }
}

}  // namespace test_gx
