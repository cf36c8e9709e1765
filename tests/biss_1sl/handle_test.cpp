// The single-slave handle against a recording master: parameters, interface selection, frame
// parameters, master set-up, single-cycle data and register access.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "biss_1sl/biss_handle.h"
#include "common/communication_exceptions.h"
#include "common/vt_exception.h"
#include "fake_master.h"

namespace {

using biss_1sl::BissHandle;
using test_biss1sl::FakeAdapters;
using test_biss1sl::FakeMaster;
using test_biss1sl::frameOf;

/// Stands for a call that threw nothing: id 0xFFFF, which no numbered exception has.
class NothingThrown : public zemo::VtException {
public:
    NothingThrown() : VtException("nothing thrown") { setClass(0xFFFF, 0, "none"); }
};

/// The numbered exception thrown by the work (a plain VtException with id 0 for any other).
zemo::VtException failureOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const zemo::VtException& e) {
        // Returning by value cuts a derived exception down to VtException, which is enough for
        // tests that compare Id() and Details().
        return e;
    } catch (...) {
        // Standard exceptions such as std::out_of_range end up here and lose their type, so tests
        // that expect one call EXPECT_THROW directly.
        return zemo::VtException("not numbered");
    }
    return NothingThrown();
}

// Gives each test a fresh handle without an interface. Tests that need a master call select()
// first; parameters can be set without one.
class Handle : public ::testing::Test {
protected:
    Handle() : handle(test_biss1sl::fakeOpener(adapters)) {}

    FakeMaster& select(std::uint32_t number = 5) {
        handle.SetInterface(number, "");
        // The reference points into the stack owned by the handle, so it is dead after the next
        // SetInterface call. The opening must have succeeded, or last is null.
        return *adapters.last;
    }
    std::uint32_t com(BISS_ComParamEnum id) const { return biss_1sl::comParamAdaptor(handle, id)->get(); }
    void setCom(BISS_ComParamEnum id, std::uint32_t v) { biss_1sl::comParamAdaptor(handle, id)->setValue(v); }
    std::uint32_t frameParam(std::uint32_t channel, std::uint32_t id) const {
        // A start value that none of the expected results uses, so a getter that leaves the output
        // untouched is noticed.
        std::uint32_t v = 0xDEAD;
        handle.GetFrameParam(channel, id, &v);
        return v;
    }

    // Must stay declared before handle. Members are destroyed in reverse order, and closing the
    // handle's stack still counts down alive in here.
    FakeAdapters adapters;
    BissHandle handle;
};

// ---------------------------------------------------------------- communication parameters

TEST_F(Handle, CommunicationParametersStartWithTheirDefaultsAndKeepTheirLimits) {
    // The last accepted value is also what must remain after each refusal, so a case with refused
    // values needs at least one accepted value.
    struct Case {
        BISS_ComParamEnum id;
        std::uint32_t initial;
        std::vector<std::uint32_t> accepted;
        std::vector<std::uint32_t> refused;
    };
    const std::uint32_t any = 0xFFFFFFFF;
    // No interface is selected, so the limits hold without an adapter. Code 16 of eBISS_FREQ_SCD
    // is refused between accepted neighbours, matching the hole in clockTable(). The default 124
    // of both frame-rate parameters stands for an infinite rate. An empty refused list with the
    // largest 32-bit value accepted means no upper limit.
    const std::vector<Case> cases{
        {eBISS_PROTOCOL, 0, {0, 2}, {3}},
        {eBISS_CLKENI, 0, {1}, {2}},
        {eBISS_FREQ_SCD, 4, {0, 15, 17, 31}, {16, 32}},
        {eBISS_FREQ_REG, 2, {0, 7}, {8}},
        {eBISS_FREQ_AGS, 124, {0, 255}, {256}},
        {eBISS_SLAVE_ID, 0, {7}, {8}},
        {eBISS_REGISTER_ADDRESS, 0, {127}, {128}},
        {eBISS_WNR, 0, {1}, {2}},
        {eBISS_REGISTER_VALUE, 0, {255}, {256}},
        {eBISS_SSIWRITE, 0, {any}, {}},
        {eBISS_SSIWRITE_TIMEOUT, 0, {any}, {}},
        {eBISS_ENMO, 0, {any}, {}},
        {eBISS_FREQ_AGS_REG, 124, {0, 255}, {256}},
        {eBISS_EDS_START_BANK, 0, {255}, {256}},
        {eBISS_DISABLE_TIMEOUT, 0, {any}, {}},
        {eBISS_ENABLE_TTL, 0, {any}, {}},
        {eBISS_SSIWRITE_DL, 0, {any}, {}},
        {eBISS_SLAVELOC, 0, {any}, {}},
        {eBISS_HOLD_CDM, 0, {any}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(com(c.id), c.initial);
        for (std::uint32_t v : c.accepted) {
            setCom(c.id, v);
            EXPECT_EQ(com(c.id), v);
        }
        // A refusal must leave the old value in place and not clamp or clear it: after 16 and 32
        // the clock code is still 31.
        for (std::uint32_t v : c.refused) {
            EXPECT_THROW(setCom(c.id, v), std::domain_error);
            EXPECT_EQ(com(c.id), c.accepted.back());
        }
    }
    // Parameters that the handle fills in itself. They read 0 without an interface and channels,
    // and setting them throws std::invalid_argument even for the value they already have, unlike
    // the std::domain_error of a value out of range.
    for (BISS_ComParamEnum id : {eBISS_MASTER_VERSION, eBISS_MASTER_REVISION, eBISS_MAX_DATACHCNT,
                                 eBISS_MAX_REGCNT, eBISS_NUMBER_OF_DATACHANNELS}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(com(id), 0u);
        EXPECT_THROW(setCom(id, 0), std::invalid_argument);
    }
    // Compares addresses: the parameter and the EDS configuration share one object, so a change
    // through either is seen by both.
    EXPECT_EQ(&handle.getEdsConfig().getStartBank(), biss_1sl::comParamAdaptor(handle, eBISS_EDS_START_BANK));
    EXPECT_EQ(failureOf([&] { biss_1sl::comParamAdaptor(handle, static_cast<BISS_ComParamEnum>(24)); }).Id(),
              5);
}

// ---------------------------------------------------------------- interface selection

TEST_F(Handle, SelectionGoesThroughNoAdapterAndRecordsTheAdapter) {
    // Starts with some text so that a call which leaves the output alone is not taken for an empty
    // answer.
    std::string text = "x";
    handle.SetInterface(0, "");
    handle.GetInterfaceInfo(0, &text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(adapters.opened.size(), 0u);

    // Info 0 is the serial number, which the fake leaves empty for interface 4, and info 1 is the
    // driver version. The two limits also come from the selected stack.
    select(4);
    handle.GetInterfaceInfo(0, &text);
    EXPECT_EQ(text, "");
    handle.GetInterfaceInfo(1, &text);
    EXPECT_EQ(text, "D2XX 3.2.1");
    EXPECT_EQ(com(eBISS_MAX_REGCNT), 8u);
    EXPECT_EQ(com(eBISS_MAX_DATACHCNT), 3u);

    handle.SetInterface(5, "AB12");
    EXPECT_EQ(adapters.alive, 1) << "the ZI3V was closed before the RU4Z was opened";
    handle.GetInterfaceInfo(0, &text);
    EXPECT_EQ(text, "AB12");
    EXPECT_EQ(com(eBISS_MAX_REGCNT), 64u);
    EXPECT_EQ(com(eBISS_MAX_DATACHCNT), 8u);

    // An unknown interface changes nothing.
    EXPECT_EQ(failureOf([&] { handle.SetInterface(7, ""); }).Id(), 4);
    // The number 7 is rejected before the open adapter is touched, so the handle still reports 5
    // and still owns its stack.
    std::uint32_t number = 0;
    handle.GetInterface(&number);
    EXPECT_EQ(number, 5u);
    EXPECT_EQ(adapters.alive, 1);
    EXPECT_EQ(failureOf([&] { handle.GetInterfaceInfo(2, &text); }).Id(), 5);

    // Interface 0 releases the adapter; the master's limits stay readable.
    handle.SetInterface(0, "");
    handle.GetInterface(&number);
    EXPECT_EQ(number, 0u);
    EXPECT_EQ(adapters.alive, 0);
    handle.GetInterfaceInfo(1, &text);
    EXPECT_EQ(text, "");
    // These are still the values of the last adapter, 64 and 8, and not the 0 of a handle that
    // never had one.
    EXPECT_EQ(com(eBISS_MAX_REGCNT), 64u);
    EXPECT_EQ(com(eBISS_MAX_DATACHCNT), 8u);
    // Neither interface 0 nor the unknown 7 reaches the opener. The missing " (whole)" shows that
    // SetInterface does not ask for a whole serial match.
    EXPECT_EQ(adapters.opened, (std::vector<std::string>{"4:", "5:AB12"}));
}

TEST_F(Handle, AFailedSelectionLeavesNoAdapterAndTheNextOneWorks) {
    // An adapter is opened first so that the test can tell whether the old one survives the
    // failure. It does not: alive is 0 and the interface number falls back to 0.
    select(6);
    adapters.failOpen = [] { throw zemo::InterfaceNotFound("no adapter"); };
    // The opener's exception keeps its own id 3 and its text on the way through SetInterface.
    const zemo::VtException e = failureOf([&] { handle.SetInterface(5, ""); });
    EXPECT_EQ(e.Id(), 3);
    EXPECT_EQ(e.Details(), "no adapter");
    std::uint32_t number = 9;
    handle.GetInterface(&number);
    EXPECT_EQ(number, 0u);
    EXPECT_EQ(adapters.alive, 0);
    // After the failure, link operations answer 4, just as on a handle for which no interface was
    // ever selected.
    EXPECT_EQ(failureOf([&] { handle.WriteMasterParams(); }).Id(), 4);

    select(5);
    handle.GetInterface(&number);
    EXPECT_EQ(number, 5u);
}

TEST_F(Handle, EveryLinkOperationNeedsAnInterface) {
    std::vector<std::uint32_t> words;
    std::vector<std::uint64_t> values;
    std::uint32_t crc = 0;
    std::uint32_t value = 0;
    bool done = false;
    // The arguments are in range, so 4 can only come from the missing interface. ReadSCDFrames
    // shows the order of the checks: without a data channel in use it gives 5 once an interface is
    // selected, but here 4 must win.
    const std::vector<std::function<void()>> operations{
        [&] { handle.WriteMasterParams(); },
        [&] { handle.InitBissComm(); },
        [&] { handle.ReadSCD(words, words, &crc, 0, done); },
        [&] { handle.ReadSCDFrames(1, &values, &words, &words); },
        [&] { handle.WriteSlaveRegister(0, 0, 0, {1}); },
        [&] { handle.ReadSlaveRegister(0, 0, 0, 1); },
        [&] { handle.SendCommand(0, 0); },
        [&] { handle.WriteMasterRegister(0, 0); },
        [&] { handle.ReadMasterRegister(0, &value); },
    };
    for (std::size_t i = 0; i < operations.size(); ++i) {
        EXPECT_EQ(failureOf(operations[i]).Id(), 4) << "operation " << i;
    }
}

TEST_F(Handle, DestroyingTheHandleClosesItsAdapter) {
    // Declared outside the inner block because the handle's destructor still reports to it.
    FakeAdapters own;
    {
        BissHandle temporary(test_biss1sl::fakeOpener(own));
        temporary.SetInterface(6, "");
        EXPECT_EQ(own.alive, 1);
    }
    EXPECT_EQ(own.alive, 0);
}

// ---------------------------------------------------------------- frame parameters

TEST_F(Handle, FrameParametersCountChannelsAndGrowTheList) {
    handle.SetFrameParam(0, eBISS_DATACH_LENGTH, 24);
    EXPECT_EQ(com(eBISS_NUMBER_OF_DATACHANNELS), 1u);
    // Setting channel 3 creates the skipped channels 1 and 2 as well, so the list has four
    // entries, while the parameter counts only the two with a length other than 0.
    handle.SetFrameParam(3, eBISS_DATACH_LENGTH, 10);
    EXPECT_EQ(com(eBISS_NUMBER_OF_DATACHANNELS), 2u);
    EXPECT_EQ(handle.getDataChannels().size(), 4u);
    // A length of 0 takes the channel out of the count but keeps its entry, so the list does not
    // shrink.
    handle.SetFrameParam(3, eBISS_DATACH_LENGTH, 0);
    EXPECT_EQ(com(eBISS_NUMBER_OF_DATACHANNELS), 1u);
    EXPECT_EQ(handle.getDataChannels().size(), 4u);
}

TEST_F(Handle, FrameParameterArgumentsAreChecked) {
    struct Case {
        std::uint32_t channel, id, value;
        int status;
    };
    // Channel 8 is past the last one, 7. An unknown channel or parameter id gives 5, while a value
    // too large for a known parameter gives 7, as with 2 for ids 2 and 8.
    for (const Case& c : {Case{8, 0, 1, 5}, Case{0, 12, 1, 5}, Case{0, 4, 1, 5}, Case{0, 5, 1, 5},
                          Case{0, 2, 2, 7}, Case{0, 8, 2, 7}}) {
        EXPECT_EQ(failureOf([&] { handle.SetFrameParam(c.channel, c.id, c.value); }).Id(), c.status)
            << c.channel << "/" << c.id << "=" << c.value;
    }
    // The arguments must be checked before the list grows; otherwise a refused call would leave
    // empty channels behind.
    EXPECT_TRUE(handle.getDataChannels().empty()) << "a refused parameter grows nothing";
    for (auto [channel, id] : {std::pair{8u, 0u}, {0u, 4u}, {0u, 12u}}) {
        EXPECT_EQ(failureOf([&] { frameParam(channel, id); }).Id(), 5) << channel << "/" << id;
    }
}

TEST_F(Handle, CrcInversionFollowsTheCrcLengthInEitherOrder) {
    // Without a polynomial the CRC length is not known yet, so the inversion mask covers all 16
    // bits. Polynomial 0x43 has its highest bit at position 6, which makes a 6-bit CRC and cuts
    // the mask to 0x3F.
    handle.SetFrameParam(0, eBISS_CRC_INVERTED, 1);
    EXPECT_EQ(handle.getDataChannels()[0].getCrcPostXor(), 0xFFFF);
    handle.SetFrameParam(0, eBISS_CRC_POLYNOMIAL, 0x43);
    EXPECT_EQ(handle.getDataChannels()[0].getCrcPostXor(), 0x3F);

    // The opposite order: the length is known when the inversion is switched on, so the mask is
    // 0x3F at once.
    handle.SetFrameParam(1, eBISS_CRC_POLYNOMIAL, 0x43);
    handle.SetFrameParam(1, eBISS_CRC_INVERTED, 1);
    EXPECT_EQ(handle.getDataChannels()[1].getCrcPostXor(), 0x3F);
    EXPECT_EQ(frameParam(1, eBISS_CRC_INVERTED), 1u);

    handle.SetFrameParam(1, eBISS_CRC_INVERTED, 0);
    // A later change of the polynomial must not switch the inversion back on: with the 4-bit CRC
    // of 0x13 the mask stays 0 and does not become 0x0F.
    handle.SetFrameParam(1, eBISS_CRC_POLYNOMIAL, 0x13);
    EXPECT_EQ(handle.getDataChannels()[1].getCrcPostXor(), 0);
    EXPECT_EQ(frameParam(1, eBISS_CRC_INVERTED), 0u);
}

TEST_F(Handle, FrameParametersReadBackAsTheTableSays) {
    handle.SetFrameParam(2, eBISS_DATACH_LENGTH, 38);
    handle.SetFrameParam(2, eBISS_CRC_POLYNOMIAL, 0x43);
    handle.SetFrameParam(2, eBISS_CONTENT_COUNT, 3);
    // Chosen to show that not every value reads back as written: 77 comes back as 1, the start
    // value 0x12345 keeps its low 16 bits, 0x2345, and the 5 given to eBISS_FRAME_PARAM_11 reads
    // as 0. The inversion reads 1 although this test never sets it.
    handle.SetFrameParam(2, eBISS_FRAME_PARAM_6, 77);
    handle.SetFrameParam(2, eBISS_CRC_START_VALUE, 0x12345);
    handle.SetFrameParam(2, eBISS_GRAY_ENCODING, 1);
    handle.SetFrameParam(2, eBISS_GRAY_FIELD_HIGH, 15);
    handle.SetFrameParam(2, eBISS_GRAY_FIELD_LOW, 12);
    handle.SetFrameParam(2, eBISS_FRAME_PARAM_11, 5);
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected{
        {eBISS_DATACH_LENGTH, 38},
        {eBISS_CRC_POLYNOMIAL, 0x43},
        {eBISS_CRC_INVERTED, 1},
        {eBISS_CONTENT_COUNT, 3},
        {eBISS_RELATED_SLAVE_ID, 0},
        {eBISS_FRAME_PARAM_6, 1},
        {eBISS_CRC_START_VALUE, 0x2345},
#ifdef BISS_RV_LIBRARY
        // The RV library keeps the Gray parameters in its table only.
        {eBISS_GRAY_ENCODING, 0},
        {eBISS_GRAY_FIELD_HIGH, 0},
        {eBISS_GRAY_FIELD_LOW, 0},
#else
        {eBISS_GRAY_ENCODING, 1},        {eBISS_GRAY_FIELD_HIGH, 15},  {eBISS_GRAY_FIELD_LOW, 12},
#endif
        {eBISS_FRAME_PARAM_11, 0}};
    for (auto [id, value] : expected) {
        EXPECT_EQ(frameParam(2, id), value) << "id " << id;
    }
    // A channel that was never set answers from the empty channel.
    EXPECT_EQ(frameParam(7, eBISS_CRC_POLYNOMIAL), 0u);
    // Differs from channel 2 above, which exists and reads 1 here without being set.
    EXPECT_EQ(frameParam(7, eBISS_CRC_INVERTED), 0u);
    // Reading channel 7 must not create it: the list still ends at channel 2.
    EXPECT_EQ(handle.getDataChannels().size(), 3u);
}

// ---------------------------------------------------------------- master set-up

TEST_F(Handle, DefaultParametersProgramTheMasterInOrder) {
    FakeMaster& master = select();
    handle.SetFrameParam(0, eBISS_DATACH_LENGTH, 30);
    handle.SetFrameParam(0, eBISS_CRC_POLYNOMIAL, 0x43);
    // Drops whatever the selection itself sent, so that the text below holds only the calls of
    // WriteMasterParams.
    master.calls.clear();
    handle.WriteMasterParams();
    // Clock code 4 gives 10e6 / 5 = 2 MHz, register clock code 2 gives the divisor 8 and
    // frame-rate code 124 gives infinity. The channel length includes the CRC: 30 bits less the 6
    // CRC bits of 0x43 leave 24, and 0x43 is printed as 67.
    EXPECT_EQ(master.joined(),
              "setProtocol(0);setMasterClock(2e+06);setBissBRegisterCommunicationClockDivisor(8);"
              "setFrameRate(inf);configurePhysicalInterface(RS422);initPhysicalDataChannel(24/67,);");

    // One other value for each parameter: clock code 17 is the fixed 500 kHz, register clock code
    // 7 gives the divisor 256, and frame-rate code 255 gives 32000 / 128 = 250 Hz.
    setCom(eBISS_PROTOCOL, 2);
    setCom(eBISS_FREQ_SCD, 17);
    setCom(eBISS_FREQ_REG, 7);
    setCom(eBISS_FREQ_AGS, 255);
    setCom(eBISS_ENABLE_TTL, 1);
    master.calls.clear();
    handle.WriteMasterParams();
    EXPECT_EQ(master.joined(),
              "setProtocol(2);setMasterClock(500000);setBissBRegisterCommunicationClockDivisor(256);"
              "setFrameRate(250);configurePhysicalInterface(TTL);initPhysicalDataChannel(24/67,);");
}

TEST_F(Handle, ChannelsReachTheMasterUpToTheLastUsedOne) {
    FakeMaster& master = select();
    handle.SetFrameParam(0, eBISS_DATACH_LENGTH, 30);
    // Channel 2 gets a polynomial but no length. Whether that makes it a used channel depends on
    // the build: the RV family sends it as 0/67, the others stop after channel 0.
    handle.SetFrameParam(2, eBISS_CRC_POLYNOMIAL, 0x43);
    handle.WriteMasterParams();
#ifdef BISS_RV_FAMILY
    EXPECT_EQ(master.calls.back(), "initPhysicalDataChannel(30/0,0/0,0/67,)");
#else
    EXPECT_EQ(master.calls.back(), "initPhysicalDataChannel(30/0,)");
#endif
    // With 16 bits, 10 of them data after the 6-bit CRC, channel 2 is used in every build. The
    // unused channel 1 is sent as 0/0 so that channel 2 keeps its position.
    handle.SetFrameParam(2, eBISS_DATACH_LENGTH, 16);
    handle.WriteMasterParams();
    EXPECT_EQ(master.calls.back(), "initPhysicalDataChannel(30/0,0/0,10/67,)");
}

TEST_F(Handle, AChannelShorterThanItsCrcIsRefused) {
    FakeMaster& master = select();
    // Four bits cannot hold the 6-bit CRC of polynomial 0x43; the data length would come out as
    // -2.
    handle.SetFrameParam(0, eBISS_DATACH_LENGTH, 4);
    handle.SetFrameParam(0, eBISS_CRC_POLYNOMIAL, 0x43);
    const zemo::VtException e = failureOf([&] { handle.WriteMasterParams(); });
    EXPECT_EQ(e.Id(), 7);
    EXPECT_EQ(e.Details(), "< configured CRC length");
    // rfind with position 0 gives 0 only if the text starts with the name, so this says that the
    // refused channel set-up never reached the master.
    EXPECT_NE(master.calls.back().rfind("initPhysicalDataChannel", 0), 0u);
}

// One row of a translation table: what the master throws, and the id and details the caller must
// see. The thrower is put into failNext under the name of a master call.
struct Translation {
    std::function<void()> thrower;
    int id;
    std::string details;
};

TEST_F(Handle, MasterSetUpFailuresAreTranslated) {
    const std::vector<Translation> cases{
        {[] { throw biss::exception::ProtocolNotSupported(); }, 7, "Protocol not supported"},
        {[] { throw biss::exception::UnsupportedDataChannelLength(); }, 7, "Unsupported data channel length"},
#ifdef BISS_RV_FAMILY
        {[] { throw biss::exception::UnsupportedCountOfDataChannels(); }, 8, ""},
#else
        {[] { throw biss::exception::UnsupportedCountOfDataChannels(); }, 7,
         "Unsupported number of data channels"},
#endif
        // An answer that never came is a failed communication; a failed USB transfer a USB error.
        {[] { throw biss::exception::Timeout(); }, 15, ""},
        {[] { throw usb::exception::Timeout("t"); }, 15, ""},
        {[] { throw usb::exception::CommunicationFailed("pipe"); }, 8, ""},
        {[] { throw communication_interface::Exception("x"); }, 8, ""},
    };
    FakeMaster& master = select();
    for (const Translation& c : cases) {
        // Fails the last master call of the set-up, so everything before it has already run. The
        // entry is used up by the call, so each round starts without an old failure.
        master.failNext["initPhysicalDataChannel"] = c.thrower;
        const zemo::VtException e = failureOf([&] { handle.WriteMasterParams(); });
        EXPECT_EQ(e.Id(), c.id);
        EXPECT_EQ(e.Details(), c.details);
    }
}

TEST_F(Handle, InitialisationFailuresAreTranslated) {
    // The same exception can have another number than in the master set-up: a BiSS timeout is 13
    // here and 15 there.
    const std::vector<Translation> cases{
        {[] { throw usb::exception::Timeout("t"); }, 15, ""},
        {[] { throw biss::exception::Timeout(); }, 13, ""},
        {[] { throw biss::exception::FrameRateFail(); }, 15, ""},
        {[] { throw biss::exception::CommunicationFailed("x"); }, 15, ""},
        {[] { throw usb::exception::CommunicationFailed("x"); }, 8, ""},
        {[] { throw biss::exception::ConfigurationFail(); }, 15, ""},
    };
    FakeMaster& master = select();
    for (const Translation& c : cases) {
        master.failNext["initCommunication"] = c.thrower;
        const zemo::VtException e = failureOf([&] { handle.InitBissComm(); });
        EXPECT_EQ(e.Id(), c.id);
        EXPECT_EQ(e.Details(), c.details);
    }
    // An exception from outside the BiSS and USB families. The RV family lets it through with its
    // own type, which failureOf would hide, so that build is checked with EXPECT_THROW.
    master.failNext["initCommunication"] = [] { throw std::runtime_error("odd"); };
#ifdef BISS_RV_FAMILY
    EXPECT_THROW(handle.InitBissComm(), std::runtime_error);
#else
    EXPECT_EQ(failureOf([&] { handle.InitBissComm(); }).Id(), 15);
#endif
}

// ---------------------------------------------------------------- single-cycle data

class Scd : public Handle {
protected:
    void SetUp() override {
        master = &select();
        // Two channels are in use, so a frame must bring two values and a good one sets two CRC
        // bits. No polynomial is set, so no bits are taken off for a CRC.
        handle.SetFrameParam(0, eBISS_DATACH_LENGTH, 30);
        handle.SetFrameParam(1, eBISS_DATACH_LENGTH, 20);
    }
    int read(std::uint32_t mode = 0) {
        high.clear();
        low.clear();
        // Preset to a value that no test expects, so a 0 found afterwards was written by ReadSCD.
        // The result is 0xFFFF if nothing was thrown.
        crcOk = 0xFFFF;
        return failureOf([&] { handle.ReadSCD(high, low, &crcOk, mode, done); }).Id();
    }
    FakeMaster* master = nullptr;
    std::vector<std::uint32_t> high, low;
    std::uint32_t crcOk = 0;
    // Starts as true so that the first read in mode 0 has to clear it.
    bool done = true;
};

TEST_F(Scd, CrcBitsOnePerGoodChannel) {
    struct Case {
        std::vector<bool> crc;
        std::uint32_t bits;
        int status;
    };
    // Bit i belongs to channel i, so a fault in channel 1 alone leaves 0b01. One bad channel is
    // enough for status 15, yet the data and the bits are still delivered.
    for (const Case& c :
         {Case{{true, true}, 0b11, 0xFFFF}, Case{{true, false}, 0b01, 15}, Case{{false, true}, 0b10, 15}}) {
        master->frames = {frameOf(1, {0x123456789ABCull, 0x55}, c.crc)};
        EXPECT_EQ(read(), c.status);
        EXPECT_EQ(crcOk, c.bits);
        // Each value is split into two words: 0x123456789ABC gives 0x1234 in high and 0x56789ABC
        // in low. It is not cut to the 30 bits of the channel.
        EXPECT_EQ(high, (std::vector<std::uint32_t>{0x1234, 0}));
        EXPECT_EQ(low, (std::vector<std::uint32_t>{0x56789ABC, 0x55}));
        EXPECT_FALSE(done);
    }
    // Three frames were read, but a single read replaces the buffer and does not add to it.
    EXPECT_EQ(handle.getFrameBuffer().size(), 1u);
}

TEST_F(Scd, GrayFieldIsDecodedPerChannel) {
    // The field is bits 15 to 12 of channel 1 only. In 0xF8123 they hold Gray 1000, which is
    // binary 1111, so the value becomes 0xFF123. Channel 0 gets the same input and must stay as it
    // is. The RV library does not decode at all.
    handle.SetFrameParam(1, eBISS_GRAY_FIELD_HIGH, 15);
    handle.SetFrameParam(1, eBISS_GRAY_FIELD_LOW, 12);
    master->frames = {frameOf(1, {0xF8123, 0xF8123})};
    read();
#ifdef BISS_RV_LIBRARY
    const std::vector<std::uint64_t> expected{0xF8123, 0xF8123};
#else
    const std::vector<std::uint64_t> expected{0xF8123, 0xFF123};
#endif
    EXPECT_EQ(std::vector<std::uint64_t>(low.begin(), low.end()), expected);

    std::vector<std::uint64_t> values;
    std::uint32_t stamp = 0;
    std::uint32_t word = 0;
    // Reads the same frame from the buffer, so the decoded values must show up there as well as in
    // the output of ReadSCD.
    handle.GetSCDFrame(0, &values, &stamp, &word);
    EXPECT_EQ(values, expected);
    EXPECT_EQ(word, 251u);
}

TEST_F(Scd, AFrameWithoutChannelsGivesNothingAndAShortFrameIsAnError) {
    // A frame with no channels at all passes as a read without data, although two channels are
    // configured.
    master->frames = {frameOf(1, {})};
    EXPECT_EQ(read(), 0xFFFF);
    EXPECT_TRUE(high.empty());
    EXPECT_EQ(crcOk, 0u);

    // One value for two configured channels. The std::out_of_range has no number, so ReadSCD is
    // called directly and not through read().
    master->frames = {frameOf(1, {7})};
    EXPECT_THROW(handle.ReadSCD(high, low, &crcOk, 0, done), std::out_of_range);
}

TEST_F(Scd, ModeOneCarriesARegisterAccessAlong) {
    // eBISS_WNR is still 0, which makes the access a read. Its target comes from the communication
    // parameters: slave 2, address 0x41 = 65, one byte. The answer is stored in
    // eBISS_REGISTER_VALUE.
    setCom(eBISS_SLAVE_ID, 2);
    setCom(eBISS_REGISTER_ADDRESS, 0x41);
    master->frames = {frameOf(1, {1, 2})};
    master->readAnswer = {0x9C};
    EXPECT_EQ(read(1), 0xFFFF);
    // The access finishes within the same call because the fake completes a queued access with the
    // next frame.
    EXPECT_TRUE(done);
    EXPECT_EQ(com(eBISS_REGISTER_VALUE), 0x9Cu);
    // The last call is the frame read and the one before it starts the access. This order matters:
    // started later, the access would have to wait for another frame.
    EXPECT_EQ(master->calls[master->calls.size() - 2], "startAsynchronousReadSlaveRegisters(2,65,1)");
    read(0);
    EXPECT_FALSE(done);

    // Now a write: eBISS_REGISTER_VALUE is the source of the byte, so 0x11 appears as 17 in the
    // log.
    setCom(eBISS_WNR, 1);
    setCom(eBISS_REGISTER_VALUE, 0x11);
    read(1);
    EXPECT_TRUE(done);
    EXPECT_EQ(master->calls[master->calls.size() - 2], "startAsynchronousWriteSlaveRegisters(2,65,17)");
    // Only modes 0 and 1 are used above; 2 is refused as an argument error.
    EXPECT_EQ(read(2), 5);
}

TEST_F(Scd, ReadFailuresAreTranslated) {
    const std::vector<Translation> cases{
        {[] { throw usb::exception::Timeout("t"); }, 15, ""},
        {[] { throw biss::exception::Timeout(); }, 15, ""},
        {[] { throw biss::exception::FrameRateFail(); }, 17, ""},
        {[] { throw biss::exception::CommunicationFailed("x"); }, 13, ""},
        {[] { throw usb::exception::CommunicationFailed("x"); }, 8, ""},
        {[] { throw usb::exception::DataLoss(); }, 15, ""},
    };
    // Scripted although every read here fails: if a failure were not thrown, the fake would need a
    // frame to return.
    master->frames = {frameOf(1, {1, 2})};
    for (const Translation& c : cases) {
        master->failNext["readSingleCycleDataFrame"] = c.thrower;
        EXPECT_EQ(read(), c.id);
        // read() presets 0xFFFF, so a failed read must clear the CRC bits and not leave the old
        // ones standing.
        EXPECT_EQ(crcOk, 0u);
        // The burst calls another master method, so its failure is scripted under that name; the
        // numbers must agree with those of the single read.
        master->failNext["readSingleCycleDataFrames"] = c.thrower;
        std::vector<std::uint64_t> values;
        std::vector<std::uint32_t> stamps, words;
        EXPECT_EQ(failureOf([&] { handle.ReadSCDFrames(3, &values, &stamps, &words); }).Id(), c.id);
    }
}

class Burst : public Scd {
protected:
    // Channel 0 counts up from 1000 and channel 1 is 7 throughout, so a value tells its frame and
    // channel. The gap is one skipped timestamp just before frame gapAt; the default index is far
    // beyond the counts used here.
    void fill(std::uint32_t count, std::uint32_t firstStamp, std::uint32_t gapAt = 0xFFFFFFFF) {
        master->burst.clear();
        std::uint32_t stamp = firstStamp;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (i == gapAt) {
                ++stamp;
            }
            master->burst.push_back(frameOf(stamp++, {1000 + i, 7}));
        }
    }
    int burst(std::uint32_t count) {
        values.clear();
        stamps.clear();
        words.clear();
        return failureOf([&] { handle.ReadSCDFrames(count, &values, &stamps, &words); }).Id();
    }
    std::vector<std::uint64_t> values;
    std::vector<std::uint32_t> stamps, words;
};

TEST_F(Burst, ConsecutiveTimestampsPassAndAGapIsDataLoss) {
    fill(100, 10);
    EXPECT_EQ(burst(100), 0xFFFF);
    // One value per frame, not two: the burst returns only channel 0, and the 7 of channel 1 is
    // not among them. The last value is 1000 + 99 and the last timestamp 10 + 99.
    EXPECT_EQ(values.size(), 100u);
    EXPECT_EQ(values[99], 1099u);
    EXPECT_EQ(stamps.back(), 109u);
    EXPECT_EQ(words, std::vector<std::uint32_t>(100, 251));
    // Counted from the end so that calls made earlier do not matter. The rate is the default code
    // 124, sent without any call of WriteMasterParams in this test.
    EXPECT_EQ(master->calls[master->calls.size() - 3], "setFrameRate(inf)");

    // Frame 49 has timestamp 59 and frame 50 has 61. The loss is reported as 19, but all 100
    // values are still handed over.
    fill(100, 10, 50);
    EXPECT_EQ(burst(100), 19);
    EXPECT_EQ(values.size(), 100u);

    // Timestamps that wrap around are still consecutive.
    fill(4, 0xFFFFFFFE);
    EXPECT_EQ(burst(4), 0xFFFF);

    // Extra frames are dropped; missing frames are an error of their own.
    fill(5, 0);
    EXPECT_EQ(burst(4), 0xFFFF);
    EXPECT_EQ(handle.getFrameBuffer().size(), 4u);
    fill(99, 0);
    // Called directly because burst() would turn this unnumbered exception into id 0.
    EXPECT_THROW(handle.ReadSCDFrames(100, &values, &stamps, &words), std::out_of_range);
}

TEST_F(Burst, CrcOfEveryFrameIsChecked) {
    fill(10, 0);
    // Keeps timestamp 5 so that only the CRC is wrong and no gap is reported instead.
    master->burst[5] = frameOf(5, {1, 2}, {true, false});
#ifdef BISS_RV_FAMILY
    // This family judges a burst by channel 0 alone: the bad CRC of channel 1 passes, and only the
    // one set next for channel 0 gives 15. All ten values are delivered all the same.
    EXPECT_EQ(burst(10), 0xFFFF);
    master->burst[0] = frameOf(0, {1, 2}, {false, true});
    EXPECT_EQ(burst(10), 15);
    EXPECT_EQ(values.size(), 10u);
#else
    const zemo::VtException e = failureOf([&] { handle.ReadSCDFrames(10, &values, &stamps, &words); });
    EXPECT_EQ(e.Id(), 15);
    EXPECT_EQ(e.Details(), "Invalid CRC");
    // The burst stops at the bad frame but has already stored its value: frames 0 to 5 make six.
    EXPECT_EQ(values.size(), 6u);
#endif
}

TEST_F(Burst, ArgumentsAndBufferedFrames) {
    EXPECT_EQ(burst(0), 5);
    // With both lengths at 0 no channel is in use, and a burst has nothing to return. The entries
    // themselves remain, so the check depends on the lengths and not on the size of the list.
    handle.SetFrameParam(0, eBISS_DATACH_LENGTH, 0);
    handle.SetFrameParam(1, eBISS_DATACH_LENGTH, 0);
    EXPECT_EQ(burst(1), 5);
    handle.SetFrameParam(0, eBISS_DATACH_LENGTH, 30);
    handle.SetFrameParam(1, eBISS_DATACH_LENGTH, 20);

    fill(3, 40);
    ASSERT_EQ(burst(3), 0xFFFF);
    std::vector<std::uint64_t> frameValues;
    std::uint32_t stamp = 0;
    std::uint32_t word = 0;
    // The buffer keeps every channel of a frame, so channel 1 is available here although the burst
    // left it out. Index 2 is the last of three frames: 1000 + 2, and timestamp 40 + 2.
    handle.GetSCDFrame(2, &frameValues, &stamp, &word);
    EXPECT_EQ(frameValues, (std::vector<std::uint64_t>{1002, 7}));
    EXPECT_EQ(stamp, 42u);
    EXPECT_EQ(failureOf([&] { handle.GetSCDFrame(3, &frameValues, &stamp, &word); }).Id(), 5);

    EXPECT_EQ(failureOf([&] { handle.GetSCDFrameEx(0, 0, &values, &stamps, &words); }).Id(), 5);
    // Four samples are asked for and three are buffered. The text is compared because the count 0
    // above is an error as well.
    const zemo::VtException tooMany =
        failureOf([&] { handle.GetSCDFrameEx(4, 0, &values, &stamps, &words); });
    EXPECT_EQ(tooMany.Details(), "sample count > count of current available samples");
    // The burst left three values here; without clearing them the check for an empty result would
    // mean nothing.
    values.clear();
    // Channel 5 is not in the frames. That gives no values and no error, unlike a wrong sample
    // count.
    handle.GetSCDFrameEx(2, 5, &values, &stamps, &words);
    EXPECT_TRUE(values.empty());
    handle.GetSCDFrameEx(2, 1, &values, &stamps, &words);
    EXPECT_EQ(values, (std::vector<std::uint64_t>{7, 7}));
}

TEST_F(Scd, ContentsSplitTheChannelMostSignificantFirst) {
    handle.SetFrameParam(0, eBISS_DATACH_LENGTH, 20);
    handle.WriteMasterParams();
    // A reference into the handle's own channel, so the changes below take effect at once. It
    // holds only as long as the channel list does not grow.
    auto& contents = handle.getDataChannels()[0].getContent();
    contents.resize(2);
    contents[0].setDataLength(12);
    contents[1].setDataLength(8);
    master->frames = {frameOf(1, {0xABCDE, 1})};
    read();
    // The 20 bits of 0xABCDE are dealt out from the top: the first 12 give 0xABC and the last 8
    // give 0xDE.
    EXPECT_EQ(handle.getScdDataChannelContentsData(0, 0), (std::vector<std::uint64_t>{0xABC, 0xDE}));
    EXPECT_EQ(handle.getDataChannelContentData(0, 0, 1), (std::vector<std::uint64_t>{0xABC}));
    EXPECT_EQ(handle.getDataChannelContentData(0, 1, 1), (std::vector<std::uint64_t>{0xDE}));
    // Now 12 + 10 = 22 bits are wanted from a 20-bit channel. The content that no longer fits
    // reads as 0, and the one before it keeps its value.
    contents[1].setDataLength(10);
    EXPECT_EQ(handle.getScdDataChannelContentsData(0, 0), (std::vector<std::uint64_t>{0xABC, 0}));
    // One frame is buffered, so sample 0 is the only valid index and 1 the largest valid count.
    EXPECT_EQ(failureOf([&] { handle.getScdDataChannelContentsData(0, 1); }).Details(),
              "sampleIdx >= current avalible sample count");
    EXPECT_EQ(failureOf([&] { handle.getDataChannelContentData(0, 0, 2); }).Details(),
              "sampleCount > count of current available samples");

    // An 80-bit channel: the RV library takes contents from the whole bit string, the others
    // from its low 64 bits.
    BitVector<> bits;
    // The first push fills the low 64 bits and the second puts 0xABCD above them, as bits 64 to
    // 79.
    bits.push_back<std::uint64_t>(0x1122334455667788ull);
    bits.push_back<std::uint16_t>(0xABCD);
    std::vector<biss::SingleCycleDataFrame::DataChannel> channels;
    channels.emplace_back(bits, std::uint16_t{0}, true, false);
    channels.emplace_back(bits, std::uint16_t{0}, true, false);
    master->frames = {biss::SingleCycleDataFrame(2, channels)};
    read();
    // Set directly on the channel to match the 80 bits of the frame; the contents of 16 and 64
    // bits fill it exactly.
    handle.getDataChannels()[0].setDataLength(80);
    contents[0].setDataLength(16);
    contents[1].setDataLength(64);
#ifdef BISS_RV_LIBRARY
    EXPECT_EQ(handle.getScdDataChannelContentsData(0, 0),
              (std::vector<std::uint64_t>{0xABCD, 0x1122334455667788ull}));
    // The contents now add up to 81 bits in an 80-bit channel, and 65 bits do not fit a 64-bit
    // result. This throws, where a content that was too long above only read as 0.
    contents[1].setDataLength(65);
    EXPECT_THROW(handle.getDataChannelContentData(0, 1, 1), std::out_of_range);
#else
    // The top 16 bits lie above the 64 that these builds look at, so the first content is 0 while
    // the second is complete.
    EXPECT_EQ(handle.getScdDataChannelContentsData(0, 0),
              (std::vector<std::uint64_t>{0, 0x1122334455667788ull}));
#endif
}

// ---------------------------------------------------------------- register access

class Registers : public Handle {
protected:
    void SetUp() override {
        master = &select();
        // Removes the calls of the selection so that joined() shows only what the test itself
        // causes.
        master->calls.clear();
    }
    FakeMaster* master = nullptr;
};

TEST_F(Registers, ArgumentsAreCheckedBeforeAnyTraffic) {
    struct Case {
        std::uint32_t protocol, slave, address, count;
        int status;
    };
    // The numbers tell the arguments apart: a wrong protocol or slave is 5, an address above 127
    // is 6 and an empty read is 16.
    for (const Case& c :
         {Case{2, 0, 0, 1, 5}, Case{0, 8, 0, 1, 5}, Case{0, 0, 128, 1, 6}, Case{0, 0, 0, 0, 16}}) {
        EXPECT_EQ(failureOf([&] { handle.ReadSlaveRegister(c.protocol, c.slave, c.address, c.count); }).Id(),
                  c.status);
        // The count is used only for reading. The write always passes one byte, so the case with
        // count 0 would be a valid write.
        if (c.count != 0) {
            EXPECT_EQ(failureOf([&] { handle.WriteSlaveRegister(c.protocol, c.slave, c.address, {1}); }).Id(),
                      c.status);
        }
    }
    // Commands end at 3 and the slave mask must fit one byte, so 4 and 256 are refused. Both give
    // 7.
    EXPECT_EQ(failureOf([&] { handle.SendCommand(0, 4); }).Id(), 7);
    EXPECT_EQ(failureOf([&] { handle.SendCommand(256, 0); }).Id(), 7);
    EXPECT_EQ(failureOf([&] { handle.WriteMasterRegister(256, 0); }).Id(), 6);
    EXPECT_EQ(failureOf([&] { handle.WriteMasterRegister(0, 256); }).Id(), 7);
    std::uint32_t value = 0;
    EXPECT_EQ(failureOf([&] { handle.ReadMasterRegister(0x100, &value); }).Id(), 6);
    // Proves that each check comes before the first master call; even a frame rate set too early
    // would be found here.
    EXPECT_TRUE(master->calls.empty()) << master->joined();
}

TEST_F(Registers, ReadSetsProtocolAndRegisterFrameRate) {
    // Code 9 gives 1e6 / 10 = 100 kHz. It is the rate for register access and separate from
    // eBISS_FREQ_AGS, which is used for single-cycle data.
    setCom(eBISS_FREQ_AGS_REG, 9);
    master->readAnswer = {1, 2, 3};
    EXPECT_EQ(handle.ReadSlaveRegister(0, 3, 0x40, 3), (std::vector<unsigned char>{1, 2, 3}));
    // A read sends the protocol only when it changes. Protocol 0 is already active in the fake, so
    // just the rate and the read are logged.
    EXPECT_EQ(master->joined(), "setFrameRate(100000);readSlaveRegisters(3,64,3);");

    master->calls.clear();
    // The new protocol is sent and the channels are set up again, with an empty list as none is
    // configured. The master takes the count as one byte, so 300 arrives as 300 - 256 = 44.
    handle.ReadSlaveRegister(1, 3, 0x40, 300);
    EXPECT_EQ(
        master->joined(),
        "setRegisterProtocol(1);setFrameRate(100000);initPhysicalDataChannel();readSlaveRegisters(3,64,44);");
}

TEST_F(Registers, WriteSetsProtocolEveryTimeAndReinitialisesOnlyOnAChange) {
    master->registerProtocol = biss::RegisterProtocol::BISS_C;
    EXPECT_EQ(handle.WriteSlaveRegister(1, 0, 0x10, {1, 2}), 2u);
    EXPECT_EQ(
        master->joined(),
        "setRegisterProtocol(1);setFrameRate(inf);initPhysicalDataChannel();writeSlaveRegisters(0,16,2);");
    master->calls.clear();
    // The protocol is now active already. A write still sends it, unlike a read, but leaves out
    // the channel set-up.
    handle.WriteSlaveRegister(1, 0, 0x10, {1});
    EXPECT_EQ(master->joined(), "setRegisterProtocol(1);setFrameRate(inf);writeSlaveRegisters(0,16,1);");

    // The master accepts one byte of three. The return value is the only sign of this, so callers
    // have to compare it with what they sent.
    master->writtenAnswer = 1;
    EXPECT_EQ(handle.WriteSlaveRegister(1, 0, 0x10, {1, 2, 3}), 1u)
        << "a short write is reported, not refused";

    // The hold encloses just the transfer: switched on after the frame rate is set and released
    // right after the write.
    setCom(eBISS_HOLD_CDM, 1);
    master->calls.clear();
    handle.WriteSlaveRegister(1, 0, 0x10, {1});
    EXPECT_EQ(master->joined(),
              "setRegisterProtocol(1);setFrameRate(inf);enableHoldCdm();writeSlaveRegisters(0,16,1);"
              "disableHoldCdm();");
}

TEST_F(Registers, SsiWriteOnAFreeRunningMasterGetsAFramePeriod) {
    // eBISS_HOLD_CDM stays 0: the SSI write switches the hold on by itself. The infinite default
    // rate is sent first and then replaced by 1 kHz, and the timeout value 250 reaches the master
    // as 0.00025 s.
    setCom(eBISS_SSIWRITE, 1);
    setCom(eBISS_SSIWRITE_TIMEOUT, 250);
    master->ssiTimeoutSupported = true;
    // Set on the fake directly, so no setMasterClock call shows up in the expected text.
    master->masterClock = 1e6;
    master->channels = {biss::DataChannel().setDataLength(30).setCrcPolynomial(0x43)};
    handle.WriteSlaveRegister(0, 0, 0, {5});
#ifdef BISS_RV_FAMILY
    EXPECT_EQ(
        master->joined(),
        "setRegisterProtocol(0);setFrameRate(inf);setFrameRate(1000);enableHoldCdm();"
        "configSsiWriteTimeout(0.00025);writeSlaveRegisters(0,0,1);setFrameRate(1000);disableHoldCdm();");
#else
    // 38 bits at 1 MHz plus 25 us is below 1 ms: the nearest rate to 1 kHz is 32000/32.
    EXPECT_EQ(
        master->joined(),
        "setRegisterProtocol(0);setFrameRate(inf);setFrameRate(1000);enableHoldCdm();"
        "configSsiWriteTimeout(0.00025);writeSlaveRegisters(0,0,1);setFrameRate(1000);disableHoldCdm();");
#endif

    // A finite register frame rate is kept (outside the RV family).
    setCom(eBISS_FREQ_AGS_REG, 99);
    master->calls.clear();
    handle.WriteSlaveRegister(0, 0, 0, {5});
#ifdef BISS_RV_FAMILY
    EXPECT_EQ(master->calls[1], "setFrameRate(10000)");
    EXPECT_EQ(master->calls[2], "setFrameRate(1000)");
#else
    EXPECT_EQ(master->calls[1], "setFrameRate(10000)");
    EXPECT_EQ(master->calls[2], "enableHoldCdm()");
#endif
}

TEST_F(Registers, ReducedFramesForSsiProtocolWrites) {
    setCom(eBISS_PROTOCOL, 2);
    setCom(eBISS_SSIWRITE, 1);
    // Makes an ordinary write report no bytes at all, so the result 3 proves that the count comes
    // from the list and not from writeSlaveRegisters.
    master->writtenAnswer = 0;
    EXPECT_EQ(handle.WriteSlaveRegister(0, 1, 2, {1, 2, 3}), 3u);
    EXPECT_NE(master->joined().find("writeSlaveRegistersViaReducedBissFrames(1,2,3)"), std::string::npos);
    handle.SendCommand(5, 3);
    EXPECT_EQ(master->calls.back(), "sendCommandViaReducedBissFrames(5,3)");
    // Protocol 2 alone is not enough: without the SSI write the command goes the ordinary way
    // again.
    setCom(eBISS_SSIWRITE, 0);
    handle.SendCommand(0, 1);
    EXPECT_EQ(master->calls.back(), "sendCommand(0,1)");
}

TEST_F(Registers, ASlaveThatDoesNotAnswerIsARegisterCommunicationFailure) {
    // The master throws nothing here; the handle itself must notice that fewer bytes came back
    // than were asked for.
    master->readAnswer = {};
    const zemo::VtException e = failureOf([&] { handle.ReadSlaveRegister(0, 0, 0, 1); });
    EXPECT_EQ(e.Id(), 24);
    EXPECT_EQ(e.Details(), "");
}

TEST_F(Registers, FailuresAreTranslatedPerOperation) {
    using Thrower = std::function<void()>;
    const Thrower refused = [] { throw biss::exception::RegisterAccessFailed("refused by slave"); };
    const Thrower frameRate = [] { throw biss::exception::FrameRateFail(); };
    const Thrower regComm = [] { throw biss::exception::RegisterCommunicationFailed("no CDS"); };
    const Thrower comm = [] { throw biss::exception::CommunicationFailed("bus"); };
    const Thrower usbComm = [] { throw usb::exception::CommunicationFailed("pipe"); };
    const Thrower other = [] { throw usb::exception::DataLoss(); };
    const Thrower badArgument = [] { throw std::invalid_argument("arg"); };
    // masterCall is the key under which the failure is scripted, so it has to match the method
    // name that the fake records; name only labels the messages.
    struct Op {
        const char* name;
        const char* masterCall;
        std::function<void()> run;
        std::vector<Translation> cases;
    };
    std::uint32_t value = 0;
    // The same cause gets different numbers in different operations. A refused access is 14 for
    // slave registers, 15 for a command and 12 for a master register; a frame-rate failure is 17
    // for a write or a command but 15 for a read. Details are passed on only in some rows, and the
    // others must be empty.
    const std::vector<Op> ops{
        {"write",
         "writeSlaveRegisters",
         [&] { handle.WriteSlaveRegister(0, 0, 0, {1}); },
         {{refused, 14, "refused by slave"},
          {frameRate, 17, ""},
          // A write that got no good answer (it may or may not have landed) is told from a failed
          // transfer in every build.
          {regComm, 24, "no CDS"},
          {comm, 15, ""},
          {usbComm, 8, ""},
          {other, 15, ""}}},
        {"read",
         "readSlaveRegisters",
         [&] { handle.ReadSlaveRegister(0, 0, 0, 1); },
         {{refused, 14, "refused by slave"},
          {frameRate, 15, ""},
          {regComm, 24, "no CDS"},
          {comm, 15, ""},
          {usbComm, 8, ""},
          {other, 15, ""}}},
        {"command",
         "sendCommand",
         [&] { handle.SendCommand(0, 0); },
         {{badArgument, 5, ""},
          {refused, 15, "refused by slave"},
          {frameRate, 17, ""},
          {regComm, 15, "no CDS"},
          {comm, 15, "bus"},
          {usbComm, 8, ""},
          {other, 15, ""}}},
        {"master write",
         "writeMasterRegister",
         [&] { handle.WriteMasterRegister(1, 2); },
         {{refused, 12, ""}, {comm, 12, ""}, {usbComm, 8, ""}, {other, 8, ""}}},
        {"master read",
         "readMasterRegister",
         [&] { handle.ReadMasterRegister(1, &value); },
         {{refused, 12, ""}, {comm, 12, ""}, {usbComm, 8, ""}, {other, 8, ""}}},
    };
    // One byte for the one register asked for, since an empty answer would cause error 24 on its
    // own.
    master->readAnswer = {1};
    for (const Op& op : ops) {
        for (std::size_t i = 0; i < op.cases.size(); ++i) {
            master->failNext[op.masterCall] = op.cases[i].thrower;
            const zemo::VtException e = failureOf(op.run);
            EXPECT_EQ(e.Id(), op.cases[i].id) << op.name << " case " << i;
            EXPECT_EQ(e.Details(), op.cases[i].details) << op.name << " case " << i;
        }
    }
    // Switched on only after the table, because it stays on and would disturb the other master
    // reads. Asked for address 1, the fake answers for 2, which gives the same number 12 as a
    // refused access but with a text.
    master->masterAnswersOtherAddress = true;
    const zemo::VtException e = failureOf([&] { handle.ReadMasterRegister(1, &value); });
    EXPECT_EQ(e.Id(), 12);
    EXPECT_EQ(e.Details(), "Invalid Responsee.");
}

TEST_F(Registers, VerifiedWriteReadsEveryByteBack) {
    // The fake returns this byte for every address, so both written bytes must be 0xAA to pass.
    master->readAnswer = {0xAA};
    handle.writeSlaveRegisterVerified(0, 0, 0x10, {0xAA, 0xAA});
    // Each byte is written and read back before the next one goes out, so a mismatch stops the
    // sequence early. The write sends the protocol each time and the read does not, as it is
    // already active.
    EXPECT_EQ(
        master->joined(),
        "setRegisterProtocol(0);setFrameRate(inf);writeSlaveRegisters(0,16,1);setFrameRate(inf);"
        "readSlaveRegisters(0,16,1);setRegisterProtocol(0);setFrameRate(inf);writeSlaveRegisters(0,17,1);"
        "setFrameRate(inf);readSlaveRegisters(0,17,1);");
    // 0xAB is written but 0xAA comes back, which is reported as 11.
    EXPECT_EQ(failureOf([&] { handle.writeSlaveRegisterVerified(0, 0, 0x10, {0xAB}); }).Id(), 11);
    // The second byte would go to address 128, past the last one, 127.
    EXPECT_EQ(failureOf([&] { handle.writeSlaveRegisterVerified(0, 0, 127, {0xAA, 0xAA}); }).Id(), 6);
}

TEST_F(Registers, MasterRegistersPassThrough) {
    handle.WriteMasterRegister(0xE0, 0x5A);
    std::uint32_t value = 0;
    handle.ReadMasterRegister(0xE0, &value);
    EXPECT_EQ(value, 0x5Au);
    // Comes from the registers that FakeStack sets at the start, not from a write in this test. It
    // takes the same master call with count 1 but returns the value directly.
    EXPECT_EQ(handle.readBissMasterRegisterValue(0xEB), 7u);
    EXPECT_EQ(master->joined(),
              "writeMasterRegister(224,90);readMasterRegister(224,1);readMasterRegister(235,1);");
}

}  // namespace
