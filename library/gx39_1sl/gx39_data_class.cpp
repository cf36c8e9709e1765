/*
 * Describes the GX39 register map and keeps its words consistent. buildParamTable gives each
 * parameter number its word and bits, while correct adjusts a single word value in place and
 * reports whether it changed. A correction runs in a fixed order: the constant bits of the word,
 * then the rule for the operating mode held in the image, and the general limits only where that
 * mode has no rule for the word.
 */
#include "library/gx39_1sl/gx39_data_class.h"

#include "library/gx_family/gx_param_table.h"

namespace {

using TableWriter = gx::ParamTableWriter<GX39Traits::kParamCount>;

// Bits 0..15 of the seven status words, one parameter each.
constexpr std::uint32_t kStatusWords[] = {0x0102, 0x0104, 0x0106, 0x0108, 0x010A, 0x010E, 0x0110};

/// Bits 9..7 of word 0x0000.
std::uint32_t operatingMode(const GX39DataClass& data) {
    // For example, 0x0180 gives 3. The fixed pattern of word 0x0000 leaves these three bits out of
    // its mask and keeps them, so a correction never changes the mode.
    return (data.word(0x0000) >> 7) & 0x7u;
}

/// The fixed pattern of a word: true when `value` had to change.
bool fixedPattern(std::uint32_t address, std::uint16_t& value) {
    struct Pattern {
        std::uint32_t address;
        std::uint16_t mask;
        std::uint16_t must;
        std::uint16_t keep;  // bits kept when the pattern is put back
    };
    // The keep and must bits of a row do not overlap, so adding them acts as a bitwise or: 0x0040
    // at 0x0008 fails the mask test and becomes 0x0040 + 0x0811 = 0x0851. Bits in neither mask nor
    // keep do not trigger a change, but are dropped when one happens.
    static constexpr Pattern kPatterns[] = {
        {0x0000, 0xFC7F, 0x0825, 0x0380}, {0x0008, 0x081F, 0x0811, 0x07E0}, {0x0018, 0x0030, 0x0000, 0x01CF},
        {0x001A, 0x002C, 0x0000, 0x0013}, {0x0700, 0x0100, 0x0000, 0x00FF}, {0x400A, 0x0FFF, 0x0960, 0x0000},
        {0x400E, 0x0FFF, 0x0B40, 0x0000},
    };
    for (const Pattern& p : kPatterns) {
        if (p.address == address && (value & p.mask) != p.must) {
            value = static_cast<std::uint16_t>((value & p.keep) + p.must);
            return true;
        }
    }
    return false;
}

/// The rules by parameter 0; `covered` tells whether the word has one under this mode.
bool modeRule(std::uint32_t mode, std::uint32_t address, std::uint16_t& value, bool& covered) {
    auto fix = [&value](bool wrong, std::uint16_t fixed) {
        if (wrong) {
            value = fixed;
        }
        return wrong;
    };
    // Set before the switch because a word that already obeys its rule returns false, yet must
    // still count as covered; only addresses without a rule fall through to the reset at the end.
    covered = true;
    if (mode == gx39::kMode3) {
        switch (address) {
            case 0x0200:
                return fix((value & 0x0004) != 0, value & 0x000B);
            case 0x0202:
                return fix((value & 0x01C0) != 0, value & 0xFE3F);
            case 0x0700:
                return fix((value & 0x01C0) != 0, value & 0x003F);
            case 0x4006:
                // Only bit 2 (parameter 165) is free in this mode; 0x0004 becomes 0x00E5.
                return fix((value & 0x03FB) != 0x00E1, (value & 0x0004) != 0 ? 0x00E5 : 0x00E1);
            default:
                break;
        }
    } else {
        switch (address) {
            case 0x0700:
                // Keeps bits 5..2 (parameter 158) and forces the fields on either side. 0x0115
                // arrives here as 0x0015 after the fixed pattern, and leaves as 0x0014 + 0x00C0 =
                // 0x00D4.
                return fix((value & 0x01C3) != 0x00C0, static_cast<std::uint16_t>((value & 0x003C) + 0x00C0));
            case 0x4006:
                return fix((value & 0x0377) != 0x0061, static_cast<std::uint16_t>((value & 0x0088) + 0x0061));
            default:
                break;
        }
    }
    covered = false;
    return false;
}

}  // namespace

void GX39Traits::buildParamTable(std::uint32_t, std::span<gx::GxParamDef, kParamCount> table) {
    // Each field is its top bit and its width, so {9, 3} is bits 9..7. The leading number belongs
    // to the first field and the others count on from it: five fields from 1 make the next row
    // start at 6.
    TableWriter t(table);
    t.word(0, 0x0000, {{9, 3}});
    t.word(1, 0x0008, {{6, 2}, {7, 1}, {8, 1}, {9, 1}, {10, 1}});
    t.word(6, 0x000C, {{3, 20}});
    t.word(7, 0x000E, {{15, 16}});
    t.word(8, 0x0010, {{9, 10}});
    t.word(9, 0x0012, {{4, 5}, {5, 1}, {6, 1}});
    t.word(12, 0x0016, {{15, 16}});
    t.word(13, 0x0018, {{3, 4}, {6, 1}, {7, 1}, {8, 1}});
    t.word(17, 0x001A, {{1, 2}});
    t.word(18, 0x001E, {{9, 26}});
    t.word(19, 0x0022, {{9, 26}});
    t.word(20, 0x0026, {{15, 32}});
    t.word(21, 0x0028, {{5, 6}});
    t.word(22, 0x0042, {{7, 8}});
    t.word(23, 0x0054, {{0, 1}});
    t.word(24, 0x0100, {{2, 3}, {3, 1}, {4, 1}});
    // Seven words of 16 bits take 27 to 138, which is why the next row starts at 139. Bit 3 of
    // 0x0106, the third word, is 27 + 32 + 3 = 62.
    std::uint32_t p = 27;
    for (const std::uint32_t address : kStatusWords) {
        for (std::uint8_t bit = 0; bit < 16; ++bit) {
            t.word(p++, address, {{bit, 1}});
        }
    }
    t.word(139, 0x0112, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}});
    t.word(145, 0x0114, {{0, 1}, {1, 1}, {2, 1}, {3, 1}});
    t.word(149, 0x0200, {{0, 1}, {1, 1}, {3, 1}});
    t.word(152, 0x0202, {{1, 2}, {5, 4}, {12, 4}});
    t.run(155, 0x0508, 2, {13, 14});
    t.word(157, 0x0700, {{1, 2}, {5, 4}, {7, 2}});
    t.word(160, 0x0708, {{6, 7}});
    t.run(161, 0x070C, 2, {11, 12});
    t.word(163, 0x4000, {{7, 8}});
    t.word(164, 0x4002, {{2, 3}});
    t.word(165, 0x4006, {{2, 1}, {3, 1}, {7, 1}});
    t.word(168, 0x4008, {{15, 16}});
    t.word(169, 0x400C, {{11, 12}});
    t.run(170, 0x4010, 7, {10, 11});
    t.run(177, 0x401E, 9, {15, 16});
    t.word(186, 0x4030, {{11, 12}});
    t.word(187, 0x4032, {{4, 5}});
    t.word(188, 0x4034, {{15, 16}});
    t.word(189, 0x403E, {{15, 32}});
    t.word(190, 0x4048, {{15, 16}});
    t.run(191, 0x404E, 4, {15, 16});
    t.word(195, 0x4058, {{15, 16}});
    t.run(196, 0x405E, 6, {15, 16});
    t.word(202, 0x4094, {{15, 16}});
    t.word(203, 0x4096, {{7, 32, true}});
    t.word(204, 0x409A, {{7, 48, true}});
    t.word(205, 0x40A0, {{7, 16, true}});
    t.run(206, gx::kChipIdWord, 2, {15, 16});
}

gx::Correction GX39Traits::correct(const GX39DataClass& data, std::uint32_t address, std::uint16_t& value) {
    bool changed = fixedPattern(address, value);
    bool covered = false;
    // modeRule stands left of the || so that it runs even when the pattern already changed the
    // value; the other way round, its rule and covered would be skipped. The same holds for
    // limitValue below.
    changed = modeRule(operatingMode(data), address, value, covered) || changed;
    if (!covered) {
        changed = gx::limitValue(address, value, false) || changed;
    }
    return changed ? gx::Correction::kCorrected : gx::Correction::kNone;
}
