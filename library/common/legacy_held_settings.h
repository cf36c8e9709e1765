// Held settings without the chip they belong to, as the chip libraries kept them before
// HeldSettings (held_settings.h) held them by chip; it goes when the last library has moved.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

namespace chip_library {

/// The host's values of settings whose give-back failed, each held until a later give-back of it
/// goes through. A procedure that changes host settings for its own work gives them back on every
/// exit (`giveBack`); one whose write fails stays held with the host's value. Every procedure that
/// changes host settings first gives back what is held (`settle`), so that it finds the host's
/// values in image and chip again and never takes its own earlier changes for the host's.
///
/// `Key` names a setting (comparable with ==); `Value` is the host's value of it. The writes are
/// the caller's: a callable (key, value) → code, where a code equal to `Code{}` means success.
template <class Key, class Value>
class LegacyHeldSettings {
public:
    struct Setting {
        Key key;
        Value value;
    };

    /// Gives back each setting with `write`, in order, whatever the ones before gave: one that goes
    /// back is no longer held, one whose write fails is held with the host's value (replacing what
    /// was held for it). The first failure, or success.
    template <class Write>
    auto giveBack(std::initializer_list<Setting> settings, Write write) {
        return giveBackRange(settings.begin(), settings.end(), write);
    }
    template <class Iterator, class Write>
    auto giveBackRange(Iterator first, Iterator last, Write write) {
        using Code = decltype(write(std::declval<const Key&>(), std::declval<const Value&>()));
        Code result{};
        for (; first != last; ++first) {
            const Code r = write(first->key, first->value);
            if (r == Code{}) {
                release(first->key);
            } else {
                hold(first->key, first->value);
                if (result == Code{}) {
                    result = r;
                }
            }
        }
        return result;
    }

    /// Gives back what is held, in the order it was held: each that goes back is released, the
    /// rest stay held. The first failure, or success (also when nothing is held: no write then).
    template <class Write>
    auto settle(Write write) {
        return settleIf([](const Key&) { return true; }, write);
    }
    /// As `settle`, for the held settings for which `pred(key)` holds (the others stay held).
    template <class Pred, class Write>
    auto settleIf(Pred pred, Write write) {
        std::vector<Setting> chosen;
        for (const Setting& s : held_) {
            if (pred(s.key)) {
                chosen.push_back(s);
            }
        }
        return giveBackRange(chosen.begin(), chosen.end(), write);
    }

    /// Holds the host's value of one setting (replacing what was held for it), for a give-back
    /// that the procedure makes in its own way and that failed.
    void hold(const Key& key, const Value& value) {
        for (Setting& s : held_) {
            if (s.key == key) {
                s.value = value;
                return;
            }
        }
        held_.push_back({key, value});
    }
    /// Lets a held setting go without writing it: it went back, or the host set it itself since.
    void release(const Key& key) {
        std::erase_if(held_, [&key](const Setting& s) { return s.key == key; });
    }
    /// Lets go every held setting for which `pred(key)` holds.
    template <class Pred>
    void releaseIf(Pred pred) {
        std::erase_if(held_, [&pred](const Setting& s) { return pred(s.key); });
    }
    void clear() { held_.clear(); }

    bool empty() const { return held_.empty(); }
    std::size_t size() const { return held_.size(); }
    const Setting* find(const Key& key) const {
        for (const Setting& s : held_) {
            if (s.key == key) {
                return &s;
            }
        }
        return nullptr;
    }

private:
    std::vector<Setting> held_;
};

}  // namespace chip_library
