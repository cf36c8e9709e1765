// The QZ4 master as the RV8 and RV libraries build it (BISS_RV_FAMILY), and the RV library's
// own differences (BISS_RV_LIBRARY).
#include "adapter/biss/master/qz4/qz4_fixture.h"

namespace {

using biss::RegisterProtocol;
using biss::master::Qz4;
using test_support::ChipController;
using test_support::expectThrowWithText;
using test_support::registers;

#if !defined(BISS_RV_FAMILY)
#error "built for the RV-family variants only"
#endif

constexpr const char* kInstrTimeout =
    "send command: wait for reset parameter INSTR (in the BiSS Master IP) has a timeout";

class Qz4Rv : public test_support::Qz4Fixture<> {};

TEST_F(Qz4Rv, BissBWritesTakeTheBissCSequence) {
    master->setRegisterProtocol(RegisterProtocol::BISS_B);
    controller.clearCalls();
    // The simulated slaves do not answer BiSS B; without a BiSS B rule that is a plain failure.
    EXPECT_THROW(master->writeSlaveRegisters(0, 0, {1}), biss::exception::RegisterCommunicationFailed);
    const auto writes = controller.writes();
    EXPECT_EQ(writes[1].at(0xE5), 0x80);  // REGVERS 0
    EXPECT_EQ(writes[2].at(0xF4), 0x09);  // INSTR 4 with AGS
    chip.setHang(true);
    expectThrowWithText<biss::exception::CommunicationFailed>([&] { master->writeSlaveRegisters(0, 0, {1}); },
                                                              kInstrTimeout);
    expectThrowWithText<biss::exception::CommunicationFailed>([&] { master->readSlaveRegisters(0, 0, 1); },
                                                              kInstrTimeout);
    EXPECT_EQ(controller.writes().back(), registers({{0xF4, 0x80}}));
}

TEST_F(Qz4Rv, RefusalsAreJudgedAlikeForBothRegisterProtocols) {
    master->setRegisterProtocol(RegisterProtocol::BISS_B);
    chip.forceErrors(0x20, 1);  // nDELAYERR with the nREGERR of the unanswered access
    expectThrowWithText<biss::exception::RegisterAccessFailed>(
        [&] { master->readSlaveRegisters(0, 0x11, 1); }, "Read access fail to register address: 0x11");
}

TEST_F(Qz4Rv, EarlyChipsWithHoldCdm) {
    chip.setIdentity(1, 3);
    master->enableHoldCdm();
    EXPECT_EQ(master->writeSlaveRegisters(0, 0x20, {0x42}), 1u);
    EXPECT_EQ(bus.slave(0)->registers().read(0x20), 0x42);
#if defined(BISS_RV_LIBRARY)
    EXPECT_EQ(chip.counters().registerAccesses, 1u);  // the chip's own access
    EXPECT_EQ(chip.counters().singleFrames, 0u);
#else
    EXPECT_EQ(chip.counters().registerAccesses, 0u);  // frame by frame
    EXPECT_EQ(chip.counters().singleFrames, 14u + 32u);
#endif

    master->setProtocol(biss::Protocol::SSI);
    controller.clearCalls();
    master->initCommunication();
    std::size_t breaks = 0;
    std::size_t revisionReads = 0;
    for (const auto& call : controller.calls()) {
        breaks +=
            call.kind == ChipController::Kind::Write && call.written == registers({{0xF4, 0x80}}) ? 1 : 0;
        revisionReads +=
            call.kind == ChipController::Kind::Read && call.addresses == std::vector<std::uint8_t>{0xEA};
    }
#if defined(BISS_RV_LIBRARY)
    EXPECT_EQ(breaks, 1u);
    EXPECT_EQ(revisionReads, 0u);
#else
    EXPECT_EQ(breaks, 15u);
    EXPECT_EQ(revisionReads, 1u);
#endif
}

}  // namespace
