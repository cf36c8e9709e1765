// What an RV-family chip object keeps about the host's settings beside its register image: the
// settings a procedure changed for its own work and could not give back (held until a later
// give-back goes through), and the registers whose last write to the chip failed, whose image
// value therefore need not be what the chip holds.
#pragma once

#include <bitset>
#include <cstdint>

#include "library/common/legacy_held_settings.h"

namespace chip_library {

/// A setting of an RV-family chip that a procedure changes for its own work and gives back.
struct RvSetting {
    enum Kind : std::uint8_t {
        kParam,          ///< a parameter, given back to image and chip
        kVerifiedParam,  ///< a parameter, given back to image and chip and read back
        kRegister,       ///< a chip register written as it stands; the image keeps its value
    };
    Kind kind;
    std::uint32_t id;
    bool operator==(const RvSetting&) const = default;

    static constexpr RvSetting param(std::uint32_t id) { return {kParam, id}; }
    static constexpr RvSetting verifiedParam(std::uint32_t id) { return {kVerifiedParam, id}; }
    static constexpr RvSetting chipRegister(std::uint32_t address) { return {kRegister, address}; }
};

using RvHeldSettings = LegacyHeldSettings<RvSetting, std::uint32_t>;
using RvHeldSetting = RvHeldSettings::Setting;

/// Registers [first, first + count) of the chip, as a parameter spans them.
struct RegisterRun {
    std::uint32_t first;
    std::uint32_t count;
    bool holds(std::uint32_t address) const { return address >= first && address - first < count; }
    bool overlaps(const RegisterRun& o) const { return o.first < first + count && first < o.first + o.count; }
};

/// The host has set parameter `param` (over `registers`) itself: a held value of it, or of one of
/// its registers, is no longer to be given back.
inline void releaseHeldParam(RvHeldSettings& held, std::uint32_t param, RegisterRun registers) {
    held.releaseIf([&](const RvSetting& s) {
        return s.kind == RvSetting::kRegister ? registers.holds(s.id) : s.id == param;
    });
}

/// The host has written `registers` itself: held registers among them, and held parameters over
/// any of them, are no longer to be given back. `runOf` gives a parameter's registers.
template <class RunOf>
void releaseHeldRegisters(RvHeldSettings& held, RegisterRun registers, RunOf runOf) {
    held.releaseIf([&](const RvSetting& s) {
        return s.kind == RvSetting::kRegister ? registers.holds(s.id) : registers.overlaps(runOf(s.id));
    });
}

/// The registers (0..127) whose last write to the chip failed. The image, which takes a value
/// before the chip does, holds what was to be written there; the chip holds that, what it held
/// before, or (a parameter over several registers) a part of each. A procedure that computes a new
/// chip value from the chip's present one reads such a register from the chip first.
class UnsureRegisters {
public:
    static constexpr std::uint32_t kRegisters = 128;

    void mark(std::uint32_t first, std::uint32_t count) {
        each(first, count, [this](std::uint32_t a) { unsure_.set(a); });
    }
    void clear(std::uint32_t first, std::uint32_t count) {
        each(first, count, [this](std::uint32_t a) { unsure_.reset(a); });
    }
    void clearAll() { unsure_.reset(); }
    bool any(std::uint32_t first, std::uint32_t count) const {
        bool found = false;
        each(first, count, [&](std::uint32_t a) { found = found || unsure_.test(a); });
        return found;
    }

private:
    template <class F>
    static void each(std::uint32_t first, std::uint32_t count, F f) {
        for (std::uint32_t a = first; a < kRegisters && a - first < count; ++a) {
            f(a);
        }
    }
    std::bitset<kRegisters> unsure_;
};

}  // namespace chip_library
