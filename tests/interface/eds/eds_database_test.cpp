/*
 * Checks the EDS parameter definitions against a hand-written table, then checks that connector
 * writes through those definitions reach the intended bytes. The table drives two tests: one
 * compares each definition's identity and attributes, the other fills each field with ones and
 * compares both parts with an independently built image. Register numbers in the table are
 * relative to the parameter's own part, so flat register reads of BP fields add 64. A change to a
 * parameter's position, width or id therefore has to be made in the table and, where the covered
 * bytes change, in the expected image too.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/vt_exception.h"
#include "interface/eds/eds_database.h"
#include "interface/eds/simple_eds_connector.h"

namespace {

using biss::eds::SimpleEDSconnector;
using DB = biss::eds::DataBase;

// One expected row of the parameter table. The width and registers are not separate members; they
// are checked through the printed form in text.
struct Entry {
    // Address of the named definition itself, so lookup by id can be tested for returning that
    // very object.
    const DB::EdsParameter* parameter;
    // Also the row's position: ids run from 0 to 96 without gaps, continuing from the common part
    // into the BP part at 67.
    std::int64_t id;
    // Label, width in bits and, in brackets, the registers in decimal. PON_DLY, for instance, is
    // 16 bits wide in registers 14 and 15.
    const char* text;
    // Compared as the plain number behind the group enumeration, so renumbering that enumeration
    // breaks the rows.
    unsigned group;
    // 0 for the rows of the common part, 1 for those of the BP part.
    unsigned profile;
};

// The whole table: scoped name, id, text form (label, width, registers), group and part.
const Entry table[] = {
    {&DB::COMMON::EDS_VER, 0, "EDS_VER: len = 8(0)", 0, 0},
    {&DB::COMMON::EDS_LEN, 1, "EDS_LEN: len = 8(1)", 0, 0},
    {&DB::COMMON::USR_STA, 2, "USR_STA: len = 8(2)", 0, 0},
    {&DB::COMMON::USR_END, 3, "USR_END: len = 8(3)", 0, 0},
    {&DB::COMMON::TMA, 4, "TMA: len = 8(4)", 1, 0},
    {&DB::COMMON::TO_MIN, 5, "TO_MIN: len = 8(5)", 1, 0},
    {&DB::COMMON::TO_MAX, 6, "TO_MAX: len = 8(6)", 1, 0},
    {&DB::COMMON::TOS_MIN, 7, "TOS_MIN: len = 8(7)", 1, 0},
    {&DB::COMMON::TOS_MAX, 8, "TOS_MAX: len = 8(8)", 1, 0},
    {&DB::COMMON::TCLK_MIN, 9, "TCLK_MIN: len = 8(9)", 1, 0},
    {&DB::COMMON::TCLK_MAX, 10, "TCLK_MAX: len = 8(10)", 1, 0},
    {&DB::COMMON::TCYC, 11, "TCYC: len = 8(11)", 1, 0},
    {&DB::COMMON::TBUSY_S, 12, "TBUSY_S: len = 8(12)", 1, 0},
    {&DB::COMMON::BUSY_S, 13, "BUSY_S: len = 8(13)", 1, 0},
    {&DB::COMMON::PON_DLY, 14, "PON_DLY: len = 16(14,15)", 1, 0},
    {&DB::COMMON::DC_NUM, 15, "DC_NUM: len = 8(16)", 2, 0},
    {&DB::COMMON::SL_NUM, 16, "SL_NUM: len = 8(17)", 2, 0},
    {&DB::COMMON::SL_OFF, 17, "SL_OFF: len = 8(18)", 2, 0},
    {&DB::COMMON::BANK1, 18, "BANK1: len = 8(20)", 2, 0},
    {&DB::COMMON::DLEN1, 19, "DLEN1: len = 8(21)", 2, 0},
    {&DB::COMMON::FORMAT1_STOP, 20, "FORMAT1_STOP: len = 1(22)", 2, 0},
    {&DB::COMMON::FORMAT1_ALIGN, 21, "FORMAT1_ALIGN: len = 1(22)", 2, 0},
    {&DB::COMMON::FORMAT1_TYPE, 22, "FORMAT1_TYPE: len = 1(22)", 2, 0},
    {&DB::COMMON::CPOLY1, 23, "CPOLY1: len = 8(23)", 2, 0},
    {&DB::COMMON::BANK2, 24, "BANK2: len = 8(24)", 2, 0},
    {&DB::COMMON::DLEN2, 25, "DLEN2: len = 8(25)", 2, 0},
    {&DB::COMMON::FORMAT2_STOP, 26, "FORMAT2_STOP: len = 1(26)", 2, 0},
    {&DB::COMMON::FORMAT2_ALIGN, 27, "FORMAT2_ALIGN: len = 1(26)", 2, 0},
    {&DB::COMMON::FORMAT2_TYPE, 28, "FORMAT2_TYPE: len = 1(26)", 2, 0},
    {&DB::COMMON::CPOLY2, 29, "CPOLY2: len = 8(27)", 2, 0},
    {&DB::COMMON::BANK3, 30, "BANK3: len = 8(28)", 2, 0},
    {&DB::COMMON::DLEN3, 31, "DLEN3: len = 8(29)", 2, 0},
    {&DB::COMMON::FORMAT3_STOP, 32, "FORMAT3_STOP: len = 1(30)", 2, 0},
    {&DB::COMMON::FORMAT3_ALIGN, 33, "FORMAT3_ALIGN: len = 1(30)", 2, 0},
    {&DB::COMMON::FORMAT3_TYPE, 34, "FORMAT3_TYPE: len = 1(30)", 2, 0},
    {&DB::COMMON::CPOLY3, 35, "CPOLY3: len = 8(31)", 2, 0},
    {&DB::COMMON::BANK4, 36, "BANK4: len = 8(32)", 2, 0},
    {&DB::COMMON::DLEN4, 37, "DLEN4: len = 8(33)", 2, 0},
    {&DB::COMMON::FORMAT4_STOP, 38, "FORMAT4_STOP: len = 1(34)", 2, 0},
    {&DB::COMMON::FORMAT4_ALIGN, 39, "FORMAT4_ALIGN: len = 1(34)", 2, 0},
    {&DB::COMMON::FORMAT4_TYPE, 40, "FORMAT4_TYPE: len = 1(34)", 2, 0},
    {&DB::COMMON::CPOLY4, 41, "CPOLY4: len = 8(35)", 2, 0},
    {&DB::COMMON::BANK5, 42, "BANK5: len = 8(36)", 2, 0},
    {&DB::COMMON::DLEN5, 43, "DLEN5: len = 8(37)", 2, 0},
    {&DB::COMMON::FORMAT5_STOP, 44, "FORMAT5_STOP: len = 1(38)", 2, 0},
    {&DB::COMMON::FORMAT5_ALIGN, 45, "FORMAT5_ALIGN: len = 1(38)", 2, 0},
    {&DB::COMMON::FORMAT5_TYPE, 46, "FORMAT5_TYPE: len = 1(38)", 2, 0},
    {&DB::COMMON::CPOLY5, 47, "CPOLY5: len = 8(39)", 2, 0},
    {&DB::COMMON::BANK6, 48, "BANK6: len = 8(40)", 2, 0},
    {&DB::COMMON::DLEN6, 49, "DLEN6: len = 8(41)", 2, 0},
    {&DB::COMMON::FORMAT6_STOP, 50, "FORMAT6_STOP: len = 1(42)", 2, 0},
    {&DB::COMMON::FORMAT6_ALIGN, 51, "FORMAT6_ALIGN: len = 1(42)", 2, 0},
    {&DB::COMMON::FORMAT6_TYPE, 52, "FORMAT6_TYPE: len = 1(42)", 2, 0},
    {&DB::COMMON::CPOLY6, 53, "CPOLY6: len = 8(43)", 2, 0},
    {&DB::COMMON::BANK7, 54, "BANK7: len = 8(44)", 2, 0},
    {&DB::COMMON::DLEN7, 55, "DLEN7: len = 8(45)", 2, 0},
    {&DB::COMMON::FORMAT7_STOP, 56, "FORMAT7_STOP: len = 1(46)", 2, 0},
    {&DB::COMMON::FORMAT7_ALIGN, 57, "FORMAT7_ALIGN: len = 1(46)", 2, 0},
    {&DB::COMMON::FORMAT7_TYPE, 58, "FORMAT7_TYPE: len = 1(46)", 2, 0},
    {&DB::COMMON::CPOLY7, 59, "CPOLY7: len = 8(47)", 2, 0},
    {&DB::COMMON::BANK8, 60, "BANK8: len = 8(48)", 2, 0},
    {&DB::COMMON::DLEN8, 61, "DLEN8: len = 8(49)", 2, 0},
    {&DB::COMMON::FORMAT8_STOP, 62, "FORMAT8_STOP: len = 1(50)", 2, 0},
    {&DB::COMMON::FORMAT8_ALIGN, 63, "FORMAT8_ALIGN: len = 1(50)", 2, 0},
    {&DB::COMMON::FORMAT8_TYPE, 64, "FORMAT8_TYPE: len = 1(50)", 2, 0},
    {&DB::COMMON::CPOLY8, 65, "CPOLY8: len = 8(51)", 2, 0},
    {&DB::COMMON::BC_OFF, 66, "BC_OFF: len = 8(52)", 2, 0},
    {&DB::BP13::BP_VER, 67, "BP_VER: len = 8(0)", 0, 1},
    {&DB::BP13::BP_LEN, 68, "BP_LEN: len = 8(1)", 0, 1},
    {&DB::BP13::BP_ID, 69, "BP_ID: len = 16(2,3)", 0, 1},
    {&DB::BP13::FB1, 70, "FB1: len = 8(4)", 0, 1},
    {&DB::BP13::FB2, 71, "FB2: len = 8(5)", 0, 1},
    {&DB::BP13::PON_PDL, 72, "PON_PDL: len = 8(6)", 1, 1},
    {&DB::BP13::EN_TYP, 73, "EN_TYP: len = 8(8)", 0, 1},
    {&DB::BP13::POS_NUM, 74, "POS_NUM: len = 8(9)", 3, 1},
    {&DB::BP13::MT_LEN, 75, "MT_LEN: len = 8(10)", 0, 1},
    {&DB::BP13::MT_FMT, 76, "MT_FMT: len = 8(11)", 4, 1},
    {&DB::BP13::CO_LEN, 77, "CO_LEN: len = 8(12)", 0, 1},
    {&DB::BP13::CO_FMT, 78, "CO_FMT: len = 8(13)", 4, 1},
    {&DB::BP13::FI_LEN, 79, "FI_LEN: len = 8(14)", 0, 1},
    {&DB::BP13::FI_FMT, 80, "FI_FMT: len = 8(15)", 4, 1},
    {&DB::BP13::MT_CNT, 81, "MT_CNT: len = 32(16,17,18,19)", 4, 1},
    {&DB::BP13::SIP_CNT, 82, "SIP_CNT: len = 32(20,21,22,23)", 4, 1},
    {&DB::BP13::SIP_RES, 83, "SIP_RES: len = 32(24,25,26,27)", 4, 1},
    {&DB::BP13::CPOLY, 84, "CPOLY: len = 32(28,29,30,31)", 0, 1},
    {&DB::BP13::CSTART, 85, "CSTART: len = 32(32,33,34,35)", 0, 1},
    {&DB::BP13::ABS_ACU, 86, "ABS_ACU: len = 16(36,37)", 4, 1},
    {&DB::BP13::REL_ACU, 87, "REL_ACU: len = 16(38,39)", 4, 1},
    {&DB::BP13::SPD_ACU, 88, "SPD_ACU: len = 16(40,41)", 4, 1},
    {&DB::BP13::HYST, 89, "HYST: len = 16(42,43)", 4, 1},
    {&DB::BP13::SPD_MAX, 90, "SPD_MAX: len = 16(44,45)", 5, 1},
    {&DB::BP13::ACC_MAX, 91, "ACC_MAX: len = 16(46,47)", 5, 1},
    {&DB::BP13::TMP_MIN, 92, "TMP_MIN: len = 16(48,49)", 5, 1},
    {&DB::BP13::TMP_MAX_, 93, "TMP_MAX: len = 16(50,51)", 5, 1},
    {&DB::BP13::VLT_MIN, 94, "VLT_MIN: len = 16(52,53)", 6, 1},
    {&DB::BP13::VLT_MAX, 95, "VLT_MAX: len = 16(54,55)", 6, 1},
    {&DB::BP13::CUR_MAX, 96, "CUR_MAX: len = 16(56,57)", 6, 1},
};

TEST(EdsDataBase, HoldsTheNinetySevenParametersInIdOrder) {
    // Equal sizes mean that a definition added without a row here is noticed, which the loop over
    // the rows alone would not show.
    ASSERT_EQ(DB::parameters.size(), std::size(table));
    for (const Entry& e : table) {
        SCOPED_TRACE(e.text);
        const DB::EdsParameter& p = DB::get(e.id);
        // Compares addresses, not contents: get must hand out the named constant itself rather
        // than an equal copy.
        EXPECT_EQ(&p, e.parameter);
        EXPECT_EQ(p.getId(), e.id);
        EXPECT_EQ(static_cast<unsigned>(p.getGroup()), e.group);
        EXPECT_EQ(static_cast<unsigned>(p.getProfile()), e.profile);
        EXPECT_EQ(p.getDefaultValue(), 0u);
        EXPECT_EQ(p.getResetValue(), 0u);
        std::ostringstream text;
        text << p;
        // This one comparison covers label, width, register list and the order of the registers.
        EXPECT_EQ(text.str(), e.text);
    }
    // The underscore belongs to the C++ name only. TMP_MAX is a macro in <cstdio>, so a member
    // with that plain name would break wherever the header is included.
    EXPECT_EQ(DB::BP13::TMP_MAX_.getLabel(), "TMP_MAX");
    // 96 is the last id, so 97 is the first beyond the end. The id is signed, and negative values
    // must end in the same exception.
    EXPECT_THROW(DB::get(97), std::out_of_range);
    EXPECT_THROW(DB::get(-1), std::out_of_range);
}

// Ties the per-channel list to the id and register layout, so that a channel index from 0 to 7
// leads to the matching BANK definition.
TEST(EdsDataBase, BankParametersOfTheEightChannels) {
    ASSERT_EQ(DB::bpAddresses.size(), 8u);
    for (unsigned channel = 0; channel < 8; ++channel) {
        const DB::EdsParameter& bank = *DB::bpAddresses[channel];
        // Each channel takes six ids (BANK, DLEN, STOP, ALIGN, TYPE, CPOLY), so channel 7 gives 18
        // + 42 = 60, which is BANK8.
        EXPECT_EQ(bank.getId(), 18 + 6 * channel);
        // Labels count from 1 while the list index counts from 0.
        EXPECT_EQ(bank.getLabel(), "BANK" + std::to_string(channel + 1));
        // Each channel takes four registers, because its three format flags share one byte.
        // Channel 7 gives 0x14 + 28 = 48.
        EXPECT_EQ(bank.getRegisterAddresses(),
                  std::vector<std::uint8_t>{static_cast<std::uint8_t>(0x14 + 4 * channel)});
    }
}

// Every field at its largest value: the image holds ones exactly where the table puts fields.
TEST(EdsDataBase, FieldsCoverTheirBytesAndNothingElse) {
    SimpleEDSconnector eds;
    for (const Entry& e : table) {
        const std::uint32_t width = e.parameter->getBitLength();
        // Shifting a 32-bit value by 32 is undefined in C++, so full-width fields need their own
        // case. A width of 1 gives 1 and a width of 16 gives 0xFFFF.
        const std::uint32_t ones = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u;
        eds.setEdsParam(*e.parameter, ones);
        EXPECT_EQ(eds.getEdsParam(*e.parameter), ones) << e.text;
    }
    // The expected image starts as all ones, and the bytes or bits without a field are then
    // cleared. It is built by hand instead of from the table, so it does not repeat an error made
    // there.
    std::vector<std::uint8_t> common(64, 0xFF);
    // Register 19 is the gap between SL_OFF at 18 and BANK1 at 20.
    common[0x13] = 0;
    // BC_OFF at 0x34 is the last common field, so everything from 0x35 up to the checksum stays
    // zero.
    for (unsigned a = 0x35; a <= 0x3E; ++a) {
        common[a] = 0;
    }
    for (unsigned channel = 0; channel < 8; ++channel) {
        // The other five bits belong to no parameter and must stay zero: 8 + 2 + 1 = 0x0B. The
        // addresses run from 0x16 to 0x32 in steps of four.
        common[0x16 + 4 * channel] = 0x0B;  // STOP, ALIGN and TYPE: bits 3, 1, 0
    }
    std::vector<std::uint8_t> bp(64, 0xFF);
    // Register 7 is the gap between PON_PDL at 6 and EN_TYP at 8.
    bp[0x07] = 0;
    // CUR_MAX ends at 0x39, which leaves 0x3A to 0x3E unused before the checksum.
    for (unsigned a = 0x3A; a <= 0x3E; ++a) {
        bp[a] = 0;
    }
    unsigned sum = 0;
    for (unsigned a = 0; a < 63; ++a) {
        sum += common[a];
    }
    // Replaces the 0xFF filled in above. 44 bytes of 0xFF and 8 of 0x0B add up to 11308, whose low
    // byte is 0x2C.
    common[63] = static_cast<std::uint8_t>(sum);
    // Each part has its own checksum, so the common part's total must not carry over.
    sum = 0;
    for (unsigned a = 0; a < 63; ++a) {
        sum += bp[a];
    }
    // 57 bytes of 0xFF add up to 14535, whose low byte is 0xC7.
    bp[63] = static_cast<std::uint8_t>(sum);
    EXPECT_EQ(eds.getPart(DB::CommonPart), common);
    EXPECT_EQ(eds.getPart(DB::BpPart), bp);
}

TEST(EdsDataBase, MultiByteFieldsAreBigEndian) {
    SimpleEDSconnector eds;
    // Four different bytes make any swap visible, unlike the all-ones pattern above, which reads
    // the same in either order.
    eds.setEdsParam(DB::BP13::MT_CNT, 0x12345678);
    // The most significant byte goes to the lowest register. The 64 moves the part-relative
    // register 0x10 into the BP part.
    EXPECT_EQ(eds.getEdsRegister(64 + 0x10), 0x12);
    EXPECT_EQ(eds.getEdsRegister(64 + 0x11), 0x34);
    EXPECT_EQ(eds.getEdsRegister(64 + 0x12), 0x56);
    EXPECT_EQ(eds.getEdsRegister(64 + 0x13), 0x78);
    EXPECT_EQ(eds.getEdsParam(DB::BP13::MT_CNT), 0x12345678u);
    eds.setEdsParam(DB::COMMON::PON_DLY, 0xABCD);
    // PON_DLY lies in the common part, so its registers 14 and 15 are already flat addresses.
    EXPECT_EQ(eds.getEdsRegister(0x0E), 0xAB);
    EXPECT_EQ(eds.getEdsRegister(0x0F), 0xCD);
    EXPECT_EQ(eds.getEdsParam(DB::COMMON::PON_DLY), 0xABCDu);
}

}  // namespace
