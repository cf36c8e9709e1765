// An unsigned 64-bit value held as two 32-bit halves with its significant-bit count,
// with the bit-field, arithmetic and text operations the chip libraries use.
#pragma once

#include <cstdint>
#include <string>

class UL64Class {
public:
    enum FormatEnum { eDecimal = 0, eHexadecimal = 1, eBinary = 2 };

    UL64Class() : UL64Class(0, 0) {}
    UL64Class(std::uint32_t high, std::uint32_t low) { vSetValue(high, low); }

    // Setting and reading
    void vSetValue(std::uint32_t high, std::uint32_t low);
    void vSetValueH(std::uint32_t high) { vSetValue(high, ulValueL); }
    void vSetValueL(std::uint32_t low) { vSetValue(ulValueH, low); }
    /// Replaces the `length` bits whose top bit is `topBit` by the low `length` bits of `field`.
    void vSetValue(unsigned char topBit, unsigned char length, UL64Class field);
    void vSetValue(unsigned char topBit, unsigned char length, std::uint32_t field);
    /// Takes the value from binary digits, last character as bit 0 ("1" sets a bit).
    void vSetValue(const std::string& text);
    void vGetValue(std::uint32_t* high, std::uint32_t* low) const;
    std::uint32_t ulGetValueH() const { return ulValueH; }
    std::uint32_t ulGetValueL() const { return ulValueL; }
    int iGetBitLength() const { return iBitLength; }

    // Arithmetic, modulo 2^64
    UL64Class operator+(const UL64Class& other) const;
    UL64Class operator-(const UL64Class& other) const;
    UL64Class operator+(std::uint32_t value) const { return *this + UL64Class(0, value); }
    UL64Class operator-(std::uint32_t value) const { return *this - UL64Class(0, value); }
    /// Adds |n| for n above 0, subtracts |n| otherwise.
    UL64Class operator+(std::int32_t n) const;

    // Shifts in place; each returns a copy of the new value
    UL64Class operator<<=(int n);
    UL64Class operator>>=(int n);

    // Bit fields
    UL64Class ullExtractData(unsigned char topBit, unsigned char length) const;
    std::uint32_t ulExtractData(unsigned char topBit, unsigned char length) const {
        return ullExtractData(topBit, length).ulValueL;
    }

    // Comparisons of the value only
    bool operator==(const UL64Class& other) const {
        return ulValueH == other.ulValueH && ulValueL == other.ulValueL;
    }
    bool operator!=(const UL64Class& other) const { return !(*this == other); }
    bool operator==(std::uint32_t value) const { return ulValueH == 0 && ulValueL == value; }
    bool operator!=(std::uint32_t value) const { return !(*this == value); }
    bool operator<(const UL64Class& other) const {
        return ulValueH < other.ulValueH || (ulValueH == other.ulValueH && ulValueL < other.ulValueL);
    }
    bool operator>(const UL64Class& other) const {
        return ulValueH > other.ulValueH || (ulValueH == other.ulValueH && ulValueL > other.ulValueL);
    }

    // Text
    std::string strGetValue(FormatEnum format, int width, bool msbFirst) const;
    static std::string strValue2Str(std::uint32_t value, FormatEnum format, std::uint32_t width);
    static std::string strBin2Str(std::uint32_t high, std::uint32_t low, unsigned char digits, bool msbFirst);

private:
    std::uint64_t value64() const { return (static_cast<std::uint64_t>(ulValueH) << 32) | ulValueL; }
    void vSetValue64(std::uint64_t value) {
        vSetValue(static_cast<std::uint32_t>(value >> 32), static_cast<std::uint32_t>(value));
    }

    std::uint32_t ulValueH = 0;
    std::uint32_t ulValueL = 0;
    std::int32_t iBitLength = 1;
};
