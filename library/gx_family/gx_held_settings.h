// The host settings of a GX chip that a procedure changes for its own work and gives back, held
// for the chip they were taken from when a give-back fails (library/common/held_settings.h).
#pragma once

#include <cstdint>

#include "library/common/held_settings.h"
#include "library/common/on_slave.h"
#include "library/gx_family/gx_slave_detection.h"

namespace gx {

/// A held setting: the word that holds the chip's SSI mode (the parameter write switches a chip in
/// SSI mode to BiSS for its walk; the value is the host's whole word), or the chip's bank register
/// (GX29's I2C transfers move it).
enum class HeldSetting : std::uint8_t { kSsiModeWord, kBankRegister };

/// The held settings of a GX chip object, written back by the object's own
/// `writeHeld(slave, setting, value)` (→ code), which reaches that slave whichever one the host
/// addresses.
template <class Chip>
class ChipHeldSettings {
public:
    explicit ChipHeldSettings(Chip& chip) : chip_(chip) {}
    ChipHeldSettings(const ChipHeldSettings&) = delete;
    ChipHeldSettings& operator=(const ChipHeldSettings&) = delete;

    /// Gives one setting back into the chip at `slave`, tried twice; held for it when that fails,
    /// whatever the failure: the GX procedures force nothing before the chip has answered them.
    int giveBack(std::uint32_t slave, HeldSetting setting, std::uint32_t value) {
        return held_.giveBack(slave, {{setting, value}}, chip_library::Owed::always, write());
    }
    /// What is held for the chip at `slave`, given back.
    int settle(std::uint32_t slave) { return held_.settle(slave, write()); }
    /// What is held for every chip, given back.
    int settleAll() { return held_.settleAll(write()); }
    /// What is held for every chip the last count found (`records`), given back; what is held for a
    /// chip it did not find (a gap, or beyond the line's end) stays as it is.
    int settleLine(const SlaveRecords& records) {
        return held_.settleWhere(write(), [&records](std::uint32_t slave) {
            return slave >= records.missing.size() || records.missing[slave] == 0;
        });
    }

private:
    auto write() {
        return [this](std::uint32_t slave, HeldSetting setting, std::uint32_t value) {
            return chip_.writeHeld(slave, setting, value);
        };
    }

    Chip& chip_;
    chip_library::HeldSettings<HeldSetting, std::uint32_t> held_;
};

/// Runs `operation` (→ code) on the chip at `slave` of the line, whichever one the host addresses:
/// the slave index (configuration value 4) is that chip's for the operation and the host's again
/// on every exit.
template <class Data, class Operation>
int onSlave(Data& data, std::uint32_t slave, Operation&& operation) {
    return chip_library::onSlave(
        slave, [&data] { return data.config(kConfigSlaveIndex); },
        [&data](std::uint32_t s) { data.SetConfigValue(kConfigSlaveIndex, s); }, operation);
}

}  // namespace gx
