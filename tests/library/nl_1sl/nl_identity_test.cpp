// The BiSS identifier and the profile id computed from the register image of the current slave.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "library/nl_1sl/nl_handle.h"
#include "sim/biss/bus.h"
#include "support/bus_biss.h"

namespace {

using test_support::BusBiss;

// Neither an adapter nor a chip is set up here, because both ids come from the parameter and
// register image alone; the tests fill that image, call, and compare the outputs.
class NLIdentityTest : public ::testing::Test {
protected:
    NLIdentityTest()
        : link(std::make_shared<BusBiss::Shared>()),
          handle(std::make_unique<BusBiss>(sim::biss::defaultBus(), link)) {}

    /// The frame layout of the current slave: lengths A (multiturn) and B (single-turn), the
    /// 16-bit CRC switch, the additional field switch, the CRC start value, and the lengths a and
    /// b the id names.
    void layout(std::uint64_t multiturn, std::uint64_t singleturn, std::uint64_t a, std::uint64_t b,
                std::uint64_t crc16 = 0, std::uint64_t additional = 0, std::uint64_t crcStart = 0) {
        // All seven parameters are written on every call, defaults included, so a table row cannot
        // inherit a switch or a CRC start value from the row before it on the same handle.
        NL_DataClass& chip = handle.data();
        chip.vSetParamSilent(76, multiturn);
        chip.vSetParamSilent(75, singleturn);
        chip.vSetParamSilent(18, a);
        chip.vSetParamSilent(17, b);
        chip.vSetParamSilent(78, crc16);
        chip.vSetParamSilent(77, additional);
        chip.vSetParamSilent(83, crcStart);
    }

    // Must stay declared before handle: members are initialised in declaration order, and the
    // handle's initialiser copies this pointer into the BusBiss. The test's own reference keeps
    // the call log readable.
    std::shared_ptr<BusBiss::Shared> link;
    Handle handle;
};

TEST_F(NLIdentityTest, ProfileIdTable) {
    struct Case {
        std::uint32_t selector;
        std::uint64_t A, B, a, b, crc16, additional, crcStart;
        NL_ErrorEnum result;
        // The expected id bytes. In accepted selector 0 rows, second is the low three bits of a
        // above five bits of b, and a >> 3 is added to first: a = 12, b = 12 gives 4 << 5 | 12 =
        // 0x8C and 0x28 + 1 = 0x29. In accepted selector 1 rows, first is 0x62 and second is A + B
        // + 2, so 12 + 18 + 2 = 0x20.
        std::uint8_t first, second;
    };
    // The limits on a and b depend on the pair A, B. For 0/12, b may be 1 or 12 but not 13, while
    // for 0/28 even b = 27 is refused; for 24/12, a = 15 is refused and a = 16 accepted.
    const Case cases[] = {
        {0, 12, 12, 1, 1, 0, 0, 0, eNL_OK, 0x28, 0x21},
        {0, 24, 12, 16, 1, 0, 0, 0, eNL_OK, 0x26, 0x01},
        {0, 24, 12, 15, 1, 0, 0, 0, eNL_INVALID_PROFILE_CONFIG, 0, 0},
        {0, 0, 28, 0, 28, 0, 0, 0, eNL_OK, 0x28, 0x1C},
        {0, 0, 28, 0, 27, 0, 0, 0, eNL_INVALID_PROFILE_CONFIG, 0, 0},
        {0, 0, 12, 0, 12, 0, 0, 0, eNL_OK, 0x2C, 0x0C},
        {0, 12, 0, 12, 0, 0, 0, 0, eNL_OK, 0x2D, 0x80},
        {0, 24, 31, 24, 31, 0, 0, 0, eNL_OK, 0x23, 0x1F},
        {0, 0, 0, 0, 0, 0, 0, 0, eNL_INVALID_PROFILE_CONFIG, 0, 0},
        {0, 13, 12, 1, 1, 0, 0, 0, eNL_INVALID_PROFILE_CONFIG, 0, 0},
        {0, 12, 12, 1, 1, 1, 0, 0, eNL_INVALID_PROFILE_CONFIG, 0, 0},  // 16-bit CRC
        {0, 12, 12, 1, 1, 0, 1, 0, eNL_INVALID_PROFILE_CONFIG, 0, 0},  // additional field
        {1, 12, 18, 0, 0, 0, 0, 0, eNL_OK, 0x62, 0x20},
        {1, 12, 18, 0, 0, 1, 0, 0, eNL_INVALID_PROFILE_CONFIG, 0, 0},
        {1, 0, 1, 0, 0, 0, 0, 0, eNL_OK, 0x62, 0x03},
        {1, 24, 31, 0, 0, 0, 0, 0, eNL_OK, 0x62, 57},
        {1, 25, 31, 0, 0, 0, 0, 0, eNL_INVALID_PROFILE_CONFIG, 0, 0},
        {1, 0, 0, 0, 0, 0, 0, 0, eNL_INVALID_PROFILE_CONFIG, 0, 0},
        // Every row of the type table at the ends of its ranges, and just outside them.
        {0, 0, 12, 0, 1, 0, 0, 0, eNL_OK, 0x2C, 0x01},
        {0, 0, 12, 0, 13, 0, 0, 0, eNL_INVALID_PROFILE_CONFIG, 0, 0},
        {0, 0, 12, 1, 12, 0, 0, 0, eNL_INVALID_PROFILE_CONFIG, 0, 0},
        {0, 0, 24, 0, 24, 0, 0, 0, eNL_OK, 0x28, 0x18},
        {0, 0, 24, 0, 25, 0, 0, 0, eNL_INVALID_PROFILE_CONFIG, 0, 0},
        {0, 0, 25, 0, 25, 0, 0, 0, eNL_OK, 0x28, 0x19},
        {0, 0, 31, 0, 31, 0, 0, 0, eNL_OK, 0x28, 0x1F},
        {0, 0, 32, 0, 32, 0, 0, 0, eNL_INVALID_PROFILE_CONFIG, 0, 0},
        {0, 12, 0, 1, 0, 0, 0, 0, eNL_OK, 0x2C, 0x20},
        {0, 12, 0, 13, 0, 0, 0, 0, eNL_INVALID_PROFILE_CONFIG, 0, 0},
        {0, 12, 0, 0, 0, 0, 0, 0, eNL_INVALID_PROFILE_CONFIG, 0, 0},
        {0, 12, 12, 12, 12, 0, 0, 0, eNL_OK, 0x29, 0x8C},
        {0, 12, 12, 12, 13, 0, 0, 0, eNL_INVALID_PROFILE_CONFIG, 0, 0},
        {0, 12, 24, 12, 24, 0, 0, 0, eNL_OK, 0x25, 0x98},
        {0, 12, 24, 1, 25, 0, 0, 0, eNL_INVALID_PROFILE_CONFIG, 0, 0},
        {0, 12, 30, 5, 30, 0, 0, 0, eNL_OK, 0x24, 0xBE},
        {0, 12, 30, 5, 29, 0, 0, 0, eNL_INVALID_PROFILE_CONFIG, 0, 0},
        {0, 24, 0, 24, 0, 0, 0, 0, eNL_OK, 0x2B, 0x00},
        {0, 24, 0, 25, 0, 0, 0, 0, eNL_INVALID_PROFILE_CONFIG, 0, 0},
        {0, 24, 12, 24, 12, 0, 0, 0, eNL_OK, 0x27, 0x0C},
        {0, 24, 12, 16, 13, 0, 0, 0, eNL_INVALID_PROFILE_CONFIG, 0, 0},
        {0, 24, 24, 1, 24, 0, 0, 0, eNL_OK, 0x20, 0x38},
        {0, 24, 24, 24, 25, 0, 0, 0, eNL_INVALID_PROFILE_CONFIG, 0, 0},
        {0, 24, 25, 1, 25, 0, 0, 0, eNL_OK, 0x20, 0x39},
        {0, 36, 0, 24, 0, 0, 0, 0, eNL_INVALID_PROFILE_CONFIG, 0, 0},
        // Only a CRC that starts from 0 has an id.
        {0, 12, 12, 1, 1, 0, 0, 1, eNL_INVALID_PROFILE_CONFIG, 0, 0},
        {0, 24, 24, 1, 1, 0, 0, 0x3F, eNL_INVALID_PROFILE_CONFIG, 0, 0},
        {1, 12, 18, 0, 0, 0, 0, 1, eNL_INVALID_PROFILE_CONFIG, 0, 0},
        {1, 12, 18, 0, 0, 0, 0, 0x20, eNL_INVALID_PROFILE_CONFIG, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.selector << ": " << c.A << " " << c.B << " " << c.a << " "
                                          << c.b << ", CRC start " << c.crcStart);
        layout(c.A, c.B, c.a, c.b, c.crc16, c.additional, c.crcStart);
        // The preset differs from every expected byte, so a refused row, which expects 0 in both
        // outputs, shows that the call really cleared them.
        std::uint8_t first = 0xAA;
        std::uint8_t second = 0xAA;
        EXPECT_EQ(handle.GenerateBissProfileId(c.selector, &first, &second), c.result);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
    }
}

// An unknown selector fails differently from a refused profile: another error code, and outputs
// left alone instead of zeroed. Selector 0 accepts this layout, so only the selector can cause the
// error.
TEST_F(NLIdentityTest, ProfileIdSelectorAboveOneLeavesTheOutputs) {
    layout(12, 12, 1, 1);
    std::uint8_t first = 7;
    std::uint8_t second = 9;
    EXPECT_EQ(handle.GenerateBissProfileId(2, &first, &second), eNL_INVALID_PARAMETER);
    EXPECT_EQ(first, 7);
    EXPECT_EQ(second, 9);
}

TEST_F(NLIdentityTest, IdentifierFromTheImage) {
    std::array<std::uint64_t, NL_IDENTIFIER_WORDS> words{};
    // Filled beforehand so that a word the call does not write would show.
    words.fill(0xEE);
    EXPECT_EQ(handle.GenerateBissIdentifier(words.data()), eNL_OK);
    EXPECT_EQ(words, (std::array<std::uint64_t, NL_IDENTIFIER_WORDS>{0x4E, 0x4C, 0, 0, 0, 0, 0, 0}));

    NL_DataClass& chip = handle.data();
    // Registers 76, 126 and 127 supply words 2, 6 and 7. Register 76 and parameter 76 are separate
    // inputs: the first gives 0x21, the second 12 in word 4.
    ASSERT_EQ(chip.eSetRegister(76, 0x21), eNL_OK);
    ASSERT_EQ(chip.eSetRegister(126, 0x5A), eNL_OK);
    ASSERT_EQ(chip.eSetRegister(127, 0xA5), eNL_OK);
    chip.vSetParamSilent(75, 19);
    chip.vSetParamSilent(76, 12);
    chip.vSetParamSilent(77, 1);
    chip.vSetParamSilent(78, 1);
    chip.vSetParamSilent(83, 0x2B);
    EXPECT_EQ(handle.GenerateBissIdentifier(words.data()), eNL_OK);
    // Word 5 packs three parameters: the switches 77 and 78 contribute 128 and 64, and the CRC
    // start value adds 0x2B, together 0xEB.
    EXPECT_EQ(words, (std::array<std::uint64_t, NL_IDENTIFIER_WORDS>{0x4E, 0x4C, 0x21, 19, 12,
                                                                     128 + 64 + 0x2B, 0x5A, 0xA5}));
}

TEST_F(NLIdentityTest, SendsNothing) {
    layout(12, 12, 1, 1);
    // Cleared after layout(), so the log can hold entries of the two id calls only.
    link->log.clear();
    std::uint8_t first = 0;
    std::uint8_t second = 0;
    std::array<std::uint64_t, NL_IDENTIFIER_WORDS> words{};
    handle.GenerateBissProfileId(0, &first, &second);
    handle.GenerateBissIdentifier(words.data());
    EXPECT_TRUE(link->log.empty());
}

}  // namespace
