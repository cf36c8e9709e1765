// A bank of registers seen through a small interface, with masked writes built on it.
#pragma once

namespace chip {

/// A value together with the mask of the bits it is to change.
template <typename V>
struct RegisterMaskedValue {
    V value{};
    V mask{};

    constexpr RegisterMaskedValue() = default;
    constexpr RegisterMaskedValue(V v, V m) : value(v), mask(m) {}

    friend constexpr bool operator==(const RegisterMaskedValue&, const RegisterMaskedValue&) = default;
};

/// An abstract register container. It holds no data and is never destroyed through this type
/// (its destructor is protected); containers are destroyed through their own or a derived type.
template <typename A, typename V>
class RegisterInterface {
public:
    virtual void setRegisterValue(const A& address, V value) = 0;
    virtual V getRegisterValue(const A& address) const = 0;

    /// Changes exactly the bits that are set in the mask: (old & ~mask) | (value & mask).
    virtual void setRegisterValue(const A& address, V value, V mask) {
        const V old = getRegisterValue(address);
        setRegisterValue(address, static_cast<V>((old & static_cast<V>(~mask)) | (value & mask)));
    }

    virtual void setRegisterValue(const A& address, const RegisterMaskedValue<V>& masked) {
        setRegisterValue(address, masked.value, masked.mask);
    }

protected:
    RegisterInterface() = default;
    RegisterInterface(const RegisterInterface&) = default;
    RegisterInterface(RegisterInterface&&) = default;
    RegisterInterface& operator=(const RegisterInterface&) = default;
    RegisterInterface& operator=(RegisterInterface&&) = default;
    ~RegisterInterface() = default;
};

}  // namespace chip
