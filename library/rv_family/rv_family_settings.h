// What an RV-family chip object keeps about the host's settings beside its register image: the
// chip whose settings the image holds; the chip registers a procedure changed for its own work and
// could not give back, held for the chip they belong to until a later give-back goes through; the
// registers whose last write to the chip failed, whose image value therefore need not be what the
// chip holds; and the host's settings that an active calibration keeps, chip by chip, while its own
// are in force.
#pragma once

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

#include "library/common/access_fate.h"
#include "library/common/held_settings.h"
#include "library/common/image_owner.h"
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
    /// Marks the registers `other` marks as well.
    void add(const UnsureRegisters& other) { unsure_ |= other.unsure_; }
    /// Registers [first, first + count) marked as `other` marks them.
    void takeFrom(const UnsureRegisters& other, std::uint32_t first, std::uint32_t count) {
        each(first, count, [&](std::uint32_t a) { unsure_.set(a, other.unsure_.test(a)); });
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

/// The host's settings of an RV-family chip object: whose settings its image holds, what its
/// procedures give back, what stays held when a give-back fails, and the registers a failed write
/// left unsure.
///
/// On a line of several chips the image holds the settings of one chip at most: the one whose
/// parameters were last read into it whole, or written from it whole (`ImageRecord`). A procedure
/// that keeps a setting, computes from one or writes whole registers back takes them from the image
/// where it holds the addressed chip, and otherwise reads them from that chip first
/// (`ChipRegisters`); a write of one parameter into the chip puts its bits into the chip's own
/// registers the same way (`ParamRegisters`): neither ever writes another chip's values into the
/// one it works on.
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
///   std::uint32_t countedSlaves() const;   the slaves of the line, as counted or told;
///   bool sendsSsi() const;         whether the image says the chip sends SSI;
///   Code interfaceCheck() const;   0 with an adapter selected, else the code of none;
///   Code writeRegisterOf(std::uint32_t slave, std::uint32_t address, std::uint32_t value);
///       one register of that slave, as the chip object's parameter writes send it;
///   Code eReadRegister(std::uint32_t address, std::uint32_t* values, std::uint32_t* count);
///   Code eWriteRegister(std::uint32_t address, const std::uint32_t* values, std::uint32_t* count);
///       the addressed slave's registers;
/// and tells `wrote` of every register write of a chip, with its BiSS status.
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
    static constexpr std::uint32_t kRegisters = UnsureRegisters::kRegisters;

    explicit RvHostSettings(Chip& chip) : chip_(chip) {}
    RvHostSettings(const RvHostSettings&) = delete;
    RvHostSettings& operator=(const RvHostSettings&) = delete;

    // ---- What a procedure gives back ---------------------------------------------------------
    /// Gives the host's values of parameters back to the addressed chip, in order: the image takes
    /// each value, then the parameter's registers go to the chip as the image holds them. A write
    /// that fails is tried once more at once; a register that fails twice is held for the chip
    /// where it is owed: by default (a procedure's own forcing) where the chip took a write of this
    /// call, or may have. The first failure.
    Code giveBack(std::initializer_list<ParamValue> params, Owed owed = Owed::ifChanged) {
        return giveBack(std::span(params.begin(), params.size()), owed);
    }
    Code giveBack(std::span<const ParamValue> params, Owed owed = Owed::ifChanged) {
        Code first = Values::kOk;
        for (const ParamValue& p : params) {
            chip_.data().eSetParam(p.id, p.value, nullptr, nullptr);
            const RegisterRun run = registersOf(p.id);
            std::array<RegisterValue, 4> registers{};
            for (std::uint32_t k = 0; k < run.count && k < registers.size(); ++k) {
                registers[k] = {run.first + k, imageRegister(run.first + k)};
            }
            keepFirst(first, giveBackRegisters(std::span(registers.data(), run.count), owed));
        }
        return first;
    }
    /// Gives chip registers of the addressed chip back as the host had them (the image is not
    /// changed), each tried twice and held when both fail where they are owed. The first failure.
    Code giveBackRegisters(std::initializer_list<RegisterValue> registers, Owed owed = Owed::ifChanged) {
        return giveBackRegisters(std::span(registers.begin(), registers.size()), owed);
    }
    Code giveBackRegisters(std::span<const RegisterValue> registers, Owed owed = Owed::ifChanged) {
        return giveBackRegistersTo(chip_.addressedSlave(), registers, owed);
    }
    /// The same into the chip at `slave`, whichever one the host addresses.
    Code giveBackRegistersTo(std::uint32_t slave, std::span<const RegisterValue> registers,
                             Owed owed = Owed::ifChanged) {
        // Without an adapter nothing reached a chip, and nothing is owed to one.
        if (const Code r = chip_.interfaceCheck(); r != Values::kOk) {
            return r;
        }
        return held_.giveBackRange(slave, registers.begin(), registers.end(), owed, writer());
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
    /// A call that reaches the chip at `slave` begins: what is held for it goes back (0 when
    /// nothing is: no traffic then), and the writes the chips take are counted from here.
    Code settle(std::uint32_t slave) {
        held_.beginCall();
        heldAtCallStart_ = held_.holds(slave);
        return held_.settle(slave, writer());
    }
    /// A call that reaches every chip, found by the last count or not, begins (a count, a
    /// selection, Close): what is held for every chip goes back.
    Code settleAll() {
        held_.beginCall();
        heldAtCallStart_ = held_.holdsAny();
        return held_.settleAll(writer());
    }
    /// A call that reaches every chip of the counted line begins: what is held for each of them
    /// goes back. A chip beyond the line the last count found is left as it is: what it is owed
    /// stays held until a count finds it again.
    Code settleLine() {
        held_.beginCall();
        heldAtCallStart_ = held_.holdsAnyWhere(onLine());
        return held_.settleWhere(writer(), onLine());
    }
    /// A count of the line went through: what is still held for the chips it found goes back
    /// before anything else reaches them.
    Code settleCounted() { return held_.settleWhere(writer(), onLine()); }
    /// Whether anything was held for the chips the running call gave back to as it began.
    bool heldAtCallStart() const { return heldAtCallStart_; }

    // ---- Whose settings the image holds -------------------------------------------------------
    /// The image holds the settings of the chip at `slave`: a read of its parameters stored every
    /// register, or the image's parameters were written into it. Loading a file into the image, or
    /// setting a parameter or a register in the image alone, does not change whose they are.
    void imageHolds(std::uint32_t slave) { record_.set(slave); }
    /// The image holds no chip's settings: the handle moved to another adapter's line. What a read
    /// stored of the other registers is that line's chips' (`record_`).
    void imageHoldsNone() { record_.clear(); }
    /// Whether the image holds the settings of the addressed chip.
    bool imageHoldsAddressed() const { return record_.is(chip_.addressedSlave()); }
    /// Whether the image holds the addressed chip's own values of every register of `run`: its
    /// settings, and of the other registers (ports, gain, status) what a read last stored of that
    /// chip, or the host's own value where no read stored one.
    bool imageHoldsAddressedIn(const RegisterRun& run) const {
        if (!imageHoldsAddressed()) {
            return false;
        }
        for (std::uint32_t a = run.first; a - run.first < run.count && a < kRegisters; ++a) {
            if (!settingRegister(a) && !record_.readingIsOf(a, chip_.addressedSlave())) {
                return false;
            }
        }
        return true;
    }

    /// Whether register `address` holds one of a chip's settings, which a write of one parameter
    /// sends from the image beside the parameter: the configuration registers 0..15 and 124..127,
    /// which a parameter read stores whole. The others hold what the chip reads or measures (its
    /// ports, gain and status) and the copies of its OTP cells: its readings.
    static bool settingRegister(std::uint32_t address) {
        return address < 16 || (address >= 124 && address < 128);
    }
    /// Stores `value`, read from register `address` of the addressed chip, in the image (the data
    /// class's store, which marks a correction where `markCorrected`): its code. Every read whose
    /// values the image keeps stores them here: a setting leaves an image that held another
    /// chip's settings holding none (a parameter read that goes through then records the chip's,
    /// `ImageRead`); a reading leaves whose settings the image holds as it was, and is recorded as
    /// that chip's (`record_`). A procedure's own read of registers it computes from
    /// (`ChipRegisters::load`) does not store here: the image gives them back as the host had
    /// them when the procedure ends.
    Code storeRead(std::uint32_t address, std::uint32_t value, bool markCorrected = false) {
        const Code r = chip_.data().eSetRamValue(address, value, markCorrected);
        if (settingRegister(address)) {
            record_.storedSetting(chip_.addressedSlave());
        } else if (address < kRegisters) {
            record_.storedReading(address, chip_.addressedSlave());
        }
        return r;
    }

    /// The registers of the addressed chip that a procedure keeps, computes from and writes back
    /// whole, in the image while the procedure runs. Where the image holds the addressed chip's
    /// settings this sends nothing and changes nothing. Where it does not, `load` reads those
    /// registers from the chip into the image (a read that fails gives its code and leaves the
    /// image as it was), so that the procedure computes from the chip's own values and a
    /// give-back, also one that fails and is held, writes that chip's values; on destruction,
    /// every exit of the procedure, those registers of the image take the host's values back,
    /// with their corrected flags and unsure marks as they were when this was made, so that the
    /// image stays the host's. Made before anything of the procedure changes the image.
    class ChipRegisters {
    public:
        explicit ChipRegisters(RvHostSettings& host)
            : host_(host), inImage_(host.imageHoldsAddressed()), ownBefore_(host.chipsOwn_) {
            if (!inImage_) {
                before_ = host_.chip_.data().imageState();
                unsure_ = host_.unsure_;
            }
        }
        ChipRegisters(const ChipRegisters&) = delete;
        ChipRegisters& operator=(const ChipRegisters&) = delete;
        ~ChipRegisters() {
            host_.chipsOwn_ = ownBefore_;
            if (loaded_.empty()) {
                return;
            }
            auto now = host_.chip_.data().imageState();
            for (const RegisterRun& run : loaded_) {
                for (std::uint32_t a = run.first; a - run.first < run.count; ++a) {
                    now.image[a] = before_.image[a];
                    now.corrected[a] = before_.corrected[a];
                }
                host_.unsure_.takeFrom(unsure_, run.first, run.count);
            }
            host_.chip_.data().restoreImage(now);
        }

        /// Reads the registers of `runs` from the addressed chip into the image, each run in one
        /// read, where the image does not hold that chip's settings: 0, or the first read's code.
        Code load(std::initializer_list<RegisterRun> runs) {
            if (inImage_) {
                return Values::kOk;
            }
            auto state = host_.chip_.data().imageState();
            for (const RegisterRun& run : runs) {
                std::array<std::uint32_t, UnsureRegisters::kRegisters> values{};
                std::uint32_t n = run.count;
                if (const Code r = host_.chip_.eReadRegister(run.first, values.data(), &n);
                    r != Values::kOk) {
                    return r;
                }
                for (std::uint32_t k = 0; k < run.count; ++k) {
                    state.image[run.first + k] = values[k] & 0xFFu;
                }
            }
            host_.chip_.data().restoreImage(state);
            for (const RegisterRun& run : runs) {
                host_.unsure_.clear(run.first, run.count);
                for (std::uint32_t a = run.first; a < kRegisters && a - run.first < run.count; ++a) {
                    host_.chipsOwn_.set(a);
                }
                loaded_.push_back(run);
            }
            return Values::kOk;
        }

    private:
        RvHostSettings& host_;
        bool inImage_;
        /// The registers the image held of the chip's own before this was made.
        std::bitset<kRegisters> ownBefore_;
        decltype(std::declval<Chip&>().data().imageState()) before_{};
        UnsureRegisters unsure_;
        std::vector<RegisterRun> loaded_;
    };

    /// What a write of one parameter into the addressed chip sends: the parameter's bits as the
    /// image holds them, and beside them, in the same registers, the chip's own bits. Where the
    /// image holds the addressed chip's settings, or the running procedure read those registers
    /// from it into the image (`ChipRegisters`), or the parameter fills its registers whole, that
    /// is the image's registers as they are, and nothing is read. Otherwise `read` reads the
    /// parameter's registers from the chip first, so that no bit of another chip's settings (or of
    /// the image's defaults) lands beside the parameter; the image is not changed by it. Made once
    /// the image took the parameter.
    class ParamRegisters {
    public:
        ParamRegisters(RvHostSettings& host, Param id)
            : host_(host), place_(host.chip_.paramPlace(id)), run_(host.registersOf(id)) {
            fromImage_ = host_.imageHoldsAddressedIn(run_) || host_.chipsOwnIn(run_) || fillsItsRegisters();
        }
        ParamRegisters(const ParamRegisters&) = delete;
        ParamRegisters& operator=(const ParamRegisters&) = delete;

        /// Reads the parameter's registers from the addressed chip, in one read, where the image
        /// does not hold them: 0, or the read's code (nothing of the parameter is written then).
        Code read() {
            if (fromImage_) {
                return Values::kOk;
            }
            std::vector<std::uint32_t> values(run_.count);
            std::uint32_t n = run_.count;
            if (const Code r = host_.chip_.eReadRegister(run_.first, values.data(), &n); r != Values::kOk) {
                return r;
            }
            for (std::uint32_t& v : values) {
                v &= 0xFFu;
            }
            chip_ = std::move(values);
            return Values::kOk;
        }
        /// What goes into register `address` of the parameter.
        std::uint32_t value(std::uint32_t address) const {
            const std::uint32_t image = host_.imageRegister(address);
            if (fromImage_) {
                return image;
            }
            const std::uint32_t mask = fieldMask(address);
            return (chipRegister(address) & ~mask) | (image & mask);
        }
        /// What register `address` of the image takes of `chip`, a value the chip gave back in
        /// place of the one written (its test-mode bits, which it keeps): the whole register where
        /// the image holds the chip's, else the parameter's bits alone.
        std::uint32_t imageTakes(std::uint32_t address, std::uint32_t chip) const {
            if (fromImage_) {
                return chip;
            }
            const std::uint32_t mask = fieldMask(address);
            return (host_.imageRegister(address) & ~mask) | (chip & mask);
        }
        /// Whether what is sent is the image's registers as they are.
        bool fromImage() const { return fromImage_; }

    private:
        /// Whether the parameter has every bit of each register it lies in: none is the chip's.
        bool fillsItsRegisters() const {
            for (std::uint32_t a = run_.first; a - run_.first < run_.count; ++a) {
                if (fieldMask(a) != 0xFFu) {
                    return false;
                }
            }
            return true;
        }
        /// The parameter's bits in register `address`.
        std::uint32_t fieldMask(std::uint32_t address) const {
            std::uint32_t mask = 0;
            register_fields::walk(place_, [&](std::uint8_t reg, int n, int shift, int) {
                if (reg == address) {
                    mask |= register_fields::lowMask(n) << shift;
                }
            });
            return mask;
        }
        std::uint32_t chipRegister(std::uint32_t address) const {
            const std::uint32_t k = address - run_.first;
            return k < chip_.size() ? chip_[k] : 0;
        }

        RvHostSettings& host_;
        FieldPlace place_;
        RegisterRun run_;
        bool fromImage_ = true;
        /// The chip's own values of the parameter's registers, once read.
        std::vector<std::uint32_t> chip_;
    };

    // ---- A read of the chip's registers into the image -------------------------------------
    /// A read of many registers of the chip into the image (the parameter read, which the
    /// calibration's activation makes first) that gives a code part-way leaves the image as it was:
    /// the host's values, also those set in the image only, and their corrected flags. Taken when
    /// the read starts; unless `commit()` is called once every register is stored, the image and
    /// its corrected flags go back on destruction, and so do every unsure mark the read cleared
    /// (the image holds the host's value there again) and the record of whose settings and
    /// readings the image holds. A
    /// register a correction was written back to without success stays unsure; one written back
    /// with success holds the corrected value in the chip, as a read that went right leaves it,
    /// while the image keeps the host's. A read that commits leaves the image holding the
    /// addressed chip's settings.
    class ImageRead {
    public:
        explicit ImageRead(RvHostSettings& host)
            : host_(host),
              before_(host.chip_.data().imageState()),
              unsure_(host.unsure_),
              record_(host.record_) {}
        ImageRead(const ImageRead&) = delete;
        ImageRead& operator=(const ImageRead&) = delete;
        ~ImageRead() {
            if (!committed_) {
                host_.chip_.data().restoreImage(before_);
                host_.unsure_.add(unsure_);
                host_.record_ = record_;
            }
        }
        /// Every register was read and stored: the image keeps what the read left, the addressed
        /// chip's settings.
        void commit() {
            committed_ = true;
            host_.imageHolds(host_.chip_.addressedSlave());
        }

    private:
        RvHostSettings& host_;
        decltype(std::declval<Chip&>().data().imageState()) before_;
        UnsureRegisters unsure_;
        ImageRecord<kRegisters> record_;
        bool committed_ = false;
    };

    // ---- Registers a failed write left unsure ------------------------------------------------
    UnsureRegisters& unsure() { return unsure_; }
    /// A write of registers [first, first + count) of the chip at `slave` ended with BiSS status
    /// `status`: a chip that took it, or may have, was changed by this call (one the image says
    /// sends SSI takes no register write); after a failure the registers are unsure, whatever the
    /// status (no good answer says nothing of what landed).
    void wrote(std::uint32_t slave, std::uint32_t first, std::uint32_t count, int status) {
        held_.wrote(slave, accessFate(status), chip_.sendsSsi());
        if (accessFate(status) != AccessFate::notSent) {
            ++writesSent_;
        }
        if (status != 0) {
            unsure_.mark(first, count);
        }
    }
    /// How many register writes the chip object sent so far, whatever their answer (one refused
    /// before anything was sent is not counted).
    std::uint64_t writesSent() const { return writesSent_; }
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
            storeRead(run.first + k, values[k] & 0xFFu);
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
            return chip_.writeRegisterOf(slave, address, value);
        };
    }
    /// Whether the image holds the addressed chip's own values in every register of `run`, read
    /// from it by the running procedure (so for a run without registers: nothing to read).
    bool chipsOwnIn(const RegisterRun& run) const {
        for (std::uint32_t a = run.first; a - run.first < run.count; ++a) {
            if (a >= kRegisters || !chipsOwn_.test(a)) {
                return false;
            }
        }
        return true;
    }
    /// Whether a slave lies on the line the last count found (or the host told).
    auto onLine() const {
        return [this](std::uint32_t slave) { return slave < chip_.countedSlaves(); };
    }

    Chip& chip_;
    /// The chip whose settings the image holds, and of each register that holds no setting (ports,
    /// gain, status, OTP copies) whose reading: a one-parameter write into a chip takes such a
    /// register's other bits from the image only where they are that chip's (a read of another
    /// chip's ports leaves them that chip's, whoever holds the settings).
    ImageRecord<kRegisters> record_;
    /// The registers the running procedure read from the addressed chip into the image
    /// (`ChipRegisters`), where the image holds another chip's settings.
    std::bitset<kRegisters> chipsOwn_;
    HeldSettings<std::uint32_t, std::uint32_t> held_;
    UnsureRegisters unsure_;
    std::uint64_t writesSent_ = 0;
    bool heldAtCallStart_ = false;
};

/// The calibration settings of an RV-family chip object: the parameters the activation forces and
/// the link codes it sets, and the host's settings that it keeps until the deactivation gives them
/// back, in one store keyed by chip (slave position).
///
/// Each chip whose calibration an activation forced has its own kept settings: the registers of
/// the forced parameters as the host had them in that chip. The link codes belong to the line:
/// kept by the first activation while no chip's calibration is active, given back when the last
/// one ends. While a chip's calibration is active the image shows the calibration's values, as the
/// chip holds them, and a host write replaces what is kept of what it wrote, field by field, so
/// that the deactivation never brings back a value older than the host's last. The deactivation
/// gives each chip's kept settings back into that chip, whichever one the host addresses, and
/// every calibration ends; what does not go back stays owed to its chip: held for it
/// (`RvHostSettings`), so that the next call that reaches the chip gives it back, and a second
/// deactivation too.
///
/// The chip object gives, beyond what `RvHostSettings` asks: data() with the configuration values
/// (eGetCfgValue, eSetCfgValue) and the image's registers (eGetRamValue).
template <class Values, class Chip>
class RvCalibrationSettings {
public:
    using Code = typename Values::Code;
    using Param = typename Values::ParamId;
    using Config = typename Values::ConfigId;
    using ParamValue = RvParamValue<Param>;
    using Host = RvHostSettings<Values, Chip>;
    static constexpr std::uint32_t kRegisters = UnsureRegisters::kRegisters;

    /// `forced`: the parameters in the order they are kept, forced and given back, each with its
    /// calibration value; `frameCode` and `clockCode`: the configuration values of the link's
    /// frame-rate and clock codes.
    RvCalibrationSettings(Chip& chip, Host& host, std::span<const ParamValue> forced, Config frameCode,
                          Config clockCode)
        : chip_(chip), host_(host), forced_(forced), link_{frameCode, clockCode} {}
    RvCalibrationSettings(const RvCalibrationSettings&) = delete;
    RvCalibrationSettings& operator=(const RvCalibrationSettings&) = delete;

    /// Whether the calibration of any chip of the line is active.
    bool active() const { return !kept_.empty(); }
    /// Whether a deactivation now has anything to give back: a calibration is active, or what an
    /// earlier deactivation could not give back was still held as the running call (which reaches
    /// every chip) began, and went back with it: a second deactivation then answers as one that
    /// went right.
    bool deactivates() const { return active() || host_.heldAtCallStart(); }
    /// Whether the calibration of the chip at `slave` is active.
    bool activeOn(std::uint32_t slave) const { return find(slave) != nullptr; }
    /// The forced parameters with their calibration values, in order.
    std::span<const ParamValue> forced() const { return forced_; }
    /// The host's value of a parameter of the addressed chip: what its active calibration keeps of
    /// it, else `inImage` (the image holds the host's values while no calibration of the chip is
    /// active).
    std::uint32_t hostValueOf(Param id, std::uint32_t inImage) const {
        const Kept* kept = find(chip_.addressedSlave());
        return kept == nullptr ? inImage : extractField(kept->registers, chip_.paramPlace(id));
    }

    /// Keeps the addressed chip's host settings as the image holds them (the chip's, just read),
    /// unless its calibration is active (what is kept holds them already), and the link codes
    /// unless any chip's calibration is active; the addressed chip's calibration is active from
    /// here.
    void keep() {
        const std::uint32_t slave = chip_.addressedSlave();
        keptNow_ = activeOn(slave) ? kNone : slave;
        if (activeOn(slave)) {
            return;
        }
        if (!active()) {
            for (std::size_t k = 0; k < link_.size(); ++k) {
                chip_.data().eGetCfgValue(link_[k], &linkKept_[k]);
            }
        }
        Kept kept{slave, {}};
        for (std::uint32_t a = 0; a < kRegisters; ++a) {
            kept.registers[a] = host_.imageRegister(a);
        }
        kept_.push_back(kept);
    }

    /// Gives back what the addressed chip's activation kept, into image and chip, and the link
    /// codes where no other chip's calibration stays active: an activation that failed after it
    /// forced something (right after `keep`). That chip's calibration ends. What was kept by an
    /// earlier activation is owed to the chip whatever this one met; what this one kept, where
    /// the chip took a write of it. The first failure.
    Code giveBackAddressed() {
        Kept* kept = find(chip_.addressedSlave());
        if (kept == nullptr) {
            return Values::kOk;
        }
        const Kept mine = *kept;
        const Owed owed = mine.slave == keptNow_ ? Owed::ifChanged : Owed::always;
        std::erase_if(kept_, [&](const Kept& k) { return k.slave == mine.slave; });
        if (!active()) {
            giveBackLink();
        }
        return giveBackChip(mine, owed);
    }

    /// Gives back the link codes, then each chip's kept settings into that chip (the addressed
    /// chip's into the image too), in the order the chips were activated. Every calibration ends;
    /// what does not go back stays held for its chip, which owes it until a call gives it back.
    /// (The deactivation reaches every chip: what is held for each goes back before it runs, so a
    /// second deactivation gives back what the first could not.) With no calibration active
    /// nothing is kept, and nothing is written: the link codes the host set since stand. The first
    /// failure.
    Code giveBackAll() {
        if (!active()) {
            return Values::kOk;
        }
        const std::vector<Kept> kept = std::move(kept_);
        kept_.clear();
        giveBackLink();
        Code first = Values::kOk;
        for (const Kept& k : kept) {
            if (const Code r = giveBackChip(k, Owed::always); r != Values::kOk && first == Values::kOk) {
                first = r;
            }
        }
        return first;
    }

    /// The handle leaves the line (a selection, Close): what is held for every chip goes back, and
    /// every active calibration ends as a deactivation ends it, each chip's kept settings back into
    /// that chip (so that none of them reaches a chip of another line), what fails owed to it. The
    /// first failure.
    Code leaveLine() {
        Code first = host_.settleAll();
        if (const Code r = giveBackAll(); first == Values::kOk) {
            first = r;
        }
        return first;
    }

    // ---- Host writes while a calibration is active -------------------------------------------
    /// The host set a parameter in the image (a value that does not fit its field is not taken):
    /// what is kept of the addressed chip takes that field.
    void hostSetParam(Param id, std::uint32_t value) {
        const FieldPlace place = chip_.paramPlace(id);
        Kept* kept = find(chip_.addressedSlave());
        if (kept == nullptr || (place.width < 32 && (value >> place.width) != 0)) {
            return;
        }
        const std::array<std::uint32_t, kRegisters> before = kept->registers;
        updateField(before, place, value, [&](std::uint8_t reg, std::uint32_t byte) {
            if (reg < kRegisters) {
                kept->registers[reg] = byte;
            }
        });
    }
    /// The host set a register of the image (an address past the image or a value wider than a
    /// register is not taken).
    void hostSetRegister(std::uint32_t address, std::uint32_t value) {
        if (value <= 0xFFu) {
            hostWroteChip(address, &value, 1);
        }
    }
    /// The host set registers [first, first + count) of the image: what is kept of the addressed
    /// chip takes the image's values of them.
    void hostSetImage(std::uint32_t first, std::uint32_t count) {
        if (Kept* kept = find(chip_.addressedSlave()); kept != nullptr) {
            for (std::uint32_t a = first; a < kRegisters && a - first < count; ++a) {
                kept->registers[a] = host_.imageRegister(a);
            }
        }
    }
    /// The host wrote `values` into the addressed chip's registers from `first` on: what is kept
    /// of that chip takes them, whole registers.
    void hostWroteChip(std::uint32_t first, const std::uint32_t* values, std::uint32_t count) {
        if (Kept* kept = find(chip_.addressedSlave()); kept != nullptr) {
            for (std::uint32_t a = first; a < kRegisters && a - first < count; ++a) {
                kept->registers[a] = values[a - first] & 0xFFu;
            }
        }
    }
    /// A register write of the host's into the addressed chip alone (the WriteRegister exports):
    /// `write()` makes it and gives its code. Where it was sent, whole, part-way or with no good
    /// answer (any of them may have landed), what is kept of that chip takes every register asked
    /// for (`hostWroteChipAlone`); a write refused before anything was sent changes nothing.
    template <class Write>
    auto hostWritesChipAlone(std::uint32_t first, const std::uint32_t* values, std::uint32_t count,
                             Write&& write) {
        const std::uint64_t sentBefore = host_.writesSent();
        const auto code = write();
        if (host_.writesSent() != sentBefore) {
            hostWroteChipAlone(first, values, count);
        }
        return code;
    }
    /// The host wrote `values` into the addressed chip's registers from `first` on, and not into
    /// the image (a register write to the chip alone): what is kept takes them (`hostWroteChip`),
    /// and while that chip's calibration is active and the image holds its settings the registers
    /// of the forced parameters among them go into the image as well, as the chip holds them once
    /// the write replaced the calibration's values there. The deactivation gives the forced
    /// parameters back through the image, so it gives back the whole registers the host wrote, the
    /// bits beside the forced parameters too. Every other register of the image keeps its value.
    void hostWroteChipAlone(std::uint32_t first, const std::uint32_t* values, std::uint32_t count) {
        if (values == nullptr || !activeOn(chip_.addressedSlave())) {
            return;
        }
        hostWroteChip(first, values, count);
        if (!host_.imageHoldsAddressed()) {
            return;
        }
        for (const ParamValue& f : forced_) {
            const RegisterRun run = host_.registersOf(f.id);
            for (std::uint32_t a = run.first; a - run.first < run.count; ++a) {
                if (a >= first && a - first < count) {
                    chip_.data().eSetRamValue(a, values[a - first] & 0xFFu, false);
                }
            }
        }
    }
    /// The host set a configuration value: a link code kept for the line takes it.
    void hostSetConfig(Config id, std::uint32_t value) {
        for (std::size_t k = 0; k < link_.size(); ++k) {
            if (active() && link_[k] == id) {
                linkKept_[k] = value;
            }
        }
    }

private:
    /// The host's registers of one chip whose calibration is active.
    struct Kept {
        std::uint32_t slave;
        std::array<std::uint32_t, kRegisters> registers;
    };

    Kept* find(std::uint32_t slave) {
        for (Kept& k : kept_) {
            if (k.slave == slave) {
                return &k;
            }
        }
        return nullptr;
    }
    const Kept* find(std::uint32_t slave) const {
        return const_cast<RvCalibrationSettings*>(this)->find(slave);
    }

    void giveBackLink() {
        for (std::size_t k = 0; k < link_.size(); ++k) {
            chip_.data().eSetCfgValue(link_[k], linkKept_[k]);
        }
    }

    /// The forced parameters back into the chip `kept` belongs to: the addressed chip's, where the
    /// image holds its settings, into the image and the chip, parameter by parameter as
    /// `RvHostSettings::giveBack` writes them; any other chip's registers of them (the addressed
    /// one's too where the image holds another's) into that chip alone, as the host had them.
    Code giveBackChip(const Kept& kept, Owed owed) {
        if (kept.slave == chip_.addressedSlave() && host_.imageHoldsAddressed()) {
            std::array<ParamValue, 8> values{};
            for (std::size_t k = 0; k < forced_.size() && k < values.size(); ++k) {
                values[k] = {forced_[k].id, extractField(kept.registers, chip_.paramPlace(forced_[k].id))};
            }
            return host_.giveBack(std::span(values.data(), std::min(forced_.size(), values.size())), owed);
        }
        std::vector<typename Host::RegisterValue> registers;
        for (const ParamValue& f : forced_) {
            const RegisterRun run = host_.registersOf(f.id);
            for (std::uint32_t a = run.first; a < run.first + run.count && a < kRegisters; ++a) {
                if (std::none_of(registers.begin(), registers.end(),
                                 [a](const auto& r) { return r.key == a; })) {
                    registers.push_back({a, kept.registers[a]});
                }
            }
        }
        return host_.giveBackRegistersTo(kept.slave, registers, owed);
    }

    Chip& chip_;
    Host& host_;
    std::span<const ParamValue> forced_;
    std::array<Config, 2> link_;
    std::array<std::uint32_t, 2> linkKept_{};
    /// The chips whose calibration is active, in the order activated.
    std::vector<Kept> kept_;
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    /// The chip whose settings the running activation kept (`keep`), else kNone.
    std::uint32_t keptNow_ = kNone;
};

}  // namespace chip_library
