/*
 * Lays out the chip's registers as constant field objects, each giving a label, a bit count and
 * the place of its value bits in the 8-bit registers. Constructing a field puts its address in one
 * shared list; a field given a registrar from add_to is also filed by reference in a map under a
 * number. Code can thus reach a field by name, by walking the list or, for numbered groups, by
 * key. Nothing here talks to the chip. A new field needs a declaration in the class and a
 * definition below the list and the maps.
 */
#include "adapter/biss/master/qz3/qz3_parameter_map.h"

#include <cassert>
#include <utility>

namespace biss::master {

Qz3ParameterMap::Parameter::Parameter(std::string&& label, unsigned int bitLength, std::vector<Area>&& areas)
    : chip::Parameter_dyn<unsigned char, unsigned long long, unsigned char>(std::move(label), bitLength,
                                                                            std::move(areas)) {
    // The list keeps the bare address and the destructor does not remove it, so a Parameter has to
    // live as long as the list does, as the static fields do.
    parameters.push_back(this);
}

// Delegating runs the other constructor to its end first, so the field is fully built and already
// listed when the registrar sees it. The registrar must hold a callable: calling an empty
// std::function throws, and during static initialisation that ends the program.
Qz3ParameterMap::Parameter::Parameter(std::string&& label, unsigned int bitLength, std::vector<Area>&& areas,
                                      const std::function<void(Parameter*)>& registrar)
    : Parameter(std::move(label), bitLength, std::move(areas)) {
    registrar(this);
}

// The returned callable keeps only the map's address and the key, so the map has to exist by the
// time the callable runs, not just when it is made.
std::function<void(Qz3ParameterMap::Parameter*)> add_to(Qz3ParameterMap::FieldMap* map, int key) {
    return [map, key](Qz3ParameterMap::Parameter* parameter) {
        // The map stores a reference to the field itself, which cannot be copied. The emplace
        // stands outside the assert so that it still runs when NDEBUG removes the check; for a key
        // already present it leaves the first entry in place and returns false.
        const bool succeeded = map->emplace(key, *parameter).second;
        assert(succeeded);
        (void)succeeded;
    };
}

// For SDLEN1, at register 0xC0, this gives "SDLEN1: len = 6(192)".
std::ostream& operator<<(std::ostream& out, const Qz3ParameterMap::Parameter& parameter) {
    out << parameter.getLabel() << ": "
        << "len = " << parameter.getBitLength() << "(";
    // Puts a comma before each address but the first, so an empty address list prints as "()".
    bool first = true;
    for (const unsigned char address : parameter.getRegisterAddresses()) {
        // Without the cast the stream would print an unsigned char as a character; 0x80 has to
        // come out as 128.
        out << (first ? "" : ",") << static_cast<unsigned>(address);
        first = false;
    }
    return out << ")";
}

// Built in this order when the library loads (one translation unit, declaration order): the
// list, the maps, then the fields, each of which files itself in the list and its map.
using P = Qz3ParameterMap::Parameter;

// C++ fixes no order between translation units, so a static initialiser elsewhere must not count
// on this list or the maps being filled yet.
std::vector<const P*> Qz3ParameterMap::parameters;
Qz3ParameterMap::FieldMap Qz3ParameterMap::_scdata;
Qz3ParameterMap::FieldMap Qz3ParameterMap::_svalid;
Qz3ParameterMap::FieldMap Qz3ParameterMap::_act_n_sens;
Qz3ParameterMap::FieldMap Qz3ParameterMap::_ensens;
Qz3ParameterMap::FieldMap Qz3ParameterMap::_sdlen;
Qz3ParameterMap::FieldMap Qz3ParameterMap::_invcrcs;
Qz3ParameterMap::FieldMap Qz3ParameterMap::_senscrcpoly;
Qz3ParameterMap::FieldMap Qz3ParameterMap::_gray;
Qz3ParameterMap::FieldMap Qz3ParameterMap::_rdata;

// An area reads: highest and lowest value bit, then the registers holding them, each with its
// address and its highest and lowest register bit. Registers are listed from the most significant
// byte down, so value bits 63 to 56 sit in 0x07 and bits 7 to 0 in 0x00.
const P Qz3ParameterMap::SCDATA1{"SCDATA1",
                                 64,
                                 {{63,
                                   0,
                                   {{0x07, 7, 0},
                                    {0x06, 7, 0},
                                    {0x05, 7, 0},
                                    {0x04, 7, 0},
                                    {0x03, 7, 0},
                                    {0x02, 7, 0},
                                    {0x01, 7, 0},
                                    {0x00, 7, 0}}}},
                                 add_to(&_scdata, 1)};
// Each channel takes eight registers, so channel n starts at 8 * (n - 1): 0x08 here and 0x10 for
// channel 3.
const P Qz3ParameterMap::SCDATA2{"SCDATA2",
                                 64,
                                 {{63,
                                   0,
                                   {{0x0F, 7, 0},
                                    {0x0E, 7, 0},
                                    {0x0D, 7, 0},
                                    {0x0C, 7, 0},
                                    {0x0B, 7, 0},
                                    {0x0A, 7, 0},
                                    {0x09, 7, 0},
                                    {0x08, 7, 0}}}},
                                 add_to(&_scdata, 2)};
const P Qz3ParameterMap::SCDATA3{"SCDATA3",
                                 64,
                                 {{63,
                                   0,
                                   {{0x17, 7, 0},
                                    {0x16, 7, 0},
                                    {0x15, 7, 0},
                                    {0x14, 7, 0},
                                    {0x13, 7, 0},
                                    {0x12, 7, 0},
                                    {0x11, 7, 0},
                                    {0x10, 7, 0}}}},
                                 add_to(&_scdata, 3)};
// Covers the same eight bits of register 0x80 as RDATA1, so setting one in a register image
// overwrites the other.
const P Qz3ParameterMap::IDS{"IDS", 8, {{7, 0, {{0x80, 7, 0}}}}};
// RDATAn sits at 0x80 + n - 1, for example RDATA17 at 0x90 and RDATA32 at 0x9F. Name, address and
// key have to move together.
const P Qz3ParameterMap::RDATA1{"RDATA1", 8, {{7, 0, {{0x80, 7, 0}}}}, add_to(&_rdata, 1)};
const P Qz3ParameterMap::RDATA2{"RDATA2", 8, {{7, 0, {{0x81, 7, 0}}}}, add_to(&_rdata, 2)};
const P Qz3ParameterMap::RDATA3{"RDATA3", 8, {{7, 0, {{0x82, 7, 0}}}}, add_to(&_rdata, 3)};
const P Qz3ParameterMap::RDATA4{"RDATA4", 8, {{7, 0, {{0x83, 7, 0}}}}, add_to(&_rdata, 4)};
const P Qz3ParameterMap::RDATA5{"RDATA5", 8, {{7, 0, {{0x84, 7, 0}}}}, add_to(&_rdata, 5)};
const P Qz3ParameterMap::RDATA6{"RDATA6", 8, {{7, 0, {{0x85, 7, 0}}}}, add_to(&_rdata, 6)};
const P Qz3ParameterMap::RDATA7{"RDATA7", 8, {{7, 0, {{0x86, 7, 0}}}}, add_to(&_rdata, 7)};
const P Qz3ParameterMap::RDATA8{"RDATA8", 8, {{7, 0, {{0x87, 7, 0}}}}, add_to(&_rdata, 8)};
const P Qz3ParameterMap::RDATA9{"RDATA9", 8, {{7, 0, {{0x88, 7, 0}}}}, add_to(&_rdata, 9)};
const P Qz3ParameterMap::RDATA10{"RDATA10", 8, {{7, 0, {{0x89, 7, 0}}}}, add_to(&_rdata, 10)};
const P Qz3ParameterMap::RDATA11{"RDATA11", 8, {{7, 0, {{0x8A, 7, 0}}}}, add_to(&_rdata, 11)};
const P Qz3ParameterMap::RDATA12{"RDATA12", 8, {{7, 0, {{0x8B, 7, 0}}}}, add_to(&_rdata, 12)};
const P Qz3ParameterMap::RDATA13{"RDATA13", 8, {{7, 0, {{0x8C, 7, 0}}}}, add_to(&_rdata, 13)};
const P Qz3ParameterMap::RDATA14{"RDATA14", 8, {{7, 0, {{0x8D, 7, 0}}}}, add_to(&_rdata, 14)};
const P Qz3ParameterMap::RDATA15{"RDATA15", 8, {{7, 0, {{0x8E, 7, 0}}}}, add_to(&_rdata, 15)};
const P Qz3ParameterMap::RDATA16{"RDATA16", 8, {{7, 0, {{0x8F, 7, 0}}}}, add_to(&_rdata, 16)};
const P Qz3ParameterMap::RDATA17{"RDATA17", 8, {{7, 0, {{0x90, 7, 0}}}}, add_to(&_rdata, 17)};
const P Qz3ParameterMap::RDATA18{"RDATA18", 8, {{7, 0, {{0x91, 7, 0}}}}, add_to(&_rdata, 18)};
const P Qz3ParameterMap::RDATA19{"RDATA19", 8, {{7, 0, {{0x92, 7, 0}}}}, add_to(&_rdata, 19)};
const P Qz3ParameterMap::RDATA20{"RDATA20", 8, {{7, 0, {{0x93, 7, 0}}}}, add_to(&_rdata, 20)};
const P Qz3ParameterMap::RDATA21{"RDATA21", 8, {{7, 0, {{0x94, 7, 0}}}}, add_to(&_rdata, 21)};
const P Qz3ParameterMap::RDATA22{"RDATA22", 8, {{7, 0, {{0x95, 7, 0}}}}, add_to(&_rdata, 22)};
const P Qz3ParameterMap::RDATA23{"RDATA23", 8, {{7, 0, {{0x96, 7, 0}}}}, add_to(&_rdata, 23)};
const P Qz3ParameterMap::RDATA24{"RDATA24", 8, {{7, 0, {{0x97, 7, 0}}}}, add_to(&_rdata, 24)};
const P Qz3ParameterMap::RDATA25{"RDATA25", 8, {{7, 0, {{0x98, 7, 0}}}}, add_to(&_rdata, 25)};
const P Qz3ParameterMap::RDATA26{"RDATA26", 8, {{7, 0, {{0x99, 7, 0}}}}, add_to(&_rdata, 26)};
const P Qz3ParameterMap::RDATA27{"RDATA27", 8, {{7, 0, {{0x9A, 7, 0}}}}, add_to(&_rdata, 27)};
const P Qz3ParameterMap::RDATA28{"RDATA28", 8, {{7, 0, {{0x9B, 7, 0}}}}, add_to(&_rdata, 28)};
const P Qz3ParameterMap::RDATA29{"RDATA29", 8, {{7, 0, {{0x9C, 7, 0}}}}, add_to(&_rdata, 29)};
const P Qz3ParameterMap::RDATA30{"RDATA30", 8, {{7, 0, {{0x9D, 7, 0}}}}, add_to(&_rdata, 30)};
const P Qz3ParameterMap::RDATA31{"RDATA31", 8, {{7, 0, {{0x9E, 7, 0}}}}, add_to(&_rdata, 31)};
const P Qz3ParameterMap::RDATA32{"RDATA32", 8, {{7, 0, {{0x9F, 7, 0}}}}, add_to(&_rdata, 32)};
// The settings of channel n start at 0xC0 + 4 * (n - 1), so channel 3 begins at 0xC8. The first
// register is shared by ACTnSENS in bit 7, ENSENS in bit 6 and SDLEN in bits 5 to 0.
const P Qz3ParameterMap::ACTnSENS1{"ACTnSENS1", 1, {{0, 0, {{0xC0, 7, 7}}}}, add_to(&_act_n_sens, 1)};
const P Qz3ParameterMap::ENSENS1{"ENSENS1", 1, {{0, 0, {{0xC0, 6, 6}}}}, add_to(&_ensens, 1)};
const P Qz3ParameterMap::SDLEN1{"SDLEN1", 6, {{5, 0, {{0xC0, 5, 0}}}}, add_to(&_sdlen, 1)};
const P Qz3ParameterMap::INVCRCS1{"INVCRCS1", 1, {{0, 0, {{0xC1, 7, 7}}}}, add_to(&_invcrcs, 1)};
// Value bits 7 to 1 go to register bits 6 to 0, so the value is shifted right by one and its bit 0
// has no place in the register. The polynomial 0x43 is stored as 0x21. The length of 7 counts
// stored bits, not the highest bit number.
const P Qz3ParameterMap::SENSCRCPOLY1{"SENSCRCPOLY1", 7, {{7, 1, {{0xC1, 6, 0}}}}, add_to(&_senscrcpoly, 1)};
const P Qz3ParameterMap::GRAY1{"GRAY1", 1, {{0, 0, {{0xC2, 7, 7}}}}, add_to(&_gray, 1)};
const P Qz3ParameterMap::ACTnSENS2{"ACTnSENS2", 1, {{0, 0, {{0xC4, 7, 7}}}}, add_to(&_act_n_sens, 2)};
const P Qz3ParameterMap::ENSENS2{"ENSENS2", 1, {{0, 0, {{0xC4, 6, 6}}}}, add_to(&_ensens, 2)};
const P Qz3ParameterMap::SDLEN2{"SDLEN2", 6, {{5, 0, {{0xC4, 5, 0}}}}, add_to(&_sdlen, 2)};
const P Qz3ParameterMap::INVCRCS2{"INVCRCS2", 1, {{0, 0, {{0xC5, 7, 7}}}}, add_to(&_invcrcs, 2)};
const P Qz3ParameterMap::SENSCRCPOLY2{"SENSCRCPOLY2", 7, {{7, 1, {{0xC5, 6, 0}}}}, add_to(&_senscrcpoly, 2)};
const P Qz3ParameterMap::GRAY2{"GRAY2", 1, {{0, 0, {{0xC6, 7, 7}}}}, add_to(&_gray, 2)};
const P Qz3ParameterMap::ACTnSENS3{"ACTnSENS3", 1, {{0, 0, {{0xC8, 7, 7}}}}, add_to(&_act_n_sens, 3)};
const P Qz3ParameterMap::ENSENS3{"ENSENS3", 1, {{0, 0, {{0xC8, 6, 6}}}}, add_to(&_ensens, 3)};
const P Qz3ParameterMap::SDLEN3{"SDLEN3", 6, {{5, 0, {{0xC8, 5, 0}}}}, add_to(&_sdlen, 3)};
const P Qz3ParameterMap::INVCRCS3{"INVCRCS3", 1, {{0, 0, {{0xC9, 7, 7}}}}, add_to(&_invcrcs, 3)};
const P Qz3ParameterMap::SENSCRCPOLY3{"SENSCRCPOLY3", 7, {{7, 1, {{0xC9, 6, 0}}}}, add_to(&_senscrcpoly, 3)};
const P Qz3ParameterMap::GRAY3{"GRAY3", 1, {{0, 0, {{0xCA, 7, 7}}}}, add_to(&_gray, 3)};
// Shares 0xE2 with REGADR, which has the lower seven bits and so a range of 0 to 127. WNR = 1 with
// REGADR = 0x12 makes the byte 0x92.
const P Qz3ParameterMap::WNR{"WNR", 1, {{0, 0, {{0xE2, 7, 7}}}}};
const P Qz3ParameterMap::REGADR{"REGADR", 7, {{6, 0, {{0xE2, 6, 0}}}}};
const P Qz3ParameterMap::REGNUM{"REGNUM", 5, {{4, 0, {{0xE3, 4, 0}}}}};
const P Qz3ParameterMap::REGVERS{"REGVERS", 1, {{0, 0, {{0xE5, 6, 6}}}}};
// Sits in the middle of its register: a value of 5 appears there as 5 << 3 = 0x28.
const P Qz3ParameterMap::SLAVEID{"SLAVEID", 3, {{2, 0, {{0xE5, 5, 3}}}}};
// FREQR and FREQS fill one byte together: FREQR = 2 and FREQS = 4 give (2 << 5) | 4 = 0x44.
const P Qz3ParameterMap::FREQR{"FREQR", 3, {{2, 0, {{0xE6, 7, 5}}}}};
const P Qz3ParameterMap::FREQS{"FREQS", 5, {{4, 0, {{0xE6, 4, 0}}}}};
const P Qz3ParameterMap::FREQAGS{"FREQAGS", 8, {{7, 0, {{0xE8, 7, 0}}}}};
const P Qz3ParameterMap::REVISION{"REVISION", 8, {{7, 0, {{0xEA, 7, 0}}}}};
const P Qz3ParameterMap::VERSION{"VERSION", 8, {{7, 0, {{0xEB, 7, 0}}}}};
// Despite the 1 at the end of their names, SELSSI1 and BISSMOD1 are not filed in a channel map;
// the same holds for REG1 and SL1 below.
const P Qz3ParameterMap::SELSSI1{"SELSSI1", 1, {{0, 0, {{0xED, 1, 1}}}}};
const P Qz3ParameterMap::BISSMOD1{"BISSMOD1", 1, {{0, 0, {{0xED, 0, 0}}}}};
// No field covers bits 5 and 1 of 0xF0, so the whole byte cannot be rebuilt from its fields.
const P Qz3ParameterMap::nERR{"nERR", 1, {{0, 0, {{0xF0, 7, 7}}}}};
const P Qz3ParameterMap::nWDERR{"nWDERR", 1, {{0, 0, {{0xF0, 6, 6}}}}};
const P Qz3ParameterMap::nSENSERR{"nSENSERR", 1, {{0, 0, {{0xF0, 4, 4}}}}};
const P Qz3ParameterMap::nREGERR{"nREGERR", 1, {{0, 0, {{0xF0, 3, 3}}}}};
const P Qz3ParameterMap::REGEND{"REGEND", 1, {{0, 0, {{0xF0, 2, 2}}}}};
const P Qz3ParameterMap::EOT{"EOT", 1, {{0, 0, {{0xF0, 0, 0}}}}};
// Channel n uses bit 2 * n - 1, which gives 5, 3 and 1. Channel 3 comes first to keep the list in
// descending bit order; the map sorts by key, so walking _svalid still yields 1, 2, 3.
const P Qz3ParameterMap::SVALID3{"SVALID3", 1, {{0, 0, {{0xF1, 5, 5}}}}, add_to(&_svalid, 3)};
const P Qz3ParameterMap::SVALID2{"SVALID2", 1, {{0, 0, {{0xF1, 3, 3}}}}, add_to(&_svalid, 2)};
const P Qz3ParameterMap::SVALID1{"SVALID1", 1, {{0, 0, {{0xF1, 1, 1}}}}, add_to(&_svalid, 1)};
const P Qz3ParameterMap::CDMTIMEOUT{"CDMTIMEOUT", 1, {{0, 0, {{0xF3, 7, 7}}}}};
const P Qz3ParameterMap::REG{"REG", 1, {{0, 0, {{0xF3, 6, 6}}}}};
const P Qz3ParameterMap::REGBYTES{"REGBYTES", 5, {{4, 0, {{0xF3, 4, 0}}}}};
// Eight one-bit fields fill 0xF4, so writing the register sets all of them at once. REGCMD and AGS
// together make 0x09.
const P Qz3ParameterMap::BREAK{"BREAK", 1, {{0, 0, {{0xF4, 7, 7}}}}};
const P Qz3ParameterMap::UCREADSENS{"UCREADSENS", 1, {{0, 0, {{0xF4, 6, 6}}}}};
const P Qz3ParameterMap::SWRAMBANK{"SWRAMBANK", 1, {{0, 0, {{0xF4, 5, 5}}}}};
const P Qz3ParameterMap::INIT{"INIT", 1, {{0, 0, {{0xF4, 4, 4}}}}};
const P Qz3ParameterMap::REGCMD{"REGCMD", 1, {{0, 0, {{0xF4, 3, 3}}}}};
// The numbering runs against the bit order here: GETSENS0 is bit 2 and GETSENS1 is bit 1.
const P Qz3ParameterMap::GETSENS0{"GETSENS0", 1, {{0, 0, {{0xF4, 2, 2}}}}};
const P Qz3ParameterMap::GETSENS1{"GETSENS1", 1, {{0, 0, {{0xF4, 1, 1}}}}};
const P Qz3ParameterMap::AGS{"AGS", 1, {{0, 0, {{0xF4, 0, 0}}}}};
const P Qz3ParameterMap::MAVS{"MAVS", 1, {{0, 0, {{0xF5, 5, 5}}}}};
const P Qz3ParameterMap::MAFS{"MAFS", 1, {{0, 0, {{0xF5, 4, 4}}}}};
const P Qz3ParameterMap::IDDQ{"IDDQ", 1, {{0, 0, {{0xF5, 2, 2}}}}};
const P Qz3ParameterMap::IFTEST{"IFTEST", 1, {{0, 0, {{0xF5, 1, 1}}}}};
const P Qz3ParameterMap::CLKENI{"CLKENI", 1, {{0, 0, {{0xF5, 0, 0}}}}};
// A separate bit from REG, which is bit 6 of 0xF3.
const P Qz3ParameterMap::REG1{"REG1", 1, {{0, 0, {{0xF8, 1, 1}}}}};
const P Qz3ParameterMap::SL1{"SL1", 1, {{0, 0, {{0xF8, 0, 0}}}}};

}  // namespace biss::master
