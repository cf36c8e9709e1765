// What an RV-family chip object keeps about the host's settings beside its register image: the
// chip registers a procedure changed for its own work and could not give back, held for the chip
// they belong to until a later give-back goes through; the registers whose last write to the chip
// failed, whose image value therefore need not be what the chip holds; and the host's settings
// that an active calibration keeps while its own are in force.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "library/common/access_failure.h"
#include "library/common/held_settings.h"
#include "library/common/register_fields.h"

namespace chip_library {

/// Registers [first, first + count) of the chip, as a parameter spans them.
struct RegisterRun {
    std::uint32_t first;
    std::uint32_t count;
    bool holds(std::uint32_t address) const { return address >= first && address - first < count; }
    bool overlaps(const RegisterRun& o) const { return o.first < first + count && first < o.first + o.count; }
};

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

/// A parameter of an RV-family chip and a value of it.
template <class Param>
struct RvParamValue {
    Param id;
    std::uint32_t value;
};

/// The host's settings of an RV-family chip object: what its procedures give back, what stays
/// held when a give-back fails, and the registers a failed write left unsure.
///
/// A held setting is a chip register with the byte the host had in it, held for the slave it was
/// taken from and written to that slave alone: never from the image, which may be another chip's
/// by then, and never into another chip. The image keeps the host's value of every parameter a
/// procedure gives back, whether or not the chip took it.
///
/// The chip object `Chip` gives:
///   data()                its image (eSetParam, eGetRamValue, eSetRamValue);
///   FieldPlace paramPlace(ParamId) const;
///   std::uint32_t addressedSlave() const;
///   Code interfaceCheck() const;   0 with an adapter selected, else the code of none;
///   Code writeRegisterOf(std::uint32_t slave, std::uint32_t address, std::uint32_t value);
///       one register of that slave, as the chip object's parameter writes send it;
///   Code eReadRegister(std::uint32_t address, std::uint32_t* values, std::uint32_t* count);
///   Code eWriteRegister(std::uint32_t address, const std::uint32_t* values, std::uint32_t* count);
///       the addressed slave's registers;
/// and tells `writeFailed` of every register write of a chip that fails.
/// `Values` are its value tables' traits (Code, kOk, ParamId, ConfigId).
template <class Values, class Chip>
class RvHostSettings {
public:
    using Code = typename Values::Code;
    using Param = typename Values::ParamId;
    /// A parameter and the host's value of it.
    using ParamValue = RvParamValue<Param>;
    /// A chip register and the host's byte in it.
    using RegisterValue = typename HeldSettings<std::uint32_t, std::uint32_t>::Setting;

    explicit RvHostSettings(Chip& chip) : chip_(chip) {}
    RvHostSettings(const RvHostSettings&) = delete;
    RvHostSettings& operator=(const RvHostSettings&) = delete;

    // ---- What a procedure gives back ---------------------------------------------------------
    /// Gives the host's values of parameters back to the addressed chip, in order: the image takes
    /// each value, then the parameter's registers go to the chip as the image holds them. A write
    /// that fails is tried once more at once; a register that fails twice is held for the chip.
    /// The first failure.
    Code giveBack(std::initializer_list<ParamValue> params) {
        return giveBack(std::span(params.begin(), params.size()));
    }
    Code giveBack(std::span<const ParamValue> params) {
        Code first = Values::kOk;
        for (const ParamValue& p : params) {
            chip_.data().eSetParam(p.id, p.value, nullptr, nullptr);
            const RegisterRun run = registersOf(p.id);
            std::array<RegisterValue, 4> registers{};
            for (std::uint32_t k = 0; k < run.count && k < registers.size(); ++k) {
                registers[k] = {run.first + k, imageRegister(run.first + k)};
            }
            keepFirst(first, giveBackRegisters(std::span(registers.data(), run.count)));
        }
        return first;
    }
    /// Gives chip registers of the addressed chip back as the host had them (the image is not
    /// changed), each tried twice and held when both fail. The first failure.
    Code giveBackRegisters(std::initializer_list<RegisterValue> registers) {
        return giveBackRegisters(std::span(registers.begin(), registers.size()));
    }
    Code giveBackRegisters(std::span<const RegisterValue> registers) {
        // Without an adapter nothing reached a chip, and nothing is owed to one.
        if (const Code r = chip_.interfaceCheck(); r != Values::kOk) {
            return r;
        }
        return held_.giveBackRange(chip_.addressedSlave(), registers.begin(), registers.end(), writer());
    }
    /// Gives back a block of the addressed chip's registers as the host had them, `values` from
    /// `first` on: in one write as the procedure read them, and where that fails register by
    /// register as `giveBackRegisters` does. The first failure of those.
    Code giveBackBlock(std::uint32_t first, const std::uint32_t* values, std::uint32_t count) {
        std::uint32_t n = count;
        if (chip_.eWriteRegister(first, values, &n) == Values::kOk) {
            return Values::kOk;
        }
        Code result = Values::kOk;
        for (std::uint32_t k = 0; k < count; ++k) {
            keepFirst(result, giveBackRegisters({{first + k, values[k]}}));
        }
        return result;
    }

    // ---- What a call gives back before it reaches a chip ------------------------------------
    /// Gives back what is held for `slave`; 0 when nothing is (no traffic then).
    Code settle(std::uint32_t slave) { return held_.settle(slave, writer()); }
    /// Gives back what is held for every chip.
    Code settleAll() { return held_.settleAll(writer()); }

    // ---- Registers a failed write left unsure ------------------------------------------------
    UnsureRegisters& unsure() { return unsure_; }
    /// A write of registers [first, first + count) of a chip failed with BiSS status `status`: they
    /// are unsure, and the chip refused the write or it may have landed (`refusedByChip`).
    void writeFailed(std::uint32_t first, std::uint32_t count, int status) {
        unsure_.mark(first, count);
        refused_ = refusedByChip(status);
    }
    /// Reads the registers of a parameter from the chip into the image where a failed write left
    /// them unsure; nothing is sent otherwise.
    Code refreshUnsure(Param id) {
        const RegisterRun run = registersOf(id);
        if (!unsure_.any(run.first, run.count)) {
            return Values::kOk;
        }
        std::array<std::uint32_t, 4> values{};
        std::uint32_t n = run.count;
        if (const Code r = chip_.eReadRegister(run.first, values.data(), &n); r != Values::kOk) {
            return r;
        }
        for (std::uint32_t k = 0; k < run.count; ++k) {
            chip_.data().eSetRamValue(run.first + k, values[k] & 0xFFu, false);
        }
        unsure_.clear(run.first, run.count);
        return Values::kOk;
    }

    /// The registers a parameter lies in.
    RegisterRun registersOf(Param id) const {
        const auto r = register_fields::registersOf(chip_.paramPlace(id));
        return {r.first, r.count};
    }
    std::uint32_t imageRegister(std::uint32_t address) const {
        std::uint32_t value = 0;
        chip_.data().eGetRamValue(address, &value);
        return value;
    }

private:
    static void keepFirst(Code& first, Code r) {
        if (first == Values::kOk) {
            first = r;
        }
    }
    auto writer() {
        return [this](std::uint32_t slave, std::uint32_t address, std::uint32_t value) {
            refused_ = false;
            const Code r = chip_.writeRegisterOf(slave, address, value);
            return WriteOutcome<Code>{r, r != Values::kOk && refused_};
        };
    }

    Chip& chip_;
    HeldSettings<std::uint32_t, std::uint32_t> held_;
    UnsureRegisters unsure_;
    /// Whether the chip refused the last register write that failed (`writeFailed`).
    bool refused_ = false;
};

/// The calibration settings of an RV-family chip object: the parameters the activation forces and
/// the link codes it sets, and the host's values of them that it keeps (the backups) until the
/// deactivation gives them back. While a calibration is active, a host write of one of them
/// replaces its backup, so that the deactivation never brings back a value older than the host's
/// last.
///
/// The chip object gives, beyond what `RvHostSettings` asks: data() with the backups
/// (eSetParamBck, eGetParamBck, eSetCfgBck, eGetCfgBck), the configuration values (eGetCfgValue,
/// eSetCfgValue) and eGetParam.
template <class Values, class Chip>
class RvCalibrationSettings {
public:
    using Code = typename Values::Code;
    using Param = typename Values::ParamId;
    using Config = typename Values::ConfigId;
    using ParamValue = RvParamValue<Param>;
    using Host = RvHostSettings<Values, Chip>;

    /// `forced`: the parameters in the order they are kept, forced and given back, each with its
    /// calibration value; `frameCode` and `clockCode`: the configuration values of the link's
    /// frame-rate and clock codes.
    RvCalibrationSettings(Chip& chip, Host& host, std::span<const ParamValue> forced, Config frameCode,
                          Config clockCode)
        : chip_(chip), host_(host), forced_(forced), link_{frameCode, clockCode} {}
    RvCalibrationSettings(const RvCalibrationSettings&) = delete;
    RvCalibrationSettings& operator=(const RvCalibrationSettings&) = delete;

    /// Whether an activation forced the calibration settings, whose host values the backups keep
    /// until a deactivation has given them all back.
    bool active() const { return active_; }
    /// The forced parameters with their calibration values, in order.
    std::span<const ParamValue> forced() const { return forced_; }

    /// Keeps the host's settings as the image and the configuration values hold them, unless a
    /// calibration is active (its backups hold them already); the calibration is active from here.
    void keep() {
        if (active_) {
            return;
        }
        for (const ParamValue& f : forced_) {
            std::uint32_t value = 0;
            chip_.data().eGetParam(f.id, &value);
            chip_.data().eSetParamBck(f.id, value);
        }
        for (const Config id : link_) {
            std::uint32_t value = 0;
            chip_.data().eGetCfgValue(id, &value);
            chip_.data().eSetCfgBck(id, value);
        }
        active_ = true;
    }

    /// Gives the kept settings back: the link codes, then each forced parameter (image and chip, as
    /// `RvHostSettings::giveBack`: tried twice, held for the chip when both fail). With
    /// `endsCalibration` the calibration ends whatever went back (what did not is held); else it
    /// ends when all went back, and stays active with its backups for another try. The first
    /// failure.
    Code giveBack(bool endsCalibration) {
        for (const Config id : link_) {
            std::uint32_t value = 0;
            chip_.data().eGetCfgBck(id, &value);
            chip_.data().eSetCfgValue(id, value);
        }
        std::array<ParamValue, 8> kept{};
        for (std::size_t k = 0; k < forced_.size() && k < kept.size(); ++k) {
            kept[k].id = forced_[k].id;
            chip_.data().eGetParamBck(forced_[k].id, &kept[k].value);
        }
        const Code r = host_.giveBack(std::span(kept.data(), forced_.size()));
        if (r == Values::kOk || endsCalibration) {
            active_ = false;
        }
        return r;
    }

    // ---- Host writes while a calibration is active -------------------------------------------
    /// The host set a parameter in the image (a value that does not fit its field is not taken).
    void hostSetParam(Param id, std::uint32_t value) {
        const std::uint32_t width = chip_.paramPlace(id).width;
        if (width >= 32 || (value >> width) == 0) {
            const RegisterRun run = host_.registersOf(id);
            hostSetImage(run.first, run.count);
        }
    }
    /// The host set a register of the image (an address past the image or a value wider than a
    /// register is not taken).
    void hostSetRegister(std::uint32_t address, std::uint32_t value) {
        if (address < UnsureRegisters::kRegisters && value <= 0xFFu) {
            hostSetImage(address, 1);
        }
    }
    /// The host set registers [first, first + count) of the image: each forced parameter over them
    /// keeps the image's value of it as the host's.
    void hostSetImage(std::uint32_t first, std::uint32_t count) {
        hostWrote(first, count, [this](std::uint32_t address) { return host_.imageRegister(address); });
    }
    /// The host wrote `values` into the chip's registers from `first` on, past the image: each
    /// forced parameter over them keeps the value they give it (the image supplying the bits of
    /// registers it spans beyond them) as the host's.
    void hostWroteChip(std::uint32_t first, const std::uint32_t* values, std::uint32_t count) {
        hostWrote(first, count, [&](std::uint32_t address) {
            return address - first < count ? values[address - first] & 0xFFu : host_.imageRegister(address);
        });
    }
    /// The host set a configuration value: a link code keeps it as the host's.
    void hostSetConfig(Config id, std::uint32_t value) {
        for (const Config link : link_) {
            if (active_ && link == id) {
                chip_.data().eSetCfgBck(id, value);
            }
        }
    }

private:
    template <class RegisterValueAt>
    void hostWrote(std::uint32_t first, std::uint32_t count, RegisterValueAt valueAt) {
        if (!active_) {
            return;
        }
        const RegisterRun written{first, count};
        for (const ParamValue& f : forced_) {
            const RegisterRun run = host_.registersOf(f.id);
            if (!written.overlaps(run)) {
                continue;
            }
            std::array<std::uint32_t, UnsureRegisters::kRegisters> registers{};
            for (std::uint32_t a = run.first; a < run.first + run.count && a < registers.size(); ++a) {
                registers[a] = valueAt(a);
            }
            chip_.data().eSetParamBck(f.id, extractField(registers, chip_.paramPlace(f.id)));
        }
    }

    Chip& chip_;
    Host& host_;
    std::span<const ParamValue> forced_;
    std::array<Config, 2> link_;
    bool active_ = false;
};

}  // namespace chip_library
