#include "adapter/biss/master/qz3/qz3_parameter_map.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <stdexcept>

#include "common/chip/register_map.h"

namespace {

using biss::master::Qz3ParameterMap;
using Image = chip::RegisterMap<unsigned char, unsigned char>;
using Field = Qz3ParameterMap::Parameter;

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
        const unsigned mask =
            field->getMaskedRegistersForValue(~0ull).at(static_cast<unsigned char>(lowest)).mask;
        unsigned topBit = 7;
        while (topBit > 0 && (mask >> topBit) == 0) {
            --topBit;
        }
        EXPECT_GE(lowest, previousAddress) << field->getLabel();
        if (lowest == previousAddress) {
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
    EXPECT_EQ(&Qz3ParameterMap::_sdlen.at(2), &Qz3ParameterMap::SDLEN2);
    EXPECT_EQ(&Qz3ParameterMap::_rdata.at(32), &Qz3ParameterMap::RDATA32);
}

struct WriteCase {
    const char* name;
    std::vector<std::pair<const Field*, unsigned long long>> writes;
    std::map<unsigned char, unsigned char> expected;
};

TEST(Qz3ParameterMap, FieldsLandOnTheirRegisterBits) {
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
            const unsigned long long width =
                field->getBitLength() == 64 ? ~0ull : (1ull << field->getBitLength()) - 1;
            if (field == &Qz3ParameterMap::SENSCRCPOLY2) {
                continue;  // bit 0 of the word is not stored
            }
            EXPECT_EQ(image.getParameter(*field), value & width) << c.name << " " << field->getLabel();
        }
    }
}

TEST(Qz3ParameterMap, PolynomialFieldReadsBackWithoutConstantTerm) {
    Image image;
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
    EXPECT_EQ(a.str(), "SDLEN2: len = 6(196)");
    std::ostringstream b;
    b << Qz3ParameterMap::SCDATA1;
    EXPECT_EQ(b.str(), "SCDATA1: len = 64(7,6,5,4,3,2,1,0)");
}

}  // namespace
