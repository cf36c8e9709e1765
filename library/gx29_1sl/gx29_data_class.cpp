/*
 * Lays out where each of the 326 GX29 parameters sits in the register words and corrects single
 * word values. The common layout is written through a table writer over the caller's span, then
 * patched for revision 0x7123; the patch alters entries in place, so it has to come second and run
 * once. Both steps share kStatusWords, whose order fixes parameters 72..176 and 318..324. The
 * correction keeps no state: it takes the revision from the data object, changes the value in
 * place and returns how it was corrected.
 */
#include "library/gx29_1sl/gx29_data_class.h"

#include <initializer_list>

#include "library/gx_family/gx_param_table.h"

namespace {

using gx::GxParamDef;

using TableWriter = gx::ParamTableWriter<GX29Traits::kParamCount>;

// The seven status words whose fields repeat: bits 0..11, 13, 14 and 15.
constexpr std::initializer_list<std::uint32_t> kStatusWords = {0x0102, 0x0104, 0x0106, 0x0108,
                                                               0x010A, 0x010E, 0x0110};

// Each entry gives the first parameter number, the word address and one {msb, length} pair per
// parameter: in word 0x0000, {6, 2} is parameter 3 in bits 5..6. The numbers run on from call to
// call, so 0..325 are each defined once. Other sources hold some of them as constants, so none may
// shift.
void buildCommon(TableWriter& t) {
    t.word(0, 0x0000, {{1, 2}, {2, 1}, {4, 1}, {6, 2}, {9, 3}, {10, 1}, {11, 1}});
    t.word(7, 0x0002, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}});
    t.word(13, 0x0004, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {5, 2}, {9, 4}});
    t.word(19, 0x0006, {{9, 10}});
    t.word(20, 0x0008, {{1, 2}, {2, 1}, {4, 2}, {6, 2}, {7, 1}, {8, 1}, {9, 1}, {10, 1}});
    t.word(28, 0x000C, {{3, 20}});
    t.word(29, 0x0010, {{9, 10}});
    t.word(30, 0x0012, {{4, 5}, {5, 1}, {6, 1}});
    t.word(33, 0x0016, {{15, 16}});
    // Parameter 38, bit 8 here, is the SSI mode flag; ssiModeWord() looks up this word through it.
    t.word(34, 0x0018, {{3, 4}, {5, 2}, {6, 1}, {7, 1}, {8, 1}});
    t.word(39, 0x001A, {{1, 2}, {3, 2}, {4, 1}, {5, 1}});
    // A length above msb + 1 runs on past the word: 10 bits here and 16 more, so parameter 44
    // starts at 0x0022.
    t.word(43, 0x001E, {{9, 26}});
    t.word(44, 0x0022, {{9, 26}});
    t.word(45, 0x0026, {{15, 32}});
    t.word(46, 0x0028, {{5, 6}});
    t.word(47, 0x002A, {{1, 2}, {2, 1}, {3, 1}, {5, 2}, {6, 1}});
    t.word(52, 0x002C, {{7, 8}});
    t.word(53, 0x002E, {{7, 8}, {14, 7}, {15, 1}});
    t.word(56, 0x0032, {{9, 26}});
    t.word(57, 0x0036, {{15, 32}});
    t.word(58, 0x003E, {{1, 50}});
    t.word(59, 0x0042, {{7, 8}});
    t.word(60, 0x0054, {{0, 1}, {1, 1}, {2, 1}});
    t.word(63, 0x005A, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}});
    t.word(69, 0x005C, {{9, 10}});
    t.word(70, 0x0100, {{2, 3}, {3, 1}});
    // Seven words of 15 fields take 7 * 15 = 105 numbers, 72..176. Bit 12 is left out here and
    // follows as 318..324.
    t.words(72, kStatusWords,
            {{0, 1},
             {1, 1},
             {2, 1},
             {3, 1},
             {4, 1},
             {5, 1},
             {6, 1},
             {7, 1},
             {8, 1},
             {9, 1},
             {10, 1},
             {11, 1},
             {13, 1},
             {14, 1},
             {15, 1}});
    t.word(177, 0x0112, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}});
    t.word(183, 0x0114, {{0, 1}, {1, 1}, {2, 1}, {3, 1}});
    t.word(187, 0x0118, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}});
    t.word(192, 0x011A, {{0, 1}, {1, 1}, {2, 1}, {3, 1}});
    t.word(196, 0x0200, {{0, 1}, {1, 1}, {3, 1}});
    t.word(199, 0x0202, {{1, 2}, {5, 4}, {12, 4}});
    t.word(202, 0x0400, {{1, 2}, {3, 1}});
    t.word(204, 0x0402, {{5, 6}, {6, 1}});
    t.word(206, 0x0404, {{6, 7}});
    t.word(207, 0x0406, {{13, 14}});
    t.word(208, 0x0414, {{7, 8}});
    t.run(209, 0x0508, 2, {13, 14});
    t.word(211, 0x050C, {{7, 8}});
    t.word(212, 0x0700, {{1, 2}, {5, 4}, {7, 2}, {8, 1}});
    t.word(216, 0x0702, {{11, 12}});
    t.run(217, 0x070C, 2, {11, 12});
    t.word(219, 0x0704, {{2, 3}, {4, 2}, {5, 1}});
    t.word(222, 0x0706, {{7, 8}});
    t.word(223, 0x0708, {{6, 7}});
    t.word(224, 0x070A, {{5, 6}, {9, 4}});
    t.word(226, 0x0710, {{13, 14}});
    t.word(227, 0x0712, {{11, 12}});
    t.word(228, 0x0716, {{15, 32}});
    t.word(229, 0x4000, {{7, 8}});
    t.word(230, 0x4002, {{2, 3}, {4, 1}});
    t.word(232, 0x4004, {{0, 1}, {1, 1}, {2, 1}, {4, 2}, {5, 1}, {6, 1}});
    t.word(238, 0x4006, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}});
    t.word(245, 0x4008, {{15, 16}});
    t.run(246, 0x400A, 3, {11, 12});
    t.run(249, 0x4010, 7, {10, 11});
    t.run(256, 0x401E, 9, {15, 16});
    t.word(265, 0x4030, {{11, 12}});
    t.word(266, 0x4032, {{4, 5}});
    t.run(267, 0x4034, 2, {15, 16});
    t.word(269, 0x4038, {{4, 5}});
    t.word(270, 0x403E, {{15, 32}});
    t.word(271, 0x4040, {{15, 16}});
    t.run(272, 0x4048, 7, {15, 16});
    t.run(279, 0x4058, 9, {15, 16});
    t.words(288, {0x406A, 0x406C, 0x406E, 0x4070, 0x4072}, {{7, 8}, {15, 8}});
    t.word(298, 0x4074, {{7, 8}, {15, 24, true}});
    t.word(300, 0x4078, {{7, 16, true}});
    t.word(301, 0x407A, {{7, 8}});
    t.word(302, 0x407E, {{7, 8}});
    t.word(303, 0x4082, {{7, 8}, {15, 8}});
    t.word(305, 0x408A, {{7, 32, true}});
    t.word(306, 0x408E, {{7, 32, true}});
    t.word(307, 0x4092, {{15, 8}});
    t.word(308, 0x4094, {{7, 16, true}});
    t.word(309, 0x4096, {{7, 32, true}});
    t.word(310, 0x409A, {{7, 48, true}});
    t.word(311, 0x40A0, {{7, 16, true}});
    t.run(312, gx::kChipIdWord, 2, {15, 16});
    // The numbers from here on are the ones revision 0x7123 lacks, kept in one range so that a
    // single undefine removes them.
    t.word(314, 0x000E, {{15, 16}});
    t.word(315, 0x0202, {{8, 3}});
    t.word(316, 0x4006, {{7, 1}, {9, 2}});
    t.words(318, kStatusWords, {{12, 1}});
    t.word(325, 0x0100, {{4, 1}});
}

// Revision 0x7123: bits 4..11 of the status words lie one bit higher, a few fields of words
// 0x0202 and 0x0704..0x070E move, and parameters 314..325 do not exist.
void apply7123(TableWriter& t) {
    for (std::uint32_t w = 0; w < kStatusWords.size(); ++w) {
        // Fields 4..11 of each word, 91..98 for w = 1. Bit 11 moves to bit 12, which is free once
        // 318..324 are undefined.
        for (std::uint32_t p = 72 + 15 * w + 4; p <= 72 + 15 * w + 11; ++p) {
            ++t[p].msb;
        }
    }
    // Moves parameter 201 from bits 9..12 to bits 6..9, partly over the place of 315, which is
    // undefined below.
    t[201].msb = 9;
    // 217..225 are all rewritten, because their words trade places: 217 takes 0x0704 from 219,
    // which goes to 0x0708.
    t.word(217, 0x0704, {{11, 12}});
    t.word(218, 0x0706, {{11, 12}});
    t.word(219, 0x0708, {{2, 3}, {4, 2}, {5, 1}});
    t.word(222, 0x070A, {{7, 8}});
    t.word(223, 0x070C, {{6, 7}});
    t.word(224, 0x070E, {{5, 6}, {9, 4}});
    t.undefine(314, 325);
}

}  // namespace

void GX29Traits::buildParamTable(std::uint32_t revision, std::span<gx::GxParamDef, kParamCount> table) {
    TableWriter t(table);
    buildCommon(t);
    if (revision == kRevision7123) {
        apply7123(t);
    }
}

gx::Correction GX29Traits::correct(const GX29DataClass& data, std::uint32_t address, std::uint16_t& value) {
    const std::uint32_t revision = data.revision();
    bool changed = false;
    switch (address) {
        case 0x0000:
            // Bit 3 belongs to no parameter and is cleared: 0x000B becomes 0x0003. The test must
            // come before the value is overwritten.
            changed = (value & 0x0008) != 0;
            value = static_cast<std::uint16_t>(value & ~0x0008u);
            break;
        case 0x0008:
            // These revisions need bit 11 set, which no parameter covers: 0x0400 becomes 0x0C00.
            // The early return is needed because the common one below cannot give
            // kCorrectedUnflagged.
            if ((revision == 0x9121 || revision == 0x1031 || revision == 0x2051) && (value & 0x0800) == 0) {
                value = static_cast<std::uint16_t>(value | 0x0800);
                return gx::Correction::kCorrectedUnflagged;
            }
            break;
        default:
            changed = gx::limitValue(address, value, revision == kRevision7123);
            break;
    }
    return changed ? gx::Correction::kCorrected : gx::Correction::kNone;
}
