// The bounded copy of a text into a caller's buffer, at the edges of the buffer: a text that fits
// with its terminator is copied whole; one of exactly the buffer's size, or longer, is cut to one
// character less. The byte after the buffer is a canary the copy must leave alone, and a heap
// buffer of exactly the capacity lets the address sanitizer see a write past it.
#include "library/common/text_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr char kCanary = '\x5A';

/// The characters of `buffer` before its first zero, looking no further than `capacity` bytes.
std::string textIn(const char* buffer, std::size_t capacity) {
    return std::string(buffer, std::find(buffer, buffer + capacity, '\0'));
}

std::string textOf(std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        text += static_cast<char>('a' + i % 26);
    }
    return text;
}

TEST(CopyText, FillsAtMostTheBufferWithTheTerminator) {
    for (const std::size_t capacity : {std::size_t{1}, std::size_t{2}, std::size_t{100}, std::size_t{256}}) {
        for (const std::size_t length :
             {std::size_t{0}, capacity - 1, capacity, capacity + 1, 3 * capacity}) {
            SCOPED_TRACE("capacity " + std::to_string(capacity) + ", text of " + std::to_string(length));
            const std::string text = textOf(length);
            const std::string expected = text.substr(0, capacity - 1);

            std::vector<char> guarded(capacity + 1, kCanary);
            chip_library::copyText(guarded.data(), capacity, text);
            EXPECT_EQ(guarded[capacity], kCanary) << "the byte past the buffer";
            EXPECT_EQ(textIn(guarded.data(), capacity), expected);
            EXPECT_NE(std::find(guarded.data(), guarded.data() + capacity, '\0'), guarded.data() + capacity)
                << "no terminating zero within the buffer";

            const std::unique_ptr<char[]> exact(new char[capacity]);
            chip_library::copyText(exact.get(), capacity, text);
            EXPECT_EQ(textIn(exact.get(), capacity), expected);
        }
    }
}

TEST(CopyText, ANullBufferOrNoRoomReceivesNothing) {
    chip_library::copyText(nullptr, 16, "text");
    char byte = kCanary;
    chip_library::copyText(&byte, 0, "text");
    EXPECT_EQ(byte, kCanary);
}

}  // namespace
