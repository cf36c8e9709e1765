/*
 * Keeps two 32-bit halves and their bit count in step: new values go through the two-half setter,
 * which recomputes the count. Shifts and field operations join the halves into one 64-bit word and
 * split it again, while adding and subtracting pass a carry or borrow between them. Fields are
 * named by top bit and length, and writing and reading them share one mask helper. Binary and hex
 * text take their length from the bit count when no width is given.
 */
#include "common/ul64_class.h"

#include <iomanip>
#include <sstream>

namespace {

// Smallest k >= 1 with (v >> k) == 0, for v below 2^31.
std::int32_t significantBits(std::uint32_t v) {
    std::int32_t k = 1;
    // Starting at 1 makes zero count as one digit; 5 is 101 in binary and gives 3. The bound on v
    // ends the loop by k = 31, before a shift by 32, which is undefined.
    while ((v >> k) != 0) {
        ++k;
    }
    return k;
}

// Mask of the bits topBit down to topBit - length + 1, cut at bit 0.
std::uint64_t fieldMask(unsigned topBit, unsigned length) {
    if (length == 0) {
        return 0;
    }
    // Top bit 7 and length 4 give width 4, low 4 and mask 0xF0; top bit 3 and length 8 are cut to
    // width 4 and mask 0x0F.
    const unsigned width = length > topBit + 1 ? topBit + 1 : length;
    const unsigned low = topBit + 1 - width;
    const std::uint64_t ones = width >= 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << width) - 1);
    return ones << low;
}

}  // namespace

void UL64Class::vSetValue(std::uint32_t high, std::uint32_t low) {
    ulValueH = high;
    ulValueL = low;
    if (high == 0) {
        iBitLength = low >= 0x80000000u ? 32 : significantBits(low);
    } else {
        iBitLength = high >= 0x80000000u ? 64 : 32 + significantBits(high);
    }
}

void UL64Class::vSetValue(unsigned char topBit, unsigned char length, UL64Class field) {
    if (length == 0 || topBit > 63) {
        return;
    }
    const unsigned len = length > 64 ? 64 : length;
    std::uint64_t bits = field.value64();
    if (len < 64) {
        bits &= (std::uint64_t{1} << len) - 1;
    }
    // Writing 0xA with top bit 7 and length 4 shifts it by 4 to 0xA0. A field that would reach
    // below bit 0 gives a negative shift: it stays in place and the mask drops its upper bits.
    const int shift = static_cast<int>(topBit) + 1 - static_cast<int>(len);
    if (shift > 0) {
        bits <<= shift;
    }
    const std::uint64_t mask = fieldMask(topBit, len);
    vSetValue64((value64() & ~mask) | (bits & mask));
}

void UL64Class::vSetValue(unsigned char topBit, unsigned char length, std::uint32_t field) {
    vSetValue(topBit, length, UL64Class(0, field));
}

void UL64Class::vSetValue(const std::string& text) {
    const std::size_t n = text.size() % 256;
    std::uint32_t high = 0;
    std::uint32_t low = 0;
    // Fills one half from the characters [begin, end), the last one being bit 0.
    auto fill = [&text](std::size_t begin, std::size_t end, std::uint32_t& half) {
        for (std::size_t i = begin; i < end; ++i) {
            const std::size_t bit = end - 1 - i;
            // With more than 64 characters the first part is longer than 32; this test skips its
            // leading ones and avoids an undefined shift.
            if (bit < 32 && text[i] == '1') {
                half |= std::uint32_t{1} << bit;
            }
        }
    };
    if (n > 32) {
        fill(0, n - 32, high);
        fill(n - 32, n, low);
    } else {
        fill(0, n, low);
    }
    vSetValue(high, low);
}

void UL64Class::vGetValue(std::uint32_t* high, std::uint32_t* low) const {
    if (high != nullptr) {
        *high = ulValueH;
    }
    if (low != nullptr) {
        *low = ulValueL;
    }
}

UL64Class UL64Class::operator+(const UL64Class& other) const {
    const std::uint32_t low = ulValueL + other.ulValueL;
    // An unsigned sum that wrapped is smaller than its operands: 0xFFFFFFFF + 1 gives 0, so 1 is
    // carried into the high half.
    const std::uint32_t carry = (low < ulValueL || low < other.ulValueL) ? 1u : 0u;
    return UL64Class(ulValueH + other.ulValueH + carry, low);
}

UL64Class UL64Class::operator-(const UL64Class& other) const {
    const std::uint32_t borrow = other.ulValueL > ulValueL ? 1u : 0u;
    return UL64Class(ulValueH - other.ulValueH - borrow, ulValueL - other.ulValueL);
}

UL64Class UL64Class::operator+(std::int32_t n) const {
    // |n| as unsigned 32-bit: the most negative value subtracts 2^31.
    const std::uint32_t magnitude =
        n > 0 ? static_cast<std::uint32_t>(n) : 0u - static_cast<std::uint32_t>(n);
    return n > 0 ? *this + magnitude : *this - magnitude;
}

UL64Class UL64Class::operator<<=(int n) {
    if (n >= 1 && n <= 63) {
        vSetValue64(value64() << n);
    }
    return *this;
}

// A right shift by n is the field of the top 64 - n bits: n = 4 reads 60 bits from bit 63 down. 0
// keeps the value and 64 clears it.
UL64Class UL64Class::operator>>=(int n) {
    *this = ullExtractData(63, static_cast<unsigned char>(64 - n));
    return *this;
}

UL64Class UL64Class::ullExtractData(unsigned char topBit, unsigned char length) const {
    if (length == 0 || topBit > 63) {
        return UL64Class(0, 0);
    }
    const unsigned len = length > 64 ? 64 : length;
    const std::uint64_t mask = fieldMask(topBit, len);
    const int shift = static_cast<int>(topBit) + 1 - static_cast<int>(len);
    std::uint64_t bits = value64() & mask;
    if (shift > 0) {
        bits >>= shift;
    }
    UL64Class result;
    result.vSetValue64(bits);
    return result;
}

std::string UL64Class::strGetValue(FormatEnum format, int width, bool msbFirst) const {
    int count = width;
    if (count <= 0) {
        // Hex digits are rounded up: 9 significant bits need (9 + 3) / 4 = 3 digits.
        count = format == eBinary ? iBitLength : (iBitLength + 3) / 4;
    }
    switch (format) {
        case eDecimal:
            return strValue2Str(ulValueL, eDecimal, 0);
        case eHexadecimal:
            // Past 8 digits the low half is padded to 8, so that its leading zeros keep the high
            // half's digits in their places.
            if (count > 8) {
                return strValue2Str(ulValueH, eHexadecimal, static_cast<std::uint32_t>(count - 8)) +
                       strValue2Str(ulValueL, eHexadecimal, 8);
            }
            return strValue2Str(ulValueL, eHexadecimal, static_cast<std::uint32_t>(count));
        case eBinary:
            return strBin2Str(ulValueH, ulValueL, static_cast<unsigned char>(count), msbFirst);
    }
    return std::string();
}

std::string UL64Class::strValue2Str(std::uint32_t value, FormatEnum format, std::uint32_t width) {
    std::ostringstream out;
    out << std::setfill('0') << std::uppercase;
    if (format == eHexadecimal) {
        out << std::hex;
    } else {
        out << std::dec;
    }
    if (width != 0) {
        out << std::setw(static_cast<int>(width));
    }
    out << value;
    std::istringstream in(out.str());
    std::string token;
    in >> token;
    return token;
}

std::string UL64Class::strBin2Str(std::uint32_t high, std::uint32_t low, unsigned char digits, bool msbFirst) {
    std::string text;
    text.reserve(digits);
    for (int bit = static_cast<int>(digits) - 1; bit >= 0; --bit) {
        bool set = false;
        if (bit < 32) {
            set = ((low >> bit) & 1u) != 0;
        } else if (bit < 64) {
            set = ((high >> (bit - 32)) & 1u) != 0;
        }
        const char c = set ? '1' : '0';
        if (msbFirst) {
            text.push_back(c);
        } else {
            // Inserting in front puts bit 0 leftmost: the value 1 in 4 digits reads 1000 here, and
            // 0001 with the top bit first.
            text.insert(text.begin(), c);
        }
    }
    return text;
}
