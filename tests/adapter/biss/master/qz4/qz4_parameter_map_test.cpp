/*
 * Checks the table of the QZ4's register fields: which bits setParameter fills for a field and
 * what getParameter makes of them. The value tests work on register maps in memory, so no master,
 * chip or bus takes part, and the tests share no state. They cover byte order, value bits that are
 * not stored and fields that overlap. The remaining tests check the text form, the ordered list of
 * all fields and the maps that look a field up by its number.
 */
#include "adapter/biss/master/qz4/qz4_parameter_map.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "common/chip/register_map.h"

namespace {

using biss::master::Qz4ParameterMap;
using Registers = chip::RegisterMap<std::uint8_t, std::uint8_t>;

TEST(Qz4ParameterMap, SingleCycleDataLiesMostSignificantByteInTheHighestRegister) {
    Registers registers;
    registers.setParameter(Qz4ParameterMap::SCDATA1, 0x0123456789ABCDEFull);
    EXPECT_EQ(registers.size(), 8u);
    EXPECT_EQ(registers.at(0x07), 0x01);
    // The byte at address n is the value shifted right by 8 * n: at 0x04 that is 32 bits, which
    // leaves 0x67 lowest.
    EXPECT_EQ(registers.at(0x04), 0x67);
    EXPECT_EQ(registers.at(0x00), 0xEF);
    EXPECT_EQ(registers.getParameter(Qz4ParameterMap::SCDATA1), 0x0123456789ABCDEFull);
    Registers channel8;
    // Each channel takes eight registers, so channel 8 starts at 8 * 7 = 0x38.
    channel8.setParameter(Qz4ParameterMap::SCDATA8, 0xFF00000000000001ull);
    EXPECT_EQ(channel8.at(0x3F), 0xFF);
    EXPECT_EQ(channel8.at(0x38), 0x01);
}

TEST(Qz4ParameterMap, FieldsWithShiftedValueBitsDropTheLowestValueBit) {
    struct Case {
        const Qz4ParameterMap::Parameter& field;
        unsigned long long written;
        std::uint8_t address;
        std::uint8_t stored;
        unsigned long long readBack;
    };
    // 0x43 is stored as 0x43 >> 1 = 0x21 and comes back as 0x42: bit 0 is lost and reads as 0. An
    // even value such as 6 survives unchanged.
    const Case cases[] = {
        {Qz4ParameterMap::SCRCPOLY1, 0x43, 0xC1, 0x21, 0x42},
        {Qz4ParameterMap::SCRCPOLY8, 0x89, 0xDD, 0x44, 0x88},
        {Qz4ParameterMap::CHSEL, 6, 0xE4, 0x03, 6},
        {Qz4ParameterMap::ACTnSENS, 0x1FF, 0xEF, 0xFF, 0x1FE},
    };
    for (const auto& c : cases) {
        Registers registers;
        registers.setParameter(c.field, c.written);
        EXPECT_EQ(registers.at(c.address), c.stored) << c.field.getLabel();
        EXPECT_EQ(registers.getParameter(c.field), c.readBack) << c.field.getLabel();
    }
}

TEST(Qz4ParameterMap, FieldsSharingARegisterKeepEachOther) {
    Registers registers;
    registers.setParameter(Qz4ParameterMap::SCDLEN3, 0x2A);
    registers.setParameter(Qz4ParameterMap::ENSCD3, 1);
    registers.setParameter(Qz4ParameterMap::GRAYS3, 1);
    // 0x2A in the low six bits, 0x40 for the enable bit and 0x80 for GRAYS3 make 0xEA. LSTOP3
    // names the same top bit, so it reads 1 without having been set.
    EXPECT_EQ(registers.at(0xC8), 0xEA);
    EXPECT_EQ(registers.getParameter(Qz4ParameterMap::LSTOP3), 1u);
    registers.setParameter(Qz4ParameterMap::SCRCSTART3, 0xBEEF);
    EXPECT_EQ(registers.at(0xCB), 0xBE);
    EXPECT_EQ(registers.at(0xCA), 0xEF);
    // SLAVEID lies over CMD and IDA_TEST: 5 is binary 101, whose upper two bits read as CMD 2 and
    // whose lowest reads as IDA_TEST 1.
    registers.setParameter(Qz4ParameterMap::SLAVEID, 5);
    EXPECT_EQ(registers.getParameter(Qz4ParameterMap::CMD), 2u);
    EXPECT_EQ(registers.getParameter(Qz4ParameterMap::IDA_TEST), 1u);
    registers.setParameter(Qz4ParameterMap::SVALID6, 1);
    EXPECT_EQ(registers.at(0xF2), 0x08);
    registers.setParameter(Qz4ParameterMap::RDATA64, 0x5A);
    EXPECT_EQ(registers.at(0xBF), 0x5A);
    registers.setParameter(Qz4ParameterMap::IDS, 0x11);
    EXPECT_EQ(registers.getParameter(Qz4ParameterMap::RDATA1), 0x11u);
}

TEST(Qz4ParameterMap, TextNamesTheRegistersInAreaOrder) {
    std::ostringstream text;
    text << Qz4ParameterMap::SCRCSTART1 << ' ' << Qz4ParameterMap::EOT;
    // A field of several registers lists the one with the highest byte first, here 0xC3 before
    // 0xC2.
    EXPECT_EQ(text.str(), "SCRCSTART1: (195,194) EOT: (240)");
}

TEST(Qz4ParameterMap, ListHoldsEveryFieldOnceInItsOrder) {
    const auto& list = Qz4ParameterMap::PARAMETERS;
    // An ASSERT, because the positions checked below index the list up to 195.
    ASSERT_EQ(list.size(), 196u);
    std::set<std::string> labels;
    for (const auto* field : list) {
        EXPECT_TRUE(labels.insert(field->getLabel()).second) << field->getLabel();
        EXPECT_EQ(field->getDefaultValue(), 0u);
        EXPECT_EQ(field->getResetValue(), 0u);
    }
    // Indices 73 to 136 hold the channel settings, eight fields for channel 1, then eight for
    // channel 2 and so on. SVALID is not among them but has its own block from 167.
    const std::pair<std::size_t, const char*> positions[] = {
        {0, "SCDATA1"}, {7, "SCDATA8"},     {8, "IDS"},       {9, "RDATA1"},       {72, "RDATA64"},
        {73, "GRAYS1"}, {80, "SCRCSTART1"}, {81, "GRAYS2"},   {136, "SCRCSTART8"}, {137, "WNR"},
        {166, "EOT"},   {167, "SVALID1"},   {174, "SVALID8"}, {175, "CDMTIMEOUT"}, {195, "SWBANKFAILS"},
    };
    for (const auto& [index, label] : positions) {
        EXPECT_EQ(list[index]->getLabel(), label) << index;
    }
}

TEST(Qz4ParameterMap, MapsPickFieldsByChannelOrIndex) {
    // Addresses are compared, so the maps must refer to the fields themselves and not hold copies.
    EXPECT_EQ(&Qz4ParameterMap::SCDATA.at(3).get(), &Qz4ParameterMap::SCDATA3);
    EXPECT_EQ(&Qz4ParameterMap::RDATA.at(64).get(), &Qz4ParameterMap::RDATA64);
    EXPECT_EQ(&Qz4ParameterMap::SVALID.at(8).get(), &Qz4ParameterMap::SVALID8);
    EXPECT_EQ(&Qz4ParameterMap::SCRCSTART.at(1).get(), &Qz4ParameterMap::SCRCSTART1);
    for (const auto* map :
         {&Qz4ParameterMap::SCDATA, &Qz4ParameterMap::GRAYS, &Qz4ParameterMap::LSTOP, &Qz4ParameterMap::ENSCD,
          &Qz4ParameterMap::SCDLEN, &Qz4ParameterMap::SELCRCS, &Qz4ParameterMap::SCRCLEN,
          &Qz4ParameterMap::SCRCPOLY, &Qz4ParameterMap::SCRCSTART, &Qz4ParameterMap::SVALID}) {
        // Eight entries with first key 1 and last key 8 leave no room for a gap.
        ASSERT_EQ(map->size(), 8u);
        EXPECT_EQ(map->begin()->first, 1);
        EXPECT_EQ(map->rbegin()->first, 8);
    }
    EXPECT_EQ(Qz4ParameterMap::RDATA.size(), 64u);
    EXPECT_THROW(Qz4ParameterMap::SCDATA.at(9), std::out_of_range);
}

}  // namespace
