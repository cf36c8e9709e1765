// The QZ4 master's slave register access, commands, master registers and the queue of
// asynchronous accesses, against the simulated chip and slaves.
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "adapter/biss/master/qz4/qz4_fixture.h"

namespace {

using biss::RegisterProtocol;
using biss::master::Qz4;
using test_support::ChipController;
using test_support::expectThrowWithText;
using test_support::registers;
using Kind = ChipController::Kind;
using Bytes = std::vector<unsigned char>;

// Register reads and writes report these two texts as well, not just sendCommand(): all three wait
// for INSTR to clear and then for REGEND.
constexpr const char* kInstrTimeout =
    "send command: wait for reset parameter INSTR (in the BiSS Master IP) has a timeout";
constexpr const char* kRegendTimeout =
    "send command: wait for set parameter REGEND (in the BiSS Master IP) has a timeout";

// Counts upwards from `first`, wrapping after 255.
Bytes sequence(std::size_t count, unsigned first = 0) {
    Bytes bytes(count);
    std::iota(bytes.begin(), bytes.end(), static_cast<unsigned char>(first));
    return bytes;
}

class Qz4Registers : public test_support::Qz4Fixture<> {
protected:
    // Attaches the slave on first use, so naming an id in a test is enough to put it on the bus.
    // The fixture itself attaches slave 0 only.
    sim::biss::Slave& slave(std::uint8_t id) { return bus.slave(id) ? *bus.slave(id) : bus.attach(id); }
    // Looks into the simulated slave's memory directly, without the master, so a write can be
    // checked independently of the read path. Addresses wrap from 0x7F to 0.
    Bytes slaveBytes(std::uint8_t id, std::uint8_t address, std::size_t count) {
        Bytes bytes;
        for (std::size_t i = 0; i < count; ++i) {
            bytes.push_back(slave(id).registers().read(static_cast<std::uint8_t>((address + i) & 0x7F)));
        }
        return bytes;
    }
    /// The tail of the writes: the steps a failure took to stop the master.
    std::vector<Qz4::Registers> lastWrites(std::size_t n) const {
        // Both iterators must come from the same vector, hence the local variable. The minimum
        // keeps the start in range when fewer than n writes were made; the shorter result then
        // fails the comparison.
        const auto all = controller.writes();
        return {all.end() - static_cast<std::ptrdiff_t>(std::min(n, all.size())), all.end()};
    }
};

// These three values of 0xF4 are the steps of stopping the master: automatic frames off, then
// BREAK, then, on some paths, INIT.
const Qz4::Registers kAgsOff = registers({{0xF4, 0x00}});
const Qz4::Registers kBreak = registers({{0xF4, 0x80}});
const Qz4::Registers kInit = registers({{0xF4, 0x10}});

TEST_F(Qz4Registers, WriteAndReadThroughTheChipsAccess) {
    EXPECT_EQ(master->writeSlaveRegisters(0, 0x05, {0xA5, 0x5A}), 2u);
    EXPECT_EQ(slaveBytes(0, 0x05, 2), (Bytes{0xA5, 0x5A}));
    const auto writes = controller.writes();
    // Data buffer, settings with REGVERS, the same with INSTR 4 and AGS, AGS off.
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[0], registers({{0x80, 0xA5}, {0x81, 0x5A}}));
    // 0xE2 holds the address with bit 7 set for a write (0x80 | 0x05), 0xE3 the byte count less
    // one. 0xC0 in 0xE5 is CTS (0x80) plus REGVERS (0x40).
    EXPECT_EQ(writes[1], registers({{0xE2, 0x85}, {0xE3, 0x01}, {0xE5, 0xC0}, {0xE8, 0x7C}}));
    // 0x09 is INSTR 4 shifted up by one bit (0x08) plus AGS (0x01).
    EXPECT_EQ(writes[2], registers({{0xE2, 0x85}, {0xE3, 0x01}, {0xE5, 0xC0}, {0xE8, 0x7C}, {0xF4, 0x09}}));
    EXPECT_EQ(writes[3], kAgsOff);

    controller.clearCalls();
    EXPECT_EQ(master->readSlaveRegisters(0, 0x05, 2), (Bytes{0xA5, 0x5A}));
    // A read has no data to send first, so its settings are write 0 and the start is write 1. Bit
    // 7 of 0xE2 is clear.
    EXPECT_EQ(controller.writes()[1],
              registers({{0xE2, 0x05}, {0xE3, 0x01}, {0xE5, 0xC0}, {0xE8, 0x7C}, {0xF4, 0x09}}));
    // The last call fetches just the two bytes asked for, from the start of the data buffer.
    EXPECT_EQ(controller.calls().back().addresses, (std::vector<std::uint8_t>{0x80, 0x81}));
}

// The chip's buffer runs from 0x80 to 0xBF, 64 bytes, so a longer access becomes several complete
// accesses, one after the other. Each piece makes four writes, which puts the settings of the
// second at index 5.
TEST_F(Qz4Registers, LongAccessesAreSplitIntoPiecesOfSixtyFour) {
    const Bytes data = sequence(100, 1);
    EXPECT_EQ(master->writeSlaveRegisters(0, 0x10, data), 100u);
    EXPECT_EQ(chip.counters().registerAccesses, 2u);
    EXPECT_EQ(slaveBytes(0, 0x10, 100), data);
    EXPECT_EQ(controller.writes()[1].at(0xE2), 0x90);  // 64 bytes at 0x10 ...
    EXPECT_EQ(controller.writes()[1].at(0xE3), 63);
    EXPECT_EQ(controller.writes()[5].at(0xE2), 0xD0);  // ... and 36 at 0x50
    EXPECT_EQ(controller.writes()[5].at(0xE3), 35);

    // The range check is made piece by piece: 0x60 is a valid start, but the second piece would
    // begin at 96 + 64 = 160. A caller that gets this exception must expect the first 64 bytes to
    // have been sent.
    expectThrowWithText<std::invalid_argument>([&] { master->writeSlaveRegisters(0, 0x60, data); },
                                               "Invalid BiSS register address (is 160)");
    EXPECT_EQ(chip.counters().registerAccesses, 3u);  // the first piece went out

    // XOR with a constant gives every address a different value, so swapped or shifted pieces
    // would be noticed.
    for (unsigned a = 0; a < 128; ++a) {
        slave(0).registers().write(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(a ^ 0x5A));
    }
    chip.clearCounters();
    // 128 is the whole address range of a slave, read in two pieces.
    EXPECT_EQ(master->readSlaveRegisters(0, 0, 0), slaveBytes(0, 0, 128));  // count 0: 128
    EXPECT_EQ(chip.counters().registerAccesses, 2u);
}

TEST_F(Qz4Registers, ShortAccessesEndEarly) {
    slave(0).faults().stopAfterBytes = 10;  // the slave ends every access after 10 bytes
    // A short piece ends the whole access, and the caller learns of it from the returned size, not
    // from an exception. The counter of 2 below is one access for the read and one for the write.
    EXPECT_EQ(master->readSlaveRegisters(0, 0, 100).size(), 10u);
    EXPECT_EQ(master->writeSlaveRegisters(0, 0, sequence(100)), 10u);
    EXPECT_EQ(chip.counters().registerAccesses, 2u);  // no second piece after a short one
}

TEST_F(Qz4Registers, StatusJudgement) {
    struct Case {
        const char* name;
        bool write;
        std::uint8_t forced;  // flags of 0xF0 forced to 0
        std::size_t count;
        enum { Ok, Empty, CommFailed, RegCommFailed, Refused } outcome;
    };
    // The masks are 0x08 nREGERR, 0x10 nSCDERR, 0x20 nDELAYERR and 0x40 nAGSERR; 0x28, for
    // example, is nREGERR with nDELAYERR. For a write, nREGERR alone is a communication failure,
    // and together with one of the other two it becomes a refusal. For a read, nREGERR alone just
    // gives an empty result.
    const Case cases[] = {
        // A write's count is believed only once the flags show no error.
        {"write, nREGERR", true, 0x08, 1, Case::RegCommFailed},
        {"write, nREGERR and nDELAYERR", true, 0x28, 1, Case::Refused},
        {"write, nREGERR and nAGSERR", true, 0x48, 1, Case::Refused},
        {"write, nSCDERR", true, 0x10, 1, Case::CommFailed},
        {"write, nAGSERR", true, 0x40, 1, Case::CommFailed},
        {"write, no error", true, 0x00, 1, Case::Ok},
        // 64 bytes leave REGBYTES at 0, so the flags decide.
        {"read, nREGERR", false, 0x08, 64, Case::Empty},
        {"read, nREGERR and nDELAYERR", false, 0x28, 64, Case::Refused},
        {"read, nDELAYERR", false, 0x20, 64, Case::CommFailed},
        {"read, no error", false, 0x00, 64, Case::Ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chip.forceErrors(c.forced, 1);
        // Stays empty if the access throws before returning. 999 is no count used in the table, so
        // a missing result cannot pass for a real one.
        std::optional<std::size_t> result;
        const std::string text =
            std::string(c.write ? "Write" : "Read") + " access fail to register address: 0x05";
        auto access = [&] {
            result = c.write ? master->writeSlaveRegisters(0, 5, Bytes(c.count, 0x11))
                             : master->readSlaveRegisters(0, 5, static_cast<std::uint8_t>(c.count)).size();
        };
        switch (c.outcome) {
            case Case::Ok:
                access();
                EXPECT_EQ(result.value_or(999), c.count);
                break;
            case Case::Empty:
                access();
                EXPECT_EQ(result.value_or(999), 0u);
                break;
            case Case::CommFailed:
                // EXPECT_THROW would also accept a type derived from the one it names. The
                // narrower type is therefore caught first and reported as a failure, here and in
                // the next case.
                try {
                    access();
                    ADD_FAILURE() << "no exception";
                } catch (const biss::exception::RegisterCommunicationFailed&) {
                    ADD_FAILURE() << "a register communication failure";
                } catch (const biss::exception::CommunicationFailed& e) {
                    EXPECT_STREQ(e.what(), "");
                }
                break;
            case Case::RegCommFailed:
                try {
                    access();
                    ADD_FAILURE() << "no exception";
                } catch (const biss::exception::RegisterAccessFailed&) {
                    ADD_FAILURE() << "a refusal";
                } catch (const biss::exception::RegisterCommunicationFailed& e) {
                    EXPECT_STREQ(e.what(), "");
                }
                break;
            case Case::Refused:
                expectThrowWithText<biss::exception::RegisterAccessFailed>(access, text);
                break;
        }
    }
}

// The same fault surfaces differently by direction: an absent slave gives an empty read but makes
// a write throw, because a write has no data whose absence could tell the caller.
TEST_F(Qz4Registers, SlaveFaultsReachTheCaller) {
    slave(3).setAbsent(true);
    EXPECT_TRUE(master->readSlaveRegisters(3, 0, 1).empty());
    EXPECT_THROW(master->writeSlaveRegisters(3, 0, {1}), biss::exception::RegisterCommunicationFailed);
    slave(3).setAbsent(false);
    // The slave answers but stays busy for good, which the master reports as a refusal with the
    // register address, unlike the silence of an absent slave.
    slave(3).faults().busyFrames = sim::biss::SlaveFaults::kNever;
    expectThrowWithText<biss::exception::RegisterAccessFailed>(
        [&] { master->readSlaveRegisters(3, 0x7F, 1); }, "Read access fail to register address: 0x7F");
    slave(3).faults().busyFrames = 0;
    // The index counts from 0, so bytes 0 and 1 are delivered and byte 2 with its wrong CRC ends
    // the read.
    slave(3).faults().flipReadCrcOfByte = 2;
    EXPECT_EQ(master->readSlaveRegisters(3, 0, 4).size(), 2u);  // the bytes before the bad one
}

// Valid are slave IDs 0 to 7, register addresses 0 to 0x7F, commands 0 to 3 and 1 to 128 master
// registers at a time. The empty call record at the end proves that the checks come before any
// transfer.
TEST_F(Qz4Registers, BadArgumentsAreRefusedBeforeAnythingIsSent) {
    expectThrowWithText<std::invalid_argument>([&] { master->readSlaveRegisters(8, 0, 1); },
                                               "Invalid BiSS slave ID (is 8)");
    expectThrowWithText<std::invalid_argument>([&] { master->writeSlaveRegisters(0, 0x80, {1}); },
                                               "Invalid BiSS register address (is 128)");
    expectThrowWithText<std::invalid_argument>([&] { master->sendCommand(0, 4); },
                                               "Invalid BiSS command (is 4)");
    EXPECT_THROW(master->writeSlaveRegisters(0, 0, {}), std::invalid_argument);
    EXPECT_THROW(master->writeMasterRegister(std::map<unsigned char, unsigned char>{}),
                 std::invalid_argument);
    EXPECT_THROW(master->readMasterRegister(0, 0u), std::invalid_argument);
    expectThrowWithText<std::out_of_range>([&] { master->readMasterRegister(0, 129u); },
                                           "register count to height (is 129)");
    // An empty write is refused when it is queued, not later when its turn comes. The exception
    // type differs from that of the synchronous write.
    EXPECT_THROW(master->startAsynchronousWriteSlaveRegisters(0, 0, {}, nullptr), std::out_of_range);
    expectThrowWithText<std::runtime_error>([&] { master->startAsynchronousSendCommand(0, 1, nullptr); },
                                            "not implemented");
    EXPECT_TRUE(controller.calls().empty());
}

// Two waits can run out: for INSTR to clear after the start and for REGEND at the end of the
// access. The tail of the writes shows how the master was stopped in each case.
TEST_F(Qz4Registers, TimeOutsStopTheMaster) {
    // With the chip hanging, INSTR stays set. Write and command then stop with AGS off and BREAK,
    // while a read goes on to send INIT.
    chip.setHang(true);
    expectThrowWithText<biss::exception::CommunicationFailed>([&] { master->writeSlaveRegisters(0, 0, {1}); },
                                                              kInstrTimeout);
    EXPECT_EQ(lastWrites(2), (std::vector<Qz4::Registers>{kAgsOff, kBreak}));
    expectThrowWithText<biss::exception::CommunicationFailed>([&] { master->sendCommand(0, 1); },
                                                              kInstrTimeout);
    EXPECT_EQ(lastWrites(2), (std::vector<Qz4::Registers>{kAgsOff, kBreak}));
    expectThrowWithText<biss::exception::CommunicationFailed>([&] { master->readSlaveRegisters(0, 0, 1); },
                                                              kInstrTimeout);
    EXPECT_EQ(lastWrites(3), (std::vector<Qz4::Registers>{kAgsOff, kBreak, kInit}));

    chip.setHang(false);
    // The chip finishes its work here, but bit 2 of 0xF0 is cleared in the answers on their way to
    // the master. That gets past the wait for INSTR and runs into the one for REGEND, after which
    // all three kinds of access end with INIT.
    controller.alterAnswer = [](Qz4::Registers& answer) { answer[0xF0] &= 0xFB; };  // REGEND never comes
    for (const auto& access : std::vector<std::function<void()>>{
             [&] { master->writeSlaveRegisters(0, 0, {1}); }, [&] { master->readSlaveRegisters(0, 0, 1); },
             [&] { master->sendCommand(0, 1); }}) {
        expectThrowWithText<biss::exception::CommunicationFailed>(access, kRegendTimeout);
        EXPECT_EQ(lastWrites(3), (std::vector<Qz4::Registers>{kAgsOff, kBreak, kInit}));
    }
}

// BiSS B uses the same chip access as BiSS C with REGVERS at 0, and it starts without automatic
// frames.
TEST_F(Qz4Registers, BissBAccesses) {
    master->setRegisterProtocol(RegisterProtocol::BISS_B);
    controller.clearCalls();
    // The simulated slaves speak BiSS C only: nobody answers.
    EXPECT_TRUE(master->readSlaveRegisters(0, 0, 1).empty());
    EXPECT_EQ(controller.writes()[0].at(0xE5), 0x80);  // CTS, REGVERS 0
    EXPECT_EQ(controller.writes()[1].at(0xF4), 0x08);  // INSTR 4 without AGS
    EXPECT_THROW(master->writeSlaveRegisters(0, 0, {1}), biss::exception::RegisterCommunicationFailed);
    chip.setHang(true);
    // A chip that does not react is reported for BiSS B as a missing slave, with its own text and
    // exception type, and the last step is BREAK without an INIT after it.
    expectThrowWithText<biss::exception::RegisterCommunicationFailed>(
        [&] { master->readSlaveRegisters(0, 0, 1); }, "No reaction from BiSS-B slave (timeout)");
    EXPECT_EQ(controller.writes().back(), kBreak);
}

// On revision 3 with hold CDM the master leaves the chip's own register access alone, hence the 0
// in its counter, and sends the control communication itself, one single frame per step.
TEST_F(Qz4Registers, EarlyChipsWithHoldCdmWriteFrameByFrame) {
    chip.setIdentity(1, 3);
    master->enableHoldCdm();
    // The second round writes 0x35 where the first wrote 0x34, so data left from the first round
    // cannot satisfy the check. It also shows that the first access left the master ready for
    // another.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(master->writeSlaveRegisters(0, 0x20, {0x12, static_cast<unsigned char>(0x34 + round)}), 2u);
        EXPECT_EQ(slaveBytes(0, 0x20, 2), (Bytes{0x12, static_cast<unsigned char>(0x34 + round)}));
    }
    EXPECT_EQ(chip.counters().registerAccesses, 0u);
    // Per write: 14 frames of lead-in, then 46 for two bytes with every CDS ignored.
    EXPECT_EQ(chip.counters().singleFrames, 2u * (14 + 46));
    EXPECT_EQ(controller.writes()[1].at(0xE5), 0xC1);  // HOLDCDM in the settings
}

// Bit n of the IDA addresses slave n, but the chip wants bit 0 at the top: 0x01 is sent as 0x80
// and 0x02 as 0x40. IDA 0 addresses all slaves and sets IDA_TEST instead.
TEST_F(Qz4Registers, CommandsCarryTheIdaInReverseBitOrder) {
    struct Case {
        unsigned char ida;
        unsigned char command;
        std::uint8_t control;  // 0xE5: REGVERS, CMD, IDA_TEST
        std::uint8_t ids;      // 0x80
    };
    slave(1);
    // The control byte for IDA 0 and command 1 is 0x40 (REGVERS) + 0x10 (CMD 1) + 0x08 (IDA_TEST)
    // = 0x58. Command 3 puts 0x30 in place of 0x10.
    for (const Case c : {Case{0x00, 1, 0x58, 0x00}, Case{0x01, 1, 0x50, 0x80}, Case{0x02, 3, 0x70, 0x40}}) {
        controller.clearCalls();
        master->sendCommand(c.ida, c.command);
        EXPECT_EQ(controller.writes()[0], registers({{0x80, c.ids}, {0xE5, c.control}, {0xE8, 0x7C}}));
        EXPECT_EQ(controller.writes()[1].at(0xF4), 0x09);
    }
    // Both slaves took the first command, slave 0 alone the second and slave 1 alone the third,
    // which makes two for each.
    EXPECT_EQ(slave(0).commandCount(), 2u);
    EXPECT_EQ(slave(1).commandCount(), 2u);
    EXPECT_EQ(slave(1).lastCommand(), 3);
    // This is a command as well: slave 0 receives it as command 2.
    master->switchAllBusCouplersToBypass();
    EXPECT_EQ(slave(0).lastCommand(), 2);
    // 0x08 has bit 3 set, and no slave 3 was attached. As nobody acknowledges, the command fails
    // instead of being lost silently.
    EXPECT_THROW(master->sendCommand(0x08, 0),
                 biss::exception::RegisterCommunicationFailed);  // slave 3 absent
}

TEST_F(Qz4Registers, MasterRegisters) {
    master->writeMasterRegister(0xC0, 0x47);
    master->writeMasterRegister({{0xC4, 0x48}, {0xC8, 0x49}});
    // Registers passed as one map go out in a single write, even when their addresses are not
    // adjacent.
    EXPECT_EQ(controller.writes()[1], registers({{0xC4, 0x48}, {0xC8, 0x49}}));
    EXPECT_EQ(master->readMasterRegister(0xC8), 0x49);
    const auto read = master->readMasterRegister(0xFF, 2);  // wraps to 0x00
    EXPECT_EQ(controller.calls().back().addresses, (std::vector<std::uint8_t>{0xFF, 0x00}));
    EXPECT_EQ(read.size(), 3u);  // and the status register the adapter adds
    EXPECT_EQ(read.at(0xF0), 0xF9);
}

// ---- the queue of asynchronous accesses ----

class Qz4Queue : public Qz4Registers {
protected:
    /// Reads frames until the queue is empty; returns how many it took.
    int readFramesUntilDone(int limit = 1000) {
        // The limit lets a test fail when an access does not finish, where an open loop would hang
        // the whole run.
        int frames = 0;
        while (master->pendingAsynchronousControlCommunications() != 0 && frames < limit) {
            master->readSingleCycleDataFrame();
            ++frames;
        }
        return frames;
    }
};

// Queued accesses travel in the control bits of ordinary position frames, a step with each frame
// read. Position data can thus be read on while registers are accessed.
TEST_F(Qz4Queue, SingleCycleReadsCarryQueuedAccesses) {
    // The frames need a channel that matches the slave. The helper also clears the call record,
    // which the check for an empty record below relies on.
    useSlaveChannel();
    slave(0).registers().write(0x10, 0xC3);
    slave(0).registers().write(0x11, 0x3C);
    std::optional<Bytes> read;
    std::optional<unsigned> written;
    master->startAsynchronousWriteSlaveRegisters(0, 0x20, {0x77}, [&](unsigned n) { written = n; });
    master->startAsynchronousReadSlaveRegisters(0, 0x10, 2, [&](Bytes b) { read = b; });
    EXPECT_TRUE(controller.calls().empty());  // queued only
    const int frames = readFramesUntilDone();
    // Comparing the optional with a value also fails if the callback did not run.
    EXPECT_EQ(written, 1u);
    EXPECT_EQ(slave(0).registers().read(0x20), 0x77);
    EXPECT_EQ(read, (Bytes{0xC3, 0x3C}));
    // Each access: 14 frames of lead-in, then its own frames (32 for one byte written).
    EXPECT_GT(frames, 14 + 32 + 14);
    // The chip's own register access took no part in either transfer.
    EXPECT_EQ(chip.counters().registerAccesses, 0u);
}

// A synchronous access cannot share the control bits with a queued one that may be half sent. It
// therefore completes the entry at the front, calls its callback and then does its own work, while
// entries behind that stay queued.
TEST_F(Qz4Queue, SynchronousAccessesCompleteTheFrontEntryFirst) {
    std::vector<std::string> events;
    master->startAsynchronousWriteSlaveRegisters(
        0, 0x20, {0x55}, [&](unsigned n) { events.push_back("write " + std::to_string(n)); });
    master->startAsynchronousReadSlaveRegisters(
        0, 0x20, 1, [&](Bytes b) { events.push_back("read " + std::to_string(b.size())); });
    // The value 0x55 comes from the queued write, so the order is visible in the data as well as
    // in the events.
    EXPECT_EQ(master->readSlaveRegisters(0, 0x20, 1), Bytes{0x55});
    EXPECT_EQ(events, std::vector<std::string>{"write 1"});
    EXPECT_EQ(master->pendingAsynchronousControlCommunications(), 1u);
    master->setRegisterProtocol(RegisterProtocol::BISS_B);  // completes the front entry too
    EXPECT_EQ(events, (std::vector<std::string>{"write 1", "read 1"}));
}

TEST_F(Qz4Queue, FailedAccessesAreDroppedWithoutTheirCallbacks) {
    // Whether single-cycle reads carry it or a synchronous access completes it first, a queued
    // access that fails leaves the queue unanswered; asked again once the slave answers, it
    // completes.
    struct Fault {
        // The function that sets a fault is a plain pointer, which the lambdas in the table
        // convert to because they capture nothing.
        const char* name;
        bool write;
        void (*set)(sim::biss::Slave&);
    };
    const Fault faults[] = {
        {"read, slave absent", false, [](sim::biss::Slave& s) { s.setAbsent(true); }},
        {"read, no start bit", false,
         [](sim::biss::Slave& s) { s.faults().busyFrames = sim::biss::SlaveFaults::kNever; }},
        {"read, CRC of the byte wrong", false, [](sim::biss::Slave& s) { s.faults().flipReadCrcOfByte = 0; }},
        {"write, slave absent", true, [](sim::biss::Slave& s) { s.setAbsent(true); }},
        {"write, no start bit", true,
         [](sim::biss::Slave& s) { s.faults().busyFrames = sim::biss::SlaveFaults::kNever; }},
    };
    useSlaveChannel();
    slave(5).registers().write(0x10, 0xC3);
    for (const Fault& fault : faults) {
        // Both ways of finishing an entry are run for each fault, since the frames and the
        // synchronous access must treat a failure alike.
        for (const bool bySynchronousAccess : {false, true}) {
            const char* way =
                bySynchronousAccess ? ", completed by a synchronous access" : ", along the frames";
            SCOPED_TRACE(std::string(fault.name) + way);
            std::vector<Bytes> reads;
            std::vector<unsigned> writes;
            auto runQueued = [&] {
                if (fault.write) {
                    master->startAsynchronousWriteSlaveRegisters(5, 0x10, {0xC3},
                                                                 [&](unsigned n) { writes.push_back(n); });
                } else {
                    master->startAsynchronousReadSlaveRegisters(5, 0x10, 1,
                                                                [&](Bytes b) { reads.push_back(b); });
                }
                if (bySynchronousAccess) {
                    // This goes to slave 0, which has no fault, so it succeeds by itself and the
                    // failure of the queued access to slave 5 must not reach it.
                    master->writeSlaveRegisters(0, 0x20, {1});
                }
                readFramesUntilDone();
                // Inside a lambda an ASSERT leaves the lambda only; the test goes on with the
                // checks after it.
                ASSERT_EQ(master->pendingAsynchronousControlCommunications(), 0u);
            };
            fault.set(slave(5));
            runQueued();
            // A synchronous read from an absent slave returns an empty result, but here the
            // callback must not run at all, not even with empty data.
            EXPECT_TRUE(reads.empty() && writes.empty()) << "a failed access was reported done";

            // Both kinds of fault are undone, whichever was set, so the repeated access meets a
            // healthy slave and the next case starts clean.
            slave(5).setAbsent(false);
            slave(5).faults() = {};
            runQueued();
            if (fault.write) {
                EXPECT_EQ(writes, std::vector<unsigned>{1u});
            } else {
                // The register was preset to 0xC3 and the write cases store the same value, so the
                // expected byte does not depend on the order of the table.
                EXPECT_EQ(reads, std::vector<Bytes>{{0xC3}});
            }
        }
    }
}

TEST_F(Qz4Queue, ProtocolChangesDropQueuedAccesses) {
    int calls = 0;
    master->startAsynchronousReadSlaveRegisters(0, 0, 1, [&](Bytes) { ++calls; });
    // The master already uses BiSS C, so this is no change of protocol and the queue survives. The
    // switch to SSI below empties it.
    master->setProtocol(biss::Protocol::BISS_C);
    EXPECT_EQ(master->pendingAsynchronousControlCommunications(), 1u);
    master->setProtocol(biss::Protocol::SSI);
    EXPECT_EQ(master->pendingAsynchronousControlCommunications(), 0u);
    master->startAsynchronousWriteSlaveRegisters(0, 0, {1}, [&](unsigned) { ++calls; });
    master->startAsynchronousReadSlaveRegisters(0, 0, 1, [&](Bytes) { ++calls; });
    // Removes the front entry alone, leaving the read behind it; the next call clears whatever is
    // left.
    master->terminateCurrentAsynchronousControlCommunication();
    EXPECT_EQ(master->pendingAsynchronousControlCommunications(), 1u);
    master->terminateAsynchronousControlCommunication();
    EXPECT_EQ(master->pendingAsynchronousControlCommunications(), 0u);
    // Dropped entries are discarded silently: a caller waiting for its callback gets no sign that
    // the access was abandoned.
    EXPECT_EQ(calls, 0);
}

}  // namespace
