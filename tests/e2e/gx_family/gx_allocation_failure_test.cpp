// The register image of the GX libraries under memory exhaustion. The image keeps its words in
// pages allocated when a word of the page first gets a value other than 0; the pages of the
// parameter blocks exist from the start. When a page cannot be allocated the export reports the
// out-of-memory failure as the libraries map it (13), the image stays as it was, and the same
// write succeeds once memory is there again.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "gx29_api.h"
#include "gx39_api.h"
#include "support/allocation_failure.h"

namespace {

namespace allocation = test_support::allocation;

/// The out-of-memory status of the BiSS layer, as GX29 and GX39 report it.
constexpr int kOutOfMemory = 13;

struct Library {
    const char* name;
    int (*open)(int*);
    int (*close)(int);
    int (*lastError)(int, int*, int*, char*);
    /// Stores a word in the image only (write mode 0).
    std::function<int(int, std::uint32_t, std::uint32_t)> setImageWord;
    std::function<std::uint32_t(int, std::uint32_t)> imageWord;
};

const std::vector<Library>& libraries() {
    static const test_support::Gx29Api gx29(GX29_LIBRARY);
    static const test_support::Gx39Api gx39(GX39_LIBRARY);
    static const std::vector<Library> all = {
        {"GX29", gx29.GX29_Open, gx29.GX29_Close, gx29.GX29_GetLastError,
         [](int h, std::uint32_t a, std::uint32_t v) {
             return gx29.GX29_SetRegister(h, a, static_cast<int>(v), 0);
         },
         [](int h, std::uint32_t a) {
             int v = -1;
             EXPECT_EQ(gx29.GX29_GetRegister(h, a, &v), 0);
             return static_cast<std::uint32_t>(v);
         }},
        {"GX39", gx39.GX39_Open, gx39.GX39_Close, gx39.GX39_GetLastError,
         [](int h, std::uint32_t a, std::uint32_t v) { return gx39.GX39_SetRegister(h, a, v, 0); },
         [](int h, std::uint32_t a) {
             unsigned v = 0xFFFFFFFFu;
             EXPECT_EQ(gx39.GX39_GetRegister(h, a, &v), 0);
             return v;
         }},
    };
    return all;
}

TEST(GxAllocationFailure, AFailedPageAllocationIsReportedAndChangesNothing) {
    constexpr std::uint32_t kOutsideTheBlocks = 0x2000;
    constexpr std::uint32_t kInABlock = 0x4006;
    for (const Library& lib : libraries()) {
        SCOPED_TRACE(lib.name);
        int h = 0;
        ASSERT_EQ(lib.open(&h), 0);

        // The page's allocation is the one allocation of the write: it fails.
        allocation::arm(1);
        EXPECT_EQ(lib.setImageWord(h, kOutsideTheBlocks, 0x1234), kOutOfMemory);
        EXPECT_TRUE(allocation::failed());
        allocation::disarm();
        int code = 0;
        EXPECT_EQ(lib.lastError(h, &code, nullptr, nullptr), 0);
        EXPECT_EQ(code, kOutOfMemory);
        EXPECT_EQ(lib.imageWord(h, kOutsideTheBlocks), 0u);

        // Words of the parameter blocks, and 0 anywhere, are stored without allocating.
        allocation::arm(1);
        EXPECT_NE(lib.setImageWord(h, kInABlock, 0x00E9), kOutOfMemory);
        EXPECT_EQ(lib.setImageWord(h, kOutsideTheBlocks + 0x200, 0), 0);
        EXPECT_FALSE(allocation::failed());
        allocation::disarm();

        EXPECT_EQ(lib.setImageWord(h, kOutsideTheBlocks, 0x1234), 0);
        EXPECT_EQ(lib.imageWord(h, kOutsideTheBlocks), 0x1234u);
        EXPECT_EQ(lib.close(h), 0);
    }
}

}  // namespace
