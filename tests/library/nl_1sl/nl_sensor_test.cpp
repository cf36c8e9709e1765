// Sensor read, slave detection and the status registers of a handle over the stand-in BiSS
// layer with simulated NL chips.
#include <array>
#include <chrono>

#include "nl_operations_fixture.h"
#include "support/fake_time_source.h"

namespace {

using nl_operations_test::OperationsTest;
using nl_operations_test::Trace;
using Record = Handle::SensorData;

class NLSensorTest : public OperationsTest {
protected:
    /// The frame parameters 75 to 83, in the chip and in the image: the chip set to them (speaking
    /// BiSS), the handle reads them from it, and a chip to speak SSI is switched to it by the
    /// command, as a host does. What decodes the chip's words is what it holds.
    struct Layout {
        std::uint32_t p75, p76, p77, p78, p80, p81, p82, p83;
    };
    void layout(const Layout& l, unsigned chip = 0) {
        NL_DataClass& image = handle->data();
        const std::uint32_t values[] = {l.p75, l.p76, l.p77, l.p78, l.p80, l.p81, l.p82, l.p83};
        const std::uint32_t numbers[] = {75, 76, 77, 78, 80, 81, 82, 83};
        ASSERT_EQ(sim_nl_set_biss_frame(chip, l.p75, l.p76, static_cast<int>(l.p77), static_cast<int>(l.p78),
                                        static_cast<int>(l.p80), static_cast<int>(l.p81), 0, l.p83),
                  0);
        image.vSetParamSilent(82, 0);
        std::array<std::uint32_t, 4> frame{};
        std::uint32_t count = 4;
        ASSERT_EQ(handle->ReadRegisterBlock(456, frame.data(), &count, true, true), eNL_OK);
        for (std::size_t i = 0; i < 8; ++i) {
            image.vSetParamSilent(numbers[i], values[i]);
        }
        if (l.p82 == 1) {
            ASSERT_EQ(handle->ExecuteCommand(0xC2), eNL_OK);
        }
    }
    /// The mask of a detection that must give 0.
    std::uint8_t detect() {
        std::uint8_t mask = 0xA5;
        EXPECT_EQ(handle->DetectBissConfiguration(&mask), eNL_OK);
        return mask;
    }
};

TEST_F(NLSensorTest, FrameLayouts) {
    struct Case {
        const char* name;
        Layout layout;
        std::uint32_t length;
        std::uint32_t polynomial;
        std::uint32_t start;
        Record sent;
        Record expected;
    };
    const Case cases[] = {
        {"6-bit CRC with the additional field (45 bits)",
         {19, 12, 1, 0, 0, 0, 0, 0},
         45,
         0x43,
         0,
         {0xABC, 0x5A5A5, 1, 0, 0x2D},
         {0xABC, 0x5A5A5, 1, 0, 0x2D}},
        {"16-bit CRC with a start value",
         {17, 8, 0, 1, 0, 0, 0, 0x15},
         43,
         0x190D9,
         0x15,
         {0x81, 0x1FFFF, 0, 1, 0},
         {0x81, 0x1FFFF, 0, 1, 0}},
        {"plain SSI",
         {13, 12, 1, 0, 1, 0, 1, 0},
         25,
         0,
         0,
         {0x123, 0x1ABC, 1, 1, 0x3F},
         {0x123, 0x1ABC, 0, 0, 0}},
        {"SSI with status bits and CRC",
         {13, 12, 1, 0, 0, 1, 1, 0},
         39,
         0x43,
         0,
         {0x123, 0x1ABC, 1, 1, 0x11},
         {0x123, 0x1ABC, 1, 1, 0x11}},
        {"single-turn only, 32 bits",
         {32, 0, 0, 0, 0, 0, 0, 0},
         40,
         0x43,
         0,
         {0, 0xFEDCBA98, 0, 0, 0},
         {0, 0xFEDCBA98, 0, 0, 0}},
    };
    select();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        layout(c.layout);
        ASSERT_EQ(sim_nl_set_sensor(0, c.sent[0], c.sent[1], static_cast<int>(c.sent[2]),
                                    static_cast<int>(c.sent[3]), static_cast<std::uint8_t>(c.sent[4])),
                  0);
        handle->vConfigChanged();
        Record record{};
        EXPECT_EQ(handle->ReadSens(record), eNL_OK);
        EXPECT_EQ(record, c.expected);
        EXPECT_EQ(link->frame[0][0], c.length);
        EXPECT_EQ(link->frame[0][1], c.polynomial);
        EXPECT_EQ(link->frame[0][2], 1u);
        EXPECT_EQ(link->frame[0][7], c.start);
    }
}

TEST_F(NLSensorTest, Refusals) {
    Record record{7, 7, 7, 7, 7};
    EXPECT_EQ(handle->ReadSens(record), eNL_NO_INTERFACE);
    select();
    // Wider than the record's words, or longer than a data channel: nothing is read.
    layout({33, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(handle->ReadSens(record), eNL_INVALID_VALUE);
    layout({31, 31, 1, 0, 0, 0, 0, 0});
    EXPECT_EQ(handle->ReadSens(record), eNL_INVALID_VALUE);
    // A current slave beyond the detected ones has no data channel.
    layout({19, 12, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(handle->eSetConfig(eNL_CURRENT_SLAVE, 1), eNL_OK);
    EXPECT_EQ(handle->ReadSens(record), eNL_NO_SLAVES);
    EXPECT_TRUE(link->calls("ReadSCD").empty());
    ASSERT_EQ(handle->eSetConfig(eNL_CURRENT_SLAVE, 0), eNL_OK);
    // A frame the master refuses (CRC): the converted status, the record untouched.
    link->failCalls("ReadSCD", 15);
    EXPECT_EQ(handle->ReadSens(record), eNL_BISS_COMM_FAILED);
    EXPECT_EQ(record, (Record{7, 7, 7, 7, 7}));
    // No slave found at all.
    sim_nl_set_ssi(0, 1);
    link->fault = nullptr;
    EXPECT_EQ(detect(), 0);
    EXPECT_EQ(handle->ulSlaveCount(), 0u);
    EXPECT_EQ(handle->ReadSens(record), eNL_NO_SLAVES);
}

TEST_F(NLSensorTest, AFailedBissFrameReadThrowsItsStatusAndReadSensConvertsIt) {
    select();
    struct Case {
        int status;
        NL_ErrorEnum code;
    };
    const Case cases[] = {{1, eNL_BISS_COMM_FAILED},    {2, eNL_DRIVER_NOT_FOUND},
                          {3, eNL_INTERFACE_NOT_FOUND}, {8, eNL_USB_ERROR},
                          {12, eNL_MASTER_COMM_FAILED}, {14, eNL_ACCESS_DENIED},
                          {15, eNL_BISS_COMM_FAILED},   {24, eNL_BISS_COMM_FAILED}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        Record record{7, 7, 7, 7, 7};
        link->failCalls("ReadSCD", c.status);
        try {
            handle->bissReadSens(record);
            ADD_FAILURE() << "no exception";
        } catch (const Handle::BissError& e) {
            EXPECT_EQ(e.status(), c.status);
        }
        link->failCalls("ReadSCD", c.status);
        EXPECT_EQ(handle->ReadSens(record), c.code);
        EXPECT_EQ(record, (Record{7, 7, 7, 7, 7}));
        // The next read sets the link up again and reads the frame.
        EXPECT_EQ(handle->ReadSens(record), eNL_OK);
    }
}

TEST_F(NLSensorTest, TwoSlavesEachOnItsChannel) {
    attach(1);
    ASSERT_EQ(sim_nl_set_sensor(0, 0x111, 0x2222, 0, 0, 0), 0);
    ASSERT_EQ(sim_nl_set_sensor(1, 0x333, 0x4444, 0, 0, 0), 0);
    ASSERT_EQ(sim_nl_set_biss_frame(1, 17, 10, 0, 0, 0, 0, 0, 0), 0);
    select();
    EXPECT_EQ(detect(), 0b11);
    EXPECT_EQ(handle->ulSlaveCount(), 2u);
    Record record{};
    EXPECT_EQ(handle->ReadSens(record), eNL_OK);
    EXPECT_EQ(record, (Record{0x111, 0x2222, 0, 0, 0}));
    ASSERT_EQ(handle->eSetConfig(eNL_CURRENT_SLAVE, 1), eNL_OK);
    EXPECT_EQ(handle->ReadSens(record), eNL_OK);
    EXPECT_EQ(record, (Record{0x333, 0x4444, 0, 0, 0}));
    // Slave 0 is the last channel of the chain.
    EXPECT_EQ(link->frame[1][0], 12u + 19 + 2 + 6);
    EXPECT_EQ(link->frame[0][0], 10u + 17 + 2 + 6);
}

TEST_F(NLSensorTest, DetectionPositions) {
    struct Case {
        const char* name;
        std::uint32_t interfaceId;
        std::vector<unsigned> present;
        std::uint8_t mask;
        std::uint32_t count;
    };
    const Case cases[] = {
        {"ZI3V tries positions 0 to 2 only", eNL_INTERFACE_ZI3V, {0, 1, 2, 3}, 0b111, 3},
        {"a gap in the chain", eNL_INTERFACE_RU4Z, {0, 1, 3}, 0b1011, 4},
        {"the last position only", eNL_INTERFACE_VO5Z, {7}, 0x80, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bus().reset();
        for (const unsigned id : c.present) {
            attach(id);
            // Each chip's own frame parameters end up in its slot of the image.
            ASSERT_EQ(sim_nl_set_biss_frame(id, 10 + id, 2 * id, 0, 0, 0, 0, 0, id), 0);
        }
        ASSERT_EQ(handle->eSetInterface(eNL_INTERFACE_NONE, ""), eNL_OK);
        select(c.interfaceId);
        EXPECT_EQ(detect(), c.mask);
        EXPECT_EQ(handle->ulSlaveCount(), c.count);
        for (const unsigned id : c.present) {
            if ((c.mask >> id & 1u) == 0) {
                EXPECT_TRUE(trace(id).empty()) << id;
                continue;
            }
            // A position where no slave takes the command is passed with nothing more sent.
            EXPECT_EQ(trace(id), (Trace{"W119=224", "R119", "R118", "W64=6", "R8", "R9", "R10", "R11"}))
                << id;
            ASSERT_EQ(handle->eSetConfig(eNL_CURRENT_SLAVE, id), eNL_OK);
            EXPECT_EQ(param(75), 10u + id);
            EXPECT_EQ(param(76), 2u * id);
            EXPECT_EQ(param(83), id);
        }
        ASSERT_EQ(handle->eSetConfig(eNL_CURRENT_SLAVE, 0), eNL_OK);
    }
}

TEST_F(NLSensorTest, DetectionAnswers) {
    attach(1);
    attach(2);
    // Slave 1 is no NL chip; the library takes slave 2 to speak SSI.
    ASSERT_EQ(sim_nl_set_detect_answer(1, 2), 0);
    ASSERT_EQ(sim_nl_set_command_busy_reads(0, 3), 0);
    ASSERT_EQ(handle->eSetConfig(eNL_CURRENT_SLAVE, 2), eNL_OK);
    handle->data().vSetParamSilent(82, 1);
    ASSERT_EQ(handle->eSetConfig(eNL_CURRENT_SLAVE, 0), eNL_OK);
    select();
    EXPECT_EQ(detect(), 0b1);
    EXPECT_EQ(handle->ulSlaveCount(), 1u);
    EXPECT_EQ(reads(0, 119), 4u);  // three busy reads, then 0
    // Positions 3 to 7, where no slave takes the command, are passed with nothing more sent.
    EXPECT_EQ(trace(1), (Trace{"W119=224", "R119", "R118"}));
    std::uint32_t answer = 0;
    ASSERT_EQ(handle->eSetConfig(eNL_CURRENT_SLAVE, 1), eNL_OK);
    EXPECT_EQ(handle->data().eGetRegister(118, &answer), eNL_OK);
    EXPECT_EQ(answer, 2u);
    // Answered without polling, and then no register read in SSI.
    EXPECT_EQ(trace(2), (Trace{"W119=224"}));
}

// A slave whose command register still shows the detection command after 10 s is no slave; the
// search goes on with the next position.
TEST_F(NLSensorTest, DetectionWaitsTenSecondsForAnAnswer) {
    test_support::FakeTimeSource clock;
    clock.setTick(std::chrono::milliseconds(50));
    attach(1);
    ASSERT_EQ(sim_nl_set_command_never_completes(0, 1), 0);
    ASSERT_EQ(sim_nl_set_register(0, 0, 118, 1), 0);  // an NL chip's answer, left from before
    select();
    const auto before = clock.elapsed();
    EXPECT_EQ(detect(), 0b10);
    const auto waited = clock.elapsed() - before;
    EXPECT_GE(waited, std::chrono::seconds(10));
    EXPECT_LT(waited, std::chrono::seconds(11));
    EXPECT_GT(reads(0, 119), 1u);
    EXPECT_EQ(reads(0, 118), 0u);
    EXPECT_EQ(handle->ulSlaveCount(), 2u);
}

TEST_F(NLSensorTest, DetectionNeedsABissLine) {
    EXPECT_EQ(detect(), 0);
    EXPECT_EQ(handle->ulSlaveCount(), 1u);
    EXPECT_TRUE(link->log.size() == 4u);  // the connection's open only
    EXPECT_TRUE(trace().empty());
}

TEST_F(NLSensorTest, StatusGroups) {
    const std::uint8_t revision[] = {0, 1, 0, 0, 0x5A};
    for (unsigned r = 0; r < 5; ++r) {
        sim_nl_set_register(0, 0, 72 + r, revision[r]);
    }
    sim_nl_set_register(0, 0, 77, 0xFF);
    sim_nl_set_register(0, 0, 78, 0x34);
    sim_nl_set_register(0, 0, 79, 0x12);
    sim_nl_set_register(0, 0, 116, 0x02);
    sim_nl_set_register(0, 0, 117, 0x01);
    sim_nl_set_register(0, 0, 118, 0x07);
    for (unsigned r = 104; r <= 115; ++r) {
        sim_nl_set_register(0, 0, r, r);
    }
    select();

    std::array<std::uint64_t, NL_REVISION_WORDS> rev{};
    EXPECT_EQ(handle->ReadRevisionRegister(rev.data()), eNL_OK);
    EXPECT_EQ(rev, (std::array<std::uint64_t, NL_REVISION_WORDS>{256, 5, 10}));
    std::array<std::uint32_t, NL_GPIO_WORDS> gpio{};
    EXPECT_EQ(handle->ReadGPIORegister(gpio.data()), eNL_OK);
    EXPECT_EQ(gpio, (std::array<std::uint32_t, NL_GPIO_WORDS>{4, 8}));
    std::uint64_t value = 0;
    EXPECT_EQ(handle->ReadTempRegister(&value), eNL_OK);
    EXPECT_EQ(value, 0x1234u);
    EXPECT_EQ(handle->ReadCrcStat(&value), eNL_OK);
    EXPECT_EQ(value, 0x102u);
    EXPECT_EQ(handle->ReadCmdStat(&value), eNL_OK);
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(handle->ReadStatusRegisters(), eNL_OK);
    // One block each, no bank register touched.
    EXPECT_EQ(trace(), (Trace{"R72",  "R73",  "R74",  "R75",  "R76",  "R77",  "R78",  "R79",
                              "R116", "R117", "R118", "R104", "R105", "R106", "R107", "R108",
                              "R109", "R110", "R111", "R112", "R113", "R114", "R115"}));
    for (std::uint32_t r = 104; r <= 115; ++r) {
        std::uint32_t image = 0;
        EXPECT_EQ(handle->data().eGetRegister(r, &image), eNL_OK);
        EXPECT_EQ(image, r);
    }
    // In SSI nothing is read and the outputs stay.
    handle->data().vSetParamSilent(82, 1);
    value = 99;
    EXPECT_EQ(handle->ReadTempRegister(&value), eNL_SSI_MODE);
    EXPECT_EQ(value, 99u);
}

}  // namespace
