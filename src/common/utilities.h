// Small shared helpers: hex text, Gray decoding, bit masks, bit reversal, sleeping, CRC lengths.
#pragma once

#include <bit>
#include <climits>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>

namespace zemo {

/// Digit table for `to_hex_string`.
inline constexpr std::string_view HexUpperDigits = "0123456789ABCDEF";

/// Thrown by `getHexDigit` for an index of 16 or more.
class InvalidHexChar : public std::exception {};

/// The digit for a nibble value.
char getHexDigit(unsigned index, std::string_view digits);

/// The prefix, then the value's hex digits, most significant first: at least `minimumDigits`,
/// more when the value needs them (never cut). N is the digit count of T.
template <typename T, unsigned N>
std::string to_hex_string(T value, unsigned minimumDigits, std::string_view digits, std::string_view prefix) {
    static_assert(std::is_unsigned_v<T> && N * 4 == sizeof(T) * CHAR_BIT);
    unsigned significant = 0;
    for (unsigned i = 0; i < N; ++i) {
        if (((value >> (4 * i)) & 0xF) != 0) {
            significant = i + 1;
        }
    }
    const unsigned count = significant > minimumDigits ? significant : minimumDigits;
    std::string text;
    text.reserve(prefix.size() + count);
    text.append(prefix);
    for (unsigned i = count; i-- > 0;) {
        const unsigned nibble = i < N ? static_cast<unsigned>((value >> (4 * i)) & 0xF) : 0u;
        text.push_back(getHexDigit(nibble, digits));
    }
    return text;
}

/// Decodes the low `bitCount` bits of a Gray-coded value to binary; higher bits are kept.
std::uint64_t decodeGrayCodeToBin(std::uint64_t value, unsigned bitCount);

/// A mask of the n low bits; n of N or more gives all bits, n of 0 gives 0.
template <typename T, unsigned N>
constexpr T bitmask(unsigned n) {
    static_assert(std::is_unsigned_v<T> && N == sizeof(T) * CHAR_BIT);
    if (n >= N) {
        return static_cast<T>(~T{0});
    }
    return static_cast<T>((T{1} << n) - 1u);
}

/// The value with its bit order reversed.
template <typename T, unsigned N>
constexpr T reverse(T value) {
    static_assert(std::is_unsigned_v<T> && N == sizeof(T) * CHAR_BIT);
    T result = 0;
    for (unsigned i = 0; i < N; ++i) {
        result = static_cast<T>((result << 1) | ((value >> i) & 1u));
    }
    return result;
}

namespace system {
/// Suspends the calling thread (through the platform layer's clock).
void sleepMs(std::uint32_t milliseconds);
}  // namespace system

namespace crc {

/// Number of significant bits of v (index of the highest set bit plus one); 0 for 0.
template <typename T, unsigned N>
constexpr unsigned mostSignificantSetBit(T v) {
    static_assert(std::is_unsigned_v<T> && N == sizeof(T) * CHAR_BIT);
    return static_cast<unsigned>(std::bit_width(v));
}

/// A view on a caller-owned polynomial word (top term included: 0x13 is x^4 + x + 1).
/// It reads the word each time it is asked and must not outlive it.
template <typename T, unsigned N>
class Polynomial {
public:
    explicit Polynomial(const T& word) : word_(word) {}

    /// The CRC length: the polynomial's degree, 0 for the words 0 and 1.
    unsigned getCrcLength() const { return word_ <= 1 ? 0 : mostSignificantSetBit<T, N>(word_) - 1; }

private:
    const T& word_;
};

template <typename T = unsigned int, unsigned N = 32>
Polynomial<T, N> polynomial(const T& word) {
    return Polynomial<T, N>(word);
}

}  // namespace crc
}  // namespace zemo
