// The walks of the GX parameter register blocks that GX29 and GX39 share, against the chip's own
// lists: the seven blocks, the words a full write never writes, the written words never read back
// (word 0x0026 read back through word 0x0020), and the block word whose correction is written back
// without being reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "library/gx_family/gx_param_walk.h"

namespace {

using Words = std::vector<std::uint32_t>;

/// Every even word from `first` to `last`.
Words run(std::uint32_t first, std::uint32_t last) {
    Words out;
    for (std::uint32_t w = first; w <= last; w += 2) {
        out.push_back(w);
    }
    return out;
}

Words join(std::initializer_list<Words> parts) {
    Words out;
    for (const Words& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// The blocks, in order: 0x0000 (47 words), 0x0100 (14), 0x0200 (2), 0x0400 (11), 0x0508 (3),
// 0x0700 (12), 0x4000 (81).
const Words kBlockWords =
    join({run(0x0000, 0x005C), run(0x0100, 0x011A), run(0x0200, 0x0202), run(0x0400, 0x0414),
          run(0x0508, 0x050C), run(0x0700, 0x0716), run(0x4000, 0x40A0)});

// The 111 words a full write writes, in order.
const Words kWritten = join({run(0x0000, 0x0012),
                             run(0x0016, 0x0026),
                             {0x002A, 0x002C, 0x002E, 0x0054, 0x005A},
                             run(0x0100, 0x010A),
                             run(0x010E, 0x0114),
                             {0x0118, 0x011A, 0x0200, 0x0202},
                             run(0x0400, 0x0406),
                             run(0x0700, 0x070E),
                             run(0x4002, 0x4038),
                             {0x4040},
                             run(0x405E, 0x4066),
                             {0x406A},
                             run(0x406E, 0x40A0)});

// The written words that are not read back.
const Words kNotReadBack =
    join({{0x0020, 0x0022, 0x0024, 0x002E, 0x005A, 0x010E, 0x0110, 0x0112, 0x0114, 0x0406, 0x070C, 0x070E},
          run(0x4026, 0x4038),
          {0x4040, 0x405E, 0x4060, 0x4062, 0x4064, 0x4066, 0x406E, 0x4070, 0x4072}});

bool contains(const Words& words, std::uint32_t w) {
    return std::find(words.begin(), words.end(), w) != words.end();
}

TEST(GxParamWalk, AFullWriteWritesAndReadsBackTheListedWords) {
    ASSERT_EQ(kWritten.size(), 111u);
    ASSERT_EQ(kNotReadBack.size(), 31u);
    Words expectedReads;
    for (const std::uint32_t w : kWritten) {
        if (!contains(kNotReadBack, w)) {
            expectedReads.push_back(w == 0x0026 ? 0x0020 : w);
        }
    }
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify);
        Words written;
        Words read;
        EXPECT_EQ(gx::writeParamBlocks(
                      verify,
                      [&](std::uint32_t a) {
                          written.push_back(a);
                          return gx::kOk;
                      },
                      [&](std::uint32_t a, std::int32_t* value) {
                          read.push_back(a);
                          *value = static_cast<std::int32_t>(a);
                          return gx::kOk;
                      },
                      [](std::uint32_t a) { return static_cast<std::uint16_t>(a); }),
                  gx::kOk);
        EXPECT_EQ(written, kWritten);
        EXPECT_EQ(read, verify ? expectedReads : Words{});
    }
}

// Each block word in turn is corrected by the image: it is written back, and the read gives 21
// but for the fifth word of a block (index 4), whose correction is not reported.
TEST(GxParamWalk, ABlockReadWritesEachCorrectedWordBack) {
    ASSERT_EQ(kBlockWords.size(), 47u + 14 + 2 + 11 + 3 + 12 + 81);
    const Words unreported = {0x0008, 0x0108, 0x0408, 0x0708, 0x4008};
    for (const std::uint32_t corrected : kBlockWords) {
        Words read;
        Words writtenBack;
        int wholes = 0;
        const int result = gx::readParamBlocks(
            [](std::uint32_t) { return true; },
            [&](std::uint32_t first, std::int32_t*, std::uint32_t count) {
                for (std::uint32_t i = 0; i < count; ++i) {
                    read.push_back(first + 2 * i);
                }
                return gx::kOk;
            },
            [&](std::uint32_t a, std::uint16_t) { return a == corrected ? gx::kCorrected : gx::kOk; },
            [&](std::uint32_t a) {
                writtenBack.push_back(a);
                return gx::kOk;
            },
            [&] { ++wholes; });
        ASSERT_EQ(read, kBlockWords);
        EXPECT_EQ(wholes, 1);
        EXPECT_EQ(writtenBack, Words{corrected}) << std::hex << corrected;
        EXPECT_EQ(result, contains(unreported, corrected) ? gx::kOk : gx::kCorrected)
            << std::hex << corrected;
    }
}

// A transfer that fails ends the walk with its code, at a block's read or at a corrected word's
// write-back, and the read is never whole: its image is not committed.
TEST(GxParamWalk, AFailedTransferEndsTheWalkWithItsCodeAndNothingWhole) {
    for (const std::uint32_t failing : {0x0000u, 0x0400u, 0x4000u}) {
        for (const bool atWriteBack : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << std::hex << failing << (atWriteBack ? " written back" : " read"));
            int wholes = 0;
            const int result = gx::readParamBlocks(
                [](std::uint32_t) { return true; },
                [&](std::uint32_t first, std::int32_t*, std::uint32_t) {
                    return !atWriteBack && first == failing ? gx::kUsbFailure : gx::kOk;
                },
                [&](std::uint32_t a, std::uint16_t) { return a == failing ? gx::kCorrected : gx::kOk; },
                [&](std::uint32_t) { return atWriteBack ? gx::kUsbFailure : gx::kOk; }, [&] { ++wholes; });
            EXPECT_EQ(result, gx::kUsbFailure);
            EXPECT_EQ(wholes, 0);
        }
    }
}

}  // namespace
