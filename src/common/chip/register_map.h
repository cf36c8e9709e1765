// An ordered image of registers: the unit of every register transfer to a master chip.
#pragma once

#include <cstdint>
#include <map>
#include <type_traits>
#include <utility>

#include "common/chip/parameter.h"
#include "common/chip/register_interface.h"

namespace chip {

/// Register address to value, in ascending address order, with the time stamp its producer gave
/// it (0 unless set). A value object: copy, move and compare freely.
template <typename A, typename V>
class RegisterMap : public RegisterInterface<A, V> {
public:
    using Map = std::map<A, V>;
    using value_type = typename Map::value_type;
    using iterator = typename Map::iterator;
    using const_iterator = typename Map::const_iterator;
    using size_type = typename Map::size_type;

    RegisterMap() = default;
    RegisterMap(const RegisterMap&) = default;
    RegisterMap(RegisterMap&&) = default;
    RegisterMap& operator=(const RegisterMap&) = default;
    RegisterMap& operator=(RegisterMap&&) = default;
    virtual ~RegisterMap() = default;

    using RegisterInterface<A, V>::setRegisterValue;

    /// Stores the value, adding the address when it is new.
    void setRegisterValue(const A& address, V value) override { registers_[address] = value; }

    /// The stored value, or 0 for an address that is not in the map (which is not added).
    V getRegisterValue(const A& address) const override {
        const auto it = registers_.find(address);
        return it == registers_.end() ? V{0} : it->second;
    }

    /// The stored value for modification; an absent address is added with 0.
    V& operator[](const A& address) { return registers_[address]; }
    /// The stored value; an absent address throws std::out_of_range.
    V& at(const A& address) { return registers_.at(address); }
    const V& at(const A& address) const { return registers_.at(address); }

    /// Insertion never replaces: an address already present keeps its value.
    std::pair<iterator, bool> insert(const value_type& entry) { return registers_.insert(entry); }
    iterator insert(const_iterator hint, const value_type& entry) { return registers_.insert(hint, entry); }
    template <typename InputIt>
    void insert(InputIt first, InputIt last) {
        registers_.insert(first, last);
    }

    iterator find(const A& address) { return registers_.find(address); }
    const_iterator find(const A& address) const { return registers_.find(address); }
    iterator begin() { return registers_.begin(); }
    const_iterator begin() const { return registers_.begin(); }
    iterator end() { return registers_.end(); }
    const_iterator end() const { return registers_.end(); }
    const_iterator cbegin() const { return registers_.cbegin(); }
    const_iterator cend() const { return registers_.cend(); }
    size_type size() const { return registers_.size(); }
    bool empty() const { return registers_.empty(); }
    void clear() { registers_.clear(); }

    RegisterMap& setTimestamp(std::uint32_t timestamp) {
        timestamp_ = timestamp;
        return *this;
    }
    std::uint32_t getTimestamp() const { return timestamp_; }

    /// Writes a field's bits into its registers; registers not yet in the map count as 0 and are
    /// added, other bits keep their values.
    template <typename T>
    void setParameter(const Parameter<A, T, V>& parameter, std::type_identity_t<T> value) {
        parameter.setInRegisterContainer(*this, value);
    }

    /// Reads a field; registers not in the map read as 0.
    template <typename T>
    T getParameter(const Parameter<A, T, V>& parameter) const {
        return parameter.getFromRegisterContainer(*this);
    }

    /// The plain map of registers.
    const Map& registers() const { return registers_; }

    friend bool operator==(const RegisterMap& a, const RegisterMap& b) {
        return a.timestamp_ == b.timestamp_ && a.registers_ == b.registers_;
    }

private:
    std::uint32_t timestamp_ = 0;
    Map registers_;
};

}  // namespace chip
