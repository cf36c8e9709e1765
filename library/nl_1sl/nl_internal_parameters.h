// Banked internal parameters: values the NL library reads straight from the chip, never through
// the register image. Each parameter is made of areas, each naming a register bank, a register
// address and which register bits form which value bits, written as bit-range texts ("7:0",
// "9:2", "7") and parsed when the list is built. The first area holds the least significant part.
#pragma once

#include <bitset>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace zemo::chip {

/// A failure of the internal parameter model, with a numeric code.
class Exception : public std::runtime_error {
public:
    Exception(int code, const std::string& text) : std::runtime_error(text), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

/// A bit-range text that is not "n" or "a:b": code 100.
class InvalidBitRange : public Exception {
public:
    explicit InvalidBitRange(const std::string& text) : Exception(100, "Invalid bit range: " + text + ".") {}
};

/// A parameter number that the list does not hold: code 102.
class InvalidParameter : public Exception {
public:
    explicit InvalidParameter(int number)
        : Exception(102, "Invalid parameter number: " + std::to_string(number) + ".") {}
};

class ParameterBase {
public:
    virtual ~ParameterBase() = default;
};

class ParameterWithBank : public ParameterBase {
public:
    struct Area {
        std::vector<int> valueBits;
        std::uint8_t bank;
        int reg;
        std::vector<int> registerBits;
    };

    explicit ParameterWithBank(int number = 0) : number_(number) {}

    int number() const { return number_; }
    /// Parses both texts (InvalidBitRange for a bad one) and appends the area.
    ParameterWithBank& addArea(const std::string& valueBits, std::uint8_t bank, int reg,
                               const std::string& registerBits);
    const std::vector<Area>& areas() const { return areas_; }

    /// The value from one register value per area, in area order (only the low byte of each
    /// counts); value bits no area names stay 0. std::out_of_range for more values than areas or
    /// a value bit above 63.
    std::bitset<64> value(const std::vector<std::uint32_t>& registerValues) const;

    /// "a:b" → b, b ± 1, ..., a; "n" → n. InvalidBitRange unless the text matches
    /// ^([0-9]+)(\:?[0-9]+)?$ (std::out_of_range for a number beyond int).
    static std::vector<int> parseBitRange(const std::string& text);

private:
    int number_;
    std::vector<Area> areas_;
};

template <class Parameter>
class ParameterList {
public:
    virtual ~ParameterList() = default;

    /// The parameter of that number, inserted empty when absent.
    Parameter& add(int number) { return parameters_.try_emplace(number, number).first->second; }
    /// The parameter of that number; InvalidParameter when absent.
    const Parameter& at(int number) const {
        const auto it = parameters_.find(number);
        if (it == parameters_.end()) {
            throw InvalidParameter(number);
        }
        return it->second;
    }
    std::size_t size() const { return parameters_.size(); }

private:
    std::map<int, Parameter> parameters_;
};

}  // namespace zemo::chip

namespace NL_1SL {

/// The NL chip's internal parameters 0 to 31: adjustment results, profile information,
/// revision, GPIO, temperature, sync bits, CRC and command status, identifier bytes.
class InternalParameters : public zemo::chip::ParameterList<zemo::chip::ParameterWithBank> {
public:
    InternalParameters();

    /// The one list every handle reads, built at its first use (the list never changes).
    static const InternalParameters& shared();
};

}  // namespace NL_1SL
