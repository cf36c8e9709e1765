// The frame of an NL chip from its parameters 75 to 83, and the cutting of a data word into the
// five values of a sensor record.
#include <gtest/gtest.h>

#include <cstdint>

#include "library/nl_1sl/nl_data_class.h"
#include "library/nl_1sl/nl_frame_config.h"

namespace {

struct Params {
    std::uint64_t p75, p76, p77, p78, p80, p81, p82, p83;
};

NL_DataClass chipWith(const Params& p) {
    NL_DataClass data;
    const std::pair<std::uint32_t, std::uint64_t> values[] = {
        {75, p.p75}, {76, p.p76}, {77, p.p77}, {78, p.p78},
        {80, p.p80}, {81, p.p81}, {82, p.p82}, {83, p.p83},
    };
    for (const auto& [number, value] : values) {
        std::uint32_t first = 0;
        std::uint8_t count = 0;
        EXPECT_EQ(data.eSetParam(number, value, &first, &count), eNL_OK) << number;
    }
    return data;
}

TEST(NLFrameConfig, FieldsFromTheChipParameters) {
    struct Case {
        Params p;
        std::uint32_t frame, status, additional, crc;
        std::uint64_t polynomial;
        bool ssiOption;
    };
    const Case cases[] = {
        // BiSS: status bits always, additional field with P77, CRC 6 or 16 bits.
        {{19, 12, 1, 0, 0, 0, 0, 0}, 45, 1, 6, 6, 0x43, false},
        {{19, 12, 0, 0, 0, 0, 0, 5}, 39, 1, 0, 6, 0x43, false},
        {{20, 0, 1, 1, 0, 0, 0, 0x2A}, 44, 1, 6, 16, 0x190D9, false},
        // The SSI option needs SSI: not in BiSS.
        {{19, 12, 0, 0, 1, 1, 0, 0}, 39, 1, 0, 6, 0x43, false},
        // SSI without extras: the data bits alone, start value still taken.
        {{13, 12, 1, 1, 1, 0, 1, 7}, 25, 0, 0, 0, 0, true},
        {{13, 12, 1, 1, 0, 0, 1, 0}, 25, 0, 0, 0, 0, false},
        // SSI with extras: as in BiSS.
        {{13, 12, 1, 0, 1, 1, 1, 0}, 39, 1, 6, 6, 0x43, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.p75 << "/" << c.p.p76 << " P82=" << c.p.p82);
        const BissConfiguration frame(chipWith(c.p));
        EXPECT_EQ(frame.getMultiturnLength(), c.p.p76);
        EXPECT_EQ(frame.getSingleturnLength(), c.p.p75);
        EXPECT_EQ(frame.getDataLength(), c.p.p75 + c.p.p76);
        EXPECT_EQ(frame.getErrorBitLength(), c.status);
        EXPECT_EQ(frame.getWarningBitLength(), c.status);
        EXPECT_EQ(frame.getAdditionalLength(), c.additional);
        EXPECT_EQ(frame.getCrcLength(), c.crc);
        EXPECT_EQ(frame.getFrameLength(), c.frame);
        EXPECT_EQ(frame.getCrcPolynomial(), c.polynomial);
        EXPECT_EQ(frame.getCrcStartValue(), c.p.p83);
        EXPECT_EQ(frame.getSsiOption(), c.ssiOption);
    }
}

TEST(NLFrameConfig, SensorFrameFieldsBelowTheCrc) {
    struct Case {
        Params p;
        std::uint64_t word;
        std::uint32_t mt, st, error, warning, additional;
    };
    // 45 bits: additional 0-5, warning 6, error 7, single-turn 8-26, multiturn 27-38, CRC 39-44.
    const std::uint64_t l45 = (std::uint64_t{0xABC} << 27) | (std::uint64_t{0x5A5A5} << 8) | (1u << 7) |
                              (0u << 6) | 0x2D | (std::uint64_t{0x3F} << 39);
    // 16-bit CRC, no additional field: warning 0, error 1, single-turn 2-21, CRC 22-37.
    const std::uint64_t crc16 = (std::uint64_t{0xFFFF} << 22) | (std::uint64_t{0xFFFFF} << 2) | 1u;
    const Case cases[] = {
        {{19, 12, 1, 0, 0, 0, 0, 0}, l45, 0xABC, 0x5A5A5, 1, 0, 0x2D},
        {{20, 0, 0, 1, 0, 0, 0, 0x2A}, crc16, 0, 0xFFFFF, 0, 1, 0},
        // Plain SSI: the data bits at the bottom of the word, nothing else.
        {{13, 12, 1, 1, 1, 0, 1, 0},
         (std::uint64_t{0x123} << 13) | 0x1ABC | (~std::uint64_t{0} << 25),
         0x123,
         0x1ABC,
         0,
         0,
         0},
        // A frame longer than 64 bits: what lies above bit 63 reads 0.
        {{30, 40, 1, 0, 0, 0, 0, 0}, ~std::uint64_t{0}, 0x03FFFFFF, 0x3FFFFFFF, 1, 1, 0x3F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word);
        const BissConfiguration configuration(chipWith(c.p));
        const BissSensorFrame frame(configuration, static_cast<std::uint32_t>(c.word >> 32),
                                    static_cast<std::uint32_t>(c.word));
        EXPECT_EQ(frame.getMultiturn(), c.mt);
        EXPECT_EQ(frame.getSingleturn(), c.st);
        EXPECT_EQ(frame.getErrorBit(), c.error);
        EXPECT_EQ(frame.getWarningBit(), c.warning);
        EXPECT_EQ(frame.getAdditional(), c.additional);
        EXPECT_EQ(frame.getSsiOption(), configuration.getSsiOption());
    }
}

}  // namespace
