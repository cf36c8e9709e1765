// The QZ4 master end to end: the RU4Z/VO5Z controller and the libusb binding over the
// simulated libusb (selected by LD_LIBRARY_PATH), the simulated QZ4 chip and the simulated
// BiSS slaves 0 to 7.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "adapter/biss/master/qz4/qz4.h"
#include "adapter/biss/master/qz4/ru4z_usb_controller.h"
#include "sim/biss/bus.h"
#include "sim/control_qz4.h"
#include "sim/control_usb.h"
#include "support/fake_time_source.h"

namespace {

using biss::DataChannel;
using biss::master::Qz4;
using biss::master::Qz4_Vo5z;
using biss::master::controller::Ru4zUsbController;
using namespace biss::master::controller::ru4z_usb_controller;
using Bytes = std::vector<unsigned char>;

struct AdapterKind {
    const char* name;
    std::uint16_t productId;
    bool vo5z;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of AdapterKind; without it a failing test would print the parameter as raw bytes.
void PrintTo(const AdapterKind& kind, std::ostream* out) {
    *out << kind.name;
}

// Each test gets its own adapter, controller and master, but the simulators behind them are shared
// by the whole process, so SetUp and TearDown both reset them. Every slave holds a different
// position, so data taken from the wrong slave shows.
class Qz4EndToEnd : public ::testing::TestWithParam<AdapterKind> {
protected:
    void SetUp() override {
        sim_usb_reset();
        bus.reset();
        for (std::uint8_t id = 0; id < 8; ++id) {
            bus.attach(id).setPosition(0x10000u * (id + 1) + 0x123);
        }
        // Concerns adapters added from now on, so it has to come before sim_usb_add_adapter. The
        // controller is created after that, when there is a device for it to open.
        sim_qz4_use_for_new_adapters(1);
        adapter = sim_usb_add_adapter(VENDOR_ID, GetParam().productId, "Vt-Design", "Lanternix", "QZ4-0042");
        controller = std::make_unique<Ru4zUsbController>(VENDOR_ID, GetParam().productId, "0042");
        master = GetParam().vo5z ? std::make_unique<Qz4_Vo5z>(controller.get())
                                 : std::make_unique<Qz4>(controller.get());
        master->initCommunication();
    }
    void TearDown() override {
        // The master was given a plain pointer to the controller, so it has to go first.
        master.reset();
        controller.reset();
        sim_qz4_use_for_new_adapters(0);
        bus.reset();
    }

    /// One 26-bit channel with CRC 0x43 per slave, in the order the slaves send.
    void channelPerSlave() {
        // 26 bits are 24 of position and the two flags. The channels are appended, so a second
        // call within a test would make 16, more than the master can plan.
        for (int k = 0; k < 8; ++k) {
            DataChannel channel;
            channel.setDataLength(26).setCrcPolynomial(0x43).setCrcPostXor(0xFFFF);
            master->addDataChannel(channel);
        }
        master->initPhysicalDataChannel();
    }
    // The two lowest bits are the flags at rest: slave 0 gives 0x10123 << 2 | 3 = 0x4048F.
    static std::uint64_t expectedData(std::uint8_t id) { return (0x10000ull * (id + 1) + 0x123) << 2 | 3; }

    sim::biss::Bus& bus = sim::biss::defaultBus();
    int adapter = -1;
    std::unique_ptr<Ru4zUsbController> controller;
    std::unique_ptr<Qz4> master;
};

TEST_P(Qz4EndToEnd, SingleFramesAndBurstsCarryEverySlave) {
    channelPerSlave();
    const auto check = [&](const biss::SingleCycleDataFrame& frame) {
        ASSERT_EQ(frame.getDataChannels().size(), 8u);
        for (std::uint8_t k = 0; k < 8; ++k) {
            const auto& channel = frame.getDataChannels()[k];
            // The slave with the highest id sends first, so channel 0 carries slave 7 and channel
            // 7 carries slave 0.
            EXPECT_EQ(channel.data.get<std::uint64_t>(0), expectedData(static_cast<std::uint8_t>(7 - k)));
            EXPECT_TRUE(channel.isCrcOk());
            EXPECT_FALSE(channel.error);
        }
    };
    check(master->readSingleCycleDataFrame());

    // Leaves 250 us per frame for 8 * (26 + 6) = 256 bits of data and CRC; a burst whose frame
    // does not fit its period is refused.
    master->setFrameRate(4000);
    const auto frames = master->readSingleCycleDataFrames(25);
    ASSERT_EQ(frames.size(), 25u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].getTimestamp(), frames[0].getTimestamp() + i);  // the adapter's frame numbers
        check(frames[i]);
    }
    // The burst left the automatic frames off: a single frame works as before.
    check(master->readSingleCycleDataFrame());
}

TEST_P(Qz4EndToEnd, SlaveRegistersOfOneToSixtyFourBytes) {
    for (std::uint8_t id = 0; id < 8; ++id) {
        for (const std::size_t size : {1, 2, 23, 24, 25, 63, 64}) {
            SCOPED_TRACE("slave " + std::to_string(id) + ", " + std::to_string(size) + " bytes");
            Bytes data(size);
            for (std::size_t i = 0; i < size; ++i) {
                // 7 is odd, so no value repeats within 64 bytes and a swapped or doubled byte
                // shows. Slave 1 with 2 bytes gets 33 and 40.
                data[i] = static_cast<unsigned char>(id * 31 + size + i * 7);
            }
            // Centres the block on register 0x40: 64 bytes run from 0x20 to 0x5F, 25 bytes from
            // 0x34 to 0x4C. From 2 bytes on, each block crosses 0x40.
            const auto address = static_cast<unsigned char>(0x40 - size / 2);
            ASSERT_EQ(master->writeSlaveRegisters(id, address, data), size);
            // Looks into the slave itself, because a write and a read that go wrong in the same
            // way would still agree with each other.
            EXPECT_EQ(bus.slave(id)->registers().read(address), data.front());
            EXPECT_EQ(master->readSlaveRegisters(id, address, static_cast<unsigned char>(size)), data);
        }
    }
    // A count of 0 asks for 128 registers, not for none.
    EXPECT_EQ(master->readSlaveRegisters(3, 0, 0).size(), 128u);
}

TEST_P(Qz4EndToEnd, CommandsReachTheSelectedSlaves) {
    for (std::uint8_t id = 0; id < 8; ++id) {
        master->sendCommand(static_cast<unsigned char>(1u << id), id % 4);
        for (std::uint8_t other = 0; other < 8; ++other) {
            // The counts add up over the rounds: after id 2, slaves 0 to 2 have one command each
            // and slaves 3 to 7 none.
            EXPECT_EQ(bus.slave(other)->commandCount(), other <= id ? 1u : 0u);
        }
        EXPECT_EQ(bus.slave(id)->lastCommand(), id % 4);
    }
    master->activateRegisterAndCommandCommunicationOfAllSlaves();
    for (std::uint8_t id = 0; id < 8; ++id) {
        EXPECT_EQ(bus.slave(id)->commandCount(), 2u);
    }
}

TEST_P(Qz4EndToEnd, MasterRegistersAndIdentity) {
    sim_qz4_set_identity(adapter, 0x02, 0x07);
    EXPECT_EQ(master->readMasterRegister(0xEA), 0x07);
    std::map<unsigned char, unsigned char> settings;
    for (unsigned a = 0xC0; a < 0xE0; ++a) {
        // XOR with a constant keeps the values distinct, 0xFC for 0xC0 and 0xE3 for 0xDF, so
        // registers mixed up between the exchanges show. The channel settings live at these
        // addresses too and are overwritten.
        settings[static_cast<unsigned char>(a)] = static_cast<unsigned char>(a ^ 0x3C);
    }
    master->writeMasterRegister(settings);  // 32 registers: two exchanges
    const auto read = master->readMasterRegister(0xC0, 32);
    for (const auto& [address, value] : settings) {
        EXPECT_EQ(read.at(address), value);
    }
}

TEST_P(Qz4EndToEnd, QueuedAccessesRideOnSingleFrames) {
    channelPerSlave();
    std::vector<Bytes> reads;
    // Queued accesses run in the order asked, so the read returns what this write left. They
    // advance only with frames, and the limit of 500 ends the loop if the queue stalls.
    master->startAsynchronousWriteSlaveRegisters(6, 0x30, {0xAB, 0xCD}, nullptr);
    master->startAsynchronousReadSlaveRegisters(6, 0x30, 2, [&](Bytes b) { reads.push_back(b); });
    int frames = 0;
    while (reads.empty() && frames < 500) {
        master->readSingleCycleDataFrame();
        ++frames;
    }
    EXPECT_EQ(reads, (std::vector<Bytes>{{0xAB, 0xCD}}));
}

TEST_P(Qz4EndToEnd, AReadAskedAgainReplacesTheOneStillRiding) {
    channelPerSlave();
    auto& registers = bus.slave(0)->registers();
    registers.write(0x30, 0xC3);
    registers.write(0x31, 0x5A);
    // Sums the registers reported by both write callbacks: 1 means the first write is done, 2 the
    // second as well.
    unsigned written = 0;
    std::vector<Bytes> stale;
    std::optional<Bytes> result;
    const auto frames = [&](int count) {
        for (int i = 0; i < count; ++i) {
            const auto frame = master->readSingleCycleDataFrame();
            for (const auto& channel : frame.getDataChannels()) {
                EXPECT_TRUE(channel.isCrcOk());
            }
        }
    };
    // The condition is tested before each frame, so no frame runs past the awaited event and the
    // next step starts from a known point in the exchange.
    const auto framesUntil = [&](const std::function<bool()>& done) {
        for (int i = 0; !done() && i < 200; ++i) {
            frames(1);
        }
        EXPECT_TRUE(done());
    };
    const auto write = [&](unsigned char address, unsigned char value) {
        master->startAsynchronousWriteSlaveRegisters(0, address, {value}, [&](unsigned n) { written += n; });
    };
    const auto askAgain = [&] {
        master->startAsynchronousReadSlaveRegisters(0, 0x30, 1, [&](Bytes b) { stale.push_back(b); });
    };

    // Asked again behind a write being carried out: the write stays and completes.
    write(0x32, 0x77);
    askAgain();
    frames(3);
    askAgain();
    framesUntil([&] { return written == 1; });
    // At the front, in its lead-in.
    frames(5);
    askAgain();
    // At the front after its start bit, with a write asked for meanwhile: the write goes first,
    // after a full lead-in that ends the half-sent read in the slave.
    frames(14);
    write(0x33, 0x66);
    askAgain();
    framesUntil([&] { return written == 2; });
    // Half-way through the slave's answer.
    frames(14 + 25);
    // Asks for another register than the read it replaces: 0x31 holds 0x5A, so an answer left over
    // from 0x30 would show as 0xC3.
    master->startAsynchronousReadSlaveRegisters(0, 0x31, 1, [&](Bytes b) { result = b; });
    framesUntil([&] { return result.has_value(); });

    EXPECT_EQ(result, Bytes{0x5A});
    EXPECT_TRUE(stale.empty()) << "a replaced read completed";
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(registers.read(0x32), 0x77);
    EXPECT_EQ(registers.read(0x33), 0x66);
    EXPECT_EQ(master->pendingAsynchronousControlCommunications(), 0u);
}

TEST_P(Qz4EndToEnd, ReadsAskedForAlongFailingFramesQueueAtMostOne) {
    // A host polling a link whose frames all fail asks again for the register it reads along
    // them every 101 frames; the write it asked for before waits for the link with it.
    channelPerSlave();
    bus.slave(0)->registers().write(0x30, 0xC3);
    std::optional<unsigned> written;
    std::vector<Bytes> reads;
    master->startAsynchronousWriteSlaveRegisters(0, 0x32, {0x77}, [&](unsigned n) { written = n; });
    sim_qz4_set_hang(adapter, 1);
    // Frames 0, 101, 202 and 303 ask for the read, yet the queue may hold no more than the write
    // and the newest of the four.
    for (int frame = 0; frame < 400; ++frame) {
        if (frame % 101 == 0) {
            master->startAsynchronousReadSlaveRegisters(0, 0x30, 1, [&](Bytes b) { reads.push_back(b); });
        }
        EXPECT_THROW(master->readSingleCycleDataFrame(), biss::exception::CommunicationFailed);
        ASSERT_LE(master->pendingAsynchronousControlCommunications(), 2u) << "frame " << frame;
    }
    sim_qz4_set_hang(adapter, 0);
    for (int frame = 0; master->pendingAsynchronousControlCommunications() != 0 && frame < 300; ++frame) {
        master->readSingleCycleDataFrame();
    }
    EXPECT_EQ(master->pendingAsynchronousControlCommunications(), 0u);
    EXPECT_EQ(written, 1u);
    EXPECT_EQ(bus.slave(0)->registers().read(0x32), 0x77);
    EXPECT_EQ(reads, (std::vector<Bytes>{{0xC3}})) << "only the newest read completes";
}

TEST_P(Qz4EndToEnd, FailuresReachTheCallerAndTheMasterStaysUsable) {
    test_support::FakeTimeSource time;
    // Waits below are measured on the fake time source in steps of 1 ms, not on the real clock.
    time.setTick(std::chrono::milliseconds(1));

    bus.slave(2)->setAbsent(true);
    // With the slave absent a read returns an empty vector, while a write and a command throw. A
    // caller that reads has to look at the size of the result.
    EXPECT_TRUE(master->readSlaveRegisters(2, 0, 4).empty());
    EXPECT_THROW(master->writeSlaveRegisters(2, 0, {1}), biss::exception::RegisterCommunicationFailed);
    EXPECT_THROW(master->sendCommand(0x04, 0), biss::exception::RegisterCommunicationFailed);
    bus.slave(2)->setAbsent(false);

    bus.slave(4)->faults().busyFrames = sim::biss::SlaveFaults::kNever;
    // This slave is present but stays busy, which is reported by a different exception than an
    // absent one.
    EXPECT_THROW(master->readSlaveRegisters(4, 0x10, 1), biss::exception::RegisterAccessFailed);
    bus.slave(4)->faults().busyFrames = 0;

    // A read that times out leaves the master with an INIT; once the master answers again the
    // next read is taken, not swallowed by that INIT.
    sim_qz4_set_hang(adapter, 1);
    EXPECT_THROW(master->readSlaveRegisters(5, 0x40, 1), biss::exception::CommunicationFailed);
    sim_qz4_set_hang(adapter, 0);
    EXPECT_EQ(master->readSlaveRegisters(5, 0x40, 1).size(), 1u);

    sim_qz4_set_hang(adapter, 1);
    EXPECT_THROW(master->readSingleCycleDataFrame(), biss::exception::CommunicationFailed);
    EXPECT_THROW(master->readSlaveRegisters(0, 0, 1), biss::exception::CommunicationFailed);
    // Reports the hanging master as a Timeout, unlike the frame and the register read before it.
    EXPECT_THROW(master->initCommunication(), biss::exception::Timeout);
    sim_qz4_set_hang(adapter, 0);
    master->initCommunication();

    channelPerSlave();
    sim_qz4_force_errors(adapter, 0x40, 100000);  // every automatic frame too fast
    EXPECT_THROW(master->readSingleCycleDataFrames(5), biss::exception::FrameRateFail);
    // Five frames do not use up the count of 100000, so the forced error has to be withdrawn
    // before frames are read again.
    sim_qz4_force_errors(adapter, 0, 0);

    sim_usb_fail_in(adapter, -7, 1);  // LIBUSB_ERROR_TIMEOUT
    // The USB exception reaches the caller unchanged here, and the accesses after it work without
    // another initCommunication.
    EXPECT_THROW(master->readSlaveRegisters(0, 0, 1), usb::exception::Timeout);

    EXPECT_EQ(master->readSlaveRegisters(5, 0x40, 1).size(), 1u);
    EXPECT_EQ(master->readSingleCycleDataFrame().getDataChannels().size(), 8u);

    // Has to stay last, since nothing can be exchanged with the adapter afterwards.
    sim_usb_unplug(adapter);
    EXPECT_THROW(master->readSlaveRegisters(0, 0, 1), usb::exception::DeviceDisconnected);
}

// Runs each test once per adapter. The names become part of the test names, where GoogleTest
// accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Adapters, Qz4EndToEnd,
                         ::testing::Values(AdapterKind{"RU4Z", PRODUCT_ID_RU4Z, false},
                                           AdapterKind{"VO5Z", PRODUCT_ID_VO5Z, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
