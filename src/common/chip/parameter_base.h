// A named register field built as a constant (register maps defined entirely at compile time).
#pragma once

#include <string>
#include <string_view>
#include <tuple>

#include "common/chip/parameter.h"

namespace chip {

/// Holds one parameter area per type in `Areas` (each a `ParameterArea_base` of at most N register
/// areas). Constant-initialisable: a table of these is complete before any code runs.
template <typename A, typename T, typename V, unsigned N, typename... Areas>
class Parameter_base : public detail::ParameterFields<Parameter_base<A, T, V, N, Areas...>, A, T, V> {
public:
    constexpr Parameter_base(std::string_view label, T defaultValue, T resetValue, Areas... areas)
        : label_(label), defaultValue_(defaultValue), resetValue_(resetValue), areas_(areas...) {}

    std::string getLabel() const override { return std::string(label_); }
    T getDefaultValue() const override { return defaultValue_; }
    T getResetValue() const override { return resetValue_; }
    constexpr const std::tuple<Areas...>& getParameterAreas() const { return areas_; }

    /// Calls f for every parameter area in order.
    template <typename F>
    void forEachArea(F&& f) const {
        std::apply([&](const auto&... area) { (f(area), ...); }, areas_);
    }

private:
    std::string_view label_;
    T defaultValue_;
    T resetValue_;
    std::tuple<Areas...> areas_;
};

}  // namespace chip
