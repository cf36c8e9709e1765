// The GX39 codes, their texts and types, and the corrected-register list of code 21.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/gx_family/gx_code_cases.h"
#include "library/gx_family/gx_error_log.h"
#include "library/gx39_1sl/gx39.h"
#include "library/gx39_1sl/gx39_error_log.h"

namespace {

TEST(GX39Codes, TextsAndTypes) {
    std::vector<test_gx::CodeCase> cases = test_gx::sharedCodeCases("GX39");
    // The shared list ends at 25 and these two go on from there; 27 stays last because the check
    // after the loop expects it as the newest entry.
    cases.push_back({26, 4, test_gx::configurationErrorText("GX39")});
    cases.push_back({27, 0, "Error text missing!"});  // a fresh slot: its type stays 0
    GX39Class chip(nullptr);
    for (const auto& c : cases) {
        EXPECT_EQ(chip.eSetErrorLog(c.code), c.code);
        EXPECT_EQ(chip.errorLog().newest().code, c.code);
        EXPECT_EQ(chip.errorLog().newest().type, c.type) << c.code;
        EXPECT_EQ(chip.errorLog().newest().text, c.text) << c.code;
    }
    // Code 0 comes back as it is but leaves no entry, so the newest one is still the 27 logged
    // last.
    EXPECT_EQ(chip.eSetErrorLog(0), 0);
    EXPECT_EQ(chip.errorLog().newest().code, 27);
}

TEST(GX39Codes, CorrectedRegisterList) {
    std::vector<std::uint8_t> flags(gx::kImageWordCount, 0);
    // Flags are indexed by word, while the text names byte addresses: index 0x20 is register
    // 0x0040, index 0x21 is 0x0042.
    flags[0x20] = 1;
    flags[0x21] = 1;
    gx::ErrorLog log(gx39ErrorTable());
    EXPECT_EQ(log.log(21, flags), 21);
    EXPECT_EQ(log.newest().text,
              "Corrected invalid RAM value according to the Vt specification. Affected registers: "
              "\n 0x0040 \n 0x0042 ");
}

}  // namespace
