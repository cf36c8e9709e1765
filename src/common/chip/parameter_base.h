// A named register field built as a constant (register maps defined entirely at compile time).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/chip/parameter.h"

namespace chip {

/// Holds one parameter area per type in `Areas` (each a `ParameterArea_base` of at most N register
/// areas). Constant-initialisable: a table of these is complete before any code runs.
template <typename A, typename T, typename V, unsigned N, typename... Areas>
class Parameter_base : public Parameter<A, T, V> {
public:
    using Container = typename Parameter<A, T, V>::Container;

    constexpr Parameter_base(std::string_view label, T defaultValue, T resetValue, Areas... areas)
        : label_(label), defaultValue_(defaultValue), resetValue_(resetValue), areas_(areas...) {}

    std::string getLabel() const override { return std::string(label_); }
    T getDefaultValue() const override { return defaultValue_; }
    T getResetValue() const override { return resetValue_; }
    constexpr const std::tuple<Areas...>& getParameterAreas() const { return areas_; }

    std::vector<A> getRegisterAddresses() const override { return Codec::addresses(forEach()); }

    void setInRegisterContainer(Container& container, T value) const override {
        Codec::encode(forEach(), value, [&](const A& address, V bits, V mask) {
            container.setRegisterValue(address, bits, mask);
        });
    }

    T getFromRegisterContainer(const Container& container) const override {
        return Codec::decode(forEach(),
                             [&](const A& address) { return container.getRegisterValue(address); });
    }

    std::map<A, RegisterMaskedValue<V>> getMaskedRegistersForValue(T value) const override {
        std::map<A, RegisterMaskedValue<V>> result;
        Codec::encode(forEach(), value, [&](const A& address, V bits, V mask) {
            result.insert_or_assign(address, RegisterMaskedValue<V>(bits, mask));
        });
        return result;
    }

    T getValueFromRegisters(const std::map<A, V>& registers) const override {
        return Codec::decode(forEach(), [&](const A& address) { return registers.at(address); });
    }

private:
    using Codec = detail::FieldCodec<A, T, V>;

    auto forEach() const {
        return [this](auto&& f) { std::apply([&](const auto&... area) { (f(area), ...); }, areas_); };
    }

    std::string_view label_;
    T defaultValue_;
    T resetValue_;
    std::tuple<Areas...> areas_;
};

}  // namespace chip
