/*
 * Builds the lookup tables over the QZ4 register fields: maps that pick a field by channel or
 * index, and a list of all fields, plus the stream output of a field. The tables hold references
 * and pointers to the constants declared in the class and copy none of them. Keys start at 1, so
 * callers that count hardware channels from 0 add 1 before at(), which throws std::out_of_range
 * for a missing key. The tables are filled during dynamic initialization, so static initializers
 * in other source files must not rely on them.
 */
#include "adapter/biss/master/qz4/qz4_parameter_map.h"

namespace biss::master {

namespace {
using Q = Qz4ParameterMap;
}

// Built at load time, in this order, from the constant fields.
const Qz4ParameterMap::FieldMap Qz4ParameterMap::SCDATA{{1, Q::SCDATA1}, {2, Q::SCDATA2}, {3, Q::SCDATA3},
                                                        {4, Q::SCDATA4}, {5, Q::SCDATA5}, {6, Q::SCDATA6},
                                                        {7, Q::SCDATA7}, {8, Q::SCDATA8}};
// Entry k is register 0x7F + k, so the 64 entries run from 0x80 to 0xBF. The first shares its
// register with IDS.
const Qz4ParameterMap::FieldMap Qz4ParameterMap::RDATA{
    {1, Q::RDATA1},   {2, Q::RDATA2},   {3, Q::RDATA3},   {4, Q::RDATA4},   {5, Q::RDATA5},
    {6, Q::RDATA6},   {7, Q::RDATA7},   {8, Q::RDATA8},   {9, Q::RDATA9},   {10, Q::RDATA10},
    {11, Q::RDATA11}, {12, Q::RDATA12}, {13, Q::RDATA13}, {14, Q::RDATA14}, {15, Q::RDATA15},
    {16, Q::RDATA16}, {17, Q::RDATA17}, {18, Q::RDATA18}, {19, Q::RDATA19}, {20, Q::RDATA20},
    {21, Q::RDATA21}, {22, Q::RDATA22}, {23, Q::RDATA23}, {24, Q::RDATA24}, {25, Q::RDATA25},
    {26, Q::RDATA26}, {27, Q::RDATA27}, {28, Q::RDATA28}, {29, Q::RDATA29}, {30, Q::RDATA30},
    {31, Q::RDATA31}, {32, Q::RDATA32}, {33, Q::RDATA33}, {34, Q::RDATA34}, {35, Q::RDATA35},
    {36, Q::RDATA36}, {37, Q::RDATA37}, {38, Q::RDATA38}, {39, Q::RDATA39}, {40, Q::RDATA40},
    {41, Q::RDATA41}, {42, Q::RDATA42}, {43, Q::RDATA43}, {44, Q::RDATA44}, {45, Q::RDATA45},
    {46, Q::RDATA46}, {47, Q::RDATA47}, {48, Q::RDATA48}, {49, Q::RDATA49}, {50, Q::RDATA50},
    {51, Q::RDATA51}, {52, Q::RDATA52}, {53, Q::RDATA53}, {54, Q::RDATA54}, {55, Q::RDATA55},
    {56, Q::RDATA56}, {57, Q::RDATA57}, {58, Q::RDATA58}, {59, Q::RDATA59}, {60, Q::RDATA60},
    {61, Q::RDATA61}, {62, Q::RDATA62}, {63, Q::RDATA63}, {64, Q::RDATA64}};
// Channel n is configured in four registers from 0xC0 + 4 * (n - 1), so channel 3 starts at 0xC8.
// This field is bit 7 of the first one.
const Qz4ParameterMap::FieldMap Qz4ParameterMap::GRAYS{{1, Q::GRAYS1}, {2, Q::GRAYS2}, {3, Q::GRAYS3},
                                                       {4, Q::GRAYS4}, {5, Q::GRAYS5}, {6, Q::GRAYS6},
                                                       {7, Q::GRAYS7}, {8, Q::GRAYS8}};
// The same bits as GRAYS under a second name: setting one overwrites the other.
// Qz4::initPhysicalDataChannel writes both meanings through GRAYS.
const Qz4ParameterMap::FieldMap Qz4ParameterMap::LSTOP{{1, Q::LSTOP1}, {2, Q::LSTOP2}, {3, Q::LSTOP3},
                                                       {4, Q::LSTOP4}, {5, Q::LSTOP5}, {6, Q::LSTOP6},
                                                       {7, Q::LSTOP7}, {8, Q::LSTOP8}};
// Bit 6 of the channel's first register, next to GRAYS and SCDLEN. An enabled 20-bit channel
// without the top bit gives 0x40 + 19 = 0x53.
const Qz4ParameterMap::FieldMap Qz4ParameterMap::ENSCD{{1, Q::ENSCD1}, {2, Q::ENSCD2}, {3, Q::ENSCD3},
                                                       {4, Q::ENSCD4}, {5, Q::ENSCD5}, {6, Q::ENSCD6},
                                                       {7, Q::ENSCD7}, {8, Q::ENSCD8}};
// Six bits for the number of received bits less one, which limits a hardware channel to 64 bits.
const Qz4ParameterMap::FieldMap Qz4ParameterMap::SCDLEN{{1, Q::SCDLEN1}, {2, Q::SCDLEN2}, {3, Q::SCDLEN3},
                                                        {4, Q::SCDLEN4}, {5, Q::SCDLEN5}, {6, Q::SCDLEN6},
                                                        {7, Q::SCDLEN7}, {8, Q::SCDLEN8}};
// Bit 7 of the channel's second register. It tells how the other seven bits are meant: 1 for a
// polynomial (SCRCPOLY), 0 for a CRC length (SCRCLEN).
const Qz4ParameterMap::FieldMap Qz4ParameterMap::SELCRCS{{1, Q::SELCRCS1}, {2, Q::SELCRCS2}, {3, Q::SELCRCS3},
                                                         {4, Q::SELCRCS4}, {5, Q::SELCRCS5}, {6, Q::SELCRCS6},
                                                         {7, Q::SELCRCS7}, {8, Q::SELCRCS8}};
// Takes its value unshifted, so a 16-bit CRC is stored as 0x10.
const Qz4ParameterMap::FieldMap Qz4ParameterMap::SCRCLEN{{1, Q::SCRCLEN1}, {2, Q::SCRCLEN2}, {3, Q::SCRCLEN3},
                                                         {4, Q::SCRCLEN4}, {5, Q::SCRCLEN5}, {6, Q::SCRCLEN6},
                                                         {7, Q::SCRCLEN7}, {8, Q::SCRCLEN8}};
// Covers the same register bits as SCRCLEN but takes value bits 7 to 1: polynomial 0x43 is stored
// as 0x21 and its lowest term is dropped. Callers pass the polynomial unshifted.
const Qz4ParameterMap::FieldMap Qz4ParameterMap::SCRCPOLY{
    {1, Q::SCRCPOLY1}, {2, Q::SCRCPOLY2}, {3, Q::SCRCPOLY3}, {4, Q::SCRCPOLY4},
    {5, Q::SCRCPOLY5}, {6, Q::SCRCPOLY6}, {7, Q::SCRCPOLY7}, {8, Q::SCRCPOLY8}};
// Sixteen bits over two registers, the high byte in the higher one: for channel 1, start value
// 0x1234 puts 0x12 in 0xC3 and 0x34 in 0xC2.
const Qz4ParameterMap::FieldMap Qz4ParameterMap::SCRCSTART{
    {1, Q::SCRCSTART1}, {2, Q::SCRCSTART2}, {3, Q::SCRCSTART3}, {4, Q::SCRCSTART4},
    {5, Q::SCRCSTART5}, {6, Q::SCRCSTART6}, {7, Q::SCRCSTART7}, {8, Q::SCRCSTART8}};
// The flags are spread over two registers, four in each, on the odd bits: channel 6 is bit 3 of
// 0xF2. A read that needs channels 5 to 8 must therefore fetch 0xF2 as well as 0xF1.
const Qz4ParameterMap::FieldMap Qz4ParameterMap::SVALID{{1, Q::SVALID1}, {2, Q::SVALID2}, {3, Q::SVALID3},
                                                        {4, Q::SVALID4}, {5, Q::SVALID5}, {6, Q::SVALID6},
                                                        {7, Q::SVALID7}, {8, Q::SVALID8}};

// Kept by hand: a field added to the class does not appear here by itself. Fields in the list may
// overlap, such as SLAVEID with CMD and IDA_TEST in 0xE5, or GRAYS with LSTOP, so writing them one
// after another would let later ones overwrite earlier ones.
const std::vector<const Qz4ParameterMap::Parameter*> Qz4ParameterMap::PARAMETERS{
    &Q::SCDATA1,    &Q::SCDATA2,    &Q::SCDATA3,    &Q::SCDATA4,    &Q::SCDATA5,    &Q::SCDATA6,
    &Q::SCDATA7,    &Q::SCDATA8,    &Q::IDS,        &Q::RDATA1,     &Q::RDATA2,     &Q::RDATA3,
    &Q::RDATA4,     &Q::RDATA5,     &Q::RDATA6,     &Q::RDATA7,     &Q::RDATA8,     &Q::RDATA9,
    &Q::RDATA10,    &Q::RDATA11,    &Q::RDATA12,    &Q::RDATA13,    &Q::RDATA14,    &Q::RDATA15,
    &Q::RDATA16,    &Q::RDATA17,    &Q::RDATA18,    &Q::RDATA19,    &Q::RDATA20,    &Q::RDATA21,
    &Q::RDATA22,    &Q::RDATA23,    &Q::RDATA24,    &Q::RDATA25,    &Q::RDATA26,    &Q::RDATA27,
    &Q::RDATA28,    &Q::RDATA29,    &Q::RDATA30,    &Q::RDATA31,    &Q::RDATA32,    &Q::RDATA33,
    &Q::RDATA34,    &Q::RDATA35,    &Q::RDATA36,    &Q::RDATA37,    &Q::RDATA38,    &Q::RDATA39,
    &Q::RDATA40,    &Q::RDATA41,    &Q::RDATA42,    &Q::RDATA43,    &Q::RDATA44,    &Q::RDATA45,
    &Q::RDATA46,    &Q::RDATA47,    &Q::RDATA48,    &Q::RDATA49,    &Q::RDATA50,    &Q::RDATA51,
    &Q::RDATA52,    &Q::RDATA53,    &Q::RDATA54,    &Q::RDATA55,    &Q::RDATA56,    &Q::RDATA57,
    &Q::RDATA58,    &Q::RDATA59,    &Q::RDATA60,    &Q::RDATA61,    &Q::RDATA62,    &Q::RDATA63,
    &Q::RDATA64,    &Q::GRAYS1,     &Q::LSTOP1,     &Q::ENSCD1,     &Q::SCDLEN1,    &Q::SELCRCS1,
    &Q::SCRCLEN1,   &Q::SCRCPOLY1,  &Q::SCRCSTART1, &Q::GRAYS2,     &Q::LSTOP2,     &Q::ENSCD2,
    &Q::SCDLEN2,    &Q::SELCRCS2,   &Q::SCRCLEN2,   &Q::SCRCPOLY2,  &Q::SCRCSTART2, &Q::GRAYS3,
    &Q::LSTOP3,     &Q::ENSCD3,     &Q::SCDLEN3,    &Q::SELCRCS3,   &Q::SCRCLEN3,   &Q::SCRCPOLY3,
    &Q::SCRCSTART3, &Q::GRAYS4,     &Q::LSTOP4,     &Q::ENSCD4,     &Q::SCDLEN4,    &Q::SELCRCS4,
    &Q::SCRCLEN4,   &Q::SCRCPOLY4,  &Q::SCRCSTART4, &Q::GRAYS5,     &Q::LSTOP5,     &Q::ENSCD5,
    &Q::SCDLEN5,    &Q::SELCRCS5,   &Q::SCRCLEN5,   &Q::SCRCPOLY5,  &Q::SCRCSTART5, &Q::GRAYS6,
    &Q::LSTOP6,     &Q::ENSCD6,     &Q::SCDLEN6,    &Q::SELCRCS6,   &Q::SCRCLEN6,   &Q::SCRCPOLY6,
    &Q::SCRCSTART6, &Q::GRAYS7,     &Q::LSTOP7,     &Q::ENSCD7,     &Q::SCDLEN7,    &Q::SELCRCS7,
    &Q::SCRCLEN7,   &Q::SCRCPOLY7,  &Q::SCRCSTART7, &Q::GRAYS8,     &Q::LSTOP8,     &Q::ENSCD8,
    &Q::SCDLEN8,    &Q::SELCRCS8,   &Q::SCRCLEN8,   &Q::SCRCPOLY8,  &Q::SCRCSTART8, &Q::WNR,
    &Q::REGADR,     &Q::REGNUM,     &Q::CHSEL,      &Q::CTS,        &Q::REGVERS,    &Q::SLAVEID,
    &Q::CMD,        &Q::IDA_TEST,   &Q::EN_MO,      &Q::HOLDCDM,    &Q::FREQR,      &Q::FREQS,
    &Q::NOCRC,      &Q::SINGLEBANK, &Q::FREQAGS,    &Q::MO_BUSY,    &Q::REVISION,   &Q::VERSION,
    &Q::SLAVELOC5,  &Q::CFGCH2,     &Q::CFGCH1,     &Q::ACTnSENS,   &Q::nERR,       &Q::nAGSERR,
    &Q::nDELAYERR,  &Q::nSCDERR,    &Q::nREGERR,    &Q::REGEND,     &Q::EOT,        &Q::SVALID1,
    &Q::SVALID2,    &Q::SVALID3,    &Q::SVALID4,    &Q::SVALID5,    &Q::SVALID6,    &Q::SVALID7,
    &Q::SVALID8,    &Q::CDMTIMEOUT, &Q::CDSSEL,     &Q::REGBYTES,   &Q::BREAK,      &Q::HOLDBANK,
    &Q::SWBANK,     &Q::INIT,       &Q::INSTR,      &Q::AGS,        &Q::MAVO,       &Q::MAFO,
    &Q::MAVS,       &Q::MAFS,       &Q::CFGIF,      &Q::ENTEST,     &Q::CLKENI,     &Q::CDS2,
    &Q::SL2,        &Q::CDS1,       &Q::SL1,        &Q::SWBANKFAILS};

}  // namespace biss::master

namespace chip {

std::ostream& operator<<(std::ostream& out,
                         const Parameter<std::uint8_t, unsigned long long, std::uint8_t>& field) {
    out << field.getLabel() << ": (";
    const auto addresses = field.getRegisterAddresses();
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        // An 8-bit address would be printed as a character, hence the cast. SCDLEN1 in register
        // 0xC0 comes out as "SCDLEN1: (192)".
        out << (i == 0 ? "" : ",") << static_cast<unsigned>(addresses[i]);
    }
    return out << ")";
}

}  // namespace chip
