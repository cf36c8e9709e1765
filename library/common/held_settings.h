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

#include "library/common/access_fate.h"

namespace chip_library {

/// Whether the settings a give-back writes are owed to their chip whatever the give-back meets.
enum class Owed : std::uint8_t {
    /// Owed when the chip took a write of the running call, or may have (its transfer failed, or no
    /// good answer came): the procedure's own forcing writes. A chip that took none (it sends SSI,
    /// or no write of the call reached the link) was changed by none of them, and is owed nothing.
    ifChanged,
    /// Owed whatever the call met: forced by an earlier call (a calibration's activation, a
    /// raw-data mode), or held already.
    always,
};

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

    /// A call that reaches chips begins: the writes each chip takes are counted from here.
    void beginCall() { changed_ = 0; }
    /// A register write of `chip` ended as `fate` says. A chip that took it (`done`) was changed by
    /// the running call, and so was one that may have: its transfer failed, or no good answer came
    /// (a busy chip, a corrupted header, answer or echo all give that, the write taken or not). A
    /// chip that sends SSI (`ssi`, as the image says) answers no register access and takes none, so
    /// a write of it that got no good answer changed nothing.
    void wrote(std::uint32_t chip, AccessFate fate, bool ssi) {
        const bool mayHaveLanded = fate == AccessFate::done || fate == AccessFate::transferFailed ||
                                   (fate == AccessFate::noGoodAnswer && !ssi);
        if (chip < kToldApart && mayHaveLanded) {
            changed_ |= std::uint64_t{1} << chip;
        }
    }
    /// Whether `chip` took a write of the running call, or may have. A chip beyond the ones told
    /// apart is taken as changed.
    bool changed(std::uint32_t chip) const { return chip >= kToldApart || ((changed_ >> chip) & 1u) != 0; }

    /// Gives back each setting into `chip` with `write`, in order, whatever the ones before gave:
    /// a write that fails is tried once more; one that goes back is no longer held, one that fails
    /// twice is held with the host's value (replacing what was held for it) where it is owed
    /// (`owed`), and otherwise leaves what is held as it was. The first failure, or success.
    template <class Write>
    auto giveBack(std::uint32_t chip, std::initializer_list<Setting> settings, Owed owed, Write write) {
        return giveBackRange(chip, settings.begin(), settings.end(), owed, write);
    }
    template <class Iterator, class Write>
    auto giveBackRange(std::uint32_t chip, Iterator first, Iterator last, Owed owed, Write write) {
        using Code = decltype(write(chip, std::declval<const Key&>(), std::declval<const Value&>()));
        const bool holds = owed == Owed::always || changed(chip);
        Code result{};
        for (; first != last; ++first) {
            const Code r = giveBackOne(chip, first->key, first->value, holds, write);
            if (r != Code{} && result == Code{}) {
                result = r;
            }
        }
        return result;
    }

    /// Gives back what is held for `chip`, in the order it was held, as `giveBack` does; what fails
    /// again stays held. The first failure, or success (also when nothing is held for it: no write
    /// then).
    template <class Write>
    auto settle(std::uint32_t chip, Write write) {
        std::vector<Setting> chosen;
        for (const Held& h : held_) {
            if (h.chip == chip) {
                chosen.push_back({h.key, h.value});
            }
        }
        return giveBackRange(chip, chosen.begin(), chosen.end(), Owed::always, write);
    }

    /// Gives back what is held for every chip, chip by chip in the order first held. The first
    /// failure, or success.
    template <class Write>
    auto settleAll(Write write) {
        return settleWhere(write, [](std::uint32_t) { return true; });
    }
    /// The same for the chips `where(chip)` names; what is held for the others stays as it is.
    template <class Write, class Where>
    auto settleWhere(Write write, Where where) {
        using Code =
            decltype(write(std::uint32_t{}, std::declval<const Key&>(), std::declval<const Value&>()));
        std::vector<std::uint32_t> chips;
        for (const Held& h : held_) {
            if (where(h.chip) && std::find(chips.begin(), chips.end(), h.chip) == chips.end()) {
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

    /// Whether anything is held for any chip.
    bool holdsAny() const { return !held_.empty(); }
    /// Whether anything is held for a chip `where(chip)` names.
    template <class Where>
    bool holdsAnyWhere(Where where) const {
        return std::any_of(held_.begin(), held_.end(), [&](const Held& h) { return where(h.chip); });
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

    static constexpr std::uint32_t kToldApart = 64;

    template <class Write>
    auto giveBackOne(std::uint32_t chip, const Key& key, const Value& value, bool holds, Write& write) {
        using Code = decltype(write(chip, key, value));
        Code r = write(chip, key, value);
        if (r != Code{}) {
            r = write(chip, key, value);
        }
        if (r == Code{}) {
            release(chip, key);
        } else if (holds) {
            hold(chip, key, value);
        }
        return r;
    }

    std::vector<Held> held_;
    /// The chips (by bit) that took a write of the running call, or may have.
    std::uint64_t changed_ = 0;
};

}  // namespace chip_library
