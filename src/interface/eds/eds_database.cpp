/*
 * Defines the table of EDS parameters, giving each a label, a bit length, the registers that hold
 * its bits, an id, a group and a profile. The helpers bytes and bit turn register addresses into
 * the Area list that the constructor hands to Parameter_dyn. Each constructor also enters its
 * object in the shared map, where DataBase::get finds it by id, so the map has to exist before the
 * first parameter. COMMON and BP13 use overlapping register numbers, which means that a register
 * number identifies a place only together with the profile.
 */
#include "interface/eds/eds_database.h"

#include <initializer_list>
#include <utility>

namespace biss::eds {

namespace {

using Area = DataBase::EdsParameter::Area;

// A field of whole bytes, the first byte holding the most significant bits.
std::vector<Area> bytes(std::initializer_list<std::uint8_t> registers) {
    // Value bits count from the least significant, so n registers cover bits 8n-1 down to 0. The
    // registers 0x0E and 0x0F give firstBit 15 and lastBit 0, with 0x0E supplying bits 15 to 8. At
    // least one register is required: with an empty list the unsigned subtraction would wrap and
    // firstBit would become 0xFFFFFFFF.
    Area area;
    area.firstBit = static_cast<std::uint32_t>(8 * registers.size() - 1);
    area.lastBit = 0;
    // The order of the list carries the byte order. A register area names only its register and
    // the bits inside it, here all of 7 to 0, so swapping two addresses in a definition swaps
    // those bytes of the value.
    for (std::uint8_t address : registers) {
        area.registerAreas.push_back({address, 7, 0});
    }
    return {std::move(area)};
}

// A one-bit field.
std::vector<Area> bit(std::uint8_t address, std::uint32_t bitIndex) {
    // Only the register side is filled in; firstBit and lastBit keep the values a new Area starts
    // with. High and low end name the same bit, so bit(0x16, 3) selects bit 3 of register 0x16
    // alone. The index has to lie in 0 to 7 because a register is one byte.
    Area area;
    area.registerAreas.push_back({address, bitIndex, bitIndex});
    return {std::move(area)};
}

}  // namespace

// The bit length is passed separately from the areas and is not compared with them here, so a
// definition must keep the two in step: 8 for each register listed, or 1 for a field made by bit.
DataBase::EdsParameter::EdsParameter(std::string label, std::uint32_t bitLength, std::vector<Area> areas,
                                     std::int64_t id, Group_t group, Profile_t profile)
    : Parameter_dyn(std::move(label), bitLength, std::move(areas)),
      id_(id),
      group_(group),
      profile_(profile) {
    // The map stores a reference, not a copy, so the object must stay at its address for as long
    // as lookups are made; the static definitions below do. If the id is already taken, emplace
    // changes nothing: a second parameter with id 5 would be constructed, yet get(5) would go on
    // returning the first.
    parameters.emplace(id, std::cref(*this));
}

// Throws std::out_of_range for an id that was not registered; the definitions below fill 0 to 96
// without a gap. Static initialisers in other source files should not rely on this call, because
// the language does not fix whether this table is built before they run.
const DataBase::EdsParameter& DataBase::get(std::int64_t id) {
    return parameters.at(id);
}

// Writes one line of text without a line end. A 16-bit parameter in registers 14 and 15 appears as
// its label followed by ": len = 16(14,15)" on a stream in its default decimal format.
std::ostream& operator<<(std::ostream& out, const DataBase::EdsParameter& parameter) {
    out << parameter.getLabel() << ": len = " << parameter.getBitLength() << "(";
    const char* separator = "";
    for (std::uint8_t address : parameter.getRegisterAddresses()) {
        // Without the cast the stream would treat the 8-bit address as a character and print, for
        // example, a control code instead of 14.
        out << separator << static_cast<unsigned>(address);
        separator = ",";
    }
    return out << ")";
}

// The map first, then the parameters in id order: each constructor registers itself. They are
// destroyed in the reverse order when the library unloads.
std::map<std::int64_t, std::reference_wrapper<const DataBase::EdsParameter>> DataBase::parameters;

// Ids 0 to 66 belong to the common part. Up to id 14 the id equals the first register address, but
// this is no general rule, so code should take addresses from the parameter and not compute them
// from its id.
const DataBase::EdsParameter DataBase::COMMON::EDS_VER("EDS_VER", 8, bytes({0x00}), 0, Structure, CommonPart);
const DataBase::EdsParameter DataBase::COMMON::EDS_LEN("EDS_LEN", 8, bytes({0x01}), 1, Structure, CommonPart);
const DataBase::EdsParameter DataBase::COMMON::USR_STA("USR_STA", 8, bytes({0x02}), 2, Structure, CommonPart);
const DataBase::EdsParameter DataBase::COMMON::USR_END("USR_END", 8, bytes({0x03}), 3, Structure, CommonPart);
const DataBase::EdsParameter DataBase::COMMON::TMA("TMA", 8, bytes({0x04}), 4, Timing, CommonPart);
const DataBase::EdsParameter DataBase::COMMON::TO_MIN("TO_MIN", 8, bytes({0x05}), 5, Timing, CommonPart);
const DataBase::EdsParameter DataBase::COMMON::TO_MAX("TO_MAX", 8, bytes({0x06}), 6, Timing, CommonPart);
const DataBase::EdsParameter DataBase::COMMON::TOS_MIN("TOS_MIN", 8, bytes({0x07}), 7, Timing, CommonPart);
const DataBase::EdsParameter DataBase::COMMON::TOS_MAX("TOS_MAX", 8, bytes({0x08}), 8, Timing, CommonPart);
const DataBase::EdsParameter DataBase::COMMON::TCLK_MIN("TCLK_MIN", 8, bytes({0x09}), 9, Timing, CommonPart);
const DataBase::EdsParameter DataBase::COMMON::TCLK_MAX("TCLK_MAX", 8, bytes({0x0A}), 10, Timing, CommonPart);
const DataBase::EdsParameter DataBase::COMMON::TCYC("TCYC", 8, bytes({0x0B}), 11, Timing, CommonPart);
const DataBase::EdsParameter DataBase::COMMON::TBUSY_S("TBUSY_S", 8, bytes({0x0C}), 12, Timing, CommonPart);
const DataBase::EdsParameter DataBase::COMMON::BUSY_S("BUSY_S", 8, bytes({0x0D}), 13, Timing, CommonPart);
// The only common parameter spanning two registers: 0x0E holds the high byte and 0x0F the low
// byte. It uses up two addresses but one id, which is why ids and addresses part from here on.
const DataBase::EdsParameter DataBase::COMMON::PON_DLY("PON_DLY", 16, bytes({0x0E, 0x0F}), 14, Timing,
                                                       CommonPart);
const DataBase::EdsParameter DataBase::COMMON::DC_NUM("DC_NUM", 8, bytes({0x10}), 15, DataChannels,
                                                      CommonPart);
const DataBase::EdsParameter DataBase::COMMON::SL_NUM("SL_NUM", 8, bytes({0x11}), 16, DataChannels,
                                                      CommonPart);
const DataBase::EdsParameter DataBase::COMMON::SL_OFF("SL_OFF", 8, bytes({0x12}), 17, DataChannels,
                                                      CommonPart);
// Starts eight blocks of equal layout, one for each number n from 1 to 8. Block n begins at
// register 0x14 + 4(n-1) and at id 18 + 6(n-1); BANK, DLEN, FORMAT and CPOLY take one register
// each in that order. For n = 3 this gives register 0x1C and id 30. Register 0x13, just before the
// first block, has no parameter.
const DataBase::EdsParameter DataBase::COMMON::BANK1("BANK1", 8, bytes({0x14}), 18, DataChannels, CommonPart);
const DataBase::EdsParameter DataBase::COMMON::DLEN1("DLEN1", 8, bytes({0x15}), 19, DataChannels, CommonPart);
// Three one-bit parameters share the FORMAT register, which is why a block has six ids for four
// registers. They sit in bits 3, 1 and 0; the other bits of the register have no parameter in this
// table.
const DataBase::EdsParameter DataBase::COMMON::FORMAT1_STOP("FORMAT1_STOP", 1, bit(0x16, 3), 20, DataChannels,
                                                            CommonPart);
const DataBase::EdsParameter DataBase::COMMON::FORMAT1_ALIGN("FORMAT1_ALIGN", 1, bit(0x16, 1), 21,
                                                             DataChannels, CommonPart);
const DataBase::EdsParameter DataBase::COMMON::FORMAT1_TYPE("FORMAT1_TYPE", 1, bit(0x16, 0), 22, DataChannels,
                                                            CommonPart);
const DataBase::EdsParameter DataBase::COMMON::CPOLY1("CPOLY1", 8, bytes({0x17}), 23, DataChannels,
                                                      CommonPart);
const DataBase::EdsParameter DataBase::COMMON::BANK2("BANK2", 8, bytes({0x18}), 24, DataChannels, CommonPart);
const DataBase::EdsParameter DataBase::COMMON::DLEN2("DLEN2", 8, bytes({0x19}), 25, DataChannels, CommonPart);
const DataBase::EdsParameter DataBase::COMMON::FORMAT2_STOP("FORMAT2_STOP", 1, bit(0x1A, 3), 26, DataChannels,
                                                            CommonPart);
const DataBase::EdsParameter DataBase::COMMON::FORMAT2_ALIGN("FORMAT2_ALIGN", 1, bit(0x1A, 1), 27,
                                                             DataChannels, CommonPart);
const DataBase::EdsParameter DataBase::COMMON::FORMAT2_TYPE("FORMAT2_TYPE", 1, bit(0x1A, 0), 28, DataChannels,
                                                            CommonPart);
const DataBase::EdsParameter DataBase::COMMON::CPOLY2("CPOLY2", 8, bytes({0x1B}), 29, DataChannels,
                                                      CommonPart);
const DataBase::EdsParameter DataBase::COMMON::BANK3("BANK3", 8, bytes({0x1C}), 30, DataChannels, CommonPart);
const DataBase::EdsParameter DataBase::COMMON::DLEN3("DLEN3", 8, bytes({0x1D}), 31, DataChannels, CommonPart);
const DataBase::EdsParameter DataBase::COMMON::FORMAT3_STOP("FORMAT3_STOP", 1, bit(0x1E, 3), 32, DataChannels,
                                                            CommonPart);
const DataBase::EdsParameter DataBase::COMMON::FORMAT3_ALIGN("FORMAT3_ALIGN", 1, bit(0x1E, 1), 33,
                                                             DataChannels, CommonPart);
const DataBase::EdsParameter DataBase::COMMON::FORMAT3_TYPE("FORMAT3_TYPE", 1, bit(0x1E, 0), 34, DataChannels,
                                                            CommonPart);
const DataBase::EdsParameter DataBase::COMMON::CPOLY3("CPOLY3", 8, bytes({0x1F}), 35, DataChannels,
                                                      CommonPart);
const DataBase::EdsParameter DataBase::COMMON::BANK4("BANK4", 8, bytes({0x20}), 36, DataChannels, CommonPart);
const DataBase::EdsParameter DataBase::COMMON::DLEN4("DLEN4", 8, bytes({0x21}), 37, DataChannels, CommonPart);
const DataBase::EdsParameter DataBase::COMMON::FORMAT4_STOP("FORMAT4_STOP", 1, bit(0x22, 3), 38, DataChannels,
                                                            CommonPart);
const DataBase::EdsParameter DataBase::COMMON::FORMAT4_ALIGN("FORMAT4_ALIGN", 1, bit(0x22, 1), 39,
                                                             DataChannels, CommonPart);
const DataBase::EdsParameter DataBase::COMMON::FORMAT4_TYPE("FORMAT4_TYPE", 1, bit(0x22, 0), 40, DataChannels,
                                                            CommonPart);
const DataBase::EdsParameter DataBase::COMMON::CPOLY4("CPOLY4", 8, bytes({0x23}), 41, DataChannels,
                                                      CommonPart);
const DataBase::EdsParameter DataBase::COMMON::BANK5("BANK5", 8, bytes({0x24}), 42, DataChannels, CommonPart);
const DataBase::EdsParameter DataBase::COMMON::DLEN5("DLEN5", 8, bytes({0x25}), 43, DataChannels, CommonPart);
const DataBase::EdsParameter DataBase::COMMON::FORMAT5_STOP("FORMAT5_STOP", 1, bit(0x26, 3), 44, DataChannels,
                                                            CommonPart);
const DataBase::EdsParameter DataBase::COMMON::FORMAT5_ALIGN("FORMAT5_ALIGN", 1, bit(0x26, 1), 45,
                                                             DataChannels, CommonPart);
const DataBase::EdsParameter DataBase::COMMON::FORMAT5_TYPE("FORMAT5_TYPE", 1, bit(0x26, 0), 46, DataChannels,
                                                            CommonPart);
const DataBase::EdsParameter DataBase::COMMON::CPOLY5("CPOLY5", 8, bytes({0x27}), 47, DataChannels,
                                                      CommonPart);
const DataBase::EdsParameter DataBase::COMMON::BANK6("BANK6", 8, bytes({0x28}), 48, DataChannels, CommonPart);
const DataBase::EdsParameter DataBase::COMMON::DLEN6("DLEN6", 8, bytes({0x29}), 49, DataChannels, CommonPart);
const DataBase::EdsParameter DataBase::COMMON::FORMAT6_STOP("FORMAT6_STOP", 1, bit(0x2A, 3), 50, DataChannels,
                                                            CommonPart);
const DataBase::EdsParameter DataBase::COMMON::FORMAT6_ALIGN("FORMAT6_ALIGN", 1, bit(0x2A, 1), 51,
                                                             DataChannels, CommonPart);
const DataBase::EdsParameter DataBase::COMMON::FORMAT6_TYPE("FORMAT6_TYPE", 1, bit(0x2A, 0), 52, DataChannels,
                                                            CommonPart);
const DataBase::EdsParameter DataBase::COMMON::CPOLY6("CPOLY6", 8, bytes({0x2B}), 53, DataChannels,
                                                      CommonPart);
const DataBase::EdsParameter DataBase::COMMON::BANK7("BANK7", 8, bytes({0x2C}), 54, DataChannels, CommonPart);
const DataBase::EdsParameter DataBase::COMMON::DLEN7("DLEN7", 8, bytes({0x2D}), 55, DataChannels, CommonPart);
const DataBase::EdsParameter DataBase::COMMON::FORMAT7_STOP("FORMAT7_STOP", 1, bit(0x2E, 3), 56, DataChannels,
                                                            CommonPart);
const DataBase::EdsParameter DataBase::COMMON::FORMAT7_ALIGN("FORMAT7_ALIGN", 1, bit(0x2E, 1), 57,
                                                             DataChannels, CommonPart);
const DataBase::EdsParameter DataBase::COMMON::FORMAT7_TYPE("FORMAT7_TYPE", 1, bit(0x2E, 0), 58, DataChannels,
                                                            CommonPart);
const DataBase::EdsParameter DataBase::COMMON::CPOLY7("CPOLY7", 8, bytes({0x2F}), 59, DataChannels,
                                                      CommonPart);
// The last block confirms the spacing: 0x14 + 4 * 7 = 0x30 and 18 + 6 * 7 = 60.
const DataBase::EdsParameter DataBase::COMMON::BANK8("BANK8", 8, bytes({0x30}), 60, DataChannels, CommonPart);
const DataBase::EdsParameter DataBase::COMMON::DLEN8("DLEN8", 8, bytes({0x31}), 61, DataChannels, CommonPart);
const DataBase::EdsParameter DataBase::COMMON::FORMAT8_STOP("FORMAT8_STOP", 1, bit(0x32, 3), 62, DataChannels,
                                                            CommonPart);
const DataBase::EdsParameter DataBase::COMMON::FORMAT8_ALIGN("FORMAT8_ALIGN", 1, bit(0x32, 1), 63,
                                                             DataChannels, CommonPart);
const DataBase::EdsParameter DataBase::COMMON::FORMAT8_TYPE("FORMAT8_TYPE", 1, bit(0x32, 0), 64, DataChannels,
                                                            CommonPart);
const DataBase::EdsParameter DataBase::COMMON::CPOLY8("CPOLY8", 8, bytes({0x33}), 65, DataChannels,
                                                      CommonPart);
// Follows directly on the last block, whose CPOLY8 is in 0x33, and closes the common part.
const DataBase::EdsParameter DataBase::COMMON::BC_OFF("BC_OFF", 8, bytes({0x34}), 66, DataChannels,
                                                      CommonPart);
// Register numbers start again at 0x00 while ids run on from 67, so BP_VER and EDS_VER name the
// same register number and differ by profile. The highest register used below is 0x39, which stays
// within the 64 bytes of one bank.
const DataBase::EdsParameter DataBase::BP13::BP_VER("BP_VER", 8, bytes({0x00}), 67, Structure, BpPart);
const DataBase::EdsParameter DataBase::BP13::BP_LEN("BP_LEN", 8, bytes({0x01}), 68, Structure, BpPart);
const DataBase::EdsParameter DataBase::BP13::BP_ID("BP_ID", 16, bytes({0x02, 0x03}), 69, Structure, BpPart);
const DataBase::EdsParameter DataBase::BP13::FB1("FB1", 8, bytes({0x04}), 70, Structure, BpPart);
const DataBase::EdsParameter DataBase::BP13::FB2("FB2", 8, bytes({0x05}), 71, Structure, BpPart);
const DataBase::EdsParameter DataBase::BP13::PON_PDL("PON_PDL", 8, bytes({0x06}), 72, Timing, BpPart);
// Register 0x07 is skipped. From here to FI_FMT each parameter has one register, and its address
// is the id minus 65: id 73 is at 0x08 and id 80 at 0x0F.
const DataBase::EdsParameter DataBase::BP13::EN_TYP("EN_TYP", 8, bytes({0x08}), 73, Structure, BpPart);
const DataBase::EdsParameter DataBase::BP13::POS_NUM("POS_NUM", 8, bytes({0x09}), 74, PositionCount, BpPart);
// In the three LEN and FMT pairs that start here the length is grouped under Structure and its
// format under PositionFormat, so selecting by a single group returns only half of each pair.
const DataBase::EdsParameter DataBase::BP13::MT_LEN("MT_LEN", 8, bytes({0x0A}), 75, Structure, BpPart);
const DataBase::EdsParameter DataBase::BP13::MT_FMT("MT_FMT", 8, bytes({0x0B}), 76, PositionFormat, BpPart);
const DataBase::EdsParameter DataBase::BP13::CO_LEN("CO_LEN", 8, bytes({0x0C}), 77, Structure, BpPart);
const DataBase::EdsParameter DataBase::BP13::CO_FMT("CO_FMT", 8, bytes({0x0D}), 78, PositionFormat, BpPart);
const DataBase::EdsParameter DataBase::BP13::FI_LEN("FI_LEN", 8, bytes({0x0E}), 79, Structure, BpPart);
const DataBase::EdsParameter DataBase::BP13::FI_FMT("FI_FMT", 8, bytes({0x0F}), 80, PositionFormat, BpPart);
// Five 32-bit parameters begin here, each on four registers with the most significant byte first.
// In MT_CNT, register 0x10 supplies bits 31 to 24 and 0x13 bits 7 to 0. Their first registers are
// four apart, ending with CSTART at 0x20.
const DataBase::EdsParameter DataBase::BP13::MT_CNT("MT_CNT", 32, bytes({0x10, 0x11, 0x12, 0x13}), 81,
                                                    PositionFormat, BpPart);
const DataBase::EdsParameter DataBase::BP13::SIP_CNT("SIP_CNT", 32, bytes({0x14, 0x15, 0x16, 0x17}), 82,
                                                     PositionFormat, BpPart);
const DataBase::EdsParameter DataBase::BP13::SIP_RES("SIP_RES", 32, bytes({0x18, 0x19, 0x1A, 0x1B}), 83,
                                                     PositionFormat, BpPart);
// Unlike the 8-bit CPOLY1 to CPOLY8 of the common part, this value is 32 bits wide, so the two
// kinds cannot be read with the same width.
const DataBase::EdsParameter DataBase::BP13::CPOLY("CPOLY", 32, bytes({0x1C, 0x1D, 0x1E, 0x1F}), 84,
                                                   Structure, BpPart);
const DataBase::EdsParameter DataBase::BP13::CSTART("CSTART", 32, bytes({0x20, 0x21, 0x22, 0x23}), 85,
                                                    Structure, BpPart);
// The rest of the table consists of 16-bit values, high byte first, beginning at 0x24 + 2(id -
// 86). For id 96 this gives 0x38, with the low byte in 0x39.
const DataBase::EdsParameter DataBase::BP13::ABS_ACU("ABS_ACU", 16, bytes({0x24, 0x25}), 86, PositionFormat,
                                                     BpPart);
const DataBase::EdsParameter DataBase::BP13::REL_ACU("REL_ACU", 16, bytes({0x26, 0x27}), 87, PositionFormat,
                                                     BpPart);
const DataBase::EdsParameter DataBase::BP13::SPD_ACU("SPD_ACU", 16, bytes({0x28, 0x29}), 88, PositionFormat,
                                                     BpPart);
const DataBase::EdsParameter DataBase::BP13::HYST("HYST", 16, bytes({0x2A, 0x2B}), 89, PositionFormat,
                                                  BpPart);
const DataBase::EdsParameter DataBase::BP13::SPD_MAX("SPD_MAX", 16, bytes({0x2C, 0x2D}), 90, MechanicalLimits,
                                                     BpPart);
const DataBase::EdsParameter DataBase::BP13::ACC_MAX("ACC_MAX", 16, bytes({0x2E, 0x2F}), 91, MechanicalLimits,
                                                     BpPart);
const DataBase::EdsParameter DataBase::BP13::TMP_MIN("TMP_MIN", 16, bytes({0x30, 0x31}), 92, MechanicalLimits,
                                                     BpPart);
// TMP_MAX is a macro of the standard header cstdio, and the preprocessor would replace a member of
// that name wherever the header is included. The underscore avoids this; the label is a string
// literal, which macros do not touch, and keeps the plain name.
const DataBase::EdsParameter DataBase::BP13::TMP_MAX_("TMP_MAX", 16, bytes({0x32, 0x33}), 93,
                                                      MechanicalLimits, BpPart);
const DataBase::EdsParameter DataBase::BP13::VLT_MIN("VLT_MIN", 16, bytes({0x34, 0x35}), 94, ElectricalLimits,
                                                     BpPart);
const DataBase::EdsParameter DataBase::BP13::VLT_MAX("VLT_MAX", 16, bytes({0x36, 0x37}), 95, ElectricalLimits,
                                                     BpPart);
const DataBase::EdsParameter DataBase::BP13::CUR_MAX("CUR_MAX", 16, bytes({0x38, 0x39}), 96, ElectricalLimits,
                                                     BpPart);

// Entry i refers to the BANK parameter of block i + 1, so entry 0 is BANK1 with id 18 and entry 7
// is BANK8 with id 60. The entries are non-owning pointers to the descriptions of these registers,
// not the values read from a device, and their order must follow the block numbers for the index
// to keep this meaning.
const std::vector<const DataBase::EdsParameter*> DataBase::bpAddresses = {
    &COMMON::BANK1, &COMMON::BANK2, &COMMON::BANK3, &COMMON::BANK4,
    &COMMON::BANK5, &COMMON::BANK6, &COMMON::BANK7, &COMMON::BANK8,
};

}  // namespace biss::eds
