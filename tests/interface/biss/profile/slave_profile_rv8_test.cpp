// The RV8 library's build of the reader: Id texts are read into 32-bit words. Built once against
// the reader alone and once against exactly the core the RV8 deliverable links
// (core_biss1sl_rv), which must carry this reader and not the 64-bit one.
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>

#include "interface/biss/profile/slave_profile.h"

namespace {

using biss::SlaveProfile;

static_assert(std::is_same_v<biss::ProfileIdWord, std::uint32_t>);

TEST(SlaveProfileRv8, IdTextsAreReadInto32BitWords) {
    EXPECT_EQ(SlaveProfile::parseUIntAndUndefinedValue("0x1F"), std::make_tuple(0x1Fu, 0u));
    EXPECT_EQ(SlaveProfile::parseUIntAndUndefinedValue("0b1-0"), std::make_tuple(4u, 2u));
    EXPECT_EQ(SlaveProfile::parseUIntAndUndefinedValue("012"), std::make_tuple(0u, 0u));
    EXPECT_EQ(SlaveProfile::parseUIntAndUndefinedValue("4294967295"), std::make_tuple(0xFFFFFFFFu, 0u));
    EXPECT_EQ(SlaveProfile::parseUIntAndUndefinedValue("0123"), std::make_tuple(0u, 0u));
    EXPECT_EQ(SlaveProfile::parseUIntAndUndefinedValue("0b-1"), std::make_tuple(1u, 2u));
    EXPECT_THROW(SlaveProfile::parseUIntAndUndefinedValue("0x100000000"), std::out_of_range);

    // The leading 1 of 33 binary digits is lost: the Id reads as 0.
    std::FILE* file = std::tmpfile();
    const std::string xml =
        "<BiSS-Identifier><Manufacturer Id=\"1\"><Device><Id "
        "Range=\"47:0\">0b100000000000000000000000000000000</Id>"
        "<Label Pos=\"0\">zero</Label></Device></Manufacturer></BiSS-Identifier>";
    std::fwrite(xml.data(), 1, xml.size(), file);
    EXPECT_EQ(SlaveProfile::loadFromFileByDeviceId(file, 1, 0).getDeviceLabel(), "zero");
    EXPECT_EQ(SlaveProfile::loadFromFileByDeviceId(file, 1, 0x100000000).getDeviceLabel(), "");
    std::fclose(file);
}

}  // namespace
