// Configuration values: one unsigned setting with a validator and a fixed access type.
#pragma once

#include <functional>
#include <stdexcept>

namespace zemo {

/// Access type of a configuration value.
enum access_t : int {
    read_write = 0,
    read_only = 1,
};

/// The interface through which a table of values of either access type is handled alike.
template <typename T>
class VirtualConfigValue {
public:
    using Validator = std::function<bool(const T&)>;

    explicit VirtualConfigValue(Validator validator) : validator_(std::move(validator)) {}
    virtual ~VirtualConfigValue() = default;

    virtual bool isReadOnly() const = 0;
    virtual bool checkValue(const T& value) const = 0;
    virtual bool isValid() const = 0;
    virtual const T& get() const = 0;
    virtual void setValue(const T& value) = 0;

protected:
    bool validate(const T& value) const { return validator_(value); }

private:
    Validator validator_;
};

template <typename T>
inline bool acceptEveryValue(const T&) {
    return true;
}

template <typename T, access_t Access>
class ConfigValue : public VirtualConfigValue<T> {
public:
    using typename VirtualConfigValue<T>::Validator;

    explicit ConfigValue(Validator validator = &acceptEveryValue<T>)
        : VirtualConfigValue<T>(std::move(validator)) {}

    bool isReadOnly() const override { return Access == read_only; }
    bool checkValue(const T& value) const override { return this->validate(value); }
    bool isValid() const override { return checkValue(value_); }
    const T& get() const override { return value_; }

    /// Validated assignment from outside; a read-only value refuses every value.
    void setValue(const T& value) override {
        if constexpr (Access == read_only) {
            throw std::invalid_argument("Configuration is read-only.");
        } else {
            if (!checkValue(value)) {
                throw std::domain_error("Invalid Value for Config for Configuration.");
            }
            value_ = value;
        }
    }

    /// The owner's assignment: neither validated nor guarded.
    ConfigValue& operator=(const T& value) {
        value_ = value;
        return *this;
    }

    operator const T&() const { return value_; }

    /// The owner counts read-only values with it, without validation.
    ConfigValue& operator++()
        requires(Access == read_only)
    {
        ++value_;
        return *this;
    }

private:
    T value_{};
};

}  // namespace zemo
