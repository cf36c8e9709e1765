// The QZ3 stack end to end over the simulated ZI3V adapter.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "adapter/biss/master/qz3/zi3v_fixture.h"

namespace {

using qz3_test::Bytes;
using qz3_test::Zi3v;

std::uint64_t value(const BitVector<>& bits) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (bits[i]) {
            v |= 1ull << i;
        }
    }
    return v;
}

TEST_F(Zi3v, RegisterReadOnTheWire) {
    sim_ftdi_clear_counters();
    channel->readRegisters({0xF3, 0xF4});
    // The engine adds its send-immediate (0x87) behind the command that makes the bridge answer.
    const Bytes expected{0x80, 0x10, 0x1B, 0x35, 0x03, 0x00, 0x03, 0xF3, 0x00, 0x00, 0x87, 0x80, 0x18, 0x1B};
    EXPECT_EQ(writeLog(), std::vector<Bytes>{expected});
}

TEST_F(Zi3v, CombinedWritePauseReadIsOneStream) {
    sim_ftdi_clear_counters();
    biss::master::Qz3RegisterMap write;
    write.setRegisterValue(0x20, 0x5A);
    const auto read = channel->writeAndReadRegisters(write, {0x20, 0x21}, 20e-6);
    EXPECT_EQ(read.getRegisterValue(0x20), 0x5A);
    Bytes pause{0x15, 0x0E, 0x00};
    pause.resize(pause.size() + 15, 0x00);
    const Bytes s = stream();
    const Bytes writeFrame{0x80, 0x10, 0x1B, 0x15, 0x02, 0x00, 0x02, 0x20, 0x5A, 0x80, 0x18, 0x1B};
    const Bytes readFrame{0x80, 0x10, 0x1B, 0x35, 0x03, 0x00, 0x03, 0x20, 0x00, 0x00, 0x80, 0x18, 0x1B};
    auto at = [&](const Bytes& part) {
        return std::search(s.begin(), s.end(), part.begin(), part.end()) - s.begin();
    };
    ASSERT_TRUE(contains(s, writeFrame));
    ASSERT_TRUE(contains(s, pause));
    ASSERT_TRUE(contains(s, readFrame));
    EXPECT_LT(at(writeFrame), at(pause));
    EXPECT_LT(at(pause), at(readFrame));
    sim_ftdi_counters c{};
    sim_ftdi_get_counters(&c);
    EXPECT_EQ(c.round_trips, 1u);
}

TEST_F(Zi3v, SingleCycleReadDecodesThePositionAndItsCrc) {
    start({0});
    for (const std::uint64_t position : {0x123456ull, 0xFFFFFFull, 0x000001ull}) {
        sim_biss_set_position(0, position);
        const biss::SingleCycleDataFrame frame = qz3->readSingleCycleDataFrame();
        ASSERT_EQ(frame.getDataChannels().size(), 1u);
        const auto& d = frame.getDataChannels()[0];
        EXPECT_EQ(value(d.data), (position << 2) | 0x3) << std::hex << position;  // nE and nW high
        EXPECT_TRUE(d.crcOk);
        EXPECT_FALSE(d.error);
    }
    // The slave sends its CRC plain while the channel expects it inverted.
    sim_biss_set_scd_format(0, 24, 1, 1, 0x43, 0, 0, 0, 0);
    const auto bad = qz3->readSingleCycleDataFrame();
    EXPECT_FALSE(bad.getDataChannels()[0].crcOk);
    EXPECT_TRUE(bad.getDataChannels()[0].error);
}

TEST_F(Zi3v, AutomaticRunCollectsFrames) {
    start({0});
    qz3->setFrameRate(10000);
    sim_biss_set_position(0, 0xABCDEF);
    const auto frames = qz3->readSingleCycleDataFrames(3);
    ASSERT_EQ(frames.size(), 3u);
    for (const auto& f : frames) {
        EXPECT_EQ(value(f.getDataChannels()[0].data), (0xABCDEFull << 2) | 0x3);
        EXPECT_TRUE(f.getDataChannels()[0].crcOk);
    }
    EXPECT_EQ(sim_qz3_peek_register(0xF4) & 0x01, 0) << "automatic frames stopped";
}

class Zi3vRegisters : public Zi3v, public ::testing::WithParamInterface<biss::RegisterProtocol> {};

TEST_P(Zi3vRegisters, SlaveRegistersOfEveryIdAndLength) {
    for (unsigned id = 0; id < 8; ++id) {
        sim_biss_reset();
        start({id});
        qz3->setRegisterProtocol(GetParam());
        for (unsigned count = 1; count <= 8; ++count) {
            std::vector<unsigned char> data;
            for (unsigned i = 0; i < count; ++i) {
                data.push_back(static_cast<unsigned char>(id * 16 + count + i));
            }
            const auto address = static_cast<unsigned char>(0x10 + count);
            EXPECT_EQ(qz3->writeSlaveRegisters(static_cast<unsigned char>(id), address, data), count)
                << "id " << id << " count " << count;
            std::uint8_t stored = 0;
            sim_biss_get_register(id, address + count - 1, &stored);
            EXPECT_EQ(stored, data.back());
            EXPECT_EQ(qz3->readSlaveRegisters(static_cast<unsigned char>(id), address,
                                              static_cast<unsigned char>(count)),
                      data)
                << "id " << id << " count " << count;
        }
        // A command selecting this slave by its IDA bit.
        qz3->sendCommand(static_cast<unsigned char>(1u << id), 2);
        std::uint32_t commands = 0;
        sim_biss_command_count(id, &commands);
        EXPECT_EQ(commands, 1u) << "id " << id;
        qz3.reset();
    }
}

INSTANTIATE_TEST_SUITE_P(BothRegisterProtocols, Zi3vRegisters,
                         ::testing::Values(biss::RegisterProtocol::BISS_C, biss::RegisterProtocol::BISS_B));

TEST_F(Zi3v, TwoSlavesAreAddressedApart) {
    start({0, 1});
    sim_biss_set_register(0, 0x7E, 0x11);
    sim_biss_set_register(1, 0x7E, 0x22);
    EXPECT_EQ(qz3->readSlaveRegisters(0, 0x7E, 1), (std::vector<unsigned char>{0x11}));
    EXPECT_EQ(qz3->readSlaveRegisters(1, 0x7E, 1), (std::vector<unsigned char>{0x22}));
}

TEST_F(Zi3v, CommandsReachTheSelectedSlave) {
    start({0, 1});
    qz3->sendCommand(0x02, 1);  // IDA bit 1: slave 1 only
    std::uint32_t count0 = 0;
    std::uint32_t count1 = 0;
    sim_biss_command_count(0, &count0);
    sim_biss_command_count(1, &count1);
    EXPECT_EQ(count0, 0u);
    EXPECT_EQ(count1, 1u);
    qz3->activateRegisterAndCommandCommunicationOfAllSlaves();
    sim_biss_command_count(0, &count0);
    EXPECT_EQ(count0, 1u);
}

TEST_F(Zi3v, MasterRegistersAndIdentity) {
    sim_qz3_set_identity(0x21, 0x05);
    start({0});
    qz3->writeMasterRegister({{0x20, 0x01}, {0x21, 0x02}, {0x23, 0x03}});
    EXPECT_EQ(qz3->readMasterRegister(0x21), 0x02);
    const auto identity = qz3->readMasterRegister(0xEA, 2);
    EXPECT_EQ(identity, (std::map<unsigned char, unsigned char>{{0xEA, 0x05}, {0xEB, 0x21}}));
}

TEST_F(Zi3v, SlaveFaultsGiveTheirErrors) {
    start({0});
    // A slave that never starts: the access fails before its first byte.
    sim_biss_set_busy_frames(0, SIM_BISS_NEVER);
    EXPECT_THROW(qz3->readSlaveRegisters(0, 0x00, 2), biss::exception::RegisterAccessFailed);
    // A slave busy for a few frames is waited for.
    sim_biss_set_busy_frames(0, 3);
    sim_biss_set_register(0, 0x05, 0x77);
    EXPECT_EQ(qz3->readSlaveRegisters(0, 0x05, 1), (std::vector<unsigned char>{0x77}));
    // A CRC fault in the second byte keeps the first.
    sim_biss_set_busy_frames(0, 0);
    sim_biss_set_read_crc_fault(0, 1);
    EXPECT_EQ(qz3->readSlaveRegisters(0, 0x05, 3).size(), 1u);

    // The same through the chip's own register engine.
    sim_biss_set_read_crc_fault(0, -1);
    qz3->setRegisterProtocol(biss::RegisterProtocol::BISS_B);
    sim_biss_set_absent(0, 1);
    EXPECT_THROW(qz3->readSlaveRegisters(0, 0x00, 2), biss::exception::RegisterCommunicationFailed);
}

TEST_F(Zi3v, AsynchronousAccessRidesOnSingleCycleReads) {
    start({0});
    sim_biss_set_register(0, 0x30, 0xC3);
    std::vector<unsigned char> result;
    bool done = false;
    qz3->startAsynchronousReadSlaveRegisters(0, 0x30, 1, [&](std::vector<unsigned char> bytes) {
        result = std::move(bytes);
        done = true;
    });
    int frames = 0;
    while (!done && frames < 200) {
        const auto frame = qz3->readSingleCycleDataFrame();
        EXPECT_TRUE(frame.getDataChannels()[0].crcOk);
        ++frames;
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(result, (std::vector<unsigned char>{0xC3}));
    EXPECT_EQ(qz3->queuedAccesses(), 0u);

    unsigned written = 0;
    done = false;
    qz3->startAsynchronousWriteSlaveRegisters(0, 0x31, {0x3C}, [&](unsigned count) {
        written = count;
        done = true;
    });
    for (frames = 0; !done && frames < 200; ++frames) {
        qz3->readSingleCycleDataFrame();
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(written, 1u);
    std::uint8_t stored = 0;
    sim_biss_get_register(0, 0x31, &stored);
    EXPECT_EQ(stored, 0x3C);
}

TEST_F(Zi3v, FailedAsynchronousAccessIsDroppedWithoutItsCallback) {
    // Whether single-cycle reads carry it or it is run to its end at once, a queued access that
    // fails leaves the queue unanswered; the same access asked again once the slave answers
    // completes.
    struct Fault {
        const char* name;
        bool write;
        void (*set)();
    };
    const Fault faults[] = {
        {"read, no start bit", false, [] { sim_biss_set_busy_frames(0, SIM_BISS_NEVER); }},
        {"read, read bit echoed wrong", false, [] { sim_biss_set_rw_echo_fault(0, 1, 0); }},
        {"read, CRC of the byte wrong", false, [] { sim_biss_set_read_crc_fault(0, 0); }},
        {"write, no start bit", true, [] { sim_biss_set_busy_frames(0, SIM_BISS_NEVER); }},
        {"write, data bit echoed wrong", true, [] { sim_biss_set_write_echo_fault(0, 0, 3); }},
    };
    start({0});
    sim_biss_set_register(0, 0x30, 0xC3);
    for (const Fault& fault : faults) {
        for (const bool atOnce : {false, true}) {
            SCOPED_TRACE(std::string(fault.name) + (atOnce ? ", run at once" : ", along the frames"));
            std::vector<std::vector<unsigned char>> reads;
            std::vector<unsigned> writes;
            auto runQueued = [&] {
                if (fault.write) {
                    qz3->startAsynchronousWriteSlaveRegisters(
                        0, 0x30, {0xC3}, [&](unsigned count) { writes.push_back(count); });
                } else {
                    qz3->startAsynchronousReadSlaveRegisters(
                        0, 0x30, 1,
                        [&](std::vector<unsigned char> bytes) { reads.push_back(std::move(bytes)); });
                }
                if (atOnce) {
                    qz3->completeAsynchronousControlCommunication();
                }
                for (int frames = 0; qz3->queuedAccesses() != 0 && frames < 200; ++frames) {
                    EXPECT_TRUE(qz3->readSingleCycleDataFrame().getDataChannels()[0].crcOk);
                }
                ASSERT_EQ(qz3->queuedAccesses(), 0u);
            };
            fault.set();
            runQueued();
            EXPECT_TRUE(reads.empty() && writes.empty()) << "a failed access was reported done";

            sim_biss_set_busy_frames(0, 0);
            sim_biss_set_rw_echo_fault(0, 0, 0);
            sim_biss_set_read_crc_fault(0, -1);
            sim_biss_set_write_echo_fault(0, -1, 0);
            runQueued();
            if (fault.write) {
                EXPECT_EQ(writes, std::vector<unsigned>{1u});
            } else {
                EXPECT_EQ(reads, std::vector<std::vector<unsigned char>>{{0xC3}});
            }
        }
    }
}

TEST_F(Zi3v, AReadAskedAgainReplacesTheOneStillRiding) {
    start({0});
    sim_biss_set_register(0, 0x30, 0xC3);
    sim_biss_set_register(0, 0x31, 0x5A);
    unsigned writes = 0;
    std::vector<unsigned char> stale, result;
    bool done = false;
    // A write asked for along the frames is carried out whatever reads follow it.
    qz3->startAsynchronousWriteSlaveRegisters(0, 0x32, {0x77}, [&](unsigned count) { writes += count; });
    qz3->startAsynchronousReadSlaveRegisters(0, 0x30, 1, [&](std::vector<unsigned char> bytes) {
        stale = std::move(bytes);
    });
    // Asked again at every stage of the first read: before it starts, after its start bit and
    // half-way through its answer.
    for (const int frames : {3, 15, 40}) {
        for (int i = 0; i < frames; ++i) {
            qz3->readSingleCycleDataFrame();
        }
        qz3->startAsynchronousReadSlaveRegisters(0, 0x30, 1, [&](std::vector<unsigned char> bytes) {
            stale = std::move(bytes);
        });
    }
    qz3->startAsynchronousReadSlaveRegisters(0, 0x31, 1, [&](std::vector<unsigned char> bytes) {
        result = std::move(bytes);
        done = true;
    });
    for (int frames = 0; !done && frames < 200; ++frames) {
        EXPECT_TRUE(qz3->readSingleCycleDataFrame().getDataChannels()[0].crcOk);
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(result, (std::vector<unsigned char>{0x5A}));
    EXPECT_TRUE(stale.empty()) << "a replaced read completed";
    EXPECT_EQ(writes, 1u);
    std::uint8_t stored = 0;
    sim_biss_get_register(0, 0x32, &stored);
    EXPECT_EQ(stored, 0x77);
    EXPECT_EQ(qz3->queuedAccesses(), 0u);
}

TEST_F(Zi3v, AHostAlternatingPositionsAndRegistersQueuesAtMostOneRead) {
    // A monitoring host: each position read asks again for a status register along the frames,
    // each register access re-initialises the link first; no read along the frames ever gets
    // the frames it needs, and none may pile up behind the newest.
    start({0});
    sim_biss_set_register(0, 0x77, 0x11);
    for (int round = 0; round < 150; ++round) {
        qz3->startAsynchronousReadSlaveRegisters(0, 0x77, 1, [](std::vector<unsigned char>) {});
        qz3->readSingleCycleDataFrame();
        qz3->initCommunication();
        ASSERT_EQ(qz3->readSlaveRegisters(0, 0x77, 1), (std::vector<unsigned char>{0x11}));
        ASSERT_LE(qz3->queuedAccesses(), 1u) << "round " << round;
    }
    // A host that then only reads positions gets its status register along the frames.
    bool done = false;
    std::vector<unsigned char> status;
    qz3->startAsynchronousReadSlaveRegisters(0, 0x77, 1, [&](std::vector<unsigned char> bytes) {
        status = std::move(bytes);
        done = true;
    });
    for (int frames = 0; !done && frames < 100; ++frames) {
        qz3->readSingleCycleDataFrame();
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(status, (std::vector<unsigned char>{0x11}));
    EXPECT_EQ(qz3->queuedAccesses(), 0u);
}

TEST_F(Zi3v, ChipThatNeverFinishesTimesOutWithoutRealWaiting) {
    start({0});
    clock.setTick(std::chrono::milliseconds(2));
    sim_qz3_set_hang(1);
    try {
        qz3->readSingleCycleDataFrame();
        ADD_FAILURE();
    } catch (const biss::exception::CommunicationFailed& e) {
        EXPECT_STREQ(e.what(),
                     "send command: wait for reset parameter INSTR (in the BiSS Master IP) has a timeout");
    }
    EXPECT_EQ(sim_qz3_peek_register(0xF4), 0x00) << "BREAK cancelled the frame";
    EXPECT_THROW(qz3->readSlaveRegisters(0, 0, 1), communication_interface::Exception);
    qz3->setRegisterProtocol(biss::RegisterProtocol::BISS_B);
    EXPECT_THROW(qz3->writeSlaveRegisters(0, 0, {1}), biss::exception::CommunicationFailed);
    EXPECT_EQ(sim_qz3_peek_register(0xF4), 0x00) << "automatic frames off, access cancelled";
    EXPECT_THROW(qz3->readSingleCycleDataFrames(2), usb::exception::Timeout);
    EXPECT_EQ(sim_qz3_peek_register(0xF4), 0x00);
}

TEST_F(Zi3v, AdapterThatStopsAnsweringGivesAnError) {
    start({0});
    sim_ftdi_drop_answers(1);
    EXPECT_THROW(qz3->readSingleCycleDataFrame(), communication_interface::Exception);
    EXPECT_THROW(qz3->readSlaveRegisters(0, 0, 1), communication_interface::Exception);
    sim_ftdi_drop_answers(0);
}

TEST_F(Zi3v, StartUpFreesAStuckSlaveLineByForcingTheMaLine) {
    sim_biss_attach_slave(0);
    clock.setTick(std::chrono::microseconds(200));
    qz3 = std::make_unique<biss::master::Qz3>(*channel);
    qz3->addDataChannel(qz3_test::simulatedSlaveChannel());
    qz3->initPhysicalDataChannel();
    sim_qz3_set_line_stuck(1);
    qz3->initCommunication();
    EXPECT_EQ(sim_qz3_reduced_frame_count(), 1u);
    EXPECT_EQ(sim_qz3_peek_register(0xF5), 0x00) << "MA line released";
    EXPECT_TRUE(qz3->readSingleCycleDataFrame().getDataChannels()[0].crcOk);

    // Without any slave the line stays low after the forced frame and the start-up gives up.
    sim_biss_reset();
    sim_qz3_set_line_stuck(1);
    EXPECT_THROW(qz3->initCommunication(), biss::master::Qz3::WaitForParameterTimeout);
    EXPECT_EQ(sim_qz3_peek_register(0xF5), 0x00);
}

TEST_F(Zi3v, SsiStartUpReleasesTheMaLineAlsoWhenTheForcedCdmFails) {
    sim_biss_attach_slave(0);
    qz3 = std::make_unique<biss::master::Qz3>(*channel);
    qz3->setProtocol(biss::Protocol::SSI);
    sim_qz3_set_line_stuck(1);
    // BREAK, the reads of EOT and SL1 and the first half of the forced CDM go out; the second
    // half is lost with the adapter.
    sim_ftdi_fail_call("FT_Write", 4, 1, FT_IO_ERROR);
    EXPECT_THROW(qz3->initCommunication(), usb::exception::CommunicationFailed);
    EXPECT_EQ(sim_qz3_peek_register(0xF5), 0x00) << "MA line released";
}

/// The values written to one register by write frames, in stream order.
Bytes writtenTo(const Bytes& stream, std::uint8_t address) {
    Bytes values;
    for (std::size_t i = 0; i + 5 < stream.size(); ++i) {
        // select, data command with length 2 (3 bytes), write frame of one register
        if ((stream[i] == 0x15 || stream[i] == 0x11 || stream[i] == 0x35) && stream[i + 1] == 0x02 &&
            stream[i + 2] == 0x00 && stream[i + 3] == 0x02 && stream[i + 4] == address) {
            values.push_back(stream[i + 5]);
        }
    }
    return values;
}

TEST_F(Zi3v, ForcedCdmDrivesTheMaLineInItsOrder) {
    start({0});
    qz3->configSsiWriteTimeout(20e-6);
    sim_ftdi_clear_counters();
    EXPECT_EQ(qz3->sendCdmWithSsi(true), 2u);
    qz3->releaseMaPin();
    EXPECT_EQ(writtenTo(stream(), 0xF5), (Bytes{0x10, 0x30, 0x10, 0x30, 0x10, 0x10, 0x30, 0x00}));
    EXPECT_EQ(sim_qz3_reduced_frame_count(), 1u);
    // Between the last two writes the bus idles, select released, for the SSI write time-out less
    // 3 microseconds: 17 us at 6 MHz, 102 clocks.
    Bytes between{0xF5, 0x10, 0x80, 0x18, 0x1B, 0x15, 0x0B, 0x00};
    between.resize(between.size() + 12, 0x00);
    between.insert(between.end(), {0x17, 0x05, 0x00, 0x80, 0x10, 0x1B, 0x15, 0x02, 0x00, 0x02, 0xF5, 0x30});
    EXPECT_TRUE(contains(stream(), between));
}

TEST_F(Zi3v, BurstsWriteOneInstructionPerFrame) {
    start({0});
    sim_ftdi_clear_counters();
    const unsigned char cdm[3] = {1, 0, 1};
    unsigned char cds[3] = {9, 9, 9};
    EXPECT_EQ(qz3->sendCdsIndependentCDMBurst(cdm, cds, 3), 3u);
    EXPECT_EQ(writtenTo(stream(), 0xF4), (Bytes{0x02, 0x04, 0x02}));
    for (unsigned char bit : cds) {
        EXPECT_LE(bit, 1) << "every CDS stored as 0 or 1";
    }
    sim_ftdi_counters c{};
    sim_ftdi_get_counters(&c);
    EXPECT_EQ(c.round_trips, 1u);

    sim_qz3_set_hang(1);  // the frames do not end within their pause
    try {
        qz3->sendCdsIndependentCDMBurst(cdm, cds, 3);
        ADD_FAILURE();
    } catch (const biss::exception::ConfigurationFail& e) {
        EXPECT_STREQ(e.what(), "GETSENS (in the BiSS Master IP) is not completed");
    }
    // The unfinished frame was cancelled: once the master answers again, so does the next burst.
    sim_qz3_set_hang(0);
    EXPECT_EQ(qz3->sendCdsIndependentCDMBurst(cdm, cds, 3), 3u);
}

// Eight slaves on the line and a data channel for one: the frames run longer than the channels set
// up make them.
class Zi3vLongLine : public Zi3v {
protected:
    void SetUp() override {
        Zi3v::SetUp();
        start({0});
        for (unsigned id = 1; id < 8; ++id) {
            sim_biss_attach_slave(id);
        }
    }
    static std::uint32_t commandsOf(unsigned id) {
        std::uint32_t n = 0;
        sim_biss_command_count(id, &n);
        return n;
    }
    /// The access cancelled frames with BREAK.
    static bool cancelledFrames() {
        const Bytes instructions = writtenTo(stream(), 0xF4);
        return std::count(instructions.begin(), instructions.end(), 0x80) != 0;
    }
};

// Register access and commands reach every slave. The first access learns the line's frame time
// and runs again; the accesses after it run at once, without cancelling frames.
TEST_F(Zi3vLongLine, RegistersAndCommandsOfEverySlave) {
    for (unsigned char id = 0; id < 8; ++id) {
        SCOPED_TRACE(static_cast<int>(id));
        const auto value = static_cast<unsigned char>(0x10 + id);
        sim_biss_set_register(id, 0x7E, value);
        sim_ftdi_clear_counters();
        EXPECT_EQ(qz3->readSlaveRegisters(id, 0x7E, 1), (std::vector<unsigned char>{value}));
        EXPECT_EQ(cancelledFrames(), id == 0);
        EXPECT_EQ(qz3->writeSlaveRegisters(id, 0x20, {value}), 1u);
        std::uint8_t stored = 0;
        sim_biss_get_register(id, 0x20, &stored);
        EXPECT_EQ(stored, value);
        qz3->sendCommand(static_cast<unsigned char>(1u << id), 2);
        EXPECT_EQ(commandsOf(id), 1u);
    }
    EXPECT_FALSE(cancelledFrames());
    EXPECT_GT(qz3->frameDuration(), qz3->approximateFrameDuration());
}

// A command goes out in one burst: when that burst finds the frames too long, the command may
// have reached the slave and is not sent again. The frame time is learnt all the same, and the
// next command goes out at once.
TEST_F(Zi3vLongLine, CommandIsNeverSentTwice) {
    // The CDM-1 frames on the wire.
    auto cdmOnes = [] {
        const Bytes instructions = writtenTo(stream(), 0xF4);
        return std::count(instructions.begin(), instructions.end(), 0x02);
    };
    sim_ftdi_clear_counters();
    try {
        qz3->sendCommand(1u << 7, 2);
    } catch (const biss::master::Qz3::FrameOutlastsPause& e) {
        EXPECT_STREQ(e.what(), "GETSENS (in the BiSS Master IP) is not completed");
    }
    const auto firstOnes = cdmOnes();
    const std::uint32_t first = commandsOf(7);
    EXPECT_LE(first, 1u);
    sim_ftdi_clear_counters();
    qz3->sendCommand(1u << 7, 2);
    EXPECT_EQ(commandsOf(7), first + 1);
    EXPECT_FALSE(cancelledFrames());
    EXPECT_EQ(firstOnes, cdmOnes()) << "the first command went out once";
}

TEST_F(Zi3v, SsiAccessReleasesTheMaLine) {
    start({0}, biss::Protocol::SSI);
    qz3->configSsiWriteTimeout(20e-6);
    sim_ftdi_clear_counters();
    qz3->sendCommand(0, 1);
    EXPECT_EQ(writtenTo(stream(), 0xF5), Bytes{0x00}) << "released after the command";
    qz3->writeSlaveRegistersViaReducedBissFrames(0, 0x12, {0x34});
    EXPECT_GT(sim_qz3_reduced_frame_count(), 0u);
    EXPECT_EQ(sim_qz3_peek_register(0xF5), 0x00);
    std::uint8_t stored = 0;
    sim_biss_get_register(0, 0x12, &stored);
    EXPECT_EQ(stored, 0x34);
}

}  // namespace
