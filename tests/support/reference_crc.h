// A textbook CRC for checking the production code: long division of the augmented message,
// one bit at a time, over plain bool vectors. Deliberately slow and independent of BitVector.
#pragma once

#include <cstddef>
#include <vector>

namespace test_support {

/// `polynomial[k]` is the coefficient of x^k, the highest entry being the top term (degree c =
/// size - 1). `stream` holds the message bits in transmission order, first bit first. `start`
/// holds the register's start value, start[k] being the coefficient of x^k (missing entries are
/// 0). Returns the c remainder bits, entry k the coefficient of x^k.
inline std::vector<bool> referenceCrc(const std::vector<bool>& polynomial, const std::vector<bool>& stream,
                                      const std::vector<bool>& start) {
    const std::size_t c = polynomial.size() - 1;
    // Message followed by c zero bits; the start value is XORed onto the first c message bits,
    // its highest coefficient onto the first bit.
    std::vector<bool> message(stream);
    message.resize(stream.size() + c, false);
    for (std::size_t k = 0; k < c && k < start.size(); ++k) {
        const std::size_t index = c - 1 - k;
        if (index < message.size()) {
            message[index] = message[index] != start[k];
        }
    }
    for (std::size_t i = 0; i < stream.size(); ++i) {
        if (message[i]) {
            for (std::size_t j = 0; j <= c; ++j) {
                message[i + j] = message[i + j] != polynomial[c - j];
            }
        }
    }
    std::vector<bool> remainder(c);
    for (std::size_t k = 0; k < c; ++k) {
        remainder[k] = message[message.size() - 1 - k];
    }
    return remainder;
}

}  // namespace test_support
