// SPI sensor frames: the layout of parameters 87 to 90, the fields cut from the bytes as the chip
// sends them, and the check of the inverted CRC. The expected bytes were worked out by hand from
// the frame layout and an MSB-first CRC register.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "library/nl_1sl/nl_data_class.h"
#include "library/nl_1sl/nl_spi_frame.h"

namespace {

struct FrameCase {
    std::uint64_t p87, p88, p89, p90;
    std::uint32_t length;
    std::vector<std::uint8_t> bytes;
    std::array<std::uint32_t, 5> record;  // multiturn, single-turn, error, warning, additional
    std::uint16_t crc;
};

const FrameCase kFrames[] = {
    // 39 bits in 5 bytes: the last byte's low bit is padding.
    {19, 12, 0, 0, 39, {0x12, 0x38, 0xAC, 0xF1, 0x6C}, {0x123, 0x45678, 1, 0, 0}, 0x36},
    // Additional field and 16-bit CRC with a start value; 48 bits, no padding.
    {16, 8, 1, 21, 48, {0xA5, 0xBE, 0xEF, 0x6A, 0x7C, 0xD3}, {0xA5, 0xBEEF, 0, 1, 0x2A}, 0x7CD3},
    // No multiturn field, 6-bit CRC with a start value, three pad bits.
    {13, 0, 0, 43, 21, {0xD5, 0xE6, 0x10}, {0, 0x1ABC, 1, 1, 0}, 0x02},
    // 80 bits: the frame spans two blocks of the bit vector.
    {32,
     24,
     1,
     1,
     80,
     {0xAB, 0xCD, 0xEF, 0xDE, 0xAD, 0xBE, 0xEF, 0xBF, 0xC8, 0xC3},
     {0xABCDEF, 0xDEADBEEF, 1, 0, 0x3F},
     0xC8C3},
};

std::array<std::uint32_t, 5> record(const SpiSensorFrame& frame) {
    std::array<std::uint32_t, 5> words{};
    for (std::size_t f = 0; f < SpiSensorFrame::kFields; ++f) {
        words[f] = frame.ulField(static_cast<SpiSensorFrame::Field>(f));
    }
    return words;
}

TEST(NLSpiFrame, LayoutFromTheChipData) {
    NL_DataClass data;
    for (const FrameCase& c : kFrames) {
        data.vSetParamSilent(87, c.p87);
        data.vSetParamSilent(88, c.p88);
        data.vSetParamSilent(89, c.p89);
        data.vSetParamSilent(90, c.p90);
        const SpiFrameDefinition d(data);
        EXPECT_EQ(d.multiturnLength, c.p88);
        EXPECT_EQ(d.singleturnLength, c.p87);
        EXPECT_EQ(d.additionalLength, c.p89 == 1 ? 6u : 0u);
        EXPECT_EQ(d.crcLength, c.p89 == 1 ? 16u : 6u);
        EXPECT_EQ(d.crcPolynomial, c.p89 == 1 ? 0x190D9u : 0x43u);
        EXPECT_EQ(d.crcStartValue, c.p90);
        EXPECT_EQ(d.frameLength(), c.length);
        EXPECT_EQ(d.byteCount(), c.bytes.size());
    }
}

TEST(NLSpiFrame, FieldsAndCrcOfGoodFrames) {
    for (const FrameCase& c : kFrames) {
        SCOPED_TRACE(c.length);
        const SpiFrameDefinition d(c.p88, c.p87, c.p89, c.p90);
        const SpiSensorFrame frame(d, c.bytes.data(), c.bytes.size());
        EXPECT_TRUE(frame.bCrcCheck());
        EXPECT_EQ(frame.usReceivedCrc(), c.crc);
        EXPECT_EQ(record(frame), c.record);
    }
}

TEST(NLSpiFrame, BadCrcs) {
    const SpiFrameDefinition d(12, 19, 0, 0);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool passes;
    };
    const Case cases[] = {
        {"pad bit set", {0x12, 0x38, 0xAC, 0xF1, 0x6D}, true},
        {"true remainder 0x09 instead of its inverse", {0x12, 0x38, 0xAC, 0xF1, 0x12}, false},
        {"all zero", {0, 0, 0, 0, 0}, false},
        {"all zero with the inverted remainder of zero data", {0, 0, 0, 0, 0x7E}, true},
        {"one data bit flipped", {0x12, 0x38, 0xAC, 0xF3, 0x6C}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SpiSensorFrame(d, c.bytes.data(), c.bytes.size()).bCrcCheck(), c.passes) << c.what;
    }
}

TEST(NLSpiFrame, ShortInputReadsAsZeros) {
    const SpiFrameDefinition d(12, 19, 0, 0);
    const std::uint8_t bytes[] = {0x12, 0x38};
    const SpiSensorFrame frame(d, bytes, sizeof bytes);
    EXPECT_EQ(frame.ulField(SpiSensorFrame::kMultiturn), 0x123u);
    EXPECT_EQ(frame.ulField(SpiSensorFrame::kSingleturn), 0x40000u);
    EXPECT_FALSE(frame.bCrcCheck());
}

}  // namespace
