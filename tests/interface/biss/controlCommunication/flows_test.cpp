// The control-communication flows against the literal frame sequences of BiSS C register access
// and commands, driven by a scripted CDS.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <typeinfo>

#include "common/communication_exceptions.h"
#include "interface/biss/controlCommunication/command_communication_flow.h"
#include "interface/biss/controlCommunication/flow_driver.h"
#include "interface/biss/controlCommunication/register_communication_header_part.h"
#include "interface/biss/controlCommunication/register_communication_parts.h"
#include "interface/biss/controlCommunication/slave_register_communication_flows.h"

namespace {

using namespace biss;
using test_support::bits;
using test_support::runFlow;

// The texts are part of what is tested: thrownText compares them in full.
const std::string kWaitTimeout = "Wait for slave busy timeout. CDS S bit set not set to high";
const std::string kCompleted = "call lastReceivedCds on completed communication part";
const std::string kNotImplemented = "not implemented";

// The CDS of frames 1 to 18 of a register access to slave 0 answered correctly.
const std::string kReadPrefixCds = "1000 0000000 0000 0 1 0";
// The slave echoes the read and write bits one frame late, in frames 17 and 18: 1 0 for a read, 0
// 1 for a write. The leading 1 is the answer bit of slave 0, without which the header fails.
const std::string kWritePrefixCds = "1000 0000000 0000 0 0 1";

/// Runs `f` and returns the what() text of the exception of type E it throws ("" if none).
template <typename E, typename F>
std::string thrownText(F&& f) {
    // Catches E and types derived from it; an exception of another type leaves the helper and
    // fails the test.
    try {
        f();
    } catch (const E& e) {
        // The prefix keeps an exception with an empty text apart from no exception at all.
        return std::string("threw: ") + e.what();
    }
    return "";
}

/// The exception's dynamic type is exactly E.
template <typename E, typename F>
bool throwsExactly(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        // typeid of the reference gives the type of the object thrown, so a class derived from E
        // does not count, unlike in thrownText. Nothing thrown gives false as well.
        return typeid(e) == typeid(E);
    }
    return false;
}

TEST(ControlCrc, MatchesTheTableOfHeadersCommandsAndBytes) {
    struct Case {
        std::uint32_t bits;
        std::uint32_t length;
        std::uint8_t crc;
    };
    // The 11-bit rows are a register header (1, three id bits, seven address bits) or a command
    // (0, eight address bits, two command bits); the 8-bit rows are data bytes. The values fit x^4
    // + x + 1 with the remainder inverted: 0xA5 leaves 0xB and is sent as 0x4, and all zeros give
    // 0xF. Several of these CRCs come back in the frame sequences below.
    const Case cases[] = {
        {0b1'000'0000000, 11, 0x6},
        {0b1'000'1000010, 11, 0x7},
        {0b1'111'1111111, 11, 0x0},
        {0b0'00000000'00, 11, 0xF},
        {0b0'00000000'01, 11, 0xC},
        {0b0'00000000'10, 11, 0x9},
        {0b0'10100000'11, 11, 0x9},
        {0x00, 8, 0xF},
        {0xA5, 8, 0x4},
        {0x12, 8, 0xC},
        {0xFF, 8, 0xB},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ControlCommunicationFlow::calculateCRC(controlBits(c.bits, c.length)), c.crc)
            << std::hex << c.bits;
    }
    // Equal addresses show that each call returns the same polynomial object and not a new one.
    EXPECT_EQ(&ControlCommunicationFlow::crcPolynomial(), &ControlCommunicationFlow::crcPolynomial());
}

TEST(RegisterHeader, SendsIdAddressAndCrcAndCollectsIdlBits) {
    RegisterCommunicationHeaderPart header(0, 0x42);
    EXPECT_TRUE(header.isFirst());
    // The start bit is not counted, as firstCdm() has given it. The 16 frames after it are 1,
    // three id bits, seven address bits, four CRC bits and one frame more, which is 0 here; in a
    // read flow that frame carries the read bit.
    EXPECT_EQ(header.nextCdsIndependentCdmBits(nullptr, 0), 16u);
    EXPECT_EQ(runFlow(header, "1 0100 0000 000000 0"), bits("1  1 000 1000010 0111 0"));
    EXPECT_TRUE(header.isComplete());
    EXPECT_TRUE(header.isLast());
    // The CDS of step k becomes bit k: ones in steps 0 and 2 give 0b0101.
    EXPECT_EQ(header.getIdl(), 0b0101);
}

TEST(RegisterHeader, OnlyTheAddressedSlavesIdlBitIsRequired) {
    struct Case {
        std::uint8_t slaveId;
        const char* idlCds;  // steps 0 to 8
        bool fails;
    };
    // Step k carries the answer of slave k. Slave 3 fails when its own bit is 0 though the others
    // are 1, and passes when its bit is the only 1. There is no answer bit for id 8, so nothing is
    // required of it.
    const Case cases[] = {
        {3, "111011111", true},  {3, "000100000", false}, {0, "011111111", true},
        {7, "000000010", false}, {8, "000000000", false},
    };
    for (const Case& c : cases) {
        RegisterCommunicationHeaderPart header(c.slaveId, 0x10);
        // Nine scripted steps and seven zeros make the 16 frames of a whole header.
        const std::string script = std::string(c.idlCds) + "0000000";
        EXPECT_EQ(
            throwsExactly<biss::exception::RegisterCommunicationFailed>([&] { runFlow(header, script); }),
            c.fails)
            << int(c.slaveId) << " " << c.idlCds;
    }
}

TEST(ReadPart, StartBitWithinTwentyFramesThenDataAndCrc) {
    // With 19 waiting frames the start bit arrives in the twentieth, the last one allowed. The CDM
    // is 1 for each waiting frame and 0 from the frame in which the start bit is seen.
    for (int waits : {0, 1, 19}) {
        ReadRegisterCommunicationPart part;
        EXPECT_TRUE(part.isFirst());
        const std::string cdm = runFlow(part, std::string(waits, '0') + "1 10100101 0100");
        EXPECT_EQ(cdm, bits("1" + std::string(waits, '1') + "0 000000000000"));
        EXPECT_TRUE(part.isComplete());
        EXPECT_EQ(part.getRegisterData(), 0xA5);
        EXPECT_TRUE(part.isCrcOk());
    }
    // The part only records a wrong CRC (0101 in place of 0100) and does not throw; the read flow
    // makes the failure of it.
    ReadRegisterCommunicationPart flipped;
    runFlow(flipped, "1 10100101 0101");
    EXPECT_FALSE(flipped.isCrcOk());
}

TEST(ReadPart, TwentyFirstWaitingFrameFailsWhateverItsCds) {
    // Twenty zeros use up the wait. A start bit in the next frame is too late, so both values must
    // give the timeout.
    for (const char* last : {"0", "1"}) {
        ReadRegisterCommunicationPart part;
        EXPECT_EQ(thrownText<biss::exception::RegisterAccessFailed>(
                      [&] { runFlow(part, std::string(20, '0') + last); }),
                  "threw: " + kWaitTimeout);
    }
}

TEST(WritePart, EchoIsCheckedOneFrameLater) {
    WriteRegisterCommunicationPart part(0xA5);
    // Two busy frames; data bit 7 with the start bit, 6..0, CRC 0100, 0.
    EXPECT_EQ(runFlow(part, "0 0 1 1010010 1 010 0"), bits("1 1 1 1 0100101 0100 0"));
    // The echo of 10100101 0100 starts in the frame after bit 7 was sent, so the closing 0 frame
    // is needed to receive the echo of the last CRC bit. Only after it is the part complete.
    EXPECT_TRUE(part.isComplete());

    struct Case {
        const char* cds;
        const char* text;
    };
    // Because of the delay the bit at fault is one behind the bit being sent. The flipped echoes
    // are data bit 6; data bit 0, which arrives with the first CRC frame and is still reported as
    // data; the first CRC bit; and the last CRC bit, which arrives with the closing 0.
    const Case cases[] = {
        {"1 1110010 1 010 0", "Register write fail: send DATA bit != received DATA bit"},
        {"1 1010010 0 010 0", "Register write fail: send DATA bit != received DATA bit"},
        {"1 1010010 1 110 0", "Register write fail: send CRC bit != received CRC bit"},
        {"1 1010010 1 010 1", "Register write fail: send CRC bit != received CRC bit"},
    };
    for (const Case& c : cases) {
        WriteRegisterCommunicationPart failing(0xA5);
        EXPECT_TRUE(throwsExactly<biss::exception::RegisterCommunicationFailed>([&] {
            runFlow(failing, c.cds);
        })) << c.cds;
        // A part cannot be run again after it has thrown, so type and text are checked on separate
        // objects.
        WriteRegisterCommunicationPart again(0xA5);
        EXPECT_EQ(thrownText<biss::exception::RegisterCommunicationFailed>([&] { runFlow(again, c.cds); }),
                  std::string("threw: ") + c.text);
    }
    // The write waits no longer than the read does: the twenty-first frame without a start bit
    // fails.
    WriteRegisterCommunicationPart busy(0xA5);
    EXPECT_TRUE(throwsExactly<biss::exception::RegisterCommunicationFailed>(
        [&] { runFlow(busy, std::string(21, '0')); }));
}

TEST(RegisterParts, StepsThatAreNotPossible) {
    ReadRegisterCommunicationPart read;
    WriteRegisterCommunicationPart write(0x12);
    const char* sBit = "skipLastCds is not possible for the 'S' bit";
    EXPECT_EQ(thrownText<biss::exception::CommunicationFailed>([&] { read.skipLastCds(); }),
              std::string("threw: ") + sBit);
    EXPECT_EQ(thrownText<biss::exception::CommunicationFailed>([&] { write.skipLastCds(); }),
              std::string("threw: ") + sBit);
    EXPECT_EQ(thrownText<std::runtime_error>([&] { read.nextCdsIgnoredCdm(); }), "threw: " + kNotImplemented);
    EXPECT_EQ(thrownText<std::runtime_error>([&] { read.ignoreLastCds(); }), "threw: " + kNotImplemented);
    EXPECT_EQ(thrownText<std::runtime_error>([&] { read.nextCdsIgnoredCdmBits(nullptr, 0); }),
              "threw: " + kNotImplemented);
    // The refused calls must not have moved the part; it still stands at its first step.
    EXPECT_TRUE(read.isFirst());
    // A write ignoring the CDS takes the start bit at once: data, CRC and 0.
    unsigned char buffer[16] = {};
    // Eight data bits, four CRC bits and the closing 0 make 13 frames, with no waiting frame
    // counted.
    EXPECT_EQ(write.nextCdsIgnoredCdmBits(buffer, 16), 13u);
    std::string sent;
    for (unsigned i = 0; i < 13; ++i) {
        sent += buffer[i] ? '1' : '0';
    }
    EXPECT_EQ(sent, bits("0001 0010 1100 0"));
}

TEST(CommandFlow, AllSlavesIsNineteenFrames) {
    CommandCommunicationFlow command(0, 0);
    // 18 frames follow the start bit, and none of their CDM bits depends on the CDS, so the whole
    // command can be sent in one burst.
    EXPECT_EQ(command.nextCdsIndependentCdmBits(nullptr, 0), 18u);
    EXPECT_EQ(runFlow(command, "101000000 000000 0 0 0"), bits("1 0 0000 0000 00 1111 1 1 0"));
    EXPECT_TRUE(command.isComplete());
    EXPECT_TRUE(command.isLast());
    EXPECT_EQ(command.getIdl(), 0b101);
    EXPECT_EQ(command.getIda(), 0);
}

TEST(CommandFlow, WithIdaTwentySixFramesCollectingTheAnswers) {
    CommandCommunicationFlow command(0x05, 3);
    // 26 frames in all, less the start bit.
    EXPECT_EQ(command.nextCdsIndependentCdmBits(nullptr, 0), 25u);
    const std::string cdm = runFlow(command, "111000000 0000000  10100000 0");
    // The address byte goes out lowest bit first, so 0x05 is sent as 10100000, and the answers
    // come back in the same order in the eight frames before the last. The CRC 1001 is the table's
    // value 0x9 for this command.
    EXPECT_EQ(cdm, bits("1 0 10100000 11 1001 1 0000000 1 0"));
    EXPECT_TRUE(command.isComplete());
    EXPECT_EQ(command.getIdl(), 0b111);
    EXPECT_EQ(command.getIda(), 0x05);
    EXPECT_EQ(thrownText<std::runtime_error>([&] { command.nextCdsIgnoredCdm(); }),
              "threw: " + kNotImplemented);
}

TEST(ReadFlow, OneByteLastFrameDependsOnTheSlavesStopBit) {
    // CDM: start, header, read bit, write bit, start of byte, 1 while busy, 0 from the start bit.
    const std::string cdmHead = "1  1 000 1000010 0111  1 0 1  1 1 0  000000000000";
    struct Case {
        const char* tail;  // CDS of the frame after the byte, and of the one after it
        std::size_t frames;
    };
    // The frames add up from 19 for the header with its start bit, 3 for two busy frames and the
    // start of the byte, 12 for data and CRC, and then the tail. A 0 after the byte calls for one
    // more frame; a 1 means that the slave has ended and the flow is complete at once.
    for (const Case& c : {Case{"0 0", 19 + 3 + 12 + 2}, Case{"1", 19 + 3 + 12 + 1}}) {
        ReadSlaveRegisterCommunicationFlow flow(0, 0x42, 1);
        // Up to frame 18 the CDM is fixed; from there it depends on whether the slave has given
        // its start bit.
        EXPECT_EQ(flow.nextCdsIndependentCdmBits(nullptr, 0), 18u);
        const std::string cdm = runFlow(flow, kReadPrefixCds + " 0 0 1 10100101 0100 " + c.tail);
        EXPECT_TRUE(flow.isComplete()) << c.tail;
        EXPECT_EQ(cdm.size(), c.frames);
        EXPECT_EQ(cdm, bits(cdmHead + std::string(c.frames - 34, '0')));
        EXPECT_EQ(flow.getRegisterData(), std::vector<std::uint8_t>{0xA5});
        EXPECT_EQ(flow.getIdl(), 1);
    }
}

TEST(ReadFlow, SeveralBytesAndEarlyEnds) {
    struct Case {
        const char* name;
        std::uint8_t count;
        std::string cds;  // after frame 18
        std::vector<std::uint8_t> data;
        bool crcFails;
    };
    // After a byte the slave sends 0 to go on or 1 to end. An early end completes the flow with
    // the bytes received so far and is no error. A byte with a wrong CRC is not kept, while those
    // before it are, and the flow stays incomplete. A count of 0 behaves like 1.
    const Case cases[] = {
        {"two bytes", 2, "1 10100101 0100 0  1 00010010 1100 0 0", {0xA5, 0x12}, false},
        {"slave ends after the first of three", 3, "1 10100101 0100 1", {0xA5}, false},
        {"count 0 reads one byte", 0, "1 10100101 0100 0 0", {0xA5}, false},
        {"CRC of the first byte wrong", 2, "1 10100101 0101", {}, true},
        {"CRC of the second byte wrong", 2, "1 10100101 0100 0  1 00010010 1101", {0xA5}, true},
    };
    for (const Case& c : cases) {
        ReadSlaveRegisterCommunicationFlow flow(0, 0x42, c.count);
        const std::string text = thrownText<biss::exception::RegisterCommunicationFailed>(
            [&] { runFlow(flow, kReadPrefixCds + c.cds); });
        EXPECT_EQ(text, c.crcFails ? "threw: Data CRC fail" : "") << c.name;
        EXPECT_EQ(flow.isComplete(), !c.crcFails) << c.name;
        EXPECT_EQ(flow.getRegisterData(), c.data) << c.name;
    }
    // More bytes wanted: CDM 1 in the frame after a byte.
    ReadSlaveRegisterCommunicationFlow two(0, 0x42, 2);
    const std::string cdm = runFlow(two, kReadPrefixCds + "1 10100101 0100 0  1 00010010 1100 0 0");
    // 19 header frames and 13 for the first byte put the frame after that byte at index 32. Its 1
    // asks for the second byte; after the second byte the same place holds 0.
    EXPECT_EQ(cdm.substr(19 + 13), bits("1  0 000000000000 0 0"));
}

TEST(ReadFlow, WrongEchoOfReadOrWriteBitFailsWithEmptyText) {
    for (const char* echoes : {"0 0", "1 1"}) {
        ReadSlaveRegisterCommunicationFlow flow(0, 0x42, 1);
        // A read expects the echoes 1 0. With 0 0 the read bit is wrong, with 1 1 the write bit,
        // and each must fail although the data after them is good.
        const std::string script = "1000 0000000 0000 0 " + std::string(echoes) + " 1 10100101 0100 0 0";
        EXPECT_EQ(thrownText<biss::exception::RegisterAccessFailed>([&] { runFlow(flow, script); }),
                  "threw: ")
            << echoes;
        EXPECT_TRUE(throwsExactly<biss::exception::RegisterAccessFailed>([&] {
            ReadSlaveRegisterCommunicationFlow again(0, 0x42, 1);
            runFlow(again, script);
        }));
    }
}

TEST(ReadFlow, CdsCannotBeIgnoredInsideAByte) {
    ReadSlaveRegisterCommunicationFlow flow(0, 0x42, 1, true);
    EXPECT_EQ(thrownText<std::runtime_error>([&] { flow.nextCdsIgnoredCdmBits(nullptr, 0); }),
              "threw: " + kNotImplemented);
    EXPECT_EQ(thrownText<std::runtime_error>([&] { flow.nextCdsIgnoredCdm(); }), "threw: " + kNotImplemented);
    // Takes the flow past the header, to the wait for the first byte. There the CDS carries the
    // start bit and then the data, so the flag no longer applies.
    runFlow(flow, kReadPrefixCds);
    // Header CDS ignored here: its relevance follows the flag.
    EXPECT_TRUE(flow.isCdsRelevant());
    EXPECT_TRUE(flow.isCdsFlowRelevant());
    EXPECT_EQ(thrownText<biss::exception::NotSupported>([&] { flow.ignoreLastCds(); }),
              "threw: ignoreLastCds makes no sense with read data");
    // Before its first frame a flow is still in the header, where the flag decides; without the
    // fourth argument the CDS is checked.
    ReadSlaveRegisterCommunicationFlow fresh(0, 0x42, 1, true);
    EXPECT_FALSE(fresh.isCdsRelevant());
    EXPECT_TRUE(ReadSlaveRegisterCommunicationFlow(0, 0x42, 1).isCdsRelevant());
}

TEST(WriteFlow, WithCdsIgnoredIsTheFixedSequence) {
    struct Case {
        std::vector<std::uint8_t> data;
        std::string frames;
    };
    const Case cases[] = {
        {{0xA5}, "1 1 000 100 0010 0111 0 1 1 1010 0101 0100 0"},
        {{0xA5, 0x12}, "1 1 000 100 0010 0111 0 1 1 1010 0101 0100 0  1 0001 0010 1100 0"},
    };
    for (const Case& c : cases) {
        WriteSlaveRegisterCommunicationFlow flow(0, 0x42, c.data);
        unsigned char buffer[64] = {};
        // The count leaves out the start bit, which is put in front below: 31 of the 32 frames for
        // one byte, 45 of the 46 for two.
        const std::uint32_t n = flow.nextCdsIgnoredCdmBits(buffer, 64);
        std::string sent = flow.firstCdm() ? "1" : "0";
        for (std::uint32_t i = 0; i < n; ++i) {
            sent += buffer[i] ? '1' : '0';
        }
        EXPECT_EQ(sent, bits(c.frames));
        EXPECT_EQ(flow.nextCdsIgnoredCdmBits(nullptr, 0), n);
        // The length caps the count even when there is no buffer to fill.
        EXPECT_EQ(flow.nextCdsIgnoredCdmBits(nullptr, 5), 5u);
        EXPECT_EQ(flow.nextCdsIndependentCdmBits(nullptr, 0), 18u);
        // The same bits one by one, the flow untouched by the look-ahead.
        std::string oneByOne = "1";
        // The look-aheads above must not have moved the flow. If they had, this walk through the
        // frames would start late and give a shorter text.
        while (!flow.isComplete()) {
            oneByOne += flow.nextCdsIgnoredCdm() ? '1' : '0';
            flow.ignoreLastCds();
        }
        EXPECT_EQ(oneByOne, sent);
        EXPECT_EQ(flow.getWriteRegisterCount(), c.data.size());
    }
}

TEST(WriteFlow, SlaveMayEndBeforeAFurtherByte) {
    WriteSlaveRegisterCommunicationFlow flow(0, 0x42, {0xA5, 0x12});
    const std::string cdm = runFlow(flow, kWritePrefixCds + " 1 1010010 1 010 0  1");
    EXPECT_TRUE(flow.isComplete());
    EXPECT_EQ(flow.getWriteRegisterCount(), 1u);
    // The last 1 is the CDM that announces another byte; the slave answers the same frame with 1
    // and ends, so only the first byte counts as written.
    EXPECT_EQ(cdm.substr(19), bits("1 0100101 0100 0  1"));

    WriteSlaveRegisterCommunicationFlow both(0, 0x42, {0xA5, 0x12});
    // Here the slave goes on with 0, waits one frame and then takes 0x12, whose echo is 00010010
    // 1100.
    runFlow(both, kWritePrefixCds + " 1 1010010 1 010 0  0  0 1 0001001 0 110 0");
    EXPECT_TRUE(both.isComplete());
    EXPECT_EQ(both.getWriteRegisterCount(), 2u);
}

TEST(WriteFlow, FailuresKeepTheCountOfCompleteBytes) {
    struct Case {
        std::string cds;
        bool accessFailed;  // else register communication failed
        std::uint32_t written;
    };
    // A wrong echo in the header gives RegisterAccessFailed; a failure in a byte gives
    // RegisterCommunicationFailed. The count covers complete bytes only: the fourth case breaks at
    // the third CRC bit of the second byte and the fifth never sees its start bit, so both report
    // 1.
    const Case cases[] = {
        {"1000 0000000 0000 0 1 1", true, 0},
        {"1000 0000000 0000 0 0 0", true, 0},
        {kWritePrefixCds + " 1 1110010", false, 0},
        {kWritePrefixCds + " 1 1010010 1 010 0  0  1 0001001 0 111", false, 1},
        {kWritePrefixCds + " 1 1010010 1 010 0  0  " + std::string(21, '0'), false, 1},
    };
    for (const Case& c : cases) {
        WriteSlaveRegisterCommunicationFlow flow(0, 0x42, {0xA5, 0x12});
        if (c.accessFailed) {
            EXPECT_TRUE(throwsExactly<biss::exception::RegisterAccessFailed>([&] { runFlow(flow, c.cds); }))
                << c.cds;
        } else {
            EXPECT_TRUE(throwsExactly<biss::exception::RegisterCommunicationFailed>([&] {
                runFlow(flow, c.cds);
            })) << c.cds;
        }
        EXPECT_EQ(flow.getWriteRegisterCount(), c.written) << c.cds;
    }
    // An empty write is refused on construction, so a flow without a first byte cannot exist.
    EXPECT_THROW(WriteSlaveRegisterCommunicationFlow(0, 0x42, {}), std::out_of_range);
}

TEST(Flows, CopiesAreIndependent) {
    ReadSlaveRegisterCommunicationFlow flow(0, 0x42, 2);
    // Stops after four data bits, so that the copy is taken in the middle of a byte. runFlow can
    // resume a flow: it calls firstCdm() for its returned text, but the steps go on from where the
    // flow stands.
    runFlow(flow, kReadPrefixCds + "1 1010");
    ReadSlaveRegisterCommunicationFlow copy(flow);
    runFlow(flow, "0101 0100 0  1 00010010 1100 0 0");
    EXPECT_EQ(flow.getRegisterData(), (std::vector<std::uint8_t>{0xA5, 0x12}));
    EXPECT_TRUE(copy.getRegisterData().empty());
    // The copy must hold the first four bits itself. It receives the other half and an early end,
    // and gives 0xA5 although the original has long read on.
    runFlow(copy, "0101 0100 1");
    EXPECT_EQ(copy.getRegisterData(), std::vector<std::uint8_t>{0xA5});

    WriteSlaveRegisterCommunicationFlow write(0, 0x42, {0xA5, 0x12});
    runFlow(write, kWritePrefixCds + " 1 1010010 1 010 0");
    // Id, address and data differ from those of the source, so the assignment must replace them
    // along with the position between the two bytes.
    WriteSlaveRegisterCommunicationFlow assigned(1, 0, {0});
    assigned = write;
    // Ends the original here. The assigned flow still expects its second byte and writes it, which
    // shows that they share no progress.
    runFlow(write, "1");
    EXPECT_TRUE(write.isComplete());
    runFlow(assigned, "0  1 0001001 0 110 0");
    EXPECT_EQ(assigned.getWriteRegisterCount(), 2u);
}

TEST(Flows, CompleteFlowsRefuseFurtherCds) {
    RegisterCommunicationHeaderPart header(0, 0);
    // Each flow is brought to its end by its shortest good answer. A zero byte has the CRC 1111,
    // and the broadcast command needs no answers, so 18 zeros are enough.
    runFlow(header, "1" + std::string(15, '0'));
    ReadRegisterCommunicationPart read;
    runFlow(read, "1 00000000 1111");
    WriteRegisterCommunicationPart write(0);
    runFlow(write, "1 00000000 1111");
    CommandCommunicationFlow command(0, 1);
    runFlow(command, std::string(18, '0'));
    ReadSlaveRegisterCommunicationFlow readFlow(0, 0x42, 1);
    runFlow(readFlow, kReadPrefixCds + " 1 10100101 0100 1");
    WriteSlaveRegisterCommunicationFlow writeFlow(0, 0x42, {0xA5});
    runFlow(writeFlow, kWritePrefixCds + " 1 1010010 1 010 0");

    ControlCommunicationFlow* flows[] = {&header, &read, &write, &command, &readFlow, &writeFlow};
    for (ControlCommunicationFlow* flow : flows) {
        ASSERT_TRUE(flow->isComplete()) << typeid(*flow).name();
        // A further CDS is a mistake of the caller and has its own type, std::overflow_error,
        // which handlers for failed register access do not confuse with a bus failure.
        EXPECT_EQ(thrownText<std::overflow_error>([&] { flow->lastReceivedCds(false); }),
                  "threw: " + kCompleted)
            << typeid(*flow).name();
        EXPECT_EQ(flow->nextCdsIndependentCdmBits(nullptr, 0), 0u);
        // Completion goes before the refusal of an ignored CDS: the read part and the read flow
        // throw "not implemented" from this call while they run, but return 0 once complete.
        EXPECT_EQ(flow->nextCdsIgnoredCdmBits(nullptr, 0), 0u);
    }
    readFlow.skipLastCds();  // nothing
    header.skipLastCds();
    // Unlike the read flow and the header, a complete write flow refuses skipping and ignoring
    // just as it refuses another CDS.
    EXPECT_THROW(writeFlow.skipLastCds(), std::overflow_error);
    EXPECT_THROW(writeFlow.ignoreLastCds(), std::overflow_error);
}

}  // namespace
