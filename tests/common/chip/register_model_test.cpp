/*
 * Exercises a register map and the fields laid over it, where a field spreads the bits of one
 * value over parts of 8-bit registers and gathers them again. FieldCase describes a field once;
 * makeDyn and makeBase turn it into a run-time field and a fixed-array field, and checkField holds
 * both to the same expectations through their common base. RecordingContainer replaces the map
 * where the number and order of accesses matter, since the map shows only the final contents.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "common/chip/parameter_base.h"
#include "common/chip/parameter_dyn.h"
#include "common/chip/register_map.h"

namespace {

using Map = chip::RegisterMap<unsigned char, unsigned char>;
using Field = chip::Parameter<unsigned char, unsigned long long, unsigned char>;
using DynField = chip::Parameter_dyn<unsigned char, unsigned long long, unsigned char>;
using RegArea = chip::RegisterArea<unsigned char, unsigned char>;
using DynArea = chip::ParameterArea<unsigned char, unsigned char>;
using BaseArea = chip::ParameterArea_base<unsigned char, unsigned char, 8u>;
using BaseField = chip::Parameter_base<unsigned char, unsigned long long, unsigned char, 8u, BaseArea>;
using Masked = chip::RegisterMaskedValue<unsigned char>;

TEST(RegisterMap, ReadingAnAbsentRegisterNeitherFailsNorAddsIt) {
    Map map;
    // The lookups differ for an absent register: getRegisterValue gives 0 and leaves the map
    // empty, at throws in its const and non-const forms, and operator[] creates the entry.
    EXPECT_EQ(map.getRegisterValue(0x10), 0);
    EXPECT_TRUE(map.empty());
    EXPECT_THROW(static_cast<void>(map.at(0x10)), std::out_of_range);
    EXPECT_THROW(static_cast<void>(std::as_const(map).at(0x10)), std::out_of_range);
    map.setRegisterValue(0x10, 0x5A);
    EXPECT_EQ(map.at(0x10), 0x5A);
    EXPECT_EQ(map[0x11], 0);  // operator[] adds with 0
    EXPECT_EQ(map.size(), 2u);
}

TEST(RegisterMap, InsertNeverReplacesAnExistingRegister) {
    Map map;
    map.setRegisterValue(1, 0x11);
    EXPECT_FALSE(map.insert({1, 0xEE}).second);
    map.insert(map.cend(), {1, 0xEE});
    Map other;
    other.setRegisterValue(1, 0xEE);
    other.setRegisterValue(2, 0x22);
    // The range holds one known and one new address: register 1 keeps 0x11 and only register 2 is
    // added.
    map.insert(other.begin(), other.end());
    EXPECT_EQ(map.registers(), (std::map<unsigned char, unsigned char>{{1, 0x11}, {2, 0x22}}));
}

TEST(RegisterMap, MaskedWritesChangeOnlyMaskedBits) {
    Map map;
    map.setRegisterValue(7, 0x50);
    // Bits outside the mask stay: (0x50 & 0xF0) | (0xAB & 0x0F) = 0x5B.
    map.setRegisterValue(7, 0xAB, 0x0F);
    EXPECT_EQ(map.at(7), 0x5B);
    // Masked takes the value first and the mask second, so this clears the high nibble and turns
    // 0x5B into 0x0B.
    map.setRegisterValue(7, Masked(0x00, 0xF0));
    EXPECT_EQ(map.at(7), 0x0B);
    map.setRegisterValue(9, 0xFF, 0x81);  // absent register counts as 0 and is created
    EXPECT_EQ(map.at(9), 0x81);
}

TEST(RegisterMap, CopiesAndMovesCarryTheTimestamp) {
    Map map;
    map.setTimestamp(42).setRegisterValue(3, 4);
    Map copy(map);
    EXPECT_EQ(copy, map);
    Map moved(std::move(copy));
    EXPECT_EQ(moved.getTimestamp(), 42u);
    EXPECT_EQ(moved.at(3), 4);
    Map assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned, map);
}

// One field definition, built both as a run-time field and as a constant field.
struct FieldCase {
    std::string name;
    // The value bit the walk starts from. It may be above or below lastBit, which sets the
    // direction of the walk.
    std::uint32_t firstBit;
    std::uint32_t lastBit;
    // Listed in the order in which they take up the value's bits, not by address.
    std::vector<RegArea> areas;
    unsigned long long value;
    std::map<unsigned char, Masked> expected;  // bits and mask per register
    // Differs from value when the field does not cover all of the value's bits.
    unsigned long long readBack;
};

DynField makeDyn(const FieldCase& c) {
    // Both ends are included, so 15 to 0 and 0 to 15 both give 16 bits. The smaller end is
    // subtracted from the larger because the unsigned difference would wrap otherwise.
    return DynField(c.name, c.firstBit > c.lastBit ? c.firstBit - c.lastBit + 1 : c.lastBit - c.firstBit + 1,
                    {DynArea{c.firstBit, c.lastBit, c.areas}});
}

BaseField makeBase(const FieldCase& c) {
    BaseArea area{c.firstBit, c.lastBit, static_cast<std::uint32_t>(c.areas.size()), {}};
    // The fixed array has eight entries, so a case may list at most eight areas; the 64-bit case
    // uses all of them.
    for (std::size_t i = 0; i < c.areas.size(); ++i) {
        area.registerAreas[i] = c.areas[i];
    }
    return BaseField(c.name, 0, 0, area);
}

std::vector<FieldCase> fieldCases() {
    // Each row pairs value bits with register bits one by one. For three bits in the middle, value
    // bits 2 to 0 land on register bits 5 to 3, so 0b101 becomes 0x28 under mask 0x38. In the
    // polynomial row, value bits 7 to 1 land on bits 6 to 0: 0x43 >> 1 = 0x21, and the uncovered
    // bit 0 makes the value read back as 0x42.
    return {
        {"word over two registers, high byte first",
         15,
         0,
         {{14, 7, 0}, {15, 7, 0}},
         0x1234,
         {{14, {0x12, 0xFF}}, {15, {0x34, 0xFF}}},
         0x1234},
        {"three bits in the middle of a register",
         2,
         0,
         {{0x20, 5, 3}},
         0b101,
         {{0x20, {0x28, 0x38}}},
         0b101},
        {"value bits above the field are dropped",
         2,
         0,
         {{0x20, 5, 3}},
         0xFFFA,
         {{0x20, {0x10, 0x38}}},
         0b010},
        {"single bit", 0, 0, {{0xC0, 7, 7}}, 1, {{0xC0, {0x80, 0x80}}}, 1},
        {"polynomial without its constant term", 7, 1, {{0xC1, 6, 0}}, 0x43, {{0xC1, {0x21, 0x7F}}}, 0x42},
        {"64-bit value, most significant byte at the highest address",
         63,
         0,
         {{7, 7, 0}, {6, 7, 0}, {5, 7, 0}, {4, 7, 0}, {3, 7, 0}, {2, 7, 0}, {1, 7, 0}, {0, 7, 0}},
         0x0123456789ABCDEFull,
         {{7, {0x01, 0xFF}},
          {6, {0x23, 0xFF}},
          {5, {0x45, 0xFF}},
          {4, {0x67, 0xFF}},
          {3, {0x89, 0xFF}},
          {2, {0xAB, 0xFF}},
          {1, {0xCD, 0xFF}},
          {0, {0xEF, 0xFF}}},
         0x0123456789ABCDEFull},
        {"upward walk reverses nothing", 0, 7, {{0x30, 0, 7}}, 0xA5, {{0x30, {0xA5, 0xFF}}}, 0xA5},
        {"field split across a nibble of two registers",
         7,
         0,
         {{0x40, 3, 0}, {0x41, 7, 4}},
         0x9C,
         {{0x40, {0x09, 0x0F}}, {0x41, {0xC0, 0xF0}}},
         0x9C},
        // Register bits beyond the value area are left alone instead of walking past bit 0.
        {"register area longer than the value area",
         7,
         4,
         {{0x50, 7, 0}},
         0xAF,
         {{0x50, {0xA0, 0xF0}}},
         0xA0},
    };
}

void checkField(const Field& field, const FieldCase& c) {
    SCOPED_TRACE(c.name);
    // The map starts empty and absent registers count as 0, so after the write each register holds
    // just its masked bits and can be compared with masked.value.
    Map map;
    map.setParameter(field, c.value);
    std::map<unsigned char, unsigned char> expectedRegisters;
    std::vector<unsigned char> expectedAddresses;
    for (const auto& [address, masked] : c.expected) {
        expectedRegisters[address] = masked.value;
    }
    // The addresses are taken from the areas and not from c.expected, which is sorted by address;
    // the 64-bit case runs from 7 down to 0.
    for (const RegArea& a : c.areas) {
        expectedAddresses.push_back(a.address);
    }
    EXPECT_EQ(map.registers(), expectedRegisters);
    EXPECT_EQ(map.getParameter(field), c.readBack);
    EXPECT_EQ(field.getMaskedRegistersForValue(c.value), c.expected);
    EXPECT_EQ(field.getValueFromRegisters(map.registers()), c.readBack);
    EXPECT_EQ(field.getRegisterAddresses(), expectedAddresses);
    EXPECT_EQ(field.getLabel(), c.name);

    // Other bits of the field's registers keep their values.
    Map full;
    for (const auto& [address, masked] : c.expected) {
        full.setRegisterValue(address, 0xFF);
    }
    // Writing 0 over all ones clears exactly the bits the field owns, so the complement of the
    // mask remains: mask 0x38 leaves 0xC7.
    full.setParameter(field, 0);
    for (const auto& [address, masked] : c.expected) {
        // The ~ operator works on int and sets the upper bits, so the result is cut back to a byte
        // before it is compared.
        EXPECT_EQ(full.at(address), static_cast<unsigned char>(~masked.mask)) << int(address);
    }
}

TEST(RegisterField, PlacesValueBitsOntoRegisterAreas) {
    for (const FieldCase& c : fieldCases()) {
        checkField(makeDyn(c), c);
        checkField(makeBase(c), c);
    }
}

TEST(RegisterField, MissingRegisterFailsOnPlainMapsButReadsZeroFromAnImage) {
    // Uses the first row of the table, the word over registers 14 and 15, so that row has to keep
    // its place.
    const FieldCase c = fieldCases()[0];
    const DynField dyn = makeDyn(c);
    const BaseField base = makeBase(c);
    // The casts give both pointers one type, which the braced list needs.
    for (const Field* field : {static_cast<const Field*>(&dyn), static_cast<const Field*>(&base)}) {
        EXPECT_THROW(static_cast<void>(field->getValueFromRegisters({{14, 0x12}})), std::out_of_range);
        Map image;
        image.setRegisterValue(14, 0x12);
        // Register 14 supplies the high byte 0x12 and the absent register 15 reads as 0.
        EXPECT_EQ(field->getFromRegisterContainer(image), 0x1200u);
    }
}

TEST(RegisterField, RegisterNamedTwice) {
    // The same register in two areas: listed twice, written twice, and the later area's masked
    // entry replaces the earlier one.
    const DynField field("twice", 8, {DynArea{7, 0, {{0x10, 7, 4}, {0x10, 3, 0}}}});
    EXPECT_EQ(field.getRegisterAddresses(), (std::vector<unsigned char>{0x10, 0x10}));
    // The first area yields 0xA0 under 0xF0 and the second 0x05 under 0x0F. They share one map
    // key, so only the second is left.
    EXPECT_EQ(field.getMaskedRegistersForValue(0xA5),
              (std::map<unsigned char, Masked>{{0x10, {0x05, 0x0F}}}));
    Map map;
    // Here the two masked writes follow each other on the same register, so both nibbles arrive
    // and the full 0xA5 can be read back.
    map.setParameter(field, 0xA5);
    EXPECT_EQ(map.at(0x10), 0xA5);
    EXPECT_EQ(map.getParameter(field), 0xA5u);
}

// A container that records each access, to pin one masked write per register area, in order.
class RecordingContainer : public chip::RegisterInterface<unsigned char, unsigned char> {
public:
    using RegisterInterface::setRegisterValue;
    void setRegisterValue(const unsigned char& address, unsigned char value) override {
        writes.emplace_back(address, value);
        values[address] = value;
    }
    unsigned char getRegisterValue(const unsigned char& address) const override {
        // Reads are logged even for absent registers, which return 0 as they do in the map.
        reads.push_back(address);
        const auto it = values.find(address);
        return it == values.end() ? 0 : it->second;
    }
    std::vector<std::pair<unsigned char, unsigned char>> writes;
    // Mutable because reads are recorded from a const method.
    mutable std::vector<unsigned char> reads;
    std::map<unsigned char, unsigned char> values;
};

TEST(RegisterField, OneMaskedWriteAndOneReadPerRegisterArea) {
    const DynField field("word", 16, {DynArea{15, 0, {{14, 7, 0}, {15, 7, 0}}}});
    RecordingContainer container;
    // Register 14 starts as all ones, so the recorded 0x12 shows that a write under a full mask
    // leaves none of the old bits.
    container.values = {{14, 0xFF}, {15, 0x00}};
    field.setInRegisterContainer(container, 0x1234);
    EXPECT_EQ(container.writes,
              (std::vector<std::pair<unsigned char, unsigned char>>{{14, 0x12}, {15, 0x34}}));
    // Cleared so that reads made during the masked writes do not count towards the read check.
    container.reads.clear();
    EXPECT_EQ(field.getFromRegisterContainer(container), 0x1234u);
    EXPECT_EQ(container.reads, (std::vector<unsigned char>{14, 15}));
}

// Constant fields are complete before any code runs.
constinit const BaseField kConstantField("CONST", 3, 4, BaseArea{15, 0, 2, {{{14, 7, 0}, {15, 7, 0}}}});

TEST(RegisterField, ConstantFieldKeepsDefaultsAndCapsItsAreaCount) {
    EXPECT_EQ(kConstantField.getDefaultValue(), 3u);
    EXPECT_EQ(kConstantField.getResetValue(), 4u);
    EXPECT_EQ(kConstantField.getRegisterAddresses(), (std::vector<unsigned char>{14, 15}));
    // A count beyond the fixed array never reads past it.
    const BaseField overCounted("OVER", 0, 0, BaseArea{7, 0, 1000, {{{3, 7, 0}}}});
    EXPECT_EQ(overCounted.getRegisterAddresses().size(), 8u);
    // With no areas the field keeps its stated bit length but has no register to place bits in, so
    // the masked result is empty.
    const DynField dyn("DYN", 16, {});
    EXPECT_EQ(dyn.getDefaultValue(), 0u);
    EXPECT_EQ(dyn.getResetValue(), 0u);
    EXPECT_EQ(dyn.getBitLength(), 16u);
    EXPECT_EQ(dyn.getMaskedRegistersForValue(0xFFFF).size(), 0u);
}

}  // namespace
