/*
 * Checks the static field table of the QZ3 master against the register bits that its fields are
 * expected to occupy. Some tests look at the table itself: its order, its labels, and the maps
 * that lead from a channel number to a field. Others put values into an empty register image and
 * compare the whole image, so a stray register fails as surely as a missing one. placements()
 * holds a second layout, written out separately, that is compared with the complete parameter
 * list. Everything works on local images, with no driver or channel, so the order of the tests
 * does not matter.
 */
#include "adapter/biss/master/qz3/qz3_parameter_map.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "common/chip/register_map.h"

namespace {

using biss::master::Qz3ParameterMap;
using Image = chip::RegisterMap<unsigned char, unsigned char>;
using Field = Qz3ParameterMap::Parameter;

// Compares each field with the one before it in the list. The start values 0 and 7 let the first
// field pass, as no address is lower and no bit of a register is higher.
TEST(Qz3ParameterMap, ListsEveryFieldOnceInRegisterOrder) {
    const auto& all = Qz3ParameterMap::parameters;
    ASSERT_EQ(all.size(), 93u);
    EXPECT_EQ(all.front(), &Qz3ParameterMap::SCDATA1);
    EXPECT_EQ(all.back(), &Qz3ParameterMap::SL1);
    std::set<std::string> labels;
    unsigned previousAddress = 0;
    unsigned previousTopBit = 7;
    for (const Field* field : all) {
        EXPECT_TRUE(labels.insert(field->getLabel()).second) << field->getLabel();
        EXPECT_EQ(field->getDefaultValue(), 0u);
        EXPECT_EQ(field->getResetValue(), 0u);
        // Ascending by the lowest register of each field, within one register from the most
        // significant bit down.
        unsigned lowest = 0xFF;
        for (unsigned char a : field->getRegisterAddresses()) {
            lowest = std::min<unsigned>(lowest, a);
        }
        // Offering all ones gives the mask of the bits the field owns in that register, for
        // example 0x3F for SDLEN1 at 0xC0.
        const unsigned mask =
            field->getMaskedRegistersForValue(~0ull).at(static_cast<unsigned char>(lowest)).mask;
        unsigned topBit = 7;
        // Shifts until something remains: for 0x3F the shifts by 7 and 6 give 0 and the shift by 5
        // gives 1, so topBit is 5. The check against 0 keeps the unsigned counter from wrapping.
        while (topBit > 0 && (mask >> topBit) == 0) {
            --topBit;
        }
        EXPECT_GE(lowest, previousAddress) << field->getLabel();
        if (lowest == previousAddress) {
            // Equal top bits must pass, because IDS and RDATA1 both cover the whole of register
            // 0x80.
            EXPECT_LE(topBit, previousTopBit) << field->getLabel();
        }
        previousAddress = lowest;
        previousTopBit = topBit;
    }
}

TEST(Qz3ParameterMap, ChannelMapsReachTheFieldNamedByTheirKey) {
    const std::vector<std::pair<const Qz3ParameterMap::FieldMap*, std::string>> maps = {
        {&Qz3ParameterMap::_scdata, "SCDATA"},
        {&Qz3ParameterMap::_svalid, "SVALID"},
        {&Qz3ParameterMap::_act_n_sens, "ACTnSENS"},
        {&Qz3ParameterMap::_ensens, "ENSENS"},
        {&Qz3ParameterMap::_sdlen, "SDLEN"},
        {&Qz3ParameterMap::_invcrcs, "INVCRCS"},
        {&Qz3ParameterMap::_senscrcpoly, "SENSCRCPOLY"},
        {&Qz3ParameterMap::_gray, "GRAY"},
        {&Qz3ParameterMap::_rdata, "RDATA"}};
    for (const auto& [map, prefix] : maps) {
        const int keys = prefix == "RDATA" ? 32 : 3;
        ASSERT_EQ(map->size(), static_cast<std::size_t>(keys)) << prefix;
        for (int key = 1; key <= keys; ++key) {
            EXPECT_EQ(map->at(key).getLabel(), prefix + std::to_string(key));
        }
        EXPECT_THROW(map->at(0), std::out_of_range) << prefix;
        EXPECT_THROW(map->at(keys + 1), std::out_of_range) << prefix;
    }
    // Compares addresses rather than contents: the maps must refer to the static fields
    // themselves, as tests here identify a field by its pointer.
    EXPECT_EQ(&Qz3ParameterMap::_sdlen.at(2), &Qz3ParameterMap::SDLEN2);
    EXPECT_EQ(&Qz3ParameterMap::_rdata.at(32), &Qz3ParameterMap::RDATA32);
}

struct WriteCase {
    const char* name;
    std::vector<std::pair<const Field*, unsigned long long>> writes;
    std::map<unsigned char, unsigned char> expected;
};

TEST(Qz3ParameterMap, FieldsLandOnTheirRegisterBits) {
    // The expected bytes are the values shifted to their place and combined. FREQR 5 in bits 7-5
    // gives 0xA0, and FREQS 9 makes it 0xA9. WNR gives 0x80 and REGADR 0x10 makes it 0x90, while
    // SLAVEID 2 starts at bit 3 and gives 0x10. A value cut down to 0 still enters its register in
    // the image, as the SDLEN1 case shows.
    const std::vector<WriteCase> cases = {
        {"SCDATA1 little-endian",
         {{&Qz3ParameterMap::SCDATA1, 0x0123456789ABCDEFull}},
         {{0x07, 0x01},
          {0x06, 0x23},
          {0x05, 0x45},
          {0x04, 0x67},
          {0x03, 0x89},
          {0x02, 0xAB},
          {0x01, 0xCD},
          {0x00, 0xEF}}},
        {"FREQR and FREQS share 0xE6",
         {{&Qz3ParameterMap::FREQR, 5}, {&Qz3ParameterMap::FREQS, 9}},
         {{0xE6, 0xA9}}},
        {"channel 1 configuration",
         {{&Qz3ParameterMap::ACTnSENS1, 1}, {&Qz3ParameterMap::ENSENS1, 1}, {&Qz3ParameterMap::SDLEN1, 0x3F}},
         {{0xC0, 0xFF}}},
        {"SDLEN1 drops bits beyond its width", {{&Qz3ParameterMap::SDLEN1, 0x40}}, {{0xC0, 0x00}}},
        {"polynomial without its constant term", {{&Qz3ParameterMap::SENSCRCPOLY2, 0x43}}, {{0xC5, 0x21}}},
        {"register access fields",
         {{&Qz3ParameterMap::WNR, 1},
          {&Qz3ParameterMap::REGADR, 0x10},
          {&Qz3ParameterMap::SLAVEID, 2},
          {&Qz3ParameterMap::REGNUM, 1}},
         {{0xE2, 0x90}, {0xE5, 0x10}, {0xE3, 0x01}}},
        {"instruction bits", {{&Qz3ParameterMap::GETSENS0, 1}, {&Qz3ParameterMap::AGS, 1}}, {{0xF4, 0x05}}},
        {"SVALID3", {{&Qz3ParameterMap::SVALID3, 1}}, {{0xF1, 0x20}}},
    };
    for (const WriteCase& c : cases) {
        Image image;
        for (const auto& [field, value] : c.writes) {
            image.setParameter(*field, value);
        }
        EXPECT_EQ(image.registers(), c.expected) << c.name;
        for (const auto& [field, value] : c.writes) {
            // Shifting a 64-bit one by 64 is undefined, so the SCDATA fields need their mask
            // spelled out. The mask also covers SDLEN1, where 0x40 is written and 0 comes back.
            const unsigned long long width =
                field->getBitLength() == 64 ? ~0ull : (1ull << field->getBitLength()) - 1;
            // The field has seven bits, so the mask would leave 0x43 unchanged, while the image
            // gives back 0x42.
            if (field == &Qz3ParameterMap::SENSCRCPOLY2) {
                continue;  // bit 0 of the word is not stored
            }
            EXPECT_EQ(image.getParameter(*field), value & width) << c.name << " " << field->getLabel();
        }
    }
}

/// A register area of a field: register, high bit, low bit.
struct Area {
    unsigned char address;
    unsigned high, low;
};

struct Placement {
    const Field* field;
    std::vector<Area> areas;  // most significant first
    // The value bit that lands on the lowest bit of the last area. It is 0 except for the
    // polynomials, whose stored bits begin with value bit 1.
    unsigned lowestValueBit = 0;
};

// Builds the expected layout from plain numbers, taking nothing but the field objects from the map
// under test. Its 93 entries are 3 data words, IDS, 32 RDATA bytes, 18 channel settings and 39
// single fields.
std::vector<Placement> placements() {
    using M = Qz3ParameterMap;
    std::vector<Placement> out;
    // Single-cycle data of master channel n: registers 8(n - 1) + 7 down to 8(n - 1).
    for (int n = 1; n <= 3; ++n) {
        std::vector<Area> bytes;
        // Counts down because areas run from the most significant byte to the least, which is also
        // the order expected from getRegisterAddresses().
        for (int k = 7; k >= 0; --k) {
            bytes.push_back({static_cast<unsigned char>(8 * (n - 1) + k), 7, 0});
        }
        out.push_back({&M::_scdata.at(n), bytes});
    }
    out.push_back({&M::IDS, {{0x80, 7, 0}}});
    for (int n = 1; n <= 32; ++n) {
        out.push_back({&M::_rdata.at(n), {{static_cast<unsigned char>(0x80 + n - 1), 7, 0}}});
    }
    // Configuration of master channel n from B = 0xC0 + 4(n - 1).
    for (int n = 1; n <= 3; ++n) {
        const auto b = static_cast<unsigned char>(0xC0 + 4 * (n - 1));
        out.push_back({&M::_act_n_sens.at(n), {{b, 7, 7}}});
        out.push_back({&M::_ensens.at(n), {{b, 6, 6}}});
        out.push_back({&M::_sdlen.at(n), {{b, 5, 0}}});
        out.push_back({&M::_invcrcs.at(n), {{static_cast<unsigned char>(b + 1), 7, 7}}});
        out.push_back({&M::_senscrcpoly.at(n), {{static_cast<unsigned char>(b + 1), 6, 0}}, 1});
        out.push_back({&M::_gray.at(n), {{static_cast<unsigned char>(b + 2), 7, 7}}});
    }
    const std::vector<Placement> rest = {
        {&M::WNR, {{0xE2, 7, 7}}},        {&M::REGADR, {{0xE2, 6, 0}}},     {&M::REGNUM, {{0xE3, 4, 0}}},
        {&M::REGVERS, {{0xE5, 6, 6}}},    {&M::SLAVEID, {{0xE5, 5, 3}}},    {&M::FREQR, {{0xE6, 7, 5}}},
        {&M::FREQS, {{0xE6, 4, 0}}},      {&M::FREQAGS, {{0xE8, 7, 0}}},    {&M::REVISION, {{0xEA, 7, 0}}},
        {&M::VERSION, {{0xEB, 7, 0}}},    {&M::SELSSI1, {{0xED, 1, 1}}},    {&M::BISSMOD1, {{0xED, 0, 0}}},
        {&M::nERR, {{0xF0, 7, 7}}},       {&M::nWDERR, {{0xF0, 6, 6}}},     {&M::nSENSERR, {{0xF0, 4, 4}}},
        {&M::nREGERR, {{0xF0, 3, 3}}},    {&M::REGEND, {{0xF0, 2, 2}}},     {&M::EOT, {{0xF0, 0, 0}}},
        {&M::SVALID3, {{0xF1, 5, 5}}},    {&M::SVALID2, {{0xF1, 3, 3}}},    {&M::SVALID1, {{0xF1, 1, 1}}},
        {&M::CDMTIMEOUT, {{0xF3, 7, 7}}}, {&M::REG, {{0xF3, 6, 6}}},        {&M::REGBYTES, {{0xF3, 4, 0}}},
        {&M::BREAK, {{0xF4, 7, 7}}},      {&M::UCREADSENS, {{0xF4, 6, 6}}}, {&M::SWRAMBANK, {{0xF4, 5, 5}}},
        {&M::INIT, {{0xF4, 4, 4}}},       {&M::REGCMD, {{0xF4, 3, 3}}},     {&M::GETSENS0, {{0xF4, 2, 2}}},
        {&M::GETSENS1, {{0xF4, 1, 1}}},   {&M::AGS, {{0xF4, 0, 0}}},        {&M::MAVS, {{0xF5, 5, 5}}},
        {&M::MAFS, {{0xF5, 4, 4}}},       {&M::IDDQ, {{0xF5, 2, 2}}},       {&M::IFTEST, {{0xF5, 1, 1}}},
        {&M::CLKENI, {{0xF5, 0, 0}}},     {&M::REG1, {{0xF8, 1, 1}}},       {&M::SL1, {{0xF8, 0, 0}}},
    };
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

TEST(Qz3ParameterMap, EveryFieldSitsOnItsRegisterBits) {
    const std::vector<Placement> all = placements();
    std::set<const Field*> placed;
    for (const Placement& p : all) {
        SCOPED_TRACE(p.field->getLabel());
        placed.insert(p.field);
        std::vector<unsigned char> addresses;
        std::map<unsigned char, unsigned char> ones;
        unsigned bits = 0;
        for (const Area& a : p.areas) {
            addresses.push_back(a.address);
            // Sets the bits from high to low: for SLAVEID with 5 and 3 this is 0x3F & ~0x07 =
            // 0x38.
            ones[a.address] = static_cast<unsigned char>(((1u << (a.high + 1)) - 1) & ~((1u << a.low) - 1));
            bits += a.high - a.low + 1;
        }
        EXPECT_EQ(p.field->getRegisterAddresses(), addresses);
        EXPECT_EQ(p.field->getBitLength(), bits);
        // Every bit of the field, and its lowest value bit alone on the lowest bit of the last area.
        Image full;
        full.setParameter(*p.field, ~0ull);
        EXPECT_EQ(full.registers(), ones);
        Image lowest;
        // A single low bit shows the byte order, which the all-ones write cannot: for SCDATA1 it
        // has to arrive in register 0x00, not 0x07.
        lowest.setParameter(*p.field, 1ull << p.lowestValueBit);
        EXPECT_EQ(lowest.registers().at(p.areas.back().address), 1u << p.areas.back().low);
        EXPECT_EQ(lowest.getParameter(*p.field), 1ull << p.lowestValueBit);
    }
    // Pointers in a set count once, so a field left out of placements() makes the sizes differ.
    EXPECT_EQ(placed.size(), Qz3ParameterMap::parameters.size());
}

TEST(Qz3ParameterMap, PolynomialFieldReadsBackWithoutConstantTerm) {
    Image image;
    // 0xA1 splits into bit 7, which is INVCRCS2, and 0x21 below it. Shifted up by one for the
    // absent constant term, 0x21 reads as 0x42.
    image.setRegisterValue(0xC5, 0xA1);
    EXPECT_EQ(image.getParameter(Qz3ParameterMap::SENSCRCPOLY2), 0x42u);
    EXPECT_EQ(image.getParameter(Qz3ParameterMap::INVCRCS2), 1u);
}

TEST(Qz3ParameterMap, AddressesAndTextForm) {
    EXPECT_EQ(Qz3ParameterMap::IDS.getRegisterAddresses(), std::vector<unsigned char>{0x80});
    EXPECT_EQ(Qz3ParameterMap::RDATA1.getRegisterAddresses(), std::vector<unsigned char>{0x80});
    EXPECT_EQ(Qz3ParameterMap::SCDATA3.getRegisterAddresses(),
              (std::vector<unsigned char>{0x17, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11, 0x10}));
    std::ostringstream a;
    a << Qz3ParameterMap::SDLEN2;
    // The text form lists register addresses in decimal, so 196 is 0xC4.
    EXPECT_EQ(a.str(), "SDLEN2: len = 6(196)");
    std::ostringstream b;
    b << Qz3ParameterMap::SCDATA1;
    EXPECT_EQ(b.str(), "SCDATA1: len = 64(7,6,5,4,3,2,1,0)");
}

}  // namespace
