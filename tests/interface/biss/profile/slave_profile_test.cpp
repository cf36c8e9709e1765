/*
 * Checks how slave profiles are read from an XML file, either by profile id or by manufacturer and
 * device id. One group reads a stored fixture, others write small XML texts to temporary files to
 * test single elements and the exceptions for bad files, and the last calls the number parsers
 * directly. In the file tests a handle is opened, lent to the loader and closed by its owner,
 * while the loaded profile is compared field by field with plain expected values.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "interface/biss/profile/profile_id_value.h"
#include "interface/biss/profile/slave_profile.h"
#include "support/tree_path.h"

namespace {

using biss::SlaveProfile;

// Lets unique_ptr close the handle at the end of its scope. unique_ptr skips the deleter for a
// null pointer, which fclose must not be given.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File openFixture() {
    // The fatal ASSERT form cannot stand in a function that returns a value, hence EXPECT below. A
    // failed open is reported with its path, but the null handle still goes back to the caller.
    File file(std::fopen(test_support::treePath(SLAVE_PROFILE_FIXTURE).c_str(), "rb"));
    EXPECT_NE(file, nullptr) << test_support::treePath(SLAVE_PROFILE_FIXTURE);
    return file;
}

// An anonymous temporary file holding the text.
File fileWith(const std::string& text) {
    File file(std::tmpfile());
    std::fwrite(text.data(), 1, text.size(), file.get());
    // C requires a flush or a repositioning between writing to and reading from the same stream.
    std::rewind(file.get());
    return file;
}

struct Content {
    std::string label;
    std::string type;
    std::uint32_t length;
    friend bool operator==(const Content&, const Content&) = default;
};

std::vector<Content> contentsOf(const SlaveProfile& profile) {
    std::vector<Content> contents;
    for (const auto& c : profile.getDataChannelContents()) {
        contents.push_back({c.getLabel(), c.getType(), c.getDataLength()});
    }
    return contents;
}

struct Expected {
    std::string deviceLabel;
    std::uint32_t dataLength;
    std::uint32_t crcPoly;
    std::uint16_t crcPostXor;
    std::uint16_t crcStart;
    std::vector<Content> contents;
    // A profile that matches nothing still reports mode 1, so cases can leave this out unless they
    // expect something else.
    std::uint32_t bissMode = 1;
};

void expectProfile(const SlaveProfile& p, const Expected& e) {
    EXPECT_EQ(p.getDeviceLabel(), e.deviceLabel);
    EXPECT_EQ(p.getDataLength(), e.dataLength);
    EXPECT_EQ(p.getCrcPoly(), e.crcPoly);
    EXPECT_EQ(p.getCrcPostXor(), e.crcPostXor);
    EXPECT_EQ(p.getCrcStartValue(), e.crcStart);
    EXPECT_EQ(contentsOf(p), e.contents);
    EXPECT_EQ(p.getBissMode(), e.bissMode);
}

// --- the fixture ---------------------------------------------------------------------------

TEST(SlaveProfileFixture, ByProfileId) {
    struct Case {
        std::uint16_t profileId;
        Expected expected;
    };
    // An id that no device matches, such as 0x0001, is not an error: the loader returns a profile
    // with an empty label, zero length and CRC settings, and the default mode. In the low-byte
    // case the three contents add up to the data length, 16 + 1 + 1 = 18.
    const Case cases[] = {
        // First match wins, although the low-byte device matches 0x1234 too.
        {0x1234, {"Encoder P4660", 24, 0x43, 0x3F, 0, {{"Position", "position", 24}}}},
        // Undefined bits: 0x2234 to 0x2237, but 0x2236 is excluded.
        {0x2235, {"Ranged", 12, 0x13, 0, 5, {{"ST", "position", 12}, {"nE", "status", 12}}, 0}},
        {0x2236, {"", 0, 0, 0, 0, {}}},
        // Any id with low byte 0x34; an empty label part leaves two blanks.
        {0x5534,
         {"LowByte  34",
          18,
          0x43,
          0x3F,
          0,
          {{"MT", "position", 16}, {"nE", "status", 1}, {"nW", "status", 1}}}},
        {0x0001, {"", 0, 0, 0, 0, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profileId);
        File file = openFixture();
        std::fseek(file.get(), 0, SEEK_END);  // read from the start whatever the position
        const SlaveProfile profile = SlaveProfile::loadFromFileByProfileId(file.get(), c.profileId);
        expectProfile(profile, c.expected);
        // The search by profile id looks under the Profile element and gives no manufacturer
        // label.
        EXPECT_EQ(profile.getManufacturerLabel(), "");
    }
}

TEST(SlaveProfileFixture, ByManufacturerAndDeviceId) {
    struct Case {
        std::uint16_t manufacturerId;
        std::uint64_t deviceId;
        std::string manufacturer;
        Expected expected;
    };
    // A known manufacturer with an unknown device, 0x130000000000 here, still gives the
    // manufacturer label next to an otherwise empty profile. Ids with the same top byte 0x12 give
    // 16 or 24 bits, so lower bits of the device id take part in the match.
    const Case cases[] = {
        // Both nested devices match: both contribute, the later label part replaces the earlier.
        {0x0069,
         0x1201ABCDEF01,
         "ACME Sensors",
         {"RX V18 basic", 16, 0x43, 0x3F, 0, {{"MT", "position", 16}}}},
        {0x0069,
         0x120000000000,
         "ACME Sensors",
         {"RX V18 basic", 24, 0x43, 0x3F, 0, {{"MT", "position", 24}}}},
        {0x0069, 0x120500000000, "ACME Sensors", {"RX V18", 24, 0x43, 0x3F, 0, {{"MT", "position", 24}}}},
        {0x0069, 0x130000000000, "ACME Sensors", {"", 0, 0, 0, 0, {}}},
        // The Id attribute is always hexadecimal.
        {0x0042, 0x000000000007, "Hex Id", {"Any", 0, 0, 0, 0, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deviceId);
        File file = openFixture();
        const SlaveProfile profile =
            SlaveProfile::loadFromFileByDeviceId(file.get(), c.manufacturerId, c.deviceId);
        EXPECT_EQ(profile.getManufacturerLabel(), c.manufacturer);
        expectProfile(profile, c.expected);
    }
}

TEST(SlaveProfileFixture, UnknownManufacturer) {
    File file = openFixture();
    // Unlike an unknown device, an unknown manufacturer is an exception. A try block replaces
    // EXPECT_THROW because the message is compared too, with the id as four hexadecimal digits.
    try {
        (void)SlaveProfile::loadFromFileByDeviceId(file.get(), 0x0070, 0);
        ADD_FAILURE() << "no exception";
    } catch (const biss::BissProfileManufacturerIdNotFound& e) {
        EXPECT_STREQ(e.what(), "No <Manufacturer> element with Id 0x0070 in XML file found");
    }
}

// --- single elements -----------------------------------------------------------------------

std::string profileFile(const std::string& deviceBody) {
    // The wrapper adds no line break, so the line number in an expected message is one plus the
    // breaks in the body before the element.
    return "<BiSS-Identifier><Profile><Device>" + deviceBody + "</Device></Profile></BiSS-Identifier>";
}

TEST(SlaveProfileElements, IdMatching) {
    struct Case {
        const char* ids;
        std::uint16_t profileId;
        bool matches;
    };
    // An Id value is shifted to the low end of its Range and only the bits of that range are
    // compared: 0x3 at 7:4 becomes 0x30, so 0x003F matches and 0x0040 does not. A dash leaves a
    // binary digit open, so the text ending in 01-- covers 0x1234 to 0x1237. An exclude Id only
    // takes ids away; alone it matches nothing. An empty Id sets no condition.
    const Case cases[] = {
        {"<Id>0x1234</Id>", 0x1234, true},
        {"<Id>0x1234</Id>", 0x1235, false},
        {"<Id>4660</Id>", 0x1234, true},
        {"<Id Range=\"7:0\">0x34</Id>", 0xAB34, true},
        {"<Id Range=\"7:0\">0x34</Id>", 0xAB35, false},
        {"<Id Range=\"7:4\">0x3</Id>", 0x0030, true},
        {"<Id Range=\"7:4\">0x3</Id>", 0x003F, true},
        {"<Id Range=\"7:4\">0x3</Id>", 0x0040, false},
        {"<Id>0b00010010001101--</Id>", 0x1237, true},
        {"<Id>0b00010010001101--</Id>", 0x1238, false},
        {"<Id>0b00010010001101--</Id><Id type=\"exclude\">0x1235</Id>", 0x1235, false},
        {"<Id>0b00010010001101--</Id><Id type=\"exclude\">0x1235</Id>", 0x1236, true},
        {"<Id type=\"exclude\">0x1235</Id>", 0x1234, false},
        {"<Id/>", 0xFFFF, true},
        {"<Id>0x0</Id><Id>0x1234</Id>", 0x1234, true},  // any matching Id will do
        {"", 0x0000, false},                            // a Device without Id never matches
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ids) + " / " + std::to_string(c.profileId));
        // The label is the probe: a device that does not match shows up as an empty label, not as
        // an exception.
        File file = fileWith(profileFile(std::string(c.ids) + "<Label Pos=\"0\">hit</Label>"));
        EXPECT_EQ(SlaveProfile::loadFromFileByProfileId(file.get(), c.profileId).getDeviceLabel(),
                  c.matches ? "hit" : "");
    }
}

// A nested Device starts from the value and mask its parent matched with: its undefined bits
// cannot release a bit that the parent fixed to 1.
TEST(SlaveProfileElements, NestedDevicesInheritTheParentsCondition) {
    struct Case {
        const char* nestedId;
        std::string label;
    };
    // The id searched for is 0xAB34, whose low byte is binary 00110100. The pattern 00110-00 taken
    // alone would accept it, yet the nested Device is refused because bit 2 is open there and 1 in
    // the parent. When a nested Device is refused, the parent's own label part stays.
    const Case cases[] = {
        {"<Id/>", "parent nested"},
        {"<Id Range=\"7:0\">0b0011010-</Id>", "parent nested"},  // bit 0 is 0 in the parent's 0x34
        {"<Id Range=\"7:0\">0b00110-00</Id>", "parent"},         // bit 2 is 1 in the parent's 0x34
        {"<Id Range=\"15:8\">0xAB</Id>", "parent nested"},
        {"<Id Range=\"15:8\">0xAC</Id>", "parent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nestedId);
        File file = fileWith(
            profileFile(std::string("<Id Range=\"7:0\">0x34</Id><Label Pos=\"0\">parent</Label><Device>") +
                        c.nestedId + "<Label Pos=\"1\">nested</Label></Device>"));
        EXPECT_EQ(SlaveProfile::loadFromFileByProfileId(file.get(), 0xAB34).getDeviceLabel(), c.label);
    }
}

TEST(SlaveProfileElements, LabelsAndAppendedIdFields) {
    struct Case {
        std::string body;
        std::string label;
    };
    // Label parts are joined by position with one blank between them, so positions 0 and 2 leave
    // two blanks, while blanks before the first part are dropped. A Label without Pos is ignored,
    // a bit range in brackets is cut off, and a second text for one position replaces the first.
    // With append_id the id field is added in decimal, 0xAB as 171; with two Ids the last counts,
    // so range 3:0 of 0xAB12 gives 2.
    const std::vector<Case> cases = {
        {"<Id/><Label Pos=\"1\">A</Label>", "A"},
        {"<Id/><Label Pos=\"0\">A</Label><Label Pos=\"2\">B</Label>", "A  B"},
        {"<Id/><Label>no position</Label><Label Pos=\"0\">A</Label>", "A"},
        {"<Id Range=\"15:8\"/><Label Pos=\"0\" source=\"append_id\">X-</Label>", "X-171"},
        {"<Id Range=\"15:8\"/><Id Range=\"3:0\"/><Label Pos=\"0\" source=\"append_id\">L</Label>", "L2"},
        {"<Id/><Label Pos=\"0\">Name(7:0)</Label>", "Name"},
        {"<Id/><Label Pos=\"0\">A</Label><Label Pos=\"0\">B</Label>", "B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        File file = fileWith(profileFile(c.body));
        EXPECT_EQ(SlaveProfile::loadFromFileByProfileId(file.get(), 0xAB12).getDeviceLabel(), c.label);
    }
    // Bits 47 to 40 of a device id.
    File file = fileWith(
        "<BiSS-Identifier><Manufacturer Id=\"1\"><Device><Id Range=\"47:40\"/>"
        "<Label Pos=\"1\" source=\"append_id\">X-</Label></Device></Manufacturer></BiSS-Identifier>");
    EXPECT_EQ(SlaveProfile::loadFromFileByDeviceId(file.get(), 1, 0xC80000000000).getDeviceLabel(), "X-200");
}

// The CRC post-XOR is a run of ones as long as the polynomial's degree, cut to 16 bits: 0x43 has
// degree 6 and gives 0x3F, while a polynomial of 1 gives 0. InvCrc may stand before or after
// CrcPoly; 0 turns the inversion off, and so does the text true. With InvCrc 1 and no polynomial
// the value is 0xFFFF.
TEST(SlaveProfileElements, SingleCycleDataSettings) {
    struct Case {
        // Inner text of one SCDS element. Source id takes the 0xAB of the device's Id instead of
        // the element text, so a CrcStart of 7 reads as 0xAB. A CrcStart number keeps its low 16
        // bits: 0x12345 becomes 0x2345.
        std::string scds;
        // Inside one SCDS a plain Length replaces the value so far, incremental adds and
        // decremental subtracts: 24 then 2 gives 26, while 8 taken from 0 wraps to 0xFFFFFFF8. A
        // label with a bit range takes its length from it, 23:0 being 24 bits; without one it
        // takes the element's Length, 6 in that case.
        Expected expected;
    };
    // The device's Id range 15:8 gives the id field 0xAB of the profile id 0xAB12.
    const std::vector<Case> cases = {
        {"<CrcPoly>0x43</CrcPoly>", {"", 0, 0x43, 0x3F, 0, {}}},
        {"<InvCrc>0</InvCrc><CrcPoly>0x43</CrcPoly>", {"", 0, 0x43, 0, 0, {}}},
        {"<InvCrc>1</InvCrc><CrcPoly>0x43</CrcPoly>", {"", 0, 0x43, 0x3F, 0, {}}},
        {"<InvCrc>1</InvCrc>", {"", 0, 0, 0xFFFF, 0, {}}},
        {"<CrcPoly>0x43</CrcPoly><InvCrc>1</InvCrc>", {"", 0, 0x43, 0x3F, 0, {}}},
        {"<CrcPoly>0x43</CrcPoly><InvCrc>true</InvCrc>", {"", 0, 0x43, 0, 0, {}}},
        {"<CrcPoly>1</CrcPoly>", {"", 0, 1, 0, 0, {}}},
        {"<CrcPoly>0x11021</CrcPoly>", {"", 0, 0x11021, 0xFFFF, 0, {}}},
        {"<CrcPoly>0x104C11DB7</CrcPoly>", {"", 0, 0x04C11DB7, 0xFFFF, 0, {}}},
        {"<CrcStart>0x12345</CrcStart>", {"", 0, 0, 0, 0x2345, {}}},
        {"<CrcStart source=\"id\">7</CrcStart>", {"", 0, 0, 0, 0xAB, {}}},
        {"<CrcStart/>", {"", 0, 0, 0, 0, {}}},
        {"<Length>24</Length><Length type=\"incremental\">2</Length>", {"", 26, 0, 0, 0, {}}},
        {"<Length>24</Length><Length>010</Length>", {"", 8, 0, 0, 0, {}}},
        {"<Length source=\"id\"/>", {"", 0xAB, 0, 0, 0, {}}},
        {"<Length type=\"decremental\">8</Length>", {"", 0xFFFFFFF8, 0, 0, 0, {}}},
        {"<Length>6</Length><Label Pos=\"0\" type=\"T\">Position(23:0)</Label><Label Pos=\"1\">X</Label>",
         {"", 6, 0, 0, 0, {{"Position", "T", 24}, {"X", "", 6}}}},
        {"<Bissmod>1</Bissmod>", {"", 0, 0, 0, 0, {}, 1}},
        {"<Bissmod>yes</Bissmod>", {"", 0, 0, 0, 0, {}, 0}},
        {"<Unknown>1</Unknown>", {"", 0, 0, 0, 0, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scds);
        File file = fileWith(profileFile("<Id Range=\"15:8\"/><SCDS>" + c.scds + "</SCDS>"));
        expectProfile(SlaveProfile::loadFromFileByProfileId(file.get(), 0xAB12), c.expected);
    }
}

TEST(SlaveProfileElements, SettingsAddUpOverSeveralElementsInDocumentOrder) {
    // A later SCDS keeps the profile's CRC settings and adds its own step to length and contents.
    File file = fileWith(profileFile(
        "<Id/>"
        "<SCDS><Length>20</Length><CrcPoly>0x43</CrcPoly><Label Pos=\"0\">MT</Label></SCDS>"
        "<Device><Id/><Sens><Length>4</Length><InvCrc>0</InvCrc><Label Pos=\"0\">MT</Label></Sens></Device>"
        "<Sens><Length type=\"decremental\">2</Length><Label Pos=\"1\">ST</Label></Sens>"));
    // The first SCDS gives length 20, post-XOR 0x3F and MT with 20 bits. The nested Sens adds 4,
    // which brings the total to 24 and MT, having the same label, to 24 as well; its InvCrc sets
    // the post-XOR to 0. The last Sens subtracts 2, leaving 22, and ST takes that step alone as an
    // unsigned number, 0 - 2 = 0xFFFFFFFE.
    expectProfile(SlaveProfile::loadFromFileByProfileId(file.get(), 1),
                  {"", 22, 0x43, 0, 0, {{"MT", "", 24}, {"ST", "", 0xFFFFFFFE}}});
}

// --- bad files -----------------------------------------------------------------------------

TEST(SlaveProfileErrors, BadFilesGiveTheirExceptionAndText) {
    struct Case {
        const char* name;
        std::string xml;
        bool byDevice;
        // Compared with the exact thrown type, so a base or derived class does not pass.
        const std::type_info& type;
        std::string text;  // checked unless empty
    };
    // Far more digits than an integer can hold; the range must still fail as a format error and
    // not as std::out_of_range.
    const std::string longDigits(100000, '1');
    const std::string longLabel(100000, 'a');
    // The highest range bit is 47, so 48 is just too high, as is label position 256 against a
    // limit of 255. The missing element depends on the search: Profile for a profile id,
    // Manufacturer for a device id. Texts that are no number, such as x for a position or zz for a
    // manufacturer id, come out as std::invalid_argument and not as a profile exception.
    const std::vector<Case> cases = {
        {"not XML", "this is not <xml", false, typeid(biss::BissProfileFileLoadException), "Load file error"},
        {"empty file", "", false, typeid(biss::BissProfileFileLoadException), "Load file error"},
        {"no identifier", "<Other/>", false, typeid(biss::BissProfileXmlElementNotFound),
         "No <BiSS-Identifier> element in XML file found"},
        {"no profile", "<BiSS-Identifier><Manufacturer Id=\"1\"/></BiSS-Identifier>", false,
         typeid(biss::BissProfileXmlElementNotFound), "No <Profile> element in XML file found"},
        {"no manufacturer", "<BiSS-Identifier><Profile/></BiSS-Identifier>", true,
         typeid(biss::BissProfileXmlElementNotFound), "No <Manufacturer> element in XML file found"},
        {"range too high",
         "<BiSS-Identifier>\n<Profile>\n<Device>\n<Id "
         "Range=\"48:0\">1</Id>\n</Device>\n</Profile>\n</BiSS-Identifier>",
         false, typeid(biss::BissProfileXmlFileFormatException), "Parsing error of value \"48:0\" in line 4"},
        {"range reversed",
         "<BiSS-Identifier>\n<Profile>\n<Device>\n\n<Id "
         "Range=\"3:7\">1</Id>\n</Device>\n</Profile>\n</BiSS-Identifier>",
         false, typeid(biss::BissProfileXmlFileFormatException), "Parsing error of value \"3:7\" in line 5"},
        {"range not well", profileFile("<Id Range=\"7-0\">1</Id>"), false,
         typeid(biss::BissProfileXmlFileFormatException),
         "XML BiSS-Profile parse error:Value of attribute \"Range\" not well"},
        {"range over-long", profileFile("<Id Range=\"" + longDigits + ":0\">1</Id>"), false,
         typeid(biss::BissProfileXmlFileFormatException), ""},
        {"bad binary digit", profileFile("<Id>0b10x1</Id>"), false,
         typeid(biss::BissProfileXmlFileFormatException), ""},
        {"zero-led text", profileFile("<Id>0X12</Id>"), false,
         typeid(biss::BissProfileXmlFileFormatException), "Parsing error of value \"0X12\""},
        {"length source", profileFile("<Id/><SCDS>\n<Length source=\"pos\">1</Length></SCDS>"), false,
         typeid(biss::BissProfileXmlFileFormatException),
         "Parsing error, source \"pos\" not supported, see line 2"},
        {"length type", profileFile("<Id/><SCDS>\n\n<Length type=\"up\">1</Length></SCDS>"), false,
         typeid(biss::BissProfileXmlFileFormatException),
         "Parsing error, type \"up\" not supported, see line 3"},
        {"crc start source", profileFile("<Id/><SCDS><CrcStart source=\"\">1</CrcStart></SCDS>"), false,
         typeid(biss::BissProfileXmlFileFormatException),
         "Parsing error, source \"\" not supported, see line 1"},
        {"label position too high", profileFile("<Id/><Label Pos=\"256\">A</Label>"), false,
         typeid(biss::BissProfileXmlFileFormatException),
         "Parsing error, label position \"256\" above 255, see line 1"},
        {"negative label position", profileFile("<Id/><SCDS><Label Pos=\"-1\">A</Label></SCDS>"), false,
         typeid(biss::BissProfileXmlFileFormatException), ""},
        {"huge label position", profileFile("<Id/><Label Pos=\"4000000000\">A</Label>"), false,
         typeid(biss::BissProfileXmlFileFormatException), ""},
        {"over-long label", profileFile("<Id/><Label Pos=\"0\">" + longLabel + "(1:0)</Label>"), false,
         typeid(biss::BissProfileXmlFileFormatException),
         "Parsing error, label text longer than 255 characters, see line 1"},
        {"empty polynomial", profileFile("<Id/><SCDS><CrcPoly/></SCDS>"), false,
         typeid(std::invalid_argument), ""},
        {"position not a number", profileFile("<Id/><Label Pos=\"x\">A</Label>"), false,
         typeid(std::invalid_argument), ""},
        {"manufacturer id not a number", "<BiSS-Identifier><Manufacturer Id=\"zz\"/></BiSS-Identifier>", true,
         typeid(std::invalid_argument), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        File file = fileWith(c.xml);
        try {
            if (c.byDevice) {
                (void)SlaveProfile::loadFromFileByDeviceId(file.get(), 1, 0);
            } else {
                (void)SlaveProfile::loadFromFileByProfileId(file.get(), 1);
            }
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& e) {
            EXPECT_EQ(typeid(e), c.type) << typeid(e).name() << ": " << e.what();
            if (!c.text.empty()) {
                EXPECT_EQ(std::string(e.what()), c.text);
            }
        }
    }
    EXPECT_THROW((void)SlaveProfile::loadFromFileByProfileId(nullptr, 1), biss::BissProfileFileLoadException);
}

TEST(SlaveProfileErrors, ExceptionFamilies) {
    // The casts test the run-time type, so a catch clause for the format exception also covers an
    // unknown manufacturer and a missing element. Each temporary unique_ptr lives until its full
    // expression ends, which keeps the pointer valid for the comparison.
    EXPECT_NE(dynamic_cast<const biss::BissProfileXmlFileFormatException*>(
                  std::make_unique<biss::BissProfileManufacturerIdNotFound>(1).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<const biss::BissProfileXmlFileFormatException*>(
                  std::make_unique<biss::BissProfileXmlElementNotFound>("X").get()),
              nullptr);
    EXPECT_NE(dynamic_cast<const biss::BissProfileException*>(
                  std::make_unique<biss::BissProfileFileLoadException>().get()),
              nullptr);
    EXPECT_STREQ(biss::BissProfileException().what(), "");
}

// --- number texts --------------------------------------------------------------------------

TEST(SlaveProfileNumbers, IdTexts) {
    struct Case {
        const char* text;
        std::uint64_t value;
        std::uint64_t mask;
        std::uint32_t value32;
        std::uint32_t mask32;
    };
    // Set mask bits mark digits written as a dash: in 0b1-0- they sit at bits 2 and 0, giving
    // value 8 and mask 5. The two readers agree on each row but the last two, where the 32-bit one
    // reads 0123 as 0 and loses the leading 1 of 33 binary digits.
    const Case cases[] = {
        {"0", 0, 0, 0, 0},
        {"7", 7, 0, 7, 0},
        {"07", 7, 0, 7, 0},
        {"4660", 4660, 0, 4660, 0},
        {"0x1234", 0x1234, 0, 0x1234, 0},
        {"0xFFFFFFFF", 0xFFFFFFFF, 0, 0xFFFFFFFF, 0},
        {"0b1-0-", 0b1000, 0b0101, 0b1000, 0b0101},
        {"0b", 0, 0, 0, 0},  // too short for a prefix: decimal
        {"0123", 123, 0, 0, 0},
        {"0b1"
         "00000000000000000000000000000000",
         0x100000000, 0, 0, 0},  // 33 binary digits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(biss::profile::parseIdValue64(c.text), std::make_tuple(c.value, c.mask));
        EXPECT_EQ(biss::profile::parseIdValue32(c.text), std::make_tuple(c.value32, c.mask32));
    }
    // This value needs more than 32 bits, so it shows that the profile reader parses into 64-bit
    // words in this build.
    EXPECT_EQ(SlaveProfile::parseUIntAndUndefinedValue("0x123456789ABC"),
              std::make_tuple(std::uint64_t{0x123456789ABC}, std::uint64_t{0}));

    // A wrong digit after 0b is a format error, while bad decimal or hexadecimal text gives
    // std::invalid_argument.
    EXPECT_THROW(biss::profile::parseIdValue64("0b012"), biss::BissProfileXmlFileFormatException);
    EXPECT_THROW(biss::profile::parseIdValue32("0b012"), biss::BissProfileXmlFileFormatException);
    EXPECT_THROW(biss::profile::parseIdValue64("abc"), std::invalid_argument);
    EXPECT_THROW(biss::profile::parseIdValue32("0xg"), std::invalid_argument);
    // One past the largest value: 2 to the power of 64 here, 2 to the power of 32 in the next two
    // checks.
    EXPECT_THROW(biss::profile::parseIdValue64("0x10000000000000000"), std::out_of_range);
    EXPECT_THROW(biss::profile::parseIdValue32("0x100000000"), std::out_of_range);
    EXPECT_THROW(biss::profile::parseIdValue32("4294967296"), std::out_of_range);
}

TEST(SlaveProfileNumbers, PlainNumbersTakeTheirBaseFromThePrefix) {
    EXPECT_EQ(SlaveProfile::parseUIntValue("24"), 24u);
    EXPECT_EQ(SlaveProfile::parseUIntValue("0x43"), 0x43u);
    EXPECT_EQ(SlaveProfile::parseUIntValue("0X43"), 0x43u);
    // A leading zero means octal here, so 010 is 8, whereas the 64-bit Id parser reads 0123 as
    // decimal 123.
    EXPECT_EQ(SlaveProfile::parseUIntValue("010"), 8u);
    EXPECT_THROW(SlaveProfile::parseUIntValue(""), std::invalid_argument);
}

}  // namespace
