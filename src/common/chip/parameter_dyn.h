// A named register field built at run time (register maps and data-sheet fields).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/chip/parameter.h"

namespace chip {

template <typename A, typename T, typename V>
class Parameter_dyn : public detail::ParameterFields<Parameter_dyn<A, T, V>, A, T, V> {
public:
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

    /// Calls f for every parameter area in order.
    template <typename F>
    void forEachArea(F&& f) const {
        for (const Area& area : areas_) {
            f(area);
        }
    }

private:
    std::string label_;
    T defaultValue_ = 0;
    T resetValue_ = 0;
    std::uint32_t bitLength_;
    std::vector<Area> areas_;
};

}  // namespace chip
