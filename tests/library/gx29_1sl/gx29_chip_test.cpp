// The GX29 chip object's error ring and codes, without a link.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "library/gx29_1sl/gx29.h"
#include "library/gx29_1sl/gx29_error_log.h"
#include "library/gx_family/gx_code_cases.h"
#include "library/gx_family/gx_error_log.h"

namespace {

TEST(GX29Codes, TextsAndTypes) {
    std::vector<test_gx::CodeCase> cases = test_gx::sharedCodeCases("GX29");
    cases.push_back({27, 4, test_gx::configurationErrorText("GX29")});
    GX29Class chip(nullptr);
    for (const auto& c : cases) {
        EXPECT_EQ(chip.eSetErrorLog(c.code), c.code);
        EXPECT_EQ(chip.errorLog().newest().code, c.code);
        EXPECT_EQ(chip.errorLog().newest().type, c.type) << c.code;
        EXPECT_EQ(chip.errorLog().newest().text, c.text) << c.code;
    }
    // 26 and codes above 27: the missing text, the entry's type as it was.
    for (const int code : {26, 28, 1000}) {
        chip.eSetErrorLog(code);
        EXPECT_EQ(chip.errorLog().newest().text, "Error text missing!");
    }
    GX29Class fresh(nullptr);
    fresh.eSetErrorLog(26);
    // Nothing was logged in this object before, so the type that 26 leaves as it was is 0.
    EXPECT_EQ(fresh.errorLog().newest().type, 0);
    EXPECT_EQ(fresh.eSetErrorLog(0), 0);
    // Code 0 adds no entry: the count is still the one of code 26.
    EXPECT_EQ(fresh.errorLog().ring().count(), 1u);
}

TEST(GX29Codes, CorrectedRegisterListAndItsBoundedCopy) {
    GX29Class chip(nullptr);
    ASSERT_EQ(chip.data().UseRevision(0x9041), 0);
    // 0x0013 becomes 0x0003 here and 0x0400 becomes 0x0000 in the next write; both words are
    // flagged, and the text below lists the flagged words.
    ASSERT_EQ(chip.data().SetRegisterWord(0x000C, 0x0013, false), 21);
    ASSERT_EQ(chip.data().SetRegisterWord(0x001E, 0x0400, false), 21);
    chip.eSetErrorLog(21);
    const std::string base =
        "Corrected invalid RAM value according to the Vt specification. Affected registers: ";
    EXPECT_EQ(chip.errorLog().newest().text, base + "\n 0x000C \n 0x001E ");

    // Twenty flagged words: the copy for 256 bytes keeps whole lines only.
    for (std::uint32_t a = 0x4010; a <= 0x4018; a += 4) {
        chip.data().SetRegisterWord(a, 0xFFFF, false);
    }
    for (std::uint32_t a : {0x400Au, 0x400Cu, 0x400Eu, 0x4012u, 0x4016u, 0x401Au, 0x401Cu, 0x4030u, 0x4032u,
                            0x4038u, 0x0200u, 0x0400u, 0x0000u, 0x0022u, 0x070Cu}) {
        chip.data().SetRegisterWord(a, 0xFFFF, false);
    }
    chip.eSetErrorLog(21);
    const std::string& full = chip.errorLog().newest().text;
    // The opening text has 83 characters and a register's line, with its line break, has 9, so
    // twenty lines make 263. Within 255 there is room for 19 of them: 83 + 19 * 9 = 254.
    const std::string cut = gx::boundedErrorText(full, 256);
    EXPECT_LE(cut.size(), 255u);
    EXPECT_EQ(full.compare(0, cut.size(), cut), 0);
    EXPECT_EQ(full[cut.size()], '\n');
    EXPECT_EQ(cut.back(), ' ');
    EXPECT_EQ((cut.size() - base.size()) % 9, 0u);
    EXPECT_EQ(gx::boundedErrorText("short", 256), "short");
}

TEST(GX29Codes, BissStatusMapping) {
    for (std::uint32_t status = 0; status <= 30; ++status) {
        // Seven statuses pass through unchanged, 24 is folded into 14, and the others tried,
        // 0xFFFFFFFF included, become 13.
        int expected = 13;
        if (status == 0 || status == 2 || status == 3 || status == 8 || status == 12 || status == 14 ||
            status == 20) {
            expected = static_cast<int>(status);
        } else if (status == 24) {
            expected = 14;
        }
        EXPECT_EQ(gx::convertBissStatus(status), expected) << status;
    }
    EXPECT_EQ(gx::convertBissStatus(0xFFFFFFFFu), 13);
}

TEST(GX29Chip, ImageOperationsWithoutALink) {
    GX29Class chip(nullptr);
    std::uint32_t high = 7, low = 7, v = 0;
    // Parameter 28 needs a revision to have been chosen and gives 25 without one; 312 can be read
    // without.
    EXPECT_EQ(chip.eGetParam(28, &high, &low), 25);
    EXPECT_EQ(chip.eGetParam(312, &high, &low), 0);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(low, 0u);
    EXPECT_EQ(chip.eGetParam(326, &high, &low), 5);
    EXPECT_EQ(chip.eValueOfUsedRevision(&v), 25);
    EXPECT_EQ(chip.eUseRevision(0x7123), 0);
    // The table of revision 0x7123 ends before 314, so the number is as unknown as 326.
    EXPECT_EQ(chip.eGetParam(314, &high, &low), 5);
    EXPECT_EQ(chip.eUseRevision(0x9121), 0);
    // The 50 bits of parameter 58 lie in four words, and the high part 0x2 covers the top two: its
    // upper 2 bits, 0, go to word 0x003E and its lower 16 bits, 2, to word 0x003C.
    ASSERT_EQ(chip.data().SetParamInImage(58, 0x2, 0x1, nullptr, nullptr), 0);
    EXPECT_EQ(chip.eGetParam(58, &high, &low), 0);
    EXPECT_EQ(high, 2u);
    EXPECT_EQ(low, 1u);
    std::int32_t word = 0;
    EXPECT_EQ(chip.eGetRegister(0x003E, &word), 0);
    EXPECT_EQ(word, 0);
    EXPECT_EQ(chip.eGetRegister(0x003C, &word), 0);
    EXPECT_EQ(word, 2);
    // Readable although it lies far beyond the image, whose first address outside, 0x4100, is
    // refused in the next line.
    EXPECT_EQ(chip.eGetRegister(0xE002, &word), 0);
    EXPECT_EQ(chip.eGetRegister(0x4100, &word), 6);
    // A fresh object counts one slave.
    EXPECT_EQ(chip.eGetConfig(3, &v), 0);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(chip.eSetConfig(10, 1), 5);
    // The value 5 is not 0 and so switches bank access on.
    EXPECT_EQ(chip.eSetConfig(9, 5), 0);
    EXPECT_TRUE(chip.bankAccess());
}

}  // namespace
