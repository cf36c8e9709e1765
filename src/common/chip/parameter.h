// Named register fields: a field value laid bit by bit onto runs of bits of one or more registers.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "common/chip/register_interface.h"

namespace chip {

/// A run of bits of one register, walked from `firstBit` to `lastBit` (either direction).
template <typename A, typename V>
struct RegisterArea {
    A address{};
    std::uint32_t firstBit = 0;
    std::uint32_t lastBit = 0;
};

/// A run of bits of the field value, walked from `firstBit` to `lastBit` and laid onto the
/// register areas in list order. Tables give the most significant bits first.
template <typename A, typename V>
struct ParameterArea {
    std::uint32_t firstBit = 0;
    std::uint32_t lastBit = 0;
    std::vector<RegisterArea<A, V>> registerAreas;

    std::span<const RegisterArea<A, V>> areas() const { return registerAreas; }
};

/// The constant form of a parameter area: at most N register areas in a fixed array.
template <typename A, typename V, unsigned N>
struct ParameterArea_base {
    std::uint32_t firstBit = 0;
    std::uint32_t lastBit = 0;
    std::uint32_t registerAreaCount = 0;
    std::array<RegisterArea<A, V>, N> registerAreas{};

    /// The used register areas; a count above N is cut to N.
    constexpr std::span<const RegisterArea<A, V>> areas() const {
        return {registerAreas.data(), std::min<std::size_t>(registerAreaCount, N)};
    }
};

/// An abstract named register field. It holds no data and is never destroyed through this type.
template <typename A, typename T, typename V>
class Parameter {
public:
    using Container = RegisterInterface<A, V>;

    virtual std::string getLabel() const = 0;
    virtual T getDefaultValue() const = 0;
    virtual T getResetValue() const = 0;
    /// The addresses of all register areas in list order; an address named twice is listed twice.
    virtual std::vector<A> getRegisterAddresses() const = 0;
    /// One masked write per register area: only the field's bits of each register change.
    virtual void setInRegisterContainer(Container& container, T value) const = 0;
    /// Reads each register area's register once through the container; value bits outside the
    /// field read as 0.
    virtual T getFromRegisterContainer(const Container& container) const = 0;
    /// The bits and masks of `setInRegisterContainer`; a later area on the same register replaces
    /// the entry of an earlier one.
    virtual std::map<A, RegisterMaskedValue<V>> getMaskedRegistersForValue(T value) const = 0;
    /// As `getFromRegisterContainer` over a plain map; a missing register throws std::out_of_range.
    virtual T getValueFromRegisters(const std::map<A, V>& registers) const = 0;

protected:
    constexpr Parameter() = default;
    constexpr Parameter(const Parameter&) = default;
    constexpr Parameter& operator=(const Parameter&) = default;
    ~Parameter() = default;
};

namespace detail {

/// Walks one parameter area against its register areas and pairs value bits with register bits.
///
/// Value bit p starts at the area's first bit and register bit r at each register area's first
/// bit. r steps towards the register area's last bit; p steps in the direction of the first
/// register area and carries on across the register areas. A register area ends when r reaches
/// its last bit; the whole value area ends once p has reached its last bit (later register areas
/// are still visited, with no bits). Bit indices outside the value or register type are skipped.
template <typename T, typename V, typename RA, typename Begin, typename Pair, typename End>
constexpr void walkParameterArea(std::uint32_t firstBit, std::uint32_t lastBit,
                                 std::span<const RA> registerAreas, Begin&& begin, Pair&& pair, End&& end) {
    constexpr std::int64_t valueBits = std::numeric_limits<T>::digits;
    constexpr std::int64_t registerBits = std::numeric_limits<V>::digits;
    std::int64_t p = firstBit;
    int s = 0;
    bool valueDone = false;
    for (const RA& area : registerAreas) {
        begin(area);
        if (!valueDone) {
            const int direction = area.firstBit < area.lastBit ? 1 : -1;
            std::int64_t r = area.firstBit;
            int t = 0;
            for (;;) {
                if (t == 0) {
                    t = direction;
                } else {
                    r += t;
                }
                if (s == 0) {
                    s = direction;
                } else {
                    p += s;
                }
                if (p >= 0 && p < valueBits && r >= 0 && r < registerBits) {
                    pair(static_cast<unsigned>(r), static_cast<unsigned>(p));
                }
                if (p == static_cast<std::int64_t>(lastBit)) {
                    valueDone = true;
                }
                if (r == static_cast<std::int64_t>(area.lastBit) || valueDone) {
                    break;
                }
            }
        }
        end(area);
    }
}

/// The field operations over any list of parameter areas that offer firstBit, lastBit, areas().
/// `forEach(f)` calls f for every parameter area in order.
template <typename A, typename T, typename V>
struct FieldCodec {
    template <typename ForEach>
    static std::vector<A> addresses(ForEach&& forEach) {
        std::vector<A> result;
        forEach([&](const auto& pa) {
            for (const auto& ra : pa.areas()) {
                result.push_back(ra.address);
            }
        });
        return result;
    }

    /// Calls write(address, bits, mask) once per register area, in list order.
    template <typename ForEach, typename Write>
    static void encode(ForEach&& forEach, T value, Write&& write) {
        forEach([&](const auto& pa) {
            V bits = 0;
            V mask = 0;
            walkParameterArea<T, V>(
                pa.firstBit, pa.lastBit, pa.areas(),
                [&](const auto&) {
                    bits = 0;
                    mask = 0;
                },
                [&](unsigned r, unsigned p) {
                    const V bit = static_cast<V>(V{1} << r);
                    mask = static_cast<V>(mask | bit);
                    if (((value >> p) & T{1}) != 0) {
                        bits = static_cast<V>(bits | bit);
                    }
                },
                [&](const auto& ra) { write(ra.address, bits, mask); });
        });
    }

    /// Reads each register area's register once with read(address).
    template <typename ForEach, typename Read>
    static T decode(ForEach&& forEach, Read&& read) {
        T value = 0;
        forEach([&](const auto& pa) {
            V reg = 0;
            walkParameterArea<T, V>(
                pa.firstBit, pa.lastBit, pa.areas(), [&](const auto& ra) { reg = read(ra.address); },
                [&](unsigned r, unsigned p) {
                    if (((reg >> r) & 1u) != 0) {
                        value = static_cast<T>(value | (T{1} << p));
                    }
                },
                [](const auto&) {});
        });
        return value;
    }
};

/// The field operations of a named field, for a Derived class that lists its parameter areas
/// through `forEachArea(f)` (f called for every parameter area in order).
template <typename Derived, typename A, typename T, typename V>
class ParameterFields : public Parameter<A, T, V> {
public:
    using Container = typename Parameter<A, T, V>::Container;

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

protected:
    constexpr ParameterFields() = default;
    constexpr ParameterFields(const ParameterFields&) = default;
    constexpr ParameterFields& operator=(const ParameterFields&) = default;
    ~ParameterFields() = default;

private:
    using Codec = FieldCodec<A, T, V>;

    auto forEach() const {
        return [this](auto&& f) { static_cast<const Derived&>(*this).forEachArea(f); };
    }
};

}  // namespace detail
}  // namespace chip
