// The control-communication emulation against the simulated BiSS slave, frame by frame.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/communication_exceptions.h"
#include "interface/biss/controlCommunication/command_communication_flow.h"
#include "interface/biss/controlCommunication/control_communication_emulation.h"
#include "support/bit_text.h"
#include "support/sim_bus_master.h"

namespace {

using biss::ControlCommunicationEmulation;
using sim::biss::Bus;
using sim::biss::Slave;
using sim::biss::SlaveFaults;
using test_support::bits;
using test_support::SimBusMaster;
using Call = SimBusMaster::Call;
using Kind = SimBusMaster::Kind;

// Compared with what() character by character, so a change of wording in the library has to be
// made here too.
const std::string kWaitTimeout = "Wait for slave busy timeout. CDS S bit set not set to high";

// The members build on each other in the order they are declared: the slave is a reference into
// the bus, the master drives that bus, and the emulation keeps a pointer to the master. Moving one
// above the member it needs would use an object before it is built.
class EmulationTest : public ::testing::Test {
protected:
    // Gives the 128 registers of slave 0 values that all differ, since 7 is odd: address 0x42
    // holds 66 * 7 + 3 = 465, cut to 0xD1. An access that lands one address off therefore shows.
    // Slaves attached later in a test do not get this pattern.
    EmulationTest() {
        for (unsigned address = 0; address < 128; ++address) {
            slave.registers().write(static_cast<std::uint8_t>(address),
                                    static_cast<std::uint8_t>(address * 7 + 3));
        }
    }

    // Reads the slave's store directly, without bus frames, so that it can judge what the
    // emulation did. The address wraps after 0x7F as in a register access: two registers from 127
    // are 127 and 0.
    std::vector<std::uint8_t> registers(const Slave& s, std::uint8_t address, std::size_t count) const {
        std::vector<std::uint8_t> out;
        for (std::size_t i = 0; i < count; ++i) {
            out.push_back(s.registers().read(static_cast<std::uint8_t>((address + i) & 0x7F)));
        }
        return out;
    }

    Bus bus;
    Slave& slave = bus.attach(0);
    SimBusMaster master{bus};
    ControlCommunicationEmulation emulation{&master};
};

TEST_F(EmulationTest, OneByteReadBurstsAroundTheFramesThatWaitForTheSlave) {
    // The CDS of the two busy frames is 0 and the master answers each with CDM 1; the start bit in
    // the third frame turns the CDM to 0. These three frames depend on the CDS just received and
    // so go out singly, while the 12 frames of data and CRC can go in one burst. In all the read
    // takes 14 + 19 + 3 + 12 + 1 + 1 = 50 frames.
    slave.faults().busyFrames = 2;
    EXPECT_EQ(emulation.readSlaveRegisters(0, 0x42, 1), registers(slave, 0x42, 1));
    // Lead-in; start bit to start of byte; two busy frames and the start bit; data and CRC;
    // the frame after the byte; the last frame.
    const std::vector<Call> expected = {{Kind::ChoiceBurst, 14}, {Kind::CdsBurst, 19}, {Kind::Single, 1},
                                        {Kind::Single, 1},       {Kind::Single, 1},    {Kind::CdsBurst, 12},
                                        {Kind::Single, 1},       {Kind::CdsBurst, 1}};
    EXPECT_EQ(master.calls(), expected);
    EXPECT_EQ(master.cdmSent(),
              bits("00000000000000  1 1 000 1000010 0111 1 0 1  1 1 0  000000000000  0  0"));

    // A slave that ends the read itself leaves out the last frame.
    master.clearCalls();
    // Clears the busy frames of the first part, so that the early stop is the one fault set.
    slave.faults() = {};
    slave.faults().stopAfterBytes = 1;
    EXPECT_EQ(emulation.readSlaveRegisters(0, 0x42, 1), registers(slave, 0x42, 1));
    // The CDS 1 in the frame after the byte completes the flow, so the single frame that carried
    // it is the last call.
    EXPECT_EQ(master.calls().back(), (Call{Kind::Single, 1}));
}

TEST_F(EmulationTest, CommandsAreTheLeadInAndOneBurst) {
    Slave& slave1 = bus.attach(1);
    Slave& slave2 = bus.attach(2);
    // An address byte of 0 speaks to every slave and brings no answers back, hence the result 0
    // and the short form: start bit, 0, eight address bits, two command bits, four CRC bits and 1
    // 1 0 make 19 frames.
    EXPECT_EQ(emulation.sendCommand(0, 0), 0);
    EXPECT_EQ(master.calls(), (std::vector<Call>{{Kind::ChoiceBurst, 14}, {Kind::CdsBurst, 19}}));
    EXPECT_EQ(master.cdmSent(), bits("00000000000000 1 0 0000 0000 00 1111 1 1 0"));
    EXPECT_EQ(slave.commandCount() + slave1.commandCount() + slave2.commandCount(), 3u);

    master.clearCalls();
    // 0x05 has bits 0 and 2 set and addresses slaves 0 and 2; the result is the set of slaves that
    // answered. Collecting the answers takes 7 frames more than the broadcast, 26 instead of 19.
    // Slave 1 stays at the one command of the broadcast.
    EXPECT_EQ(emulation.sendCommand(0x05, 3), 0x05);
    EXPECT_EQ(master.calls(), (std::vector<Call>{{Kind::ChoiceBurst, 14}, {Kind::CdsBurst, 26}}));
    EXPECT_EQ(slave1.commandCount(), 1u);
    EXPECT_EQ(slave2.lastCommand(), 3);
}

TEST_F(EmulationTest, ReadsAndWritesOfOneTo64BytesAtEverySlaveId) {
    for (std::uint8_t id = 1; id < 8; ++id) {
        bus.attach(id);
    }
    ControlCommunicationEmulation ignoring(&master, true);
    for (std::uint8_t id = 0; id < 8; ++id) {
        for (std::uint8_t count = 1; count <= 64; ++count) {
            // Start addresses are spread so that some accesses run past the last register: slave 1
            // with 64 bytes starts at 77 and goes on from 127 to 0, ending at 12. registers()
            // wraps in the same way.
            const std::uint8_t address = static_cast<std::uint8_t>((id * 13 + count) % 128);
            std::vector<std::uint8_t> data(count);
            for (std::size_t i = 0; i < data.size(); ++i) {
                data[i] = static_cast<std::uint8_t>(id * 31 + count * 5 + i);
            }
            // Odd counts are written with the CDS checked and even counts with it ignored, so both
            // ways of writing are run at each slave id; the reads back always go through the
            // checking emulation.
            ControlCommunicationEmulation& writer = count % 2 ? emulation : ignoring;
            ASSERT_EQ(writer.writeSlaveRegisters(id, address, data), count) << int(id) << " " << int(count);
            ASSERT_EQ(registers(*bus.slave(id), address, count), data) << int(id) << " " << int(count);
            ASSERT_EQ(emulation.readSlaveRegisters(id, address, count), data) << int(id) << " " << int(count);
        }
        // Nothing reached a slave at another id.
        if (id < 7) {
            // The ids are worked through upwards, so the next slave has not been written yet and
            // its register 0 must still read 0. Id 7 has no next slave.
            EXPECT_EQ(bus.slave(static_cast<std::uint8_t>(id + 1))->registers().read(0), 0);
        }
    }
    // However long the access, no single call may ask the master for more than 64 frames.
    for (const Call& call : master.calls()) {
        ASSERT_LE(call.frames, 64u);
    }
}

TEST_F(EmulationTest, WriteIgnoringCdsIsTheLeadInAndBurstsOnly) {
    ControlCommunicationEmulation ignoring(&master, true);
    EXPECT_EQ(ignoring.writeSlaveRegisters(0, 0x42, {0xA5}), 1u);
    // With the CDS ignored there is no start bit to wait for, so the 19 header frames and the 13
    // of the byte (8 data, 4 CRC, a closing 0) join into one burst of 32.
    EXPECT_EQ(master.calls(), (std::vector<Call>{{Kind::ChoiceBurst, 14}, {Kind::CdsBurst, 32}}));
    EXPECT_EQ(master.cdmSent(), bits("00000000000000 1 1 000 100 0010 0111 0 1 1 1010 0101 0100 0"));
    EXPECT_EQ(slave.registers().read(0x42), 0xA5);

    master.clearCalls();
    std::vector<std::uint8_t> data(64, 0x5A);
    EXPECT_EQ(ignoring.writeSlaveRegisters(0, 0, data), 64u);
    std::uint32_t frames = 0;
    for (const Call& call : master.calls()) {
        EXPECT_NE(call.kind, Kind::Single);
        EXPECT_LE(call.frames, 64u);
        frames += call.frames;
    }
    // Each byte after the first adds 14 frames, its start bit and the 13 of the byte: 14 + 32 + 63
    // * 14 = 928. The limit of 64 frames splits this into several bursts, but the sum must not
    // change.
    EXPECT_EQ(frames, 14u + 32u + 63u * 14u);
    EXPECT_EQ(registers(slave, 0, 64), data);
}

TEST_F(EmulationTest, FaultsGiveTheFailuresAndShortResults) {
    // An error of "" and no error are different outcomes: the first means that
    // RegisterAccessFailed was thrown with an empty text, the second that the call returned.
    struct Outcome {
        std::optional<std::string> error;  // RegisterAccessFailed with this text
        std::size_t count = 0;             // otherwise the bytes read or written
    };
    struct Case {
        const char* name;
        void (*set)(Slave&);
        Outcome read;   // of 3 bytes
        Outcome write;  // of 3 bytes
    };
    // Expected results of a read and a write of 3 bytes under each fault. A write that fails
    // before its first byte is complete throws; once a byte is through, the call returns the short
    // count instead. A read whose first CRC is wrong returns empty without throwing. The wait ends
    // after 20 frames: with 19 busy frames the start bit comes in the twentieth and counts, with
    // 20 it would come in the twenty-first and the access times out.
    const Case cases[] = {
        {"absent", [](Slave& s) { s.setAbsent(true); }, {std::nullopt, 0}, {"", 0}},
        {"19 busy frames",
         [](Slave& s) { s.faults().busyFrames = 19; },
         {std::nullopt, 3},
         {std::nullopt, 3}},
        {"20 busy frames",
         [](Slave& s) { s.faults().busyFrames = 20; },
         {kWaitTimeout, 0},
         {kWaitTimeout, 0}},
        {"never starts",
         [](Slave& s) { s.faults().busyFrames = SlaveFaults::kNever; },
         {kWaitTimeout, 0},
         {kWaitTimeout, 0}},
        {"CRC of byte 0",
         [](Slave& s) { s.faults().flipReadCrcOfByte = 0; },
         {std::nullopt, 0},
         {std::nullopt, 3}},
        {"CRC of byte 1",
         [](Slave& s) { s.faults().flipReadCrcOfByte = 1; },
         {std::nullopt, 1},
         {std::nullopt, 3}},
        {"read-bit echo", [](Slave& s) { s.faults().invertReadBitEcho = true; }, {"", 0}, {"", 0}},
        {"write-bit echo", [](Slave& s) { s.faults().invertWriteBitEcho = true; }, {"", 0}, {"", 0}},
        {"data echo of byte 0",
         [](Slave& s) {
             // The pair names the byte and the echoed bit within it. A flipped echo concerns
             // writes alone, so the read still gets its 3 bytes.
             s.faults().flipWriteEcho = {{0, 2}};
         },
         {std::nullopt, 3},
         {"Register write fail: send DATA bit != received DATA bit", 0}},
        {"CRC echo of byte 0",
         [](Slave& s) {
             // The bit number runs on from the eight data bits into the CRC, so 9 is a CRC bit and
             // the failure text changes with it.
             s.faults().flipWriteEcho = {{0, 9}};
         },
         {std::nullopt, 3},
         {"Register write fail: send CRC bit != received CRC bit", 0}},
        {"data echo of byte 1",
         [](Slave& s) {
             // Byte 0 is already complete when this echo goes wrong, so the write reports 1 and
             // throws nothing.
             s.faults().flipWriteEcho = {{1, 0}};
         },
         {std::nullopt, 3},
         {std::nullopt, 1}},
        {"stop after one byte",
         [](Slave& s) { s.faults().stopAfterBytes = 1; },
         {std::nullopt, 1},
         {std::nullopt, 1}},
    };
    // These values serve both as the expected read and as the data written. Because a write puts
    // back what is already there, one that is cut short leaves the registers unchanged for the
    // next case.
    const std::vector<std::uint8_t> original = registers(slave, 0x10, 3);
    for (const Case& c : cases) {
        c.set(slave);
        std::optional<std::string> error;
        std::vector<std::uint8_t> read;
        try {
            // When the call throws, read stays empty, which is why the outcomes with an error have
            // a count of 0. The same holds for written below.
            read = emulation.readSlaveRegisters(0, 0x10, 3);
        } catch (const biss::exception::RegisterAccessFailed& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.read.error) << c.name;
        EXPECT_EQ(read.size(), c.read.count) << c.name;
        EXPECT_EQ(read, std::vector<std::uint8_t>(original.begin(), original.begin() + read.size()))
            << c.name;

        error.reset();
        std::uint32_t written = 0;
        try {
            written = emulation.writeSlaveRegisters(0, 0x10, original);
        } catch (const biss::exception::RegisterAccessFailed& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.write.error) << c.name;
        EXPECT_EQ(written, c.write.count) << c.name;

        // The next access after the fault is gone starts afresh and finds the registers intact.
        slave.faults() = {};
        slave.setAbsent(false);
        EXPECT_EQ(emulation.readSlaveRegisters(0, 0x10, 3), original) << c.name;
    }
}

TEST_F(EmulationTest, ReadsRespectTheCdsEvenWhenWritesIgnoreIt) {
    ControlCommunicationEmulation ignoring(&master, true);
    // A read that ignored the CDS would take the three busy frames for data; the right bytes show
    // that it waited.
    slave.faults().busyFrames = 3;
    EXPECT_EQ(ignoring.readSlaveRegisters(0, 0x20, 2), registers(slave, 0x20, 2));
}

TEST_F(EmulationTest, EmptyWritesSendNothing) {
    // Not even the 14 lead-in frames may go out when there is no data.
    EXPECT_EQ(emulation.writeSlaveRegisters(0, 0x10, {}), 0u);
    emulation.writeSlaveRegistersViaReducedBissFrames(0, 0x10, {});
    EXPECT_TRUE(master.calls().empty());
}

TEST_F(EmulationTest, ReducedFrames) {
    emulation.writeSlaveRegistersViaReducedBissFrames(0, 0x42, {0xA5});
    // Reduced frames are sent one at a time, 14 for the lead-in and 32 for the access, with the
    // CDM bits of a write that ignores the CDS.
    EXPECT_EQ(master.calls(), std::vector<Call>(14 + 32, {Kind::Reduced, 1}));
    EXPECT_EQ(master.cdmSent(), bits("00000000000000 1 1 000 100 0010 0111 0 1 1 1010 0101 0100 0"));
    EXPECT_EQ(slave.registers().read(0x42), 0xA5);

    master.clearCalls();
    try {
        emulation.sendCommandViaReducedBissFrames(0, 0);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "not implemented");
    }
    // The refusal comes only after the lead-in and the start frame have gone out, hence 15 frames
    // and not none.
    EXPECT_EQ(master.calls(), std::vector<Call>(15, {Kind::Reduced, 1}));

    master.clearCalls();
    emulation.sendCDM(true);
    EXPECT_EQ(master.calls(), (std::vector<Call>{{Kind::Single, 1}}));
}

TEST_F(EmulationTest, AdapterFailuresPassThroughEveryOperation) {
    const std::vector<std::uint8_t> data{1, 2, 3};
    // Failing in the lead-in, the first burst, the start-bit wait and after the first byte.
    for (int failAt : {5, 20, 34, 50}) {
        // Counted for the read with two busy frames: 1 to 14 are the lead-in, 15 to 33 the first
        // burst, 34 to 36 the wait, 37 to 48 the first byte and 49 the frame after it. The count
        // goes back to 0 before each operation so that failAt means the same place again.
        int frames = 0;
        master.beforeFrame = [&] {
            if (++frames == failAt) {
                throw usb::exception::Timeout("adapter timeout");
            }
        };
        slave.faults().busyFrames = 2;
        frames = 0;
        EXPECT_THROW(emulation.readSlaveRegisters(0, 0x10, 3), usb::exception::Timeout) << failAt;
        frames = 0;
        EXPECT_THROW(emulation.writeSlaveRegisters(0, 0x10, data), usb::exception::Timeout) << failAt;
        frames = 0;
        // A command with an address takes 14 + 26 = 40 frames, so a failure set for frame 50 would
        // never come.
        if (failAt < 14 + 26) {
            EXPECT_THROW(emulation.sendCommand(1, 0), usb::exception::Timeout) << failAt;
        }
    }
    // The hook is removed before the final read, which shows that accesses broken off at these
    // points do not spoil the next one.
    master.beforeFrame = nullptr;
    slave.faults() = {};
    EXPECT_EQ(emulation.readSlaveRegisters(0, 0x10, 3), registers(slave, 0x10, 3));
}

TEST_F(EmulationTest, BurstsAnsweredInPartOrOverclaimedStillCompleteTheAccess) {
    const std::vector<std::uint8_t> original = registers(slave, 0x30, 2);
    for (int extra : {-5, -18, 10}) {
        bool once = true;
        // Falsifies one answer per round, that of the first burst of 19 or more frames; the
        // lead-in with its 14 passes unchanged. For the 19 header frames the answers are 14, 1 and
        // 29, so the emulation must cope with a shortfall and with a claim beyond what it asked
        // for.
        master.answerBurst = [&](std::uint32_t count) -> std::uint32_t {
            if (!once || count < 19) {
                return count;
            }
            once = false;
            return static_cast<std::uint32_t>(static_cast<int>(count) + extra);
        };
        EXPECT_EQ(emulation.readSlaveRegisters(0, 0x30, 2), original) << extra;
        EXPECT_EQ(emulation.writeSlaveRegisters(0, 0x30, {0x11, 0x22}), 2u) << extra;
        EXPECT_EQ(registers(slave, 0x30, 2), (std::vector<std::uint8_t>{0x11, 0x22}));
        // Puts the old values back, since the next round reads the same two registers and expects
        // the originals.
        slave.registers().write(0x30, original[0]);
        slave.registers().write(0x31, original[1]);
    }
}

// A flow of scripted steps, driven through the emulation's loop as any flow is (it takes the
// command flow's instance of the loop; every step is its own).
class ScriptedFlow : public biss::CommandCommunicationFlow {
public:
    struct Step {
        bool low, high;  // the CDM choice
        bool relevant;   // the CDS is checked
        bool decides;    // the CDS decides what follows
    };
    // The base class gets 0, 0 merely to be constructed; the overrides below work from the steps
    // and the index.
    explicit ScriptedFlow(std::vector<Step> steps)
        : CommandCommunicationFlow(0, 0), steps(std::move(steps)) {}

    bool isComplete() const override { return index == steps.size(); }
    bool isLast() const override { return index + 1 >= steps.size(); }
    bool isFirst() const override { return index == 0; }
    bool firstCdm() const override { return true; }
    std::tuple<bool, bool> nextCdsDependentCdm() const override { return {at().low, at().high}; }
    // Counts the steps ahead whose CDM is already settled, that is, with equal choices and no
    // decision hanging on the CDS, and stops at the first other step. A null buffer only counts. A
    // length of 0 sets no limit, because n is at least 1 when compared, but nothing is stored then
    // either.
    std::uint32_t nextCdsIndependentCdmBits(unsigned char* buffer, std::uint32_t length) const override {
        std::uint32_t n = 0;
        for (std::size_t k = index; k < steps.size() && steps[k].low == steps[k].high && !steps[k].decides;
             ++k) {
            if (buffer != nullptr && n < length) {
                buffer[n] = steps[k].low ? 1 : 0;
            }
            if (++n == length) {
                break;
            }
        }
        return n;
    }
    std::uint32_t nextCdsIgnoredCdmBits(unsigned char*, std::uint32_t) const override { return 0; }
    // One CDS moves the script on by one step whatever its value; ignoreLastCds does the same, so
    // the position always equals the frames accounted for.
    void lastReceivedCds(bool) override { ++index; }
    bool isCdsRelevant() const override { return at().relevant; }
    bool isCdsFlowRelevant() const override { return at().decides; }
    bool nextCdsIgnoredCdm() const override { return at().low; }
    void ignoreLastCds() override { ++index; }

private:
    // The checked access throws std::out_of_range if the loop asks for a step after the end, which
    // fails the test instead of reading past the vector.
    const Step& at() const { return steps.at(index); }

    std::vector<Step> steps;
    std::size_t index = 0;
};

TEST_F(EmulationTest, FramesWhoseCdsIsNotCheckedGoOutBeforeTheNextSingleFrameAndAtTheEnd) {
    // A frame whose CDS decides what follows but is not checked waits, with the start bit, until
    // the next frame that must go alone; a last frame of that kind goes out after the flow.
    ScriptedFlow flow({{false, false, false, true}, {false, true, true, true}, {true, true, false, true}});
    // Step one is held back with the start bit, step two needs its CDS and goes alone, and step
    // three is left over when the flow is complete: calls of 2, 1 and 1 frames. The third CDM bit
    // follows the slave's answer, so the checks below leave it open.
    biss::executeCommandFlow<biss::CommandCommunicationFlow>(flow, &master, false);
    EXPECT_TRUE(flow.isComplete());
    EXPECT_EQ(master.calls(),
              (std::vector<Call>{{Kind::ChoiceBurst, 2}, {Kind::Single, 1}, {Kind::ChoiceBurst, 1}}));
    EXPECT_EQ(master.cdmSent().size(), 4u);
    EXPECT_EQ(master.cdmSent().substr(0, 2), "10");  // the start bit and the held frame first
    EXPECT_EQ(master.cdmSent().back(), '1');

    // A master that answers none of the frames of a read's last burst: the flow has the last
    // frame still to send and sends it after the loop, so the frames go out as in a full answer.
    slave.faults().busyFrames = 1;
    const std::vector<std::uint8_t> expected = registers(slave, 0x30, 2);
    std::size_t start = master.cdmSent().size();
    EXPECT_EQ(emulation.readSlaveRegisters(0, 0x30, 2), expected);
    const std::string full = master.cdmSent().substr(start);
    master.clearCalls();
    // The start is taken afresh so that only the bits of the second read are compared with the
    // first.
    start = master.cdmSent().size();
    std::uint32_t bursts = 0;
    // Without the lead-in, a two-byte read has bursts of 19, 12 and 12 frames and then one of a
    // single frame; the fourth is answered with 0. That frame must still go out, now as a choice
    // burst.
    master.answerBurst = [&](std::uint32_t count) { return ++bursts == 4 ? 0 : count; };
    EXPECT_EQ(emulation.readSlaveRegisters(0, 0x30, 2), expected);
    EXPECT_EQ(master.calls().back(), (Call{Kind::ChoiceBurst, 1}));
    EXPECT_EQ(master.cdmSent().substr(start), full);
}

}  // namespace
