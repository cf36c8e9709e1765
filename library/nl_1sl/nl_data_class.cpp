/*
 * Holds a byte image of the chip's registers and moves numbered parameters in and out of it as bit
 * fields. A table entry names the register and bit where a field's most significant bit lies, its
 * width and the direction in which it continues; reading, writing and mask building all walk the
 * field that same way, from the top bits down. Setting a parameter changes only the image and
 * reports which registers it covers, so that a caller can transfer them. The extended mode decides
 * which numbers exist, so the same number can be valid for one object and invalid for another.
 */
#include "library/nl_1sl/nl_data_class.h"

#include <algorithm>

#include "common/ul64_class.h"

namespace {

using ParamDef = NL_DataClass::ParamDef;

// Parameters 0 to 159: register, most significant bit, width, direction. All-zero entries are
// valid numbers that name no bits.
constexpr ParamDef kParams[160] = {
    // clang-format off
    {0, 1, 2, 0},  // 0
    {0, 3, 2, 0},  // 1
    {0, 5, 2, 0},  // 2
    {0, 7, 2, 0},  // 3
    {1, 1, 2, 0},  // 4
    {1, 4, 1, 0},  // 5
    {1, 5, 1, 0},  // 6
    {1, 6, 1, 0},  // 7
    {3, 7, 8, 0},  // 8
    {4, 2, 3, 0},  // 9
    {0, 0, 0, 0},  // 10
    {0, 0, 0, 0},  // 11
    {0, 0, 0, 0},  // 12
    {0, 0, 0, 0},  // 13
    {7, 0, 1, 0},  // 14
    {7, 1, 1, 0},  // 15
    {7, 7, 4, 0},  // 16
    {8, 5, 6, 0},  // 17
    {9, 5, 6, 0},  // 18
    {10, 2, 3, 0},  // 19
    {10, 7, 5, 0},  // 20
    {11, 3, 4, 0},  // 21
    {11, 4, 1, 0},  // 22
    {11, 7, 3, 0},  // 23
    {0, 0, 0, 0},  // 24
    {12, 1, 1, 0},  // 25
    {12, 2, 1, 0},  // 26
    {12, 3, 1, 0},  // 27
    {12, 4, 1, 0},  // 28
    {12, 5, 1, 0},  // 29
    {12, 6, 1, 0},  // 30
    {12, 7, 1, 0},  // 31
    {13, 0, 1, 0},  // 32
    {15, 3, 4, 0},  // 33
    {0, 0, 0, 0},  // 34
    {15, 7, 1, 0},  // 35
    {16, 7, 8, 0},  // 36
    {129, 7, 10, 0},  // 37
    {131, 7, 10, 0},  // 38
    {133, 7, 10, 0},  // 39
    {135, 7, 10, 0},  // 40
    {137, 7, 10, 0},  // 41
    {139, 7, 9, 0},  // 42
    {144, 7, 8, 0},  // 43
    {192, 3, 4, 0},  // 44
    {192, 7, 4, 0},  // 45
    {193, 3, 4, 0},  // 46
    {195, 3, 4, 0},  // 47
    {195, 7, 4, 0},  // 48
    {199, 7, 32, 0},  // 49
    {201, 7, 14, 0},  // 50
    {202, 0, 1, 0},  // 51
    {208, 7, 8, 0},  // 52
    {256, 0, 1, 0},  // 53
    {256, 3, 3, 0},  // 54
    {256, 4, 1, 0},  // 55
    {257, 1, 2, 0},  // 56
    {257, 2, 1, 0},  // 57
    {272, 7, 8, 0},  // 58
    {323, 2, 27, 0},  // 59
    {324, 7, 8, 0},  // 60
    {325, 3, 4, 0},  // 61
    {326, 3, 4, 0},  // 62
    {326, 4, 1, 0},  // 63
    {326, 5, 1, 0},  // 64
    {326, 6, 1, 0},  // 65
    {329, 7, 16, 0},  // 66
    {336, 7, 8, 0},  // 67
    {384, 4, 5, 0},  // 68
    {385, 0, 1, 0},  // 69
    {385, 1, 1, 0},  // 70
    {387, 7, 16, 0},  // 71
    {400, 7, 8, 0},  // 72
    {451, 7, 32, 0},  // 73
    {455, 7, 32, 0},  // 74
    {456, 5, 6, 0},  // 75
    {457, 5, 6, 0},  // 76
    {458, 0, 1, 0},  // 77
    {458, 1, 1, 0},  // 78
    {458, 2, 1, 0},  // 79
    {458, 4, 1, 0},  // 80
    {458, 5, 1, 0},  // 81
    {458, 6, 1, 0},  // 82
    {459, 5, 6, 0},  // 83
    {464, 7, 8, 0},  // 84
    {515, 7, 32, 0},  // 85
    {519, 7, 32, 0},  // 86
    {520, 5, 6, 0},  // 87
    {521, 5, 6, 0},  // 88
    {522, 0, 1, 0},  // 89
    {523, 5, 6, 0},  // 90
    {528, 7, 8, 0},  // 91
    {577, 6, 15, 0},  // 92
    {579, 6, 15, 0},  // 93
    {592, 7, 8, 0},  // 94
    {643, 7, 32, 0},  // 95
    {647, 7, 32, 0},  // 96
    {648, 1, 2, 0},  // 97
    {648, 2, 1, 0},  // 98
    {648, 3, 1, 0},  // 99
    {648, 5, 2, 0},  // 100
    {648, 6, 1, 0},  // 101
    {648, 7, 1, 0},  // 102
    {656, 7, 8, 0},  // 103
    {704, 7, 8, 0},  // 104
    {705, 7, 8, 0},  // 105
    {706, 7, 8, 0},  // 106
    {707, 7, 8, 0},  // 107
    {708, 0, 1, 0},  // 108
    {708, 7, 7, 0},  // 109
    {709, 0, 1, 0},  // 110
    {709, 7, 7, 0},  // 111
    {710, 0, 1, 0},  // 112
    {710, 7, 7, 0},  // 113
    {711, 0, 1, 0},  // 114
    {711, 7, 7, 0},  // 115
    {720, 7, 8, 0},  // 116
    {771, 7, 32, 0},  // 117
    {784, 7, 8, 0},  // 118
    {835, 7, 32, 0},  // 119
    {848, 7, 8, 0},  // 120
    {897, 3, 12, 0},  // 121
    {899, 3, 12, 0},  // 122
    {900, 0, 1, 0},  // 123
    {900, 1, 1, 0},  // 124
    {912, 7, 8, 0},  // 125
    {961, 7, 8, 0},  // 126
    {963, 7, 8, 0},  // 127
    {962, 7, 8, 0},  // 128
    {0, 0, 0, 0},  // 129
    {973, 7, 8, 0},  // 130
    {972, 7, 8, 0},  // 131
    {971, 7, 8, 0},  // 132
    {970, 7, 8, 0},  // 133
    {969, 7, 8, 0},  // 134
    {968, 7, 8, 0},  // 135
    {975, 7, 8, 0},  // 136
    {974, 7, 8, 0},  // 137
    {976, 7, 8, 0},  // 138
    {77, 1, 2, 0},  // 139
    {83, 7, 32, 0},  // 140
    {87, 7, 32, 0},  // 141
    {89, 7, 16, 0},  // 142
    {91, 7, 16, 0},  // 143
    {92, 3, 4, 0},  // 144
    {92, 7, 4, 0},  // 145
    {93, 3, 4, 0},  // 146
    {97, 7, 16, 0},  // 147
    {99, 7, 16, 0},  // 148
    {101, 7, 16, 0},  // 149
    {103, 7, 16, 0},  // 150
    {107, 7, 32, 0},  // 151
    {111, 7, 32, 0},  // 152
    {115, 7, 32, 0},  // 153
    {93, 7, 1, 0},  // 154
    {964, 7, 8, 0},  // 155
    {965, 7, 8, 0},  // 156
    {966, 7, 8, 0},  // 157
    {967, 7, 8, 0},  // 158
    {0, 0, 0, 0},  // 159
    // clang-format on
};

// Parameters 500 to 544, valid in the extended mode only.
constexpr std::uint32_t kFirstExtended = 500;
// The position in the table is the parameter number less 500, so entries must stay in order
// without gaps. For example, {1053, 7, 12, 0} takes its upper eight bits from register 1053 and
// its lower four from bits 7 to 4 of register 1052.
constexpr ParamDef kExtendedParams[45] = {
    // clang-format off
    {2, 3, 4, 0},  // 500
    {2, 7, 4, 0},  // 501
    {4, 3, 1, 0},  // 502
    {4, 4, 1, 0},  // 503
    {4, 5, 1, 0},  // 504
    {4, 7, 2, 0},  // 505
    {5, 3, 4, 0},  // 506
    {5, 7, 4, 0},  // 507
    {6, 7, 8, 0},  // 508
    {14, 3, 4, 0},  // 509
    {194, 7, 8, 0},  // 510
    {326, 7, 1, 0},  // 511
    {1025, 7, 16, 0},  // 512
    {1026, 0, 1, 0},  // 513
    {1026, 1, 1, 0},  // 514
    {1026, 2, 1, 0},  // 515
    {1026, 3, 1, 0},  // 516
    {1026, 4, 1, 0},  // 517
    {1026, 5, 1, 0},  // 518
    {1026, 7, 2, 0},  // 519
    {1027, 7, 8, 0},  // 520
    {1031, 2, 27, 0},  // 521
    {1035, 1, 26, 0},  // 522
    {1036, 0, 1, 0},  // 523
    {1037, 7, 4, 0},  // 524
    {1038, 0, 1, 0},  // 525
    {1038, 1, 1, 0},  // 526
    {1039, 6, 7, 0},  // 527
    {1043, 7, 32, 0},  // 528
    {1047, 7, 32, 0},  // 529
    {1053, 7, 12, 0},  // 530
    {1054, 7, 8, 0},  // 531
    {1056, 7, 8, 0},  // 532
    {1058, 7, 8, 0},  // 533
    {1060, 7, 8, 0},  // 534
    {1062, 7, 8, 0},  // 535
    {1064, 7, 8, 0},  // 536
    {1066, 7, 8, 0},  // 537
    {1068, 7, 8, 0},  // 538
    {1070, 7, 8, 0},  // 539
    {229, 7, 48, 0},  // 540
    {235, 7, 48, 0},  // 541
    {239, 7, 32, 0},  // 542
    {12, 0, 1, 0},  // 543
    {15, 6, 3, 0},  // 544
    // clang-format on
};

// First and last register address of each bank that the whole-image transfers move.
constexpr std::array<std::array<std::uint32_t, 2>, NL_DataClass::kBanks> kBankRanges = {{
    {0, 16},
    {0, 11},
    {0, 10},
    {0, 1},
    {0, 6},
    {0, 3},
    {0, 11},
    {0, 11},
    {0, 3},
    {0, 8},
    {0, 7},
    {0, 3},
    {0, 3},
    {0, 4},
    {1, 16},
    {0, 23},
}};

// Parameter 126 (bank 14, address 1) is mirrored in unbanked register 65.
constexpr std::uint32_t kMirroredParam = 126;
constexpr std::int32_t kMirrorRegister = 65;

// With direction 0 the less significant bits lie in the lower registers, so the walk goes
// downwards.
std::int32_t nextIndex(std::int32_t index, std::uint8_t direction) {
    return direction == 0 ? index - 1 : index + 1;
}

// The index is signed so that a step below register 0 shows as -1 and is refused, not wrapped to a
// large number.
bool inImage(std::int32_t index) {
    return index >= 0 && index < static_cast<std::int32_t>(NL_DataClass::kImageSize);
}

}  // namespace

NL_DataClass::NL_DataClass() = default;

// Sets one raw byte; both checks come before the store, so a refused call leaves the image as it
// was. The mirroring of parameter 126 belongs to eSetParam and does not happen here.
NL_ErrorEnum NL_DataClass::eSetRegister(std::uint32_t index, std::uint32_t value) {
    if (index >= kImageSize) {
        return eNL_INVALID_ADDRESS;
    }
    if (value > 0xFF) {
        return eNL_INVALID_VALUE;
    }
    image_[index] = static_cast<std::uint8_t>(value);
    return eNL_OK;
}

NL_ErrorEnum NL_DataClass::eGetRegister(std::uint32_t index, std::uint32_t* value) const {
    // On a bad index the output keeps whatever the caller had in it.
    if (index >= kImageSize) {
        return eNL_INVALID_ADDRESS;
    }
    *value = image_[index];
    return eNL_OK;
}

NL_ErrorEnum NL_DataClass::eGetCorrectedRegisters(std::uint32_t* marks) const {
    // The buffer must have room for kImageSize elements, one per register; each of them is set to
    // 0.
    std::fill_n(marks, kImageSize, 0u);
    return eNL_OK;
}

void NL_DataClass::vCopyRegisters(std::uint32_t first, std::uint32_t count, std::uint32_t* values) const {
    // The copy ends quietly at the end of the image. Elements past that point are not written, and
    // the caller is not told how many were filled.
    for (std::uint32_t k = 0; k < count && first + k < kImageSize; ++k) {
        values[k] = image_[first + k];
    }
}

const ParamDef* NL_DataClass::definition(std::uint32_t number) const {
    if (number < std::size(kParams)) {
        return &kParams[number];
    }
    // The lower bound is tested before the subtraction, which would otherwise wrap for smaller
    // numbers. Parameter 544 gives index 44, the last entry; 545 gives 45 and is refused, as are
    // 160 to 499 in either mode.
    if (extended_ && number >= kFirstExtended && number - kFirstExtended < std::size(kExtendedParams)) {
        return &kExtendedParams[number - kFirstExtended];
    }
    return nullptr;
}

bool NL_DataClass::bValidParam(std::uint32_t number) const {
    return definition(number) != nullptr;
}

// Collects the field piece by piece, shifting what it has to the left before each new piece.
// Parameter 37 is ten bits wide from bit 7 of register 129: with 0x81 there and 0x40 in register
// 128, the first pass gives 129 and the second 129 * 4 + 1 = 517.
std::uint64_t NL_DataClass::readField(const ParamDef& def) const {
    std::uint64_t value = 0;
    int remaining = def.width;
    int top = def.msb;
    std::int32_t index = def.reg;
    // The body runs once even for a field of width 0; n is then 0, the piece is masked to nothing
    // and the result is 0.
    do {
        const int available = top + 1;
        const int n = available > remaining ? remaining : available;
        // Bits of this register below the field are shifted out; this matters only in the last
        // register, where fewer bits are wanted than are available.
        const int shift = available - n;
        // A register outside the image reads as 0 but still takes up its place in the value.
        const std::uint32_t byte = inImage(index) ? image_[static_cast<std::size_t>(index)] : 0u;
        const std::uint64_t piece = (byte >> shift) & ((1u << n) - 1u);
        value = (value << n) | piece;
        remaining -= n;
        // Only the first register starts at the entry's own bit; any further one is used from bit
        // 7.
        top = 7;
        index = nextIndex(index, def.direction);
    } while (remaining > 0);
    return value;
}

// Mirror image of readField, returning the number of registers walked. The value is not checked
// against the width here; eSetParam does that before calling. Writing 517 to parameter 37 puts 129
// into register 129, then the remaining two bits, 01, into bits 7 and 6 of register 128.
std::uint8_t NL_DataClass::writeField(const ParamDef& def, std::uint64_t value) {
    const UL64Class bits(static_cast<std::uint32_t>(value >> 32), static_cast<std::uint32_t>(value));
    std::uint8_t count = 0;
    int remaining = def.width;
    int top = def.msb;
    std::int32_t index = def.reg;
    do {
        // For a field of width 0 this is 0, and the extraction below is skipped: remaining - 1
        // would be -1 and turn into bit number 255.
        const int n = top + 1 > remaining ? remaining : top + 1;
        const int shift = top + 1 > remaining ? top + 1 - remaining : 0;
        // Bits remaining - 1 down to remaining - n of the value, right-aligned.
        const std::uint32_t piece = n == 0 ? 0
                                           : bits.ulExtractData(static_cast<unsigned char>(remaining - 1),
                                                                static_cast<unsigned char>(n));
        // Covers just the field's bits in this register, so that neighbouring parameters sharing
        // the byte keep their values. For the second register of parameter 37 it is 0xC0, and the
        // low six bits stay.
        const std::uint32_t mask = (((1u << n) - 1u) << shift) & 0xFFu;
        if (inImage(index)) {
            std::uint8_t& reg = image_[static_cast<std::size_t>(index)];
            reg = static_cast<std::uint8_t>((reg & ~mask) | ((piece << shift) & 0xFFu));
        }
        // Registers outside the image count too, and a field of width 0 still counts as one
        // register.
        ++count;
        remaining -= n;
        top = 7;
        index = nextIndex(index, def.direction);
    } while (remaining > 0);
    return count;
}

NL_ErrorEnum NL_DataClass::eGetParam(std::uint32_t number, std::uint64_t* value) const {
    const ParamDef* def = definition(number);
    if (def == nullptr) {
        // The output is left untouched for an unknown number.
        return eNL_INVALID_PARAMETER;
    }
    *value = readField(*def);
    return eNL_OK;
}

std::uint64_t NL_DataClass::ullParamValue(std::uint32_t number) const {
    const ParamDef* def = definition(number);
    // An unknown number and a field holding 0 look the same here; a caller that must tell them
    // apart needs eGetParam.
    return def != nullptr ? readField(*def) : 0;
}

NL_ErrorEnum NL_DataClass::eSetParam(std::uint32_t number, std::uint64_t value, std::uint32_t* firstRegister,
                                     std::uint8_t* registerCount) {
    const ParamDef* def = definition(number);
    if (def == nullptr) {
        return eNL_INVALID_PARAMETER;
    }
    // Shifting by 64 would be undefined, hence the separate case. A six-bit field accepts up to
    // 63, and a field of width 0 accepts only 0.
    const std::uint64_t limit = def->width >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << def->width) - 1;
    if (value > limit) {
        return eNL_INVALID_VALUE;
    }
    std::uint8_t count = writeField(*def, value);
    // The lowest register of the span is reported whichever way the field runs. Parameter 37 ends
    // at register 129 and covers two, so the span starts at 129 - 2 + 1 = 128.
    const std::int32_t first = def->direction == 0 ? def->reg - count + 1 : def->reg;
    // The same field is written a second time with only the register exchanged, which keeps both
    // copies in the image equal. The first register was worked out before this, so the reported
    // span remains register 961 with a count of 1.
    if (number == kMirroredParam) {
        ParamDef mirror = *def;
        mirror.reg = kMirrorRegister;
        count = writeField(mirror, value);
    }
    // Either output may be null when the caller does not need the span.
    if (firstRegister != nullptr) {
        *firstRegister = static_cast<std::uint32_t>(first);
    }
    if (registerCount != nullptr) {
        *registerCount = count;
    }
    return eNL_OK;
}

void NL_DataClass::vSetParamSilent(std::uint32_t number, std::uint64_t value) {
    // A refused number or value leaves the image unchanged, and the caller gets no sign of it.
    eSetParam(number, value, nullptr, nullptr);
}

// Gives the bits of one register that belong to a parameter, found by walking the field as
// writeField does. For parameter 37 that is 0xFF in register 129, 0xC0 in register 128 and 0
// elsewhere. Only the table's registers are walked, so register 65 gives 0 for parameter 126.
std::uint32_t NL_DataClass::ulParamBits(std::uint32_t number, std::uint32_t index) const {
    const ParamDef* def = definition(number);
    if (def == nullptr) {
        return 0;
    }
    std::uint32_t bits = 0;
    int remaining = def->width;
    int top = def->msb;
    std::int32_t reg = def->reg;
    // Unlike the walks above, this one tests first, so a field of width 0 owns no bits.
    while (remaining > 0) {
        const int n = top + 1 > remaining ? remaining : top + 1;
        const int shift = top + 1 - n;
        if (reg == static_cast<std::int32_t>(index)) {
            bits |= (((1u << n) - 1u) << shift) & 0xFFu;
        }
        remaining -= n;
        top = 7;
        reg = nextIndex(reg, def->direction);
    }
    return bits;
}

void NL_DataClass::vGetBankRange(std::uint32_t bank, std::uint32_t* first, std::uint32_t* last) const {
    // A bank number of kBanks or more makes at() throw std::out_of_range. Both ends are inclusive
    // addresses within the bank: bank 14 gives 1 and 16, which is 16 registers.
    const auto& range = kBankRanges.at(bank);
    *first = range[0];
    *last = range[1];
}
