/*
 * Converts between QZ4 register codes and physical values, and holds the fixed sets. Each table
 * joins mappers that cover one code range and carry two functions, code to value and value to
 * code. The value-to-code functions work in wide integers, so their result can lie outside the
 * mapper's own range.
 */
#include "adapter/biss/master/qz4/qz4_constants.h"

#include <cmath>
#include <limits>

namespace biss::master {

namespace {

using Mapper = chip::ParameterValueMapper<unsigned char>;

/// floor(x + 0.5) + offset as a code, computed in double so that it saturates instead of overflowing.
long long roundedCode(double x, double offset) {
    // For a 3 MHz master clock, 10000000 / 3000000 is 3.33, floor(3.83) is 3 and the offset -1
    // gives code 2, which stands for 3.33 MHz.
    return chip::codeFromDouble(std::floor(x + 0.5) + offset);
}

/// A frame-rate code function: 0 for an infinite rate, the largest code for a rate of 0.
template <typename F>
long long frameRateCode(double hertz, F code) {
    // Without this case the quotient would be 0 and the offset -1 would give code -1.
    if (std::isinf(hertz)) {
        return 0;
    }
    if (hertz == 0.0) {
        return std::numeric_limits<long long>::max();
    }
    return code(hertz);
}

}  // namespace

// Built at load time, in this order.
const chip::ParameterValueToValueMap<unsigned char> Qz4Constants::masterClockValue{
    Mapper(
        0, 15, [](unsigned char code) { return 10000000.0 / (code + 1); },
        [](double hertz) { return roundedCode(10000000.0 / hertz, -1.0); }),
    Mapper(
        17, 17, [](unsigned char) { return 500000.0; }, [](double) { return 17LL; }),
    Mapper(
        18, 31, [](unsigned char code) { return 1000000.0 / (code - 15); },
        [](double hertz) { return roundedCode(1000000.0 / hertz, 15.0); }),
};

const chip::ParameterValueToValueMap<unsigned char> Qz4Constants::frameRateValue{
    Mapper(
        0, 123, [](unsigned char code) { return 1000000.0 / (code + 1); },
        [](double hertz) {
            return frameRateCode(hertz, [](double x) { return roundedCode(1000000.0 / x, -1.0); });
        }),
    Mapper(
        124, 124, [](unsigned char) { return std::numeric_limits<double>::infinity(); },
        [](double) { return 124LL; }),
    Mapper(
        125, 127, [](unsigned char) { return 0.0; }, [](double) { return 125LL; }),
    Mapper(
        128, 255, [](unsigned char code) { return 32000.0 / (code - 127); },
        [](double hertz) {
            // 1000 Hz gives 32 - 1 + 128 = 159, and code 159 stands for 32000 / 32 = 1000 Hz.
            return frameRateCode(hertz, [](double x) { return roundedCode(32000.0 / x - 1.0 + 128.0, 0.0); });
        }),
};

// Divisor 8 has log2 3, hence code 2, and ldexp(1.0, 3) gives 8 back.
const chip::ParameterValueToValueMap<unsigned char> Qz4Constants::bissBRegisterCommunicationClockDivisor{
    Mapper(
        0, 7, [](unsigned char code) { return std::ldexp(1.0, code + 1); },
        [](double divisor) { return roundedCode(std::log2(divisor), -1.0); }),
};

const std::set<biss::PhysicalInterface> Qz4Constants::SUPPORTED_PHYSICAL_INTERFACES{
    biss::PhysicalInterface::TTL, biss::PhysicalInterface::RS422};

const std::map<std::uint32_t, std::uint8_t> Qz4Constants::HARDWARE_SUPPORTED_CRC_POLYNOMIALS{};

// The length is the position of the key's highest set bit: 0x43 is 1000011 in binary, so 6.
const std::map<std::uint32_t, std::uint8_t> Qz4Vo5zConstants::HARDWARE_SUPPORTED_CRC_POLYNOMIALS{
    {0xB, 3}, {0x13, 4}, {0x25, 5}, {0x43, 6}, {0x89, 7}, {0x12F, 8}, {0x190D9, 16},
};

}  // namespace biss::master
