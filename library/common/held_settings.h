// The host's settings that a chip procedure changes for its own work and gives back: what a
// give-back that failed keeps, for the chip it was taken from, so that nothing of the host's is
// lost to a failure part-way and nothing forced reaches another chip.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace chip_library {

/// What one write of a give-back did: its code (`Code{}` on success) and, for a failure, whether
/// the chip refused the access, so that the write did not land.
template <class Code>
struct WriteOutcome {
    Code code{};
    bool refused = false;
};

namespace held_detail {
template <class Code>
WriteOutcome<Code> outcomeOf(const WriteOutcome<Code>& outcome) {
    return outcome;
}
template <class Code>
WriteOutcome<Code> outcomeOf(Code code) {
    return {code, false};
}
template <class Result>
struct CodeOf {
    using type = Result;
};
template <class Code>
struct CodeOf<WriteOutcome<Code>> {
    using type = Code;
};
}  // namespace held_detail

/// The host's values of settings whose give-back failed, each held for the chip (its slave number
/// on the line) it was taken from until a later give-back into that chip goes through.
///
/// A procedure that changes host settings for its own work gives them back on every exit
/// (`giveBack`): a write that fails is tried once more at once (a lost transfer is usually one),
/// and one that fails again is held with the host's value. Every call that reaches a chip first
/// gives back what is held for it (`settle`); closing or leaving the line gives back every chip's
/// (`settleAll`).
///
/// Nothing is held that no write changed: a give-back write that the chip refused (it took no
/// register access: a chip sending SSI) is neither tried again nor held, as a chip that takes no
/// write took none of the writes that forced the setting either. A write whose transfer failed may
/// have landed, and its setting is given back.
///
/// `Key` names a setting (comparable with ==); `Value` is the host's value of it. The writes are
/// the caller's: a callable (chip, key, value) → code, where a code equal to `Code{}` means
/// success, or → `WriteOutcome<Code>` where the writer tells a refusal apart; it must reach that
/// chip, whichever one the handle addresses.
template <class Key, class Value>
class HeldSettings {
public:
    /// One setting a procedure gives back: its key and the host's value.
    struct Setting {
        Key key;
        Value value;
    };
    /// One held setting.
    struct Held {
        std::uint32_t chip;
        Key key;
        Value value;
    };

    /// Gives back each setting into `chip` with `write`, in order, whatever the ones before gave:
    /// a write that fails is tried once more; one that goes back is no longer held, one that fails
    /// twice is held with the host's value (replacing what was held for it). The first failure, or
    /// success.
    template <class Write>
    auto giveBack(std::uint32_t chip, std::initializer_list<Setting> settings, Write write) {
        return giveBackRange(chip, settings.begin(), settings.end(), write);
    }
    template <class Iterator, class Write>
    auto giveBackRange(std::uint32_t chip, Iterator first, Iterator last, Write write) {
        using Code = CodeOf<decltype(write(chip, std::declval<const Key&>(), std::declval<const Value&>()))>;
        Code result{};
        for (; first != last; ++first) {
            const Code r = giveBackOne(chip, first->key, first->value, write);
            if (r != Code{} && result == Code{}) {
                result = r;
            }
        }
        return result;
    }

    /// Gives back what is held for `chip`, in the order it was held, as `giveBack` does. The first
    /// failure, or success (also when nothing is held for it: no write then).
    template <class Write>
    auto settle(std::uint32_t chip, Write write) {
        std::vector<Setting> chosen;
        for (const Held& h : held_) {
            if (h.chip == chip) {
                chosen.push_back({h.key, h.value});
            }
        }
        return giveBackRange(chip, chosen.begin(), chosen.end(), write);
    }

    /// Gives back what is held for every chip, chip by chip in the order first held. The first
    /// failure, or success.
    template <class Write>
    auto settleAll(Write write) {
        using Code = CodeOf<decltype(write(std::uint32_t{}, std::declval<const Key&>(),
                                           std::declval<const Value&>()))>;
        std::vector<std::uint32_t> chips;
        for (const Held& h : held_) {
            if (std::find(chips.begin(), chips.end(), h.chip) == chips.end()) {
                chips.push_back(h.chip);
            }
        }
        Code result{};
        for (const std::uint32_t chip : chips) {
            const Code r = settle(chip, write);
            if (r != Code{} && result == Code{}) {
                result = r;
            }
        }
        return result;
    }

    /// Whether anything is held for `chip`.
    bool holds(std::uint32_t chip) const {
        for (const Held& h : held_) {
            if (h.chip == chip) {
                return true;
            }
        }
        return false;
    }
    /// The host's value held for a setting of `chip`, else null.
    const Value* find(std::uint32_t chip, const Key& key) const {
        for (const Held& h : held_) {
            if (h.chip == chip && h.key == key) {
                return &h.value;
            }
        }
        return nullptr;
    }

private:
    /// Holds the host's value of one setting of `chip` (replacing what was held for it).
    void hold(std::uint32_t chip, const Key& key, const Value& value) {
        for (Held& h : held_) {
            if (h.chip == chip && h.key == key) {
                h.value = value;
                return;
            }
        }
        held_.push_back({chip, key, value});
    }
    /// Lets a held setting of `chip` go: it went back.
    void release(std::uint32_t chip, const Key& key) {
        std::erase_if(held_, [&](const Held& h) { return h.chip == chip && h.key == key; });
    }

    template <class Result>
    using CodeOf = typename held_detail::CodeOf<Result>::type;

    template <class Write>
    auto giveBackOne(std::uint32_t chip, const Key& key, const Value& value, Write& write) {
        using Code = CodeOf<decltype(write(chip, key, value))>;
        WriteOutcome<Code> r = held_detail::outcomeOf<Code>(write(chip, key, value));
        if (r.code != Code{} && !r.refused) {
            r = held_detail::outcomeOf<Code>(write(chip, key, value));
        }
        if (r.code == Code{} || r.refused) {
            release(chip, key);
        } else {
            hold(chip, key, value);
        }
        return r.code;
    }

    std::vector<Held> held_;
};

}  // namespace chip_library
