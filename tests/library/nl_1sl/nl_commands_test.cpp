// Chip commands, the switch between SSI and BiSS, the command unlock and the multiturn
// configuration of a handle over the stand-in BiSS layer with a simulated NL chip; every wait on
// the fake clock.
#include <algorithm>
#include <array>
#include <chrono>

#include "nl_operations_fixture.h"
#include "support/fake_time_source.h"

namespace {

using nl_operations_test::BusBiss;
using nl_operations_test::OperationsTest;
using nl_operations_test::Trace;
using namespace std::chrono_literals;

class NLCommandsTest : public OperationsTest {
protected:
    test_support::FakeTimeSource clock;
};

TEST_F(NLCommandsTest, CommandOutcomes) {
    struct Case {
        const char* name;
        std::uint32_t code;
        std::uint32_t busyReads;
        bool fault;
        bool neverCompletes;
        NL_ErrorEnum result;
        std::size_t reads119;
    };
    const Case cases[] = {
        {"EEPROM read after three busy reads", 0x40, 3, false, false, eNL_OK, 4},
        {"failed", 0x41, 1, true, false, eNL_COMMAND_ERROR, 2},
        {"not polled", 0xB1, 0, false, false, eNL_OK, 0},
        {"not polled either", 0xB3, 0, false, true, eNL_OK, 0},
        {"0xB0 not polled", 0xB0, 0, false, false, eNL_OK, 0},
        {"0xB2 not polled", 0xB2, 0, false, false, eNL_OK, 0},
        {"0xAF polled", 0xAF, 0, false, false, eNL_OK, 1},
        {"0xB4 polled", 0xB4, 0, false, false, eNL_OK, 1},
        {"polled until it differs", 0x20, 0, false, false, eNL_OK, 1},
    };
    select();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(sim_nl_set_command_busy_reads(0, c.busyReads), 0);
        ASSERT_EQ(sim_nl_set_command_fault(0, c.fault ? 1 : 0), 0);
        ASSERT_EQ(sim_nl_set_command_never_completes(0, c.neverCompletes ? 1 : 0), 0);
        forget();
        EXPECT_EQ(handle->ExecuteCommand(c.code), c.result);
        EXPECT_EQ(trace().front(), "W119=" + std::to_string(c.code));
        EXPECT_EQ(reads(0, 119), c.reads119);
    }
    // One byte only: nothing sent.
    forget();
    EXPECT_EQ(handle->ExecuteCommand(0x1C1), eNL_INVALID_VALUE);
    EXPECT_TRUE(link->log.empty());
    EXPECT_EQ(handle->ExecuteCommand(0x140), eNL_INVALID_VALUE);
}

TEST_F(NLCommandsTest, CommandThatNeverFinishes) {
    clock.setTick(50ms);
    ASSERT_EQ(sim_nl_set_command_never_completes(0, 1), 0);
    select();
    const auto before = clock.elapsed();
    EXPECT_EQ(handle->ExecuteCommand(0x40), eNL_COMMAND_TIMEOUT);
    EXPECT_GE(clock.elapsed() - before, 10s);
    EXPECT_LT(clock.elapsed() - before, 11s);
    EXPECT_GT(reads(0, 119), 1u);
}

TEST_F(NLCommandsTest, OneSecondCommandSleeps) {
    select();
    EXPECT_EQ(handle->ExecuteCommand(0x10), eNL_OK);
    EXPECT_EQ(clock.slept(), 1000ms);
    EXPECT_EQ(trace(), (Trace{"W119=16"}));
}

TEST_F(NLCommandsTest, CommandsInSsiAreNotPolled) {
    select();
    handle->data().vSetParamSilent(82, 1);
    EXPECT_EQ(handle->ExecuteCommand(0x40), eNL_OK);
    EXPECT_EQ(trace(), (Trace{"W119=64"}));
    // The link is set up for SSI for the command.
    EXPECT_EQ(link->calls("SetComParam 2").back(), "SetComParam 2 2");
}

TEST_F(NLCommandsTest, SwitchToSsiAndBack) {
    select();
    EXPECT_EQ(handle->ExecuteCommand(0xC2), eNL_OK);
    int ssi = 0;
    ASSERT_EQ(sim_nl_get_ssi(0, &ssi), 0);
    EXPECT_EQ(ssi, 1);
    EXPECT_EQ(param(82), 1u);
    EXPECT_EQ(reads(0, 119), 0u);
    EXPECT_EQ(link->calls("SetComParam 2").back(), "SetComParam 2 2");

    // The chip answers BiSS reads again: no command, and the library takes it to speak BiSS.
    ASSERT_EQ(sim_nl_set_ssi(0, 0), 0);
    forget();
    std::uint64_t switched = 7;
    EXPECT_EQ(handle->SwitchToBiss(&switched), eNL_OK);
    EXPECT_EQ(switched, 0u);
    EXPECT_EQ(param(82), 0u);
    EXPECT_EQ(commandsSent(), 0u);
    EXPECT_EQ(trace(), (Trace{"R76"}));

    // The probe is refused: the switch command goes out with the SSI set-up, then after 5 ms the
    // command register must read 0.
    forget();
    link->failCalls("ReadSlaveRegister 0 0 76", BusBiss::kRegError);
    EXPECT_EQ(handle->SwitchToBiss(&switched), eNL_OK);
    EXPECT_EQ(switched, 1u);
    EXPECT_EQ(param(82), 0u);
    EXPECT_EQ(clock.slept(), 5ms);
    EXPECT_EQ(trace(), (Trace{"W119=193", "R119"}));
    const auto& log = link->log;
    const auto at = [&](const std::string& entry) {
        return std::find(log.begin(), log.end(), entry) - log.begin();
    };
    EXPECT_LT(at("InitBissComm"), at("SetComParam 2 2"));
    EXPECT_LT(at("SetComParam 2 2"), at("WriteSlaveRegister 0 0 119 193"));
    EXPECT_LT(at("WriteSlaveRegister 0 0 119 193"), at("SetComParam 2 0"));
}

TEST_F(NLCommandsTest, SwitchToBissFailures) {
    std::uint64_t switched = 7;
    EXPECT_EQ(handle->SwitchToBiss(&switched), eNL_NO_INTERFACE);
    EXPECT_EQ(switched, 7u);
    EXPECT_EQ(handle->ExecuteCommand(0xC1), eNL_NO_INTERFACE);
    EXPECT_EQ(param(82), 0u);
    select();
    // The switch command is not taken: the protocol selector is as before.
    ASSERT_EQ(sim_nl_set_ssi(0, 1), 0);
    link->failCalls("WriteSlaveRegister 0 0 119", BusBiss::kCommFailed);
    EXPECT_EQ(handle->SwitchToBiss(&switched), eNL_BISS_COMM_FAILED);
    EXPECT_EQ(switched, 1u);
    EXPECT_EQ(param(82), 0u);
    // The chip takes the command but does not switch: the command register cannot be read.
    link->fault = nullptr;
    ASSERT_EQ(sim_nl_set_command_never_completes(0, 1), 0);
    EXPECT_NE(handle->SwitchToBiss(&switched), eNL_OK);
    EXPECT_EQ(switched, 1u);
}

// A chip that answered the probe badly is switched; its command register must read 0 after 5 ms,
// anything else gives 17 (the switch was made, so the output says so).
TEST_F(NLCommandsTest, SwitchToBissChecksTheCommandRegister) {
    struct Case {
        const char* name;
        bool neverCompletes;  // register 119 keeps the code 0xC1
        bool fault;           // register 119 ends at 0xFF
        NL_ErrorEnum result;
    };
    const Case cases[] = {
        {"done", false, false, eNL_OK},
        {"still running", true, false, eNL_BISS_COMM_FAILED},
        {"failed", false, true, eNL_BISS_COMM_FAILED},
    };
    select();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(sim_nl_set_command_never_completes(0, c.neverCompletes ? 1 : 0), 0);
        ASSERT_EQ(sim_nl_set_command_fault(0, c.fault ? 1 : 0), 0);
        forget();
        link->failCalls("ReadSlaveRegister 0 0 76", BusBiss::kRegError);
        std::uint64_t switched = 7;
        EXPECT_EQ(handle->SwitchToBiss(&switched), c.result);
        EXPECT_EQ(switched, 1u);
        EXPECT_EQ(trace(), (Trace{"W119=193", "R119"}));
        EXPECT_EQ(param(82), 0u);
    }
}

TEST_F(NLCommandsTest, UnlockRestoresRegister103) {
    ASSERT_EQ(sim_nl_set_register(0, 0, 103, 0x33), 0);
    select();
    // Without the unlock value the chip refuses the command.
    EXPECT_EQ(handle->ExecuteCommand(0xA3), eNL_COMMAND_ERROR);
    EXPECT_EQ(chipRegister(0, 0, 103), 0x33);

    forget();
    EXPECT_EQ(handle->UnlockCommand(), eNL_OK);
    EXPECT_EQ(trace(), (Trace{"W64=15", "R103", "W103=" + std::to_string(Handle::kCommandUnlockValue),
                              "W119=163", "R119", "W103=51"}));
    EXPECT_EQ(chipRegister(0, 0, 103), 0x33);

    // A failing command still puts the old value back; its code is the result.
    ASSERT_EQ(sim_nl_set_command_fault(0, 1), 0);
    EXPECT_EQ(handle->UnlockCommand(), eNL_COMMAND_ERROR);
    EXPECT_EQ(chipRegister(0, 0, 103), 0x33);

    // A failure before the unlock value is written ends it there.
    forget();
    link->failCalls("ReadSlaveRegister 0 0 103", BusBiss::kRegError);
    EXPECT_EQ(handle->UnlockCommand(), eNL_ACCESS_DENIED);
    EXPECT_EQ(trace(), (Trace{"W64=15"}));

    ASSERT_EQ(handle->eSetInterface(eNL_INTERFACE_NONE, ""), eNL_OK);
    EXPECT_EQ(handle->UnlockCommand(), eNL_NO_INTERFACE);
}

TEST_F(NLCommandsTest, MultiturnConfigurationWrite) {
    struct Case {
        std::vector<std::uint32_t> flags;
        Trace expected;
    };
    const Case cases[] = {
        {{0, 1, 1, 0, 1}, {"W64=32", "W1=11", "W2=12", "W4=14"}},
        {{2, 1}, {"W64=32", "W1=11"}},
        {{1, 2, 3}, {"W64=32", "W0=10", "W1=11", "W2=12"}},
        {{}, {"W64=32"}},
    };
    const std::uint32_t values[] = {10, 11, 12, 13, 14};
    select();
    for (const Case& c : cases) {
        forget();
        EXPECT_EQ(handle->WriteMultiturnConfiguration(static_cast<std::uint32_t>(c.flags.size()), values,
                                                      c.flags.data()),
                  eNL_OK);
        EXPECT_EQ(trace(), c.expected);
    }
    EXPECT_EQ(chipRegister(0, 32, 4), 14);

    forget();
    std::array<std::uint32_t, 65> many{};
    EXPECT_EQ(handle->WriteMultiturnConfiguration(65, many.data(), many.data()), eNL_INVALID_VALUE);
    EXPECT_TRUE(link->log.empty());
    // The first failing run ends it.
    const std::uint32_t flags[] = {1, 0, 1};
    link->failCalls("WriteSlaveRegister 0 0 0", BusBiss::kRegError);
    EXPECT_EQ(handle->WriteMultiturnConfiguration(3, values, flags), eNL_ACCESS_DENIED);
    EXPECT_EQ(trace(), (Trace{"W64=32"}));
}

TEST_F(NLCommandsTest, MultiturnConfigurationRead) {
    for (unsigned r = 58; r < 64; ++r) {
        ASSERT_EQ(sim_nl_set_register(0, 32, r, static_cast<std::uint8_t>(r + 100)), 0);
    }
    std::array<std::uint32_t, 4> values{};
    EXPECT_EQ(handle->ReadMultiturnConfiguration(60, 3, values.data()), eNL_NO_INTERFACE);
    select();
    EXPECT_EQ(handle->ReadMultiturnConfiguration(60, 4, values.data()), eNL_INVALID_ADDRESS);
    EXPECT_EQ(handle->ReadMultiturnConfiguration(0xFFFFFFFF, 2, values.data()), eNL_INVALID_ADDRESS);
    EXPECT_TRUE(link->log.empty());
    EXPECT_EQ(handle->ReadMultiturnConfiguration(60, 3, values.data()), eNL_OK);
    EXPECT_EQ(values, (std::array<std::uint32_t, 4>{160, 161, 162, 0}));
    EXPECT_EQ(trace(), (Trace{"W64=32", "R60", "R61", "R62"}));
    EXPECT_EQ(handle->ReadMultiturnConfiguration(5, 0, values.data()), eNL_INVALID_VALUE);
    // Readable also while the chip is taken to speak SSI.
    handle->data().vSetParamSilent(82, 1);
    EXPECT_EQ(handle->ReadMultiturnConfiguration(58, 2, values.data()), eNL_OK);
    EXPECT_EQ(values[1], 159u);
}

}  // namespace
