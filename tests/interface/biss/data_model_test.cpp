/*
 * Checks the plain value types of the BiSS interface: data channels and their contents, single
 * cycle data frames, slave labels and enumeration values. Values go in through setters or
 * constructors and come back through getters or whole-object equality. The tests also fix the
 * defaults of unset objects, show that copies hold their own data, and expect a CRC polynomial to
 * be checked at the point where it is set.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "interface/biss/biss_types.h"
#include "interface/biss/data_channel.h"
#include "interface/biss/single_cycle_data_frame.h"
#include "interface/biss/slave_info.h"

namespace {

using biss::DataChannel;

TEST(DataChannel, DefaultsAndTheSharedNullChannel) {
    const DataChannel channel;
    EXPECT_EQ(channel.getDataLength(), 0u);
    EXPECT_EQ(channel.getCrcPolynomial(), 0u);
    EXPECT_EQ(channel.getCrcStartValue(), 0u);
    EXPECT_EQ(channel.getCrcPostXor(), 0xFFFFu);
    EXPECT_TRUE(channel.isSensor());
    EXPECT_FALSE(channel.isActuator());
    EXPECT_FALSE(channel.hasScdActuatorStopBit());
    EXPECT_FALSE(channel.isDataGrayEncoding());
    EXPECT_EQ(channel.getDataAlignment(), biss::DataAlignment::DEFAULT);
    EXPECT_TRUE(channel.getContent().empty());
    EXPECT_EQ(channel.getRelatedSlaveId(), 0u);

    // The null channel is one shared object, so two calls give the same address. It is not equal
    // to a fresh channel: its CRC post-XOR is 0, while a default channel has 0xFFFF. Once that one
    // field is set to 0, the two compare equal.
    const DataChannel& null = DataChannel::nullDataChannel();
    EXPECT_EQ(&null, &DataChannel::nullDataChannel());
    EXPECT_EQ(null.getCrcPostXor(), 0u);
    DataChannel withoutInvertedCrc;
    withoutInvertedCrc.setCrcPostXor(0);
    EXPECT_EQ(null, withoutInvertedCrc);
}

TEST(DataChannel, CrcLengthIsThePolynomialDegree) {
    struct Case {
        std::uint32_t polynomial;
        unsigned length;
    };
    // The length is the position of the highest set bit, so 0x43, binary 1000011, gives 6 and
    // 0x190D9 gives 16. Polynomials 0 and 1 both give 0.
    for (const Case c :
         {Case{0x43, 6}, Case{0x13, 4}, Case{0, 0}, Case{1, 0}, Case{0x190D9, 16}, Case{0x3, 1}}) {
        DataChannel channel;
        EXPECT_EQ(channel.setCrcPolynomial(c.polynomial).getCrcLength(), c.length) << c.polynomial;
    }
}

TEST(DataChannel, SettersChainAndStoreUnchecked) {
    DataChannel channel;
    channel.setDataLength(1000)
        .setCrcPolynomial(0x43)
        .setCrcStartValue(5)
        .setCrcPostXor(0x3F)
        .configureAsActuator(true)
        .configureAsSensor(false)
        .setScdActuatorStopBit(true)
        .setDataGrayEncoding(true)
        .setRelatedSlaveId(9);
    channel.getContent().emplace_back().setDataLength(12).setOffset(3);
    const DataChannel full(1000, 0x43, 5, 0x3F, true, false, true, biss::DataAlignment::DEFAULT, true,
                           channel.getContent(), 9);
    EXPECT_EQ(channel, full);
    EXPECT_EQ(channel.getDataLength(), 1000u);
    EXPECT_EQ(channel.getContent().at(0).getDataLength(), 12u);
    DataChannel copy = channel;
    copy.getContent().clear();
    EXPECT_EQ(channel.getContent().size(), 1u);  // the copy owns its own contents
}

TEST(DataChannel, CrcLongerThanSixteenBitsIsRefusedWhereConfigured) {
    DataChannel channel;
    channel.setCrcPolynomial(0x43);
    // The limit is degree 16. 0x20000 and 0x3FFFF have bit 17 as their highest and the middle
    // value has bit 31, so setter and constructor both throw. The 0x43 set before the loop must
    // survive each refused call.
    for (std::uint32_t polynomial : {0x20000u, 0x04C11DB7u | 0x80000000u, 0x3FFFFu}) {
        EXPECT_THROW(channel.setCrcPolynomial(polynomial), std::invalid_argument) << polynomial;
        EXPECT_EQ(channel.getCrcPolynomial(), 0x43u);  // unchanged
        EXPECT_THROW(DataChannel(24, polynomial, 0, 0xFFFF, false, true, false, biss::DataAlignment::DEFAULT,
                                 false, {}, 0),
                     std::invalid_argument);
    }
    // The highest set bit here is bit 16, the longest polynomial still taken.
    EXPECT_NO_THROW(channel.setCrcPolynomial(0x1FFFF));
}

TEST(DataChannelContent, StoresItsFields) {
    biss::DataChannelContent content;
    content.setLabel("MT");
    content.setUnit("rev");
    content.setType("unsigned");
    content.setZero(true).setDataLength(12).setResolution(4096).setOffset(20);
    EXPECT_EQ(content.getLabel(), "MT");
    EXPECT_EQ(content.getUnit(), "rev");
    EXPECT_EQ(content.getType(), "unsigned");
    EXPECT_TRUE(content.isZero());
    EXPECT_EQ(content.getDataLength(), 12u);
    EXPECT_EQ(content.getResolution(), 4096u);
    EXPECT_EQ(content.getOffset(), 20u);
    const biss::DataChannelContent empty;
    EXPECT_TRUE(empty.getLabel().empty());
    EXPECT_FALSE(empty.isZero());
    EXPECT_EQ(empty.getDataLength(), 0u);
}

TEST(SingleCycleDataFrame, CopiesAreIndependent) {
    BitVector<> bits;
    bits.push_back<std::uint32_t>(0xABCDE);
    // The two entries use different constructors: the second passes a bit vector ahead of the CRC
    // value. The flags after the CRC are the CRC result and the error state, in that order.
    std::vector<biss::SingleCycleDataFrame::DataChannel> channels{
        {bits, 0x2C, false, true}, {bits, std::vector<bool>{}, 0, true, false}};
    biss::SingleCycleDataFrame frame(77, channels);
    biss::SingleCycleDataFrame copy(frame);
    EXPECT_EQ(copy, frame);
    // Emptying the source vector shows that the frame took a copy of it.
    channels.clear();
    EXPECT_EQ(frame.getDataChannels().size(), 2u);
    const auto& first = copy.getDataChannels()[0];
    EXPECT_EQ(copy.getTimestamp(), 77u);
    EXPECT_EQ(first.data.get<std::uint32_t>(0), 0xABCDEu);
    EXPECT_EQ(first.crc, 0x2C);
    EXPECT_FALSE(first.isCrcOk());
    EXPECT_TRUE(first.error);
    EXPECT_TRUE(copy.getDataChannels()[1].isCrcOk());
    // From here on neither copy nor the reference first into it is read; the moved-to frame is
    // compared with the original instead.
    biss::SingleCycleDataFrame moved(std::move(copy));
    EXPECT_EQ(moved, frame);
}

TEST(SlaveInfo, LabelsStartEmpty) {
    biss::SlaveInfo info;
    EXPECT_TRUE(info.getLabel().empty() && info.getManufacturerLabel().empty() &&
                info.getCompleteLabel().empty());
    info.setLabel("enc");
    info.setManufacturerLabel("maker");
    info.setCompleteLabel("maker enc");
    biss::SlaveInfo moved(std::move(info));
    EXPECT_EQ(moved.getLabel(), "enc");
    EXPECT_EQ(moved.getManufacturerLabel(), "maker");
    EXPECT_EQ(moved.getCompleteLabel(), "maker enc");
}

TEST(PhysicalInterface, Texts) {
    using biss::PhysicalInterface;
    EXPECT_EQ(biss::to_string(PhysicalInterface::TTL), "TTL");
    EXPECT_EQ(biss::to_string(PhysicalInterface::CMOS), "CMOS");
    EXPECT_EQ(biss::to_string(PhysicalInterface::RS422), "RS422");
    EXPECT_EQ(biss::to_string(PhysicalInterface::LVDS), "LVDS");
    // A value outside the named interfaces gives a text instead of an exception.
    EXPECT_EQ(biss::to_string(static_cast<PhysicalInterface>(7)), "unknown");
    // The numeric values are pinned, so reordering the enumerators breaks this test.
    EXPECT_EQ(static_cast<int>(biss::Protocol::SSI), 2);
    EXPECT_EQ(static_cast<int>(biss::RegisterProtocol::BISS_B), 1);
}

}  // namespace
