/*
 * Drives an EDS image of two 64-byte parts, common and BP, through its three ways in: single
 * registers, whole parts and named parameters. Registers share one flat address range, with 0 to
 * 63 in the common part and 64 to 127 in the BP part. Byte 63 of each part holds the low byte of
 * the sum of bytes 0 to 62, and writes through registers or parameters must keep it current. The
 * refusal tests check the exception and then compare the image with its earlier state, so a
 * rejected call may not leave a partial change.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/vt_exception.h"
#include "interface/eds/eds_database.h"
#include "interface/eds/simple_eds_connector.h"

namespace {

using biss::eds::SimpleEDSconnector;
using DB = biss::eds::DataBase;

std::vector<std::uint8_t> zeros() {
    // All zeros is also a consistent part, since the sum of 63 zero bytes matches the zero
    // checksum.
    return std::vector<std::uint8_t>(64, 0);
}

// A part with the given bytes 0..62 and a correct checksum.
std::vector<std::uint8_t> validPart(std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(64);
    unsigned sum = 0;
    for (unsigned i = 0; i < 63; ++i) {
        // Each byte wraps at 256 before it is added. Seed 1 starts 7, 20, 33; different seeds give
        // different parts, so mixed-up parts show in a comparison.
        bytes[i] = static_cast<std::uint8_t>(seed * 7 + i * 13);
        sum += bytes[i];
    }
    bytes[63] = static_cast<std::uint8_t>(sum);
    return bytes;
}

// Runs the call and returns the details of the expected exception type E. Another exception type
// is not caught here and fails the test by leaving it.
template <typename E>
std::string detailsOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const E& e) {
        return e.Details();
    }
    // Without this recorded failure, a call that throws nothing would return an empty string and
    // pass where empty details are expected, as for the bad checksum below.
    ADD_FAILURE() << "no exception";
    return {};
}

TEST(EdsConnector, FreshImageIsZeroAndConsistent) {
    const SimpleEDSconnector eds;
    EXPECT_EQ(eds.getPart(DB::CommonPart), zeros());
    EXPECT_EQ(eds.getPart(DB::BpPart), zeros());
}

TEST(EdsConnector, ByteWritesKeepTheChecksum) {
    SimpleEDSconnector eds;
    eds.setEdsRegister(0, 0x05);
    eds.setEdsRegister(1, 0xFF);
    // 0x05 + 0xFF = 0x104, of which the checksum keeps 0x04.
    EXPECT_EQ(eds.getEdsRegister(63), 0x04);
    eds.setEdsRegister(1, 0x10);  // corrected by the difference
    // Replacing 0xFF by 0x10 takes the checksum from 0x04 to 0x04 - 0xFF + 0x10, which is 0x15
    // modulo 256 and equals 0x05 + 0x10.
    EXPECT_EQ(eds.getEdsRegister(63), 0x15);
    EXPECT_NO_THROW(eds.getPart(DB::CommonPart));

    // The checksum bytes cannot be written.
    eds.setEdsRegister(63, 0x77);
    // 127 is 64 + 63, the BP part's checksum. Both writes are dropped without an exception.
    eds.setEdsRegister(127, 0x77);
    EXPECT_EQ(eds.getEdsRegister(63), 0x15);
    EXPECT_EQ(eds.getEdsRegister(127), 0x00);

    // 64 is byte 0 of the BP part.
    eds.setEdsRegister(64, 0xA5);
    EXPECT_EQ(eds.getPart(DB::BpPart)[0], 0xA5);
    // The BP part's only nonzero byte is 0xA5, so its checksum has the same value.
    EXPECT_EQ(eds.getEdsRegister(127), 0xA5);
    EXPECT_EQ(eds.getPart(DB::CommonPart)[0], 0x05);
}

TEST(EdsConnector, AddressesBeyondTheBpPartAreRefusedWithoutAliasing) {
    struct Case {
        std::uint16_t address;
        const char* bank;
    };
    // The bank is the address divided by 64: 191 gives 2 and 65535 gives 1023. 16384 gives 256,
    // which would turn into bank 0 if cut to eight bits and so land in the common part.
    const Case cases[] = {{128, "2"},     {191, "2"},         {16383, "255"},
                          {16384, "256"}, {16384 + 5, "256"}, {65535, "1023"}};
    SimpleEDSconnector eds;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(detailsOf<zemo::InvalidAddress>([&] { eds.setEdsRegister(c.address, 0x5A); }),
                  std::string("Writing to invalid Eds-Bank Address '") + c.bank +
                      "'! Only 0 (common-part) and 1 (bp-part) allowed.");
        EXPECT_EQ(detailsOf<zemo::InvalidAddress>([&] { (void)eds.getEdsRegister(c.address); }),
                  std::string("Reading from invalid Eds-Bank Address '") + c.bank +
                      "'! Only 0 (common-part) and 1 (bp-part) allowed.");
    }
    EXPECT_EQ(eds.getPart(DB::CommonPart), zeros());
    EXPECT_EQ(eds.getPart(DB::BpPart), zeros());
}

TEST(EdsConnector, PartByteAddressesAboveTheChecksumAreRefused) {
    biss::eds::EdsPart part;
    // A part takes byte addresses 0 to 63, so 64 is the first one refused; it must not wrap round
    // to byte 0.
    EXPECT_EQ(detailsOf<zemo::InvalidAddress>([&] { part.setRegisterValue(64, 1); }),
              "Invalid EDS register address 64");
    EXPECT_EQ(detailsOf<zemo::InvalidAddress>([&] { (void)part.getRegisterValue(255); }),
              "Invalid EDS register address 255");
    biss::eds::SimpleEdsContainer container;
    // The container applies the same bank rule without the connector: 130 / 64 gives bank 2.
    EXPECT_EQ(detailsOf<zemo::InvalidAddress>(
                  [&] { container.setRegisterValue(biss::eds::EDSBankRegisterAddress(130), 1); }),
              "Writing to invalid Eds-Bank Address '2'! Only 0 (common-part) and 1 (bp-part) allowed.");
    EXPECT_EQ(part.getData(), biss::eds::EdsPart().getData());
}

TEST(EdsConnector, WholePartsAreCheckedBeforeTheyReplaceAnything) {
    SimpleEDSconnector eds;
    const auto common = validPart(1);
    const auto bp = validPart(2);
    eds.setPart(DB::CommonPart, common);
    eds.setPart(static_cast<DB::Profile_t>(2), bp);  // every nonzero selector is the BP part
    EXPECT_EQ(eds.getPart(DB::CommonPart), common);
    EXPECT_EQ(eds.getPart(DB::BpPart), bp);

    auto shortPart = validPart(3);
    shortPart.pop_back();
    EXPECT_EQ(detailsOf<zemo::InvalidValue>([&] { eds.setPart(DB::CommonPart, shortPart); }),
              "Incompatible EDS Profile data.");
    EXPECT_EQ(detailsOf<zemo::InvalidValue>([&] { eds.setPart(DB::CommonPart, {}); }),
              "Incompatible EDS Profile data.");
    auto badChecksum = validPart(4);
    // Only the checksum is off by one here; the length is right, so the refusal comes from the sum
    // and has its own exception type.
    ++badChecksum[63];
    EXPECT_EQ(detailsOf<zemo::InvalidEdsCheckSum>([&] { eds.setPart(DB::BpPart, badChecksum); }), "");
    // Building a part directly from bytes applies the same length check as setPart.
    EXPECT_THROW(biss::eds::EdsPart{shortPart}, zemo::InvalidValue);

    EXPECT_EQ(eds.getPart(DB::CommonPart), common);
    EXPECT_EQ(eds.getPart(DB::BpPart), bp);
}

TEST(EdsConnector, ParameterWritesTouchOnlyTheirBits) {
    SimpleEDSconnector eds;
    eds.setEdsRegister(0x16, 0xF4);  // bits of FORMAT1 that belong to no parameter
    eds.setEdsParam(DB::COMMON::FORMAT1_STOP, 1);
    // STOP is bit 3, so 0xF4 | 0x08 = 0xFC and the unrelated bits survive.
    EXPECT_EQ(eds.getEdsRegister(0x16), 0xFC);
    EXPECT_EQ(eds.getEdsParam(DB::COMMON::FORMAT1_STOP), 1u);
    EXPECT_EQ(eds.getEdsParam(DB::COMMON::FORMAT1_ALIGN), 0u);
    eds.setEdsParam(DB::COMMON::FORMAT3_ALIGN, 1);
    eds.setEdsParam(DB::COMMON::FORMAT3_TYPE, 1);
    eds.setEdsParam(DB::COMMON::FORMAT3_ALIGN, 0);
    // ALIGN is bit 1 and TYPE bit 0: the byte goes 0x02, 0x03, then 0x01, so clearing one flag
    // leaves its neighbour set.
    EXPECT_EQ(eds.getEdsRegister(0x1E), 0x01);
    EXPECT_EQ(eds.getEdsRegister(63), static_cast<std::uint8_t>(0xFC + 0x01));

    eds.setEdsParam(DB::BP13::BP_LEN, 0x40);
    // BP_LEN has register 1 within its own part; the flat address adds 64 for the BP part.
    EXPECT_EQ(eds.getEdsRegister(64 + 1), 0x40);
    EXPECT_EQ(eds.getEdsParam(DB::BP13::BP_LEN), 0x40u);
    EXPECT_EQ(eds.getPart(DB::CommonPart)[1], 0x00);  // the BP field lies in the BP part only
}

TEST(EdsConnector, ValuesWiderThanTheFieldAreRefused) {
    SimpleEDSconnector eds;
    // The largest value of an 8-bit, a 1-bit and a 32-bit field is still accepted.
    eds.setEdsParam(DB::COMMON::DLEN1, 0xFF);
    eds.setEdsParam(DB::COMMON::FORMAT1_TYPE, 1);
    eds.setEdsParam(DB::BP13::MT_CNT, 0xFFFFFFFF);
    const auto common = eds.getPart(DB::CommonPart);
    // Cutting 0x1FF to eight bits would give 0xFF, the value already stored, so the image alone
    // could not reveal it; the exception does.
    EXPECT_EQ(detailsOf<zemo::InvalidValue>([&] { eds.setEdsParam(DB::COMMON::DLEN1, 0x1FF); }),
              "Value 511 does not fit the 8-bit EDS parameter DLEN1.");
    EXPECT_THROW(eds.setEdsParam(DB::COMMON::FORMAT1_STOP, 2), zemo::InvalidValue);
    // 0x10000 is one above the largest 16-bit value, 65535.
    EXPECT_THROW(eds.setEdsParam(DB::COMMON::PON_DLY, 0x10000), zemo::InvalidValue);
    EXPECT_EQ(eds.getPart(DB::CommonPart), common);
}

}  // namespace
