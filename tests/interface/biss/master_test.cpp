/*
 * Checks what the master base class builds on two primitive operations, reading slave registers
 * and sending a command. A fake master mocks those two and answers the rest with fixed values or a
 * plain vector, so a base class call can be traced to the register address, byte count or command
 * it issues. Two tests cover how id bytes are combined and which failures come out; the last
 * covers the commands to all slaves and the default refusal of an SSI write time-out.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/communication_exceptions.h"
#include "interface/biss/master.h"

namespace {

using ::testing::_;
using ::testing::Return;
using Bytes = std::vector<unsigned char>;

// Only the operations the base class builds on are of interest; everything else is a stub.
class FakeMaster : public biss::Master {
public:
    MOCK_METHOD(Bytes, readSlaveRegisters, (unsigned char, unsigned char, unsigned char), (override));
    MOCK_METHOD(void, sendCommand, (unsigned char, unsigned char), (override));

    // The returned reference points into the vector, so adding or removing a channel later can
    // invalidate it.
    biss::DataChannel& addDataChannel() override { return channels.emplace_back(); }
    biss::DataChannel& addDataChannel(const biss::DataChannel& c) override {
        return channels.emplace_back(c);
    }
    biss::DataChannel& getDataChannel(unsigned int i) override { return channels.at(i); }
    // The index has to be below the current size; erase does not check it, while at() above
    // throws.
    void removeDataChannel(unsigned int i) override { channels.erase(channels.begin() + i); }
    std::vector<biss::DataChannel>& getDataChannels() override { return channels; }
    void initCommunication() override {}
    void initPhysicalDataChannel() override {}
    void setMasterClock(double) override {}
    double getMasterClock() const override { return 0; }
    double roundMasterClock(double) const override { return 0; }
    ValueIterator nearestPossibleMasterClockValueIterator(double) const override { return {}; }
    void setFrameRate(double) override {}
    double getFrameRate() const override { return 0; }
    double roundFrameRate(double) const override { return 0; }
    ValueIterator nearestPossibleFrameRateValueIterator() const override { return {}; }
    ValueIterator nearestPossibleFrameRateValueIterator(double) const override { return {}; }
    void setBissBRegisterCommunicationClockDivisor(double) override {}
    double getBissBRegisterCommunicationClockDivisor() const override { return 0; }
    double roundBissBRegisterCommunicationClockDivisor(double) const override { return 0; }
    ValueIterator nearestPossibleBissBRegisterCommunicationClockDivisorIterator(double) const override {
        return {};
    }
    void setProtocol(biss::Protocol) override {}
    biss::Protocol getProtocol() const override { return biss::Protocol::BISS_C; }
    bool isProtocol(biss::Protocol) const override { return false; }
    void setRegisterProtocol(biss::RegisterProtocol) override {}
    biss::RegisterProtocol getRegisterProtocol() const override { return biss::RegisterProtocol::BISS_C; }
    bool isRegisterProtocol(biss::RegisterProtocol) const override { return false; }
    void configurePhysicalInterface(biss::PhysicalInterface) override {}
    biss::PhysicalInterface getPhysicalInterface() const override { return biss::PhysicalInterface::TTL; }
    std::set<biss::PhysicalInterface> getPhysicalInterfaceOptions() const override { return {}; }
    void enableHoldCdm() override {}
    void disableHoldCdm() override {}
    bool isHoldCdmActive() const override { return false; }
    biss::SingleCycleDataFrame readSingleCycleDataFrame() override { return {0, {}}; }
    std::vector<biss::SingleCycleDataFrame> readSingleCycleDataFrames(unsigned int) override { return {}; }
    void sendCommandViaReducedBissFrames(unsigned char, unsigned char) override {}
    std::uint32_t writeSlaveRegisters(unsigned char, unsigned char, const Bytes&) override { return 0; }
    void writeSlaveRegistersViaReducedBissFrames(unsigned char, unsigned char, const Bytes&) override {}
    void startAsynchronousWriteSlaveRegisters(unsigned char, unsigned char, Bytes,
                                              std::function<void(unsigned int)>) override {}
    void startAsynchronousReadSlaveRegisters(unsigned char, unsigned char, unsigned char,
                                             std::function<void(Bytes)>) override {}
    void startAsynchronousSendCommand(unsigned char, unsigned char,
                                      std::function<void(unsigned short)>) override {}
    void writeMasterRegister(unsigned char, unsigned char) override {}
    void writeMasterRegister(const std::map<unsigned char, unsigned char>&) override {}
    unsigned char readMasterRegister(unsigned char) override { return 0; }
    std::map<unsigned char, unsigned char> readMasterRegister(unsigned char, unsigned int) override {
        return {};
    }

    std::vector<biss::DataChannel> channels;
};

TEST(MasterIdentification, ReadsStandardRegistersMostSignificantByteFirst) {
    FakeMaster master;
    // The first byte becomes the highest one: 0x12 ends up in bits 47 to 40 of the 48-bit device
    // id. The arguments are the slave, the register address and the byte count, so each id must
    // come from a single read of its own block, with two bytes for the profile and manufacturer
    // ids.
    EXPECT_CALL(master, readSlaveRegisters(3, 0x78, 6))
        .WillOnce(Return(Bytes{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}));
    EXPECT_CALL(master, readSlaveRegisters(3, 0x42, 2)).WillOnce(Return(Bytes{0x00, 0x2C}));
    EXPECT_CALL(master, readSlaveRegisters(3, 0x7E, 2)).WillOnce(Return(Bytes{0x5A, 0x01}));
    EXPECT_EQ(master.readSlaveDeviceId(3), 0x123456789ABCu);
    EXPECT_EQ(master.readSlaveProfileId(3), 0x002Cu);
    EXPECT_EQ(master.readSlaveManufacturerId(3), 0x5A01u);
}

TEST(MasterIdentification, WrongByteCountIsARegisterCommunicationFailure) {
    // None of these lengths, 5, 0 and 7, equals the 6 bytes of a device id or the 2 bytes of the
    // other ids, so the same answer has to be refused by all three reads. Surplus bytes are not
    // cut off but count as a failure too.
    for (const Bytes& answer : {Bytes{1, 2, 3, 4, 5}, Bytes{}, Bytes{1, 2, 3, 4, 5, 6, 7}}) {
        FakeMaster master;
        EXPECT_CALL(master, readSlaveRegisters(_, _, _)).WillRepeatedly(Return(answer));
        EXPECT_THROW(master.readSlaveDeviceId(0), biss::exception::RegisterCommunicationFailed);
        EXPECT_THROW(master.readSlaveProfileId(0), biss::exception::RegisterCommunicationFailed);
        EXPECT_THROW(master.readSlaveManufacturerId(0), biss::exception::RegisterCommunicationFailed);
    }
    FakeMaster master;  // the read's own failures pass through unchanged
    // The explicit return type is needed: the body only throws, so the lambda would otherwise
    // return void and not fit the mocked signature.
    EXPECT_CALL(master, readSlaveRegisters(_, _, _)).WillOnce([](auto, auto, auto) -> Bytes {
        throw biss::exception::RegisterAccessFailed("refused");
    });
    EXPECT_THROW(master.readSlaveProfileId(0), biss::exception::RegisterAccessFailed);
}

TEST(MasterDefaults, AllSlaveCommandsAndSsiWriteTimeout) {
    FakeMaster master;
    {
        ::testing::InSequence order;
        // The sequence object ties these three expectations together, so commands 0, 1 and 2 must
        // arrive in this order. The first argument is 0 in each.
        EXPECT_CALL(master, sendCommand(0, 0));
        EXPECT_CALL(master, sendCommand(0, 1));
        EXPECT_CALL(master, sendCommand(0, 2));
    }
    // Deactivating the channels sends command 0, activating register communication sends 1 and the
    // bypass switch sends 2.
    master.deactivateDataChannelsOfAllSlaves();
    master.activateRegisterAndCommandCommunicationOfAllSlaves();
    master.switchAllBusCouplersToBypass();
    // FakeMaster overrides neither this query nor the configuration call below, so the base class
    // answers: no support, and configuring throws NotSupported.
    EXPECT_FALSE(master.isSsiWriteTimeoutSupported());
    try {
        master.configSsiWriteTimeout(0.01);
        // Reached only if the call returns normally; an exception of another type leaves the try
        // block and fails the test as well.
        ADD_FAILURE() << "SSI write time-out accepted";
    } catch (const biss::exception::NotSupported& e) {
        EXPECT_STREQ(e.what(), "");
    }
}

}  // namespace
