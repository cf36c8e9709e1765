/*
 * Tests the register image that GX29DataClass holds, without a chip or a link. Values go in by
 * word, by byte or by parameter number and are compared with the words and parameters read back.
 * The revision in use decides two things, which correction rules a write meets and which of two
 * parameter tables applies, so many cases choose it first. The return codes carry much of the
 * result: 0 for done, 21 for stored but corrected, 5 for an unknown number, 6 for a bad address, 7
 * for a value too wide, 22 or 23 for a revision not known and 25 for none chosen.
 */
#include "library/gx29_1sl/gx29_data_class.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <set>
#include <vector>

#include "library/gx_family/gx_param_rows.h"

namespace {

// Meant for the known revisions, since others make UseRevision return 22 or 23. It uses EXPECT_EQ
// because ASSERT_EQ cannot stand in a function that returns a value.
std::unique_ptr<GX29DataClass> withRevision(std::uint32_t revision) {
    auto d = std::make_unique<GX29DataClass>();
    EXPECT_EQ(d->UseRevision(revision), 0);
    return d;
}

// The start value 0xDEAD makes a read that fails without storing anything stand out in the
// caller's comparison as well.
std::uint16_t wordAt(const GX29DataClass& d, std::uint32_t address) {
    std::uint16_t v = 0xDEAD;
    EXPECT_EQ(d.GetRegisterWord(address, &v), 0);
    return v;
}

// Writes one value to a fresh object and checks the return code, the word stored and its flag. A
// corrected write is not refused: it returns 21 and stores the value with the offending bits
// changed. So 0x0013 for word 0x000C is stored as 0x0003, because bits 4 and up are cleared.
TEST(GX29DataClass, CorrectionRules) {
    struct Case {
        std::uint32_t revision;
        std::uint32_t address;
        std::uint16_t value;
        int result;
        std::uint16_t stored;
        // The corrected flag expected: 1 after a correction, but 0 for word 0x0008 even when its
        // bit 11 was forced to 1.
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
        // Filled with -1, so an entry that GetCorrectedFlags leaves alone matches neither expected
        // value.
        std::vector<std::int32_t> flags(gx::kImageWordCount, -1);
        d->GetCorrectedFlags(flags.data());
        // Flags are kept per word, so the byte address is halved: word 0x000C has flag 6.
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
    // The rules other than that of word 0x0008 clear bits, so writing 0xFFFF breaks them and
    // leaves the mask: word 0x0000 loses bit 3 and becomes 0xFFF7. Word 0x0008 works the other way
    // round: it needs bit 11 set, so its breaking value is 0xF7FF, with that bit clear.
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
        // Collects the words the rules name, also those whose rule does not hold for this
        // revision, so the walk below leaves them out; they are tested here with both values.
        std::set<std::uint32_t> named;
        for (const Rule& rule : rules) {
            for (const std::uint32_t word : rule.words) {
                SCOPED_TRACE(testing::Message() << std::hex << "revision " << revision << " word " << word);
                named.insert(word);
                const bool corrects = applies(rule.revisions, revision);
                // Word 0x0008 is corrected without its flag.
                const int flag = corrects && word != 0x0008 ? 1 : 0;
                // A fresh object for the word, so no flag or value of the word before can affect
                // it.
                auto d = withRevision(revision);
                // Where the rule does not hold, the breaking value is stored as it is with code 0:
                // 0xFFFF in word 0x0704 stays 0xFFFF under 0x9041, while under 0x7123 it becomes
                // 0x0FFF and gives 21.
                EXPECT_EQ(d->SetRegisterWord(word, rule.broken, false), corrects ? 21 : 0);
                EXPECT_EQ(wordAt(*d, word), corrects ? rule.corrected : rule.broken);
                EXPECT_EQ(d->correctedFlags()[word / 2], flag);
                // Written over the corrected word in the same object, so this also shows that a
                // valid write takes the flag back to 0.
                EXPECT_EQ(d->SetRegisterWord(word, rule.kept, false), 0);
                EXPECT_EQ(wordAt(*d, word), rule.kept);
                EXPECT_EQ(d->correctedFlags()[word / 2], 0);
            }
        }
        auto d = withRevision(revision);
        for (std::uint32_t word = 0; word < gx::kImageEnd; word += 2) {
            if (named.count(word) == 0) {
                // ASSERT_EQ ends the test at the first wrong word, where EXPECT_EQ could report
                // thousands.
                ASSERT_EQ(d->SetRegisterWord(word, 0xFFFF, false), 0) << std::hex << revision << " " << word;
                ASSERT_EQ(wordAt(*d, word), 0xFFFF) << std::hex << revision << " " << word;
            }
        }
    }
}

// In byte mode the address picks a half of the word: the even address is the high byte, the odd
// one the low byte. Starting from 0x1234, 0xAB at 0x0101 gives 0x12AB and at 0x0100 gives 0xAB34.
// No revision is chosen here, yet the rule of word 0x000C still holds.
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

    // Still 7 after the two failed reads: a refused address leaves the output alone.
    std::uint16_t v = 7;
    EXPECT_EQ(d.GetRegisterWord(0x4100, &v), 6);
    EXPECT_EQ(d.GetRegisterWord(0x0003, &v), 6);
    EXPECT_EQ(v, 7);
    // A word access needs an even address; in byte mode an odd one is the low half of its word.
    EXPECT_EQ(d.SetRegisterWord(0x0003, 1, false), 6);
    EXPECT_EQ(d.SetRegisterWord(0x4100, 1, true), 6);
    // The last byte of the image, the low half of word 0x40FE; one address further, 0x4100, is
    // refused.
    EXPECT_EQ(d.SetRegisterWord(0x40FF, 0x5A, true), 0);
    EXPECT_EQ(wordAt(d, 0x40FE), 0x005A);
}

// A word of every 256-byte stretch of the image, the last word among them, keeps what is written;
// words never written read as 0; a copy, made or assigned, stands alone.
TEST(GX29DataClass, EveryWordIsKeptAndCopiesStandAlone) {
    auto d = std::make_unique<GX29DataClass>();
    std::vector<std::uint32_t> written;
    // Takes 0x00F0, 0x01F0 and so on up to 0x40F0, none of which has a correction rule, so the
    // values come back as written.
    for (std::uint32_t a = 0x00F0; a < gx::kImageEnd; a += 0x100) {
        written.push_back(a);
    }
    written.push_back(gx::kImageEnd - 2);
    for (const std::uint32_t a : written) {
        // The address goes into the value, so two words mixed up in storage would show: 0x00F0
        // holds 0x0AAA, 0x01F0 holds 0x0BAA.
        ASSERT_EQ(d->SetRegisterWord(a, static_cast<std::uint16_t>(a ^ 0x0A5A), false), 0) << std::hex << a;
    }
    const auto copy = std::make_unique<GX29DataClass>(*d);
    auto assigned = std::make_unique<GX29DataClass>();
    *assigned = *d;
    // The original is overwritten after the copies were made; a copy that shared its storage would
    // now read 0x0001 as well.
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
    // first and words receive the lowest word address a parameter touches and the number of words
    // from there.
    std::uint32_t first = 0, words = 0, high = 1, low = 0;
    // 28: word 0x000C bits 3..0 and all of word 0x000A.
    ASSERT_EQ(d->SetParamInImage(28, 0, 0xABCDE, &first, &words), 0);
    EXPECT_EQ(wordAt(*d, 0x000C), 0x000A);
    EXPECT_EQ(wordAt(*d, 0x000A), 0xBCDE);
    EXPECT_EQ(first, 0x000Au);
    EXPECT_EQ(words, 2u);
    // 21 bits for a 20-bit parameter, and in the next line a high part where there is room for
    // none: both are refused with 7.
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
    // 0xAB goes to the high byte of 0x4074, then 0xCD to the low and 0xEF to the high byte of
    // 0x4076, which makes that word 0xEFCD.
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
    // 0x40000 has bit 18 set, one place above the 18 bits the high part can hold.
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
    // Parameter 35 is bits 5 and 4 of the word, and clearing them turns 0xFFFF into 0xFFCF.
    ASSERT_EQ(d->SetParamInImage(35, 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(wordAt(*d, 0x0018), 0xFFCF);
    EXPECT_EQ(d->GetParamFromImage(326, &high, &low), 5);
    EXPECT_EQ(d->SetParamInImage(326, 0, 0, nullptr, nullptr), 5);
}

// Revision 0x7123 has a table of its own; 0x9041 represents the common one. The rows show
// parameters whose place differs, such as 217 in word 0x070C or 0x0704, next to ones that stay,
// such as 84 at bit 13.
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
        // An undefined number has no definition, and reading its value or its information is
        // refused with 5.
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

// The parameter table of the common variant, number by number: word, top bit, width (b: byte
// stream).
const test_gx::ParamRow kCommonTable[] = {
    {0, 0x0000, 1, 2},          {1, 0x0000, 2, 1},          {2, 0x0000, 4, 1},
    {3, 0x0000, 6, 2},          {4, 0x0000, 9, 3},          {5, 0x0000, 10, 1},
    {6, 0x0000, 11, 1},         {7, 0x0002, 0, 1},          {8, 0x0002, 1, 1},
    {9, 0x0002, 2, 1},          {10, 0x0002, 3, 1},         {11, 0x0002, 4, 1},
    {12, 0x0002, 5, 1},         {13, 0x0004, 0, 1},         {14, 0x0004, 1, 1},
    {15, 0x0004, 2, 1},         {16, 0x0004, 3, 1},         {17, 0x0004, 5, 2},
    {18, 0x0004, 9, 4},         {19, 0x0006, 9, 10},        {20, 0x0008, 1, 2},
    {21, 0x0008, 2, 1},         {22, 0x0008, 4, 2},         {23, 0x0008, 6, 2},
    {24, 0x0008, 7, 1},         {25, 0x0008, 8, 1},         {26, 0x0008, 9, 1},
    {27, 0x0008, 10, 1},        {28, 0x000C, 3, 20},        {29, 0x0010, 9, 10},
    {30, 0x0012, 4, 5},         {31, 0x0012, 5, 1},         {32, 0x0012, 6, 1},
    {33, 0x0016, 15, 16},       {34, 0x0018, 3, 4},         {35, 0x0018, 5, 2},
    {36, 0x0018, 6, 1},         {37, 0x0018, 7, 1},         {38, 0x0018, 8, 1},
    {39, 0x001A, 1, 2},         {40, 0x001A, 3, 2},         {41, 0x001A, 4, 1},
    {42, 0x001A, 5, 1},         {43, 0x001E, 9, 26},        {44, 0x0022, 9, 26},
    {45, 0x0026, 15, 32},       {46, 0x0028, 5, 6},         {47, 0x002A, 1, 2},
    {48, 0x002A, 2, 1},         {49, 0x002A, 3, 1},         {50, 0x002A, 5, 2},
    {51, 0x002A, 6, 1},         {52, 0x002C, 7, 8},         {53, 0x002E, 7, 8},
    {54, 0x002E, 14, 7},        {55, 0x002E, 15, 1},        {56, 0x0032, 9, 26},
    {57, 0x0036, 15, 32},       {58, 0x003E, 1, 50},        {59, 0x0042, 7, 8},
    {60, 0x0054, 0, 1},         {61, 0x0054, 1, 1},         {62, 0x0054, 2, 1},
    {63, 0x005A, 0, 1},         {64, 0x005A, 1, 1},         {65, 0x005A, 2, 1},
    {66, 0x005A, 3, 1},         {67, 0x005A, 4, 1},         {68, 0x005A, 5, 1},
    {69, 0x005C, 9, 10},        {70, 0x0100, 2, 3},         {71, 0x0100, 3, 1},
    {72, 0x0102, 0, 1},         {73, 0x0102, 1, 1},         {74, 0x0102, 2, 1},
    {75, 0x0102, 3, 1},         {76, 0x0102, 4, 1},         {77, 0x0102, 5, 1},
    {78, 0x0102, 6, 1},         {79, 0x0102, 7, 1},         {80, 0x0102, 8, 1},
    {81, 0x0102, 9, 1},         {82, 0x0102, 10, 1},        {83, 0x0102, 11, 1},
    {84, 0x0102, 13, 1},        {85, 0x0102, 14, 1},        {86, 0x0102, 15, 1},
    {87, 0x0104, 0, 1},         {88, 0x0104, 1, 1},         {89, 0x0104, 2, 1},
    {90, 0x0104, 3, 1},         {91, 0x0104, 4, 1},         {92, 0x0104, 5, 1},
    {93, 0x0104, 6, 1},         {94, 0x0104, 7, 1},         {95, 0x0104, 8, 1},
    {96, 0x0104, 9, 1},         {97, 0x0104, 10, 1},        {98, 0x0104, 11, 1},
    {99, 0x0104, 13, 1},        {100, 0x0104, 14, 1},       {101, 0x0104, 15, 1},
    {102, 0x0106, 0, 1},        {103, 0x0106, 1, 1},        {104, 0x0106, 2, 1},
    {105, 0x0106, 3, 1},        {106, 0x0106, 4, 1},        {107, 0x0106, 5, 1},
    {108, 0x0106, 6, 1},        {109, 0x0106, 7, 1},        {110, 0x0106, 8, 1},
    {111, 0x0106, 9, 1},        {112, 0x0106, 10, 1},       {113, 0x0106, 11, 1},
    {114, 0x0106, 13, 1},       {115, 0x0106, 14, 1},       {116, 0x0106, 15, 1},
    {117, 0x0108, 0, 1},        {118, 0x0108, 1, 1},        {119, 0x0108, 2, 1},
    {120, 0x0108, 3, 1},        {121, 0x0108, 4, 1},        {122, 0x0108, 5, 1},
    {123, 0x0108, 6, 1},        {124, 0x0108, 7, 1},        {125, 0x0108, 8, 1},
    {126, 0x0108, 9, 1},        {127, 0x0108, 10, 1},       {128, 0x0108, 11, 1},
    {129, 0x0108, 13, 1},       {130, 0x0108, 14, 1},       {131, 0x0108, 15, 1},
    {132, 0x010A, 0, 1},        {133, 0x010A, 1, 1},        {134, 0x010A, 2, 1},
    {135, 0x010A, 3, 1},        {136, 0x010A, 4, 1},        {137, 0x010A, 5, 1},
    {138, 0x010A, 6, 1},        {139, 0x010A, 7, 1},        {140, 0x010A, 8, 1},
    {141, 0x010A, 9, 1},        {142, 0x010A, 10, 1},       {143, 0x010A, 11, 1},
    {144, 0x010A, 13, 1},       {145, 0x010A, 14, 1},       {146, 0x010A, 15, 1},
    {147, 0x010E, 0, 1},        {148, 0x010E, 1, 1},        {149, 0x010E, 2, 1},
    {150, 0x010E, 3, 1},        {151, 0x010E, 4, 1},        {152, 0x010E, 5, 1},
    {153, 0x010E, 6, 1},        {154, 0x010E, 7, 1},        {155, 0x010E, 8, 1},
    {156, 0x010E, 9, 1},        {157, 0x010E, 10, 1},       {158, 0x010E, 11, 1},
    {159, 0x010E, 13, 1},       {160, 0x010E, 14, 1},       {161, 0x010E, 15, 1},
    {162, 0x0110, 0, 1},        {163, 0x0110, 1, 1},        {164, 0x0110, 2, 1},
    {165, 0x0110, 3, 1},        {166, 0x0110, 4, 1},        {167, 0x0110, 5, 1},
    {168, 0x0110, 6, 1},        {169, 0x0110, 7, 1},        {170, 0x0110, 8, 1},
    {171, 0x0110, 9, 1},        {172, 0x0110, 10, 1},       {173, 0x0110, 11, 1},
    {174, 0x0110, 13, 1},       {175, 0x0110, 14, 1},       {176, 0x0110, 15, 1},
    {177, 0x0112, 0, 1},        {178, 0x0112, 1, 1},        {179, 0x0112, 2, 1},
    {180, 0x0112, 3, 1},        {181, 0x0112, 4, 1},        {182, 0x0112, 5, 1},
    {183, 0x0114, 0, 1},        {184, 0x0114, 1, 1},        {185, 0x0114, 2, 1},
    {186, 0x0114, 3, 1},        {187, 0x0118, 0, 1},        {188, 0x0118, 1, 1},
    {189, 0x0118, 2, 1},        {190, 0x0118, 3, 1},        {191, 0x0118, 4, 1},
    {192, 0x011A, 0, 1},        {193, 0x011A, 1, 1},        {194, 0x011A, 2, 1},
    {195, 0x011A, 3, 1},        {196, 0x0200, 0, 1},        {197, 0x0200, 1, 1},
    {198, 0x0200, 3, 1},        {199, 0x0202, 1, 2},        {200, 0x0202, 5, 4},
    {201, 0x0202, 12, 4},       {202, 0x0400, 1, 2},        {203, 0x0400, 3, 1},
    {204, 0x0402, 5, 6},        {205, 0x0402, 6, 1},        {206, 0x0404, 6, 7},
    {207, 0x0406, 13, 14},      {208, 0x0414, 7, 8},        {209, 0x0508, 13, 14},
    {210, 0x050A, 13, 14},      {211, 0x050C, 7, 8},        {212, 0x0700, 1, 2},
    {213, 0x0700, 5, 4},        {214, 0x0700, 7, 2},        {215, 0x0700, 8, 1},
    {216, 0x0702, 11, 12},      {217, 0x070C, 11, 12},      {218, 0x070E, 11, 12},
    {219, 0x0704, 2, 3},        {220, 0x0704, 4, 2},        {221, 0x0704, 5, 1},
    {222, 0x0706, 7, 8},        {223, 0x0708, 6, 7},        {224, 0x070A, 5, 6},
    {225, 0x070A, 9, 4},        {226, 0x0710, 13, 14},      {227, 0x0712, 11, 12},
    {228, 0x0716, 15, 32},      {229, 0x4000, 7, 8},        {230, 0x4002, 2, 3},
    {231, 0x4002, 4, 1},        {232, 0x4004, 0, 1},        {233, 0x4004, 1, 1},
    {234, 0x4004, 2, 1},        {235, 0x4004, 4, 2},        {236, 0x4004, 5, 1},
    {237, 0x4004, 6, 1},        {238, 0x4006, 0, 1},        {239, 0x4006, 1, 1},
    {240, 0x4006, 2, 1},        {241, 0x4006, 3, 1},        {242, 0x4006, 4, 1},
    {243, 0x4006, 5, 1},        {244, 0x4006, 6, 1},        {245, 0x4008, 15, 16},
    {246, 0x400A, 11, 12},      {247, 0x400C, 11, 12},      {248, 0x400E, 11, 12},
    {249, 0x4010, 10, 11},      {250, 0x4012, 10, 11},      {251, 0x4014, 10, 11},
    {252, 0x4016, 10, 11},      {253, 0x4018, 10, 11},      {254, 0x401A, 10, 11},
    {255, 0x401C, 10, 11},      {256, 0x401E, 15, 16},      {257, 0x4020, 15, 16},
    {258, 0x4022, 15, 16},      {259, 0x4024, 15, 16},      {260, 0x4026, 15, 16},
    {261, 0x4028, 15, 16},      {262, 0x402A, 15, 16},      {263, 0x402C, 15, 16},
    {264, 0x402E, 15, 16},      {265, 0x4030, 11, 12},      {266, 0x4032, 4, 5},
    {267, 0x4034, 15, 16},      {268, 0x4036, 15, 16},      {269, 0x4038, 4, 5},
    {270, 0x403E, 15, 32},      {271, 0x4040, 15, 16},      {272, 0x4048, 15, 16},
    {273, 0x404A, 15, 16},      {274, 0x404C, 15, 16},      {275, 0x404E, 15, 16},
    {276, 0x4050, 15, 16},      {277, 0x4052, 15, 16},      {278, 0x4054, 15, 16},
    {279, 0x4058, 15, 16},      {280, 0x405A, 15, 16},      {281, 0x405C, 15, 16},
    {282, 0x405E, 15, 16},      {283, 0x4060, 15, 16},      {284, 0x4062, 15, 16},
    {285, 0x4064, 15, 16},      {286, 0x4066, 15, 16},      {287, 0x4068, 15, 16},
    {288, 0x406A, 7, 8},        {289, 0x406A, 15, 8},       {290, 0x406C, 7, 8},
    {291, 0x406C, 15, 8},       {292, 0x406E, 7, 8},        {293, 0x406E, 15, 8},
    {294, 0x4070, 7, 8},        {295, 0x4070, 15, 8},       {296, 0x4072, 7, 8},
    {297, 0x4072, 15, 8},       {298, 0x4074, 7, 8},        {299, 0x4074, 15, 24, true},
    {300, 0x4078, 7, 16, true}, {301, 0x407A, 7, 8},        {302, 0x407E, 7, 8},
    {303, 0x4082, 7, 8},        {304, 0x4082, 15, 8},       {305, 0x408A, 7, 32, true},
    {306, 0x408E, 7, 32, true}, {307, 0x4092, 15, 8},       {308, 0x4094, 7, 16, true},
    {309, 0x4096, 7, 32, true}, {310, 0x409A, 7, 48, true}, {311, 0x40A0, 7, 16, true},
    {312, 0xE000, 15, 16},      {313, 0xE002, 15, 16},      {314, 0x000E, 15, 16},
    {315, 0x0202, 8, 3},        {316, 0x4006, 7, 1},        {317, 0x4006, 9, 2},
    {318, 0x0102, 12, 1},       {319, 0x0104, 12, 1},       {320, 0x0106, 12, 1},
    {321, 0x0108, 12, 1},       {322, 0x010A, 12, 1},       {323, 0x010E, 12, 1},
    {324, 0x0110, 12, 1},       {325, 0x0100, 4, 1},
};

// The common table walked whole under every known revision and a revision the library does not
// know; revision 0x7123 with its own differences: bits 4..11 of the seven status words one bit
// higher, parameters 201 and 217..225 elsewhere, 314..325 undefined.
TEST(GX29DataClass, ParameterTableOfEveryRevision) {
    // Starts from the common table; the steps below index it by parameter number, which works
    // because row n describes parameter n.
    std::vector<test_gx::ParamRow> rev7123(std::begin(kCommonTable), std::end(kCommonTable));
    for (std::uint32_t word = 0; word < 7; ++word) {
        // A status word has 15 parameters, the first word starting at 72, and bits 4..11 are the
        // fifth to the twelfth of them: 76..83 in word 0x0102, 166..173 in word 0x0110.
        for (std::uint32_t p = 76 + 15 * word; p <= 83 + 15 * word; ++p) {
            ++rev7123[p].msb;
        }
    }
    for (const test_gx::ParamRow& moved : {test_gx::ParamRow{201, 0x0202, 9, 4},
                                           {217, 0x0704, 11, 12},
                                           {218, 0x0706, 11, 12},
                                           {219, 0x0708, 2, 3},
                                           {220, 0x0708, 4, 2},
                                           {221, 0x0708, 5, 1},
                                           {222, 0x070A, 7, 8},
                                           {223, 0x070C, 6, 7},
                                           {224, 0x070E, 5, 6},
                                           {225, 0x070E, 9, 4}}) {
        rev7123[moved.param] = moved;
    }
    // Drops 314 to 325, which 0x7123 does not define; the expected table then ends at 313.
    rev7123.resize(314);
    for (const std::uint32_t revision : {0x9041u, 0x9121u, 0x1031u, 0x2051u, 0x8000u, 0x7123u}) {
        SCOPED_TRACE(testing::Message() << std::hex << "revision " << revision);
        GX29DataClass d;
        // The return code is not checked because 0x8000 gives 23 and falls back to 0x9041, and so
        // to the common table.
        d.UseRevision(revision);
        if (revision == 0x7123) {
            test_gx::expectParamTable(d, rev7123);
            for (std::uint32_t p = 314; p <= 325; ++p) {
                EXPECT_EQ(d.definition(p), nullptr) << p;
            }
        } else {
            test_gx::expectParamTable(d, kCommonTable);
        }
        EXPECT_EQ(d.definition(326), nullptr);
    }
}

// Over both variants: no two parameters share a bit, every defined word lies in a parameter
// block or is an identification word, and writing all ones reads back exactly the width's bits.
TEST(GX29DataClass, TablePropertiesInBothVariants) {
    for (const std::uint32_t revision : {0x9041u, 0x7123u}) {
        auto d = withRevision(revision);
        // Holds for each word the bits claimed so far by the parameters of this revision.
        std::vector<std::uint16_t> used(0x10000 / 2, 0);
        for (std::uint32_t p = 0; p < GX29Traits::kParamCount; ++p) {
            // 312 and 313 lie at 0xE000 and 0xE002, beyond the image that the walk below covers.
            if (d->definition(p) == nullptr || p == 312 || p == 313) {
                continue;
            }
            // In a fresh image the words that are not 0 are those this parameter has just set.
            GX29DataClass blank;
            blank.UseRevision(revision);
            const std::uint32_t width = blank.definition(p)->width;
            // For the 50 bits of parameter 58 this gives (1 << 18) - 1 = 0x3FFFF, above a low part
            // of 0xFFFFFFFF.
            const std::uint32_t high = width > 32 ? (1u << (width - 32)) - 1u : 0;
            // Widths from 32 up are handled apart, because shifting a 32-bit value by 32 is
            // undefined in C++.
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
                    // A block's size is counted in words of two bytes, so its end, itself outside,
                    // is first + 2 * words.
                    inBlock |= a >= b.first && a < b.first + 2 * b.words;
                }
                EXPECT_TRUE(inBlock) << "parameter " << p << " word " << std::hex << a;
                EXPECT_EQ(used[a / 2] & w, 0) << "parameter " << p << " word " << std::hex << a;
                used[a / 2] |= w;
                // The bits set over the words add up to the width when nothing was lost.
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
    // Before a revision is chosen the call gives 25 and still writes its output, turning the 1
    // into 0.
    EXPECT_EQ(d.GetUsedRevision(&r), 25);
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(d.UseRevision(0x7123), 0);
    EXPECT_EQ(d.definition(314), nullptr);
    for (const auto& [revision, result] :
         {std::pair{0x8000u, 23}, std::pair{0x0100u, 22}, std::pair{0x10000u, 22}}) {
        // Back to 0x7123 first, so that both the fallback to 0x9041 and the change to the common
        // table can be seen.
        EXPECT_EQ(d.UseRevision(0x7123), 0);
        EXPECT_EQ(d.UseRevision(revision), result);
        // A refused revision still leaves one in use, so this returns 0 and not 25.
        EXPECT_EQ(d.GetUsedRevision(&r), 0);
        EXPECT_EQ(r, 0x9041u);
        EXPECT_NE(d.definition(314), nullptr);  // the common table
    }
    for (const std::uint32_t known : GX29Traits::kKnownRevisions) {
        EXPECT_EQ(d.UseRevision(known), 0);
    }
    // The known revisions and their neighbours: 23 for a plausible one (0x7123..0xFFFF), else 22;
    // either leaves 0x9041 in use.
    const std::pair<std::uint32_t, int> revisions[] = {
        {0x7123, 0},  {0x9041, 0},  {0x9121, 0},  {0x1031, 0},  {0x2051, 0},   {0x7122, 22},
        {0x7124, 23}, {0x9040, 23}, {0x9042, 23}, {0x9120, 23}, {0x9122, 23},  {0x1030, 22},
        {0x1032, 22}, {0x2050, 22}, {0x2052, 22}, {0xFFFF, 23}, {0x10000, 22}, {0, 22},
    };
    for (const auto& [revision, result] : revisions) {
        GX29DataClass fresh;
        EXPECT_EQ(fresh.UseRevision(revision), result) << std::hex << revision;
        EXPECT_EQ(fresh.GetUsedRevision(&r), 0);
        EXPECT_EQ(r, result == 0 ? revision : 0x9041u) << std::hex << revision;
    }
}

TEST(GX29DataClass, EdsChecksumDynamicSetAndValues) {
    GX29DataClass d;
    // With an image of zeros the sum is 0, and 0 - 0x2F in 8 bits is 0xD1, stored in the high byte
    // of word 0x4092.
    EXPECT_EQ(d.CalculateEdsChecksum(), 0);
    EXPECT_EQ(d.word(0x4092), 0xD100);
    ASSERT_EQ(d.SetRegisterWord(0x406A, 0x0102, false), 0);
    ASSERT_EQ(d.SetRegisterWord(0x4090, 0x3000, false), 0);
    // The bytes 0x01, 0x02 and 0x30 sum to 0x33, and less 0x2F that is 0x04, so the word becomes
    // 0x0400. The 0xD1 stored before is not part of the sum.
    d.CalculateEdsChecksum();
    EXPECT_EQ(d.word(0x4092), ((0x01 + 0x02 + 0x30 - 0x2F) & 0xFF) << 8);

    // Parameters 7 and 6 (words 0x0002 and 0x0000), then 58 (four words down from 0x003E).
    ASSERT_EQ(d.UseRevision(0x9041), 0);
    EXPECT_EQ(d.AddDynamicParam(7), 0);
    EXPECT_EQ(d.AddDynamicParam(6), 0);
    // Parameter 8 shares word 0x0002 with parameter 7, so the set does not grow.
    EXPECT_EQ(d.AddDynamicParam(8), 0);
    std::uint32_t a = 0;
    std::vector<std::uint32_t> order;
    // Five calls over two words show the order: ascending whatever the order of adding, and back
    // to the lowest word after the highest.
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
    // A new object's values for the numbers 0 to 9; 10 is the first number refused with 5.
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
    // Changing value 6 from its default 17 to 18 marks a reconfiguration as pending, which the
    // change of value 4 above did not.
    EXPECT_EQ(d.SetConfigValue(6, 18), 0);
    EXPECT_EQ(d.internal(gx::kReconfigurationPending), 1);
    std::int32_t iv = 5;
    // A refused number sets the output to 0, here from 5.
    EXPECT_EQ(d.GetInternalValue(3, &iv), 5);
    EXPECT_EQ(iv, 0);
    // SetInternalValue and internal() number the same values: 2 is kSsiMode.
    EXPECT_EQ(d.SetInternalValue(2, 1), 0);
    EXPECT_EQ(d.internal(gx::kSsiMode), 1);
}

}  // namespace
