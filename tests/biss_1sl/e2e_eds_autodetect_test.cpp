// EDS transfer and auto-detection end to end over each simulated adapter of the program, with
// simulated slaves that carry profile ids, manufacturer and device ids and EDS images in banked
// registers.
#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "biss_1sl/biss_interface.h"
#include "sim/control.h"
#include "sim_adapter.h"
#include "support/temp_folder.h"
#include "support/tree_path.h"

namespace {

// Profile file paths in the tests are built from this folder, and one test passes the folder
// itself as a path that is no file.
const std::string kData = test_support::treePath(BISS1SL_TEST_DATA_DIR);

using Part = std::array<std::uint8_t, 64>;

/// A part with its checksum (the sum of bytes 0 to 62) in byte 63.
Part withChecksum(Part part) {
    // The sum is taken as unsigned int and the cast keeps its low 8 bits. A BP part with lengths
    // 12, 16 and 4 and its leading 1 gives 33, so byte 63 becomes 0x21.
    part[63] = static_cast<std::uint8_t>(std::accumulate(part.begin(), part.end() - 1, 0u));
    return part;
}

/// What a simulated slave says about itself.
struct Personality {
    std::uint16_t profileId = 0;
    std::uint16_t manufacturerId = 0;
    // Only the low 48 bits reach the slave, since attach spreads them over six registers.
    std::uint64_t deviceId = 0;
    unsigned positionBits = 24;  // plus nE and nW, CRC 0x43 sent inverted
    // EDS: 0 start bank for none.
    std::uint8_t startBank = 0;
    // It must differ from startBank for a readable EDS, as both parts would otherwise share one
    // bank.
    std::uint8_t bpBank = 0;
    // In the detection tests the three lengths add up to positionBits: MT is the multiturn
    // content, and CO plus FI together give the ST content.
    std::uint8_t mtLength = 0;
    std::uint8_t coLength = 0;
    std::uint8_t fiLength = 0;
};

/// The common part: EDS_VER, EDS_LEN, BANK1 (0x14), DLEN1 (0x15), CPOLY1 (0x17).
Part commonPart(const Personality& p) {
    // The zeroed bytes add nothing to the checksum, so only the fields set below count.
    Part part{};
    part[0x00] = 1;
    part[0x01] = 2;
    part[0x14] = p.bpBank;
    // The data length covers nE and nW but not the CRC: 20 position bits give 22 here, and the six
    // CRC bits make a channel of 28.
    part[0x15] = static_cast<std::uint8_t>(p.positionBits + 2);
    part[0x17] = 0x21;  // 0x43 without its lowest bit
    return withChecksum(part);
}

/// The BP part: BP_LEN, MT_LEN (0x0A), CO_LEN (0x0C), FI_LEN (0x0E).
Part bpPart(const Personality& p) {
    Part part{};
    part[0x01] = 1;
    part[0x0A] = p.mtLength;
    part[0x0C] = p.coLength;
    part[0x0E] = p.fiLength;
    return withChecksum(part);
}

// Register 0x40 picks the bank that addresses 0x00 to 0x3F show. The loop ends at 0x3F, so it
// cannot overwrite the bank selection itself. The bank stays selected afterwards, and the caller
// has to set it back if that matters.
void writeBank(unsigned id, std::uint8_t bank, const Part& part) {
    sim_biss_set_register(id, 0x40, bank);
    for (unsigned a = 0; a < part.size(); ++a) {
        sim_biss_set_register(id, a, part[a]);
    }
}

// Reads straight from the simulator, not through the BISS_ functions, so that a write is checked
// independently of the library's own read. It leaves the slave on the given bank.
Part readBank(unsigned id, std::uint8_t bank) {
    Part part{};
    sim_biss_set_register(id, 0x40, bank);
    for (unsigned a = 0; a < part.size(); ++a) {
        sim_biss_get_register(id, a, &part[a]);
    }
    return part;
}

// Puts one slave on the simulated bus and fills its registers from the personality. The assertions
// need a void function, and a failing one leaves only this function, not the calling test.
void attach(unsigned id, const Personality& p) {
    ASSERT_EQ(sim_biss_attach_slave(id), 0);
    // The two ones after the position are nE and nW; the 1 two places after the polynomial makes
    // the slave send its CRC inverted.
    ASSERT_EQ(sim_biss_set_scd_format(id, p.positionBits, 1, 1, 0x43, 0, 1, 0, 0), 0);
    // Needed before writeBank: it makes 0x40 the bank selector, so that the two EDS parts do not
    // land in the same registers.
    ASSERT_EQ(sim_biss_set_bank_register(id, 0x40), 0);
    // High byte first: 0x1A01 is stored as 0x1A in 0x42 and 0x01 in 0x43.
    sim_biss_set_register(id, 0x42, static_cast<std::uint8_t>(p.profileId >> 8));
    sim_biss_set_register(id, 0x43, static_cast<std::uint8_t>(p.profileId));
    // Most significant byte first: the shift falls from 40 to 0. Device id 0x0101 leaves 0x78 to
    // 0x7B at zero and puts 0x01 into 0x7C and 0x7D.
    for (unsigned i = 0; i < 6; ++i) {
        sim_biss_set_register(id, 0x78 + i, static_cast<std::uint8_t>(p.deviceId >> (8 * (5 - i))));
    }
    sim_biss_set_register(id, 0x7E, static_cast<std::uint8_t>(p.manufacturerId >> 8));
    sim_biss_set_register(id, 0x7F, static_cast<std::uint8_t>(p.manufacturerId));
    sim_biss_set_register(id, 0x41, p.startBank);
    // With start bank 0 no bank is filled, so the slave answers but offers no EDS.
    if (p.startBank != 0) {
        // The common part last: it wins where both parts are given the same bank.
        writeBank(id, p.bpBank, bpPart(p));
        writeBank(id, p.startBank, commonPart(p));
    }
    // The writes above leave an EDS bank selected. Going back to bank 0 makes the library select
    // the right bank itself before it can read the EDS.
    sim_biss_set_register(id, 0x40, 0);
}

// Runs each test once per simulated adapter; the parameter is the interface number, used both to
// build the adapter and to select it. A test attaches its slaves, calls selectAdapter and then
// works through the BISS_ functions. The helpers wrap the getters and check their status, so that
// a test can compare plain values. The slaves live in simulator state outside the fixture, which
// is why it is reset before and after each test.
class EdsAndAutoDetection : public ::testing::TestWithParam<std::uint32_t> {
protected:
    void SetUp() override {
        sim_biss_reset();
        adapter.emplace(GetParam());
        ASSERT_EQ(BISS_Open(&h), 0);
    }
    void TearDown() override {
        // The connection is closed while the simulated adapter still exists, because it may still
        // have that adapter selected; only then is the adapter removed.
        EXPECT_EQ(BISS_Close(h), 0);
        adapter.reset();
        sim_biss_reset();
    }
    void selectAdapter() { ASSERT_EQ(BISS_SetInterface(h, GetParam(), ""), 0); }
    std::uint32_t com(BISS_ComParamEnum id) {
        // The odd start value shows up in the comparison if the call succeeds without writing a
        // result, where 0 could pass for a real one.
        std::uint32_t v = 0xDEAD;
        EXPECT_EQ(BISS_GetComParam(h, id, &v), 0);
        return v;
    }
    std::uint32_t frame(std::uint32_t channel, BISS_FrameParamEnum id) {
        std::uint32_t v = 0xDEAD;
        EXPECT_EQ(BISS_GetFrameParam(h, channel, id, &v), 0);
        return v;
    }
    std::string slaveLabel(std::uint32_t slave) {
        char label[64] = "?";
        // A null buffer with size 0 stands for a label that is not wanted, so each helper asks for
        // just one.
        EXPECT_EQ(BISS_GetSlaveLabel(h, slave, nullptr, 0, label, sizeof label, nullptr, 0), 0);
        return label;
    }
    std::string manufacturerLabel(std::uint32_t slave) {
        char label[64] = "?";
        EXPECT_EQ(BISS_GetSlaveLabel(h, slave, label, sizeof label, nullptr, 0, nullptr, 0), 0);
        return label;
    }
    std::string contentLabel(std::uint32_t channel, std::uint32_t content) {
        char label[64] = "?";
        EXPECT_EQ(BISS_GetScdContentLabels(h, channel, content, label, sizeof label, nullptr, 0), 0);
        return label;
    }
    BISS_ScdContentParams contentParams(std::uint32_t channel, std::uint32_t content) {
        BISS_ScdContentParams p{};
        EXPECT_EQ(BISS_GetScdContentParams(h, channel, content, &p), 0);
        return p;
    }
    // A null or empty path detects from the EDS of the slaves, any other path names a profile
    // file. A nonzero apply also programs the master. On the failures tested here the count is
    // left untouched, so the tests expect 0xDEAD back.
    std::uint32_t detect(const char* path, int expectedStatus, int apply = 0) {
        std::uint32_t found = 0xDEAD;
        EXPECT_EQ(BISS_AutoDetection(h, path, &found, apply), expectedStatus);
        return found;
    }
    // The status is only a number; the text that tells two causes of one status apart is in the
    // log of the connection.
    const zemo::VtException& lastLogged() const { return DllCore.getPointer(h)->errorLog().LastEntry(); }

    // Optional so that it can be built after the bus reset and removed at a chosen point, after
    // BISS_Close.
    std::optional<test_biss1sl::SimulatedAdapter> adapter;
    int h = 0;
};

TEST_P(EdsAndAutoDetection, EdsMovesBetweenSlaveAndImage) {
    const Personality p{
        .positionBits = 22, .startBank = 2, .bpBank = 3, .mtLength = 12, .coLength = 16, .fiLength = 4};
    attach(0, p);
    selectAdapter();
    ASSERT_EQ(BISS_ReadEdsParams(h, 0), 0);
    EXPECT_EQ(com(eBISS_EDS_START_BANK), 2u);
    // The image is 128 bytes long: the common part at 0 to 63 and the BP part at 64 to 127,
    // wherever their banks are in the slave.
    for (unsigned a = 0; a < 64; ++a) {
        std::uint32_t common = 0;
        std::uint32_t bp = 0;
        ASSERT_EQ(BISS_GetEdsRegister(h, a, &common), 0);
        ASSERT_EQ(BISS_GetEdsRegister(h, 64 + a, &bp), 0);
        EXPECT_EQ(common, commonPart(p)[a]) << a;
        EXPECT_EQ(bp, bpPart(p)[a]) << a;
    }

    // Changed in the image and written to a slave at other banks, every byte verified.
    ASSERT_EQ(BISS_SetEdsParam(h, 75, 13), 0);  // MT_LEN
    ASSERT_EQ(BISS_SetEdsParam(h, 18, 7), 0);   // BANK1
    ASSERT_EQ(BISS_SetComParam(h, eBISS_EDS_START_BANK, 6), 0);
    // This slave starts without any EDS, so whatever is found in its banks came from the transfer.
    ASSERT_EQ(sim_biss_attach_slave(1), 0);
    ASSERT_EQ(sim_biss_set_bank_register(1, 0x40), 0);
    ASSERT_EQ(BISS_WriteEdsParams(h, 1), 0);
    std::uint8_t start = 0;
    // The transfer also has to set the start bank register, or the slave's EDS could not be found
    // again.
    sim_biss_get_register(1, 0x41, &start);
    EXPECT_EQ(start, 6u);
    // The expected parts are built with fresh checksums, so the comparison also proves that the
    // image's checksums follow the changes: for the BP part 33 becomes 34. The start bank left at
    // 2 here does not matter, as it is not stored in either part.
    Personality changed = p;
    changed.mtLength = 13;
    changed.bpBank = 7;
    const Part common = readBank(1, 6);
    const Part bp = readBank(1, 7);
    EXPECT_EQ(common, commonPart(changed));
    EXPECT_EQ(bp, bpPart(changed));
}

TEST_P(EdsAndAutoDetection, EdsFaultsOfTheSlave) {
    struct Case {
        const char* name;
        std::uint8_t startBank;
        std::uint8_t bpBank;
        bool corruptCommon;
        int status;
        const char* details;
    };
    for (const Case& c : {Case{"start bank 0xFF", 0xFF, 3, false, 21, "Start Address not defined."},
                          Case{"start bank 0", 0, 3, false, 21, "Start Address not defined."},
                          Case{"BP bank is the start bank", 2, 2, false, 22, "Invalid BP-Bank-Address."},
                          Case{"BP bank 0xFF", 2, 0xFF, false, 22, "Invalid BP-Bank-Address."},
                          Case{"checksum", 2, 3, true, 23, ""}}) {
        // Each case starts with an empty bus, while the connection and the adapter stay the same.
        sim_biss_reset();
        // The EDS is first written with a valid start bank, as attach fills no banks for 0. The
        // register is changed afterwards, so only the pointer to the EDS is wrong and the parts
        // themselves are present.
        Personality p{.startBank = 2, .bpBank = c.bpBank};
        attach(0, p);
        sim_biss_set_register(0, 0x41, c.startBank);
        if (c.corruptCommon) {
            sim_biss_set_register(0, 0x40, 2);
            // This byte was 0, so the sum no longer matches byte 63, which is left as it was.
            sim_biss_set_register(0, 0x20, 0x55);
        }
        selectAdapter();
        EXPECT_EQ(BISS_ReadEdsParams(h, 0), c.status) << c.name;
        EXPECT_EQ(lastLogged().Details(), c.details) << c.name;
    }
    // Slave ids on a BiSS bus run from 0 to 7, so 8 is refused as an argument, with a status of
    // its own.
    EXPECT_EQ(BISS_ReadEdsParams(h, 8), 5);
}

TEST_P(EdsAndAutoDetection, NoSlaveAnswering) {
    selectAdapter();
    // Creates a channel beforehand, so that the zeros checked below show that a failed detection
    // still clears the old configuration.
    ASSERT_EQ(BISS_SetFrameParam(h, 0, eBISS_DATACH_LENGTH, 32), 0);
    EXPECT_EQ(detect("", 13), 0xDEADu);
    EXPECT_EQ(com(eBISS_NUMBER_OF_DATACHANNELS), 0u);
    EXPECT_EQ(frame(0, eBISS_DATACH_LENGTH), 0u);
    // The channels are held in two places, the connection and its master, and both have to be
    // emptied.
    EXPECT_TRUE(DllCore.getPointer(h)->biss().getDataChannels().empty());
    EXPECT_TRUE(DllCore.getPointer(h)->biss().getMaster()->getDataChannels().empty());

    // Without a selected interface the detection fails earlier, with another status than a silent
    // bus.
    EXPECT_EQ(BISS_SetInterface(h, 0, ""), 0);
    EXPECT_EQ(detect("", 4), 0xDEADu);
}

TEST_P(EdsAndAutoDetection, TwoSlavesFromTheirEds) {
    // DLEN1 22 and CPOLY1 0x21: channel length 28, polynomial 0x43, post-XOR 0x3F.
    attach(0,
           {.positionBits = 20, .startBank = 2, .bpBank = 3, .mtLength = 4, .coLength = 12, .fiLength = 4});
    attach(1,
           {.positionBits = 20, .startBank = 5, .bpBank = 9, .mtLength = 0, .coLength = 16, .fiLength = 4});
    sim_biss_set_position(0, 0x12345);
    sim_biss_set_position(1, 0xABCDE);
    selectAdapter();
    // A null path is taken like an empty one. The final 1 programs the master, which the read at
    // the end depends on.
    EXPECT_EQ(detect(nullptr, 0, 1), 2u);
    EXPECT_EQ(com(eBISS_NUMBER_OF_DATACHANNELS), 2u);
    EXPECT_EQ(com(eBISS_EDS_START_BANK), 2u);  // slave 0 was read last
    for (std::uint32_t ch = 0; ch < 2; ++ch) {
        EXPECT_EQ(frame(ch, eBISS_DATACH_LENGTH), 28u);
        EXPECT_EQ(frame(ch, eBISS_CRC_POLYNOMIAL), 0x43u);
        EXPECT_EQ(frame(ch, eBISS_CRC_INVERTED), 1u);
        EXPECT_EQ(frame(ch, eBISS_CONTENT_COUNT), 4u);
        EXPECT_EQ(frame(ch, eBISS_RELATED_SLAVE_ID), ch);
        // Inverting a six-bit CRC means XOR with six ones, which is 0x3F.
        EXPECT_EQ(DllCore.getPointer(h)->biss().getDataChannels()[ch].getCrcPostXor(), 0x3F);
        EXPECT_EQ(slaveLabel(ch), "EDS detected");
        for (std::uint32_t k = 0; k < 4; ++k) {
            // The contents are listed in the order they are sent, most significant first.
            EXPECT_EQ(contentLabel(ch, k), (std::array<const char*, 4>{"MT", "ST", "nE", "nW"}[k]));
        }
        EXPECT_EQ(contentParams(ch, 2).dataLength, 1u);
        EXPECT_EQ(contentParams(ch, 3).dataLength, 1u);
    }
    EXPECT_EQ(contentParams(0, 0).dataLength, 4u);
    // The resolution is two to the power of the length: 4 bits give 16, and the 12 + 4 bits of ST
    // give 65536. A content of length 0 has resolution 0, not 1.
    EXPECT_EQ(contentParams(0, 0).resolution, 16u);
    EXPECT_EQ(contentParams(0, 1).dataLength, 16u);
    EXPECT_EQ(contentParams(0, 1).resolution, 65536u);
    EXPECT_EQ(contentParams(1, 0).dataLength, 0u);
    EXPECT_EQ(contentParams(1, 0).resolution, 0u);
    EXPECT_EQ(contentParams(1, 1).dataLength, 20u);
    EXPECT_EQ(frame(2, eBISS_DATACH_LENGTH), 0u);

    // The master was programmed on request: both channels arrive with a good CRC, the slave
    // with the highest id first.
    std::uint32_t high[8] = {};
    std::uint32_t low[8] = {};
    std::uint32_t crcOk = 0;
    ASSERT_EQ(BISS_ReadSCD(h, high, low, &crcOk, 0, nullptr), 0);
    EXPECT_EQ(crcOk, 0b11u);
    // The position sits above nE and nW, which are both 1 here: 0xABCDE shifted by two, plus 3, is
    // 0x2AF37B.
    EXPECT_EQ(low[0], (0xABCDEu << 2) | 3);
    EXPECT_EQ(low[1], (0x12345u << 2) | 3);
}

// One slave with a good EDS does not save the detection. The status is that of the faulty slave,
// and no count is given back, not even a partial one.
TEST_P(EdsAndAutoDetection, AnEdsFailureEndsTheDetection) {
    attach(0, {.startBank = 2, .bpBank = 3});
    attach(1, {.startBank = 0});
    selectAdapter();
    EXPECT_EQ(detect("", 21), 0xDEADu);
    EXPECT_EQ(lastLogged().Details(), "Start Address not defined.");
}

TEST_P(EdsAndAutoDetection, ThreeSlavesFromAProfileFile) {
    attach(0, {.profileId = 0x1A01});
    attach(1, {.profileId = 0x1A02});  // its profile has no single-cycle data
    attach(2, {.profileId = 0x1A03, .positionBits = 20});
    selectAdapter();
    // Only two channels will be built, so the labels at index 2 must survive the detection, as
    // checked below.
    ASSERT_EQ(BISS_SetSlaveLabel(h, 2, "old", "old", "old"), 0);
    const std::string path = kData + "/profiles.xml";
    // The result counts the slaves that answered, not the channels built: the slave without
    // single-cycle data is included.
    EXPECT_EQ(detect(path.c_str(), 0), 3u);
    // Two channels were built, the slave with the highest id first.
    EXPECT_EQ(com(eBISS_NUMBER_OF_DATACHANNELS), 2u);
    ASSERT_EQ(DllCore.getPointer(h)->biss().getDataChannels().size(), 2u);
    // 20 position bits, nE, nW and six CRC bits make 28; the 24-bit slave on the next channel
    // gives 32.
    EXPECT_EQ(frame(0, eBISS_DATACH_LENGTH), 28u);
    EXPECT_EQ(frame(0, eBISS_RELATED_SLAVE_ID), 2u);
    EXPECT_EQ(frame(0, eBISS_CONTENT_COUNT), 3u);
    EXPECT_EQ(frame(1, eBISS_DATACH_LENGTH), 32u);
    EXPECT_EQ(frame(1, eBISS_RELATED_SLAVE_ID), 0u);
    EXPECT_EQ(frame(1, eBISS_CRC_INVERTED), 1u);
    EXPECT_EQ(frame(2, eBISS_DATACH_LENGTH), 0u);
    // Labels go by channel, not by slave id: index 0 belongs to slave 2.
    EXPECT_EQ(slaveLabel(0), "Linear");
    EXPECT_EQ(slaveLabel(1), "Rotary 24 bit");
    EXPECT_EQ(slaveLabel(2), "old");
    EXPECT_EQ(contentLabel(0, 0), "POS");
    EXPECT_EQ(contentParams(0, 0).dataLength, 20u);
    EXPECT_EQ(contentLabel(1, 0), "ST");
    EXPECT_EQ(contentParams(1, 0).dataLength, 24u);
    EXPECT_EQ(contentLabel(1, 2), "nW");
    // A frame parameter set later keeps the count of channels true.
    ASSERT_EQ(BISS_SetFrameParam(h, 0, eBISS_GRAY_ENCODING, 0), 0);
    EXPECT_EQ(com(eBISS_NUMBER_OF_DATACHANNELS), 2u);
}

// The two channels have different lengths, 28 and 32 bits, so the data and both CRCs are right
// only if the master is programmed with the channels in the order in which the slaves send.
TEST_P(EdsAndAutoDetection, TwoSlavesOfDifferentKindsFromAProfileFileAreRead) {
    attach(0, {.profileId = 0x1A01});
    attach(1, {.profileId = 0x1A03, .positionBits = 20});
    sim_biss_set_position(0, 0x123456);
    sim_biss_set_position(1, 0xABCDE);
    selectAdapter();
    const std::string path = kData + "/profiles.xml";
    EXPECT_EQ(detect(path.c_str(), 0, 1), 2u);
    std::uint32_t high[8] = {};
    std::uint32_t low[8] = {};
    std::uint32_t crcOk = 0;
    ASSERT_EQ(BISS_ReadSCD(h, high, low, &crcOk, 0, nullptr), 0);
    EXPECT_EQ(crcOk, 0b11u);
    EXPECT_EQ(low[0], (0xABCDEu << 2) | 3);
    EXPECT_EQ(low[1], (0x123456u << 2) | 3);
    std::uint32_t contents[3] = {};
    // Goes in as the room in the array and comes back as the number of contents filled.
    std::uint32_t count = 3;
    // Splits the last frame read into its contents. Channel 1 belongs to slave 0, so the first one
    // is that slave's position without the two status bits.
    ASSERT_EQ(BISS_GetScdContent(h, 1, contents, &count), 0);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(contents[0], 0x123456u);
    EXPECT_EQ(contents[1], 1u);
}

// Both slaves carry a profile id, but the file lists none, so manufacturer id and device id decide
// together. Slave 1 shares the device id of slave 0 but not its maker, so it is counted and gets
// no channel.
TEST_P(EdsAndAutoDetection, AProfileFileWithoutProfilesFallsBackToDeviceIds) {
    attach(0, {.profileId = 0x1A01, .manufacturerId = 0x4A4B, .deviceId = 0x0101});
    attach(1, {.profileId = 0x1A01, .manufacturerId = 0x1111, .deviceId = 0x0101});  // maker not listed
    selectAdapter();
    const std::string path = kData + "/profiles_by_device.xml";
    EXPECT_EQ(detect(path.c_str(), 0), 2u);
    EXPECT_EQ(com(eBISS_NUMBER_OF_DATACHANNELS), 1u);
    EXPECT_EQ(frame(0, eBISS_RELATED_SLAVE_ID), 0u);
    EXPECT_EQ(frame(0, eBISS_DATACH_LENGTH), 32u);
    EXPECT_EQ(slaveLabel(0), "Rotary");
    EXPECT_EQ(manufacturerLabel(0), "JK Motion");
}

// Status 9 stands for a path that cannot be opened as a file and 10 for a file whose content is no
// XML. The details name the path, which tells the user which file was meant.
TEST_P(EdsAndAutoDetection, ProfileFilesThatCannotBeUsed) {
    attach(0, {.profileId = 0x1A01});
    selectAdapter();
    const std::string missing = kData + "/no_such_profiles.xml";
    EXPECT_EQ(detect(missing.c_str(), 9), 0xDEADu);
    EXPECT_EQ(lastLogged().Details(), "File: \"" + missing + "\" not found.");
    EXPECT_EQ(detect(kData.c_str(), 9), 0xDEADu);  // a folder

    const std::string notXml = kData + "/not_xml.txt";
    EXPECT_EQ(detect(notXml.c_str(), 10), 0xDEADu);
    EXPECT_EQ(lastLogged().Details(), "Invalid XML file: \"" + notXml + "\"");

    // An empty file is there: it is no XML, not a missing file.
    const test_support::TempFolder dir;
    const std::string empty = dir.file("empty.xml");
    test_support::writeFile(empty, "");
    EXPECT_EQ(detect(empty.c_str(), 10), 0xDEADu);
    EXPECT_EQ(lastLogged().Details(), "Invalid XML file: \"" + empty + "\"");
}

// The adapter's name becomes the suffix of the test name. GoogleTest requires these names to be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Adapters, EdsAndAutoDetection,
                         ::testing::ValuesIn(test_biss1sl::simulatedInterfaces()),
                         [](const auto& info) { return test_biss1sl::SimulatedAdapter::name(info.param); });

}  // namespace
