/*
 * Checks the register image behind GX39DataClass: which word values it keeps or corrects, how
 * single bytes pair into words, how revisions and configuration values are accepted, and where
 * each parameter's bits lie. Most tests take an object from inUse(), write through SetRegisterWord
 * or SetParamInImage, and then compare the result code, the stored word and the corrected flag.
 * Word 0x0000 matters to the order of calls: its bits 9..7 select which rules hold for several
 * other words, so a test sets it before it writes those. The parameter tests compare the
 * definitions with a table written out by number and with bit masks worked out by bitsOf.
 */
#include "library/gx39_1sl/gx39_data_class.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "library/gx_family/gx_param_rows.h"

namespace {

// Gives an object with revision 0x1031 already chosen. The check is an EXPECT because the fatal
// ASSERT macros only work in functions that return void.
std::unique_ptr<GX39DataClass> inUse() {
    auto d = std::make_unique<GX39DataClass>();
    EXPECT_EQ(d->UseRevision(0x1031), 0);
    return d;
}

std::uint16_t wordAt(const GX39DataClass& d, std::uint32_t address) {
    // The odd start value shows up in the comparison if the read fails without writing its output.
    std::uint16_t v = 0xDEAD;
    EXPECT_EQ(d.GetRegisterWord(address, &v), 0);
    return v;
}

// Word 0x0000 with parameter 0 (bits 9..7) = 3 and the fixed pattern kept.
constexpr std::uint16_t kMode3Word0 = 0x0825 | (3u << 7);

// Each row writes one word and states the result, the value left in the image and, through the
// result, the flag: 21 means the value was changed and stored, not refused.
TEST(GX39DataClass, CorrectionRules) {
    struct Case {
        bool mode3;
        std::uint32_t address;
        std::uint16_t value;
        int result;
        std::uint16_t stored;
    };
    // The stored values show which bits are fixed. For word 0x0000, writing 0 gives 0x0825 and
    // writing 0xFFFF gives 0x0BA5; they differ in 0x0380, so only bits 9..7 are free and the
    // others are forced. 0x0BA5 itself already fits and returns 0.
    const Case cases[] = {
        // The fixed patterns.
        {false, 0x0000, 0x0000, 21, 0x0825},
        {false, 0x0000, 0x0BA5, 0, 0x0BA5},
        {false, 0x0000, 0xFFFF, 21, 0x0BA5},
        {false, 0x0008, 0x0000, 21, 0x0811},
        {false, 0x0008, 0x0FE1, 21, 0x0FF1},
        {false, 0x0008, 0x0FF1, 0, 0x0FF1},
        {false, 0x0018, 0x0137, 21, 0x0107},
        {false, 0x001A, 0x003F, 21, 0x0013},
        {false, 0x001A, 0x0013, 0, 0x0013},
        {false, 0x400A, 0x1234, 21, 0x0960},
        {false, 0x400A, 0xF960, 21, 0x0960},  // the pattern holds; the value rule cuts bits 12..15
        {false, 0x400E, 0x0000, 21, 0x0B40},
        // By parameter 0 other than 3.
        {false, 0x0700, 0x00C0, 0, 0x00C0},
        {false, 0x0700, 0x01FF, 21, 0x00FC},
        {false, 0x4006, 0x0000, 21, 0x0061},
        {false, 0x4006, 0x00E9, 0, 0x00E9},  // bits 7 and 3 are free
        {false, 0x4006, 0x008D, 21, 0x00E9},
        {false, 0x0200, 0x0005, 21, 0x0001},  // the value rule
        {false, 0x0202, 0x01C0, 0, 0x01C0},
        // By parameter 0 = 3.
        {true, 0x0200, 0x0005, 21, 0x0001},
        {true, 0x0200, 0x00F3, 0, 0x00F3},
        {true, 0x0202, 0x01C5, 21, 0x0005},
        {true, 0x0202, 0xF03F, 0, 0xF03F},
        {true, 0x0700, 0x00C0, 21, 0x0000},
        {true, 0x0700, 0x01FF, 21, 0x003F},
        {true, 0x4006, 0x0000, 21, 0x00E1},
        {true, 0x4006, 0x0004, 21, 0x00E5},
        {true, 0x4006, 0x00E5, 0, 0x00E5},
        // The other words' value rules.
        {false, 0x000C, 0x0013, 21, 0x0003},
        {false, 0x001E, 0x0400, 21, 0x0000},
        {false, 0x070E, 0x1000, 21, 0x0000},
        {false, 0x0704, 0x1FFF, 0, 0x1FFF},
        {false, 0x4018, 0x0800, 21, 0x0000},
        {false, 0x4038, 0x0021, 21, 0x0001},
        {false, 0x0400, 0x0004, 21, 0x0000},
        {false, 0x0100, 0xFFFF, 0, 0xFFFF},
    };
    for (const Case& c : cases) {
        // A new object for each row keeps the selection and flags of one row from reaching the
        // next.
        auto d = inUse();
        if (c.mode3) {
            // Writes 0x0825 | 0x0180 = 0x09A5. It must return 0, or the rows for selection 3 would
            // run under another selection, so a failure ends the test.
            ASSERT_EQ(d->SetRegisterWord(0x0000, kMode3Word0, false), 0);
        }
        EXPECT_EQ(d->SetRegisterWord(c.address, c.value, false), c.result)
            << std::hex << c.address << " " << c.value;
        EXPECT_EQ(wordAt(*d, c.address), c.stored) << std::hex << c.address << " " << c.value;
        // One flag stands for one word, hence the halved address: 0x4006 is looked up at index
        // 0x2003.
        EXPECT_EQ(d->correctedFlags()[c.address / 2], c.result == 21 ? 1 : 0) << std::hex << c.address;
    }
}

// The value rules GX39 takes from GX29 walked word by word under both kinds of operating selection,
// with a value that breaks the rule and the largest one that keeps it (word 0x0200 under selection
// 3 has its own rule); every word no rule names takes any value.
TEST(GX39DataClass, ValueRulesWordByWordAndTheWordsWithoutRules) {
    // A group of words that share one limit. Words that need more than a single largest value are
    // listed in `patterned` instead.
    struct Rule {
        std::vector<std::uint32_t> words;
        std::uint16_t corrected;  // what 0xFFFF becomes; it is also the largest value kept
    };
    // A rule is tried from both sides: 0xFFFF written to 0x000C must come back as 0x000F with
    // result 21, then 0x000F must be kept with result 0. In 0xFFFB only bit 2 is cleared, so there
    // the rule is a forbidden bit and not an upper bound on the bits.
    const Rule valueRules[] = {
        {{0x000C}, 0x000F},
        {{0x001E, 0x0022}, 0x03FF},
        {{0x0200, 0x0400}, 0xFFFB},
        {{0x070C, 0x070E}, 0x0FFF},
        {{0x400C, 0x4012, 0x4016, 0x401A, 0x401C, 0x4030}, 0x0FFF},
        {{0x4010, 0x4014, 0x4018}, 0x07FF},
        {{0x4032, 0x4038}, 0x001F},
    };
    // Words with a fixed pattern or a rule by the operating selection.
    const std::set<std::uint32_t> patterned = {0x0000, 0x0008, 0x0018, 0x001A, 0x0202,
                                               0x0700, 0x400A, 0x400E, 0x4006};
    for (const bool mode3 : {false, true}) {
        SCOPED_TRACE(mode3 ? "selection 3" : "selection 0");
        auto d = inUse();
        if (mode3) {
            ASSERT_EQ(d->SetRegisterWord(0x0000, kMode3Word0, false), 0);
        }
        // Collects the words that have a rule, starting with the patterned ones, so that the last
        // loop can treat what is left as free.
        std::set<std::uint32_t> named = patterned;
        for (const Rule& rule : valueRules) {
            for (const std::uint32_t word : rule.words) {
                named.insert(word);
                // The word is already in `named` at this point, so skipping it here does not make
                // the last loop take it for a word without a rule.
                if (mode3 && word == 0x0200) {
                    continue;
                }
                EXPECT_EQ(d->SetRegisterWord(word, 0xFFFF, false), 21) << std::hex << word;
                EXPECT_EQ(wordAt(*d, word), rule.corrected) << std::hex << word;
                EXPECT_EQ(d->correctedFlags()[word / 2], 1) << std::hex << word;
                // Writing the corrected value again must also clear the flag: it tells about the
                // latest write to the word and does not stay set from the earlier correction.
                EXPECT_EQ(d->SetRegisterWord(word, rule.corrected, false), 0) << std::hex << word;
                EXPECT_EQ(d->correctedFlags()[word / 2], 0) << std::hex << word;
            }
        }
        // Addresses count bytes, so a step of 2 visits each word once. Word 0x0000 is among the
        // patterned ones and is skipped, which keeps the selection unchanged during the walk.
        for (std::uint32_t word = 0; word < gx::kImageEnd; word += 2) {
            if (named.count(word) == 0) {
                // The ASSERT forms end the test at the first word that fails, instead of reporting
                // one failure after another across the whole image.
                ASSERT_EQ(d->SetRegisterWord(word, 0xFFFF, false), 0) << std::hex << word;
                ASSERT_EQ(wordAt(*d, word), 0xFFFF) << std::hex << word;
            }
        }
    }
}

// In byte mode the even address carries the high byte and the odd address the low byte. The even
// write is only held; the odd write joins both and commits the word.
TEST(GX39DataClass, ByteModePairsTheBytes) {
    auto d = inUse();
    ASSERT_EQ(d->SetRegisterWord(0x0100, 0x5555, false), 0);
    // The held 0x12 must not show yet, so the word still reads 0x5555; with 0x34 at the odd
    // address it becomes 0x1234.
    EXPECT_EQ(d->SetRegisterWord(0x0100, 0x12, true), 0);
    EXPECT_EQ(wordAt(*d, 0x0100), 0x5555);
    EXPECT_EQ(d->SetRegisterWord(0x0101, 0x34, true), 0);
    EXPECT_EQ(wordAt(*d, 0x0100), 0x1234);
    // An odd address with nothing pending: high byte 0.
    EXPECT_EQ(d->SetRegisterWord(0x0103, 0x56, true), 0);
    // The 0x12 from before was used up by the commit at 0x0101. Had it still been held, this word
    // would read 0x1256.
    EXPECT_EQ(wordAt(*d, 0x0102), 0x0056);
    // The committed word goes through the rules.
    EXPECT_EQ(d->SetRegisterWord(0x0000, 0x00, true), 0);
    // The first half returned 0 because no rule is applied until the word is complete. Here the
    // joined 0x0000 meets the fixed pattern, giving 21 and 0x0825.
    EXPECT_EQ(d->SetRegisterWord(0x0001, 0x00, true), 21);
    EXPECT_EQ(wordAt(*d, 0x0000), 0x0825);
    // Addresses.
    EXPECT_EQ(d->SetRegisterWord(0x0003, 1, false), 6);
    EXPECT_EQ(d->SetRegisterWord(0x4100, 1, true), 6);
    std::uint16_t v = 7;
    EXPECT_EQ(d->GetRegisterWord(0x4100, &v), 6);
    // A refused word read leaves the caller's variable alone, unlike GetUsedRevision and
    // GetConfigValue, which write 0 when they fail.
    EXPECT_EQ(v, 7);
}

TEST(GX39DataClass, RevisionsAndConfiguration) {
    struct Case {
        std::uint32_t revision;
        int result;
    };
    // Three outcomes: 0 for 0x1031, 23 for a revision the library does not know, 22 for one it
    // does not support. The last row needs more than 16 bits; cut down to 16 it would be 0.
    for (const Case c : {Case{0x1031, 0},
                         {0x1032, 23},
                         {0x2051, 23},
                         {0xFFFF, 23},
                         {0x1030, 22},
                         {0x0100, 22},
                         {0x10000, 22}}) {
        GX39DataClass d;
        std::uint32_t r = 9;
        // Until UseRevision is called the answer is 25, and the 9 put in beforehand is overwritten
        // with 0.
        EXPECT_EQ(d.GetUsedRevision(&r), 25);
        EXPECT_EQ(r, 0u);
        EXPECT_EQ(d.UseRevision(c.revision), c.result) << std::hex << c.revision;
        EXPECT_EQ(d.GetUsedRevision(&r), 0);
        // The object ends up with 0x1031 whatever was asked for, also after 22 and 23. The caller
        // learns of the mismatch from the result of UseRevision alone.
        EXPECT_EQ(r, 0x1031u);
    }
    // No revision is chosen on this object, so configuration values can be read and set before
    // UseRevision.
    GX39DataClass d;
    const std::uint32_t defaults[] = {1000000, 0, 0, 0, 0, 4, 17, 124, 0};
    for (std::uint32_t i = 0; i < 9; ++i) {
        std::uint32_t v = 0;
        EXPECT_EQ(d.GetConfigValue(i, &v), 0);
        EXPECT_EQ(v, defaults[i]) << i;
    }
    std::uint32_t v = 3;
    // Nine values exist, numbered 0 to 8, so 9 is the first number refused. The failed read sets
    // its output to 0.
    EXPECT_EQ(d.SetConfigValue(9, 1), 5);
    EXPECT_EQ(d.GetConfigValue(9, &v), 5);
    EXPECT_EQ(v, 0u);
    // Clears the flag by hand so that the next checks see only what the writes do: value 4 leaves
    // it at 0, value 6 raises it.
    d.SetInternalValue(gx::kReconfigurationPending, 0);
    EXPECT_EQ(d.SetConfigValue(4, 2), 0);
    EXPECT_EQ(d.internal(gx::kReconfigurationPending), 0);
    EXPECT_EQ(d.SetConfigValue(6, 20), 0);
    EXPECT_EQ(d.internal(gx::kReconfigurationPending), 1);
}

// The bits of every word a parameter occupies, from its definition: bit fields run from bit
// `msb` of their word down and on from bit 15 of the words below; byte streams take the low byte,
// then the high byte, of the words from their address up (from the high byte for msb 15).
std::map<std::uint32_t, std::uint16_t> bitsOf(const gx::GxParamDef& def) {
    std::map<std::uint32_t, std::uint16_t> bits;
    if (def.kind == gx::kParamByteStream) {
        // Counts in bytes, where an even s is the low byte and an odd s the high byte of word s /
        // 2. A top bit of 15 therefore starts one byte further on.
        const std::uint32_t start = def.msb == 15 ? 1 : 0;
        for (std::uint32_t s = start; s < start + def.width / 8u; ++s) {
            // Parameter 203, 32 bits at 0x4096 from bit 7, takes s = 0 to 3: both bytes of 0x4096,
            // then both of 0x4098. Streams thus grow upward, while bit fields grow downward.
            bits[def.address + 2 * (s / 2)] |= static_cast<std::uint16_t>(s % 2 == 0 ? 0x00FF : 0xFF00);
        }
        return bits;
    }
    std::uint32_t address = def.address;
    int bit = def.msb;
    for (std::uint32_t n = 0; n < def.width; ++n) {
        bits[address] |= static_cast<std::uint16_t>(1u << bit);
        // Parameter 6, 20 bits from bit 3 of 0x000C, takes bits 3..0 there and, after this step,
        // all 16 bits of 0x000A.
        if (--bit < 0) {
            bit = 15;
            address -= 2;
        }
    }
    return bits;
}

TEST(GX39DataClass, ParameterDefinitions) {
    auto d = inUse();
    // Gathers the bits already claimed in each word, so that two parameters laid over the same bit
    // are found. In word 0x0008 parameters 1 to 5 add up to 0x07E0 without an overlap.
    std::map<std::uint32_t, std::uint16_t> taken;
    for (std::uint32_t p = 0; p < GX39Traits::kParamCount; ++p) {
        const gx::GxParamDef* def = d->definition(p);
        ASSERT_NE(def, nullptr) << p;
        for (const auto& [address, bits] : bitsOf(*def)) {
            // The overlap check has to come before the bits are added, or every parameter would
            // collide with itself.
            EXPECT_EQ(taken[address] & bits, 0) << "parameter " << p << " word " << std::hex << address;
            taken[address] |= bits;
            // The chip id and revision words are accepted on their own, next to the words inside
            // kParamBlocks. A block's length is in words, so it is doubled to compare addresses.
            bool inBlock = address == gx::kChipIdWord || address == gx::kRevisionWord;
            for (const gx::GxBlock& b : gx::kParamBlocks) {
                inBlock = inBlock || (address >= b.first && address < b.first + 2 * b.words);
            }
            EXPECT_TRUE(inBlock) << "parameter " << p << " word " << std::hex << address;
        }
    }
    struct Spot {
        std::uint32_t param;
        std::uint32_t address;
        std::uint16_t bits;
    };
    // Samples that fit in one word, with masks worked out by hand: parameter 0 is three bits from
    // bit 9, so 0x0380; parameter 138 is bit 15 alone, so 0x8000.
    for (const Spot s : {Spot{26, 0x0100, 0x0010},
                         {27, 0x0102, 0x0001},
                         {138, 0x0110, 0x8000},
                         {0, 0x0000, 0x0380},
                         {16, 0x0018, 0x0100},
                         {22, 0x0042, 0x00FF},
                         {202, 0x4094, 0xFFFF},
                         {207, 0xE002, 0xFFFF}}) {
        const auto bits = bitsOf(*d->definition(s.param));
        ASSERT_EQ(bits.size(), 1u) << s.param;
        EXPECT_EQ(bits.begin()->first, s.address) << s.param;
        EXPECT_EQ(bits.begin()->second, s.bits) << s.param;
    }
    // Numbers run from 0 to 207. For 208 there is no definition and reading gives 5.
    EXPECT_EQ(d->definition(208), nullptr);
    std::uint32_t low = 0;
    EXPECT_EQ(d->GetParamFromImage(208, nullptr, &low), 5);
    // Parameter 18 is defined at 0x001E with 10 of its 26 bits there and 16 in the word below. The
    // address reported is that lower word, 0x001C, not the one in the definition.
    EXPECT_EQ(d->GetParamInfo(18, &low, nullptr), 0);
    EXPECT_EQ(low, 0x001Cu);
}

// The parameter table, number by number: word, top bit, width (b: byte stream).
const test_gx::ParamRow kTable[] = {
    {0, 0x0000, 9, 3},          {1, 0x0008, 6, 2},          {2, 0x0008, 7, 1},     {3, 0x0008, 8, 1},
    {4, 0x0008, 9, 1},          {5, 0x0008, 10, 1},         {6, 0x000C, 3, 20},    {7, 0x000E, 15, 16},
    {8, 0x0010, 9, 10},         {9, 0x0012, 4, 5},          {10, 0x0012, 5, 1},    {11, 0x0012, 6, 1},
    {12, 0x0016, 15, 16},       {13, 0x0018, 3, 4},         {14, 0x0018, 6, 1},    {15, 0x0018, 7, 1},
    {16, 0x0018, 8, 1},         {17, 0x001A, 1, 2},         {18, 0x001E, 9, 26},   {19, 0x0022, 9, 26},
    {20, 0x0026, 15, 32},       {21, 0x0028, 5, 6},         {22, 0x0042, 7, 8},    {23, 0x0054, 0, 1},
    {24, 0x0100, 2, 3},         {25, 0x0100, 3, 1},         {26, 0x0100, 4, 1},    {27, 0x0102, 0, 1},
    {28, 0x0102, 1, 1},         {29, 0x0102, 2, 1},         {30, 0x0102, 3, 1},    {31, 0x0102, 4, 1},
    {32, 0x0102, 5, 1},         {33, 0x0102, 6, 1},         {34, 0x0102, 7, 1},    {35, 0x0102, 8, 1},
    {36, 0x0102, 9, 1},         {37, 0x0102, 10, 1},        {38, 0x0102, 11, 1},   {39, 0x0102, 12, 1},
    {40, 0x0102, 13, 1},        {41, 0x0102, 14, 1},        {42, 0x0102, 15, 1},   {43, 0x0104, 0, 1},
    {44, 0x0104, 1, 1},         {45, 0x0104, 2, 1},         {46, 0x0104, 3, 1},    {47, 0x0104, 4, 1},
    {48, 0x0104, 5, 1},         {49, 0x0104, 6, 1},         {50, 0x0104, 7, 1},    {51, 0x0104, 8, 1},
    {52, 0x0104, 9, 1},         {53, 0x0104, 10, 1},        {54, 0x0104, 11, 1},   {55, 0x0104, 12, 1},
    {56, 0x0104, 13, 1},        {57, 0x0104, 14, 1},        {58, 0x0104, 15, 1},   {59, 0x0106, 0, 1},
    {60, 0x0106, 1, 1},         {61, 0x0106, 2, 1},         {62, 0x0106, 3, 1},    {63, 0x0106, 4, 1},
    {64, 0x0106, 5, 1},         {65, 0x0106, 6, 1},         {66, 0x0106, 7, 1},    {67, 0x0106, 8, 1},
    {68, 0x0106, 9, 1},         {69, 0x0106, 10, 1},        {70, 0x0106, 11, 1},   {71, 0x0106, 12, 1},
    {72, 0x0106, 13, 1},        {73, 0x0106, 14, 1},        {74, 0x0106, 15, 1},   {75, 0x0108, 0, 1},
    {76, 0x0108, 1, 1},         {77, 0x0108, 2, 1},         {78, 0x0108, 3, 1},    {79, 0x0108, 4, 1},
    {80, 0x0108, 5, 1},         {81, 0x0108, 6, 1},         {82, 0x0108, 7, 1},    {83, 0x0108, 8, 1},
    {84, 0x0108, 9, 1},         {85, 0x0108, 10, 1},        {86, 0x0108, 11, 1},   {87, 0x0108, 12, 1},
    {88, 0x0108, 13, 1},        {89, 0x0108, 14, 1},        {90, 0x0108, 15, 1},   {91, 0x010A, 0, 1},
    {92, 0x010A, 1, 1},         {93, 0x010A, 2, 1},         {94, 0x010A, 3, 1},    {95, 0x010A, 4, 1},
    {96, 0x010A, 5, 1},         {97, 0x010A, 6, 1},         {98, 0x010A, 7, 1},    {99, 0x010A, 8, 1},
    {100, 0x010A, 9, 1},        {101, 0x010A, 10, 1},       {102, 0x010A, 11, 1},  {103, 0x010A, 12, 1},
    {104, 0x010A, 13, 1},       {105, 0x010A, 14, 1},       {106, 0x010A, 15, 1},  {107, 0x010E, 0, 1},
    {108, 0x010E, 1, 1},        {109, 0x010E, 2, 1},        {110, 0x010E, 3, 1},   {111, 0x010E, 4, 1},
    {112, 0x010E, 5, 1},        {113, 0x010E, 6, 1},        {114, 0x010E, 7, 1},   {115, 0x010E, 8, 1},
    {116, 0x010E, 9, 1},        {117, 0x010E, 10, 1},       {118, 0x010E, 11, 1},  {119, 0x010E, 12, 1},
    {120, 0x010E, 13, 1},       {121, 0x010E, 14, 1},       {122, 0x010E, 15, 1},  {123, 0x0110, 0, 1},
    {124, 0x0110, 1, 1},        {125, 0x0110, 2, 1},        {126, 0x0110, 3, 1},   {127, 0x0110, 4, 1},
    {128, 0x0110, 5, 1},        {129, 0x0110, 6, 1},        {130, 0x0110, 7, 1},   {131, 0x0110, 8, 1},
    {132, 0x0110, 9, 1},        {133, 0x0110, 10, 1},       {134, 0x0110, 11, 1},  {135, 0x0110, 12, 1},
    {136, 0x0110, 13, 1},       {137, 0x0110, 14, 1},       {138, 0x0110, 15, 1},  {139, 0x0112, 0, 1},
    {140, 0x0112, 1, 1},        {141, 0x0112, 2, 1},        {142, 0x0112, 3, 1},   {143, 0x0112, 4, 1},
    {144, 0x0112, 5, 1},        {145, 0x0114, 0, 1},        {146, 0x0114, 1, 1},   {147, 0x0114, 2, 1},
    {148, 0x0114, 3, 1},        {149, 0x0200, 0, 1},        {150, 0x0200, 1, 1},   {151, 0x0200, 3, 1},
    {152, 0x0202, 1, 2},        {153, 0x0202, 5, 4},        {154, 0x0202, 12, 4},  {155, 0x0508, 13, 14},
    {156, 0x050A, 13, 14},      {157, 0x0700, 1, 2},        {158, 0x0700, 5, 4},   {159, 0x0700, 7, 2},
    {160, 0x0708, 6, 7},        {161, 0x070C, 11, 12},      {162, 0x070E, 11, 12}, {163, 0x4000, 7, 8},
    {164, 0x4002, 2, 3},        {165, 0x4006, 2, 1},        {166, 0x4006, 3, 1},   {167, 0x4006, 7, 1},
    {168, 0x4008, 15, 16},      {169, 0x400C, 11, 12},      {170, 0x4010, 10, 11}, {171, 0x4012, 10, 11},
    {172, 0x4014, 10, 11},      {173, 0x4016, 10, 11},      {174, 0x4018, 10, 11}, {175, 0x401A, 10, 11},
    {176, 0x401C, 10, 11},      {177, 0x401E, 15, 16},      {178, 0x4020, 15, 16}, {179, 0x4022, 15, 16},
    {180, 0x4024, 15, 16},      {181, 0x4026, 15, 16},      {182, 0x4028, 15, 16}, {183, 0x402A, 15, 16},
    {184, 0x402C, 15, 16},      {185, 0x402E, 15, 16},      {186, 0x4030, 11, 12}, {187, 0x4032, 4, 5},
    {188, 0x4034, 15, 16},      {189, 0x403E, 15, 32},      {190, 0x4048, 15, 16}, {191, 0x404E, 15, 16},
    {192, 0x4050, 15, 16},      {193, 0x4052, 15, 16},      {194, 0x4054, 15, 16}, {195, 0x4058, 15, 16},
    {196, 0x405E, 15, 16},      {197, 0x4060, 15, 16},      {198, 0x4062, 15, 16}, {199, 0x4064, 15, 16},
    {200, 0x4066, 15, 16},      {201, 0x4068, 15, 16},      {202, 0x4094, 15, 16}, {203, 0x4096, 7, 32, true},
    {204, 0x409A, 7, 48, true}, {205, 0x40A0, 7, 16, true}, {206, 0xE000, 15, 16}, {207, 0xE002, 15, 16},
};

// The table walked whole, as built with the object and again for the revision in use.
TEST(GX39DataClass, ParameterTableWalkedWhole) {
    // Compares the lengths first, so a parameter added to the traits without a row here is
    // noticed.
    ASSERT_EQ(std::size(kTable), GX39Traits::kParamCount);
    // No revision is chosen on this object, so the definitions must already be complete after
    // construction.
    GX39DataClass fresh;
    test_gx::expectParamTable(fresh, kTable);
    // The temporary pointer lives until the end of the full expression, so the object outlasts the
    // call.
    test_gx::expectParamTable(*inUse(), kTable);
}

TEST(GX39DataClass, ParametersRoundTrip) {
    // Stops before 206 and 207, whose words 0xE000 and 0xE002 lie beyond the register image.
    for (std::uint32_t p = 0; p < 206; ++p) {
        // Starts anew for each parameter, since one written earlier, parameter 0 above all, could
        // change the rules for the next.
        auto d = inUse();
        const gx::GxParamDef* def = d->definition(p);
        // Shifting a 64-bit value by 64 is undefined, so full width is handled apart. A width of 3
        // gives the mask 7.
        const std::uint64_t all = def->width >= 64 ? ~0ull : (1ull << def->width) - 1;
        const std::uint64_t value = 0xA5C3'96E1'5A3C'691Eull & all;
        // The value travels as two 32-bit halves, high first. For the 48 bits of parameter 204
        // these are 0x96E1 and 0x5A3C691E.
        ASSERT_EQ(d->SetParamInImage(p, static_cast<std::uint32_t>(value >> 32),
                                     static_cast<std::uint32_t>(value), nullptr, nullptr),
                  0)
            << p;
        bool corrected = false;
        // Looks at each word the parameter touches, as a correction in one of them is enough to
        // make the value read back differ from the value written.
        for (const auto& [address, bits] : bitsOf(*def)) {
            corrected = corrected || (address < gx::kImageEnd && d->correctedFlags()[address / 2] != 0);
        }
        if (corrected) {
            continue;  // a rule of the word holds the bits (word 0x0700, 0x4006 ...)
        }
        std::uint32_t high = 0;
        std::uint32_t low = 0;
        EXPECT_EQ(d->GetParamFromImage(p, &high, &low), 0);
        // The high half is widened before the shift, because shifting a 32-bit value by 32 is
        // undefined.
        EXPECT_EQ((std::uint64_t{high} << 32) | low, value) << p;
    }
}

}  // namespace
