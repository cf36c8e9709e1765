#include "library/gx39_1sl/gx39_data_class.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<GX39DataClass> inUse() {
    auto d = std::make_unique<GX39DataClass>();
    EXPECT_EQ(d->UseRevision(0x1031), 0);
    return d;
}

std::uint16_t wordAt(const GX39DataClass& d, std::uint32_t address) {
    std::uint16_t v = 0xDEAD;
    EXPECT_EQ(d.GetRegisterWord(address, &v), 0);
    return v;
}

// Word 0x0000 with parameter 0 (bits 9..7) = 3 and the fixed pattern kept.
constexpr std::uint16_t kMode3Word0 = 0x0825 | (3u << 7);

TEST(GX39DataClass, CorrectionRules) {
    struct Case {
        bool mode3;
        std::uint32_t address;
        std::uint16_t value;
        int result;
        std::uint16_t stored;
    };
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
        auto d = inUse();
        if (c.mode3) {
            ASSERT_EQ(d->SetRegisterWord(0x0000, kMode3Word0, false), 0);
        }
        EXPECT_EQ(d->SetRegisterWord(c.address, c.value, false), c.result)
            << std::hex << c.address << " " << c.value;
        EXPECT_EQ(wordAt(*d, c.address), c.stored) << std::hex << c.address << " " << c.value;
        EXPECT_EQ(d->correctedFlags()[c.address / 2], c.result == 21 ? 1 : 0) << std::hex << c.address;
    }
}

TEST(GX39DataClass, ByteModePairsTheBytes) {
    auto d = inUse();
    ASSERT_EQ(d->SetRegisterWord(0x0100, 0x5555, false), 0);
    EXPECT_EQ(d->SetRegisterWord(0x0100, 0x12, true), 0);
    EXPECT_EQ(wordAt(*d, 0x0100), 0x5555);
    EXPECT_EQ(d->SetRegisterWord(0x0101, 0x34, true), 0);
    EXPECT_EQ(wordAt(*d, 0x0100), 0x1234);
    // An odd address with nothing pending: high byte 0.
    EXPECT_EQ(d->SetRegisterWord(0x0103, 0x56, true), 0);
    EXPECT_EQ(wordAt(*d, 0x0102), 0x0056);
    // The committed word goes through the rules.
    EXPECT_EQ(d->SetRegisterWord(0x0000, 0x00, true), 0);
    EXPECT_EQ(d->SetRegisterWord(0x0001, 0x00, true), 21);
    EXPECT_EQ(wordAt(*d, 0x0000), 0x0825);
    // Addresses.
    EXPECT_EQ(d->SetRegisterWord(0x0003, 1, false), 6);
    EXPECT_EQ(d->SetRegisterWord(0x4100, 1, true), 6);
    std::uint16_t v = 7;
    EXPECT_EQ(d->GetRegisterWord(0x4100, &v), 6);
    EXPECT_EQ(v, 7);
}

TEST(GX39DataClass, RevisionsAndConfiguration) {
    struct Case {
        std::uint32_t revision;
        int result;
    };
    for (const Case c : {Case{0x1031, 0},
                         {0x1032, 23},
                         {0x2051, 23},
                         {0xFFFF, 23},
                         {0x1030, 22},
                         {0x0100, 22},
                         {0x10000, 22}}) {
        GX39DataClass d;
        std::uint32_t r = 9;
        EXPECT_EQ(d.GetUsedRevision(&r), 25);
        EXPECT_EQ(r, 0u);
        EXPECT_EQ(d.UseRevision(c.revision), c.result) << std::hex << c.revision;
        EXPECT_EQ(d.GetUsedRevision(&r), 0);
        EXPECT_EQ(r, 0x1031u);
    }
    GX39DataClass d;
    const std::uint32_t defaults[] = {1000000, 0, 0, 0, 0, 4, 17, 124, 0};
    for (std::uint32_t i = 0; i < 9; ++i) {
        std::uint32_t v = 0;
        EXPECT_EQ(d.GetConfigValue(i, &v), 0);
        EXPECT_EQ(v, defaults[i]) << i;
    }
    std::uint32_t v = 3;
    EXPECT_EQ(d.SetConfigValue(9, 1), 5);
    EXPECT_EQ(d.GetConfigValue(9, &v), 5);
    EXPECT_EQ(v, 0u);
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
        const std::uint32_t start = def.msb == 15 ? 1 : 0;
        for (std::uint32_t s = start; s < start + def.width / 8u; ++s) {
            bits[def.address + 2 * (s / 2)] |= static_cast<std::uint16_t>(s % 2 == 0 ? 0x00FF : 0xFF00);
        }
        return bits;
    }
    std::uint32_t address = def.address;
    int bit = def.msb;
    for (std::uint32_t n = 0; n < def.width; ++n) {
        bits[address] |= static_cast<std::uint16_t>(1u << bit);
        if (--bit < 0) {
            bit = 15;
            address -= 2;
        }
    }
    return bits;
}

TEST(GX39DataClass, ParameterDefinitions) {
    auto d = inUse();
    std::map<std::uint32_t, std::uint16_t> taken;
    for (std::uint32_t p = 0; p < GX39Traits::kParamCount; ++p) {
        const gx::GxParamDef* def = d->definition(p);
        ASSERT_NE(def, nullptr) << p;
        for (const auto& [address, bits] : bitsOf(*def)) {
            EXPECT_EQ(taken[address] & bits, 0) << "parameter " << p << " word " << std::hex << address;
            taken[address] |= bits;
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
    EXPECT_EQ(d->definition(208), nullptr);
    std::uint32_t low = 0;
    EXPECT_EQ(d->GetParamFromImage(208, nullptr, &low), 5);
    EXPECT_EQ(d->GetParamInfo(18, &low, nullptr), 0);
    EXPECT_EQ(low, 0x001Cu);
}

TEST(GX39DataClass, ParametersRoundTrip) {
    for (std::uint32_t p = 0; p < 206; ++p) {
        auto d = inUse();
        const gx::GxParamDef* def = d->definition(p);
        const std::uint64_t all = def->width >= 64 ? ~0ull : (1ull << def->width) - 1;
        const std::uint64_t value = 0xA5C3'96E1'5A3C'691Eull & all;
        ASSERT_EQ(d->SetParamInImage(p, static_cast<std::uint32_t>(value >> 32),
                                     static_cast<std::uint32_t>(value), nullptr, nullptr),
                  0)
            << p;
        bool corrected = false;
        for (const auto& [address, bits] : bitsOf(*def)) {
            corrected = corrected || (address < gx::kImageEnd && d->correctedFlags()[address / 2] != 0);
        }
        if (corrected) {
            continue;  // a rule of the word holds the bits (word 0x0700, 0x4006 ...)
        }
        std::uint32_t high = 0;
        std::uint32_t low = 0;
        EXPECT_EQ(d->GetParamFromImage(p, &high, &low), 0);
        EXPECT_EQ((std::uint64_t{high} << 32) | low, value) << p;
    }
}

}  // namespace
