// Piecewise conversion between register codes and physical values (clocks, frame rates, divisors).
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

namespace chip {

/// Turns a code computed in floating point into a signed 64-bit code without undefined behaviour:
/// the value is compared in double first, values beyond the 64-bit range (infinities included)
/// saturate, fractions are truncated towards zero. NaN throws std::domain_error.
std::int64_t codeFromDouble(double code);

/// One range of codes with its two conversion functions.
template <typename C, typename ValueFunction = std::function<double(C)>,
          typename CodeFunction = std::function<long long(double)>>
class ParameterValueMapper {
public:
    ParameterValueMapper(C firstCode, C lastCode, ValueFunction valueFunction, CodeFunction codeFunction)
        : firstCode_(firstCode),
          lastCode_(lastCode),
          valueFunction_(std::move(valueFunction)),
          codeFunction_(std::move(codeFunction)) {}

    C getFirstCode() const { return firstCode_; }
    C getLastCode() const { return lastCode_; }

    /// The physical value of a code (no range check).
    double valueOf(C code) const { return valueFunction_(code); }

    /// The code function at the value, clamped into this range (compared as signed 64-bit codes).
    /// NaN throws std::domain_error.
    C nearestParameterValue(double value) const {
        if (std::isnan(value)) {
            throw std::domain_error("Parameter value is not a number");
        }
        const long long code = codeFunction_(value);
        if (code < static_cast<long long>(firstCode_)) {
            return firstCode_;
        }
        if (code > static_cast<long long>(lastCode_)) {
            return lastCode_;
        }
        return static_cast<C>(code);
    }

private:
    C firstCode_;
    C lastCode_;
    ValueFunction valueFunction_;
    CodeFunction codeFunction_;
};

/// A conversion table of ranges in the order given. Ranges may leave gaps and need not be
/// sorted; a code in two ranges belongs to the earlier one.
template <typename C>
class ParameterValueToValueMap {
public:
    using Mapper = ParameterValueMapper<C>;

    /// A position in the table: the map and a code. Masters hand these out for the nearest
    /// possible value of a setting.
    class iterator {
    public:
        iterator() = default;
        iterator(const ParameterValueToValueMap* map, std::uint64_t code, bool end)
            : map_(map), code_(code), end_(end) {}

        std::uint64_t getCode() const { return code_; }
        bool isEnd() const { return end_; }
        /// The physical value at this position.
        double operator*() const { return map_->calcByParameter(static_cast<C>(code_)); }

        friend bool operator==(const iterator&, const iterator&) = default;

    private:
        const ParameterValueToValueMap* map_ = nullptr;
        std::uint64_t code_ = 0;
        bool end_ = true;
    };

    ParameterValueToValueMap(std::initializer_list<Mapper> ranges) : ranges_(ranges) {
        for (const Mapper& range : ranges_) {
            if (range.getFirstCode() < lowestCode_) {
                lowestCode_ = range.getFirstCode();
            }
            if (range.getLastCode() > highestCode_) {
                highestCode_ = range.getLastCode();
            }
        }
    }

    /// Smallest first code over all ranges (2^32 - 1 for an empty table).
    std::uint64_t getLowestCode() const { return lowestCode_; }
    /// Largest last code over all ranges (0 for an empty table).
    std::uint64_t getHighestCode() const { return highestCode_; }

    /// The value of the first range that holds the code; std::out_of_range when none does.
    double calcByParameter(C code) const {
        for (const Mapper& range : ranges_) {
            if (range.getFirstCode() <= code && code <= range.getLastCode()) {
                return range.valueOf(code);
            }
        }
        throw std::out_of_range("Parameter value is out of range");
    }

    /// The code whose value lies nearest to the given value: each range offers its own clamped
    /// code, an earlier range wins ties, and an infinite value takes the first range whose code
    /// is infinite too. NaN throws std::domain_error; an empty table std::out_of_range.
    C roundParameterByValue(double value) const {
        if (std::isnan(value)) {
            throw std::domain_error("Parameter value is not a number");
        }
        if (ranges_.empty()) {
            throw std::out_of_range("Parameter value map empty");
        }
        double best = std::numeric_limits<double>::max();
        bool haveCandidate = false;
        C result{};
        for (const Mapper& range : ranges_) {
            const C code = range.nearestParameterValue(value);
            const double candidate = range.valueOf(code);
            if (std::isinf(value) && std::isinf(candidate)) {
                return code;
            }
            const double distance = std::fabs(value - candidate);
            if (!haveCandidate || distance < best) {
                best = distance;
                result = code;
                haveCandidate = true;
            }
        }
        return result;
    }

    iterator begin(C code) const { return iterator(this, code, false); }

private:
    std::vector<Mapper> ranges_;
    std::uint64_t lowestCode_ = std::numeric_limits<std::uint32_t>::max();
    std::uint64_t highestCode_ = 0;
};

}  // namespace chip
