// The BiSS-Configuration file: the document of a fresh connection, the round trip of every
// field, value texts, and malformed files that must change nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "biss_1sl/biss_interface.h"
#include "biss_1sl/biss_xml_config.h"
#include "support/temp_folder.h"
#include "support/tree_path.h"

namespace {

using test_support::readFile;
using test_support::TempFolder;
using test_support::writeFile;

// Checks saving and loading of a connection's configuration in two ways: directly on handle
// objects through XML strings, and through the BISS_ functions with a handle number and files in a
// temporary folder. The golden document is the common yardstick: a fresh connection must save to
// exactly this text, and the inputs for loading are mostly made by editing it as plain text. These
// edits count Value elements, so they rely on the order in which the document holds them. A
// refused load is judged by its status, by the newest log entry and by a second save that must
// equal the first.
const std::string kGolden = test_support::treePath(BISS1SL_TEST_DATA_DIR) + "/fresh_connection.xml";

/// The text with the first occurrence of `from` at or after `start` replaced.
std::string replaced(std::string text, const std::string& from, const std::string& to,
                     std::size_t start = 0) {
    // If the text is not found, the expectation reports it and the replace at npos throws
    // std::out_of_range, so a test cannot go on with an unedited document.
    const std::size_t at = text.find(from, start);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

/// Where the n-th (from 0) occurrence of `what` begins.
std::size_t nth(const std::string& text, const std::string& what, int n) {
    std::size_t at = text.find(what);
    // Stops at the first failed search: npos + 1 would be 0, and the next find would start over at
    // the beginning. With fewer than n + 1 occurrences the result is npos.
    for (int i = 0; i < n && at != std::string::npos; ++i) {
        at = text.find(what, at + 1);
    }
    return at;
}

/// The text with Value number k (from 0) after `start` set to `value`.
std::string withValue(std::string text, std::size_t start, int k, const std::string& value) {
    // Counts opening tags, so k = 0 is the first Value at or behind start. At least k + 1 of them
    // must follow start.
    std::size_t at = text.find("<Value>", start);
    for (int i = 0; i < k; ++i) {
        at = text.find("<Value>", at + 1);
    }
    const std::size_t end = text.find("</Value>", at);
    // 7 is the length of the opening tag. With the tag at position 0 and 0x04 as its text, end is
    // 11, so the 4 characters from position 7 on are exchanged.
    return text.replace(at + 7, end - at - 7, value);
}

/// A connection of the BISS_ family with a configuration that differs from the defaults.
class XmlConfigFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(BISS_Open(&h), 0);
        ASSERT_EQ(BISS_SetComParam(h, eBISS_PROTOCOL, 1), 0);
        ASSERT_EQ(BISS_SetComParam(h, eBISS_SSIWRITE_TIMEOUT, 0x12345), 0);
        ASSERT_EQ(BISS_SetFrameParam(h, 1, eBISS_DATACH_LENGTH, 30), 0);
        ASSERT_EQ(BISS_SetFrameParam(h, 1, eBISS_CONTENT_COUNT, 2), 0);
        ASSERT_EQ(BISS_SetSlaveLabel(h, 1, "Maker", "Encoder", nullptr), 0);
        ASSERT_EQ(BISS_SetScdContentLabels(h, 1, 0, "MT", nullptr), 0);
    }
    void TearDown() override { BISS_Close(h); }

    // Gives the configuration as text by way of a real file, so that two states can be compared as
    // strings.
    std::string saved() {
        const std::string name = dir.file("saved.xml");
        EXPECT_EQ(BISS_SaveDLLConfig(h, name.c_str()), 0);
        return readFile(name);
    }
    // Several failures share one status number, so the tests tell them apart by the details of the
    // newest log entry. Read it before another failing call adds one.
    const zemo::VtException& lastLogged() const { return DllCore.getPointer(h)->errorLog().LastEntry(); }

    TempFolder dir;
    int h = 0;
};

TEST(XmlConfig, AFreshConnectionGivesTheGoldenDocument) {
    const biss_1sl::BissHandle handle;
    EXPECT_EQ(biss_lib::saveConfigToXmlString(handle), readFile(kGolden));
}

// Sends a fully changed handle through text into a fresh one. The field checks name what was lost;
// the text comparison at the end covers the rest of what the document holds.
TEST(XmlConfig, SaveAndLoadCarryEveryField) {
    biss_1sl::BissHandle a;
    // Every writable communication parameter, with the largest of these values that it accepts.
    std::vector<std::uint32_t> com(24);
    for (std::uint32_t id = 0; id < 24; ++id) {
        auto* p = biss_1sl::comParamAdaptor(a, static_cast<BISS_ComParamEnum>(id));
        if (p->isReadOnly()) {
            continue;
        }
        // The loop ends at the first accepted candidate: a parameter that allows 0 to 100 gets 30.
        for (std::uint32_t v : {0xFFFFFFFFu, 200u, 30u, 6u, 2u, 1u}) {
            if (p->checkValue(v)) {
                p->setValue(v);
                break;
            }
        }
        // Read back rather than copied from v, so that the later comparison uses what the handle
        // holds.
        com[id] = p->get();
    }
    EXPECT_EQ(com[eBISS_SSIWRITE], 0xFFFFFFFFu);  // 32 bits whole, not clamped

    // Labels with characters that XML reserves and a byte above 0x7F.
    a.getSlaveInfos().resize(8);
    for (std::uint32_t i = 0; i < 8; ++i) {
        a.getSlaveInfos()[i].setLabel("Enc<" + std::to_string(i) + ">&\"'");
        // The digit is appended as a separate string because a hex escape takes in all hex digits
        // that follow it within one literal.
        a.getSlaveInfos()[i].setManufacturerLabel("M\xE9" + std::to_string(i));
    }
    for (std::uint32_t ch = 0; ch < 8; ++ch) {
        a.SetFrameParam(ch, eBISS_DATACH_LENGTH, 20 + ch);
        a.SetFrameParam(ch, eBISS_CRC_POLYNOMIAL, 0x43);
        a.SetFrameParam(ch, eBISS_CRC_INVERTED, ch % 2);
        // The count has to be set before the contents are filled, since the loop below indexes
        // entries 0 to 9 without resizing.
        a.SetFrameParam(ch, eBISS_CONTENT_COUNT, 10);
        a.SetFrameParam(ch, eBISS_CRC_START_VALUE, ch);
        a.SetFrameParam(ch, eBISS_GRAY_ENCODING, 1);
        a.SetFrameParam(ch, eBISS_GRAY_FIELD_HIGH, 15);
        a.SetFrameParam(ch, eBISS_GRAY_FIELD_LOW, 3);
        auto& contents = a.getDataChannels()[ch].getContent();
        for (std::uint32_t l = 0; l < 10; ++l) {
            // Content 2 is empty: the ones behind it must keep their places.
            if (l != 2) {
                contents[l].setDataLength(l + 1);
                std::string label = "C";
                label += std::to_string(l);
                label += "<>";
                contents[l].setLabel(label);
            }
        }
    }

    const std::string text = biss_lib::saveConfigToXmlString(a);
    biss_1sl::BissHandle b;
    biss_lib::loadConfigFromXmlString(text, b);

    for (std::uint32_t id = 0; id < 24; ++id) {
        const auto* p = biss_1sl::comParamAdaptor(std::as_const(b), static_cast<BISS_ComParamEnum>(id));
        if (!p->isReadOnly()) {
            EXPECT_EQ(p->get(), com[id]) << "parameter " << id;
        }
    }
    EXPECT_EQ(b.getComParams().getNumberOfDatachannels().get(), 8u);
    ASSERT_EQ(b.getSlaveInfos().size(), 8u);
    for (std::uint32_t ch = 0; ch < 8; ++ch) {
        EXPECT_EQ(b.getSlaveInfos()[ch].getLabel(), a.getSlaveInfos()[ch].getLabel());
        EXPECT_EQ(b.getSlaveInfos()[ch].getManufacturerLabel(), a.getSlaveInfos()[ch].getManufacturerLabel());
        for (std::uint32_t k = 0; k < 12; ++k) {
            if (k == eBISS_FRAME_PARAM_4 || k == eBISS_RELATED_SLAVE_ID) {
                continue;
            }
            std::uint32_t va = 0;
            std::uint32_t vb = 0;
            a.GetFrameParam(ch, k, &va);
            b.GetFrameParam(ch, k, &vb);
            EXPECT_EQ(vb, va) << "channel " << ch << " parameter " << k;
        }
        const auto& ca = a.getDataChannels()[ch].getContent();
        const auto& cb = b.getDataChannels()[ch].getContent();
        // The count of 10 travels as a frame parameter, so b has ten entries although the file
        // describes eight. Entry 8 is empty in b where a has length 9, and the two documents are
        // equal all the same.
        ASSERT_EQ(cb.size(), 10u);
        for (std::uint32_t l = 0; l < 8; ++l) {
            EXPECT_EQ(cb[l].getDataLength(), ca[l].getDataLength()) << "content " << l;
            EXPECT_EQ(cb[l].getLabel(), ca[l].getLabel()) << "content " << l;
        }
        // Contents beyond index 7 are not in the file.
        EXPECT_EQ(cb[8].getDataLength(), 0u);
    }
    // The second document is the first one again.
    EXPECT_EQ(biss_lib::saveConfigToXmlString(b), text);
}

TEST(XmlConfig, ValueTextsAreReadAsTheWriterWritesThem) {
    struct Case {
        const char* value;  // the text of the Value of parameter 12 (no range limit)
        std::uint32_t expected;
    };
    const std::string golden = readFile(kGolden);
    // The results fit a reader that passes over the first two characters and reads the rest as
    // strtoul does with base 16: leading spaces, a sign and a second 0x are accepted, and reading
    // ends at the first other character. So 0x1G gives 1, while a lone 7 leaves nothing to read
    // and gives 0.
    for (const Case& c :
         {Case{"0x12345", 0x12345}, Case{"0x1G", 1}, Case{"0x", 0}, Case{"7", 0}, Case{"0x  +7f", 0x7F},
          Case{"0xZZ", 0}, Case{"0xFFFFFFFF", 0xFFFFFFFF}, Case{"0x-0", 0}, Case{"0x0x1A", 0x1A}}) {
        const std::string text = withValue(golden, 0, 12, c.value);
        biss_1sl::BissHandle handle;
        biss_lib::loadConfigFromXmlString(text, handle);
        EXPECT_EQ(handle.getComParams().getSsiwriteTimeout().get(), c.expected) << c.value;
    }

    // Len is decimal.
    biss_1sl::BissHandle handle;
    // The first closing tag belongs to data channel 0, so both labels land there. Reading of Len
    // skips the leading space and stops at the letters, which gives 12.
    biss_lib::loadConfigFromXmlString(
        replaced(golden, "</BISS_FrameParamEnum>",
                 "</BISS_FrameParamEnum><ContentLabel Len=\" 12abc\">X</ContentLabel>"
                 "<ContentLabel Len=\"40\"/>"),
        handle);
    ASSERT_EQ(handle.getDataChannels().at(0).getContent().size(), 2u);
    EXPECT_EQ(handle.getDataChannels()[0].getContent()[0].getDataLength(), 12u);
    EXPECT_EQ(handle.getDataChannels()[0].getContent()[0].getLabel(), "X");
    EXPECT_EQ(handle.getDataChannels()[0].getContent()[1].getDataLength(), 40u);
    EXPECT_EQ(handle.getDataChannels()[0].getContent()[1].getLabel(), "");
}

struct BadFile {
    const char* name;
    std::string text;
    // In this table 7 stands for a refused value, 5 for one parameter or channel too many, and 10
    // for the remaining faults.
    int status;
    std::string details;
};

// Each entry is the golden document with one fault. Faults placed from second onwards leave the
// first data channel intact, so a loader that applied data while reading would already have
// changed the connection when it met them.
std::vector<BadFile> badFiles() {
    const std::string g = readFile(kGolden);
    const std::size_t second = nth(g, "<Datachannel>", 1);
    std::string ninth = g;
    ninth.insert(ninth.rfind("</BiSS-Configuration>"),
                 "<Datachannel><BISS_FrameParamEnum></BISS_FrameParamEnum></Datachannel>\n");
    std::string labels;
    // The loop includes the limit itself, which gives MAX_CONTENT_COUNT + 1 labels, the smallest
    // number that must be refused.
    for (std::uint32_t i = 0; i <= biss_1sl::MAX_CONTENT_COUNT; ++i) {
        labels += "<ContentLabel Len=\"1\"/>";
    }
    // Enum values serve as positions: counted from 0 they reach a communication parameter, counted
    // from second a frame parameter of the second channel.
    return {
        {"NotXml", g.substr(0, g.size() - 10), 10, "Invalid XML file"},
        {"NoRoot",
         replaced(replaced(g, "<BiSS-Configuration Version", "<Configuration Version"),
                  "</BiSS-Configuration>", "</Configuration>"),
         10, "No <BiSS-Configuration> element in XML file found"},
        {"NoComParams",
         replaced(replaced(g, "<BISS_ComParamEnum>", "<ComParams>"), "</BISS_ComParamEnum>", "</ComParams>"),
         10, "No <BISS_ComParamEnum> element in XML file found"},
        // The first data channel is complete; the second one lacks its frame parameters.
        {"NoFrameParams",
         replaced(replaced(g, "<BISS_FrameParamEnum>", "<Frame>", second), "</BISS_FrameParamEnum>",
                  "</Frame>", second),
         10, "No <BISS_FrameParamEnum> element in XML file found"},
        {"ContentLabelWithoutLen",
         replaced(g, "</BISS_FrameParamEnum>", "</BISS_FrameParamEnum><ContentLabel>MT</ContentLabel>",
                  second),
         10, "No attribute \"Len\" in XML element <ContentLabel> found"},
        {"ValueWithoutText", replaced(g, "<Value>0x04</Value>", "<Value/>"), 10,
         "Empty <Value> element in <BISS_ComParamEnum>"},
        {"ValueBeyond32Bits", withValue(g, 0, 4, "0x100000000"), 10,
         "Value of <Value> does not fit 32 bits: 100000000"},
        {"NegativeValue", withValue(g, 0, 4, "0x-4"), 10, "Negative value of <Value>: -4"},
        {"RefusedComParam", withValue(g, 0, eBISS_FREQ_SCD, "0x10"), 7,
         "Invalid Value for Config for Configuration."},
        {"TwentyFiveComParams",
         replaced(g, "</BISS_ComParamEnum>", "<Value>0x00</Value></BISS_ComParamEnum>"), 5, ""},
        {"RefusedFrameParam", withValue(g, second, eBISS_CRC_INVERTED, "0x02"), 7, ""},
        {"ThirteenFrameParams",
         replaced(g, "</BISS_FrameParamEnum>", "<Value>0x00</Value></BISS_FrameParamEnum>", second), 5, ""},
        {"NineDataChannels", ninth, 5, ""},
        {"TooManyContentsCounted", withValue(g, second, eBISS_CONTENT_COUNT, "0x10001"), 7,
         "More contents than a data channel can hold"},
        {"TooManyContentLabels", replaced(g, "</BISS_FrameParamEnum>", "</BISS_FrameParamEnum>" + labels), 10,
         "More <ContentLabel> elements than a data channel can hold"},
    };
}

TEST_F(XmlConfigFile, AMalformedFileFailsAndChangesNothing) {
    const std::string before = saved();
    const std::string name = dir.file("bad.xml");
    // The files go to the same connection one after the other, so a change that one of them left
    // behind would also spoil the comparisons after it.
    for (const BadFile& bad : badFiles()) {
        writeFile(name, bad.text);
        EXPECT_EQ(BISS_LoadDLLConfig(h, name.c_str()), bad.status) << bad.name;
        EXPECT_EQ(lastLogged().Details(), bad.details) << bad.name;
        EXPECT_EQ(saved(), before) << bad.name;
    }
    // The golden file loads, and then the connection saves as a fresh one.
    EXPECT_EQ(BISS_LoadDLLConfig(h, kGolden.c_str()), 0);
    EXPECT_EQ(saved(), readFile(kGolden));
}

TEST_F(XmlConfigFile, FilesThatCannotBeOpenedOrWritten) {
    const std::string missing = dir.file("missing.xml");
    EXPECT_EQ(BISS_LoadDLLConfig(h, missing.c_str()), 10);
    EXPECT_EQ(lastLogged().Details(), "Can't open file: " + missing);
    EXPECT_EQ(BISS_LoadDLLConfig(h, nullptr), 10);
    EXPECT_EQ(BISS_LoadDLLConfig(h, dir.path().c_str()), 10);

    const std::string noFolder = dir.file("no/such/folder.xml");
    EXPECT_EQ(BISS_SaveDLLConfig(h, noFolder.c_str()), 10);
    EXPECT_EQ(lastLogged().Details(), "Can't open file: " + noFolder);
    EXPECT_EQ(BISS_SaveDLLConfig(h, dir.path().c_str()), 10);

    // A save that cannot complete leaves the old file as it was.
    const std::string keep = dir.file("keep.xml");
    writeFile(keep, "old");
    // A folder now occupies the name that the save needs for its temporary file, so the save fails
    // before keep.xml is touched.
    std::filesystem::create_directory(keep + ".tmp~");
    EXPECT_EQ(BISS_SaveDLLConfig(h, keep.c_str()), 10);
    EXPECT_EQ(readFile(keep), "old");
    // With the obstacle gone, the next save is refused for its handle alone.
    std::filesystem::remove(keep + ".tmp~");

    // A handle that is not open.
    EXPECT_EQ(BISS_SaveDLLConfig(h + 100, keep.c_str()), 1);
    EXPECT_EQ(readFile(keep), "old");
}

}  // namespace
