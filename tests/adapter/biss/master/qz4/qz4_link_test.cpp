// The QZ4 master's construction, handshake, link initialisation and link settings, checked on
// the literal register writes they make.
#include <cmath>
#include <limits>
#include <stdexcept>

#include "adapter/biss/master/qz4/qz4_fixture.h"

namespace {

using biss::PhysicalInterface;
using biss::Protocol;
using biss::RegisterProtocol;
using biss::master::Qz4;
using test_support::ChipController;
using test_support::expectThrowWithText;
using test_support::registers;
using Kind = ChipController::Kind;

// A test looks at the traffic of `controller`, the fixture's recording controller. SetUp clears
// the record after building the master, so what a test sees there begins with its own calls.
class Qz4Link : public test_support::Qz4Fixture<> {
protected:
    /// How often a register map equal to `map` was written.
    std::size_t writesOf(const Qz4::Registers& map) const {
        // Whole maps are compared: a write of 0xF4 together with another register does not count
        // as a write of 0xF4 alone. Counting starts at the last clearCalls().
        std::size_t n = 0;
        for (const auto& written : controller.writes()) {
            n += written == map ? 1 : 0;
        }
        return n;
    }
};

// The fixture has already built one master on this chip and cleared the record of that
// construction. A second controller with a record of its own makes the traffic of a construction
// visible from the first write on.
TEST_F(Qz4Link, ConstructionWritesTheDefaultsAndRunsTheHandshake) {
    // SetUp's master has run its handshake on the same chip, so without this the count of inits at
    // the end would be 2.
    chip.clearCounters();
    ChipController fresh(chip);
    Qz4 qz4(&fresh);
    // 2 MHz (FREQS 4) with divisor code 0, frames back to back (FREQAGS 124), BiSS C frames
    // (CFGCH1 1), BiSS C registers (REGVERS 1), then BREAK and INIT.
    const std::vector<Qz4::Registers> expected{registers({{0xE6, 0x04}}), registers({{0xE8, 0x7C}}),
                                               registers({{0xED, 0x01}}), registers({{0xE5, 0x40}}),
                                               registers({{0xF4, 0x80}}), registers({{0xF4, 0x10}})};
    EXPECT_EQ(fresh.writes(), expected);
    std::vector<Kind> kinds;
    for (const auto& call : fresh.calls()) {
        kinds.push_back(call.kind);
    }
    // The two ClearInput calls frame the INIT step: input is dropped after BREAK, before INIT goes
    // out, and again once both status reads are done. The reads therefore sit at indices 7 and 8,
    // which the next two checks use.
    EXPECT_EQ(kinds,
              (std::vector<Kind>{Kind::Write, Kind::Write, Kind::Write, Kind::Write, Kind::Write,
                                 Kind::ClearInput, Kind::Write, Kind::Read, Kind::Read, Kind::ClearInput}));
    EXPECT_EQ(fresh.calls()[7].addresses, std::vector<std::uint8_t>{0xF4});  // INIT cleared?
    EXPECT_EQ(fresh.calls()[8].addresses, std::vector<std::uint8_t>{0xF0});  // EOT set?
    EXPECT_EQ(qz4.getMasterClock(), 2e6);
    // An infinite frame rate is how the master expresses frames sent back to back, the 124 in
    // register 0xE8.
    EXPECT_TRUE(std::isinf(qz4.getFrameRate()));
    EXPECT_TRUE(qz4.isProtocol(Protocol::BISS_C));
    EXPECT_TRUE(qz4.isRegisterProtocol(RegisterProtocol::BISS_C));
    EXPECT_EQ(chip.counters().inits, 1u);
}

// A handshake that succeeds ends its writes with INIT (0x10). BREAK as the last write therefore
// shows that the failure path stops the chip before the exception leaves the constructor.
TEST_F(Qz4Link, FailedHandshakeBreaksAndFailsTheConstruction) {
    chip.setHang(true);
    ChipController fresh(chip);
    EXPECT_THROW(Qz4 qz4(&fresh), biss::exception::Timeout);
    EXPECT_EQ(fresh.writes().back(), registers({{0xF4, 0x80}}));
}

TEST_F(Qz4Link, ClocksAreTakenOnlyWhenAttainableAndAlwaysWrittenTogether) {
    // Half a hertz off an attainable clock is accepted and stored as the exact value, while the 1
    // Hz further down is refused. A refusal leaves the former clock in place.
    master->setMasterClock(1e6 + 0.5);
    EXPECT_EQ(master->getMasterClock(), 1e6);
    EXPECT_EQ(controller.writes().back(), registers({{0xE6, 0x09}}));
    expectThrowWithText<std::invalid_argument>([&] { master->setMasterClock(1e6 + 1); },
                                               "setMasterClock frequency not supported");
    EXPECT_EQ(master->getMasterClock(), 1e6);

    // FREQR and FREQS share register 0xE6: a divisor of 10 rounds to 8 (code 2).
    EXPECT_EQ(master->roundBissBRegisterCommunicationClockDivisor(10), 8);
    // 0x49 is divisor code 2 shifted up by five bits (0x40) plus the 9 that stands for 1 MHz.
    // Setting one half of the register has to send the other half again, or the clock would be
    // overwritten. The clock change to 500 kHz below keeps the 0x40 in the same way.
    master->setBissBRegisterCommunicationClockDivisor(8);
    EXPECT_EQ(controller.writes().back(), registers({{0xE6, 0x49}}));
    master->setMasterClock(500e3);
    EXPECT_EQ(controller.writes().back(), registers({{0xE6, 0x51}}));
    // The setter does not round for the caller: 10 is refused here although the rounding method
    // above turns it into 8.
    expectThrowWithText<std::invalid_argument>(
        [&] { master->setBissBRegisterCommunicationClockDivisor(10); },
        "setBissBRegisterCommunicationClockDivisor masterClock divisor not supported");
    EXPECT_EQ(master->getBissBRegisterCommunicationClockDivisor(), 8);

    // The frame rate follows the same rule as the clock: 8000 is attainable and taken, 8001 is
    // refused. The nearest attainable value has to be asked for separately, as with 8010 below.
    master->setFrameRate(8000);
    EXPECT_EQ(controller.writes().back(), registers({{0xE8, 131}}));
    expectThrowWithText<std::invalid_argument>([&] { master->setFrameRate(8001); },
                                               "setFrameRate frequency not supported");
    master->setFrameRate(std::numeric_limits<double>::infinity());
    EXPECT_EQ(controller.writes().back(), registers({{0xE8, 124}}));
    EXPECT_EQ(*master->nearestPossibleFrameRateValueIterator(8010), 8000);

    // NaN is reported with another exception type than an unattainable clock, and the unchanged
    // number of writes shows that nothing reached the chip.
    const auto before = controller.writes().size();
    EXPECT_THROW(master->setMasterClock(std::nan("")), std::domain_error);
    EXPECT_EQ(controller.writes().size(), before);
}

// A setter has to send first and store second. Stored the other way round, the getters would
// report a setting that the chip never received.
TEST_F(Qz4Link, ASettingIsKeptOnlyAfterItsWriteSucceeded) {
    controller.beforeCall = [](const ChipController::Call& call) {
        if (call.kind == Kind::Write) {
            throw usb::exception::Timeout("libusb bulk transfer (OUT endpoint) timeout");
        }
    };
    // The requested values all differ from the defaults, so a setter that stored too early would
    // show up in the getters below.
    const std::vector<std::function<void()>> setters{
        [&] { master->setMasterClock(1e6); },
        [&] { master->setBissBRegisterCommunicationClockDivisor(16); },
        [&] { master->setFrameRate(1000); },
        [&] { master->setProtocol(Protocol::SSI); },
        [&] { master->setRegisterProtocol(RegisterProtocol::BISS_B); },
    };
    for (const auto& set : setters) {
        // The adapter's own exception type arrives here, so the setters let it pass without
        // turning it into a biss exception.
        EXPECT_THROW(set(), usb::exception::Timeout);
    }
    EXPECT_EQ(master->getMasterClock(), 2e6);
    EXPECT_EQ(master->getBissBRegisterCommunicationClockDivisor(), 2);
    EXPECT_TRUE(std::isinf(master->getFrameRate()));
    EXPECT_TRUE(master->isProtocol(Protocol::BISS_C));
    EXPECT_TRUE(master->isRegisterProtocol(RegisterProtocol::BISS_C));
}

TEST_F(Qz4Link, ProtocolsWriteTheirCodes) {
    struct Case {
        Protocol protocol;
        std::uint8_t cfgch1;
    };
    // BISS_C comes last because the master starts with it. Each step of the loop is then a real
    // change of protocol.
    for (const Case c : {Case{Protocol::SSI, 2}, Case{Protocol::BISS_B, 0}, Case{Protocol::BISS_C, 1}}) {
        master->setProtocol(c.protocol);
        EXPECT_EQ(controller.writes().back(), registers({{0xED, c.cfgch1}}));
        EXPECT_EQ(master->getProtocol(), c.protocol);
    }
    // The register protocol is a single bit, 0x40 of register 0xE5, so BiSS B is written as 0.
    master->setRegisterProtocol(RegisterProtocol::BISS_B);
    EXPECT_EQ(controller.writes().back(), registers({{0xE5, 0x00}}));
    master->setRegisterProtocol(RegisterProtocol::BISS_C);
    EXPECT_EQ(controller.writes().back(), registers({{0xE5, 0x40}}));
}

// TTL or RS422 is a switch on the controller, not a register of the chip, hence the checks on
// isTtlEnabled().
TEST_F(Qz4Link, OnlyTtlAndRs422AreLineInterfaces) {
    EXPECT_EQ(master->getPhysicalInterfaceOptions(),
              (std::set<PhysicalInterface>{PhysicalInterface::TTL, PhysicalInterface::RS422}));
    master->configurePhysicalInterface(PhysicalInterface::TTL);
    EXPECT_TRUE(controller.isTtlEnabled());
    master->configurePhysicalInterface(PhysicalInterface::RS422);
    EXPECT_FALSE(controller.isTtlEnabled());
    expectThrowWithText<std::invalid_argument>(
        [&] { master->configurePhysicalInterface(PhysicalInterface::CMOS); },
        "configure physical interface to a not supported type (CMOS)");
    expectThrowWithText<std::invalid_argument>(
        [&] { master->configurePhysicalInterface(PhysicalInterface::LVDS); },
        "configure physical interface to a not supported type (LVDS)");
    // Both refused requests leave the last accepted interface in force.
    EXPECT_EQ(master->getPhysicalInterface(), PhysicalInterface::RS422);
}

// Revision 3 needs its hold CDM bit written separately before the frames, set or cleared; revision
// 4 does without that write. With the bit set, revision 3 shows 15 BREAKs: the one the other cases
// have too, plus 14, as many as there are frames.
TEST_F(Qz4Link, SsiStartUpDependsOnTheRevision) {
    struct Case {
        const char* name;
        std::uint8_t revision;
        bool holdCdm;
        std::size_t holdCdmWrites;  // E5 = HOLDCDM alone
        std::size_t breaks;         // F4 = BREAK
    };
    const Case cases[] = {
        {"revision 3 with hold CDM", 3, true, 1, 15},
        {"revision 3 without hold CDM", 3, false, 1, 1},
        {"revision 4 with hold CDM", 4, true, 0, 1},
    };
    master->setProtocol(Protocol::SSI);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The identity changes after the master was built, so a revision remembered from
        // construction would give the wrong start-up here.
        chip.setIdentity(1, c.revision);
        c.holdCdm ? master->enableHoldCdm() : master->disableHoldCdm();
        // Drops whatever the hold CDM setters sent, so that the counts below belong to
        // initCommunication() alone.
        controller.clearCalls();
        master->initCommunication();
        EXPECT_EQ(writesOf(registers({{0xF4, 0x04}})), 14u);  // INSTR 2: a frame with CDM 0
        EXPECT_EQ(writesOf(registers({{0xE5, static_cast<std::uint8_t>(c.holdCdm)}})), c.holdCdmWrites);
        EXPECT_EQ(writesOf(registers({{0xF4, 0x80}})), c.breaks);
    }
    chip.setHang(true);
    expectThrowWithText<biss::exception::CommunicationFailed>(
        [&] { master->initCommunication(); }, "BiSS-C command communication initialisation in SSI mode fail");
    EXPECT_EQ(controller.writes().back(), registers({{0xF4, 0x80}}));
}

TEST_F(Qz4Link, BissCStartUpSendsFourteenInitFrames) {
    master->initCommunication();
    // The record was cleared in SetUp but the chip's counter was not, which is why the two numbers
    // differ by one.
    EXPECT_EQ(writesOf(registers({{0xF4, 0x10}})), 14u);
    EXPECT_EQ(chip.counters().inits, 15u);  // with the handshake's

    // With BiSS B registers a single INIT is enough. The record must be cleared first, or the 14
    // earlier ones would be counted again.
    master->setRegisterProtocol(RegisterProtocol::BISS_B);
    controller.clearCalls();
    master->initCommunication();
    EXPECT_EQ(writesOf(registers({{0xF4, 0x10}})), 1u);

    chip.setHang(true);
    EXPECT_THROW(master->initCommunication(), biss::exception::Timeout);
    EXPECT_EQ(controller.writes().back(), registers({{0xF4, 0x80}}));
}

TEST_F(Qz4Link, FirstInitFailureOfTheAdapterIsAbsorbed) {
    // The counter goes down only at INIT writes, since && stops before it for other calls. The
    // first INIT fails and later ones pass.
    int failures = 1;
    controller.beforeCall = [&](const ChipController::Call& call) {
        if (call.kind == Kind::Write && call.written == registers({{0xF4, 0x10}}) && failures-- > 0) {
            throw usb::exception::CommunicationFailed("libusb bulk transfer (OUT endpoint) error: I/O");
        }
    };
    EXPECT_NO_THROW(master->initCommunication());
    int passes = 0;
    controller.beforeCall = [&](const ChipController::Call& call) {
        // Here the first INIT passes and the second fails. That error is not absorbed, and it
        // reaches the caller as a biss timeout instead of the adapter's exception.
        if (call.kind == Kind::Write && call.written == registers({{0xF4, 0x10}}) && ++passes == 2) {
            throw usb::exception::CommunicationFailed("libusb bulk transfer (OUT endpoint) error: I/O");
        }
    };
    EXPECT_THROW(master->initCommunication(), biss::exception::Timeout);
}

TEST_F(Qz4Link, FrameDurationEstimates) {
    // Without channels 5 bits remain, which take 2.5 µs at 2 MHz. The timeout adds 40 µs, and ten
    // frames back to back take ten times the sum.
    EXPECT_DOUBLE_EQ(master->approximateFrameDurationWithoutTimeout(), 2.5e-6);
    EXPECT_DOUBLE_EQ(master->approximateFrameDuration(), 42.5e-6);
    EXPECT_DOUBLE_EQ(master->approximateDurationOfMultipleFrames(0), 0);
    EXPECT_DOUBLE_EQ(master->approximateDurationOfMultipleFrames(10), 425e-6);
    // 26 data and 6 CRC bits, one channel, 5 more: 38 bits.
    master->getDataChannels().push_back(channel(26, 0x43));
    EXPECT_DOUBLE_EQ(master->approximateFrameDurationWithoutTimeout(), 19e-6);
    master->setFrameRate(1000);
    // At a fixed rate the starts are 1 ms apart: three frames take two periods plus the length of
    // the last, 19 + 40 = 59 µs.
    EXPECT_DOUBLE_EQ(master->approximateDurationOfMultipleFrames(3), 59e-6 + 0.002);
    master->setFrameRate(0);
    EXPECT_EQ(master->getFrameRate(), 0);
    // At rate 0 there is no period between two frames, so a duration for more than one cannot be
    // calculated.
    EXPECT_THROW(master->approximateDurationOfMultipleFrames(2), biss::exception::ConfigurationFail);
}

TEST_F(Qz4Link, LineDelayComesFromAnInitFrame) {
    chip.setLineDelay(16);
    // The delay is counted in periods of the master clock and returned in seconds: 4 periods at 2
    // MHz are 2 µs.
    EXPECT_DOUBLE_EQ(master->scanLineDelay(), 4 / 2e6);
}

}  // namespace
