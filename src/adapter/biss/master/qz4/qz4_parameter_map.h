// The QZ4 master chip's register fields: every field of its register map as a constant, the
// maps that pick a field by channel or index, and the list of all fields.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <vector>

#include "common/chip/parameter.h"
#include "common/chip/parameter_base.h"

namespace biss::master {

namespace qz4_fields {

using Area = chip::ParameterArea_base<std::uint8_t, std::uint8_t, 8u>;
using RegisterArea = chip::RegisterArea<std::uint8_t, std::uint8_t>;
using Field = chip::Parameter_base<std::uint8_t, unsigned long long, std::uint8_t, 8u, Area>;

/// Value bits valueHigh..valueLow on bits high..low of one register.
constexpr Area bits(unsigned reg, std::uint32_t high, std::uint32_t low, std::uint32_t valueHigh,
                    std::uint32_t valueLow) {
    Area area{};
    area.firstBit = valueHigh;
    area.lastBit = valueLow;
    area.registerAreaCount = 1;
    area.registerAreas[0] = RegisterArea{static_cast<std::uint8_t>(reg), high, low};
    return area;
}

/// Bits high..low of one register, holding value bits (width - 1)..0.
constexpr Area bits(unsigned reg, std::uint32_t high, std::uint32_t low) {
    return bits(reg, high, low, high - low, 0);
}

/// First configuration register of data channel n (1 to 8).
constexpr unsigned channel(unsigned n) {
    return 0xC0 + 4 * (n - 1);
}

/// Single-cycle data of channel n: eight registers, the most significant byte in the highest.
constexpr Area scdata(unsigned n) {
    Area area{};
    area.firstBit = 63;
    area.lastBit = 0;
    area.registerAreaCount = 8;
    for (unsigned i = 0; i < 8; ++i) {
        area.registerAreas[i] = RegisterArea{static_cast<std::uint8_t>(8 * (n - 1) + 7 - i), 7, 0};
    }
    return area;
}

/// CRC start value of channel n: high byte in C + 3, low byte in C + 2.
constexpr Area scrcstart(unsigned n) {
    Area area{};
    area.firstBit = 15;
    area.lastBit = 0;
    area.registerAreaCount = 2;
    area.registerAreas[0] = RegisterArea{static_cast<std::uint8_t>(channel(n) + 3), 7, 0};
    area.registerAreas[1] = RegisterArea{static_cast<std::uint8_t>(channel(n) + 2), 7, 0};
    return area;
}

/// Valid flag of channel n: bits 1, 3, 5, 7 of 0xF1 for channels 1 to 4, of 0xF2 for 5 to 8.
constexpr Area svalid(unsigned n) {
    const std::uint32_t bit = 2 * ((n - 1) % 4) + 1;
    return bits(n <= 4 ? 0xF1 : 0xF2, bit, bit);
}

}  // namespace qz4_fields

#define QZ4_FIELD(name, area) static constexpr qz4_fields::Field name{#name, 0, 0, area};
#define QZ4_RDATA(k) QZ4_FIELD(RDATA##k, qz4_fields::bits(0x7F + k, 7, 0))
#define QZ4_CHANNEL(n)                                                               \
    QZ4_FIELD(GRAYS##n, qz4_fields::bits(qz4_fields::channel(n), 7, 7))              \
    QZ4_FIELD(LSTOP##n, qz4_fields::bits(qz4_fields::channel(n), 7, 7))              \
    QZ4_FIELD(ENSCD##n, qz4_fields::bits(qz4_fields::channel(n), 6, 6))              \
    QZ4_FIELD(SCDLEN##n, qz4_fields::bits(qz4_fields::channel(n), 5, 0))             \
    QZ4_FIELD(SELCRCS##n, qz4_fields::bits(qz4_fields::channel(n) + 1, 7, 7))        \
    QZ4_FIELD(SCRCLEN##n, qz4_fields::bits(qz4_fields::channel(n) + 1, 6, 0))        \
    QZ4_FIELD(SCRCPOLY##n, qz4_fields::bits(qz4_fields::channel(n) + 1, 6, 0, 7, 1)) \
    QZ4_FIELD(SCRCSTART##n, qz4_fields::scrcstart(n))                                \
    QZ4_FIELD(SCDATA##n, qz4_fields::scdata(n))                                      \
    QZ4_FIELD(SVALID##n, qz4_fields::svalid(n))

/// The fields are constants, complete before any code runs; the maps and the list are built
/// when the library loads.
struct Qz4ParameterMap {
    using Parameter = chip::Parameter<std::uint8_t, unsigned long long, std::uint8_t>;
    using FieldMap = std::map<int, std::reference_wrapper<const Parameter>>;

    // Data channels 1 to 8: configuration, CRC, single-cycle data and valid flags.
    QZ4_CHANNEL(1)
    QZ4_CHANNEL(2)
    QZ4_CHANNEL(3)
    QZ4_CHANNEL(4)
    QZ4_CHANNEL(5)
    QZ4_CHANNEL(6)
    QZ4_CHANNEL(7)
    QZ4_CHANNEL(8)

    // Register data of a register access, and the slave identifier in its first register.
    QZ4_RDATA(1)
    QZ4_RDATA(2)
    QZ4_RDATA(3)
    QZ4_RDATA(4)
    QZ4_RDATA(5)
    QZ4_RDATA(6)
    QZ4_RDATA(7)
    QZ4_RDATA(8)
    QZ4_RDATA(9)
    QZ4_RDATA(10)
    QZ4_RDATA(11)
    QZ4_RDATA(12)
    QZ4_RDATA(13)
    QZ4_RDATA(14)
    QZ4_RDATA(15)
    QZ4_RDATA(16)
    QZ4_RDATA(17)
    QZ4_RDATA(18)
    QZ4_RDATA(19)
    QZ4_RDATA(20)
    QZ4_RDATA(21)
    QZ4_RDATA(22)
    QZ4_RDATA(23)
    QZ4_RDATA(24)
    QZ4_RDATA(25)
    QZ4_RDATA(26)
    QZ4_RDATA(27)
    QZ4_RDATA(28)
    QZ4_RDATA(29)
    QZ4_RDATA(30)
    QZ4_RDATA(31)
    QZ4_RDATA(32)
    QZ4_RDATA(33)
    QZ4_RDATA(34)
    QZ4_RDATA(35)
    QZ4_RDATA(36)
    QZ4_RDATA(37)
    QZ4_RDATA(38)
    QZ4_RDATA(39)
    QZ4_RDATA(40)
    QZ4_RDATA(41)
    QZ4_RDATA(42)
    QZ4_RDATA(43)
    QZ4_RDATA(44)
    QZ4_RDATA(45)
    QZ4_RDATA(46)
    QZ4_RDATA(47)
    QZ4_RDATA(48)
    QZ4_RDATA(49)
    QZ4_RDATA(50)
    QZ4_RDATA(51)
    QZ4_RDATA(52)
    QZ4_RDATA(53)
    QZ4_RDATA(54)
    QZ4_RDATA(55)
    QZ4_RDATA(56)
    QZ4_RDATA(57)
    QZ4_RDATA(58)
    QZ4_RDATA(59)
    QZ4_RDATA(60)
    QZ4_RDATA(61)
    QZ4_RDATA(62)
    QZ4_RDATA(63)
    QZ4_RDATA(64)
    QZ4_FIELD(IDS, qz4_fields::bits(0x80, 7, 0))

    // Control and status.
    QZ4_FIELD(WNR, qz4_fields::bits(0xE2, 7, 7))
    QZ4_FIELD(REGADR, qz4_fields::bits(0xE2, 6, 0))
    QZ4_FIELD(REGNUM, qz4_fields::bits(0xE3, 5, 0))
    QZ4_FIELD(CHSEL, qz4_fields::bits(0xE4, 1, 0, 2, 1))
    QZ4_FIELD(CTS, qz4_fields::bits(0xE5, 7, 7))
    QZ4_FIELD(REGVERS, qz4_fields::bits(0xE5, 6, 6))
    QZ4_FIELD(SLAVEID, qz4_fields::bits(0xE5, 5, 3))
    QZ4_FIELD(CMD, qz4_fields::bits(0xE5, 5, 4))
    QZ4_FIELD(IDA_TEST, qz4_fields::bits(0xE5, 3, 3))
    QZ4_FIELD(EN_MO, qz4_fields::bits(0xE5, 1, 1))
    QZ4_FIELD(HOLDCDM, qz4_fields::bits(0xE5, 0, 0))
    QZ4_FIELD(FREQR, qz4_fields::bits(0xE6, 7, 5))
    QZ4_FIELD(FREQS, qz4_fields::bits(0xE6, 4, 0))
    QZ4_FIELD(NOCRC, qz4_fields::bits(0xE7, 1, 1))
    QZ4_FIELD(SINGLEBANK, qz4_fields::bits(0xE7, 0, 0))
    QZ4_FIELD(FREQAGS, qz4_fields::bits(0xE8, 7, 0))
    QZ4_FIELD(MO_BUSY, qz4_fields::bits(0xE9, 7, 0))
    QZ4_FIELD(REVISION, qz4_fields::bits(0xEA, 7, 0))
    QZ4_FIELD(VERSION, qz4_fields::bits(0xEB, 7, 0))
    QZ4_FIELD(SLAVELOC5, qz4_fields::bits(0xEC, 4, 4))
    QZ4_FIELD(CFGCH2, qz4_fields::bits(0xED, 3, 2))
    QZ4_FIELD(CFGCH1, qz4_fields::bits(0xED, 1, 0))
    QZ4_FIELD(ACTnSENS, qz4_fields::bits(0xEF, 7, 0, 8, 1))
    QZ4_FIELD(nERR, qz4_fields::bits(0xF0, 7, 7))
    QZ4_FIELD(nAGSERR, qz4_fields::bits(0xF0, 6, 6))
    QZ4_FIELD(nDELAYERR, qz4_fields::bits(0xF0, 5, 5))
    QZ4_FIELD(nSCDERR, qz4_fields::bits(0xF0, 4, 4))
    QZ4_FIELD(nREGERR, qz4_fields::bits(0xF0, 3, 3))
    QZ4_FIELD(REGEND, qz4_fields::bits(0xF0, 2, 2))
    QZ4_FIELD(EOT, qz4_fields::bits(0xF0, 0, 0))
    QZ4_FIELD(CDMTIMEOUT, qz4_fields::bits(0xF3, 7, 7))
    QZ4_FIELD(CDSSEL, qz4_fields::bits(0xF3, 6, 6))
    QZ4_FIELD(REGBYTES, qz4_fields::bits(0xF3, 5, 0))
    QZ4_FIELD(BREAK, qz4_fields::bits(0xF4, 7, 7))
    QZ4_FIELD(HOLDBANK, qz4_fields::bits(0xF4, 6, 6))
    QZ4_FIELD(SWBANK, qz4_fields::bits(0xF4, 5, 5))
    QZ4_FIELD(INIT, qz4_fields::bits(0xF4, 4, 4))
    QZ4_FIELD(INSTR, qz4_fields::bits(0xF4, 3, 1))
    QZ4_FIELD(AGS, qz4_fields::bits(0xF4, 0, 0))
    QZ4_FIELD(MAVO, qz4_fields::bits(0xF5, 7, 7))
    QZ4_FIELD(MAFO, qz4_fields::bits(0xF5, 6, 6))
    QZ4_FIELD(MAVS, qz4_fields::bits(0xF5, 5, 5))
    QZ4_FIELD(MAFS, qz4_fields::bits(0xF5, 4, 4))
    QZ4_FIELD(CFGIF, qz4_fields::bits(0xF5, 3, 2))
    QZ4_FIELD(ENTEST, qz4_fields::bits(0xF5, 1, 1))
    QZ4_FIELD(CLKENI, qz4_fields::bits(0xF5, 0, 0))
    QZ4_FIELD(CDS2, qz4_fields::bits(0xF8, 3, 3))
    QZ4_FIELD(SL2, qz4_fields::bits(0xF8, 2, 2))
    QZ4_FIELD(CDS1, qz4_fields::bits(0xF8, 1, 1))
    QZ4_FIELD(SL1, qz4_fields::bits(0xF8, 0, 0))
    QZ4_FIELD(SWBANKFAILS, qz4_fields::bits(0xFB, 0, 0))

    // Fields by channel (1 to 8) or index (RDATA: 1 to 64).
    static const FieldMap SCDATA;
    static const FieldMap RDATA;
    static const FieldMap GRAYS;
    static const FieldMap LSTOP;
    static const FieldMap ENSCD;
    static const FieldMap SCDLEN;
    static const FieldMap SELCRCS;
    static const FieldMap SCRCLEN;
    static const FieldMap SCRCPOLY;
    static const FieldMap SCRCSTART;
    static const FieldMap SVALID;

    /// Every field: SCDATA1-8, IDS, RDATA1-64, the channel groups channel by channel, then the
    /// control and status fields register by register (SVALID1-8 after EOT).
    static const std::vector<const Parameter*> PARAMETERS;
};

#undef QZ4_CHANNEL
#undef QZ4_RDATA
#undef QZ4_FIELD

}  // namespace biss::master

namespace chip {

/// The field's label, ": (", its register addresses in decimal separated by ",", and ")".
/// In the fields' own namespace, so that argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& out,
                         const Parameter<std::uint8_t, unsigned long long, std::uint8_t>& field);

}  // namespace chip
