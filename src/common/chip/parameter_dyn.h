// A named register field built at run time (register maps and data-sheet fields).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/chip/parameter.h"

namespace chip {

template <typename A, typename T, typename V>
class Parameter_dyn : public Parameter<A, T, V> {
public:
    using Container = typename Parameter<A, T, V>::Container;
    using Area = ParameterArea<A, V>;

    /// Default and reset value are 0. The bit length is kept for the owners' listings; the bit
    /// walk follows the areas alone.
    Parameter_dyn(std::string label, std::uint32_t bitLength, std::vector<Area> areas)
        : label_(std::move(label)), bitLength_(bitLength), areas_(std::move(areas)) {}

    std::string getLabel() const override { return label_; }
    T getDefaultValue() const override { return defaultValue_; }
    T getResetValue() const override { return resetValue_; }
    std::uint32_t getBitLength() const { return bitLength_; }
    const std::vector<Area>& getParameterAreas() const { return areas_; }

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
        return [this](auto&& f) {
            for (const Area& area : areas_) {
                f(area);
            }
        };
    }

    std::string label_;
    T defaultValue_ = 0;
    T resetValue_ = 0;
    std::uint32_t bitLength_;
    std::vector<Area> areas_;
};

}  // namespace chip
