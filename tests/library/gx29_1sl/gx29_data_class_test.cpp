#include "library/gx29_1sl/gx29_data_class.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace {

std::unique_ptr<GX29DataClass> withRevision(std::uint32_t revision) {
    auto d = std::make_unique<GX29DataClass>();
    EXPECT_EQ(d->UseRevision(revision), 0);
    return d;
}

std::uint16_t wordAt(const GX29DataClass& d, std::uint32_t address) {
    std::uint16_t v = 0xDEAD;
    EXPECT_EQ(d.GetRegisterWord(address, &v), 0);
    return v;
}

TEST(GX29DataClass, CorrectionRules) {
    struct Case {
        std::uint32_t revision;
        std::uint32_t address;
        std::uint16_t value;
        int result;
        std::uint16_t stored;
        int flag;
    };
    const Case cases[] = {
        {0x9041, 0x000C, 0x0013, 21, 0x0003, 1}, {0x9041, 0x000C, 0x000F, 0, 0x000F, 0},
        {0x9121, 0x0008, 0x0000, 21, 0x0800, 0}, {0x9041, 0x0008, 0x0000, 0, 0x0000, 0},
        {0x7123, 0x0008, 0x0000, 0, 0x0000, 0},  {0x2051, 0x0008, 0x0800, 0, 0x0800, 0},
        {0x9041, 0x0000, 0x00FF, 21, 0x00F7, 1}, {0x9041, 0x0200, 0x0004, 21, 0x0000, 1},
        {0x9041, 0x0400, 0x0005, 21, 0x0001, 1}, {0x9041, 0x001E, 0x0400, 21, 0x0000, 1},
        {0x9041, 0x0022, 0x03FF, 0, 0x03FF, 0},  {0x7123, 0x0704, 0x1FFF, 21, 0x0FFF, 1},
        {0x9041, 0x0704, 0x1FFF, 0, 0x1FFF, 0},  {0x9041, 0x070E, 0x1000, 21, 0x0000, 1},
        {0x7123, 0x070E, 0x1000, 0, 0x1000, 0},  {0x9041, 0x4030, 0xF123, 21, 0x0123, 1},
        {0x9041, 0x4018, 0x0800, 21, 0x0000, 1}, {0x9041, 0x4038, 0x0021, 21, 0x0001, 1},
        {0x9041, 0x4036, 0xFFFF, 0, 0xFFFF, 0},
    };
    for (const Case& c : cases) {
        auto d = withRevision(c.revision);
        EXPECT_EQ(d->SetRegisterWord(c.address, c.value, false), c.result) << std::hex << c.address;
        EXPECT_EQ(wordAt(*d, c.address), c.stored) << std::hex << c.address;
        std::vector<std::int32_t> flags(gx::kImageWordCount, -1);
        d->GetCorrectedFlags(flags.data());
        EXPECT_EQ(flags[c.address / 2], c.flag) << std::hex << c.address;
    }
    // A later valid write clears the flag.
    auto d = withRevision(0x9041);
    EXPECT_EQ(d->SetRegisterWord(0x000C, 0x0013, false), 21);
    EXPECT_EQ(d->SetRegisterWord(0x000C, 0x0002, false), 0);
    EXPECT_EQ(d->correctedFlags()[6], 0);
}

// The correction table walked whole: every word it names under every known revision, with a value
// that breaks the word's rule and the largest value that keeps it; under a revision the rule does
// not name, both are stored as written. Every word the table does not name takes any value.
TEST(GX29DataClass, CorrectionTableByRevisionAndWord) {
    enum Revisions { kAll, k7123Only, kAllBut7123, k9121And1031And2051 };
    struct Rule {
        std::vector<std::uint32_t> words;
        Revisions revisions;
        std::uint16_t broken;     // breaks the rule
        std::uint16_t corrected;  // what the broken value becomes
        std::uint16_t kept;       // the largest value that keeps the rule
    };
    const Rule rules[] = {
        {{0x0000}, kAll, 0xFFFF, 0xFFF7, 0xFFF7},
        {{0x0008}, k9121And1031And2051, 0xF7FF, 0xFFFF, 0xFFFF},
        {{0x000C}, kAll, 0xFFFF, 0x000F, 0x000F},
        {{0x001E, 0x0022}, kAll, 0xFFFF, 0x03FF, 0x03FF},
        {{0x0200, 0x0400}, kAll, 0xFFFF, 0xFFFB, 0xFFFB},
        {{0x0704, 0x0706}, k7123Only, 0xFFFF, 0x0FFF, 0x0FFF},
        {{0x070C, 0x070E}, kAllBut7123, 0xFFFF, 0x0FFF, 0x0FFF},
        {{0x400A, 0x400C, 0x400E, 0x4012, 0x4016, 0x401A, 0x401C, 0x4030}, kAll, 0xFFFF, 0x0FFF, 0x0FFF},
        {{0x4010, 0x4014, 0x4018}, kAll, 0xFFFF, 0x07FF, 0x07FF},
        {{0x4032, 0x4038}, kAll, 0xFFFF, 0x001F, 0x001F},
    };
    auto applies = [](Revisions r, std::uint32_t revision) {
        switch (r) {
            case k7123Only:
                return revision == 0x7123;
            case kAllBut7123:
                return revision != 0x7123;
            case k9121And1031And2051:
                return revision == 0x9121 || revision == 0x1031 || revision == 0x2051;
            default:
                return true;
        }
    };
    for (const std::uint32_t revision : {0x7123u, 0x9041u, 0x9121u, 0x1031u, 0x2051u}) {
        std::set<std::uint32_t> named;
        for (const Rule& rule : rules) {
            for (const std::uint32_t word : rule.words) {
                SCOPED_TRACE(testing::Message() << std::hex << "revision " << revision << " word " << word);
                named.insert(word);
                const bool corrects = applies(rule.revisions, revision);
                // Word 0x0008 is corrected without its flag.
                const int flag = corrects && word != 0x0008 ? 1 : 0;
                auto d = withRevision(revision);
                EXPECT_EQ(d->SetRegisterWord(word, rule.broken, false), corrects ? 21 : 0);
                EXPECT_EQ(wordAt(*d, word), corrects ? rule.corrected : rule.broken);
                EXPECT_EQ(d->correctedFlags()[word / 2], flag);
                EXPECT_EQ(d->SetRegisterWord(word, rule.kept, false), 0);
                EXPECT_EQ(wordAt(*d, word), rule.kept);
                EXPECT_EQ(d->correctedFlags()[word / 2], 0);
            }
        }
        auto d = withRevision(revision);
        for (std::uint32_t word = 0; word < gx::kImageEnd; word += 2) {
            if (named.count(word) == 0) {
                ASSERT_EQ(d->SetRegisterWord(word, 0xFFFF, false), 0) << std::hex << revision << " " << word;
                ASSERT_EQ(wordAt(*d, word), 0xFFFF) << std::hex << revision << " " << word;
            }
        }
    }
}

TEST(GX29DataClass, ByteModeAndAddresses) {
    GX29DataClass d;
    ASSERT_EQ(d.SetRegisterWord(0x0100, 0x1234, false), 0);
    EXPECT_EQ(d.SetRegisterWord(0x0101, 0xAB, true), 0);
    EXPECT_EQ(wordAt(d, 0x0100), 0x12AB);
    ASSERT_EQ(d.SetRegisterWord(0x0100, 0x1234, false), 0);
    EXPECT_EQ(d.SetRegisterWord(0x0100, 0xAB, true), 0);
    EXPECT_EQ(wordAt(d, 0x0100), 0xAB34);
    // A byte write is checked as the whole word: 0x13 into the low byte of word 0x000C.
    EXPECT_EQ(d.SetRegisterWord(0x000D, 0x13, true), 21);
    EXPECT_EQ(wordAt(d, 0x000C), 0x0003);

    std::uint16_t v = 7;
    EXPECT_EQ(d.GetRegisterWord(0x4100, &v), 6);
    EXPECT_EQ(d.GetRegisterWord(0x0003, &v), 6);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(d.SetRegisterWord(0x0003, 1, false), 6);
    EXPECT_EQ(d.SetRegisterWord(0x4100, 1, true), 6);
    EXPECT_EQ(d.SetRegisterWord(0x40FF, 0x5A, true), 0);
    EXPECT_EQ(wordAt(d, 0x40FE), 0x005A);
}

// A word of every 256-byte stretch of the image, the last word among them, keeps what is written;
// words never written read as 0; a copy, made or assigned, stands alone.
TEST(GX29DataClass, EveryWordIsKeptAndCopiesStandAlone) {
    auto d = std::make_unique<GX29DataClass>();
    std::vector<std::uint32_t> written;
    for (std::uint32_t a = 0x00F0; a < gx::kImageEnd; a += 0x100) {
        written.push_back(a);
    }
    written.push_back(gx::kImageEnd - 2);
    for (const std::uint32_t a : written) {
        ASSERT_EQ(d->SetRegisterWord(a, static_cast<std::uint16_t>(a ^ 0x0A5A), false), 0) << std::hex << a;
    }
    const auto copy = std::make_unique<GX29DataClass>(*d);
    auto assigned = std::make_unique<GX29DataClass>();
    *assigned = *d;
    for (const std::uint32_t a : written) {
        ASSERT_EQ(d->SetRegisterWord(a, 0x0001, false), 0);
    }
    for (const std::uint32_t a : written) {
        EXPECT_EQ(wordAt(*copy, a), a ^ 0x0A5A) << std::hex << a;
        EXPECT_EQ(wordAt(*assigned, a), a ^ 0x0A5A) << std::hex << a;
        EXPECT_EQ(wordAt(*d, a), 0x0001) << std::hex << a;
        EXPECT_EQ(wordAt(*copy, a - 2), 0) << std::hex << a;
    }
}

TEST(GX29DataClass, Parameters) {
    auto d = withRevision(0x9041);
    std::uint32_t first = 0, words = 0, high = 1, low = 0;
    // 28: word 0x000C bits 3..0 and all of word 0x000A.
    ASSERT_EQ(d->SetParamInImage(28, 0, 0xABCDE, &first, &words), 0);
    EXPECT_EQ(wordAt(*d, 0x000C), 0x000A);
    EXPECT_EQ(wordAt(*d, 0x000A), 0xBCDE);
    EXPECT_EQ(first, 0x000Au);
    EXPECT_EQ(words, 2u);
    EXPECT_EQ(d->SetParamInImage(28, 0, 0x100000, &first, &words), 7);
    EXPECT_EQ(d->SetParamInImage(28, 1, 0, &first, &words), 7);
    ASSERT_EQ(d->GetParamFromImage(28, &high, &low), 0);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(low, 0xABCDEu);
    // 300: a byte stream from the low byte of word 0x4078.
    ASSERT_EQ(d->SetParamInImage(300, 0, 0x1234, &first, &words), 0);
    EXPECT_EQ(wordAt(*d, 0x4078), 0x3412);
    // 299: 24 bits from the high byte of word 0x4074.
    ASSERT_EQ(d->SetParamInImage(298, 0, 0x5A, nullptr, nullptr), 0);
    ASSERT_EQ(d->SetParamInImage(299, 0, 0xABCDEF, &first, &words), 0);
    EXPECT_EQ(wordAt(*d, 0x4074), 0xAB5A);
    EXPECT_EQ(wordAt(*d, 0x4076), 0xEFCD);
    EXPECT_EQ(first, 0x4074u);
    EXPECT_EQ(words, 2u);
    // 58: 50 bits over words 0x0038..0x003E, high part 18 bits.
    ASSERT_EQ(d->SetParamInImage(58, 0x3FFFF, 0x12345678, &first, &words), 0);
    EXPECT_EQ(wordAt(*d, 0x003E), 0x0003);
    EXPECT_EQ(wordAt(*d, 0x003C), 0xFFFF);
    EXPECT_EQ(wordAt(*d, 0x003A), 0x1234);
    EXPECT_EQ(wordAt(*d, 0x0038), 0x5678);
    EXPECT_EQ(first, 0x0038u);
    EXPECT_EQ(words, 4u);
    EXPECT_EQ(d->SetParamInImage(58, 0x40000, 0, nullptr, nullptr), 7);
    ASSERT_EQ(d->GetParamFromImage(58, &high, &low), 0);
    EXPECT_EQ(high, 0x3FFFFu);
    EXPECT_EQ(low, 0x12345678u);
    // 310: 48 bits as a byte stream.
    ASSERT_EQ(d->SetParamInImage(310, 0xA1B2, 0xC3D4E5F6, nullptr, nullptr), 0);
    EXPECT_EQ(wordAt(*d, 0x409A), 0xB2A1);
    EXPECT_EQ(wordAt(*d, 0x409C), 0xD4C3);
    EXPECT_EQ(wordAt(*d, 0x409E), 0xF6E5);
    // Neighbouring bits are kept.
    ASSERT_EQ(d->SetRegisterWord(0x0018, 0xFFFF, false), 0);
    ASSERT_EQ(d->SetParamInImage(35, 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(wordAt(*d, 0x0018), 0xFFCF);
    EXPECT_EQ(d->GetParamFromImage(326, &high, &low), 5);
    EXPECT_EQ(d->SetParamInImage(326, 0, 0, nullptr, nullptr), 5);
}

TEST(GX29DataClass, TheTwoVariants) {
    struct Case {
        std::uint32_t revision;
        std::uint32_t param;
        std::uint32_t address;
        int msb;  // -1: undefined
    };
    const Case cases[] = {
        {0x9041, 83, 0x0102, 11},  {0x7123, 83, 0x0102, 12},  {0x9041, 84, 0x0102, 13},
        {0x7123, 84, 0x0102, 13},  {0x9041, 76, 0x0102, 4},   {0x7123, 76, 0x0102, 5},
        {0x9041, 75, 0x0102, 3},   {0x7123, 75, 0x0102, 3},   {0x9041, 173, 0x0110, 11},
        {0x7123, 173, 0x0110, 12}, {0x9041, 201, 0x0202, 12}, {0x7123, 201, 0x0202, 9},
        {0x9041, 217, 0x070C, 11}, {0x7123, 217, 0x0704, 11}, {0x9041, 225, 0x070A, 9},
        {0x7123, 225, 0x070E, 9},  {0x9041, 314, 0x000E, 15}, {0x7123, 314, 0, -1},
        {0x7123, 325, 0, -1},      {0x9041, 325, 0x0100, 4},
    };
    for (const Case& c : cases) {
        auto d = withRevision(c.revision);
        const gx::GxParamDef* def = d->definition(c.param);
        if (c.msb < 0) {
            EXPECT_EQ(def, nullptr) << c.param;
            std::uint32_t high = 0, low = 0;
            EXPECT_EQ(d->GetParamFromImage(c.param, &high, &low), 5);
            EXPECT_EQ(d->GetParamInfo(c.param, &high, &low), 5);
            continue;
        }
        ASSERT_NE(def, nullptr) << c.param;
        EXPECT_EQ(def->address, c.address) << c.param;
        EXPECT_EQ(def->msb, c.msb) << c.param;
    }
}

// Over both variants: no two parameters share a bit, every defined word lies in a parameter
// block or is an identification word, and writing all ones reads back exactly the width's bits.
TEST(GX29DataClass, TablePropertiesInBothVariants) {
    for (const std::uint32_t revision : {0x9041u, 0x7123u}) {
        auto d = withRevision(revision);
        std::vector<std::uint16_t> used(0x10000 / 2, 0);
        for (std::uint32_t p = 0; p < GX29Traits::kParamCount; ++p) {
            if (d->definition(p) == nullptr || p == 312 || p == 313) {
                continue;
            }
            GX29DataClass blank;
            blank.UseRevision(revision);
            const std::uint32_t width = blank.definition(p)->width;
            const std::uint32_t high = width > 32 ? (1u << (width - 32)) - 1u : 0;
            const std::uint32_t low = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u;
            ASSERT_EQ(blank.SetParamInImage(p, high, low, nullptr, nullptr), 0) << p;
            std::uint32_t h = 0, l = 0;
            ASSERT_EQ(blank.GetParamFromImage(p, &h, &l), 0);
            std::uint32_t bits = 0;
            for (std::uint32_t a = 0; a < gx::kImageEnd; a += 2) {
                const std::uint16_t w = blank.word(a);
                if (w == 0) {
                    continue;
                }
                bool inBlock = false;
                for (const auto& b : gx::kParamBlocks) {
                    inBlock |= a >= b.first && a < b.first + 2 * b.words;
                }
                EXPECT_TRUE(inBlock) << "parameter " << p << " word " << std::hex << a;
                EXPECT_EQ(used[a / 2] & w, 0) << "parameter " << p << " word " << std::hex << a;
                used[a / 2] |= w;
                bits += static_cast<std::uint32_t>(__builtin_popcount(w));
            }
            // The correction rules may take bits of all-ones values; the rest round-trips.
            if (bits == width) {
                EXPECT_EQ(h, high) << p;
                EXPECT_EQ(l, low) << p;
            }
        }
    }
}

TEST(GX29DataClass, Revisions) {
    GX29DataClass d;
    std::uint32_t r = 1;
    EXPECT_EQ(d.GetUsedRevision(&r), 25);
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(d.UseRevision(0x7123), 0);
    EXPECT_EQ(d.definition(314), nullptr);
    for (const auto& [revision, result] :
         {std::pair{0x8000u, 23}, std::pair{0x0100u, 22}, std::pair{0x10000u, 22}}) {
        EXPECT_EQ(d.UseRevision(0x7123), 0);
        EXPECT_EQ(d.UseRevision(revision), result);
        EXPECT_EQ(d.GetUsedRevision(&r), 0);
        EXPECT_EQ(r, 0x9041u);
        EXPECT_NE(d.definition(314), nullptr);  // the common table
    }
    for (const std::uint32_t known : GX29Traits::kKnownRevisions) {
        EXPECT_EQ(d.UseRevision(known), 0);
    }
}

TEST(GX29DataClass, EdsChecksumDynamicSetAndValues) {
    GX29DataClass d;
    EXPECT_EQ(d.CalculateEdsChecksum(), 0);
    EXPECT_EQ(d.word(0x4092), 0xD100);
    ASSERT_EQ(d.SetRegisterWord(0x406A, 0x0102, false), 0);
    ASSERT_EQ(d.SetRegisterWord(0x4090, 0x3000, false), 0);
    d.CalculateEdsChecksum();
    EXPECT_EQ(d.word(0x4092), ((0x01 + 0x02 + 0x30 - 0x2F) & 0xFF) << 8);

    // Parameters 7 and 6 (words 0x0002 and 0x0000), then 58 (four words down from 0x003E).
    ASSERT_EQ(d.UseRevision(0x9041), 0);
    EXPECT_EQ(d.AddDynamicParam(7), 0);
    EXPECT_EQ(d.AddDynamicParam(6), 0);
    EXPECT_EQ(d.AddDynamicParam(8), 0);
    std::uint32_t a = 0;
    std::vector<std::uint32_t> order;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(d.NextDynamicRegister(&a));
        order.push_back(a);
    }
    EXPECT_EQ(order, (std::vector<std::uint32_t>{0x0000, 0x0002, 0x0000, 0x0002, 0x0000}));
    EXPECT_EQ(d.AddDynamicParam(326), 5);
    d.ClearDynamicRegisters();
    EXPECT_FALSE(d.NextDynamicRegister(&a));
    EXPECT_EQ(d.AddDynamicParam(58), 0);
    EXPECT_EQ(d.dynamicRegisters(), (std::set<std::uint32_t>{0x0038, 0x003A, 0x003C, 0x003E}));

    std::uint32_t v = 9;
    const std::uint32_t defaults[] = {1000000, 0, 0, 0, 0, 4, 17, 124, 0, 0};
    for (std::uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(d.GetConfigValue(i, &v), 0);
        EXPECT_EQ(v, defaults[i]);
    }
    EXPECT_EQ(d.GetConfigValue(10, &v), 5);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(d.SetConfigValue(10, 1), 5);
    EXPECT_EQ(d.internal(gx::kReconfigurationPending), 0);
    EXPECT_EQ(d.SetConfigValue(4, 1), 0);
    EXPECT_EQ(d.internal(gx::kReconfigurationPending), 0);
    EXPECT_EQ(d.SetConfigValue(6, 18), 0);
    EXPECT_EQ(d.internal(gx::kReconfigurationPending), 1);
    std::int32_t iv = 5;
    EXPECT_EQ(d.GetInternalValue(3, &iv), 5);
    EXPECT_EQ(iv, 0);
    EXPECT_EQ(d.SetInternalValue(2, 1), 0);
    EXPECT_EQ(d.internal(gx::kSsiMode), 1);
}

}  // namespace
